// The camera shot step ring and its player: the resets, the write index and count of numbered
// steps and of step 0, the lengths in frames, the words a queued step leaves alone; the empty
// ring following the current view, the linear move, the waiting kinds, the record path with its
// re-seeding, its end and a record that is gone, and the move of the ring when a step ends.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;

// The helpers read the ring's words straight from guest memory, so the tests check what the
// title's routines left there.
class CameraRingTest : public CameraShotStepsTest {
protected:
    // The empty ring is marked by -1, stored as 0xFFFFFFFF, hence the signed view of the word.
    static int32_t write_index() { return static_cast<int32_t>(load32(kRingWrite)); }
    static uint32_t count() { return load32(kRingCount); }
};

// Both reset entries must leave the same state. The words they are not meant to touch are checked
// as strictly as the ones they set.
TEST_F(CameraRingTest, ResetEmptiesTheRingAndKeepsTheOtherWords) {
    for (GuestVa reset : {gva::ResetCameraShotSteps, gva::ResetCameraShots}) {
        // Each word gets a value made from its own offset, so a stray or shifted write shows up.
        // Word k of slot 2, for example, must still read 0xA5000000 + 2 * kStepSize + k unless it
        // is one of the reset words.
        for (uint32_t k = 0; k < kRingSlotCount * kStepSize; k += 4) store32(kRingSlots + k, 0xA5000000 + k);
        store32(kRingRead, 4);
        store32(kRingWrite, 6);
        store32(kRingCount, 7);
        store32(kShotFunction, 0x0A16EA);
        call_guest_v(reset, {});
        EXPECT_EQ(load32(kRingRead), 0u);
        EXPECT_EQ(write_index(), -1);
        EXPECT_EQ(count(), 0u);
        EXPECT_EQ(load32(kShotFunction), 0u);
        for (uint32_t s = 0; s < kRingSlotCount; ++s) {
            const std::vector<uint32_t> w = slot_words(s);
            for (uint32_t k = 0; k < kStepSize; k += 4) {
                // Unchanged is the default, and the lines below name the exceptions: -1 in view
                // and kind, 2 in source, 0 in the length and in the three eye words. The kind -1
                // is one on which the player only waits.
                uint32_t want = 0xA5000000 + kStepSize * s + k;
                if (k == kStepView || k == kStepKind) want = 0xFFFFFFFF;
                if (k == kStepSource) want = 2;
                if (k == kStepLength || (k >= kStepEye && k < kStepEye + 12)) want = 0;
                EXPECT_EQ(w[k / 4], want) << std::hex << reset << " slot " << s << " +" << std::dec << k;
            }
        }
    }
}

// Slot 0 is the step being played, so queuing number 0 replaces the running step instead of adding
// one behind it. The count and the write index move only when the ring was empty, from 0 to 1 and
// from -1 to 0.
TEST_F(CameraRingTest, StepZeroCountsOnlyIntoAnEmptyRing) {
    queue(step(3, 3, 10), 0);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(write_index(), 0);
    EXPECT_EQ(load32(slot(0) + kStepViewState), state(3));

    // Again: slot 0 is replaced, elapsed frames and all, and nothing more is counted.
    store32(slot(0) + kStepElapsed, 5);
    queue(step(4, 3, 12), 0);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(write_index(), 0);
    EXPECT_EQ(load32(slot(0) + kStepViewState), state(4));
    EXPECT_EQ(load32(slot(0) + kStepLength), 12u);
    // Left at 5, the new step would begin as if five of its 12 frames had already run.
    EXPECT_EQ(load32(slot(0) + kStepElapsed), 0u);

    // A numbered step writes its own slot and counts.
    queue(step(5, 3, 8), 1);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(write_index(), 1);
    EXPECT_EQ(load32(slot(1) + kStepViewState), state(5));
    EXPECT_EQ(load32(slot(0) + kStepViewState), state(4));
}

// The write index is a running position and not the number of the step. It goes from 9 to 0 here,
// while the step itself lands in slot 2, the number passed in, and the count still rises from 9 to
// 10.
TEST_F(CameraRingTest, TheWriteIndexWrapsFromTenToZero) {
    store32(kRingWrite, 9);
    store32(kRingCount, 9);
    queue(step(6, 3, 4), 2);
    EXPECT_EQ(write_index(), 0);
    EXPECT_EQ(count(), 10u);
    EXPECT_EQ(load32(slot(2) + kStepViewState), state(6));
}

TEST_F(CameraRingTest, AStepNumberPastTheSlotsIsRefused) {
    store32(kRingWrite, 2);
    store32(kRingCount, 3);
    // The memory right behind the last slot is patterned, so a step written one slot beyond the
    // ring would be seen even with the index and count unchanged.
    const GuestVa past = slot(kRingSlotCount);
    for (uint32_t k = 0; k < kStepSize; k += 4) store32(past + k, 0x5A5A5A5A);
    // 0xFFFFFFFF is -1 when read as signed, so a signed upper limit alone would let it through.
    for (uint32_t n : {10u, 18u, 0xFFFFFFFFu}) {
        queue(step(3, 3, 10), n);
        EXPECT_EQ(write_index(), 2) << n;
        EXPECT_EQ(count(), 3u) << n;
    }
    for (uint32_t k = 0; k < kStepSize; k += 4) EXPECT_EQ(load32(past + k), 0x5A5A5A5Au) << k;
}

// The length is multiplied by the frame rate scale and never falls below one frame: 100 at
// 0.8333333 gives 83 and 100 at 1.2 gives 120, while 0, -5 and 3 at 0.25 all end up as 1. The
// linear move divides by this number, so it must not become zero.
TEST_F(CameraRingTest, LengthsBecomeFramesOfTheFrameRateScale) {
    const struct {
        float scale;
        int32_t length;
        uint32_t frames;
    } cases[] = {{1.0f, 0, 1}, {1.0f, -5, 1}, {1.0f, 1, 1}, {0.8333333f, 100, 83},
                 {1.2f, 100, 120}, {0.8333333f, 1, 1}, {0.25f, 3, 1}, {1.0f, 45, 45}};
    for (const auto& c : cases) {
        storef32(kFlowFrameRateScale, c.scale);
        queue(step(3, 3, c.length), 0);
        EXPECT_EQ(load32(slot(0) + kStepLength), c.frames) << c.scale << " x " << c.length;
    }
}

// Queuing copies the caller's step but makes two changes on the way: the elapsed count starts at 0
// whatever the caller left in it, and the words from byte 56 up to the length keep what the slot
// held before.
TEST_F(CameraRingTest, AQueuedStepIsCopiedWordForWordButForItsUnusedWords) {
    ShotStep s;
    // Loading and storing such a value through an x87 register sets its quiet bit and would turn
    // 0x7FA00000 into 0x7FE00000. The words survive only if they are moved as integers.
    for (uint32_t k = 0; k < kStepSize; k += 4) s.at(k) = 0x7FA00000 + k;  // signalling NaNs
    // The length is a number that gets scaled, so it cannot hold a pattern. It is expected back as
    // 30, which needs a frame rate scale of 1.
    s.at(kStepLength) = 30;
    s.at(kStepElapsed) = 17;
    for (uint32_t k = 0; k < kStepSize; k += 4) store32(slot(3) + k, 0xC0DE0000 + k);
    queue(s, 3);
    const std::vector<uint32_t> w = slot_words(3);
    for (uint32_t k = 0; k < kStepSize; k += 4) {
        uint32_t want = s.at(k);
        if (k >= 56 && k < kStepLength) want = 0xC0DE0000 + k;
        if (k == kStepElapsed) want = 0;
        EXPECT_EQ(w[k / 4], want) << "+" << k;
    }
}

// The record index belongs to the slot and not to the step that passes through it. If it were
// copied, slot 0 would lose track of the record 3 it holds, and both slots would name record 5.
TEST_F(CameraRingTest, CopyKeepsTheDestinationsRecord) {
    for (uint32_t k = 0; k < kStepSize; k += 4) {
        store32(slot(1) + k, 0x7FA00000 + k);
        store32(slot(0) + k, 0x11110000 + k);
    }
    store32(slot(0) + kStepRecord, 3);
    store32(slot(1) + kStepRecord, 5);
    // The destination comes first, then the source. Unlike queuing, this copies the elapsed count
    // and the words from byte 56 on as well.
    call_guest_v(gva::CopyCameraShotStep, {slot(0), slot(1)});
    const std::vector<uint32_t> w = slot_words(0);
    for (uint32_t k = 0; k < kStepSize; k += 4)
        EXPECT_EQ(w[k / 4], k == kStepRecord ? 3u : 0x7FA00000 + k) << "+" << k;
    EXPECT_EQ(load32(slot(1) + kStepRecord), 5u);
}

TEST_F(CameraRingTest, ReadActiveCameraRecordAfterAResetIsNone) {
    store32(kActiveRecord, 6);
    call_guest_v(gva::CameraReset, {});
    // The scratch word starts at 0, so the -1 expected below must have been written by the call
    // through the pointer it is given.
    store32(kScratch, 0);
    call_guest_v(gva::ReadActiveCameraRecord, {kScratch});
    EXPECT_EQ(load32(kScratch), 0xFFFFFFFFu);
    // The reset empties the ring too.
    EXPECT_EQ(write_index(), -1);
}

// The player.

// One frame of a linear move as the title forms it in single precision: the delta, the fraction
// 1 / length, the increment (the delta times the fraction, plus 0) and the point moved by it.
float moved(float point, float target, float from, int32_t length) {
    // The delta runs from the view being left, not from the moving point, so the increment is the
    // same in each frame: from 0 to 100 over 10 frames it is 10 every time. The volatile variables
    // force each step to be rounded to single precision, since a wider or fused calculation could
    // differ in the last bit and the results are compared as words.
    volatile float d = target - from, f = 1.0f / static_cast<float>(length);
    volatile float inc = d * f;
    // Adding 0 turns an increment of -0 into +0. That matters when the point itself is -0, because
    // -0 plus -0 keeps the sign bit and -0 plus +0 does not.
    inc = inc + 0.0f;
    return point + inc;
}

// Game state 7 with mode 3 lets an empty ring follow the current view. Tests that play on after
// their last step rely on this.
class CameraPlayerTest : public CameraShotStepsTest {
protected:
    void SetUp() override {
        CameraShotStepsTest::SetUp();
        store32(kGameState, 7);
        store32(kMode, 3);
    }
    static void play() { call_guest_v(gva::RunCameraShotSteps, {}); }
    static void set_points(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
        store_vec(kPointA, a);
        store_vec(kPointB, b);
        store_vec(kPointC, c);
    }
    // The three points lie one after the other, so 36 bytes from point A on take in B and C as
    // well. Whole words are compared to catch changes that a float comparison would miss.
    static std::vector<uint32_t> point_words() {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < 36; k += 4) v.push_back(load32(kPointA + k));
        return v;
    }
    // The tolerance grows with the value, about 0.01 at 1000 and 0.00001 near zero, because
    // rounding errors of summed single-precision steps grow the same way.
    static void expect_near(GuestVa p, const Vec3f& v, const char* what) {
        const Vec3f got = load_vec(p);
        EXPECT_NEAR(got.x, v.x, 1e-5f * (1 + std::fabs(v.x))) << what;
        EXPECT_NEAR(got.y, v.y, 1e-5f * (1 + std::fabs(v.y))) << what;
        EXPECT_NEAR(got.z, v.z, 1e-5f * (1 + std::fabs(v.z))) << what;
    }
};

// With no step queued, the points take the current view when the game state is 6 or higher and the
// mode is neither 1 nor 2. State -1 sides with the high states, and in the remaining cases the
// points must not be touched.
TEST_F(CameraPlayerTest, AnEmptyRingFollowsTheCurrentViewDuringPlay) {
    const struct {
        int32_t state, mode;
        bool follows;
    } cases[] = {{6, 3, true}, {7, 4, true}, {11, 0, true}, {-1, 3, true}, {0, 3, false}, {5, 3, false},
                 {3, 4, false}, {6, 1, false}, {6, 2, false}, {7, 1, false}};
    for (const auto& c : cases) {
        store32(kGameState, static_cast<uint32_t>(c.state));
        store32(kMode, static_cast<uint32_t>(c.mode));
        // The points are set again for each case, since a following case before it has overwritten
        // them with the view.
        set_points({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
        store32(state(kStartView) + kStateEye, 0x7FA00001);  // a signalling NaN arrives as it stands
        play();
        if (c.follows) {
            // The first eye word is compared as an integer because a NaN never equals itself as a
            // float.
            EXPECT_EQ(load32(kPointA), 0x7FA00001u) << c.state << " " << c.mode;
            EXPECT_EQ(load_words(kPointA + 4), load_words(state(kStartView) + kStateEye + 4));
            EXPECT_EQ(load_vec(kPointB), look_at_of(kStartView)) << c.state << " " << c.mode;
            EXPECT_EQ(load_vec(kPointC), up_of(kStartView)) << c.state << " " << c.mode;
        } else {
            EXPECT_EQ(load_vec(kPointA), (Vec3f{1, 2, 3})) << c.state << " " << c.mode;
            EXPECT_EQ(load_vec(kPointB), (Vec3f{4, 5, 6})) << c.state << " " << c.mode;
            EXPECT_EQ(load_vec(kPointC), (Vec3f{7, 8, 9})) << c.state << " " << c.mode;
        }
    }
}

// Two steps are queued so that one run covers both the ten frames of the move and what happens to
// the ring when the first step ends. The records 7 and 8 tell the two slots apart.
TEST_F(CameraPlayerTest, ALinearMoveTravelsFromTheCurrentViewToTheTarget) {
    constexpr uint32_t kTarget = 12, kNext = 15;
    queue(step(kTarget, kStepLinear, 10, kSourceView, 7), 0);
    queue(step(kNext, 5, 4, kSourceView, 8), 1);
    // Queuing leaves these words alone, so they are filled by hand to show that the move of the
    // ring carries them from slot 1 to slot 0.
    for (uint32_t k = 0; k < kStepSize; k += 4)
        if (k >= 56 && k < kStepLength) store32(slot(1) + k, 0xBEEF0000 + k);
    const std::vector<uint32_t> next = slot_words(1);
    set_points(eye_of(kStartView), look_at_of(kStartView), up_of(kStartView));

    // The model sums its increments frame by frame as the player does. Working out each frame
    // directly from the start would round differently and fail the comparison of words.
    Vec3f model[3] = {eye_of(kStartView), look_at_of(kStartView), up_of(kStartView)};
    const Vec3f targets[3] = {eye_of(kTarget), look_at_of(kTarget), up_of(kTarget)};
    for (int frame = 1; frame <= 10; ++frame) {
        // The current view is checked before each play, so even ahead of the tenth it must still
        // be the start view. It changes only when the last frame is done.
        EXPECT_EQ(load32(kCurrentViewState), state(kStartView)) << frame;
        play();
        for (int v = 0; v < 3; ++v) {
            const Vec3f from = v == 0 ? eye_of(kStartView) : v == 1 ? look_at_of(kStartView) : up_of(kStartView);
            model[v] = {moved(model[v].x, targets[v].x, from.x, 10), moved(model[v].y, targets[v].y, from.y, 10),
                        moved(model[v].z, targets[v].z, from.z, 10)};
        }
        // Each frame as the title's single-precision steps give it.
        EXPECT_EQ(load_words(kPointA), words(model[0])) << frame;
        EXPECT_EQ(load_words(kPointB), words(model[1])) << frame;
        EXPECT_EQ(load_words(kPointC), words(model[2])) << frame;
    }
    // Ten rounded increments need not add up to the exact target, so the end position is checked
    // with a tolerance.
    expect_near(kPointA, targets[0], "A");
    expect_near(kPointB, targets[1], "B");
    expect_near(kPointC, targets[2], "C");
    EXPECT_EQ(load32(kCurrentViewState), state(kTarget));
    // The count goes from 2 to 1 and the write index from 1 to 0, so both describe the ring after
    // its steps have moved down by one slot.
    EXPECT_EQ(load32(kRingCount), 1u);
    EXPECT_EQ(static_cast<int32_t>(load32(kRingWrite)), 0);
    // Slot 0 holds what slot 1 held, but for its own record.
    const std::vector<uint32_t> now = slot_words(0);
    for (uint32_t k = 0; k < kStepSize; k += 4) EXPECT_EQ(now[k / 4], k == kStepRecord ? 7u : next[k / 4]) << "+" << k;
}

// The move adds the difference between two views to wherever the points stand and does not steer
// them to the target. Points that start 50 to the side of the start view therefore end 50 to the
// side of the target view.
TEST_F(CameraPlayerTest, ALinearMoveIsRelativeToWhereThePointsStart) {
    constexpr uint32_t kTarget = 4;
    const Vec3f offset = {50, -10, 25};
    queue(step(kTarget, kStepLinear, 5), 0);
    const auto shifted = [&](const Vec3f& v) { return Vec3f{v.x + offset.x, v.y + offset.y, v.z + offset.z}; };
    set_points(shifted(eye_of(kStartView)), shifted(look_at_of(kStartView)), shifted(up_of(kStartView)));
    for (int frame = 0; frame < 5; ++frame) play();
    expect_near(kPointA, shifted(eye_of(kTarget)), "A");
    expect_near(kPointB, shifted(look_at_of(kTarget)), "B");
    expect_near(kPointC, shifted(up_of(kTarget)), "C");
    EXPECT_EQ(load32(kCurrentViewState), state(kTarget));
    // The only step has ended, so the write index goes from 0 to -1 and the ring counts as empty
    // again.
    EXPECT_EQ(static_cast<int32_t>(load32(kRingWrite)), -1);
}

// With kSourceStep the target comes from the vectors stored in the step, while the step's view 9
// still becomes the current view at the end. With a length of 1 the fraction is 1, so a single
// frame covers the whole distance.
TEST_F(CameraPlayerTest, ALinearMoveToTheStepsOwnVectorsAndOneOfAFrame) {
    ShotStep s = step(9, kStepLinear, 1, kSourceStep);
    s.set_vec(kStepEye, {10, 20, 30});
    s.set_vec(kStepLookAt, {-5, 0, 5});
    s.set_vec(kStepUp, {0, 1, 0});
    queue(s, 0);
    set_points(eye_of(kStartView), look_at_of(kStartView), up_of(kStartView));
    play();
    // One frame: the whole way at once, and the step is over.
    expect_near(kPointA, {10, 20, 30}, "A");
    expect_near(kPointB, {-5, 0, 5}, "B");
    expect_near(kPointC, {0, 1, 0}, "C");
    EXPECT_EQ(load32(kCurrentViewState), state(9));
    EXPECT_EQ(static_cast<int32_t>(load32(kRingWrite)), -1);
    EXPECT_EQ(load32(kRingCount), 0u);

    // The next call finds the ring empty and follows the (new) current view.
    play();
    // Point A jumps from the step's own eye at 10, 20, 30 to the eye of view 9, so the linear step
    // did not write its vectors into that view.
    EXPECT_EQ(load_vec(kPointA), eye_of(9));
}

TEST_F(CameraPlayerTest, WaitingStepsOnlyCountTheirFrames) {
    // Kinds the player does not know, and a linear move with a source that is neither.
    const struct {
        int32_t kind, source;
    } cases[] = {{5, 1}, {-1, 2}, {1, 1}, {kStepLinear, 0}, {kStepLinear, 3}};
    for (const auto& c : cases) {
        call_guest_v(gva::ResetCameraShotSteps, {});
        // The case before has left view 10 current, so the start view is put back. Without this
        // the change at the end of the step could not be seen.
        store32(kCurrentViewState, state(kStartView));
        queue(step(10, c.kind, 3, c.source), 0);
        set_points({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
        const std::vector<uint32_t> before = point_words();
        for (int frame = 1; frame <= 3; ++frame) {
            play();
            EXPECT_EQ(point_words(), before) << c.kind << " " << c.source << " " << frame;
            // A step that moves nothing still hands its view over when its time is up, here in the
            // third of three frames.
            EXPECT_EQ(load32(kCurrentViewState), frame < 3 ? state(kStartView) : state(10)) << c.kind << " " << frame;
        }
        EXPECT_EQ(static_cast<int32_t>(load32(kRingWrite)), -1) << c.kind;
    }
}

// Record-path steps: record 4 taken, its update and its builders faked.
class CameraRecordStepTest : public CameraPlayerTest {
protected:
    static constexpr uint32_t kRecord = 4;
    void SetUp() override {
        CameraPlayerTest::SetUp();
        // A record that holds its own index counts as taken, and -1 there marks it as free.
        store32(record(kRecord) + camera_record::kOwnIndex, kRecord);
        // The point count picks the builder: four points lead to the direct path, and five to the
        // one that passes through a middle point.
        store32(record(kRecord) + camera_record::kPointCount, 4);
        // Five points are filled because one test raises the count to 5. Their x values carry the
        // point number, so 1002 can only be the first vector of point 2.
        for (uint32_t j = 0; j < 5; ++j) {
            store_vec(point1(kRecord, j), {1000.0f + j, 0, 0});
            store_vec(point2(kRecord, j), {2000.0f + j, 0, 0});
        }
        set_points({1, 2, 3}, {4, 5, 6}, {0, 1, 0});
    }
    // The record's values after update n (1, 2, ...).
    static Vec3f eye_after(unsigned n) { return {10.0f * n, 1, 2}; }
    static Vec3f look_after(unsigned n) { return {-10.0f * n, 3, 4}; }
    static Vec3f up_after(unsigned n) { return {0, 1, 0.5f * n}; }

    // The updates answer `state` (4 from the update numbered `ends_at` on).
    unsigned updates = 0, ends_at = 1000;
    std::vector<uint32_t> updated;
    // The fake writes new vectors into the record even when it answers 4. A test can then tell
    // whether the player copied them to the points after the record had ended.
    ScopedFake update{gva::CameraUpdate, [this] {
                          const uint32_t i = load32(cpu.esp + 4);
                          updated.push_back(i);
                          ++updates;
                          store_vec(record(i) + camera_record::kEye, eye_after(updates));
                          store_vec(record(i) + camera_record::kLookAt, look_after(updates));
                          store_vec(record(i) + camera_record::kUp, up_after(updates));
                          // The default of 1000 for ends_at is never reached, so the answer stays
                          // 2 unless a test lowers it.
                          answer_eax(updates >= ends_at ? 4 : 2);
                          ret();
                      }};
    // The builders' argument words, call by call.
    std::vector<std::vector<uint32_t>> path4, via;
    // The guest stack pointer is at the return address when a fake is entered, so argument k lies
    // at esp + 4 + 4 * k.
    static std::vector<uint32_t> args(unsigned n) {
        std::vector<uint32_t> v;
        for (unsigned k = 0; k < n; ++k) v.push_back(load32(cpu.esp + 4 + 4 * k));
        return v;
    }
    ScopedFake path4_fake{gva::SetCameraRecordPath4, [this] {
                              // Twenty words: nine for the start pose, nine for the end pose, then
                              // the record and the length.
                              path4.push_back(args(20));
                              ret();
                          }};
    ScopedFake via_fake{gva::SetCameraRecordPath4Via, [this] {
                            // Twenty-nine words: nine for the start pose, nine for the middle
                            // point with its up vector, nine for the end pose, then the record and
                            // the length.
                            via.push_back(args(29));
                            ret();
                        }};

    // The words (A, B, C) as the points hold them now.
    static std::vector<uint32_t> pose_of_points() { return point_words(); }
    static std::vector<uint32_t> pose_of(uint32_t i) {
        std::vector<uint32_t> v;
        for (GuestVa p : {state(i) + kStateEye, state(i) + kStateLookAt, state(i) + kStateUp})
            for (uint32_t c = 0; c < 12; c += 4) v.push_back(load32(p + c));
        return v;
    }
    static std::vector<uint32_t> cat(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(CameraRecordStepTest, AFourPointRecordIsReseededFromThePointsToTheView) {
    queue(step(12, kStepRecordPath, 3, 1, kRecord), 0);
    for (unsigned frame = 1; frame <= 3; ++frame) {
        // The expected arguments are collected before the play, because the path must start where
        // the points stood before this frame's update moved them. The length passed on stays at
        // the full 3 in each frame and does not shrink to the frames left.
        const std::vector<uint32_t> want = cat(cat(pose_of_points(), pose_of(12)), {kRecord, 3});
        play();
        ASSERT_EQ(path4.size(), frame);
        EXPECT_EQ(path4.back(), want) << frame;
        EXPECT_TRUE(via.empty());
        EXPECT_EQ(load_vec(kPointA), eye_after(frame)) << frame;
        EXPECT_EQ(load_vec(kPointB), look_after(frame)) << frame;
        EXPECT_EQ(load_vec(kPointC), up_after(frame)) << frame;
    }
    EXPECT_EQ(updated, (std::vector<uint32_t>{kRecord, kRecord, kRecord}));
    EXPECT_EQ(load32(kCurrentViewState), state(12));
    // The record stays taken and its index stays in slot 0 for the next shot to free.
    EXPECT_EQ(load32(record(kRecord) + camera_record::kOwnIndex), kRecord);
    EXPECT_EQ(load32(slot(0) + kStepRecord), kRecord);
}

// The middle point is the record's own point with index 2, so the eye passes through 1002, 0, 0
// and the look-at through 2002, 0, 0. The up vector there is always 0, 1, 0 and is not read from
// the record.
TEST_F(CameraRecordStepTest, ALongerRecordPassesThroughItsOwnPointsTwo) {
    store32(record(kRecord) + camera_record::kPointCount, 5);
    queue(step(12, kStepRecordPath, 6, 1, kRecord), 0);
    const std::vector<uint32_t> points = pose_of_points();
    play();
    ASSERT_EQ(via.size(), 1u);
    EXPECT_TRUE(path4.empty());
    std::vector<uint32_t> want = points;
    for (GuestVa p : {point1(kRecord, 2), point2(kRecord, 2)})
        for (uint32_t c = 0; c < 12; c += 4) want.push_back(load32(p + c));
    want = cat(cat(want, {0, bits(1.0f), 0}), pose_of(12));
    want = cat(want, {kRecord, 6});
    EXPECT_EQ(via[0], want);
}

// For view 2 the vectors of the step are first written into the view's state, and the path is then
// built towards that state. In the opposite order the path would lead to the old values of view 2.
TEST_F(CameraRecordStepTest, ViewTwoTakesTheStepsVectorsBeforeTheReseed) {
    ShotStep s = step(2, kStepRecordPath, 2, 1, kRecord);
    s.set_vec(kStepEye, {11, 12, 13});
    s.set_vec(kStepLookAt, {21, 22, 23});
    s.set_vec(kStepUp, {31, 32, 33});
    queue(s, 0);
    play();
    EXPECT_EQ(load_vec(state(2) + kStateEye), (Vec3f{11, 12, 13}));
    EXPECT_EQ(load_vec(state(2) + kStateLookAt), (Vec3f{21, 22, 23}));
    EXPECT_EQ(load_vec(state(2) + kStateUp), (Vec3f{31, 32, 33}));
    ASSERT_EQ(path4.size(), 1u);
    // Words 9 to 17 of the arguments are the end pose: eye, look-at and up.
    EXPECT_EQ(std::vector<uint32_t>(path4[0].begin() + 9, path4[0].begin() + 18),
              (std::vector<uint32_t>{bits(11), bits(12), bits(13), bits(21), bits(22), bits(23), bits(31), bits(32),
                                     bits(33)}));
    // Another view keeps its vectors.
    EXPECT_EQ(load_vec(state(12) + kStateEye), eye_of(12));
}

TEST_F(CameraRecordStepTest, ARecordAtItsEndIsFreedAndTheRestOfTheStepWaits) {
    ends_at = 2;
    queue(step(12, kStepRecordPath, 4, 1, kRecord), 0);
    play();
    EXPECT_EQ(load_vec(kPointA), eye_after(1));
    // Update 2 answers 4: the record goes, the points keep the first frame's values.
    play();
    EXPECT_EQ(load32(slot(0) + kStepRecord), 0xFFFFFFFFu);
    EXPECT_EQ(load32(record(kRecord) + camera_record::kOwnIndex), 0xFFFFFFFFu);
    // The record now holds the values of update 2, so finding those of update 1 here shows that
    // nothing was copied after the answer 4.
    EXPECT_EQ(load_vec(kPointA), eye_after(1));
    EXPECT_EQ(load_vec(kPointB), look_after(1));
    EXPECT_EQ(load_vec(kPointC), up_after(1));
    // The step runs on without its record: nothing is updated, built or read, and the points stay.
    const std::vector<uint32_t> before = point_words();
    play();
    EXPECT_EQ(updates, 2u);
    // The frame in which the record ended still built its path, which makes two builds. The last
    // two frames add none.
    EXPECT_EQ(path4.size(), 2u);
    EXPECT_EQ(point_words(), before);
    EXPECT_EQ(load32(kCurrentViewState), state(kStartView));
    play();
    EXPECT_EQ(updates, 2u);
    EXPECT_EQ(point_words(), before);
    // Losing the record does not shorten the step: the view changes in frame 4, as the queued
    // length says.
    EXPECT_EQ(load32(kCurrentViewState), state(12));
    EXPECT_EQ(static_cast<int32_t>(load32(kRingWrite)), -1);
}
}  // namespace
