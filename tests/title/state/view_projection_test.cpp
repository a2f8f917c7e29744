// The signed angle over the math family's real routines and the fixture's title constants, the
// projections over views of the fixture with the engine's point transform faked, the pitch
// clamp and the angle shift.
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/title/state/state_fixture.h"
#include "title/math/math_names.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)

namespace {
using state_test::Mat4;
constexpr GuestVa kZero = 0x2311D8, kPi = 0x23121C;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr uint16_t kPrecisions[2] = {kPcDouble, kPcSingle};

// An arithmetic result as the x87 leaves it under the current precision control.
double pc(double v) { return (cpu.x87_control & 0x300) == 0 ? round_to_single(v) : v; }

class SignedAngleTest : public StateTest {
protected:
    GuestVa vec(float x, float y, float z) { return floats({x, y, z}); }
    double signed_angle(GuestVa a, GuestVa b) { return call_guest_f(gva::Vec3SignedAngle, {a, b}); }
    // The plain angle from the math routines the title composes it of.
    float plain_angle(GuestVa a, GuestVa b) {
        const float d = static_cast<float>(call_guest_f(gva::Vec3Dot, {a, b}));
        const float aa = static_cast<float>(call_guest_f(gva::Vec3Dot, {a, a}));
        const float bb = static_cast<float>(call_guest_f(gva::Vec3Dot, {b, b}));
        const double root = call_guest_f(gva::SqrtFast, {fw(static_cast<float>(pc(double{aa} * bb)))});
        return static_cast<float>(call_guest_f(gva::ACosFast, {fw(static_cast<float>(pc(d / root)))}));
    }
    // (K_pi - angle) + K_pi.
    double other_side(float angle) { return pc(pc(double{f(kPi)} - angle) + f(kPi)); }
};

TEST_F(SignedAngleTest, EqualDirectionsGiveZero) {
    for (const uint16_t p : kPrecisions) {
        cpu.x87_control = p;
        for (const GuestVa v : {vec(1, 0, 0), vec(0.6f, 0, -0.8f), vec(0, 0, 2)}) EXPECT_EQ(signed_angle(v, v), 0.0);
    }
}

// b on the side of a x up keeps the plain angle; on the other side it gets the full turn minus it.
TEST_F(SignedAngleTest, TheSideOfAxUpChoosesThePlainAngleOrTheFullTurnMinusIt) {
    struct Case {
        std::array<float, 3> a, b;
        bool plain;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, true},          {{1, 0, 0}, {0, 0, -1}, false},
        {{1, 0, 0}, {-0.6f, 0.3f, 0.8f}, true}, {{1, 0, 0}, {-0.6f, 0.3f, -0.8f}, false},
        {{0.6f, 0, 0.8f}, {0.8f, 0, -0.6f}, false}, {{0.6f, 0, 0.8f}, {-0.8f, 0.1f, 0.6f}, true},
        {{3, 1, -2}, {-1, 2, -4}, false},      {{3, 1, -2}, {1, -2, 4}, true},
    };
    for (const uint16_t p : kPrecisions) {
        cpu.x87_control = p;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(p) + " b " + std::to_string(c.b[0]) + " " + std::to_string(c.b[2]));
            const GuestVa a = vec(c.a[0], c.a[1], c.a[2]), b = vec(c.b[0], c.b[1], c.b[2]);
            const float angle = plain_angle(a, b);
            ASSERT_GT(angle, 0.0f);
            const double expected = c.plain ? double{angle} : other_side(angle);
            EXPECT_EQ(signed_angle(a, b), expected);
        }
    }
}

TEST_F(SignedAngleTest, ASideAngleThatIsNotANumberKeepsThePlainAngle) {
    const GuestVa a = vec(1, 0, 0), b = vec(0, 0, -1);
    const float angle = plain_angle(a, b);
    ScopedFake side(gva::Vec3AngleBetween, [] {
        fld(kNan);
        ret();
    });
    EXPECT_EQ(signed_angle(a, b), angle);
}

// A direction within 0.0001 of zero in every component answers 0.0.
TEST_F(SignedAngleTest, AZeroDirectionAnswersZero) {
    const GuestVa a = vec(1, 0, 0);
    for (const GuestVa zero : {vec(0, 0, 0), vec(0.00005f, 0, -0.00005f)}) {
        EXPECT_EQ(signed_angle(a, zero), 0.0);
        EXPECT_EQ(signed_angle(zero, a), 0.0);
    }
    EXPECT_GT(signed_angle(a, vec(0, 0, -0.001f)), 0.0) << "a short direction is still one";
}

// The four projections: the copy forms through locals, the pixel forms in the surface's pixels.
struct Projection {
    const char* name;
    GuestVa routine;
    bool copies, pixels;
};
const Projection kProjections[] = {
    {"ViewProjectPoint", gva::ViewProjectPoint, false, false},
    {"ViewProjectPointCopy", gva::ViewProjectPointCopy, true, false},
    {"ProjectPointToView", gva::ProjectPointToView, false, true},
    {"ViewProjectPointPixelsCopy", gva::ViewProjectPointPixelsCopy, true, true},
};

class ProjectionTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        fake_transform();
    }
    // A view that moves points by (1, -2, 5) with a rotation that swaps x and y.
    GuestVa make_view(GuestVa surface) { return view(Mat4{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, -2, 5, 1}, surface); }
    uint32_t project(const Projection& p, GuestVa view, GuestVa point, GuestVa out) {
        return call_guest(p.routine, {view, point, out});
    }
    static constexpr float kSentinel = 12345.0f;
};

TEST_F(ProjectionTest, WithoutAViewNothingIsReadOrWritten) {
    for (const Projection& p : kProjections) {
        SCOPED_TRACE(p.name);
        const GuestVa out = floats({kSentinel, kSentinel, kSentinel, kSentinel});
        EXPECT_EQ(project(p, 0, floats({1, 2, 3}), out), 0u);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(f(out + 4 * i), kSentinel);
    }
    EXPECT_EQ(log.count(gva::EngTransformPoints), 0u);
}

// Transformed (y + 1, x - 2, z + 5): x and y divided by the depth; a point behind has its depth
// negated first and answers 1; the pixel forms scale by 640 x 480 when the view has a surface
// and match the plain forms when it has none.
TEST_F(ProjectionTest, PointsInFrontAndBehind) {
    struct Case {
        std::array<float, 3> point;
        uint32_t behind;
        std::array<float, 3> seen;  // transformed, depth already made positive
    };
    const Case cases[] = {
        {{3, 2, 5}, 0, {3, 1, 10}},
        {{-6, 0.5f, 1.25f}, 0, {1.5f, -8, 6.25f}},
        {{2, 7, -9}, 1, {8, 0, 4}},
        {{0, 0, -5.5f}, 1, {1, -2, 0.5f}},
    };
    const GuestVa screen = surface(640, 480);
    for (const uint16_t pc_word : kPrecisions) {
        cpu.x87_control = pc_word;
        for (const Projection& p : kProjections) {
            for (const GuestVa s : {screen, GuestVa{0}}) {
                const GuestVa v = make_view(s);
                for (const Case& c : cases) {
                    SCOPED_TRACE(std::string(p.name) + (s ? " surface" : " none") + " z " + std::to_string(c.point[2]));
                    const GuestVa point = floats({c.point[0], c.point[1], c.point[2]});
                    const GuestVa out = floats({kSentinel, kSentinel, kSentinel, kSentinel});
                    EXPECT_EQ(project(p, v, point, out), c.behind);
                    float x = static_cast<float>((1.0 * c.seen[0]) / c.seen[2]);
                    float y = static_cast<float>((1.0 * c.seen[1]) / c.seen[2]);
                    if (p.pixels && s != 0) {
                        x = static_cast<float>(640.0 * x);
                        y = static_cast<float>(480.0 * y);
                    }
                    EXPECT_EQ(f(out + 0), x);
                    EXPECT_EQ(f(out + 4), y);
                    EXPECT_EQ(f(out + 8), c.seen[2]);
                    EXPECT_EQ(f(out + 12), kSentinel) << "only three floats of out";
                }
            }
        }
    }
}

TEST_F(ProjectionTest, TheCopyFormsTransformLocalsAndWriteOutLast) {
    const GuestVa v = make_view(surface(320, 240));
    for (const Projection& p : kProjections) {
        SCOPED_TRACE(p.name);
        const GuestVa point = floats({3, 2, 5}), out = floats({0, 0, 0});
        log.clear();
        project(p, v, point, out);
        const auto calls = log.calls_of(gva::EngTransformPoints);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].arg[2], 1u);
        EXPECT_EQ(calls[0].arg[3], v + 32) << "the view matrix";
        if (p.copies) {
            EXPECT_NE(calls[0].arg[0], out);
            EXPECT_NE(calls[0].arg[1], point);
            EXPECT_LT(calls[0].arg[0], state_test::kStackTop) << "locals of the routine's frame";
            EXPECT_LT(calls[0].arg[1], state_test::kStackTop);
        } else {
            EXPECT_EQ(calls[0].arg[0], out);
            EXPECT_EQ(calls[0].arg[1], point);
        }
        // The copy forms take a point that is also out.
        if (p.copies) {
            const GuestVa both = floats({3, 2, 5});
            project(p, v, both, both);
            for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(f(both + 4 * i), f(out + 4 * i));
        }
    }
}

// Depth 0 divides by zero as IEEE does and answers 0.
TEST_F(ProjectionTest, APointAtDepthZeroGivesInfinitiesOrNaN) {
    const GuestVa v = make_view(0);
    for (const Projection& p : kProjections) {
        SCOPED_TRACE(p.name);
        const GuestVa out = floats({0, 0, 0});
        EXPECT_EQ(project(p, v, floats({3, -1, -5}), out), 0u);  // transformed (0, 1, 0)
        EXPECT_TRUE(std::isnan(f(out + 0)));
        EXPECT_EQ(f(out + 4), std::numeric_limits<float>::infinity());
        EXPECT_EQ(f(out + 8), 0.0f);
    }
}

class PitchTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        set_limits(1800, -1800, 1080, -1080);
    }
    static void set_limits(float above_x, float below_x, float above_z, float below_z) {
        guest_store<float>(0x231FFC, above_x);
        guest_store<float>(0x2320BC, below_x);
        guest_store<float>(0x232098, above_z);
        guest_store<float>(0x232124, below_z);
    }
    std::array<float, 3> clamp(float x, float y, float z) {
        const GuestVa out = floats({0, 0, 0});
        call_guest_v(gva::ClampToPitch, {out, fw(x), fw(y), fw(z)});
        return {f(out), f(out + 4), f(out + 8)};
    }
};

TEST_F(PitchTest, XAndZAreHeldToThePitchYPasses) {
    using V = std::array<float, 3>;
    EXPECT_EQ(clamp(2500, 7, 2000), (V{1800, 7, 1080}));
    EXPECT_EQ(clamp(-2500, -7, -2000), (V{-1800, -7, -1080}));
    EXPECT_EQ(clamp(1800, 1e9f, -1080), (V{1800, 1e9f, -1080})) << "the limits themselves stay";
    EXPECT_EQ(clamp(-12.5f, 0, 1079.5f), (V{-12.5f, 0, 1079.5f}));
    const V nan = clamp(kNan, kNan, kNan);
    EXPECT_TRUE(std::isnan(nan[0]) && std::isnan(nan[1]) && std::isnan(nan[2])) << "no limit holds a NaN";
}

// The upper test comes first and the lower one sees its result.
TEST_F(PitchTest, TheLowerTestSeesTheUpperResult) {
    set_limits(1000, 1900, 500, 1100);
    using V = std::array<float, 3>;
    EXPECT_EQ(clamp(1500, 0, 700), (V{-1800, 0, -1080}));
    set_limits(1000, 0, 500, 0);
    EXPECT_EQ(clamp(1500, 0, 700), (V{1800, 0, 1080})) << "and keeps it";
}

TEST_F(StateTest, ShiftNegativeAngleKeepsEveryAngleWithTheTitlesConstants) {
    for (const float a : {-4.0f, -1.0f, -0.0f, 0.0f, 1.0f, 3.5f, 7.0f, kNan}) {
        const double r = call_guest_f(gva::ShiftNegativeAngle, {fw(a)});
        EXPECT_EQ(fw(static_cast<float>(r)), fw(a));
    }
}

// Constants under which an angle can be below zero and above K_pi: ((K_pi + a) + K_pi) + a,
// stored as the float argument.
TEST_F(StateTest, ShiftNegativeAngleShiftsInOrderWhereItsBranchIsReached) {
    guest_store<float>(kZero, 0.0f);
    guest_store<float>(kPi, -3.1f);
    for (const uint16_t p : kPrecisions) {
        cpu.x87_control = p;
        for (const float a : {-1.3f, -0.001f, -3.0999f}) {
            const float k = -3.1f;
            const float expected = static_cast<float>(pc(pc(pc(double{k} + a) + k) + a));
            EXPECT_EQ(call_guest_f(gva::ShiftNegativeAngle, {fw(a)}), expected) << a;
        }
        EXPECT_EQ(call_guest_f(gva::ShiftNegativeAngle, {fw(-3.5f)}), -3.5) << "not above K_pi";
    }
}
}  // namespace
