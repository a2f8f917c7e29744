/*
 * Checks the request queues of the bank's reserved slots: requests are pushed for a template and a
 * slot, and an update pass starts the next one when the slot is free. Tests drive this through
 * request() and pass(), then compare the slot's occupant and the requests left in its ring.
 * Nothing starts between passes, so each step of a test shows the effect of one pass. The
 * remaining cases cover stopping a slot, destroying a template that is still queued and a slot
 * without a queue.
 */
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_play_fixture.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
class SoundSlotsTest : public SoundSampleTest {
protected:
    // Expects 0 even when the slot has no queue and the request goes nowhere.
    void request(GuestVa tmpl, uint32_t s) { EXPECT_EQ(call_guest(gva::SndSlotQueueRequest, {tmpl, s}), 0u); }
    void pass() { call_guest_v(gva::SndSlotQueuesUpdate, {kBank}); }
    // The template a slot's instance was cloned from, by the sound index it carries.
    GuestVa sound_in(uint32_t s) const {
        // A free slot gives 0. The index is looked up in set alone, so the answer holds only for
        // instances of that set.
        return occupant(s) == 0 ? 0 : tmpl_of(set, load32(occupant(s) + kInstIndex));
    }
    std::vector<GuestVa> queued(uint32_t s) const {
        const GuestVa q = load32(slot(s) + kSlotQueue);
        std::vector<GuestVa> out;
        // The ring has 32 places and equal indices mean empty. With read at 30 and write at 1 this
        // collects places 30, 31 and 0.
        for (uint32_t i = load32(q + kQueueRead); i != load32(q + kQueueWrite); i = (i + 1) % 32)
            out.push_back(load32(load32(q + kQueueEntries) + i * kRequestBytes));
        return out;
    }
};

TEST_F(SoundSlotsTest, RequestsPlayInPushOrderOnceTheSlotIsFree) {
    request(one, 1);
    request(none, 1);
    request(none, 2);
    pass();
    EXPECT_EQ(sound_in(1), one);
    EXPECT_EQ(sound_in(2), none);
    // A queued sound is played to be deleted when it stops, so nobody has to release it to get its
    // memory back.
    EXPECT_EQ(load32(occupant(1) + kInstFlags) & kInstDeleteOnStop, kInstDeleteOnStop);
    EXPECT_EQ(load32(occupant(1) + kInstPriority), 0u);
    EXPECT_EQ(queued(1), std::vector<GuestVa>{none}) << "one request per slot and pass";
    const GuestVa first = occupant(1);
    pass();
    EXPECT_EQ(occupant(1), first) << "the occupant still plays";
    call_guest(gva::SndInstancePause, {first});
    pass();
    EXPECT_EQ(occupant(1), first) << "a paused occupant is waited for too";
    call_guest(gva::SndInstanceRelease, {first});
    EXPECT_EQ(occupant(1), 0u);
    pass();
    EXPECT_EQ(sound_in(1), none);
    EXPECT_TRUE(queued(1).empty());
}

TEST_F(SoundSlotsTest, AStoppedKeptOccupantIsStoppedAgainAndItsSlotCleared) {
    // Played without kInstDeleteOnStop, so the release below stops the instance but leaves it
    // allocated.
    const GuestVa kept = play(one, 3, 0, 0);
    const GuestVa voice = load32(step_of(kept, 0) + kStepVoice);
    call_guest(gva::SndInstanceRelease, {kept});
    link_voice(kept, voice);  // something to show the second stop
    pass();
    EXPECT_EQ(occupant(3), 0u);
    EXPECT_EQ(load32(kept + kInstVoices), 0u);
    ASSERT_FALSE(voice_calls.empty());
    EXPECT_EQ(voice_calls.back().voice, voice);
    EXPECT_TRUE(live(kept));
}

TEST_F(SoundSlotsTest, APassStartsWithoutTheImmediateUpdateAndPutsTheFlagBack) {
    // Any value but 0 would do; 7 shows that the old word is restored and not merely set to 1.
    store32(kBank + kBankImmediate, 7);
    request(one, 0);
    pass();
    EXPECT_EQ(sound_in(0), one);
    EXPECT_EQ(updates, 0u);
    EXPECT_EQ(load32(kBank + kBankImmediate), 7u);
}

TEST_F(SoundSlotsTest, ARefusedPlayDropsItsRequest) {
    make_bank(4);
    // one's clone would take the slot of the same sound: refused.
    const GuestVa held = play(one, 2, 0, 0);
    ASSERT_NE(held, 0u);
    call_guest(gva::SndInstancePause, {held});  // still active: the queue waits
    request(one, 2);
    pass();
    // The request is kept because the slot was busy; only a play that was tried and failed drops
    // it.
    EXPECT_EQ(queued(2).size(), 1u);
    call_guest(gva::SndInstanceResume, {held});
    // A prepared instance never started holds no slot; queue behind a running sound.
    store32(def_of(set, 2) + kDefStepCount, 0);  // none cannot play any more
    // Slot 1 is free, so the pass does try this request, and the sound itself is the reason it
    // fails.
    request(none, 1);
    pass();
    EXPECT_EQ(occupant(1), 0u);
    EXPECT_TRUE(queued(1).empty());
    store32(def_of(set, 2) + kDefStepCount, 1);
}

TEST_F(SoundSlotsTest, SlotStopEmptiesTheQueueAndReleasesTheSound) {
    const GuestVa inst = play(one, 1, 0, kInstDeleteOnStop);
    request(none, 1);
    request(none, 1);
    EXPECT_EQ(call_guest(gva::SndSlotStop, {kBank, 1}), 0u);
    EXPECT_TRUE(queued(1).empty());
    // The flag passed to play makes the stop delete the instance as well.
    EXPECT_FALSE(live(inst));
    EXPECT_EQ(occupant(1), 0u);
    // Stopping a slot that is already empty is answered like any other stop.
    EXPECT_EQ(call_guest(gva::SndSlotStop, {kBank, 1}), 0u);
}

TEST_F(SoundSlotsTest, ADestroyedTemplateLeavesNoRequestBehind) {
    // The doomed requests alternate with good ones, so the gaps must be closed and the order kept:
    // none, one, none, one becomes one, one.
    for (GuestVa t : {none, one, none, one}) request(t, 0);
    request(none, 3);
    call_guest(gva::SndTemplateDestroy, {none});
    store32(sound_entry(set, 2) + kEntryTemplate, 0);
    EXPECT_EQ(queued(0), (std::vector<GuestVa>{one, one}));
    EXPECT_TRUE(queued(3).empty());
    // The queue goes on from there, around its end too.
    for (int i = 0; i < 40; ++i) {
        request(one, 3);
        // A template made and destroyed at once sweeps the queues while a request for another
        // template waits; that request must survive and play in the pass below.
        call_guest(gva::SndTemplateDestroy, {call_guest(gva::SndTemplateCreate, {kBank, set, def_of(set, 2), 0})});
        pass();
        ASSERT_NE(occupant(3), 0u);
        // Frees the slot, or the next round's request would wait behind this instance.
        call_guest(gva::SndInstanceRelease, {occupant(3)});
    }
}

TEST_F(SoundSlotsTest, ASlotWithoutAQueueTakesNoRequest) {
    store32(slot(1) + kSlotQueue, 0);
    request(one, 1);
    pass();
    EXPECT_EQ(occupant(1), 0u);
}
}  // namespace
