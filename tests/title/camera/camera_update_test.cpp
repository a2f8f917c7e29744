// The camera record update: the play states along a path, the parameter t, follow mode, the up
// vector, and the six values against a plain reference of the evaluation's grouping under both
// precision controls.
#include <cstdint>
#include <random>
#include <vector>

#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;
using namespace camera_record;

// One coordinate of a segment: K x ((((R0 t) t) t + (R1 t) t) + R2 t + R3) with the row sums
// Rr = ((M(r,0) P0 + M(r,1) P1) + M(r,2) P2) + M(r,3) P3, each operation in T (float: every
// result rounded to single, as under single precision; double: as under double precision), one
// rounding to float at the end.
template <class T>
float reference(const float m[16], const float p[4], float t, float k) {
    T r[4];
    for (int row = 0; row < 4; ++row) {
        r[row] = static_cast<T>(m[4 * row]) * static_cast<T>(p[0]);
        for (int c = 1; c < 4; ++c) r[row] = r[row] + static_cast<T>(m[4 * row + c]) * static_cast<T>(p[c]);
    }
    const T tt = t;
    T v = ((r[0] * tt) * tt) * tt;
    v = v + (r[1] * tt) * tt;
    v = v + r[2] * tt;
    v = v + r[3];
    v = v * static_cast<T>(k);
    return static_cast<float>(v);
}

class CameraUpdateTest : public CameraRecordsTest {
protected:
    static constexpr uint32_t kRec = 4;

    // Record kRec with `count` points, `frames` per segment, kind 1's matrix and points in both
    // lists that differ in every coordinate, at the start of its paths.
    void make_path(uint32_t count, uint32_t frames) {
        const GuestVa r = record(kRec);
        store32(r + kOwnIndex, kRec);
        store32(r + kPointCount, count);
        store32(r + kStepFrames, frames);
        store32(r + kSegment, 0);
        store32(r + kSegmentFrame, 0);
        store32(r + kFollow, 0);
        for (uint32_t w = 0; w < kBasisBytes; w += 4) store32(r + kBasis + w, load32(basis_of(1) + w));
        for (uint32_t j = 0; j < kListPoints; ++j) {
            store_vec(point1(kRec, j), {100.0f * j + 1, 3.0f * j * j, -7.0f * j});
            store_vec(point2(kRec, j), {-50.0f * j, 9.0f + j, 11.0f * j + 0.5f});
        }
    }

    // The value the record should hold for list 1 or 2, coordinate c, at segment s and t.
    static float expected(uint32_t list, uint32_t c, uint32_t s, float t) {
        float m[16], p[4];
        for (uint32_t n = 0; n < 16; ++n) m[n] = load_float(record(kRec) + kBasis + 4 * n);
        for (uint32_t q = 0; q < 4; ++q)
            p[q] = load_float((list == 1 ? point1(kRec, s + q) : point2(kRec, s + q)) + 4 * c);
        return cpu.x87_control == kPcSingle ? reference<float>(m, p, t, load_float(kCurveFactor))
                                            : reference<double>(m, p, t, load_float(kCurveFactor));
    }
    static void expect_values(uint32_t s, float t) {
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(load32(record(kRec) + kEye + 4 * c), bits(expected(1, c, s, t))) << s << " " << t << " " << c;
            EXPECT_EQ(load32(record(kRec) + kLookAt + 4 * c), bits(expected(2, c, s, t))) << s << " " << t << " " << c;
        }
    }
    static uint32_t update() { return call_guest(gva::CameraUpdate, {kRec}); }
    // The words every update writes: the play state, the values, the counter and the segment.
    static bool updates_word(uint32_t field) {
        return field == kPlayState || field == kSegment || field == kSegmentFrame || (field >= kEye && field < kUp + 12);
    }
};

TEST_F(CameraUpdateTest, NoRecordAnswersZeroAndTouchesNothing) {
    for (uint32_t i = 0; i < kRecords; ++i) scribble_record(i, i + 1);
    store32(kPool + kPoolBytes + kSegmentFrame, 5);  // record 10's counter, past the pool
    const std::vector<uint32_t> pool = pool_words();
    for (uint32_t bad : {0xFFFFFFFFu, 10u, 0x80000000u}) {
        EXPECT_EQ(call_guest(gva::CameraUpdate, {bad}), 0u) << std::hex << bad;
        EXPECT_EQ(pool_words(), pool);
    }
    EXPECT_EQ(load32(kPool + kPoolBytes + kSegmentFrame), 5u);
}

TEST_F(CameraUpdateTest, PlayStatesAlongThePath) {
    // Each update: the segment and t it evaluates, and its answer.
    struct Step {
        uint32_t s;
        float t;
        uint32_t state;
    };
    const struct {
        uint32_t count, frames;
        std::vector<Step> steps;
    } cases[] = {
        {4, 2, {{0, 0.0f, 2}, {0, 0.5f, 3}, {1, 0.0f, 4}, {1, 0.5f, 4}, {2, 0.0f, 4}}},
        {6, 1, {{0, 0.0f, 2}, {1, 0.0f, 2}, {2, 0.0f, 3}, {3, 0.0f, 4}, {4, 0.0f, 4}}},
        {3, 2, {{0, 0.0f, 4}, {0, 0.5f, 4}, {1, 0.0f, 4}}},
        {5, 4, {{0, 0.0f, 2}, {0, 0.25f, 2}, {0, 0.5f, 2}, {0, 0.75f, 2}, {1, 0.0f, 2}, {1, 0.25f, 2},
                {1, 0.5f, 2}, {1, 0.75f, 3}, {2, 0.0f, 4}}},
    };
    for (const auto& c : cases) {
        make_path(c.count, c.frames);
        for (uint32_t n = 0; n < c.steps.size(); ++n) {
            const Step& st = c.steps[n];
            EXPECT_EQ(update(), st.state) << c.count << " " << c.frames << " update " << n;
            EXPECT_EQ(load32(record(kRec) + kPlayState), st.state);
            expect_values(st.s, st.t);
        }
    }
}

TEST_F(CameraUpdateTest, ACounterAtOrPastTheFramesGivesTOfOneOrMoreAndWraps) {
    // The frames per segment lowered from 8 to 4 during a path, the counter at 6 or at 4.
    for (uint32_t counter : {6u, 4u}) {
        make_path(10, 4);
        store32(record(kRec) + kSegment, 2);
        store32(record(kRec) + kSegmentFrame, counter);
        EXPECT_EQ(update(), 2u);
        expect_values(2, counter / 4.0f);
        EXPECT_EQ(load32(record(kRec) + kSegmentFrame), 0u);
        EXPECT_EQ(load32(record(kRec) + kSegment), 3u);
    }
}

TEST_F(CameraUpdateTest, FollowModeRefreshesTheFirstFourPointsInOrder) {
    const GuestVa eye_start = kScratch, eye_end = kScratch + 16, look_start = kScratch + 32;
    store_vec(eye_start, {1, 2, 3});
    store_vec(eye_end, {4, 5, 6});
    store_vec(look_start, {7, 8, 9});
    for (int32_t follow : {1, 2, 0, -1}) {
        make_path(8, 3);
        const GuestVa r = record(kRec);
        // The segment at 1: points 1 to 4 are evaluated, point 4 is not refreshed.
        store32(r + kSegment, 1);
        store32(r + kFollow, static_cast<uint32_t>(follow));
        store32(r + kEyeStartSource, eye_start);
        store32(r + kEyeEndSource, eye_end);
        store32(r + kLookStartSource, look_start);
        store32(r + kLookEndSource, eye_end);
        std::vector<uint32_t> before = record_words(kRec);
        EXPECT_EQ(update(), 2u);
        if (follow == 1) {
            for (uint32_t j = 0; j < 4; ++j) {
                EXPECT_EQ(load_vec(point1(kRec, j)), j < 2 ? (Vec3f{1, 2, 3}) : (Vec3f{4, 5, 6})) << j;
                EXPECT_EQ(load_vec(point2(kRec, j)), j < 2 ? (Vec3f{7, 8, 9}) : (Vec3f{4, 5, 6})) << j;
            }
            // Only points 0 to 3 moved (and the update's own words).
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t list : {kList1, kList2})
                    for (uint32_t c = 0; c < 12; c += 4) before[(list + kPointBytes * j + c) / 4] = load32(r + list + kPointBytes * j + c);
        }
        std::vector<uint32_t> after = record_words(kRec);
        for (uint32_t w = 0; w < after.size(); ++w)
            if (updates_word(4 * w)) before[w] = after[w];
        EXPECT_EQ(after, before) << follow;
        expect_values(1, 0.0f);
    }
}

TEST_F(CameraUpdateTest, TheRefreshGoesEyeStartEyeEndLookStartLookEnd) {
    // Each source after the first is a point the refresh before it has just written, so only
    // that order carries the first source's point to all eight.
    store_vec(kScratch, {1, 2, 3});
    make_path(6, 2);
    const GuestVa r = record(kRec);
    store32(r + kFollow, 1);
    store32(r + kEyeStartSource, kScratch);
    store32(r + kEyeEndSource, point1(kRec, 1));
    store32(r + kLookStartSource, point1(kRec, 3));
    store32(r + kLookEndSource, point2(kRec, 0));
    update();
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(load_vec(point1(kRec, j)), (Vec3f{1, 2, 3})) << j;
        EXPECT_EQ(load_vec(point2(kRec, j)), (Vec3f{1, 2, 3})) << j;
    }
}

TEST_F(CameraUpdateTest, TheSourcesAreReadAtEveryUpdateWhateverTheSegment) {
    const GuestVa eye_start = kScratch, others = kScratch + 16;
    store_vec(others, {0, 0, 0});
    make_path(7, 1);
    const GuestVa r = record(kRec);
    store32(r + kFollow, 1);
    store32(r + kEyeStartSource, eye_start);
    store32(r + kEyeEndSource, others);
    store32(r + kLookStartSource, others);
    store32(r + kLookEndSource, others);
    for (uint32_t n = 0; n < 6; ++n) {
        store_vec(eye_start, {10.0f * n, 1, 2});
        const std::vector<uint32_t> before = record_words(kRec);
        update();
        const std::vector<uint32_t> after = record_words(kRec);
        EXPECT_EQ(load_vec(point1(kRec, 0)), (Vec3f{10.0f * n, 1, 2}));
        EXPECT_EQ(load_vec(point1(kRec, 1)), (Vec3f{10.0f * n, 1, 2}));
        // Moving the eye-start source moved list-1 points 0 and 1 and nothing else but the
        // update's own words.
        if (n > 0) {
            for (uint32_t w = 0; w < after.size(); ++w) {
                const uint32_t field = 4 * w;
                const bool moved = field >= kList1 && field < kList1 + 2 * kPointBytes;
                if (!moved && !updates_word(field)) {
                    EXPECT_EQ(after[w], before[w]) << n << " " << std::hex << field;
                }
            }
        }
    }
}

TEST_F(CameraUpdateTest, UpAndPlayStateAreTheUpdatesWhateverWasWritten) {
    make_path(6, 2);
    const GuestVa r = record(kRec);
    const uint32_t written[] = {1, 0, 4, 3, 99, 1, 0xFFFFFFFF, 1, 2, 1};
    uint32_t frame = 0, segment = 0;
    for (uint32_t w : written) {
        store32(r + kPlayState, w);
        store_vec(r + kUp, {5, 6, 7});
        const uint32_t state = update();
        EXPECT_TRUE(state == 2 || state == 3 || state == 4) << state;
        EXPECT_EQ(load_words(r + kUp), (Vec3w{0, 0x3F800000, 0}));
        // A pause (1) does not hold the path: the frame is counted.
        if (++frame == 2) frame = 0, ++segment;
        EXPECT_EQ(load32(r + kSegmentFrame), frame) << w;
        EXPECT_EQ(load32(r + kSegment), segment) << w;
    }
}

TEST_F(CameraUpdateTest, ValuesAgreeWithTheReferenceBitForBit) {
    std::mt19937 rng(282);
    std::uniform_real_distribution<float> coordinate(-2000.0f, 2000.0f), weight(-6.0f, 6.0f), factor(0.05f, 2.0f);
    std::uniform_int_distribution<uint32_t> frames(1, 900), segment(0, kListPoints - 4);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        for (int round = 0; round < 200; ++round) {
            make_path(kListPoints, frames(rng));
            const GuestVa r = record(kRec);
            for (uint32_t n = 0; n < 16; ++n) storef32(r + kBasis + 4 * n, weight(rng));
            for (uint32_t j = 0; j < kListPoints; ++j) {
                store_vec(point1(kRec, j), {coordinate(rng), coordinate(rng), coordinate(rng)});
                store_vec(point2(kRec, j), {coordinate(rng), coordinate(rng), coordinate(rng)});
            }
            storef32(kCurveFactor, factor(rng));
            const uint32_t s = segment(rng), f = load32(r + kStepFrames);
            const uint32_t counter = std::uniform_int_distribution<uint32_t>(0, f - 1)(rng);
            store32(r + kSegment, s);
            store32(r + kSegmentFrame, counter);
            fld(12.5);  // a value of the caller's, left where it was
            update();
            EXPECT_EQ(fstp(), 12.5);
            expect_values(s, static_cast<float>(static_cast<double>(counter) / f));
            if (HasFailure()) return;
        }
    }
}
}  // namespace
