/*
 * Checks two guest routines that decide whether a sphere touches a capsule, one exact and one that
 * refuses some spheres beyond the capsule's ends. Each test writes the capsule once into one
 * record and rewrites the sphere in another before asking for answers. The last test covers the
 * exact routine alone, comparing its answers with and without a recorder on each callee.
 */
#include "tests/title/math/geom_fixture.h"
#include "title/math/math_names.h"

GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace {
class SphereCapsuleTest : public GeomTest {};

TEST_F(SphereCapsuleTest, ExactAndClippedTable) {
    struct Case {
        Vec3f centre;
        uint32_t exact, clipped;
    };
    // The radii add up to 3. A centre at (-2.5, 0, 0) is 2.5 from the nearer end, so the exact
    // test accepts it while the clipped one refuses. At (-1.5, 1, 0) both accept, and at (5, 3.5,
    // 0) both refuse.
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
    // The centre is about 304 away and the radii add up to 0.6, so the answer 1 comes from the
    // zero-length axis and not from closeness.
    put_sphere(kRecA, {-300, 20, 1}, 0.1f);
    EXPECT_EQ(answer(gva::SphereTouchesCapsule, {kRecA, kRecB}), 1u);
    EXPECT_EQ(answer(gva::SphereTouchesCapsuleClipped, {kRecA, kRecB}), 1u);
}
// Every call runs its callee's steps in place; a hook or fake at any callee is still called and
// the answers stay. (Vec3Copy only for an aliased cross product, which the test never forms.)
TEST_F(SphereCapsuleTest, ReachesEachCalleeAtItsAddress) {
    put_capsule(kRecB, {0, 0, 0}, {10, 0, 0}, 1);
    // With radius 2 these are a hit alongside, one past each end, a miss 4 beyond the far end, and
    // a centre lying on the axis itself.
    const Vec3f centres[] = {{5, 2.5f, 0}, {-2.5f, 1, 0}, {11.5f, 1, 0}, {14, 0, 0}, {5, 0, 0}};
    uint32_t alone[5];
    for (unsigned i = 0; i < 5; ++i) {
        put_sphere(kRecA, centres[i], 2);
        alone[i] = answer(gva::SphereTouchesCapsule, {kRecA, kRecB});
    }
    for (const GuestVa callee : {gva::Vec3Sub, gva::Vec3Cross, gva::Vec3Copy, gva::Vec3Dot, gva::Vec3Normalize,
                                 gva::InvSqrtFast, gva::IsNearZero}) {
        CallRecorder spy(callee, 2);
        for (unsigned i = 0; i < 5; ++i) {
            put_sphere(kRecA, centres[i], 2);
            EXPECT_EQ(answer(gva::SphereTouchesCapsule, {kRecA, kRecB}), alone[i]) << std::hex << callee << " " << i;
        }
        expect_called_from(spy, callee, gva::SphereTouchesCapsule);
    }
}
}  // namespace
