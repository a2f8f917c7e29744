/*
 * Checks how the sounds of a set are played, prepared and queued, by id through the set's map or
 * by name without regard to case. The tests call the guest routines on the bank and set of the
 * base fixture, then read the outcome from guest memory: the instance, its flags and slot, and the
 * use count of the template it was cloned from. An answer of 0 means that nothing was played or
 * queued, and the recorded messages show which routine refused. Level changes go to a recording
 * fake, so a test can tell whether a play got that far.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_play_fixture.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
constexpr GuestVa kText = kScratch + 0x200;

class SoundSetPlayTest : public SoundSampleTest {
protected:
    void SetUp() override {
        SoundSampleTest::SetUp();
        // Drops whatever the base set-up raised, so that a check for no messages covers the test's
        // own calls alone.
        messages.clear();
        // On entry the return address lies at esp, so the instance is at esp + 4 and the level at
        // esp + 8. The level is kept as raw bits, which makes the later comparison exact.
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndInstanceSetLevel, [this] {
            levels.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8)});
            ret();
        }));
    }
    // Every name shares one buffer: an address returned here holds its text only until the next
    // call.
    GuestVa name(const std::string& s) {
        put_text(kText, s);
        return kText;
    }
    std::vector<std::pair<GuestVa, uint32_t>> levels;  // instance, level bits
};

TEST_F(SoundSetPlayTest, IdsNameSoundsThroughTheMap) {
    // The map has four words, for ids 0 to 3. Id 3 is in range but its word is 0, which names no
    // sound; id 4 is the first one past the end.
    EXPECT_EQ(call_guest(gva::SndSetPlay, {set, 3, kAnySlot, 0, 0}), 0u) << "map value 0";
    EXPECT_EQ(call_guest(gva::SndSetPlay, {set, 4, kAnySlot, 0, 0}), 0u) << "id = map size";
    EXPECT_EQ(call_guest(gva::SndSetPrepare, {set, 4, kAnySlot, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::SndSetQueue, {set, 3, 1}), 0u);
    EXPECT_TRUE(messages.empty());
    const GuestVa inst = call_guest(gva::SndSetPlay, {set, 2, kAnySlot, 0, 0});
    ASSERT_NE(inst, 0u);
    // The index is the map's word less one, so a word of 3 stands behind id 2.
    EXPECT_EQ(load32(inst + kInstIndex), 2u);
    EXPECT_EQ(load32(inst + kInstSlot), 4u) << "the pool slot for 0xFFFF";
    EXPECT_EQ(load32(tmpl_of(set, 2) + kInstUses), 0u) << "a resident template counts no uses";
}

// The map's word less one in 32 bits, as the guest's decrement: 0x80000000 gives 0x7FFFFFFF, past
// every count, and 0 and 0xFFFFFFFF give negative indices, so none of them plays a sound.
TEST_F(SoundSetPlayTest, MapWordsAreDecrementedInThirtyTwoBits) {
    // The word of id 3, 12 bytes into the map.
    const GuestVa word = load32(set + kSetIds) + 4 * 3;
    for (uint32_t w : {0x80000000u, 0u, 0xFFFFFFFFu}) {
        store32(word, w);
        EXPECT_EQ(call_guest(gva::SndSetPlay, {set, 3, kAnySlot, 0, 0}), 0u) << w;
        EXPECT_EQ(call_guest(gva::SndSetPrepare, {set, 3, kAnySlot, 0, 0}), 0u) << w;
        EXPECT_EQ(call_guest(gva::SndSetQueue, {set, 3, 1}), 0u) << w;
    }
    EXPECT_TRUE(messages.empty());
    // The same id plays once its word is valid, which shows that the word caused the refusals
    // above: 3 less one is index 2.
    store32(word, 3);
    const GuestVa inst = call_guest(gva::SndSetPlay, {set, 3, kAnySlot, 0, 0});
    ASSERT_NE(inst, 0u);
    EXPECT_EQ(load32(inst + kInstIndex), 2u);
}

TEST_F(SoundSetPlayTest, AResidentSoundWithoutTemplatePlaysNothing) {
    call_guest(gva::SndTemplateDestroy, {tmpl_of(set, 2)});
    // The entry is cleared by hand, so that the routines find no template instead of the address
    // of the destroyed one.
    store32(sound_entry(set, 2) + kEntryTemplate, 0);
    // Preparing fails silently, while playing the same sound raises a message.
    EXPECT_EQ(call_guest(gva::SndSetPrepare, {set, 2, kAnySlot, 0, 0}), 0u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(call_guest(gva::SndSetPlay, {set, 2, kAnySlot, 0, 0}), 0u);
    EXPECT_EQ(messages, std::vector<GuestVa>{0x243DF4});
    // Unlike an on-demand sound, a resident one does not get its template built by a play.
    EXPECT_EQ(tmpl_of(set, 2), 0u);
}

TEST_F(SoundSetPlayTest, PlaysOfAnOnDemandSoundCountUsesOnItsTemplate) {
    const GuestVa a = call_guest(gva::SndSetPlay, {set, 1, kAnySlot, 0, kInstDeleteOnStop});
    ASSERT_NE(a, 0u);
    // Sound 1 had no template before; the play built it and took the first use.
    const GuestVa t = tmpl_of(set, 1);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(load32(t + kInstSet), set);
    EXPECT_EQ(load32(t + kInstIndex), 1u);
    EXPECT_EQ(load32(t + kInstUses), 1u);
    // The on-demand bit is added to the flags the caller passed.
    EXPECT_EQ(load32(a + kInstFlags), kInstOnDemand | kInstDeleteOnStop);
    const GuestVa b = call_guest(gva::SndSetPlayByName, {set, name("TWO"), kAnySlot, 0, kInstDeleteOnStop});
    ASSERT_NE(b, 0u);
    // The second play finds the template of the first and raises its count from 1 to 2 instead of
    // building another.
    EXPECT_EQ(tmpl_of(set, 1), t);
    EXPECT_EQ(load32(t + kInstUses), 2u);
    // Both clones carry kInstDeleteOnStop, so each release deletes its clone and gives back one
    // use; at 0 the template goes too.
    call_guest(gva::SndInstanceRelease, {a});
    call_guest(gva::SndInstanceRelease, {b});
    EXPECT_EQ(tmpl_of(set, 1), 0u) << "gone with its last clone";
}

// A play that made no clone gives back the use it would have taken: a template built for it
// goes again, with the buffers it made.
TEST_F(SoundSetPlayTest, ARefusedOrFailedPlayLeavesNoTemplateBuiltForIt) {
    make_bank(64);
    // With this bank kAnySlot finds no slot, so the play is refused whatever the state of the
    // sound.
    EXPECT_EQ(call_guest(gva::SndSetPlay, {set, 1, kAnySlot, 0, 0}), 0u) << "no pool";
    EXPECT_EQ(tmpl_of(set, 1), 0u);
    EXPECT_EQ(buffer_of(set, 1), 0u);
    EXPECT_EQ(call_guest(gva::SndSetPlayByName, {set, name("two"), kAnySlot, 0, 0}), 0u);
    EXPECT_EQ(tmpl_of(set, 1), 0u);
    // The clone fails at its second voice.
    fail_duplicate_at = duplicates + 4;
    EXPECT_EQ(call_guest(gva::SndSetPrepare, {set, 1, 0, 0, 0}), 0u);
    EXPECT_EQ(tmpl_of(set, 1), 0u);
    EXPECT_EQ(messages.back(), 0x243E30u);
    // The failing call is counted from the duplicates made so far, and the attempt above moved
    // that number on, so the mark is set anew.
    fail_duplicate_at = duplicates + 4;
    EXPECT_EQ(call_guest(gva::SndSetPrepareByName, {set, name("two"), 0, 0, 0}), 0u);
    EXPECT_EQ(messages.back(), 0x243D24u);
    EXPECT_EQ(tmpl_of(set, 1), 0u);
    EXPECT_EQ(buffer_of(set, 1), 0u);
    // A template that was there stays, with its count.
    call_guest(gva::SndSetBuildTemplates, {kBank, set});
    // This template was built by the set and not by a play, so the refused play below must not
    // remove it.
    const GuestVa t = tmpl_of(set, 1);
    EXPECT_EQ(call_guest(gva::SndSetPlay, {set, 1, kAnySlot, 0, 0}), 0u);
    EXPECT_EQ(tmpl_of(set, 1), t);
    // A count of 0 alone does not remove a template: this one is back at 0 and stays.
    EXPECT_EQ(load32(t + kInstUses), 0u);
    // A template that cannot be built.
    call_guest(gva::SndSetDropTemplates, {set});
    make_bank(4);
    // The bank has its pool again, so the buffer is the only thing left to fail.
    fail_buffer = true;
    EXPECT_EQ(call_guest(gva::SndSetPlay, {set, 1, 3, 7, 0}), 0u);
    EXPECT_EQ(messages.back(), 0x243DA8u);
}

TEST_F(SoundSetPlayTest, PlayWithParamsAppliesLevelPanAndRatioOnlyToAStartedSound) {
    // The three values travel as raw words and are compared as words, since a NaN compares unequal
    // even to itself.
    const uint32_t level = f32_bits(0.75f), pan = f32_bits(-0.3f), ratio = 0x7FC00001;  // a NaN stays as it is
    const GuestVa inst = call_guest(gva::SndPlayWithParams, {set, 0, 2, 1, level, pan, ratio, 0x10});
    ASSERT_NE(inst, 0u);
    EXPECT_EQ(occupant(2), inst);
    EXPECT_EQ(load32(inst + kInstFlags), 0x10u);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].first, inst);
    EXPECT_EQ(levels[0].second, level);
    EXPECT_EQ(load32(inst + kInstPanA), pan);
    EXPECT_EQ(load32(inst + kInstRatioA), ratio);
    // Slot 2 still holds this sound, so a second play of it there is refused.
    EXPECT_EQ(call_guest(gva::SndPlayWithParams, {set, 0, 2, 1, level, pan, ratio, 0}), 0u) << "same sound";
    EXPECT_EQ(call_guest(gva::SndSetPlayWithLevel, {set, 0, 9, 1, level, 0}), 0u);
    // Neither refused play reached the level routine; the one entry is from the first play.
    EXPECT_EQ(levels.size(), 1u);
    const GuestVa other = call_guest(gva::SndSetPlayWithLevel, {set, 2, 3, 1, level, 0});
    ASSERT_NE(other, 0u);
    EXPECT_EQ(levels.back().first, other);
}

TEST_F(SoundSetPlayTest, PrepareMakesAStoppedCloneWithSlotPriorityAndFlags) {
    // Both calls run before the first pass of the loop, so two clones meant for slot 3 exist side
    // by side. That works because a prepared clone does not occupy its slot.
    for (GuestVa inst : {call_guest(gva::SndSetPrepare, {set, 0, 3, 6, 0x20}),
                         call_guest(gva::SndSetPrepareByName, {set, name("One"), 3, 6, 0x20})}) {
        ASSERT_NE(inst, 0u);
        EXPECT_EQ(load32(inst + kInstSlot), 3u);
        EXPECT_EQ(load32(inst + kInstPriority), 6u);
        EXPECT_EQ(load32(inst + kInstFlags), 0x20u);
        // A zero link means that the clone is not in the active list.
        EXPECT_EQ(load32(inst + kInstPrev), 0u);
    }
    EXPECT_EQ(occupant(3), 0u);
    EXPECT_TRUE(active().empty());
}

TEST_F(SoundSetPlayTest, QueuesTakeReservedSlotsOnly) {
    // 4 is the first slot past the reserved ones. 0xFFFFFFFF would be -1 in a signed comparison
    // and pass as below 4, so the slot has to be compared unsigned.
    for (uint32_t slot : {kAnySlot, 4u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call_guest(gva::SndSetQueue, {set, 0, slot}), 0u) << slot;
        EXPECT_EQ(messages.back(), 0x243EC0u);
        EXPECT_EQ(call_guest(gva::SndSetQueueByName, {set, name("one"), slot}), 0u) << slot;
        EXPECT_EQ(messages.back(), 0x243E70u);
    }
    const GuestVa queue = load32(slot(1) + kSlotQueue);
    // Success is answered with the address of the slot's queue.
    EXPECT_EQ(call_guest(gva::SndSetQueue, {set, 0, 1}), queue);
    EXPECT_EQ(call_guest(gva::SndSetQueueByName, {set, name("NONE"), 1}), queue);
    // Two requests have moved the write index from 0 to 2; they lie kRequestBytes apart from the
    // start of the entries.
    EXPECT_EQ(load32(queue + kQueueWrite), 2u);
    EXPECT_EQ(load32(load32(queue + kQueueEntries)), tmpl_of(set, 0));
    EXPECT_EQ(load32(load32(queue + kQueueEntries) + kRequestBytes), tmpl_of(set, 2));
    // An on-demand sound without a template is not queued, and queuing counts no use.
    EXPECT_EQ(call_guest(gva::SndSetQueue, {set, 1, 1}), 0u);
    EXPECT_EQ(call_guest(gva::SndSetQueueByName, {set, name("two"), 1}), 0u);
    call_guest(gva::SndSetBuildTemplates, {kBank, set});
    EXPECT_EQ(call_guest(gva::SndSetQueue, {set, 1, 1}), queue);
    // A play would have counted a use here; a request does not hold the template.
    EXPECT_EQ(load32(tmpl_of(set, 1) + kInstUses), 0u);
}

TEST_F(SoundSetPlayTest, PlayFromStepTakesOnlySoundsWithTemplates) {
    EXPECT_EQ(call_guest(gva::SndSetPlayFromStepByName, {set, name("two"), kAnySlot, 0, 1}), 0u);
    // Starting from a step does not build the missing template, as a plain play of this sound
    // would.
    EXPECT_EQ(tmpl_of(set, 1), 0u);
    const GuestVa inst = call_guest(gva::SndSetPlayFromStepByName, {set, name("ONE"), kAnySlot, 0, 1});
    ASSERT_NE(inst, 0u);
    // Step 1 lies one kStepBytes past the first step of the instance's definition.
    EXPECT_EQ(load32(inst + kInstStep), load32(load32(inst + kInstDef) + kDefSteps) + kStepBytes);
    EXPECT_EQ(call_guest(gva::SndSetPlayByName, {set, name("missing"), kAnySlot, 0, 0}), 0u);
}

TEST_F(SoundSetPlayTest, ANullSetGivesEachFunctionsMessage) {
    // A name the set does know, so the null set is the only reason to refuse.
    const GuestVa n = name("one");
    const struct {
        GuestVa fn;
        std::vector<uint32_t> args;
        GuestVa msg;
    } cases[] = {
        {gva::SndSetPlayByName, {0, n, 0, 0, 0}, 0x243CD0},
        {gva::SndSetPrepareByName, {0, n, 0, 0, 0}, 0x243CF8},
        {gva::SndSetPlayFromStepByName, {0, n, 0, 0, 0}, 0x243D54},
        {gva::SndSetPlay, {0, 0, 0, 0, 0}, 0x243D80},
        {gva::SndSetPrepare, {0, 0, 0, 0, 0}, 0x243E08},
        {gva::SndSetQueueByName, {0, n, 0}, 0x243E48},
        {gva::SndSetQueue, {0, 0, 0}, 0x243E9C},
    };
    for (const auto& c : cases) {
        messages.clear();
        std::vector<uint32_t> args = c.args;
        uint32_t result = 1;
        // The arguments of call_guest are written out as a braced list, so each length needs its
        // own call: three for the queue routines, five for the others.
        switch (args.size()) {
            case 3: result = call_guest(c.fn, {args[0], args[1], args[2]}); break;
            default: result = call_guest(c.fn, {args[0], args[1], args[2], args[3], args[4]}); break;
        }
        EXPECT_EQ(result, 0u) << std::hex << c.msg;
        // Compares the whole list, so a second message would fail the test too.
        EXPECT_EQ(messages, std::vector<GuestVa>{c.msg});
    }
    // 0.625 is 5/8 and exact in binary, so the float can be compared with a double without
    // rounding.
    storef32(0x23122C, 0.625f);
    EXPECT_EQ(call_guest_f(gva::SndGetFixedFloat, {}), 0.625);
}
}  // namespace
