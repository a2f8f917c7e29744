#include "tests/title/math/geom_fixture.h"

namespace {
class SphereCapsuleTest : public GeomTest {};

TEST_F(SphereCapsuleTest, ExactAndClippedTable) {
    struct Case {
        Vec3f centre;
        uint32_t exact, clipped;
    };
    const Case cases[] = {
        {{5, 2.5f, 0}, 1, 1},   {{5, 3.5f, 0}, 0, 0},    {{-2.5f, 0, 0}, 1, 0}, {{-1.5f, 1, 0}, 1, 1},
        {{-2.5f, 1, 0}, 1, 0},  {{12.9f, 0.5f, 0}, 1, 0}, {{14, 0, 0}, 0, 0},   {{-2.5f, 2.5f, 0}, 0, 0},
        {{11.5f, 1, 0}, 1, 1},  {{5, 0, -2.9f}, 1, 1},
    };
    put_capsule(kRecB, {0, 0, 0}, {10, 0, 0}, 1);
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_sphere(kRecA, c.centre, 2);
            EXPECT_EQ(answer(gva::SphereTouchesCapsule, {kRecA, kRecB}), c.exact) << c.centre[0] << ", " << c.centre[1];
            EXPECT_EQ(answer(gva::SphereTouchesCapsuleClipped, {kRecA, kRecB}), c.clipped)
                << c.centre[0] << ", " << c.centre[1];
        }
    }
}

TEST_F(SphereCapsuleTest, CapsuleWithCoincidentEndsTouchesEverySphere) {
    put_capsule(kRecB, {4, 4, 4}, {4, 4, 4}, 0.5f);
    put_sphere(kRecA, {-300, 20, 1}, 0.1f);
    EXPECT_EQ(answer(gva::SphereTouchesCapsule, {kRecA, kRecB}), 1u);
    EXPECT_EQ(answer(gva::SphereTouchesCapsuleClipped, {kRecA, kRecB}), 1u);
}
}  // namespace
