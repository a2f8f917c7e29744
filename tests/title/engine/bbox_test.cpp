/*
 * Checks the bounding box routines: building a box from points, growing it by a point and testing
 * containment. A box is six floats, the upper corner at +0 and the lower at +12. The tests write
 * boxes and points to scratch memory with put, call the guest routine and read the corners back
 * through sup and inf.
 */
#include <array>
#include <limits>

#include "tests/title/engine/engine_fixture.h"

using namespace engine_test;

GUEST_EXTERN(EngBBoxFromPoints, 0x1B3B60)
GUEST_EXTERN(EngBBoxFromPoint, 0x1B3C7F)
GUEST_EXTERN(EngBBoxAddPoint, 0x1B3CB6)
GUEST_EXTERN(EngBBoxContainsPoint, 0x1B3D72)

namespace {
using P = std::array<float, 3>;
constexpr GuestVa kBox = kScratch, kPts = kScratch + 0x100, kP = kScratch + 0x80;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

void put(GuestVa va, const P& p) {
    for (unsigned i = 0; i < 3; ++i) guest_store<float>(va + 4 * i, p[i]);
}
P get(GuestVa va) { return {guest_load<float>(va), guest_load<float>(va + 4), guest_load<float>(va + 8)}; }
P sup() { return get(kBox); }
P inf() { return get(kBox + 12); }

class BBoxTest : public EngineTest {};

TEST_F(BBoxTest, FromPointsVisitsExactlyCountPoints) {
    // The fourth point lies outside the count of 3 and beyond the other points, so one step too
    // far would show as a corner of 100.
    const P pts[] = {{1, 5, -2}, {3, -1, 0}, {-4, 2, 7}, {100, 100, 100}};
    for (unsigned i = 0; i < 4; ++i) put(kPts + 12 * i, pts[i]);
    EXPECT_EQ(call_guest(gva::EngBBoxFromPoints, {kBox, kPts, 3}), kBox);
    EXPECT_EQ(sup(), (P{3, 5, 7}));
    EXPECT_EQ(inf(), (P{-4, -1, -2}));
    call_guest(gva::EngBBoxFromPoints, {kBox, kPts, 1});
    EXPECT_EQ(sup(), pts[0]);
    EXPECT_EQ(inf(), pts[0]);
}

TEST_F(BBoxTest, CountsOfZeroAndBelowLeaveTheBox) {
    put(kBox, {1, 2, 3});
    put(kBox + 12, {0, 0, 0});
    put(kPts, {50, 50, 50});
    // The count is taken as signed: 0xFFFFFFFF is -1 and 0x80000000 the lowest value.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_EQ(call_guest(gva::EngBBoxFromPoints, {kBox, kPts, count}), kBox);
        EXPECT_EQ(sup(), (P{1, 2, 3}));
        EXPECT_EQ(inf(), (P{0, 0, 0}));
    }
}

TEST_F(BBoxTest, GrowAndContainWithCornersAndNaN) {
    put(kP, {1, 2, 3});
    EXPECT_EQ(call_guest(gva::EngBBoxFromPoint, {kBox, kP}), kBox);
    put(kP, {-1, 4, kNaN});
    EXPECT_EQ(call_guest(gva::EngBBoxAddPoint, {kBox, kP}), kBox);
    EXPECT_EQ(sup(), (P{1, 4, 3}));
    EXPECT_EQ(inf(), (P{-1, 2, 3})) << "the NaN coordinate changes neither corner";

    // The box spans x -1 to 1, y 2 to 4 and z just 3. Borders count as inside. A NaN coordinate
    // compares false both ways, so it does not put the point outside.
    const struct {
        P p;
        uint32_t inside;
    } cases[] = {
        {{1, 4, 3}, 1},     {{-1, 2, 3}, 1},    {{0, 3, 3}, 1},  {{1.5f, 3, 3}, 0},
        {{0, 1.9f, 3}, 0},  {{0, 3, 3.1f}, 0},  {{kNaN, 3, 3}, 1}, {{0, 3, 2.9f}, 0},
    };
    for (const auto& c : cases) {
        put(kP, c.p);
        EXPECT_EQ(call_guest(gva::EngBBoxContainsPoint, {kBox, kP}), c.inside) << c.p[0] << "," << c.p[1] << "," << c.p[2];
    }
    // A corner point leaves the box unchanged.
    put(kP, {1, 4, 3});
    call_guest(gva::EngBBoxAddPoint, {kBox, kP});
    EXPECT_EQ(sup(), (P{1, 4, 3}));

    // The same rule from the other side: with NaN corners no comparison can exclude a point.
    put(kBox, {kNaN, kNaN, kNaN});
    put(kBox + 12, {kNaN, kNaN, kNaN});
    for (const P& p : {P{1e30f, -1e30f, 0}, P{0, 0, 0}}) {
        put(kP, p);
        EXPECT_EQ(call_guest(gva::EngBBoxContainsPoint, {kBox, kP}), 1u);
    }
}
}  // namespace
