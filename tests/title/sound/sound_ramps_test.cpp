/*
 * Drives volume, pan and ratio ramps through their whole life: started from a step, updated at
 * chosen times, ended on their targets and freed. A start links the new ramp at the head of the
 * instance's list or, with bank flags, of the bank's list. An update writes the values for the
 * time given and answers the next ramp, so a list can be walked while its ramps are being freed.
 * Times are passed as arguments, so the fixture's clock plays no part in the interpolation.
 */
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_play_fixture.h"

using namespace snd;

namespace {
// Scratch memory for the one ramp step that start() fills anew on each call.
constexpr GuestVa kStep = kScratch + 0x800;

// Ramp steps aimed at a playing clone of "one" (wave step 0 with a voice, end step 1) or at
// the bank; the clock is passed to the routines directly.
class SoundRampsTest : public SoundPlayTest {
protected:
    void SetUp() override {
        SoundPlayTest::SetUp();
        // Durations below this count as immediate.
        storef64(kRampMinimum, 0.001);
        set = attach_sample();
        inst = play(tmpl_of(set, 0), kAnySlot, 0, 0);
        ASSERT_NE(inst, 0u);
        voice = load32(step_of(inst, 0) + kStepVoice);
        // The voice's values differ from those of the instance and the bank groups, so a start
        // value tells which target was chosen.
        storef32(voice + kVoiceLevel, 0.8f);
        storef32(voice + kVoicePan, -0.2f);
        storef32(voice + kVoiceRatio, 1.25f);
        storef32(kBank + kBankLevelA, 1.0f);
        storef32(kBank + kBankRatioA, 1.0f);
        storef32(kBank + kBankLevelB, 0.5f);
        storef32(kBank + kBankRatioB, 2.0f);
    }
    // A ramp step: flags, target index, duration and targets.
    uint32_t start(uint32_t flags, int32_t index, float duration, float level, float pan, float ratio, float t) {
        // Clears what the previous call left, so that a field not set below is zero.
        test_guest_clear(kStep, kStepBytes);
        store32(kStep + kStepFlags, flags);
        store32(kStep + kStepStart, static_cast<uint32_t>(index));
        storef32(kStep + kStepDuration, duration);
        storef32(kStep + kStepLevel, level);
        storef32(kStep + kStepPan, pan);
        storef32(kStep + kStepRatio, ratio);
        // The answer is 0 when the ramp was made or left out on purpose, and 1 when its block
        // could not be allocated.
        return call_guest(gva::SndStepStartRamp, {inst, kStep, f32_bits(t)});
    }
    GuestVa update(GuestVa ramp, float t) { return call_guest(gva::SndRampUpdate, {kBank, ramp, f32_bits(t)}); }
    // Every ramp of a list updated, newest first, as the bank update walks them.
    void update_all(GuestVa head_field, float t) {
        // The next ramp comes from the answer and not from the list, since the update may free r.
        for (GuestVa r = load32(head_field); r != 0;) r = update(r, t);
    }
    // Level, pan and ratio lie next to each other as three floats, in instances, voices and ramps
    // alike.
    static std::vector<float> three(GuestVa at) {
        return {static_cast<float>(loadf32(at)), static_cast<float>(loadf32(at + 4)), static_cast<float>(loadf32(at + 8))};
    }
    GuestVa set = 0, inst = 0, voice = 0;
};

TEST_F(SoundRampsTest, AnInstanceRampInterpolatesAndEndsOnItsTargets) {
    // Index -1 names no step, so the ramp drives the instance itself, from 4.0 to 4.0 + 2.0 = 6.0.
    ASSERT_EQ(start(0, -1, 2.0f, 0.0f, 1.0f, 3.0f, 4.0f), 0u);
    const GuestVa ramp = load32(inst + kInstRamps);
    ASSERT_NE(ramp, 0u);
    EXPECT_EQ(load32(ramp + kRampPrev), inst + kInstRampNode);
    EXPECT_EQ(load32(ramp + kRampInstance), inst);
    EXPECT_EQ(loadf32(ramp + kRampEnd), 6.0);
    update(ramp, 5.0f);
    // Time 5.0 is halfway: level 1 to 0 gives 0.5, pan 0 to 1 gives 0.5, ratio 1 to 3 gives 2.
    EXPECT_EQ(three(inst + kInstLevelA), (std::vector<float>{0.5f, 0.5f, 2.0f}));
    EXPECT_EQ(load32(inst + kInstRamps), ramp);
    // 9.0 is well past the end at 6.0; the values stop at the targets instead of running on, and 0
    // means no ramp follows.
    EXPECT_EQ(update(ramp, 9.0f), 0u);
    EXPECT_EQ(three(inst + kInstLevelA), (std::vector<float>{0.0f, 1.0f, 3.0f}));
    EXPECT_EQ(load32(inst + kInstRamps), 0u);
    EXPECT_FALSE(live(ramp));
}

TEST_F(SoundRampsTest, AShortRampSetsItsTargetsAtOnce) {
    // Both durations are below the minimum of 0.001, so the first update sets the targets though
    // no time has passed.
    for (float duration : {0.0f, 0.0005f}) {
        start(0, -1, duration, 0.3f, 0.4f, 0.5f, 4.0f);
        const GuestVa ramp = load32(inst + kInstRamps);
        update(ramp, 4.0f);
        EXPECT_EQ(three(inst + kInstLevelA), (std::vector<float>{0.3f, 0.4f, 0.5f})) << duration;
        if (duration == 0.0f) {
            EXPECT_EQ(load32(inst + kInstRamps), 0u) << "removed at its first update";
        }
        // The 0.0005 ramp ends just after 4.0 and may still be listed; an update at 5.0 clears the
        // list for the next round.
        update_all(inst + kInstRamps, 5.0f);
    }
}

TEST_F(SoundRampsTest, OfTwoRampsOnOneTargetTheOldestWritesLast) {
    start(0, -1, 2.0f, 0.0f, 0.0f, 1.0f, 0.0f);  // oldest
    start(0, -1, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    const GuestVa newest = load32(inst + kInstRamps), oldest = load32(newest + kRampNext);
    EXPECT_EQ(update(newest, 1.0f), oldest) << "the next ramp comes back";
    // At 1.0 both ramps are halfway. The newest goes from 1 to 1 and writes 1.0; the oldest goes
    // from 1 to 0 and then overwrites that with 0.5.
    EXPECT_EQ(loadf32(inst + kInstLevelA), 1.0);
    update(oldest, 1.0f);
    EXPECT_EQ(loadf32(inst + kInstLevelA), 0.5);
    // Freed ramps still answer the ramp that followed them.
    EXPECT_EQ(update(newest, 3.0f), oldest);
    EXPECT_EQ(load32(inst + kInstRamps), oldest);
    // With the head gone, the remaining ramp must point back to the instance's node, or its own
    // removal would write through a freed ramp.
    EXPECT_EQ(load32(oldest + kRampPrev), inst + kInstRampNode);
}

TEST_F(SoundRampsTest, TheTargetIndexChoosesAVoiceOrTheInstance) {
    // Step 0 has a voice: its values are the start and the target.
    start(0, 0, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    GuestVa ramp = load32(inst + kInstRamps);
    EXPECT_EQ(load32(ramp + kRampVoice), voice);
    EXPECT_EQ(three(ramp + kRampStartLevel), (std::vector<float>{0.8f, -0.2f, 1.25f}));
    update(ramp, 1.0f);
    // Halfway to zero, so each value is half of its start.
    EXPECT_EQ(three(voice + kVoiceLevel), (std::vector<float>{0.4f, -0.1f, 0.625f}));
    // Ends the voice ramp, so that the head of the list is the new ramp in the loop below.
    update(ramp, 2.0f);
    // Step 1 has no voice, and step 2 is beyond the sound: both drive the instance.
    for (int32_t index : {1, 2, 100}) {
        start(0, index, 0.0f, 0.125f, 0.0f, 1.0f, 0.0f);
        ramp = load32(inst + kInstRamps);
        EXPECT_EQ(load32(ramp + kRampVoice), 0u) << index;
        update(ramp, 0.0f);
        EXPECT_EQ(loadf32(inst + kInstLevelA), 0.125) << index;
        // Back to 1.0, so the next index has to write 0.125 itself to pass.
        storef32(inst + kInstLevelA, 1.0f);
    }
}

TEST_F(SoundRampsTest, BankRampsDriveTheirGroup) {
    struct Case {
        uint32_t flags;
        uint32_t from, to;
    };
    // One flag ramps its own group from its current values. Both flags together start from the
    // values of group A and write to group B.
    for (const Case c : {Case{kRampBankMain, kBankLevelA, kBankLevelA}, Case{kRampBankSecond, kBankLevelB, kBankLevelB},
                         Case{kRampBankMain | kRampBankSecond, kBankLevelA, kBankLevelB}}) {
        SCOPED_TRACE(c.flags);
        storef32(kBank + kBankLevelA, 1.0f);
        storef32(kBank + kBankLevelB, 0.5f);
        start(c.flags, 0, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        // Step 0 has a voice, but with a bank flag the index is not used: the ramp goes into the
        // bank's list and names no instance.
        EXPECT_EQ(load32(inst + kInstRamps), 0u);
        const GuestVa ramp = load32(kBank + kBankRamps);
        ASSERT_NE(ramp, 0u);
        EXPECT_EQ(load32(ramp + kRampPrev), kBank + kBankRampNode);
        EXPECT_EQ(load32(ramp + kRampInstance), 0u);
        EXPECT_EQ(loadf32(ramp + kRampStartLevel), loadf32(kBank + c.from));
        // Read before the update, which overwrites this field when source and target are the same
        // group.
        const double from = loadf32(kBank + c.from);
        update(ramp, 1.0f);
        EXPECT_EQ(loadf32(kBank + c.to), from / 2);
        update(ramp, 2.0f);
        EXPECT_EQ(load32(kBank + kBankRamps), 0u);
    }
}

TEST_F(SoundRampsTest, ARampAtADisabledStepIsNotMade) {
    store32(step_of(inst, 1) + kStepKind, kStepEnd | kStepDisabled);
    const size_t blocks = heap->live.size();
    // Leaving out the ramp counts as success: answer 0, no block allocated, values untouched.
    EXPECT_EQ(start(0, 1, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f), 0u);
    EXPECT_EQ(load32(inst + kInstRamps), 0u);
    EXPECT_EQ(heap->live.size(), blocks);
    EXPECT_EQ(loadf32(inst + kInstLevelA), 1.0);
    // Makes the very next allocation fail, which is the ramp's block; nothing may be linked then.
    fail_at = allocations + 1;
    EXPECT_EQ(start(0, -1, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f), 1u);
    EXPECT_EQ(load32(inst + kInstRamps), 0u);
}
}  // namespace
