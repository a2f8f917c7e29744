#include "tests/title/math/geom_fixture.h"

GUEST_EXTERN(PointInCapsule, 0x02B9F2)
GUEST_EXTERN(PointInCylinder, 0x02B83C)

namespace {
constexpr GuestVa kAxisLo = 0x231264, kAxisHi = 0x231268;

class CapsuleContainmentTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        set_k(kAxisLo, -0.01f);
        set_k(kAxisHi, 0.01f);
    }
    static constexpr GuestVa kCap = kRecB;
};

TEST_F(CapsuleContainmentTest, CylinderTable) {
    struct Case {
        Vec3f a, b;
        float r;
        Vec3f p;
        uint32_t expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 1, {5, 0, 0}, 1},
        {{0, 0, 0}, {10, 0, 0}, 0, {5, 0, 0}, 1},       // on the axis: r is not tested
        {{0, 0, 0}, {10, 0, 0}, 1, {10.5f, 0, 0}, 0},
        {{0, 0, 0}, {10, 0, 0}, 1, {-0.5f, 0, 0}, 0},
        {{0, 0, 0}, {10, 0, 0}, 1, {10.005f, 0, 0}, 1},  // within the end allowance
        {{0, 0, 0}, {10, 0, 0}, 1, {-0.005f, 0, 0}, 1},
        {{0, 0, 0}, {10, 0, 0}, 1, {5, 1, 0}, 1},        // exactly at r
        {{0, 0, 0}, {10, 0, 0}, 1, {5, 0, 1.01f}, 0},
        {{0, 0, 0}, {10, 0, 0}, 1, {10.5f, 0.5f, 0}, 0},  // beside, beyond the end plane
        {{2, 2, 2}, {2, 2, 2}, 5, {2, 2, 2}, 0},          // degenerate axis
    };
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_capsule(kCap, c.a, c.b, c.r);
            put_point(kRecA, c.p);
            EXPECT_EQ(answer(gva::PointInCylinder, {kRecA, kCap}), c.expected)
                << c.p[0] << ", " << c.p[1] << ", " << c.p[2] << " r " << c.r;
        }
    }
}

// The start takes the tolerance off the squared radius, the end adds it, the side adds it to r.
TEST_F(CapsuleContainmentTest, CapsuleTable) {
    struct Case {
        Vec3f a, b;
        float r;
        Vec3f p;
        uint32_t expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 1, {5, 0, 0}, 1},
        {{0, 0, 0}, {10, 0, 0}, 1, {-1, 0, 0}, 0},        // exactly r behind P0
        {{0, 0, 0}, {10, 0, 0}, 1, {11, 0, 0}, 1},        // exactly r beyond P1
        {{0, 0, 0}, {10, 0, 0}, 1, {-1.0005f, 0, 0}, 1},  // between r and r + tol: sphere skipped
        {{0, 0, 0}, {10, 0, 0}, 1, {-1.002f, 0, 0}, 0},
        {{0, 0, 0}, {10, 0, 0}, 1, {11.002f, 0, 0}, 0},
        {{0, 0, 0}, {10, 0, 0}, 1, {5, 1.0005f, 0}, 1},   // r + tol / 2 beside the axis
        {{0, 0, 0}, {10, 0, 0}, 1, {5, 0, -1.002f}, 0},
        {{0, 0, 0}, {10, 0, 0}, 1, {-0.6f, 0.6f, 0}, 1},  // in the start cap
        {{0, 0, 0}, {10, 0, 0}, 1, {-0.8f, 0.8f, 0}, 0},
        {{0, 0, 0}, {10, 0, 0}, 1, {10.7f, 0.7f, 0}, 1},  // in the end cap, r * r + tol
        {{3, 3, 3}, {3, 3, 3}, 1, {50, 30, 2}, 1},        // zero axis: every point
        {{3, 3, 3}, {3, 3, 3}, -0.5f, {3, 3, 3}, 0},      // unless r + tol < 0
    };
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_capsule(kCap, c.a, c.b, c.r);
            put_point(kRecA, c.p);
            EXPECT_EQ(answer(gva::PointInCapsule, {kRecA, kCap, tol(0.001f)}), c.expected)
                << c.p[0] << ", " << c.p[1] << ", " << c.p[2] << " r " << c.r;
        }
    }
}
}  // namespace
