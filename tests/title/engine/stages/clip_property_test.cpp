// Random triangles through the clipping stage under both projections and both precision
// controls: what clipping makes lies in the view volume, every index names a vertex, the counts
// agree, and the edge records log the new vertices in the order they were made.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "tests/title/engine/stages/clip_stage_fixture.h"

using namespace stage_test;
using namespace clip_test;

// Clips 300 unconnected triangles for each pairing of projection and control word, then reads the
// guest arrays back. Source vertices take indices 0 to 899, so an index of 900 or higher belongs
// to a vertex made by clipping. One generator with a fixed seed feeds all four runs, so each run
// gets different triangles, yet a failure can be repeated.
TEST_F(ClipStageTest, RandomTrianglesClipIntoTheViewVolume) {
    constexpr uint32_t kTriangles = 300;
    std::mt19937 rng(2024);
    // Each range overshoots its bounds on both sides: depth passes 0.5 and 10, side passes 0 and
    // 1, and wide serves perspective, where the upper bound is z itself.
    std::uniform_real_distribution<float> depth(-2, 14), side(-1, 2), wide(-4, 14);
    for (bool perspective : {false, true}) {
        // The x87 precision field is 53 bits in 0x027F and 24 bits in 0x007F.
        for (uint16_t control : {0x027F, 0x007F}) {
            SCOPED_TRACE(testing::Message() << "perspective " << perspective << " control " << control);
            std::vector<Vtx> vs;
            std::vector<Tri> ts;
            for (uint32_t t = 0; t < kTriangles; ++t) {
                for (uint32_t k = 0; k < 3; ++k)
                    vs.push_back(perspective ? Vtx{wide(rng), wide(rng), depth(rng)} : Vtx{side(rng), side(rng), depth(rng)});
                ts.push_back({static_cast<uint16_t>(3 * t), static_cast<uint16_t>(3 * t + 1), static_cast<uint16_t>(3 * t + 2)});
            }
            batch(vs, ts, perspective);
            cpu.x87_control = control;
            ASSERT_EQ(clip(perspective), 1u);

            const uint32_t original = 3 * kTriangles, vertices = vertex_count();
            EXPECT_EQ(triangle_count(), load32(rec(2) + 16) / 3);
            EXPECT_EQ(load32(rec(2) + 16) % 3, 0u);
            EXPECT_EQ(load32(rec(1) + 16), vertices);
            // A vertex made on one plane can be cut off by a later one and stay in the array
            // unused, so only vertices named by the final list are held to the volume.
            std::set<uint32_t> used;
            for (const Tri& t : list())
                for (uint16_t i : t) {
                    ASSERT_LT(i, vertices);
                    used.insert(i);
                }
            unsigned checked = 0;
            for (uint32_t i : used) {
                if (i < original) continue;
                const float x = f32(view_vertex(i)), y = f32(view_vertex(i) + 4), z = f32(view_vertex(i) + 8);
                // The tolerance grows with depth, to about 0.0011 at z = 10.
                const float eps = 1e-4f * (1 + std::fabs(z)), high = perspective ? z : 1.0f;
                EXPECT_GE(z, 0.5f - eps) << i;
                EXPECT_LE(z, 10.0f + eps) << i;
                EXPECT_GE(x, -eps) << i;
                EXPECT_LE(x, high + eps) << i;
                EXPECT_GE(y, -eps) << i;
                EXPECT_LE(y, high + eps) << i;
                ++checked;
            }
            EXPECT_GT(checked, 50u) << "enough clipped vertices to say something";

            ASSERT_EQ(load32(rec(5) + 16), vertices - original);
            for (uint32_t k = 0; k < vertices - original; ++k) {
                const GuestVa r = kEdges + 12 * k;
                EXPECT_EQ(load16(r), original + k);
                // Both ends must be older than the vertex made from them: record 0 makes vertex
                // 900 and may name only 0 to 899.
                EXPECT_LT(load16(r + 2), original + k);
                EXPECT_LT(load16(r + 4), original + k);
                const float t = f32(r + 8);
                EXPECT_GE(t, 0.0f);
                EXPECT_LE(t, 1.0f);
            }
        }
    }
}
