// The sphere test against the stored planes.
#include <limits>

#include "tests/title/engine/view_fixture.h"

using namespace engine_test;
using namespace view_test;

namespace {
constexpr GuestVa kView = kScratch + 0x7000, kSphere = kScratch + 0x7400;
// Both a NaN centre and a NaN radius end in 2 in the table below, because comparisons with NaN are
// false.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Bytes +16 to +19 of the 20-byte record stay as they were.
void put_plane(unsigned i, std::array<float, 3> n, float d) {
    const GuestVa p = kView + kPlanes + 20 * i;
    for (unsigned c = 0; c < 3; ++c) set_f(p + 4 * c, n[c]);
    set_f(p + 12, d);
}

// The box |x|, |y|, |z| <= 1 in the planes' order: far, near, left, top, right, bottom.
void put_unit_box() {
    put_plane(0, {0, 0, 1}, 1);
    put_plane(1, {0, 0, -1}, 1);
    put_plane(2, {-1, 0, 0}, 1);
    put_plane(3, {0, 1, 0}, 1);
    put_plane(4, {1, 0, 0}, 1);
    put_plane(5, {0, -1, 0}, 1);
}

// Answers 0 when a plane rejects the sphere, 1 when it crosses one and 2 when it is wholly inside.
uint32_t test_sphere(std::array<float, 4> s) {
    for (unsigned c = 0; c < 4; ++c) set_f(kSphere + 4 * c, s[c]);
    return call_guest(gva::EngViewTestSphere, {kView, kSphere});
}

// With s = n . c - d, the table expects rejection for s > r and crossing for s > -r, both strict:
// z = 1.5 gives s = 0.5 = r and answer 1, z = 0.5 gives s = -0.5 = -r and answer 2.
TEST_F(ViewTest, SphereTest) {
    put_unit_box();
    const struct {
        const char* name;
        std::array<float, 4> sphere;
        uint32_t expect;
    } cases[] = {
        {"inside", {0, 0, 0, 0.5f}, 2},
        {"distance exactly r outside the far plane", {0, 0, 1.5f, 0.5f}, 1},
        {"distance exactly -r inside the far plane", {0, 0, 0.5f, 0.5f}, 2},
        {"beyond the far plane", {0, 0, 2, 0.5f}, 0},
        {"crossing the far plane, beyond the right one", {2.5f, 0, 1.2f, 1}, 0},
        {"crossing the bottom plane only", {0, -1.2f, 0, 0.5f}, 1},
        {"beyond the bottom plane", {0, -2, 0, 0.5f}, 0},
        {"NaN radius", {5, 5, 5, kNaN}, 2},
        {"NaN centre", {kNaN, 0, 9, 0.5f}, 2},
        {"radius 0 on a face", {1, 0, 0, 0}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(test_sphere(c.sphere), c.expect) << c.name;
}

TEST_F(ViewTest, SphereRejectedByTheFarPlaneStopsThere) {
    put_unit_box();
    // With NaN in planes 1 to 5 the far plane alone can decide: z = 3 gives 3 - 1 = 2 > 1, so 0,
    // and the origin gives -1 = -r, so 2.
    for (unsigned i = 1; i < 6; ++i) put_plane(i, {kNaN, kNaN, kNaN}, kNaN);
    EXPECT_EQ(test_sphere({0, 0, 3, 1}), 0u);
    EXPECT_EQ(test_sphere({0, 0, 0, 1}), 2u) << "NaN planes reject nothing and mark nothing";
}
}  // namespace
