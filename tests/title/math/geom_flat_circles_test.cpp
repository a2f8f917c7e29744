#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/title/math/geom_fixture.h"

GUEST_EXTERN(TriangleIncircle2D, 0x06C0C0)
GUEST_EXTERN(TriangleCircumcircle2D, 0x06C29F)
GUEST_EXTERN(FarthestPairCircle2D, 0x06BE55)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
constexpr GuestVa kOut = kRecOut, kPoints = kRecA;
// The title's jump table of the farthest-pair switch and its five cases, pairs (a, b), (a, c),
// (a, d), (b, c), (b, d).
constexpr GuestVa kPairCases = 0x06C080;
constexpr GuestVa kPairCase[5] = {0x06BFC7, 0x06BFD5, 0x06BFE3, 0x06BFF1, 0x06BFFF};
// Lengths and radii come from the table-driven square root.
constexpr double kSqrtTolerance = 1e-4;

struct P2 {
    float x, y;
};

class FlatCircleTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        for (unsigned i = 0; i < 5; ++i) store32(kPairCases + 4 * i, kPairCase[i]);
    }

    // Writes the points (Vec2 records 16 bytes apart) and out = (99, 98), runs the routine with
    // out first and returns the radius it left on the x87 stack (exactly one value pushed).
    static double circle(GuestVa routine, const std::vector<P2>& points) {
        storef32(kOut, 99.0f);
        storef32(kOut + 4, 98.0f);
        std::vector<uint32_t> args = {kOut};
        for (unsigned k = 0; k < points.size(); ++k) {
            storef32(kPoints + 16 * k, points[k].x);
            storef32(kPoints + 16 * k + 4, points[k].y);
            args.push_back(kPoints + 16 * k);
        }
        if (args.size() == 4) return call_guest_f(routine, {args[0], args[1], args[2], args[3]});
        return call_guest_f(routine, {args[0], args[1], args[2], args[3], args[4]});
    }
    static P2 centre() { return {f(kOut), f(kOut + 4)}; }
};

TEST_F(FlatCircleTest, IncircleAndCircumcircleOfARightTriangle) {
    const double inradius = 2 - std::sqrt(2.0);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        EXPECT_NEAR(circle(gva::TriangleIncircle2D, {{0, 0}, {2, 0}, {0, 2}}), inradius, kSqrtTolerance);
        EXPECT_NEAR(centre().x, inradius, kSqrtTolerance);
        EXPECT_NEAR(centre().y, inradius, kSqrtTolerance);
        // Clockwise corners: the same circle, the radius negative.
        EXPECT_NEAR(circle(gva::TriangleIncircle2D, {{0, 0}, {0, 2}, {2, 0}}), -inradius, kSqrtTolerance);
        EXPECT_NEAR(centre().x, inradius, kSqrtTolerance);
        EXPECT_NEAR(centre().y, inradius, kSqrtTolerance);

        EXPECT_NEAR(circle(gva::TriangleCircumcircle2D, {{0, 0}, {2, 0}, {0, 2}}), std::sqrt(2.0), kSqrtTolerance);
        EXPECT_FLOAT_EQ(centre().x, 1.0f);
        EXPECT_FLOAT_EQ(centre().y, 1.0f);
    }
}

TEST_F(FlatCircleTest, AnEquilateralTriangleHasOneCentreAndTwiceTheInradiusAround) {
    const std::vector<P2> corners = {{1, 1}, {3, 1}, {2, 1 + std::sqrt(3.0f)}};
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        const double r = circle(gva::TriangleIncircle2D, corners);
        const P2 in = centre();
        const double big_r = circle(gva::TriangleCircumcircle2D, corners);
        const P2 around = centre();
        EXPECT_NEAR(in.x, 2.0, kSqrtTolerance);
        EXPECT_NEAR(in.y, 1 + 1 / std::sqrt(3.0), kSqrtTolerance);
        EXPECT_NEAR(around.x, in.x, kSqrtTolerance);
        EXPECT_NEAR(around.y, in.y, kSqrtTolerance);
        EXPECT_NEAR(r, 1 / std::sqrt(3.0), kSqrtTolerance);
        EXPECT_NEAR(big_r, 2 * r, kSqrtTolerance);
    }
}

TEST_F(FlatCircleTest, FarthestPairGivesTheCircleOnItsMidpoint) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<P2> points;
        P2 centre;
        double radius;
    } cases[] = {
        {"rectangle: diagonals tie", {{0, 0}, {2, 0}, {2, 1}, {0, 1}}, {1, 0.5f}, std::sqrt(1.25)},
        {"(a, b) and (c, d) tie: (c, d)", {{-5, 0}, {5, 0}, {-3.5f, 3.5f}, {4.5f, -2.5f}}, {0.5f, 0.5f}, 5},
        {"the same, (a, b) last", {{-3.5f, 3.5f}, {4.5f, -2.5f}, {-5, 0}, {5, 0}}, {0, 0}, 5},
        {"four equal points", {{3, -2}, {3, -2}, {3, -2}, {3, -2}}, {3, -2}, 0},
        {"(a, b), c outside", {{0, 0}, {2, 0}, {1, 1.7f}, {1, 0.1f}}, {1, 0}, 1},
        {"(b, d)", {{0, 0}, {3, 0}, {0, 1}, {0, 2}}, {1.5f, 1}, std::sqrt(13.0) / 2},
        {"(a, c)", {{0, 0}, {0.5f, 0}, {4, 3}, {1, 1}}, {2, 1.5f}, 2.5},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const auto& c : cases) {
            const double r = circle(gva::FarthestPairCircle2D, c.points);
            EXPECT_EQ(centre().x, c.centre.x) << c.what;
            EXPECT_EQ(centre().y, c.centre.y) << c.what;
            if (c.radius == 0)
                EXPECT_EQ(r, 0.0) << c.what;
            else
                EXPECT_NEAR(r, c.radius, kSqrtTolerance * c.radius) << c.what;
        }
        // A NaN in D[5] is never replaced: (c, d) whatever the others.
        circle(gva::FarthestPairCircle2D, {{0, 0}, {10, 0}, {1, 1}, {nan, 0}});
        EXPECT_TRUE(std::isnan(centre().x));
        EXPECT_EQ(centre().y, 0.5f);
    }
}

// The switch reads its table from guest memory: an entry moved to another case takes that
// pair, and one that is no case goes to the indirect-jump resolution, which ends the routine
// with nothing pushed and out unwritten.
TEST_F(FlatCircleTest, FarthestPairSwitchFollowsTheTableInGuestMemory) {
    const std::vector<P2> rectangle = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};  // chooses pair 4, (b, d)
    store32(kPairCases + 16, kPairCase[0]);
    const double r = circle(gva::FarthestPairCircle2D, rectangle);
    EXPECT_EQ(centre().x, 1.0f);  // (a, b)
    EXPECT_EQ(centre().y, 0.0f);
    EXPECT_NEAR(r, 1.0, kSqrtTolerance);

    store32(kPairCases + 16, 0x06BFC0);
    storef32(kOut, 99.0f);
    storef32(kOut + 4, 98.0f);
    ::testing::internal::CaptureStderr();
    call_guest_v(gva::FarthestPairCircle2D, {kOut, kPoints, kPoints + 16, kPoints + 32, kPoints + 48});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("0x0006BFC0"), std::string::npos) << err;
    EXPECT_EQ(centre().x, 99.0f);
    EXPECT_EQ(centre().y, 98.0f);
}
}  // namespace
