// The vectorised spans against the scalar pipeline on triangles that try the edges of the
// coverage test: vertices on pixel centres, slivers, tiny and far-reaching triangles, level and
// upright edges, both windings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "host/gpu/raster_span_simd.h"
#include "tests/gpu/raster_fixture.h"

namespace {
using Rng = std::mt19937;
using Triangle = std::array<TransformedVertex, 3>;

// A triangle family: three vertices from the generator.
struct Family {
    const char* name;
    std::function<Triangle(Rng&)> make;
};

float uniform(Rng& rng, float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

TransformedVertex at(Rng& rng, float x, float y) {
    return make_vertex(x, y, uniform(rng, 0, 1), 1, uniform(rng, 0, 1), uniform(rng, 0, 1), uniform(rng, 0, 1),
                       uniform(rng, 0.2f, 1));
}

// Anywhere over the surface and a little beyond (W x H = 100 x 60).
float sx(Rng& rng) { return uniform(rng, -10, 110); }
float sy(Rng& rng) { return uniform(rng, -10, 70); }
// On the pixel grid or half way between, so that edges pass exactly through pixel centres.
float grid(Rng& rng, float lo, float hi) { return std::floor(uniform(rng, lo, hi)) + 0.5f * float(rng() & 1); }

const Family kFamilies[] = {
    {"anywhere", [](Rng& r) { return Triangle{at(r, sx(r), sy(r)), at(r, sx(r), sy(r)), at(r, sx(r), sy(r))}; }},
    {"on pixel centres and corners",
     [](Rng& r) {
         return Triangle{at(r, grid(r, -5, 105), grid(r, -5, 65)), at(r, grid(r, -5, 105), grid(r, -5, 65)),
                         at(r, grid(r, -5, 105), grid(r, -5, 65))};
     }},
    {"slivers",
     [](Rng& r) {
         const float x0 = sx(r), y0 = sy(r), x1 = sx(r), y1 = sy(r), s = uniform(r, 0, 1);
         return Triangle{at(r, x0, y0), at(r, x1, y1),
                         at(r, x0 + s * (x1 - x0) + uniform(r, -0.05f, 0.05f), y0 + s * (y1 - y0))};
     }},
    {"all but flat through pixel centres",  // rounding can let pixels pass either winding's test
     [](Rng& r) {
         const float x = grid(r, 0, 50), y = grid(r, 0, 30), a = float(int(r() % 7) - 3), b = float(int(r() % 5) - 2);
         const float k1 = float(1 + r() % 20), k2 = float(1 + r() % 20);
         return Triangle{at(r, x, y), at(r, x + k1 * a, y + k1 * b),
                         at(r, x - k2 * a + uniform(r, -1e-4f, 1e-4f), y - k2 * b + uniform(r, -1e-4f, 1e-4f))};
     }},
    {"tiny",
     [](Rng& r) {
         const float x = sx(r), y = sy(r);
         return Triangle{at(r, x, y), at(r, x + uniform(r, -1.5f, 1.5f), y + uniform(r, -1.5f, 1.5f)),
                         at(r, x + uniform(r, -1.5f, 1.5f), y + uniform(r, -1.5f, 1.5f))};
     }},
    {"level and upright edges",
     [](Rng& r) {
         const float x0 = grid(r, -5, 105), y0 = grid(r, -5, 65), x1 = sx(r), y1 = sy(r);
         return (r() & 1) ? Triangle{at(r, x0, y0), at(r, x1, y0), at(r, sx(r), y1)}
                          : Triangle{at(r, x0, y0), at(r, x0, y1), at(r, x1, sy(r))};
     }},
    {"one vertex far away",
     [](Rng& r) {
         const float far = (r() & 1) ? 50.0f : 9000.0f;  // up to about 2^20
         return Triangle{at(r, sx(r), sy(r)), at(r, sx(r), sy(r)), at(r, sx(r) * far, sy(r) * far)};
     }},
    {"beyond the bounded runs",
     [](Rng& r) { return Triangle{at(r, sx(r), sy(r)), at(r, sx(r), sy(r)), at(r, sx(r) * 1e8f, sy(r))}; }},
    {"edges all but level",
     [](Rng& r) {
         const float x0 = sx(r), y0 = sy(r);
         return Triangle{at(r, x0, y0), at(r, sx(r), y0 + uniform(r, -1e-4f, 1e-4f)), at(r, sx(r), sy(r))};
     }},
};

// The surface is 100 pixels wide with a pitch of 100 words, so that groups at its right end
// cannot be read whole.
class RasterSpanTest : public RasterTest {
protected:
    static constexpr uint32_t W = 100, H = 60;
    // twice: each triangle is drawn again at once, onto the depths it has just written.
    Drawn run(const Family& f, bool simd, bool usual_state, bool wide = true, bool twice = false) {
        nv2a_state_reset();
        raster_reset();
        raster_allow_simd(simd);
        span_simd_allow_wide(wide);
        test_guest_clear(kColour, W * H * 4);
        for (uint32_t i = 0; i < W * H; ++i) store32(kColour + 4 * i, i * 0x01234567u);
        surface(W, H);
        if (usual_state) {
            blend_alpha_depth_lequal();
        } else {  // any other state: depth less without writes, additive blending
            m(0x0304, 1);
            m(0x0344, 1);
            m(0x0348, 1);
            m(0x030C, 1);
            m(0x0354, 0x201);
            m(0x035C, 0);
        }
        Rng rng(7);
        for (int i = 0; i < 600; ++i) {
            Triangle v = f.make(rng);
            if (i & 1) std::swap(v[1], v[2]);  // both windings
            raster_setup_triangle(v[0], v[1], v[2]);
            if (twice) raster_setup_triangle(v[0], v[1], v[2]);
            if (i % 50 == 49) raster_flush();
        }
        raster_flush();
        raster_allow_simd(true);
        span_simd_allow_wide(true);
        return drawn(W, H);
    }
};

TEST_F(RasterSpanTest, EveryTriangleFamilyGivesTheScalarPixels) {
    if (!span_simd_available()) GTEST_SKIP() << "no AVX2";
    for (const Family& f : kFamilies) {
        for (bool usual : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (usual ? ", usual state" : ", other state"));
            const Drawn scalar = run(f, false, usual), simd = run(f, true, usual);
            EXPECT_GT(scalar.written, 100u);
            EXPECT_TRUE(scalar.colour == simd.colour);
            EXPECT_EQ(std::memcmp(scalar.depth.data(), simd.depth.data(), scalar.depth.size() * 4), 0);
            EXPECT_EQ(scalar.written, simd.written);
            EXPECT_EQ(scalar.failed, simd.failed);
            EXPECT_EQ(scalar.brightest, simd.brightest);
        }
    }
}

// Drawn again onto its own depths, a triangle meets a stored depth equal to its interpolated one
// at every pixel it wrote, which the less-or-equal test passes: the groups that the spans find
// failing from the stored depths alone must not take any of them, at either width.
TEST_F(RasterSpanTest, ATriangleDrawnAgainOnItsOwnDepthsPassesAsInTheScalarPipeline) {
    if (!span_simd_available()) GTEST_SKIP() << "no AVX2";
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        const Drawn scalar = run(f, false, true, true, true);
        for (bool wide : {false, true}) {
            SCOPED_TRACE(wide ? "sixteen wide" : "eight wide");
            const Drawn simd = run(f, true, true, wide, true);
            EXPECT_TRUE(scalar.colour == simd.colour);
            EXPECT_EQ(std::memcmp(scalar.depth.data(), simd.depth.data(), scalar.depth.size() * 4), 0);
            EXPECT_EQ(scalar.written, simd.written);
            EXPECT_EQ(scalar.failed, simd.failed);
        }
    }
}

// The vectorised pack turns a channel into its byte with one fused multiply-add, v * 255 + 0.5,
// where the scalar pipeline rounds the product and then the sum: for every float of [0, 1] (the
// clamped and the modulated channels) the truncations agree, as this processor computes them.
TEST(RasterPackTest, TheFusedByteStepTruncatesAsTheRoundedSteps) {
    uint32_t differ = 0;
    for (uint32_t bits = 0; bits <= 0x3F800000u; ++bits) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        const float product = v * 255.0f;
        if (int32_t(product + 0.5f) != int32_t(std::fmaf(v, 255.0f, 0.5f))) ++differ;
    }
    EXPECT_EQ(differ, 0u);
}
}  // namespace
