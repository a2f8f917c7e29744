/*
 * Checks the point-in-box routine GeomSideTest on a unit cube, and first the inward face normals
 * that the fixture stores with the cube, since the routine takes its dot products against them.
 * Recording the Vec3Dot calls shows at which face a point is rejected.
 */
#include <limits>

#include "tests/support/guest_window.h"
#include "tests/title/math/geom_fixture.h"

GUEST_EXTERN(GeomSideTest, 0x02BD7A)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)

namespace {
class HexahedronTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        put_hexahedron(kBox, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}});
    }
    static constexpr GuestVa kBox = kRecB;
};

// The six normals follow the eight 16-byte corners, so they start at byte 128.
TEST_F(HexahedronTest, FixtureFormsTheInwardNormalsOfTheUnitCube) {
    const struct {
        uint32_t slot;
        Vec3f n;
    } normals[] = {{128, {0, 0, 1}}, {192, {-1, 0, 0}}, {144, {0, 0, -1}},
                   {208, {1, 0, 0}}, {176, {0, -1, 0}}, {160, {0, 1, 0}}};
    for (const auto& n : normals)
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(f(kBox + n.slot + 4 * i), n.n[i]) << "slot " << n.slot;
}

// Zero counts as inside, so the corner (1, 1, 1) passes all six faces. Normals are taken in
// address order: x = 1.1 fails against the one at 192, the fifth, while z = -0.1 fails at the
// first.
TEST_F(HexahedronTest, SideTestStopsAtTheFirstNegativeFace) {
    struct Case {
        Vec3f p;
        uint32_t expected;
        size_t dots;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 1, 6},
        {{1, 1, 1}, 1, 6},
        {{0.5f, 0.5f, -0.1f}, 0, 1},
        {{1.1f, 0.5f, 0.5f}, 0, 5},
    };
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            CallRecorder dots(gva::Vec3Dot, 2);
            put_point(kRecA, c.p);
            EXPECT_EQ(answer(gva::GeomSideTest, {kRecA, kBox}), c.expected) << c.p[0] << ", " << c.p[2];
            EXPECT_EQ(dots.count(), c.dots) << c.p[0] << ", " << c.p[2];
            ASSERT_GE(dots.count(), 1u);
            EXPECT_EQ(dots.calls()[0].args[1], kBox + 128u);  // the first face tested
            EXPECT_EQ(dots.calls()[0].return_va, gva::GeomSideTest);
        }
    }
}

// Only a dot below zero rejects, and a NaN never compares below zero.
TEST_F(HexahedronTest, NaNDotsAndZeroNormalsPass) {
    put_point(kRecA, {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f});
    EXPECT_EQ(answer(gva::GeomSideTest, {kRecA, kBox}), 1u);
    // Clears all six 16-byte normals; every dot is then 0, so even a distant point passes.
    test_guest_clear(kBox + 128, 96);
    put_point(kRecA, {-50, 80, 3});
    EXPECT_EQ(answer(gva::GeomSideTest, {kRecA, kBox}), 1u);
}
}  // namespace
