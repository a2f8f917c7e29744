#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/effect_draw_fixture.h"

using namespace effects;
using namespace effects_test;
using namespace draw_test;

namespace {
struct Builder {
    const char* name;
    GuestVa fn;
    uint32_t n;  // records a particle
    bool screen;
};
constexpr Builder kWorldQuads{"world quads", gva::DrawEffectQuads, 6, false},
    kWorldLines{"world lines", gva::DrawEffectLines, 2, false},
    kWorldPoints{"world points", gva::DrawEffectPoints, 1, false},
    kScreenQuads{"screen quads", gva::DrawScreenEffectQuads, 6, true},
    kScreenLines{"screen lines", gva::DrawScreenEffectLines, 2, true},
    kScreenPoints{"screen points", gva::DrawScreenEffectPoints, 1, true};
constexpr Builder kBuilders[] = {kWorldQuads, kWorldLines, kWorldPoints, kScreenQuads, kScreenLines, kScreenPoints};

struct Particle {
    Vec3 pos;
    Vec3 vel{0, 0, 0};
    float size = 1;
    int16_t angle = 0;
};

constexpr uint32_t kColour = 0x80FF1000;  // the fixture's alpha 128, red 255, green 16, blue 0

// The builders over groups of their own, the pass opened. The screen factors here come out
// whole: 640 / 64 = 10 and 448 / 32 = 14 a unit of size; the world ones are c1 = 0.5 times the
// frame (320 and 224 a unit of size times rhw).
class EffectBuilderTest : public EffectDrawTest {
protected:
    void SetUp() override {
        EffectDrawTest::SetUp();
        guest_store<float>(kScreenWidthK, 1.0f / 64);
        guest_store<float>(kScreenHeightK, 1.0f / 32);
        begin_quietly();
    }
    // A group whose chain holds the particles in the order given.
    GuestVa group_of(const Builder& b, std::initializer_list<Particle> particles) {
        const GuestVa g = draw_group(0, b.screen ? kFlagScreen : 0);
        for (auto it = std::rbegin(particles); it != std::rend(particles); ++it)
            add_particle(g, it->pos, it->size, it->angle, it->vel);
        return g;
    }
    // The records the builder writes for these particles, from a buffer seeded as the pass seeds it.
    std::vector<Vertex> build(const Builder& b, std::initializer_list<Particle> particles) {
        const GuestVa g = group_of(b, particles);
        const GuestVa buffer = seeded_buffer(g, b.n);
        const uint32_t count = call_guest(b.fn, {g, buffer});
        return vertices_at(buffer, count);
    }
};

// A point is culled by the view's depth range (its planes pass) and by the frame (its edges
// pass), in world and screen space alike.
TEST_F(EffectBuilderTest, PointsAreCulledAtTheViewAndTheFrame) {
    const float below_near = std::nextafter(kNear, 0.0f), beyond_far = std::nextafter(kFar, 1000.0f),
                beyond_one = std::nextafter(1.0f, 2.0f), beyond_16 = std::nextafter(16.0f, 32.0f);
    struct Case {
        const Builder& b;
        Vec3 pos;
        bool drawn;
    } cases[] = {
        {kWorldPoints, {5, 5, kNear}, true},
        {kWorldPoints, {50, 50, kFar}, true},
        {kWorldPoints, {4, 4, below_near}, false},
        {kWorldPoints, {50, 50, beyond_far}, false},
        {kWorldPoints, {16, 8, 16}, true},  // sx = W
        {kWorldPoints, {beyond_16, 8, 16}, false},
        {kWorldPoints, {8, 16, 16}, true},  // sy = 448
        {kWorldPoints, {8, beyond_16, 16}, false},
        {kWorldPoints, {-0.001f, 8, 16}, false},
        {kScreenPoints, {1, 0.5f, 0}, true},
        {kScreenPoints, {beyond_one, 0.5f, 0}, false},
        {kScreenPoints, {0.5f, 1, 0}, true},
        {kScreenPoints, {0.5f, beyond_one, 0}, false},
        {kScreenPoints, {0, 0, 0}, true},
        {kScreenPoints, {-1e-6f, 0.5f, 0}, false},
        {kScreenPoints, {0.5f, -1e-6f, 0}, false},
        {kScreenPoints, {0.5f, 0.5f, -1e9f}, true},  // z is not used on the screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(build(c.b, {{c.pos}}).size(), c.drawn ? 1u : 0u)
            << c.b.name << " " << c.pos[0] << " " << c.pos[1] << " " << c.pos[2];
}

// World: rhw = c0 / depth (c0 = 1 here), x and y scaled by the frame, the depth through the view's
// scale and shift; screen: the view's shift and rhw 1. The colour's alpha is the top byte.
TEST_F(EffectBuilderTest, PointRecords) {
    const GuestVa g = draw_group(0);
    add_particle(g, {8, 4, 16}, 1, 0, {}, {1, 2, 3, 255});
    const GuestVa buffer = seeded_buffer(g, 1);
    ASSERT_EQ(call_guest(gva::DrawEffectPoints, {g, buffer}), 1u);
    EXPECT_EQ(vertices_at(buffer, 1)[0], (Vertex{320, 112, 0.0625f * kDepthScale + kDepthShift, 0.0625f, 0xFF010203, 0, 0}));

    store16(kSurface + kSurfaceOffsetX, 16);
    store16(kSurface + kSurfaceOffsetY, static_cast<uint16_t>(-8));
    EXPECT_EQ(build(kScreenPoints, {{{0.25f, 0.5f, 7}}}), (std::vector<Vertex>{{176, 216, kDepthShift, 1, kColour, 0, 0}}));
}

// A line runs from the position back along the velocity and is drawn only when both ends pass;
// both its records take the depth and rhw of the trailing end. Expected records are put together
// from the point builder's records of the two ends.
TEST_F(EffectBuilderTest, ALineNeedsBothEnds) {
    struct Case {
        const Builder& b;
        Vec3 pos, vel;
        bool drawn;
    } cases[] = {
        {kWorldLines, {8, 4, 32}, {4, 2, 16}, true},
        {kWorldLines, {8, 4, 32}, {7, 3, 28}, false},     // the trailing end behind the near plane
        {kWorldLines, {8, 4, 32}, {-8, -4, -80}, false},  // ... beyond the far plane
        {kWorldLines, {4, 2, 8}, {-4, -2, -8}, false},    // the leading end behind the near plane
        {kWorldLines, {8, 4, 16}, {-16, 0, 0}, false},    // the trailing end off the frame
        {kScreenLines, {0.5f, 0.5f, 0}, {0.25f, 0.125f, 0}, true},
        {kScreenLines, {0.5f, 0.5f, 3}, {0.25f, 0.125f, 99}, true},  // z unused
        {kScreenLines, {0.5f, 0.5f, 0}, {0.75f, 0, 0}, false},
        {kScreenLines, {1.5f, 0.5f, 0}, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const std::vector<Vertex> line = build(c.b, {{c.pos, c.vel}});
        if (!c.drawn) {
            EXPECT_TRUE(line.empty()) << c.b.name << " " << c.pos[0] << " " << c.vel[0];
            continue;
        }
        const Vec3 tail{c.pos[0] - c.vel[0], c.pos[1] - c.vel[1], c.pos[2] - c.vel[2]};
        const std::vector<Vertex> ends = build(c.b.screen ? kScreenPoints : kWorldPoints, {{c.pos}, {tail}});
        ASSERT_EQ(ends.size(), 2u);
        const Vertex head{ends[0].x, ends[0].y, ends[1].z, ends[1].rhw, kColour, 0, 0};
        ASSERT_EQ(line.size(), 2u) << c.b.name;
        EXPECT_EQ(line[0], head) << c.b.name;
        EXPECT_EQ(line[1], ends[1]) << c.b.name;
    }
}

// An unrotated quad: corner terms hx K and hy K (K = 0.75), corners 1 2 3 3 2 4 with the frame
// record's u and v, the quad's depth, rhw and colour on every record.
TEST_F(EffectBuilderTest, QuadRecords) {
    const auto quad = [](float cx, float cy, float a, float c, float z, float rhw) {
        const Vertex corner[4] = {{cx - a, cy - c, z, rhw, kColour, 0.125f, 0.25f},
                                  {cx + a, cy - c, z, rhw, kColour, 0.875f, 0.25f},
                                  {cx - a, cy + c, z, rhw, kColour, 0.125f, 0.75f},
                                  {cx + a, cy + c, z, rhw, kColour, 0.875f, 0.75f}};
        return std::vector<Vertex>{corner[0], corner[1], corner[2], corner[2], corner[1], corner[3]};
    };
    // Screen: size 2 gives hx 20, hy 28; depth 0, rhw 1.
    EXPECT_EQ(build(kScreenQuads, {{{0.5f, 0.5f, 0}, {}, 2}}), quad(320, 224, 15, 21, 0, 1));
    // World at depth 16: rhw 1/16, size 4 gives s = 0.25, hx 80, hy 56.
    EXPECT_EQ(build(kWorldQuads, {{{8, 4, 16}, {}, 4}}), quad(320, 112, 60, 42, 0.0625f * kDepthScale + kDepthShift, 0.0625f));
}

// A rotated quad: SinCosInt of angle - 225 gives A = hx cos, B = hx sin, C = hy cos, D = hy sin;
// corners (cx - A, cy - D), (cx + B, cy - C), (cx - B, cy + C), (cx + A, cy + D). Angle 225 is
// rotated by 0, which is not the unrotated quad of angle 0.
TEST_F(EffectBuilderTest, RotatedQuadCorners) {
    for (int16_t angle : {300, 225, 100, -3000}) {
        const std::vector<Vertex> r = build(kScreenQuads, {{{0.5f, 0.5f, 0}, {}, 2, angle}});
        ASSERT_EQ(r.size(), 6u) << angle;
        const auto [s, c] = sin_cos(static_cast<uint32_t>(angle - 225));
        const float hx = 20, hy = 28, a = hx * c, b = hx * s, cc = hy * c, d = hy * s;
        const float xs[4] = {320 - a, 320 + b, 320 - b, 320 + a}, ys[4] = {224 - d, 224 - cc, 224 + cc, 224 + d};
        const int order[6] = {0, 1, 2, 2, 1, 3};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(r[k].x, xs[order[k]]) << angle << " " << k;
            EXPECT_EQ(r[k].y, ys[order[k]]) << angle << " " << k;
        }
    }
}

// The overlap test: a quad is kept while any of it may reach the frame, by hx and hy whatever the
// rotation, and then drawn whole, its off-frame corners included.
TEST_F(EffectBuilderTest, AQuadOverlappingTheFrameIsDrawnWhole) {
    struct Case {
        const Builder& b;
        Vec3 pos;
        int16_t angle;
        bool drawn;
    } cases[] = {
        // Screen, size 2: hx 20, hy 28.
        {kScreenQuads, {-1.0f / 32, 0.5f, 0}, 0, true},  // cx + hx = 0
        {kScreenQuads, {-0.0325f, 0.5f, 0}, 0, false},
        {kScreenQuads, {-1.0f / 32, 0.5f, 0}, 300, true},
        {kScreenQuads, {1 + 1.0f / 32, 0.5f, 0}, 0, true},  // cx - hx = W
        {kScreenQuads, {1.0325f, 0.5f, 0}, 0, false},
        {kScreenQuads, {0.5f, -0.0625f, 0}, 0, true},  // cy + hy = 0
        {kScreenQuads, {0.5f, -0.07f, 0}, 0, false},
        {kScreenQuads, {0.5f, 1.0625f, 0}, 0, true},  // cy - hy = 448
        {kScreenQuads, {0.5f, 1.07f, 0}, 0, false},
        // World at depth 16, size 2: hx 40, hy 28.
        {kWorldQuads, {-1, 4, 16}, 0, true},  // cx = -40
        {kWorldQuads, {-1.25f, 4, 16}, 0, false},
        {kWorldQuads, {8, -1, 16}, 0, true},  // cy + hy = 0
        {kWorldQuads, {8, -1.25f, 16}, 0, false},
        {kWorldQuads, {8, 4, 9}, 0, false},  // behind the near plane
    };
    for (const Case& c : cases) {
        const std::vector<Vertex> r = build(c.b, {{c.pos, {}, 2, c.angle}});
        ASSERT_EQ(r.size(), c.drawn ? 6u : 0u) << c.b.name << " " << c.pos[0] << " " << c.pos[1];
        if (c.drawn) {
            float lo_x = r[0].x, lo_y = r[0].y, hi_x = r[0].x, hi_y = r[0].y;
            for (const Vertex& v : r) {
                lo_x = std::min(lo_x, v.x), hi_x = std::max(hi_x, v.x);
                lo_y = std::min(lo_y, v.y), hi_y = std::max(hi_y, v.y);
            }
            const float fx = c.b.screen ? c.pos[0] : c.pos[0] / c.pos[2], fy = c.b.screen ? c.pos[1] : c.pos[1] / c.pos[2];
            if (fx < 0 || fx > 1) {
                EXPECT_TRUE(lo_x < 0 || hi_x > kWidth) << c.pos[0];
            }
            if (fy < 0 || fy > 1) {
                EXPECT_TRUE(lo_y < 0 || hi_y > 448) << c.pos[1];
            }
        }
    }
}

// A particle left out leaves no gap: the third's records follow the first's, as each builder
// writes them for that particle alone.
TEST_F(EffectBuilderTest, RecordsArePackedPastADroppedParticle) {
    for (const Builder& b : kBuilders) {
        const Particle first = b.screen ? Particle{{0.25f, 0.5f, 0}, {0.125f, 0.125f, 0}}
                                        : Particle{{8, 4, 16}, {1, 1, 4}},
                       off = b.screen ? Particle{{1.5f, 0.5f, 0}, {0.125f, 0.125f, 0}}
                                      : Particle{{40, 4, 16}, {1, 1, 4}},
                       third = b.screen ? Particle{{0.75f, 0.25f, 0}, {0.125f, 0.125f, 0}, 3, 300}
                                        : Particle{{4, 8, 32}, {1, 1, 4}, 3, 300};
        const std::vector<Vertex> all = build(b, {first, off, third});
        std::vector<Vertex> expected = build(b, {first});
        const std::vector<Vertex> alone = build(b, {third});
        ASSERT_EQ(expected.size(), b.n) << b.name;
        ASSERT_EQ(alone.size(), b.n) << b.name;
        expected.insert(expected.end(), alone.begin(), alone.end());
        EXPECT_EQ(all, expected) << b.name;
    }
}

// Every builder against its placement formulas worked in double precision, under both precision
// controls, over a turned and moved view, a surface with offsets, window factors and a c0 of
// their own: within a few single-precision roundings.
class EffectBuilderRoundingTest : public EffectBuilderTest, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr float kC0 = 1.7f, kWinX = 0.83f, kWinY = 1.17f;
    static constexpr float kMatrix[4][3] = {{0.8f, 0.1f, -0.6f}, {0.05f, 0.97f, 0.2f}, {0.6f, -0.15f, 0.8f},
                                            {1.3f, 9.3f, 31.4f}};
    static constexpr int16_t kOffsetX = 17, kOffsetY = -9;
    void SetUp() override {
        EffectBuilderTest::SetUp();
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 3; ++c) guest_store<float>(kView + 32 + 16 * r + 4 * c, kMatrix[r][c]);
        guest_store<float>(kView + 112, kWinX);
        guest_store<float>(kView + 116, kWinY);
        guest_store<float>(0x2311C8, kC0);
        store16(kSurface + kSurfaceOffsetX, static_cast<uint16_t>(kOffsetX));
        store16(kSurface + kSurfaceOffsetY, static_cast<uint16_t>(kOffsetY));
        cpu.x87_control = GetParam() ? kPcSingle : kPcDouble;
        begin_quietly();
    }
    struct Head {
        double x, y, z, rhw;
    };
    static Head world(const Vec3& p) {
        double q[3];
        for (int c = 0; c < 3; ++c)
            q[c] = p[0] * double(kMatrix[0][c]) + p[1] * double(kMatrix[1][c]) + p[2] * double(kMatrix[2][c]) +
                   kMatrix[3][c];
        const double rhw = kC0 / q[2];
        return {kWidth * (q[0] * rhw) + kOffsetX, 448.0 * (q[1] * rhw) + kOffsetY, rhw * kDepthScale + kDepthShift, rhw};
    }
    static Head screen(const Vec3& p) { return {kWidth * p[0] + kOffsetX, 448.0 * p[1] + kOffsetY, kDepthShift, 1}; }
    static void expect_near(float got, double want, const char* what) {
        EXPECT_LE(std::fabs(got - want), std::ldexp(std::fabs(want), -20)) << what << ": " << got << " for " << want;
    }
    static void expect_head(const Vertex& v, double x, double y, const Head& depth) {
        expect_near(v.x, x, "x");
        expect_near(v.y, y, "y");
        expect_near(v.z, depth.z, "depth");
        expect_near(v.rhw, depth.rhw, "rhw");
        EXPECT_EQ(v.colour, kColour);
    }
};

TEST_P(EffectBuilderRoundingTest, BuildersFollowTheirFormulas) {
    const Particle world_ones[] = {{{3.3f, 1.7f, 5.9f}, {0.31f, -0.27f, 2.9f}, 1.3f, 0},
                                   {{-7.1f, 4.6f, 22.3f}, {1.7f, 0.9f, -3.3f}, 0.7f, 300},
                                   {{2.2f, -1.9f, 11.7f}, {-0.4f, 0.6f, 1.1f}, 2.9f, -1234}};
    const Particle screen_ones[] = {{{0.37f, 0.61f, 0}, {0.031f, -0.027f, 0}, 1.3f, 0},
                                    {{0.83f, 0.29f, 0}, {0.17f, 0.09f, 0}, 0.7f, 300},
                                    {{0.11f, 0.77f, 0}, {-0.04f, 0.06f, 0}, 2.9f, -1234}};
    const double c1 = 0.5, world_fx = c1 * kWidth * kWinX, world_fy = c1 * 448.0 * kWinY,
                 screen_fx = (1.0 / 64) * kWidth * kWinX, screen_fy = (1.0 / 32) * 448.0 * kWinY, k = 0.75;
    for (const Builder& b : kBuilders) {
        const Particle* ps = b.screen ? screen_ones : world_ones;
        const std::vector<Vertex> r = build(b, {ps[0], ps[1], ps[2]});
        ASSERT_EQ(r.size(), 3 * b.n) << b.name;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << b.name << " particle " << i);
            const Particle& p = ps[i];
            const Head h = b.screen ? screen(p.pos) : world(p.pos);
            const Vertex* out = &r[b.n * i];
            if (b.n == 1) {
                expect_head(out[0], h.x, h.y, h);
            } else if (b.n == 2) {
                const Vec3 tail{p.pos[0] - p.vel[0], p.pos[1] - p.vel[1], b.screen ? 0 : p.pos[2] - p.vel[2]};
                const Head t = b.screen ? screen(tail) : world(tail);
                expect_head(out[0], h.x, h.y, t);
                expect_head(out[1], t.x, t.y, t);
            } else {
                const double s = b.screen ? p.size : p.size * h.rhw;
                const double hx = s * (b.screen ? screen_fx : world_fx), hy = s * (b.screen ? screen_fy : world_fy);
                double ta = hx * k, tb = hx * k, tc = hy * k, td = hy * k;
                if (p.angle != 0) {
                    const auto [sine, cosine] = sin_cos(static_cast<uint32_t>(p.angle - 225));
                    ta = hx * cosine, tb = hx * sine, tc = hy * cosine, td = hy * sine;
                }
                const double xs[4] = {h.x - ta, h.x + tb, h.x - tb, h.x + ta},
                             ys[4] = {h.y - td, h.y - tc, h.y + tc, h.y + td};
                const Head depth = b.screen ? Head{0, 0, 0, 1} : h;
                const int order[6] = {0, 1, 2, 2, 1, 3};
                for (int j = 0; j < 6; ++j) expect_head(out[j], xs[order[j]], ys[order[j]], depth);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, EffectBuilderRoundingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Single" : "Double"; });
}  // namespace
