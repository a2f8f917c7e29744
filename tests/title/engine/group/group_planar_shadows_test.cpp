// A member's planar shadows: the per-entry states, the projection onto the ground plane, and the
// node-shadow callback's change of frame.
#include <array>
#include <cstdio>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/title/engine/group/group_model_draw_fixture.h"
#include "title/engine/upper/group/group_names.h"

using namespace engine_test;
using namespace group_draw_test;
using namespace eng_group_draw;
using namespace eng_group_view;

namespace {
using Vec3 = std::array<float, 3>;
constexpr GuestVa kTransform = kScratch + 0xA800;
// Guest addresses of the two constants in the darkness formula. SetUp stores known values there,
// so the expected colours can be worked out by hand.
constexpr GuestVa kDarknessScale = 0x2313B0, kDarknessOffset = 0x23120C;

GuestVa drawn() { return group_view_test::member(0); }
void put(GuestVa va, const Vec3& v) {
    for (uint32_t c = 0; c < 3; ++c) storef32(va + 4 * c, v[c]);
}
Vec3 get(GuestVa va) { return {float(loadf32(va)), float(loadf32(va + 4)), float(loadf32(va + 8))}; }
void identity(GuestVa m) {
    guest::HostRoutine rt;
    // Indices 0, 5, 10 and 15 are the multiples of five below sixteen, which is the diagonal of a
    // 4x4 matrix.
    for (uint32_t k = 0; k < 16; ++k) storef32(m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
}

// Draws one member's shadows directly, without the callback or the pass around them. The transform
// is the identity, so the constants a draw uploads are the bare shadow matrix.
class GroupShadowTest : public GroupPassTest {
protected:
    void SetUp() override {
        GroupPassTest::SetUp();
        storef32(kDarknessScale, 200.0f);
        storef32(kDarknessOffset, 0.5f);
        identity(kTransform);
    }
    void draw() {
        run_step([] {
            guest::HostRoutine rt;
            // The draw is handed the address of the local plane, so a test that uses this helper
            // has to fill the local fields and not the world ones.
            guest::group::draw_member_shadow(rt, drawn() + kLocalNormal, kTransform, kHeader, 0x10, kSelf);
        });
    }
};

TEST_F(GroupShadowTest, EachEntrySetsItsNumberAndDarknessThenDraws) {
    // Darkness 0.5 + 200 w, cut toward zero, its low byte in bits 24-31.
    const float weights[4] = {0.5f, 1.0f, 1.3f, -0.01f};
    // 0.5 gives 100.5, cut to 100 (0x64), and 1.0 gives 200 (0xC8). 1.3 gives 260 (0x104), of
    // which only 0x04 is kept. -0.01 gives -1.5, cut to -1, whose low byte is 0xFF.
    const uint32_t colours[4] = {0x64000000, 0xC8000000, 0x04000000, 0xFF000000};
    store32(drawn() + kShadowCount, 4);
    for (uint32_t i = 0; i < 4; ++i) storef32(drawn() + kLightWords + 4 * i, weights[i]);
    draw();
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < 4; ++i) {
        char colour[16];
        // %X prints no leading zeros, so 0x04000000 is expected as 4000000.
        std::snprintf(colour, sizeof colour, "%X", colours[i]);
        expected.insert(expected.end(), {"lib(82," + std::string(colour) + ")", "eng(1A," + std::to_string(i + 1) + ")",
                                         "const(5C)x4"});
    }
    EXPECT_EQ(events(), expected);
}

TEST_F(GroupShadowTest, MatrixFlattensPointsOntoThePlaneAlongTheEntryDirection) {
    // With the diagonal term 1 and N . L = 1 the matrix maps X to X - L ((N . X) - d).
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    store32(drawn() + kShadowCount, 1);
    for (int trial = 0; trial < 20; ++trial) {
        Vec3 n{u(rng), 1.5f + u(rng), u(rng)}, p{5 * u(rng), 5 * u(rng), 5 * u(rng)}, v{u(rng), 2.0f, u(rng)};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& x : n) x /= len;
        const float nv = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
        // Dividing by N . V is what makes N . L equal 1. With n = (0, 1, 0) and v = (0.5, 2, 0),
        // nv is 2 and l becomes (0.25, 1, 0).
        Vec3 l{v[0] / nv, v[1] / nv, v[2] / nv};
        put(drawn() + kLocalNormal, n);
        put(drawn() + kLocalPoint, p);
        put(drawn() + kProjections, l);
        // Empties the recorded constants so that each trial reads what its own draw uploaded.
        registers.clear();
        draw();
        const double d = double(p[0]) * n[0] + double(p[1]) * n[1] + double(p[2]) * n[2];
        for (int k = 0; k < 5; ++k) {
            const double x[3] = {10.0 * u(rng), 10.0 * u(rng), 10.0 * u(rng)};
            double y[3];
            for (int r = 0; r < 3; ++r) {
                // Constants 92 to 95 are the 5C to 5F of the first test. Each holds one matrix
                // row, applied to (x, 1), so its fourth component is the translation.
                const auto& row = registers[92 + r];
                y[r] = row[0] * x[0] + row[1] * x[1] + row[2] * x[2] + row[3];
            }
            const auto& w = registers[95];
            // W has to stay 1, because the checks below use y without dividing by it.
            EXPECT_NEAR(w[0] * x[0] + w[1] * x[1] + w[2] * x[2] + w[3], 1.0, 1e-6);
            EXPECT_NEAR(n[0] * y[0] + n[1] * y[1] + n[2] * y[2], d, 1e-3) << "on the plane";
            // Signed distance of x from the plane. As N . L is 1, taking t times L away lowers N .
            // x by exactly t, which leaves d.
            const double t = n[0] * x[0] + n[1] * x[1] + n[2] * x[2] - d;
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(y[r], x[r] - l[r] * t, 1e-3) << "along L";
        }
    }
}

TEST_F(GroupShadowTest, MemberWithoutShadowsChangesNothing) {
    guest::HostRoutine rt;
    // Counts the world-matrix requests, to show that the callback gives up before it does any
    // matrix work.
    ScopedFake world(gva::EngNodeGetWorldMatrix, [] { ret(); });
    draw();
    run_step([] {
        guest::HostRoutine rt;
        guest::group::draw_shadow_pass(rt, kHeader, 0x10, kTransform, kSelf);
    });
    call_guest_v(gva::EngGroupRenderNodeShadow, {kHeader, kModel, 1, 0x10});
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(world.calls(), 0u) << "no matrix is computed";
}

struct FrameCase {
    const char* name;
    uint32_t matrix_flags;
    Vec3 local_projection;  // what the draw sees for the world projection (0.5, 1, 0)
};

TEST_F(GroupShadowTest, NodeShadowDrawsInTheModelFrameAndRestoresTheRecord) {
    // The model's node scales by 2 and moves by (1, 0, 0). Normal and point go through the exact
    // inverse; the projection vectors through the orthonormalised one unless the node's matrix
    // says it is orthonormal already.
    const FrameCase cases[] = {{"scaled matrix", 0, {0.5f, 1.0f, 0.0f}}, {"orthonormal flag", 3, {0.25f, 0.5f, 0.0f}}};
    for (const FrameCase& c : cases) {
        events().clear();
        const GuestVa node = group_view_test::member_node(0);
        place(node, 1, 0, 0, 2);
        store32(node + 80 + 12, c.matrix_flags);
        const GuestVa m = drawn();
        store32(m + kShadowCount, 1);
        put(m + kWorldNormal, {0, 3, 0});
        put(m + kWorldPoint, {0, 0, 0});
        put(m + kDirections, {0.5f, 1, 0});
        // Three different marker values, so a field that is not restored, or is restored from the
        // wrong one, shows up.
        const Vec3 before_normal{9, 9, 9}, before_point{8, 8, 8}, before_projection{7, 7, 7};
        put(m + kLocalNormal, before_normal);
        put(m + kLocalPoint, before_point);
        put(m + kProjections, before_projection);
        std::vector<Vec3> seen;
        // The local fields hold the model-frame values only while the draw runs, so they are
        // sampled from inside a call the draw makes.
        ScopedFake state(gva::EngSetRenderState, [&] {
            seen = {get(m + kLocalNormal), get(m + kLocalPoint), get(m + kProjections)};
            ret();
        });
        call_guest_v(gva::EngGroupRenderNodeShadow, {kHeader, kModel, 1, 0x10});
        ASSERT_EQ(seen.size(), 3u) << c.name;
        // The world normal has length 3 and the node scales by 2, so a unit result shows that the
        // normal is rescaled after the change of frame.
        EXPECT_EQ(seen[0], (Vec3{0, 1, 0})) << c.name;
        // The inverse takes the world origin to (0 - 1) / 2 = -0.5 on x.
        EXPECT_EQ(seen[1], (Vec3{-0.5f, 0, 0})) << c.name;
        EXPECT_EQ(seen[2], c.local_projection) << c.name;
        EXPECT_EQ(events().front(), "stream(0,B0F000,28)") << c.name;
        EXPECT_EQ(get(m + kLocalNormal), before_normal) << c.name;
        EXPECT_EQ(get(m + kLocalPoint), before_point) << c.name;
        EXPECT_EQ(get(m + kProjections), before_projection) << c.name;
    }
}
}  // namespace
