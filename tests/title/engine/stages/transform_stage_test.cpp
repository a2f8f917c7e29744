// The transform-and-project stage: view position, clip code, screen mapping, colours and
// texture coordinates per vertex, the batch's clip summary and the exit it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/title/engine/stages/stage_fixture.h"
#include "tests/title/engine/modest_bound_values.h"

// A typical test lays out source vertices, a batch and a view in guest memory, marks the set
// pending, calls one of the two transform routines and reads raw guest words back. Array storage
// comes from a faked allocator that hands out pre-filled buffers, so a field the stage leaves
// alone still shows the fill pattern. A run takes the pending set, so a test that loops has to
// mark it again before the next call. Expected values are worked out by hand, in host arithmetic,
// or on the host's own x87.
GUEST_EXTERN(EngTransformNodeBody, 0x1BB110)
GUEST_EXTERN(EngTransformParallel, 0x1BB15C)
GUEST_EXTERN(EngTransformPerspective, 0x1BBAB8)
GUEST_EXTERN(EngGetPipelineNodeDefA, 0x1BC42C)
GUEST_EXTERN(EngPipelineArrayAllocate, 0x1B6274)

using namespace stage_test;

namespace {
constexpr GuestVa kSource = kData, kBatch = kData + 0x8000, kViews = kData + 0x10000, kScreens = kData + 0x20000;
constexpr uint32_t kFillPattern = 0xA5A5A5A5;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The stage reads these from a 36-byte source record: position at 0, colour at 24, texture
// coordinates at 28 and 32.
struct Vertex {
    float x, y, z;
    uint32_t colour = 0;
    float u = 0, v = 0;
};

// A 40-byte view vertex holds the position at 0, the clip code byte at 12, four float colour
// channels from 16 and texture coordinates at 32 and 36.
GuestVa view_vertex(uint32_t i) { return kViews + 40 * i; }
// A 28-byte screen vertex holds x, y, depth and rhw as floats, then the packed colour at 16 and
// texture coordinates at 20 and 24.
GuestVa screen_vertex(uint32_t i) { return kScreens + 28 * i; }
}  // namespace

class TransformStageTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        // Slot s names record s, so the tests can speak of rec(0) to rec(3) as source, view,
        // screen and batch.
        for (uint32_t s = 0; s < 4; ++s) slot(s, static_cast<int32_t>(s));
        array(0, kSource, 36, 0, 64);
        array(3, kBatch, 208, 1, 1);
        fill(kBatch, 208, 0);
        // The matrix starts at batch offset 80 with 16-byte rows, so a step of 20 bytes walks its
        // diagonal.
        for (uint32_t r = 0; r < 4; ++r) storef32(kBatch + 80 + 20 * r, r < 3 ? 1.0f : 0.0f);  // identity
        storef32(kBatch + 80 + 60, 1.0f);
        // Two different markers in the summary words, OR at 180 and AND at 184, let a test prove
        // that a run ended before writing the summary.
        store32(kBatch + 180, 0xC1C1C1C1);
        store32(kBatch + 184, 0xC2C2C2C2);
        fill(kViews, 0x4000, kFillPattern);
        fill(kScreens, 0x4000, kFillPattern);
    }

    // Rewrites the batch's flags and vertex count along with the vertices, but neither the matrix
    // nor the pending state. The default flag 8 takes the colour from each vertex; flag 4 asks for
    // texture coordinates.
    void vertices(const std::vector<Vertex>& vs, uint32_t flags = 8) {
        for (uint32_t i = 0; i < vs.size(); ++i) {
            const GuestVa s = kSource + 36 * i;
            storef32(s + 0, vs[i].x);
            storef32(s + 4, vs[i].y);
            storef32(s + 8, vs[i].z);
            store32(s + 24, vs[i].colour);
            storef32(s + 28, vs[i].u);
            storef32(s + 32, vs[i].v);
        }
        store32(kBatch + 0, flags);
        store32(kBatch + 176, static_cast<uint32_t>(vs.size()));
    }
    uint32_t transform(bool perspective) {
        return call_guest(perspective ? gva::EngTransformPerspective : gva::EngTransformParallel, {kStage, kView});
    }
    static uint32_t code(uint32_t i) { return load8(view_vertex(i) + 12); }

    // Slots 1 and 2 get the test's pre-filled storage, so what the stage leaves alone shows.
    std::vector<std::string> allocations;
    // Set before the run to make the fake allocator hand back a record with a null data pointer.
    bool arena_full = false;
    // Stands in for the array allocator: it logs each request as "count x stride", and the stride
    // alone tells which buffer is wanted, 40 for view vertices and anything else for screen
    // vertices. It answers with the record's address even when the arena is full, so the null data
    // word is the only sign of failure.
    ScopedFake allocate{0x1B6274, [this] {
                            const GuestVa a = stack_arg32(0);
                            const uint32_t count = stack_arg32(1), stride = stack_arg32(2);
                            allocations.push_back(std::to_string(count) + "x" + std::to_string(stride));
                            const GuestVa data = arena_full ? 0 : stride == 40 ? kViews : kScreens;
                            store32(a + 4, data);
                            // Word 8 is the running cursor, which starts at the data and which the
                            // stage moves on; word 16 is the count in use, starting at zero.
                            store32(a + 8, data);
                            store32(a + 12, count);
                            store32(a + 16, 0);
                            store16(a + 0, load16(a) | 7);  // the test owns it: never freed or copied
                            store16(a + 2, static_cast<uint16_t>(stride));
                            answer_eax(a);
                            ret();
                        }};
};

// Parallel: x = 0.5 * 640 = 320, y = 0.25 * 480 = 120, rhw 1. Perspective: rhw = 1 / 2 = 0.5, so x
// = 1 * 0.5 * 640 = 320, y = 1 * 0.5 * 480 = 240 and depth = 0.5 * 0.75 + 0.125 = 0.5. These
// values are exact in a float, so both precisions must give the same words and plain equality is
// enough.
TEST_F(TransformStageTest, WorkedExamplesUnderBothPrecisions) {
    // 640 x 480 at the origin, near 0.05, far 10.
    const struct {
        bool perspective;
        float z_scale, z_shift;
        Vertex v;
        float rhw, x, y, depth;
    } cases[] = {
        {false, 1.0f, 0.0f, {0.5f, 0.25f, 1.0f}, 1.0f, 320, 120, 1.0f},
        {true, 0.75f, 0.125f, {1.0f, 1.0f, 2.0f}, 0.5f, 320, 240, 0.5f * 0.75f + 0.125f},  // w 0.5
    };
    // In the x87 control word 0x027F selects 53-bit and 0x007F 24-bit significands; both mask the
    // exceptions and round to nearest.
    for (uint16_t control : {0x027F, 0x007F}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << control << " " << c.perspective);
            view(c.perspective ? 1 : 2, 0.05f, 10.0f, c.z_scale, c.z_shift);
            // 3 marks the set as pending. The previous round's run took it, and without this store
            // the next one would find nothing to do.
            store32(kPipeline + 16, 3);
            vertices({c.v});
            cpu.x87_control = control;
            EXPECT_EQ(transform(c.perspective), 1u);
            EXPECT_EQ(code(0), 0u);
            EXPECT_EQ(f32(screen_vertex(0) + 0), c.x);
            EXPECT_EQ(f32(screen_vertex(0) + 4), c.y);
            EXPECT_EQ(f32(screen_vertex(0) + 8), c.depth);
            EXPECT_EQ(f32(screen_vertex(0) + 12), c.rhw);
        }
    }
}

// Near 0.05, far 10; the identity matrix puts each source position in view space unchanged.
TEST_F(TransformStageTest, ClipCodesAreStrictAndNaNSetsNoBit) {
    // Bits: 1 for x < 0, 2 for x beyond the right limit, 4 and 8 the same for y, 16 for z < near,
    // 32 for z > far. The limit is z under perspective and 1 under parallel, so (6, 1, 5) gives 2
    // while (5, 5, 5) gives 0. In (-1, NaN, -2) x is below 0 and also above z = -2, yet the code
    // is 1 + 16 = 17: once the left bit is set the right one is not added.
    struct Case {
        bool perspective;
        Vertex v;
        uint32_t code;
    } cases[] = {
        {true, {6, 1, 5}, 2},          {true, {-1, 1, 5}, 1},        {true, {-1, kNaN, -2}, 17},
        {true, {0, 0, 0.05f}, 0},      {true, {5, 5, 5}, 0},         {true, {1, 6, 5}, 8},
        {true, {1, -0.5f, 5}, 4},      {true, {1, 1, 10}, 0},        {true, {1, 1, 10.5f}, 32},
        {true, {kNaN, kNaN, kNaN}, 0}, {false, {1, 1, 1}, 0},        {false, {1.5f, 0.5f, 1}, 2},        {false, {kNaN, 0.5f, 1}, 0},  {false, {kNaN, 2, kNaN}, 8},
        {false, {0.5f, -1, 1}, 4},     {false, {0.5f, 1.25f, 1}, 8}, {false, {0.5f, 0.5f, 0.01f}, 16},
        {false, {-1, 0.5f, 20}, 33},   {false, {0, 0, 0.05f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perspective << " (" << c.v.x << ", " << c.v.y << ", " << c.v.z << ")");
        view(c.perspective ? 1 : 2);
        store32(kPipeline + 16, 3);
        // A NaN reaches its own axis only, through the matrix's translation (x·0 would spread it).
        Vertex v = c.v;
        float* axes[3] = {&v.x, &v.y, &v.z};
        for (uint32_t k = 0; k < 3; ++k) {
            // Offset 128 is the matrix's fourth row, 80 + 3 * 16. The source coordinate becomes 0
            // and the NaN is added last, to one component. Writing 0 for the other axes also
            // clears a NaN left by the case before.
            storef32(kBatch + 128 + 4 * k, std::isnan(*axes[k]) ? kNaN : 0.0f);
            if (std::isnan(*axes[k])) *axes[k] = 0;
        }
        vertices({v});
        transform(c.perspective);
        EXPECT_EQ(code(0), c.code);
        EXPECT_EQ(load8(view_vertex(0) + 13), 0xA5u) << "the bytes after the code are not written";
    }
}

// The summary is the OR and the AND of the vertices' clip codes. A nonzero AND means one plane has
// every vertex outside, and the stage leaves by exit 1; otherwise it takes exit 0. In the third
// case the codes are 16 and 1 + 8 + 16 = 25, so OR is 25, AND is 16 and the batch is dropped. In
// the second, 0 and 32 share no bit, so the batch goes on although one vertex is outside.
TEST_F(TransformStageTest, TheSummaryChoosesTheExit) {
    struct Case {
        std::vector<Vertex> vs;
        uint32_t clip_or, clip_and, exit;
    } cases[] = {
        {{{-1, 0.5f, 1}, {-2, 0.5f, 2}}, 1, 1, 1},            // all left of x = 0
        {{{0.5f, 0.5f, 1}, {0.5f, 0.5f, 20}}, 32, 0, 0},      // one beyond far
        {{{0.5f, 0.5f, 0.01f}, {-1, 2, 0.02f}}, 25, 16, 1},   // all below near
        {{{0.5f, 0.5f, 1}, {0.25f, 0.75f, 2}}, 0, 0, 0},      // all inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip_or);
        store32(kPipeline + 16, 3);
        // The log of exits grows across runs and must be emptied for the comparison below; the
        // allocation log is left to grow and is checked as a whole after the loop.
        exits.clear();
        vertices(c.vs);
        EXPECT_EQ(transform(false), 1u);
        EXPECT_EQ(load32(kBatch + 180), c.clip_or);
        EXPECT_EQ(load32(kBatch + 184), c.clip_and);
        EXPECT_EQ(exits, std::vector<uint32_t>{c.exit});
        EXPECT_EQ(load32(rec(1) + 16), c.vs.size());
        EXPECT_EQ(load32(rec(2) + 16), c.vs.size());
        EXPECT_EQ(load32(rec(1) + 8), kViews + 40 * c.vs.size()) << "cursor past the last vertex";
    }
    // Each run asks for the view array first and the screen array second, both sized by the
    // batch's vertex count.
    EXPECT_EQ(allocations, (std::vector<std::string>{"2x40", "2x28", "2x40", "2x28", "2x40", "2x28", "2x40", "2x28"}));
}

// x = -1 sets bit 1 and z = 20 beyond far 10 sets bit 32, hence 33. Such a vertex is not
// projected: depth and rhw are stored as zero, while the screen position and screen texture
// coordinates stay unwritten even though flag 4 is set.
TEST_F(TransformStageTest, AVertexOutsideGetsOnlyDepthRhwAndColour) {
    vertices({{-1, 0.5f, 20, 0x11223344, 0.25f, 0.75f}}, 8 | 4);
    transform(false);
    ASSERT_EQ(code(0), 33u);
    const GuestVa s = screen_vertex(0);
    EXPECT_EQ(load32(s + 8), 0u);
    EXPECT_EQ(load32(s + 12), 0u);
    EXPECT_EQ(load32(s + 16), 0x11223344u);
    for (uint32_t off : {0u, 4u, 20u, 24u}) EXPECT_EQ(load32(s + off), kFillPattern) << off;
    EXPECT_EQ(loadf32(view_vertex(0) + 32), 0.25f) << "the view vertex keeps its texture coordinates";
    EXPECT_EQ(loadf32(view_vertex(0) + 36), 0.75f);
}

// Flag 8 or 0x100 selects the vertex's own colour, otherwise the batch's colour is used. The
// screen word is packed as A, R, G, B from the top byte, so batch bytes 10, 20, 30, 40 become
// 0x280A141E. With the batch colour the view vertex's float channels are 0, 0, 0, 255 and not the
// batch's values.
TEST_F(TransformStageTest, ColoursAndTextureCoordinatesFollowTheBatchFlags) {
    store32(kBatch + 160, 10 | 20 << 8 | 30 << 16 | 40u << 24);  // bytes R, G, B, A
    struct Case {
        uint32_t flags;
        uint32_t word;
        float r, g, b, a;
    } cases[] = {
        {0, 0x280A141E, 0, 0, 0, 255},
        {4, 0x280A141E, 0, 0, 0, 255},
        {8, 0x80FF4020, 255, 64, 32, 128},
        {0x100, 0x80FF4020, 255, 64, 32, 128},
        {0x100 | 8 | 4, 0x80FF4020, 255, 64, 32, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        store32(kPipeline + 16, 3);
        // Clears what the previous case wrote to the two vertices, 2 * 40 and 2 * 28 bytes;
        // otherwise old texture coordinates would hide a wrong write or a missing one.
        fill(kViews, 80, kFillPattern);
        fill(kScreens, 56, kFillPattern);
        // The first vertex is inside and the second is left of x = 0, so colours and view texture
        // coordinates are checked on both paths.
        vertices({{0.5f, 0.5f, 1, 0x80FF4020, 0.125f, 0.625f}, {-1, 0.5f, 1, 0x80FF4020, 0.125f, 0.625f}}, c.flags);
        transform(false);
        for (uint32_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(load32(screen_vertex(i) + 16), c.word);
            EXPECT_EQ(loadf32(view_vertex(i) + 16), c.r);
            EXPECT_EQ(loadf32(view_vertex(i) + 20), c.g);
            EXPECT_EQ(loadf32(view_vertex(i) + 24), c.b);
            EXPECT_EQ(loadf32(view_vertex(i) + 28), c.a);
            const bool uv = (c.flags & 4) != 0;
            EXPECT_EQ(load32(view_vertex(i) + 32), uv ? bits(0.125f) : kFillPattern);
            EXPECT_EQ(load32(view_vertex(i) + 36), uv ? bits(0.625f) : kFillPattern);
        }
        EXPECT_EQ(load32(screen_vertex(0) + 20), (c.flags & 4) ? bits(0.125f) : kFillPattern);
        EXPECT_EQ(load32(screen_vertex(0) + 24), (c.flags & 4) ? bits(0.625f) : kFillPattern);
    }
}

// x87 results rounded as the precision control asks, each float store rounded once.
TEST_F(TransformStageTest, ResultsBitForBitUnderBothPrecisions) {
    // Three rotation-like rows and a translation row, with values that are not exact in binary, so
    // that nearly every operation has something to round.
    const float m[4][3] = {{0.3f, -0.7f, 0.11f}, {0.9f, 0.13f, -0.17f}, {0.19f, 0.23f, 0.97f}, {0.1f, 0.2f, 1.3f}};
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 3; ++c) storef32(kBatch + 80 + 16 * r + 4 * c, m[r][c]);
    const std::vector<Vertex> vs = {{0.1f, 0.2f, 0.3f}, {0.31f, 0.47f, 1.7f}, {0.77f, 0.05f, 3.3f}, {0.21f, 0.34f, 2.9f}};
    view(1, 0.05f, 10.0f, 0.3f, 0.7f);
    storef32(kOne, 1.0f);
    const float width = 640, height = 480;
    std::vector<float> results[2];
    for (int single = 0; single < 2; ++single) {
        SCOPED_TRACE(single);
        // Rounds one intermediate as the precision control would. Under single precision each
        // operand is already a float, and a double has enough spare bits that rounding a sum,
        // product or quotient to double and then to float equals rounding it once.
        auto r = [single](double v) { return single ? static_cast<double>(static_cast<float>(v)) : v; };
        store32(kPipeline + 16, 3);
        vertices(vs);
        cpu.x87_control = single ? 0x007F : 0x027F;
        transform(true);
        for (uint32_t i = 0; i < vs.size(); ++i) {
            const Vertex& v = vs[i];
            float p[3];
            // The order of the additions is part of the result: x and y products first, then z,
            // then the translation. Regrouping them would change the last bits.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<float>(r(r(r(r(v.x * double{m[0][c]}) + r(v.y * double{m[1][c]})) + r(v.z * double{m[2][c]})) + m[3][c]));
            const float w = static_cast<float>(r(1.0 / p[2]));
            // Screen x and y multiply by w before the viewport size; the 0.0 added last is the
            // viewport origin.
            const float want[7] = {p[0], p[1], p[2], static_cast<float>(r(r(r(p[0] * double{w}) * width) + 0.0)),
                                   static_cast<float>(r(r(r(p[1] * double{w}) * height) + 0.0)),
                                   static_cast<float>(r(r(w * 0.3) + double{0.7f})), w};
            const float got[7] = {f32(view_vertex(i)),       f32(view_vertex(i) + 4),   f32(view_vertex(i) + 8),
                                  f32(screen_vertex(i)),     f32(screen_vertex(i) + 4), f32(screen_vertex(i) + 8),
                                  f32(screen_vertex(i) + 12)};
            ASSERT_EQ(code(i), 0u) << i;
            for (int k = 0; k < 7; ++k) {
                EXPECT_EQ(bits(got[k]), bits(want[k])) << "vertex " << i << " value " << k;
                results[single].push_back(got[k]);
            }
        }
    }
    // Guards the test itself: if both passes gave the same floats, a stage that ignored the
    // control word would pass unnoticed.
    EXPECT_NE(results[0], results[1]) << "the vertices must show the difference between the precisions";
}

// Under single precision the view positions are the host x87's bit for bit, for vertices and
// matrices about the bounds within which the products skip their range tests (2^-40 to 2^40),
// about where products leave the single range, and anywhere.
TEST_F(TransformStageTest, SinglePrecisionViewPositionsAreTheX87sAboutTheBoundsOfTheUntestedForm) {
    // The fixed seed makes a failing round, vertex and component come up again on the next run.
    std::mt19937 rng(4042);
    auto value = [&] { return value_about_modest_bounds(rng); };
    // ((x m0 + y m1) + z m2) + m3 on the host's x87 under single precision, stored as a float.
    auto x87 = [](const float (&p)[3], const float (&c)[4]) {
        float v;
        uint16_t old;
        const uint16_t single = 0x007F;
        asm volatile("fnstcw %0" : "=m"(old));
        asm volatile("fldcw %0" : : "m"(single));
        asm volatile("flds %1\n\tfmuls %2\n\tflds %3\n\tfmuls %4\n\tfaddp\n\tflds %5\n\tfmuls %6\n\tfaddp\n\t"
                     "fadds %7\n\tfstps %0"
                     : "=m"(v)
                     : "m"(p[0]), "m"(c[0]), "m"(p[1]), "m"(c[1]), "m"(p[2]), "m"(c[2]), "m"(c[3]));
        // Puts the host's own control word back, since the rest of the test must not run under
        // single precision.
        asm volatile("fldcw %0" : : "m"(old));
        return v;
    };
    view(1, 0.05f, 10.0f, 0.3f, 0.7f);
    storef32(kOne, 1.0f);
    constexpr uint32_t n = 32;
    for (int round = 0; round < 60; ++round) {
        float m[4][3];
        // In every third round the matrix elements lie from 2^-10 up to 2^10, well within the
        // bounds; in the others they come from the same generator as the vertices.
        for (auto& row : m)
            for (float& c : row)
                c = round % 3 == 0 ? std::ldexp(1.0f + static_cast<float>(rng() % 1000) / 1000, static_cast<int>(rng() % 20) - 10)
                                   : value();
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 3; ++c) storef32(kBatch + 80 + 16 * r + 4 * c, m[r][c]);
        std::vector<Vertex> vs(n);
        for (Vertex& v : vs) v.x = value(), v.y = value(), v.z = value();
        store32(kPipeline + 16, 3);
        vertices(vs);
        cpu.x87_control = 0x007F;
        transform(true);
        for (uint32_t i = 0; i < n; ++i) {
            const float p[3] = {vs[i].x, vs[i].y, vs[i].z};
            for (uint32_t c = 0; c < 3; ++c) {
                // Component c of the result uses column c of the matrix, with the translation as
                // its fourth element.
                const float column[4] = {m[0][c], m[1][c], m[2][c], m[3][c]};
                // Compares words, not floats, so a NaN or the sign of a zero counts too. The clip
                // code is not looked at: the position is stored for vertices outside as well.
                ASSERT_EQ(load32(view_vertex(i) + 4 * c), bits(x87(p, column)))
                    << "round " << round << " vertex " << i << " component " << c;
            }
        }
    }
}

// An empty batch is a success, not a failure: the result is 1 and the set stays taken, in contrast
// to the full arena below, which returns 0 and frees it.
TEST_F(TransformStageTest, NoVerticesEndsTheRunWithoutStorageOrSummary) {
    vertices({});
    EXPECT_EQ(transform(false), 1u);
    EXPECT_TRUE(allocations.empty());
    EXPECT_EQ(load32(kBatch + 180), 0xC1C1C1C1u);
    EXPECT_EQ(load32(kBatch + 184), 0xC2C2C2C2u);
    EXPECT_TRUE(run.empty()) << "no next stage from here";
    EXPECT_EQ(set_state(), 2) << "taken; whoever ran this stage frees it";
}

// The arena had no room: no vertex is written and the set goes back, so the run stops.
TEST_F(TransformStageTest, NoStorageReleasesTheSetAndFails) {
    arena_full = true;
    vertices({{0.5f, 0.5f, 1}});
    EXPECT_EQ(transform(false), 0u);
    EXPECT_EQ(run, std::vector<std::string>{"free"});
    EXPECT_EQ(set_state(), 1);
    // The summary keeps its marker, so the run gave up before reaching it.
    EXPECT_EQ(load32(kBatch + 180), 0xC1C1C1C1u);
}

// Without a pending set or an array in one of the four slots the stage touches no array.
TEST_F(TransformStageTest, NothingToWorkOnReturnsOneAndForwardsNothing) {
    vertices({{0.5f, 0.5f, 1}});
    // Round -1 keeps all four slots but has no pending set; rounds 0 to 3 have a pending set and
    // lack one slot each. Only round 2 goes through the perspective routine.
    for (int missing = -1; missing < 4; ++missing) {
        SCOPED_TRACE(missing);
        for (uint32_t s = 0; s < 4; ++s) slot(s, static_cast<int32_t>(s));
        if (missing >= 0) slot(static_cast<uint32_t>(missing), -1);
        store32(kPipeline + 16, missing < 0 ? 2 : 3);
        // A marker in each record's cursor word shows whether the stage began to work on that
        // array.
        for (uint32_t i = 0; i < 4; ++i) store32(rec(i) + 8, 0xBAD0BAD0);
        EXPECT_EQ(transform(missing == 2), 1u);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(load32(rec(i) + 8), 0xBAD0BAD0u) << i;
            EXPECT_EQ(load16(rec(i)) & 8, 0u) << i;
        }
        EXPECT_TRUE(allocations.empty());
        EXPECT_TRUE(run.empty());
    }
}

// The viewport is refreshed at every run, before the set is looked at, origin first: with a
// view whose near and far words lie on the origin statics, they read the origins just written.
TEST_F(TransformStageTest, TheViewportIsRewrittenAtEveryRunInItsOrder) {
    // The origin is a pair of signed 16-bit values; -16 would come out as 65520 if it were read
    // unsigned.
    store16(kSurface + 28, static_cast<uint16_t>(-16));
    store16(kSurface + 30, 24);
    view(2, 0.5f, 8.0f, 2.0f, -1.0f);
    store32(kPipeline + 16, 2);  // nothing pending: the refresh happens all the same
    for (GuestVa a = 0x3F2FE0; a < 0x3F3000; a += 4) store32(a, kFillPattern);
    transform(false);
    // The eight statics in address order: depth scale, depth shift, near, far, width, height, x
    // origin, y origin.
    const float want[8] = {2.0f, -1.0f, 0.5f, 8.0f, 640.0f, 480.0f, -16.0f, 24.0f};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(loadf32(0x3F2FE0 + 4 * i), want[i]) << i;

    // Near is read from view offset 128 and far from 132, so this address puts them on 0x3F2FF8
    // and 0x3F2FFC, the two origin statics. The scale and shift at 140 and 144 fall past the end
    // of the statics and are not disturbed.
    const GuestVa aliased = 0x3F2FF8 - 128;  // near on the x origin, far on the y origin
    store32(aliased + 96, kSurface);
    // Spoils the x origin static, so a near value read before the origin is written would show the
    // fill pattern and not -16.
    store32(aliased + 128, kFillPattern);
    storef32(aliased + 140, 3.0f);
    storef32(aliased + 144, 4.0f);
    call_guest(gva::EngTransformParallel, {kStage, aliased});
    for (GuestVa a : {0x3F2FE8u, 0x3F2FF8u}) EXPECT_EQ(loadf32(a), -16.0f) << std::hex << a;
    for (GuestVa a : {0x3F2FECu, 0x3F2FFCu}) EXPECT_EQ(loadf32(a), 24.0f) << std::hex << a;
}

// Projection 1 goes to the perspective routine, and 0, 2 and 3 to the parallel one. The fakes
// answer 7 and 9 to show that the body passes the routine's result on.
TEST_F(TransformStageTest, TheBodyChoosesByProjection) {
    std::vector<std::string> calls;
    ScopedFake parallel{0x1BB15C, [&] {
                            // The body is called with the run data but must hand over the view, so
                            // the second argument is checked against kView.
                            calls.push_back("parallel " + std::to_string(stack_arg32(0) == kStage && stack_arg32(1) == kView));
                            answer_eax(7);
                            ret();
                        }};
    ScopedFake perspective{0x1BBAB8, [&] {
                               calls.push_back("perspective " + std::to_string(stack_arg32(0) == kStage && stack_arg32(1) == kView));
                               answer_eax(9);
                               ret();
                           }};
    const struct {
        int32_t projection;
        uint32_t result;
        const char* routine;
    } cases[] = {{1, 9, "perspective 1"}, {2, 7, "parallel 1"}, {3, 7, "parallel 1"}, {0, 7, "parallel 1"}};
    for (const auto& c : cases) {
        calls.clear();
        view(c.projection);
        EXPECT_EQ(call_guest(gva::EngTransformNodeBody, {kStage, kRunData}), c.result);
        EXPECT_EQ(calls, std::vector<std::string>{c.routine});
    }
    EXPECT_EQ(call_guest(gva::EngGetPipelineNodeDefA, {}), 0x334A48u);
}
