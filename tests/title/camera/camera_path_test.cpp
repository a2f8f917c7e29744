// The key-point camera path: nothing moves outside state 0; a run from the reset state through
// its steps, bit for bit against a plain reference under both precision controls; the key
// transform, point C and the swap; zero-length segments; step lengths of 1 and lowered below the
// counter; and the accessors.
#include <cstdint>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;

constexpr GuestVa kKeysA = 0x00460000, kKeysB = 0x00460100;

// The path's point for a frame, as plain C++: the keys transformed and scaled, the difference
// normalised as the fixture's engine does it (skipped for a zero length), scaled by
// length x (counter / step) and added to the first key. Under the single precision control
// every x87 result is rounded to a float; otherwise the quotient and the distance are doubles
// until the distance is stored.
Vec3f transform(const Vec3f& k, const Vec3f& s) { return {k.x * s.x, -k.z * s.y, k.y * s.z}; }
Vec3f reference(const Vec3f& k0, const Vec3f& k1, const Vec3f& scale, int32_t counter, int32_t step, bool single) {
    const Vec3f a0 = transform(k0, scale), a1 = transform(k1, scale);
    Vec3f d{a1.x - a0.x, a1.y - a0.y, a1.z - a0.z};
    const float len = exact_length(d);
    if (len != 0.0f) d = exact_normalise(d);
    const double q = static_cast<double>(counter) / static_cast<double>(step);
    const float s = single ? static_cast<float>(len * static_cast<float>(q)) : static_cast<float>(len * q);
    d = {d.x * s, d.y * s, d.z * s};
    return {d.x + a0.x, d.y + a0.y, d.z + a0.z};
}

class CameraPathRunTest : public CameraPathTest {
protected:
    void start(const std::vector<Vec3f>& a, const std::vector<Vec3f>& b, int32_t step) {
        write_keys(kKeysA, a);
        write_keys(kKeysB, b);
        store32(kPathKeysA, kKeysA);
        store32(kPathKeysB, kKeysB);
        store32(kPathKeyCountA, static_cast<uint32_t>(a.size()));
        store32(kPathKeyCountB, static_cast<uint32_t>(b.size()));
        store32(kPathStepLength, static_cast<uint32_t>(step));
        store32(kPathState, 0);
    }
};

TEST_F(CameraPathRunTest, OnlyTheRunningStateMovesThePath) {
    start({{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {1, 1, 1}}, 15);
    for (const int32_t state : {-1, 3, 1, 2, 0x7FFFFFFF, -2}) {
        store32(kPathState, static_cast<uint32_t>(state));
        store32(kPathFrame, 7);
        store32(kPathKeyA, 0);
        store32(kPathKeyB, 0);
        store_vec(kPointA, {-1, -2, -3});
        call_guest_v(gva::UpdateCameraPath, {});
        EXPECT_TRUE(points_set.empty()) << state;
        EXPECT_EQ(log.count(gva::EngVec3Length), 0u) << state;
        EXPECT_EQ(load_vec(kPointA), (Vec3f{-1, -2, -3})) << state;
        EXPECT_EQ(load32(kPathFrame), 7u) << state;
        EXPECT_EQ(load32(kPathKeyA) | load32(kPathKeyB), 0u) << state;
        EXPECT_EQ(load_s32(kPathState), state);
    }
}

TEST_F(CameraPathRunTest, FifteenStepsFromTheResetStateBitForBit) {
    const std::vector<Vec3f> a{{-300.5f, 120.25f, 1880.0f}, {410.75f, 95.0f, -233.3f}};
    const std::vector<Vec3f> b{{0.1f, 7.0f, -3.0f}, {12.0f, -0.7f, 55.5f}};
    const Vec3f scale_a{1.5f, 335.0f, -0.25f}, scale_b{0.3f, 1.0f, 2.0f};
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "single" : "double");
        cpu.x87_control = single ? kPcSingle : 0x027F;
        store32(kPathFrame, 1);
        store32(kPathKeyA, 0);
        store32(kPathKeyB, 0);
        store_vec(kPathScaleA, scale_a);
        store_vec(kPathScaleB, scale_b);
        start(a, b, 15);
        for (int32_t frame = 1; frame <= 15; ++frame) {
            points_set.clear();
            call_guest_v(gva::UpdateCameraPath, {});
            const Vec3f pa = reference(a[0], a[1], scale_a, frame, 15, single);
            const Vec3f pb = reference(b[0], b[1], scale_b, frame, 15, single);
            ASSERT_EQ(points_set.size(), 3u);
            EXPECT_EQ(points_set[0], (PointSet{gva::SetCameraPointC, words({0, 1, 0})}));
            EXPECT_EQ(points_set[1], (PointSet{gva::SetCameraPointA, words(pa)})) << frame;
            EXPECT_EQ(points_set[2], (PointSet{gva::SetCameraPointB, words(pb)})) << frame;
            EXPECT_EQ(load_s32(kPathState), frame == 15 ? 3 : 0) << frame;
        }
        // The fifteenth frame is on key 1 (as closely as the normalisation allows), and the
        // step ended: the indexes on the last key, the counter at 1.
        const Vec3f end = transform(a[1], scale_a), got = load_vec(kPointA);
        EXPECT_NEAR(got.x, end.x, 1e-3f);
        EXPECT_NEAR(got.y, end.y, 1e-1f);
        EXPECT_NEAR(got.z, end.z, 1e-3f);
        EXPECT_EQ(load32(kPathKeyA), 1u);
        EXPECT_EQ(load32(kPathKeyB), 1u);
        EXPECT_EQ(load32(kPathFrame), 1u);
        // Finished: the next call moves nothing.
        points_set.clear();
        call_guest_v(gva::UpdateCameraPath, {});
        EXPECT_TRUE(points_set.empty());
    }
}

TEST_F(CameraPathRunTest, TransformPointCAndTheSwap) {
    store_vec(kPathScaleA, {1, 335, 1});
    store_vec(kPathScaleB, {2, 2, 2});
    start({{1, 2, 3}, {1, 2, 3}}, {{4, 5, 6}, {4, 5, 6}, {4, 5, 6}}, 100);
    store_vec(kPointC, {9, 9, 9});
    call_guest_v(gva::UpdateCameraPath, {});
    EXPECT_EQ(load_vec(kPointA), (Vec3f{1, -1005, 2}));
    EXPECT_EQ(load_vec(kPointB), (Vec3f{8, -12, 10}));
    EXPECT_EQ(load_vec(kPointC), (Vec3f{0, 1, 0}));
    store32(kPathSwap, 1);
    call_guest_v(gva::UpdateCameraPath, {});
    EXPECT_EQ(load_vec(kPointA), (Vec3f{8, -12, 10}));
    EXPECT_EQ(load_vec(kPointB), (Vec3f{1, -1005, 2}));
    EXPECT_EQ(load_vec(kPointC), (Vec3f{0, 1, 0}));
    // Both segments had length 0: no normalisation, the points stay on their first keys.
    EXPECT_EQ(log.count(gva::EngVec3Length), 4u);
    EXPECT_EQ(log.count(gva::EngVec3Normalize), 0u);
}

TEST_F(CameraPathRunTest, StepLengthOnePutsThePointsOnTheNextKeyEachCall) {
    const std::vector<Vec3f> keys{{0, 0, 0}, {10, 0, 0}, {10, 0, -20}, {-5, 30, -20}};
    start(keys, keys, 1);
    for (uint32_t k = 1; k < keys.size(); ++k) {
        call_guest_v(gva::UpdateCameraPath, {});
        EXPECT_EQ(load_vec(kPointA), transform(keys[k], {1, 1, 1})) << k;
        EXPECT_EQ(load_vec(kPointB), transform(keys[k], {1, 1, 1})) << k;
        EXPECT_EQ(load32(kPathKeyB), k);
        EXPECT_EQ(load_s32(kPathState), k == keys.size() - 1 ? 3 : 0) << k;
    }
}

TEST_F(CameraPathRunTest, AStepLengthBelowTheCounterNeverAdvances) {
    start({{0, 0, 0}, {30, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 30}, {0, 0, 0}}, 10);
    for (int n = 0; n < 4; ++n) call_guest_v(gva::UpdateCameraPath, {});
    store32(kPathStepLength, 3);  // the counter stands at 5
    for (int32_t counter = 5; counter < 12; ++counter) {
        call_guest_v(gva::UpdateCameraPath, {});
        EXPECT_EQ(load_vec(kPointA), reference({0, 0, 0}, {30, 0, 0}, {1, 1, 1}, counter, 3, true)) << counter;
        EXPECT_EQ(load32(kPathKeyA) | load32(kPathKeyB), 0u);
        EXPECT_EQ(load_s32(kPathState), 0);
    }
    EXPECT_GT(load_vec(kPointA).x, 100.0f);  // past the segment's end at 30
    EXPECT_LT(load_vec(kPointB).y, -100.0f);
}

TEST_F(CameraPathTest, SelectCopiesOnlyTheEntrysWordsAndTheSettersStoreAsGiven) {
    write_path_def(0, 0x1111, 0x2222, 3, 4);
    write_path_def(2, kKeysA, kKeysB, 7, 5);
    for (GuestVa w = kPathKeysA; w <= kPathSwap; w += 4) store32(w, 0xA5000000 + w);
    const std::vector<uint32_t> before = [] {
        std::vector<uint32_t> v;
        for (GuestVa w = kPathKeysA; w <= kPathSwap; w += 4) v.push_back(load32(w));
        return v;
    }();
    call_guest_v(gva::SelectCameraPath, {2});
    const std::map<GuestVa, uint32_t> changed{{kPathKeysA, kKeysA}, {kPathKeysB, kKeysB}, {kPathKeyCountA, 7},
                                              {kPathKeyCountB, 5},  {kPathNumber, 2}};
    for (GuestVa w = kPathKeysA; w <= kPathSwap; w += 4) {
        const auto it = changed.find(w);
        EXPECT_EQ(load32(w), it != changed.end() ? it->second : before[(w - kPathKeysA) / 4]) << std::hex << w;
    }

    const uint32_t nan = 0x7FC00001, minus0 = 0x80000000;
    call_guest_v(gva::SetCameraPathScaleA, {nan, minus0, bits(335.0f)});
    call_guest_v(gva::SetCameraPathScaleB, {bits(-1.5f), nan, minus0});
    EXPECT_EQ(load_words(kPathScaleA), (Vec3w{nan, minus0, bits(335.0f)}));
    EXPECT_EQ(load_words(kPathScaleB), (Vec3w{bits(-1.5f), nan, minus0}));
    const struct {
        GuestVa setter, word;
    } setters[] = {{gva::SetCameraPathKeysA, kPathKeysA},          {gva::SetCameraPathKeysB, kPathKeysB},
                   {gva::SetCameraPathState, kPathState},          {gva::SetCameraPathStepFrames, kPathStepLength},
                   {gva::SetCameraPathSwap, kPathSwap}};
    for (const auto& s : setters) {
        call_guest_v(s.setter, {0x80000003});
        EXPECT_EQ(load32(s.word), 0x80000003u) << std::hex << s.setter;
    }
    store32(kPathKeysA, 0x123);
    store32(kPathKeysB, 0x456);
    store32(kPathState, 0xFFFFFFFF);
    EXPECT_EQ(call_guest(gva::GetCameraPathKeysA, {}), 0x123u);
    EXPECT_EQ(call_guest(gva::GetCameraPathKeysB, {}), 0x456u);
    EXPECT_EQ(call_guest(gva::GetCameraPathState, {}), 0xFFFFFFFFu);
}
}  // namespace
