/*
 * Runs the real bank update against a clock the tests set, with fakes in place of the voice layer,
 * the emitters and the slot queues. A test builds a set from lists of steps, plays a sound at the
 * current clock and calls update() with later times. Callback steps append their names to one
 * string, so the string returned by update() shows which steps ran and in what order. The fakes
 * record voices started, applied or stopped and count the passes. The clock has to be set before a
 * sound is played, since its steps are timed from there.
 */
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/support/guest_text.h"
#include "tests/title/sound/sound_play_fixture.h"

using namespace snd;

namespace guest {
void SndBankUpdate();
}  // namespace guest

namespace {
// Step kinds count from 1, while the action table counts from 0: kind 4 is served by entry 3.
constexpr uint32_t kCallback = 4, kSubSound = 8, kLoop = 6, kLabel = 5, kStopWave = 2;

SetStep step(uint32_t kind, const std::string& name, float delay, uint32_t count = 0, uint32_t start = 0,
             uint32_t param = 0) {
    SetStep s;
    s.kind = kind;
    s.name = name;
    // Delays are stored as whole numbers of 1/kScale. Rounding to the nearest keeps a product such
    // as 0.9999 from becoming 0, and a negative delay stays negative.
    s.delay = static_cast<int32_t>(std::lround(delay * kScale));
    s.count = count;
    s.start = start;
    s.param = param;
    return s;
}
SetStep marker(const std::string& name, float delay) { return step(kCallback, name, delay); }

// Sounds of a set played and updated by the real bank update: callback steps mark the steps
// run (each update's names joined), the voice layer is the recording model.
class SoundUpdateTest : public SoundPlayTest {
protected:
    void SetUp() override {
        SoundPlayTest::SetUp();
        now = 0;
        // Registered after the base set-up, so that the fixture's bank calls this real routine.
        real.push_back(std::make_unique<RealRoutine>(gva::SndBankUpdate, guest::SndBankUpdate));
        storef32(kLoopMinDelay, 0.001f);
        storef64(kRampMinimum, 0.001);
        // The kinds the rest of the title fixes (1 wave, 4 callback, 5 label, 6 loop, 7 end) with
        // stop, ramp and sub-sound on 2, 3 and 8.
        place_actions({kActionStartWave, kActionStopWave, kActionRamp, kActionCallback, kActionNone, kActionLoop,
                       kActionEnd, kActionSubSound});
        // The name is the second argument, at esp + 8. The hook runs before the routine returns,
        // so a test can change or delete the instance in the middle of its step.
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndBankRunCallback, [this] {
            const std::string name = text_at(load32(cpu.esp + 8));
            ran += name;
            if (on_callback) on_callback(name);
            answer_eax(0);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndEmittersUpdate, [this] {
            ++emitter_passes;
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndSlotQueuesUpdate, [this] {
            ++queue_passes;
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndVoiceUpdateStatus, [this] {
            const GuestVa v = load32(cpu.esp + 4);
            // Clears status bits 3 to 5 and sets one state anew: 0x20 for voices the test put in
            // stopped, playing for the others. The remaining flags are untouched.
            const uint32_t f = load32(v + kVoiceFlags) & ~0x38u;
            store32(v + kVoiceFlags, f | (stopped.count(v) != 0 ? 0x20u : kVoicePlaying));
            answer_eax(0);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndVoiceApplyParams, [this] {
            applied.push_back(load32(cpu.esp + 12));
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndVoiceStart, [this] {
            const GuestVa inst = load32(cpu.esp + 8), v = load32(cpu.esp + 12);
            starts.push_back({v, load32(cpu.esp + 16)});
            // The fake has to link the voice to its instance itself, because the update and the
            // stop find voices through that list.
            link_voice(inst, v);
            answer_eax(0);
            ret();
        }));
    }
    void place_actions(std::vector<GuestVa> order) {
        // Reads eight entries whatever the length of the list, so order must have at least eight;
        // entry k serves kind k + 1.
        for (uint32_t k = 0; k < 8; ++k) store32(kStepActions + 4 * k, order[k]);
    }
    GuestVa make_set(const std::vector<std::vector<SetStep>>& sounds) {
        SetFile f;
        f.waves = {{"w", 0}};
        // Sounds are named s0, s1 and so on in the order given, so tmpl_of(s, i) is the template
        // of sounds[i]. The extra child sound comes last and shifts none of them.
        for (size_t i = 0; i < sounds.size(); ++i) f.sounds.push_back({0, "s" + std::to_string(i), "", sounds[i]});
        f.sounds.push_back({0, "child", "", {marker("child", 0)}});
        const GuestVa s = create(write_set(f));
        EXPECT_NE(s, 0u);
        return s;
    }
    std::string update(float t) {
        now = t;
        // Emptied first, so the result holds the names of this update alone.
        ran.clear();
        call_guest(gva::SndBankUpdate, {kBank});
        return ran;
    }

    std::string ran;
    std::function<void(const std::string&)> on_callback;
    unsigned emitter_passes = 0, queue_passes = 0;
    std::set<GuestVa> stopped;
    std::vector<GuestVa> applied;
    std::vector<std::pair<GuestVa, uint32_t>> starts;  // voice, position
};

TEST_F(SoundUpdateTest, StepTimelines) {
    struct Timeline {
        const char* what;
        std::vector<SetStep> steps;
        std::vector<std::pair<float, std::string>> script;  // clock, names run in that update
    };
    // A delay counts from the time the step before was due, so delays of 0, 1, 0 and 0.5 fall due
    // at 0, 1, 1 and 1.5. A disabled step loses its delay, except the first: its 5 still counts,
    // and B follows at 5 + 1 = 6. A loop's count is the total number of runs, and its label is
    // matched without regard to case.
    const Timeline timelines[] = {
        {"a step waits for its time; zero delays follow at once",
         {marker("A", 0), marker("B", 1), marker("C", 0), marker("D", 0.5f)},
         {{0, "A"}, {0.5f, ""}, {1, "BC"}, {1.25f, ""}, {1.5f, "D"}, {9, ""}}},
        {"a disabled step is passed without its delay",
         {marker("A", 0), step(kCallback | kStepDisabled, "X", 5), marker("B", 1)},
         {{0, "A"}, {0.9f, ""}, {1, "B"}}},
        {"a disabled first step is passed before its time",
         {step(kCallback | kStepDisabled, "X", 5), marker("B", 1)},
         {{0, ""}, {5.9f, ""}, {6, "B"}}},
        {"a negative delay holds the sound", {marker("A", 0), marker("B", -1)}, {{0, "A"}, {1e6f, ""}}},
        {"a loop of three runs its body three times",
         {step(kLabel, "top", 0), marker("A", 1), step(kLoop, "TOP", 0, 3), marker("B", 0)},
         {{0, ""}, {1, "A"}, {2, "A"}, {3, "AB"}, {9, ""}}},
        {"a loop of count 0 repeats for ever",
         {step(kLabel, "top", 0), marker("A", 1), step(kLoop, "top", 0, 0)},
         {{1, "A"}, {2, "A"}, {3, "A"}, {4, "A"}}},
        {"a loop without its label passes on", {marker("A", 0), step(kLoop, "nowhere", 0, 0), marker("B", 0)},
         {{0, "AB"}, {5, ""}}},
        {"of several labels the earliest is taken",
         {step(kLabel, "x", 0), marker("A", 1), step(kLabel, "x", 0), marker("B", 0), step(kLoop, "x", 0, 2),
          marker("C", 0)},
         {{1, "AB"}, {2, "ABC"}}},
        {"a loop without time runs its body once per update",
         {step(kLabel, "z", 0), marker("A", 0), step(kLoop, "z", 0, 0)}, {{0, "A"}, {0, "A"}, {7, "A"}}},
        {"the end stops the sound", {marker("A", 0), step(kStepEnd, "", 0), marker("B", 0)}, {{0, "A"}, {1, ""}}},
    };
    for (const Timeline& t : timelines) {
        SCOPED_TRACE(t.what);
        // Each timeline gets a fresh bank with the clock at 0 before the play, so the times in its
        // script are also times since the start.
        make_bank(4);
        now = 0;
        const GuestVa s = make_set({t.steps});
        const GuestVa inst = play(tmpl_of(s, 0), kAnySlot, 0, 0);
        ASSERT_NE(inst, 0u);
        for (const auto& [clock, names] : t.script) EXPECT_EQ(update(clock), names) << clock;
        call_guest(gva::SndSetDestroy, {s});
    }
}

TEST_F(SoundUpdateTest, AfterTheLastStepTheSoundStaysWithItsVoices) {
    const GuestVa s = make_set({{step(1, "w", 0), marker("A", 1)}});
    const GuestVa inst = play(tmpl_of(s, 0), kAnySlot, 0, 0);
    EXPECT_EQ(update(0), "");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(update(1), "A");
    // A step of 0 means that the list is used up; the instance stays active for the voice that
    // still plays.
    EXPECT_EQ(load32(inst + kInstStep), 0u);
    EXPECT_EQ(update(2), "");
    EXPECT_EQ(active(), std::vector<GuestVa>{inst});
    EXPECT_EQ(load32(inst + kInstVoices), starts[0].first);
    EXPECT_EQ(applied, (std::vector<GuestVa>{starts[0].first, starts[0].first, starts[0].first}));
    // A voice whose buffer stopped leaves the list at the next update.
    stopped.insert(starts[0].first);
    update(3);
    EXPECT_EQ(load32(inst + kInstVoices), 0u);
    EXPECT_EQ(load32(starts[0].first + kVoicePrev), 0u);
    // Still 3: the stopped voice was unlinked before its parameters would have been applied again.
    EXPECT_EQ(applied.size(), 3u);
    EXPECT_EQ(emitter_passes, 4u);
    EXPECT_EQ(queue_passes, 4u);
    // A waiting load holds back the queue pass only; the emitters go on.
    store8(kLoadWaiting, 1);
    update(4);
    EXPECT_EQ(queue_passes, 4u) << "no queue pass while a load waits";
    EXPECT_EQ(emitter_passes, 5u);
}

TEST_F(SoundUpdateTest, APausedSoundRunsItsStepsButNotItsRampsOrVoices) {
    const GuestVa s = make_set({{step(1, "w", 0), marker("A", 1)}});
    const GuestVa inst = play(tmpl_of(s, 0), kAnySlot, 0, 0);
    update(0);
    const GuestVa ramp = heap->allocate(kRampBytes);
    test_guest_clear(ramp, kRampBytes);
    storef32(ramp + kRampStartLevel, 1.0f);
    storef32(ramp + kRampEnd, 100.0f);
    storef32(ramp + kRampLevel, 0.5f);
    store32(ramp + kRampInstance, inst);
    // The ramp is linked by hand in both directions: its back link is the instance's list node,
    // and the list's head is the ramp.
    store32(ramp + kRampPrev, inst + kInstRampNode);
    store32(inst + kInstRamps, ramp);
    now = 0.5f;
    call_guest(gva::SndInstancePause, {inst});
    applied.clear();
    EXPECT_EQ(update(1), "A");
    EXPECT_TRUE(applied.empty());
    // The step ran while paused, but the level is still the one from before the ramp.
    EXPECT_EQ(loadf32(inst + kInstLevelA), 1.0);
    call_guest(gva::SndInstanceResume, {inst});  // at 1: the ramp now runs from 0.5 to 100.5
    // The pause from 0.5 to 1 moves the ramp by 0.5. At 50.5 it has run 50 of its 100, so the
    // level is halfway from 1.0 to 0.5.
    update(50.5f);
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(loadf32(inst + kInstLevelA), 0.75) << "the ramp ran, halfway";
}

TEST_F(SoundUpdateTest, TheActionTableDecidesWhatAKindDoes) {
    // Entries 3 and 6 are exchanged, so that kind 4 ends the sound and kind 7 calls back.
    place_actions({kActionStartWave, kActionStopWave, kActionRamp, kActionEnd, kActionNone, kActionLoop,
                   kActionCallback, kActionSubSound});
    const GuestVa s = make_set({{step(kStepEnd, "B", 0), step(kCallback, "A", 1), marker("C", 0)}});
    const GuestVa inst = play(tmpl_of(s, 0), kAnySlot, 0, 0);
    EXPECT_EQ(update(0), "B") << "kind 7 calls back";
    EXPECT_EQ(update(1), "") << "kind 4 ends";
    EXPECT_TRUE(active().empty());
    EXPECT_EQ(load32(inst + kInstPrev), 0u);
}

// A table entry that is none of the actions is followed as a jump: here to the update's way
// back into its instance loop, which goes on with the next instance on the update's frame.
TEST_F(SoundUpdateTest, AnEntryOutsideTheActionsContinuesTheUpdate) {
    place_actions({kActionStartWave, kActionStopWave, kActionRamp, gva::SndBankUpdateNextInstance, kActionNone,
                   kActionLoop, kActionEnd, kActionSubSound});
    const GuestVa s = make_set({{marker("A", 0)}, {step(kStepEnd, "", 0)}});
    const GuestVa ends = play(tmpl_of(s, 1), kAnySlot, 0, 0);
    // Because this one runs first, a stopped second instance proves that the loop went on after
    // the jump.
    const GuestVa jumps = play(tmpl_of(s, 0), kAnySlot, 0, 0);  // newest: updated first
    EXPECT_EQ(update(0), "");
    EXPECT_EQ(load32(jumps + kInstStep), load32(load32(jumps + kInstDef) + kDefSteps)) << "not moved on";
    EXPECT_EQ(load32(ends + kInstPrev), 0u) << "the next instance ran";
    EXPECT_EQ(emitter_passes, 1u);
    store32(kStepActions + 4 * 3, kActionCallback);
    // The step was never passed, so with the usual entry back in place it runs at the same clock.
    EXPECT_EQ(update(0), "A") << "the step is still there";
}

TEST_F(SoundUpdateTest, AfterALoopWithoutTimeLaterInstancesRunOneStep) {
    const GuestVa s = make_set({{marker("A", 0), marker("B", 0), marker("C", 0)},
                                {step(kLabel, "z", 0), marker("Z", 0), step(kLoop, "z", 0, 0)}});
    play(tmpl_of(s, 0), kAnySlot, 0, 0);
    play(tmpl_of(s, 1), kAnySlot, 0, 0);  // newest: updated first
    // All three steps of the older sound are due at 0 and would normally run together. After the
    // timeless loop it gets a single step per update: A now, B in the next.
    EXPECT_EQ(update(0), "ZA");
    EXPECT_EQ(update(0), "ZB");
}

TEST_F(SoundUpdateTest, AnInstanceDeletedByItsCallbackIsLeftAtOnce) {
    const GuestVa s = make_set({{marker("A", 0), marker("B", 0)}});
    const GuestVa inst = play(tmpl_of(s, 0), kAnySlot, 0, kInstDeleteOnStop);
    // Calls the release from inside the running update: the argument and a return address are
    // pushed by hand, the routine takes the return address off, and the caller drops the
    // argument's 4 bytes.
    on_callback = [inst](const std::string&) {
        push32(inst);
        push32(kTestReturn);
        dispatch_lookup(gva::SndInstanceRelease)();
        cpu.esp += 4;
    };
    // B is due as well, but the update must not read the deleted instance to get to it.
    EXPECT_EQ(update(0), "A");
    EXPECT_FALSE(live(inst));
    EXPECT_EQ(load32(kCurrentInstance), 0u);
}

TEST_F(SoundUpdateTest, ASubSoundStartsByNameWithTheStepsSlotAndPriority) {
    // For a sub-sound step the start field carries the slot, 2, and the param field the priority,
    // 7.
    const GuestVa s = make_set({{step(kSubSound, "CHILD", 0, 0, 2, 7), marker("A", 0)}});
    play(tmpl_of(s, 0), kAnySlot, 0, 0);
    const GuestVa child = heap->allocate(kInstBytes);
    // Cleared, so that any flag found in it later was set by the update.
    test_guest_clear(child, kInstBytes);
    std::vector<uint32_t> seen;
    ScopedFake by_name(gva::SndSetPlayByName, [&] {
        for (unsigned n = 0; n < 5; ++n) seen.push_back(load32(cpu.esp + 4 + 4 * n));
        // The immediate word is sampled during the call, as it is 0 only while the step runs and
        // is 3 again afterwards.
        seen.push_back(load32(kBank + kBankImmediate));
        answer_eax(child);
        ret();
    });
    store32(kBank + kBankImmediate, 3);
    EXPECT_EQ(update(0), "A");
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], s);
    EXPECT_EQ(text_at(seen[1]), "CHILD");
    EXPECT_EQ(seen[2], 2u);
    EXPECT_EQ(seen[3], 7u);
    EXPECT_EQ(seen[4], 0u);
    EXPECT_EQ(seen[5], 0u) << "no immediate update inside the step";
    // The play itself was passed flags of 0; the update marks the child for deletion on the
    // instance it got back.
    EXPECT_EQ(load32(child + kInstFlags), kInstDeleteOnStop);
    EXPECT_EQ(load32(kBank + kBankImmediate), 3u);
}

TEST_F(SoundUpdateTest, WaveStepsStartAndStopTheirVoices) {
    SetStep wave = step(1, "w", 0, 1, 4096);
    wave.restart = 77;
    // Level, pan and ratio are stored in 1/256: 128 is 0.5, -64 is -0.25 and 512 is 2.0, all exact
    // in binary.
    wave.level = 128;  // 0.5
    wave.pan = -64;
    wave.ratio = 512;
    wave.flags = 1;
    // A stop step names its target by index in the start field. Index 9 is past the three steps of
    // this sound and must be ignored.
    const GuestVa s = make_set({{wave, step(kStopWave, "", 1, 0, 0), step(kStopWave, "", 0, 0, 9)}});
    const GuestVa inst = play(tmpl_of(s, 0), kAnySlot, 0, 0);
    const GuestVa v = load32(load32(load32(inst + kInstDef) + kDefSteps) + kStepVoice);
    update(0);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], (std::pair<GuestVa, uint32_t>{v, 4096}));
    EXPECT_EQ(loadf32(v + kVoiceLevel), 0.5);
    EXPECT_EQ(loadf32(v + kVoicePan), -0.25);
    EXPECT_EQ(loadf32(v + kVoiceRatio), 2.0);
    EXPECT_EQ(load32(v + kVoiceRestart), 77u);
    EXPECT_EQ(load32(v + kVoiceFlags) & (kVoiceLooped | kVoiceSecondGroup), kVoiceSecondGroup) << "played once";
    voice_calls.clear();
    update(1);  // the first stop names step 0, the second step 9, outside the sound
    ASSERT_EQ(voice_calls.size(), 1u);
    EXPECT_EQ(voice_calls[0].routine, gva::SndVoiceStop);
    EXPECT_EQ(voice_calls[0].voice, v);
    EXPECT_EQ(load32(inst + kInstVoices), 0u);
    // A wave played more than once loops.
    store32(load32(load32(inst + kInstDef) + kDefSteps) + kStepCount, 0);
    call_guest(gva::SndStepStartWave, {inst, load32(load32(inst + kInstDef) + kDefSteps)});
    EXPECT_EQ(load32(v + kVoiceFlags) & kVoiceLooped, kVoiceLooped);
}

TEST_F(SoundUpdateTest, StopAllStopsEveryInstance) {
    const GuestVa s = make_set({{marker("A", 5)}});
    // The two instances differ only in the delete flag: both leave the active list, but only the
    // second is freed.
    const GuestVa a = play(tmpl_of(s, 0), kAnySlot, 0, 0), b = play(tmpl_of(s, 0), kAnySlot, 0, kInstDeleteOnStop);
    call_guest_v(gva::SndBankStopAll, {kBank});
    EXPECT_TRUE(active().empty());
    EXPECT_TRUE(live(a));
    EXPECT_FALSE(live(b));
}
}  // namespace
