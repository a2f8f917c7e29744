/*
 * Plays the sample templates through the guest routines and checks which slot a clone takes, when
 * it is due, and what release, pause and prepared starts leave behind. Results are read straight
 * from guest memory (the clone's fields, the bank's slot table and active list) and from the voice
 * calls the fixture records. A clone made without kInstDeleteOnStop outlives its release, which
 * lets a test read a stopped instance. The fixture's clock starts at 10.0, and in its bank the
 * first free pool slot is 4.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_play_fixture.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
using SoundPlaybackTest = SoundSampleTest;

// Who may take a slot: the occupant (if any) was started first in slot 1 at priority 5.
TEST_F(SoundPlaybackTest, SlotClaims) {
    struct Case {
        const char* what;
        int32_t reserved;
        int occupant;  // -1: none, else the sound index of the occupant
        uint32_t slot;
        int32_t priority;
        uint32_t sound;
        uint32_t want_slot;  // kNoSlot: refused
        bool occupant_stays;
    };
    // With 4 reserved slots, 0 to 3 can be asked for by number and kAnySlot searches from 4 up.
    // The occupant holds priority 5, so 5 and 6 replace it and 4 does not. The last row asks with
    // priority 9 and is still refused, because the occupant is the same sound.
    const Case cases[] = {
        {"no pool when every slot is reserved", 64, -1, kAnySlot, 9, 0, kNoSlot, true},
        {"no reserved slot", 0, -1, 0, 9, 0, kNoSlot, true},
        {"slot R is out of range", 4, -1, 4, 9, 0, kNoSlot, true},
        {"a negative slot is out of range", 4, -1, 0xFFFFFFFF, 9, 0, kNoSlot, true},
        {"the pool's first free slot", 4, -1, kAnySlot, 0, 0, 4, true},
        {"a free reserved slot", 4, -1, 2, 0, 0, 2, true},
        {"an equal priority replaces", 4, 2, 1, 5, 0, 1, false},
        {"a higher priority replaces", 4, 2, 1, 6, 0, 1, false},
        {"a lower priority is refused", 4, 2, 1, 4, 0, kNoSlot, true},
        {"the same sound is refused", 4, 0, 1, 9, 0, kNoSlot, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bank for each case, so the slots and the active list start empty and the reserved
        // count is the one of the row.
        make_bank(c.reserved);
        GuestVa held = 0;
        if (c.occupant >= 0) {
            // Flags 0 keep the occupant's block after it is replaced; its links are read below,
            // which would not be possible if the stop deleted it.
            held = play(tmpl_of(set, static_cast<uint32_t>(c.occupant)), 1, 5, 0);
            ASSERT_EQ(occupant(1), held);
        }
        const GuestVa inst = play(tmpl_of(set, c.sound), c.slot, c.priority, 0);
        if (c.want_slot == kNoSlot) {
            EXPECT_EQ(inst, 0u);
        } else {
            ASSERT_NE(inst, 0u);
            EXPECT_EQ(load32(inst + kInstSlot), c.want_slot);
            EXPECT_EQ(load32(inst + kInstPriority), static_cast<uint32_t>(c.priority));
            EXPECT_EQ(occupant(c.want_slot), inst);
            // A start links at the head of the active list, so the newest instance comes first and
            // its previous link is the bank's own node.
            EXPECT_EQ(active().front(), inst);
            EXPECT_EQ(load32(inst + kInstPrev), kBank + kBankActiveNode);
        }
        if (held != 0) {
            // A non-zero previous link means the instance is still in the active list; being
            // replaced unlinks it and clears the link.
            EXPECT_EQ(load32(held + kInstPrev) != 0, c.occupant_stays);
            if (c.occupant_stays) {
                EXPECT_EQ(occupant(1), held);
            }
        }
        // active() returns a copy of the list, so releasing an instance, which unlinks it, does
        // not disturb the loop.
        for (GuestVa i : active()) call_guest(gva::SndInstanceRelease, {i});
    }
}

TEST_F(SoundPlaybackTest, AStartedCloneIsDueAfterItsFirstDelayAndWithoutBit3NotStarted) {
    const GuestVa inst = play(one, kAnySlot, 0, 0x10);
    ASSERT_NE(inst, 0u);
    // The clock stands at 10.0 and the first step's delay is 0.25, so the step is due at 10.25.
    EXPECT_EQ(loadf32(inst + kInstDue), 10.25);
    EXPECT_EQ(load32(inst + kInstStep), load32(load32(inst + kInstDef) + kDefSteps));
    EXPECT_EQ(load32(inst + kInstFlags), 0x10u);
    const GuestVa prepared = play(one, kAnySlot, 3, kInstNotStarted);
    ASSERT_NE(prepared, 0u);
    // A prepared clone has claimed nothing yet: it still carries the slot it was asked for,
    // kAnySlot, and is in no list. Slot 5 would be the next pool slot after the first clone's 4,
    // so it must stay empty.
    EXPECT_EQ(load32(prepared + kInstSlot), kAnySlot);
    EXPECT_EQ(load32(prepared + kInstPrev), 0u);
    EXPECT_EQ(active(), std::vector<GuestVa>{inst});
    EXPECT_EQ(occupant(5), 0u);
    // A template without steps plays nothing.
    store32(def_of(set, 2) + kDefStepCount, 0);
    EXPECT_EQ(play(none, kAnySlot, 0, 0), 0u);
    EXPECT_EQ(play(0, kAnySlot, 0, 0), 0u);
}

TEST_F(SoundPlaybackTest, CountersAreResetUpToTheFirstEndStep) {
    // The definition's step array is swapped for a longer one before the clone is made; the old
    // pointer and count go back at the end of the test.
    const GuestVa steps = load32(def_of(set, 0) + kDefSteps);
    // one: wave, end; turned into counter, end, counter, each counter at 5.
    store32(steps + kStepKind, kStepCounter);
    const GuestVa more = heap->allocate(3 * kStepBytes);
    // Steps 0 and 1 are copied as they are, then step 0 once more as step 2, which puts a counter
    // on each side of the end step.
    for (uint32_t o = 0; o < 2 * kStepBytes; o += 4) store32(more + o, load32(steps + o));
    for (uint32_t o = 0; o < kStepBytes; o += 4) store32(more + 2 * kStepBytes + o, load32(steps + o));
    // Without this both copied counters would carry the voice pointer of the wave step they came
    // from.
    store32(more + kStepVoice, 0);
    store32(more + 2 * kStepBytes + kStepVoice, 0);
    for (uint32_t i : {0u, 2u}) store32(more + i * kStepBytes + kStepRestart, 5);
    store32(def_of(set, 0) + kDefSteps, more);
    store32(def_of(set, 0) + kDefStepCount, 3);
    const GuestVa inst = play(one, kAnySlot, 0, 0);
    ASSERT_NE(inst, 0u);
    // The reset walks from step 0 and stops at the end step 1. The counter before it goes from 5
    // to 0, the one behind it keeps its 5. step_of counts from the current step, which is the
    // first one right after a start.
    EXPECT_EQ(load32(step_of(inst, 0) + kStepRestart), 0u);
    EXPECT_EQ(load32(step_of(inst, 2) + kStepRestart), 5u);
    store32(def_of(set, 0) + kDefSteps, steps);
    store32(def_of(set, 0) + kDefStepCount, 2);
}

TEST_F(SoundPlaybackTest, PlayAtStartsAtAStepInRangeAndUpdatesOnceAfterwards) {
    // "one" has two steps, so only 1 is in range apart from 0; 2 and -1 fall back to step 0 and
    // the start still succeeds.
    for (int32_t first : {1, 2, -1, 0}) {
        SCOPED_TRACE(first);
        const GuestVa inst = call_guest(gva::SndTemplatePlayAt, {one, kAnySlot, 0, static_cast<uint32_t>(first)});
        ASSERT_NE(inst, 0u);
        const uint32_t at = first == 1 ? 1 : 0;
        EXPECT_EQ(load32(inst + kInstStep), load32(load32(inst + kInstDef) + kDefSteps) + at * kStepBytes);
    }
    // With kBankImmediate clear a start leaves the bank update to the next frame.
    EXPECT_EQ(updates, 0u);
    store32(kBank + kBankImmediate, 1);
    EXPECT_NE(play(one, kAnySlot, 0, 0), 0u);
    EXPECT_EQ(updates, 1u) << "one update per start";
    EXPECT_NE(call_guest(gva::SndTemplatePlayAt, {one, kAnySlot, 0, 1}), 0u);
    EXPECT_EQ(updates, 2u) << "once, after the step was set";
    // The flag must read 1 after PlayAt, or later starts would no longer update at once.
    EXPECT_EQ(load32(kBank + kBankImmediate), 1u);
    // With 64 reserved slots there is no pool, so the start inside PlayAt is refused. The failing
    // path must not update, and must leave the flag at 1 as well.
    make_bank(64);
    store32(kBank + kBankImmediate, 1);
    EXPECT_EQ(call_guest(gva::SndTemplatePlayAt, {one, kAnySlot, 0, 1}), 0u);
    EXPECT_EQ(updates, 2u);
    EXPECT_EQ(load32(kBank + kBankImmediate), 1u);
}

TEST_F(SoundPlaybackTest, ReleaseKeepsOrDeletesByBit0) {
    const GuestVa kept = play(one, 1, 0, 0), gone = play(one, 2, 0, kInstDeleteOnStop);
    const GuestVa v1 = load32(step_of(kept, 0) + kStepVoice);
    // No update has run, so no voice has started; the link is made by hand to give the release
    // something to stop.
    link_voice(kept, v1);
    // Two ramps, so that freeing only the head of the list would show.
    const GuestVa ramps[2] = {heap->allocate(56), heap->allocate(56)};
    store32(kept + kInstRamps, ramps[0]);
    store32(ramps[0] + kRampNext, ramps[1]);
    store32(ramps[1] + kRampNext, 0);
    EXPECT_EQ(call_guest(gva::SndInstanceIsActive, {kept}), 1u);
    EXPECT_EQ(call_guest(gva::SndInstanceRelease, {kept}), 0u);
    // A stopped instance that is kept stays the occupant of its slot although it is no longer
    // active. Only its deletion clears the slot, as the second release shows with slot 2.
    EXPECT_EQ(occupant(1), kept);
    EXPECT_EQ(call_guest(gva::SndInstanceIsActive, {kept}), 0u);
    EXPECT_EQ(active(), std::vector<GuestVa>{gone});
    EXPECT_EQ(load32(kept + kInstVoices), 0u);
    ASSERT_EQ(voice_calls.size(), 1u);
    EXPECT_EQ(voice_calls[0].routine, gva::SndVoiceStop);
    EXPECT_EQ(voice_calls[0].bank, kBank);
    EXPECT_EQ(voice_calls[0].voice, v1);
    EXPECT_EQ(load32(kept + kInstRamps), 0u);
    EXPECT_FALSE(live(ramps[0]));
    EXPECT_FALSE(live(ramps[1]));
    EXPECT_TRUE(live(kept));
    call_guest(gva::SndInstanceRelease, {gone});
    EXPECT_EQ(occupant(2), 0u);
    EXPECT_FALSE(live(gone));
    EXPECT_TRUE(active().empty());
    EXPECT_EQ(call_guest(gva::SndInstanceIsActive, {0}), 0u);
}

TEST_F(SoundPlaybackTest, PauseAndResumeShiftTheRampsByThePausedTime) {
    // The x87 control word sets the precision: 0x027F computes in double, 0x007F in single. The
    // shifted times differ in their rounding, so both are checked exactly.
    for (uint16_t control : {0x027F, 0x007F}) {
        SCOPED_TRACE(control);
        cpu.x87_control = control;
        now = 10.0f;
        const GuestVa inst = play(one, kAnySlot, 0, 0);
        const GuestVa voice = load32(step_of(inst, 0) + kStepVoice);
        link_voice(inst, voice);
        const GuestVa ramp = heap->allocate(56);
        store32(inst + kInstRamps, ramp);
        store32(ramp + kRampNext, 0);
        storef32(ramp + kRampStart, 10.1f);
        storef32(ramp + kRampEnd, 12.7f);
        // On the second pass this also drops the stop recorded when the first pass released its
        // instance.
        voice_calls.clear();
        now = 10.3f;
        EXPECT_EQ(call_guest(gva::SndInstancePause, {inst}), 0u);
        EXPECT_EQ(loadf32(inst + kInstPaused), static_cast<double>(10.3f));
        EXPECT_EQ(call_guest(gva::SndInstancePause, {inst}), 2u);
        now = 13.9f;
        EXPECT_EQ(call_guest(gva::SndInstanceResume, {inst}), 0u);
        // The pause lasted 13.9 - 10.3 = 3.6, which moves the start from 10.1 to about 13.7 and
        // the end from 12.7 to about 16.3. In single precision the difference is rounded before
        // the addition; in double only the final store rounds.
        const auto shifted = [&](float t) {
            if (control == 0x007F) return static_cast<double>(static_cast<float>(13.9f - 10.3f) + t);
            return static_cast<double>(static_cast<float>(static_cast<double>(13.9f) - 10.3f + t));
        };
        EXPECT_EQ(loadf32(ramp + kRampStart), shifted(10.1f));
        EXPECT_EQ(loadf32(ramp + kRampEnd), shifted(12.7f));
        EXPECT_EQ(loadf32(inst + kInstDue), 10.25) << "the due time stays";
        EXPECT_EQ(loadf32(inst + kInstPaused), 0.0);
        EXPECT_EQ(call_guest(gva::SndInstanceResume, {inst}), 2u);
        // One pause and one resume: the repeated calls, answered with 2, never reached the voice.
        ASSERT_EQ(voice_calls.size(), 2u);
        EXPECT_EQ(voice_calls[0].routine, gva::SndVoicePause);
        EXPECT_EQ(voice_calls[1].routine, gva::SndVoiceResume);
        EXPECT_EQ(voice_calls[1].voice, voice);
        call_guest(gva::SndInstanceRelease, {inst});
        // Answer 1 means the instance is not active, against 2 for one that is already in the
        // state asked for.
        EXPECT_EQ(call_guest(gva::SndInstancePause, {inst}), 1u);
        EXPECT_EQ(call_guest(gva::SndInstanceResume, {inst}), 1u);
    }
}

TEST_F(SoundPlaybackTest, PreparedInstancesStartLaterOrGoWhenRefused) {
    // The clone is made first and claims its slot only when started; a finds 4 free, b then gets
    // 5.
    const GuestVa a = play(one, kAnySlot, 3, kInstNotStarted);
    EXPECT_EQ(call_guest(gva::SndInstanceStart, {a}), a);
    EXPECT_EQ(load32(a + kInstSlot), 4u);
    EXPECT_EQ(occupant(4), a);
    EXPECT_EQ(loadf32(a + kInstDue), 10.25);
    // StartNow hands the step to its voice and counts the delay twice.
    const GuestVa b = play(one, kAnySlot, 3, kInstNotStarted);
    call_guest_v(gva::SndInstanceStartNow, {b});
    EXPECT_EQ(load32(b + kInstSlot), 5u);
    EXPECT_EQ(active().front(), b);
    // 10.0 plus 0.25 twice.
    EXPECT_EQ(loadf32(b + kInstDue), 10.5);
    // The only call recorded so far, so the plain start of a did not touch its voice.
    ASSERT_EQ(voice_calls.size(), 1u);
    EXPECT_EQ(voice_calls[0].routine, gva::SndVoiceSetupFromDefinition);
    EXPECT_EQ(voice_calls[0].voice, load32(step_of(b, 0) + kStepVoice));
    // Refused by a higher occupant: Launch deletes, StartNow stops (and deletes with bit 0)
    // without touching the occupant's slot.
    const GuestVa holder = play(none, 0, 9, 0);
    const GuestVa c = play(one, 0, 1, kInstNotStarted);
    EXPECT_EQ(call_guest(gva::SndInstanceLaunch, {c}), 0u);
    // c was made without kInstDeleteOnStop, yet a refused launch deletes it.
    EXPECT_FALSE(live(c));
    const GuestVa d = play(one, 0, 1, kInstNotStarted | kInstDeleteOnStop);
    call_guest_v(gva::SndInstanceStartNow, {d});
    EXPECT_FALSE(live(d));
    EXPECT_EQ(occupant(0), holder);
    EXPECT_EQ(call_guest(gva::SndInstanceLaunch, {0}), 0u);
    call_guest_v(gva::SndInstanceStartNow, {0});
}

// A clone of an on-demand template holds one use from its making to its deletion.
TEST_F(SoundPlaybackTest, AnOnDemandTemplateLivesAsLongAsItsClones) {
    // "two" is on demand and has no template until this call builds it; building alone counts no
    // use.
    call_guest(gva::SndSetBuildTemplates, {kBank, set});
    const GuestVa two = tmpl_of(set, 1);
    ASSERT_NE(two, 0u);
    EXPECT_EQ(load32(two + kInstUses), 0u);
    const GuestVa first = play(two, kAnySlot, 0, kInstDeleteOnStop), second = play(two, kAnySlot, 0, kInstDeleteOnStop);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(load32(two + kInstUses), 2u) << "one use per clone";
    call_guest(gva::SndInstanceRelease, {first});
    EXPECT_EQ(load32(two + kInstUses), 1u);
    // One clone is left, so the template stays in its sound entry.
    EXPECT_EQ(tmpl_of(set, 1), two);
    // Releasing the first clone took only its own duplicates; both voices of the second are still
    // there.
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(voices.count(load32(step_of(second, i) + kStepVoice)), 1u) << i;
    EXPECT_NE(buffer_of(set, 1), 0u);
    // A kept clone gives nothing back when it stops, and its one use when it is freed.
    const GuestVa kept = play(two, 1, 0, 0);
    call_guest(gva::SndInstanceRelease, {kept});
    call_guest(gva::SndInstanceLaunch, {kept});
    call_guest(gva::SndInstanceRelease, {kept});
    // One use for second and one for kept. The relaunch in between must not count another, or the
    // template would outlive its clones.
    EXPECT_EQ(load32(two + kInstUses), 2u);
    call_guest(gva::SndInstanceFree, {kept});
    EXPECT_EQ(load32(two + kInstUses), 1u);
    // This deletes the last clone: the uses fall from 1 to 0, the template goes, and with it the
    // buffer of "b", which no other template needs.
    call_guest(gva::SndInstanceRelease, {second});
    EXPECT_EQ(tmpl_of(set, 1), 0u);
    EXPECT_EQ(buffer_of(set, 1), 0u);
    EXPECT_NE(buffer_of(set, 0), 0u) << "a is kept for one's template";
}
}  // namespace
