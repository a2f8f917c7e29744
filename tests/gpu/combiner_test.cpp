// The CPU register combiners against the reference table, and their building blocks.
#include <gtest/gtest.h>

#include <thread>

#include "host/gpu/combiners.h"
#include "host/gpu/pixel_pipeline.h"
#include "tests/gpu/combiner_cases.h"

namespace {
TEST(Combiners, ReferenceCases) {
    for (const combiner_cases::Case& c : combiner_cases::all()) {
        SCOPED_TRACE(c.name);
        // A channel that the evaluator left unwritten would stay at -9 and show up as such in the
        // failure.
        float out[4] = {-9, -9, -9, -9};
        nv2a_rc_eval(c.state, c.diffuse, c.specular, c.fog, c.textures, out);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.want[i], 1e-5) << "channel " << i;
    }
}

TEST(Combiners, InputMappings) {
    struct Case {
        uint32_t map;
        float x, want;
    } cases[] = {
        {0, -0.5f, 0.0f},  {0, 1.5f, 1.5f},   {1, -0.5f, 1.0f},  {1, 0.25f, 0.75f}, {1, 2.0f, 0.0f},
        {2, 0.75f, 0.5f},  {2, -1.0f, -1.0f}, {3, 0.75f, -0.5f}, {4, 0.25f, -0.25f}, {4, -1.0f, -0.5f},
        {5, 0.25f, 0.25f}, {6, -0.3f, -0.3f}, {7, 0.25f, -0.25f}, {7, -0.5f, 0.5f},
    };
    // The mapping number sits in bits 5 to 7; the low five bits are all set and must not affect a
    // scalar. Mapping 1 clamps to 0..1 before it inverts, so 2.0 gives 0 and -0.5 gives 1.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(rc_map_input_scalar(c.x, c.map << 5 | 0x1F), c.want) << "mapping " << c.map << " of " << c.x;

    float regs[16][4] = {};
    regs[9][0] = 0.1f;
    regs[9][1] = 0.2f;
    regs[9][2] = 0.3f;
    regs[9][3] = 0.9f;
    float rgb[3];
    rc_map_input_rgb(regs, 9, rgb);
    EXPECT_FLOAT_EQ(rgb[1], 0.2f);
    // Register 9 has alpha 0.9, so all three channels become 1 - 0.9 = 0.1, within rounding.
    rc_map_input_rgb(regs, 9 | 0x10 | 1 << 5, rgb);  // alpha replicated, inverted
    for (float v : rgb) EXPECT_NEAR(v, 0.1f, 1e-6);
}

TEST(Combiners, ConstantCacheFollowsTheWordAcrossCollisions) {
    // 0x01 and 0x100 share a cache entry.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FLOAT_EQ(rc_constant_cached(0x00000001)[2], 1 / 255.0f);
        EXPECT_FLOAT_EQ(rc_constant_cached(0x00000100)[1], 1 / 255.0f);
        // A lookup that matched by entry alone would return the blue 1/255 of word 0x01 here.
        EXPECT_FLOAT_EQ(rc_constant_cached(0x00000100)[2], 0.0f);
    }
    float other = -1;
    std::thread([&] { other = rc_constant_cached(0xFF000000)[3]; }).join();
    EXPECT_FLOAT_EQ(other, 1.0f);
    float v[4];
    // The word has alpha on top but the floats start with red: 0x80 lands in v[3] and 0x40 = 64 in
    // v[1].
    argb_to_floats(0x80FF4000, v);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[1], 64 / 255.0f);
    EXPECT_FLOAT_EQ(v[2], 0.0f);
    EXPECT_FLOAT_EQ(v[3], 128 / 255.0f);
}
}  // namespace
