// Group 3's circle-angle handler over scenes that reach each of its paths, on either side: the
// focus player on the long axis (zs +1.0), the angle held to a quarter of pi either way, the
// axis rule with ahead -1.0 for a level player, the arc cosine in its near branch and the sine's
// absolute value in the far one, the band rule at 720 or -1008 (near and far, the far reusing the
// angle the axis rule left), and z within 475.2 on every path. The reference follows the steps
// with the title's own trigonometry and distance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(ASinFast, 0x0671B4)
GUEST_EXTERN(ACosFast, 0x066F8C)

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kRecord = 0x00410300;
constexpr float kR1 = 400.0f, kR2 = 300.0f;  // the fixture's radii

class CircleAngleTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        calls.fake(gva::PickPointDecision2, 4, [this](const GuestCall& c) {
            point = words(c.word(3), 3);
            return kRecord;
        });
        calls.fake(gva::ApplyDecision, 2);
    }
    struct Scene {
        uint32_t s;
        float fx, fz, own_x;
        const char* path;
    };
    static double fn(GuestVa f, float x) { return call_guest_f(f, {fw(x)}); }
    static float distance(float ax, float az, float bx, float bz) {
        put_vec(kScratch, ax, 0.0f, az);
        put_vec(kScratch + 16, bx, 0.0f, bz);
        return static_cast<float>(call_guest_f(gva::MatchVec3Distance, {kScratch, kScratch + 16}));
    }
    // The steps of the handler, the values rounded where the routine stores them.
    static std::vector<uint32_t> reference(const Scene& c, std::string& path) {
        const double dir = c.s == 0 ? 1.0 : -1.0;
        const float zs = c.fz < 0.0f ? -1.0f : 1.0f;
        float a = static_cast<float>(dir * -0.5 * c.fx / -500.0);
        if (a < -0.5f) a = f32_from_bits(0xBF490FDB);
        else if (a > 0.5f) a = f32_from_bits(0x3F490FDB);
        float px = static_cast<float>(c.fx + double(kR1) * dir * fn(gva::SinFast, a));
        float pz = static_cast<float>(c.fz - double(kR1) * zs * fn(gva::CosFast, a));
        path.clear();
        if (zs * pz < 0.0f) {
            const float ahead = c.own_x * dir > c.fx * dir ? 1.0f : -1.0f;
            if (distance(px, 0.0f, c.fx, c.fz) <= kR2) {
                path += "acos ";
                a = static_cast<float>(fn(gva::ACosFast, static_cast<float>(double(c.fz) * zs / kR2)));
                px = static_cast<float>(c.fx + kR2 * (dir * ahead) * fn(gva::SinFast, a));
            } else {
                path += "abs ";
                px = static_cast<float>(c.fx + kR1 * (dir * ahead) * std::fabs(fn(gva::SinFast, a)));
            }
            pz = 0.0f;
        }
        const int cls = px * dir > 720.0 ? 1 : px * dir < -1008.0 ? 2 : 0;
        if (cls != 0) {
            const float l = cls == 1 ? 720.0f : -1008.0f;
            const float qx = static_cast<float>(dir * l);
            if (distance(qx, pz, c.fx, c.fz) <= kR2) {
                path += "band-near";
                a = static_cast<float>(fn(gva::ASinFast, static_cast<float>((l - dir * c.fx) / kR2)));
                pz = static_cast<float>(c.fz - double(kR2) * zs * fn(gva::CosFast, a));
            } else {
                path += "band-far";
                pz = static_cast<float>(c.fz - double(kR1) * zs * fn(gva::CosFast, a));
            }
            px = qx;
        }
        const float band = f32_from_bits(0x43ED999A);
        if (pz * dir > band) pz = static_cast<float>(dir * band);
        else if (-pz * dir > band) pz = static_cast<float>(dir * -band);
        return {fw(px), 0u, fw(pz)};
    }
    std::vector<uint32_t> point;
};

TEST_F(CircleAngleTest, EveryPathOnEitherSide) {
    const Scene scenes[] = {
        {0, 0.0f, 400.0f, 0.0f, ""},            // a = 0: straight
        {0, 300.0f, 420.0f, 0.0f, ""},          // a = 0.3
        {0, 600.0f, 440.0f, 0.0f, "band-far"},  // above 0.5: a quarter of pi
        {0, -800.0f, 440.0f, 0.0f, "band-far"}, // below -0.5: minus a quarter of pi
        {0, 0.0f, 0.0f, 0.0f, "acos "},         // on the long axis: zs +1.0, onto the axis
        {0, 0.0f, 100.0f, 0.0f, "acos "},       // level with the focus player: ahead -1.0
        {0, 600.0f, 150.0f, 700.0f, "abs band-near"},
        {0, 600.0f, 150.0f, 500.0f, "abs "},
        {0, 750.0f, 400.0f, 0.0f, "band-near"},
        {0, 900.0f, 400.0f, 0.0f, "band-far"},
        {0, -1200.0f, 400.0f, 0.0f, "band-far"},
        {0, -1050.0f, -400.0f, 0.0f, "band-near"},
        {0, 1100.0f, 50.0f, 1200.0f, "acos band-far"},  // the far band reuses the axis rule's angle
        {0, 1000.0f, 150.0f, 1200.0f, "abs band-far"},
        {0, 200.0f, 900.0f, 0.0f, ""},          // z held within 475.2
        {0, 200.0f, -900.0f, 0.0f, ""},
        {1, -600.0f, 440.0f, 0.0f, "band-far"},
        {1, 0.0f, -100.0f, -10.0f, "acos "},
        {1, -900.0f, 400.0f, 0.0f, "band-far"},
        {1, 200.0f, 900.0f, 0.0f, ""},
    };
    for (const Scene& c : scenes) {
        calls.clear();
        set_position(player(11 * c.s + 5), c.fx, 0.0f, c.fz);
        set_position(player(11 * c.s + 2), c.own_x, 0.0f, 0.0f);
        call_guest_v(gva::SupportPointHandler3B, {side_entry(c.s, 2), side_record(c.s), side_entry(c.s, 5)});
        std::string path;
        const std::vector<uint32_t> expect = reference(c, path);
        EXPECT_EQ(path, c.path) << c.fx << " " << c.fz;  // the scene reaches the path it is meant for
        EXPECT_EQ(point, expect) << c.s << " " << c.fx << " " << c.fz;
        EXPECT_LE(std::fabs(f32_from_bits(point.at(2))), f32_from_bits(0x43ED999A));
        EXPECT_EQ(calls.of(gva::ApplyDecision).at(0).words, (std::vector<uint32_t>{side_entry(c.s, 2), kRecord}));
    }
    // A few plain values: straight ahead at a = 0 the point lies R1 behind across the pitch.
    calls.clear();
    set_position(player(5), 0.0f, 0.0f, 450.0f);
    call_guest_v(gva::SupportPointHandler3B, {side_entry(0, 2), side_record(0), side_entry(0, 5)});
    EXPECT_EQ(point.at(0), fw(static_cast<float>(fn(gva::SinFast, 0.0f) * 400.0)));
    EXPECT_EQ(point.at(2), fw(static_cast<float>(450.0 - 400.0 * fn(gva::CosFast, 0.0f))));
}
}  // namespace
