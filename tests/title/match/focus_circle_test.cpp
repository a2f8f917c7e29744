// The focus-circle target: the lane side zs (+1.0 on the lane line), the 45-degree point, the band
// corrections to exactly dir xMax or dir xMin with the arc sine's argument passed on unchanged
// outside -1..1, z held within 993.60004 on every path; group 3's first handler with its band.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(ASinFast, 0x0671B4)

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kQuarterPi = 0x3F490FDB, kZBand = 0x44786667;
constexpr GuestVa kRecord = 0x00410300;

class FocusCircleTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        calls.fake(gva::PickPointDecision1, 4, [this](const GuestCall& c) {
            point = words(c.word(3), 3);
            return kRecord;
        });
        calls.fake(gva::ApplyDecision, 2);
    }
    uint32_t run(uint32_t s, float lane_offset, float fx, float fz, float x_max, float x_min, float radius) {
        calls.clear();
        guest_store<float>(side_entry(s, 2) + 12, lane_offset);
        set_position(player(11 * s + 5), fx, 30.0f, fz);
        return call_balanced(gva::PickFocusCircleTarget,
                             {side_entry(s, 2), side_record(s), side_entry(s, 5), fw(x_max), fw(x_min), fw(radius)});
    }
    static double fn(GuestVa f, float x) { return call_guest_f(f, {fw(x)}); }
    // The point of the routine's steps, at double precision with the stored values rounded.
    static std::vector<uint32_t> reference(uint32_t s, float lane_offset, float fx, float fz, float x_max, float x_min,
                                           float r, uint32_t* asin_arg = nullptr) {
        const double dir = s == 0 ? 1.0 : -1.0;
        const float zs = fz + dir * lane_offset < 0.0 ? -1.0f : 1.0f;
        const float q = f32_from_bits(kQuarterPi);
        float px = static_cast<float>(fx + dir * r * fn(gva::SinFast, q));
        float pz = static_cast<float>(fz - double(r) * zs * fn(gva::CosFast, q));
        const int cls = px * dir > x_max ? 1 : px * dir < x_min ? 2 : 0;
        if (cls != 0) {
            const float edge = cls == 1 ? x_max : x_min;
            const float arg = static_cast<float>((edge - dir * fx) / r);
            if (asin_arg != nullptr) *asin_arg = fw(arg);
            const float a = static_cast<float>(fn(gva::ASinFast, arg));
            px = static_cast<float>(dir * edge);
            pz = static_cast<float>(fz - double(r) * zs * fn(gva::CosFast, a));
        }
        const float band = f32_from_bits(kZBand);
        if (pz * dir > band) pz = static_cast<float>(dir * band);
        else if (-pz * dir > band) pz = static_cast<float>(-dir * band);
        return {fw(px), 0u, fw(pz)};
    }
    std::vector<uint32_t> point;
};

TEST_F(FocusCircleTest, ThePointOnTheCircleAndItsBand) {
    struct Case {
        uint32_t s;
        float lane_offset, fx, fz, x_max, x_min, r;
    };
    for (const Case& c : {Case{0, -200.0f, 0.0f, 100.0f, 1080.0f, -288.0f, 432.0f},   // lane above: zs -1
                          Case{0, 200.0f, 0.0f, 100.0f, 1080.0f, -288.0f, 432.0f},    // lane below: zs +1
                          Case{0, -100.0f, 0.0f, 100.0f, 1080.0f, -288.0f, 432.0f},   // on the lane line: zs +1
                          Case{0, 0.0f, 900.0f, 0.0f, 1080.0f, -288.0f, 432.0f},      // beyond xMax
                          Case{0, 0.0f, -600.0f, 0.0f, 1080.0f, -288.0f, 432.0f},     // short of xMin
                          Case{1, 0.0f, -900.0f, 50.0f, 935.99994f, -432.0f, 432.0f},
                          Case{0, 0.0f, 2000.0f, 0.0f, 1080.0f, -288.0f, 432.0f},     // asin of an argument below -1
                          Case{0, 0.0f, -1500.0f, 0.0f, 1080.0f, -288.0f, 432.0f},    // and above +1
                          Case{0, 0.0f, 0.0f, 1300.0f, 1080.0f, -288.0f, 432.0f},     // z held within 993.60004
                          Case{1, 0.0f, 0.0f, -1300.0f, 1080.0f, -288.0f, 432.0f},
                          Case{0, 0.0f, 1000.0f, 1300.0f, 1080.0f, -288.0f, 432.0f}}) {
        EXPECT_EQ(run(c.s, c.lane_offset, c.fx, c.fz, c.x_max, c.x_min, c.r), kRecord);
        EXPECT_EQ(point, reference(c.s, c.lane_offset, c.fx, c.fz, c.x_max, c.x_min, c.r)) << c.fx << " " << c.fz;
        EXPECT_LE(std::fabs(f32_from_bits(point.at(2))), f32_from_bits(kZBand));
    }
    // The edges exactly, and the arc sine's argument outside -1..1 given as it is.
    run(0, 0.0f, 900.0f, 0.0f, 1080.0f, -288.0f, 432.0f);
    EXPECT_EQ(point[0], fw(1080.0f));
    run(1, 0.0f, 600.0f, 0.0f, 1080.0f, -288.0f, 432.0f);
    EXPECT_EQ(point[0], fw(288.0f));
    uint32_t arg = 0;
    reference(0, 0.0f, 2000.0f, 0.0f, 1080.0f, -288.0f, 432.0f, &arg);
    EXPECT_LT(f32_from_bits(arg), -1.0f);
    calls.fake_f(gva::ASinFast, 1, 0.25);
    run(0, 0.0f, 2000.0f, 0.0f, 1080.0f, -288.0f, 432.0f);
    EXPECT_EQ(calls.of(gva::ASinFast).at(0).word(0), arg);
}

TEST_F(FocusCircleTest, GroupThreesFirstHandler) {
    // Its band -1008..-288 with the radius 432: a focus player in the other half gives x -288 dir.
    for (uint32_t s : {0u, 1u}) {
        calls.clear();
        set_position(player(11 * s + 5), s == 0 ? 300.0f : -300.0f, 0.0f, 80.0f);
        call_guest_v(gva::SupportPointHandler3A, {side_entry(s, 2), side_record(s), side_entry(s, 5)});
        EXPECT_EQ(point.at(0), fw(s == 0 ? -288.0f : 288.0f));
        EXPECT_EQ(calls.of(gva::ApplyDecision).at(0).words, (std::vector<uint32_t>{side_entry(s, 2), kRecord}));
    }
}
}  // namespace
