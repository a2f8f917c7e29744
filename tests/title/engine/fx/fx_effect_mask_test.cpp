// The masked texture builder over the engine's real images (create, pixels, resample, alpha from
// colour, alpha copy); the surface and texture ends are fakes that record what they were given.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/engine/fx/fx_effect_fixture.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"

using namespace fx_effect_test;
using namespace eng_effect;

GUEST_EXTERN(EngTextureCreate, 0x1A648A)
GUEST_EXTERN(EngTextureSetName, 0x1A65E3)

namespace {
// Byte offsets of an image's fields. The stride is in bytes, so pixel (x, y) lies at pixels + y *
// stride + 4 * x.
constexpr uint32_t kImgWidth = 4, kImgHeight = 8, kImgStride = 16, kImgPixels = 20;
using Pixels = std::function<uint32_t(uint32_t x, uint32_t y)>;

// Feeds the builder pixels computed by lambdas: `contents` maps a source surface to its pixel
// function, `written` and `formats` keep what each created surface received, and `fail` names the
// one step that is to answer 0.
class FxMaskTest : public FxEffectTest {
protected:
    void SetUp() override {
        FxEffectTest::SetUp();
        // The resampler's constants: 16.16 steps, coverage unit, byte scales, rounding.
        storef32(0x23124C, 65536.0f);
        storef32(0x240A10, 1.0f / 65536.0f);
        storef32(0x2313BC, 1.0f / 255.0f);
        storef32(0x2313B0, 255.0f);
        storef32(0x23120C, 0.5f);
        on(gva::EngImageFromSurface, [this] {
            // The loops run over the image's own size, not the surface's. A surface must be
            // registered in `contents` first, as an empty std::function throws when called.
            const GuestVa image = load32(cpu.esp + 4), surface = load32(cpu.esp + 8);
            const Pixels& p = contents[surface];
            for (uint32_t y = 0; y < load32(image + kImgHeight); ++y)
                for (uint32_t x = 0; x < load32(image + kImgWidth); ++x)
                    store32(load32(image + kImgPixels) + y * load32(image + kImgStride) + 4 * x, p(x, y));
            answer(image);
        });
        on(gva::EngImageFindSurfaceFormat, [this] {
            const GuestVa image = load32(cpu.esp + 4);
            EXPECT_EQ(load32(cpu.esp + 8), 4u);
            // The results go out through four pointers, the image's width and height first and the
            // format last, and are filled in even when the call is to fail.
            store32(load32(cpu.esp + 12), load32(image + kImgWidth));
            store32(load32(cpu.esp + 16), load32(image + kImgHeight));
            store32(load32(cpu.esp + 20), 32);
            store32(load32(cpu.esp + 24), 0x0604);
            answer(fail == "format" ? 0 : image);
        });
        on(gva::EngSurfaceCreate, [this] {
            if (fail == "surface") return answer(0);
            const GuestVa s = new_record();
            store32(s + kSurfWidth, load32(cpu.esp + 4));
            store32(s + kSurfHeight, load32(cpu.esp + 8));
            // The format is the fourth argument; the third, at esp+12, is not checked.
            formats[s] = load32(cpu.esp + 16);
            answer(s);
        });
        on(gva::EngSurfaceFromImage, [this] {
            const GuestVa s = load32(cpu.esp + 4), image = load32(cpu.esp + 8);
            // Rows are appended without stride padding, so pixel (x, y) is at index y * width + x.
            // A second write to the same surface would double the vector and fail the size checks.
            std::vector<uint32_t>& out = written[s];
            for (uint32_t y = 0; y < load32(image + kImgHeight); ++y)
                for (uint32_t x = 0; x < load32(image + kImgWidth); ++x)
                    out.push_back(load32(load32(image + kImgPixels) + y * load32(image + kImgStride) + 4 * x));
            answer(s);
        });
        on(gva::EngSurfaceDestroy, [this] {
            log.push_back("surface destroyed");
            answer(1);
        });
        on(gva::EngTextureCreate, [this] {
            // The surface already exists at this point, so this failure is the one that leaves the
            // builder a surface to destroy.
            if (fail == "texture") return answer(0);
            // Filter and address modes stay zero here, so non-zero values the tests read in them
            // were set by the builder.
            const GuestVa t = new_record();
            store32(t + kTexSurface, load32(cpu.esp + 4));
            store32(t + kTexRefCount, 1);
            answer(t);
        });
        on(gva::EngTextureSetName, [] {
            put_string(load32(cpu.esp + 4) + kTexName, get_string(load32(cpu.esp + 8)));
            answer(load32(cpu.esp + 4));
        });
    }
    // `format_byte` shows up as bits 8 to 15 of the expected format: 0x90 joined with the driver's
    // 0x0604 gives 0x9604.
    GuestVa source(const std::string& name, uint32_t w, uint32_t h, Pixels p, uint8_t format_byte = 0) {
        const GuestVa t = texture(name, w, h);
        contents[load32(t)] = std::move(p);
        store8(load32(t) + kSurfFormat, format_byte);
        return t;
    }
    GuestVa build(GuestVa base, GuestVa mask) { return call_guest(gva::EngEffectBuildMaskedTexture, {base, mask}); }
    std::vector<uint32_t>& pixels_of(GuestVa t) { return written[load32(t)]; }

    std::map<GuestVa, Pixels> contents;
    std::map<GuestVa, std::vector<uint32_t>> written;
    std::map<GuestVa, uint32_t> formats;
    std::string fail;
};

// Red is the lowest byte. Arguments are cut to eight bits, and alpha is widened before the shift
// because 128 << 24 does not fit a signed int.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return r | g << 8 | b << 16 | uint32_t(a) << 24; }

TEST_F(FxMaskTest, BaseColoursWithTheMasksBrightestChannelAsAlpha) {
    const GuestVa base = source("base", 4, 2, [](uint32_t x, uint32_t y) { return rgba(x, y, 7, 0x11); }, 0x90);
    const GuestVa mask = source("mask", 4, 2, [](uint32_t x, uint32_t) {
        return x == 1 ? rgba(10, 200, 30, 5) : rgba(x * 40, 0, x, 0xEE);
    });
    const GuestVa t = build(base, mask);
    ASSERT_NE(t, 0u);
    const std::vector<uint32_t>& p = pixels_of(t);
    ASSERT_EQ(p.size(), 8u);
    // Pixel 1 takes 200, the largest of 10, 200 and 30. Index 4 + 3 is x = 3, y = 1, where the
    // mask's red is 3 * 40 = 120. Pixel 0 is black with alpha 0xEE in the mask and still gives 0,
    // so the mask's own alpha plays no part.
    EXPECT_EQ(p[1], rgba(1, 0, 7, 200));
    EXPECT_EQ(p[4 + 3], rgba(3, 1, 7, 120));
    EXPECT_EQ(p[0], rgba(0, 0, 7, 0));
    EXPECT_EQ(formats[load32(t)], 0x9604u);  // the driver's format with the source's 0x9000 bits
    EXPECT_EQ(refs(t), 1u);
    EXPECT_EQ(load32(t + kTexFilter), 2u);
    EXPECT_EQ(load32(t + kTexAddressU), 1u);
    EXPECT_EQ(name_of(t), "bmaassek");
}

TEST_F(FxMaskTest, ALargerMaskIsResampledToTheBase) {
    const GuestVa base = source("b", 64, 64, [](uint32_t, uint32_t) { return rgba(1, 2, 3, 4); });
    // Blocks of 2 x 2 mask pixels share a brightness, so the resampled mask keeps it.
    const GuestVa mask = source("m", 128, 128, [](uint32_t x, uint32_t y) { return rgba((x / 2) * 3, (y / 2), 0, 0); });
    const GuestVa t = build(base, mask);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(load32(load32(t) + kSurfWidth), 64u);
    EXPECT_EQ(load32(load32(t) + kSurfHeight), 64u);
    const std::vector<uint32_t>& p = pixels_of(t);
    ASSERT_EQ(p.size(), 64u * 64u);
    // At x = 5, y = 17 the alpha is max(15, 17) = 17; the largest value, 63 * 3 = 189, still fits
    // a byte.
    for (uint32_t y : {0u, 17u, 63u})
        for (uint32_t x : {0u, 5u, 40u, 63u})
            EXPECT_EQ(p[y * 64 + x], rgba(1, 2, 3, std::max(x * 3, y))) << x << "," << y;
}

TEST_F(FxMaskTest, WithoutBaseTheResultIsWhiteAtTheMasksSizeAndModes) {
    const GuestVa mask = source("ab", 3, 2, [](uint32_t x, uint32_t y) { return rgba(0, x * 50, y * 90, 0x33); }, 0x10);
    // Values other than the defaults of texture() show that the modes come from the mask.
    store32(mask + kTexFilter, 5);
    store32(mask + kTexAddressU, 3);
    store32(mask + kTexAddressV, 3);
    const GuestVa t = build(0, mask);
    ASSERT_NE(t, 0u);
    const std::vector<uint32_t>& p = pixels_of(t);
    ASSERT_EQ(p.size(), 6u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(p[y * 3 + x], rgba(255, 255, 255, std::max(x * 50, y * 90)));
    EXPECT_EQ(formats[load32(t)], 0x1604u);
    EXPECT_EQ(load32(t + kTexFilter), 5u);
    EXPECT_EQ(load32(t + kTexAddressU), 3u);
    EXPECT_EQ(load32(t + kTexAddressV), 3u);
    // With no base the mask's name supplies both halves, so each letter appears twice.
    EXPECT_EQ(name_of(t), "aabb");
}

TEST_F(FxMaskTest, DifferingAddressModesGiveZero) {
    const GuestVa base = source("x", 2, 2, [](uint32_t, uint32_t) { return 0u; });
    const GuestVa mask = source("y", 2, 2, [](uint32_t, uint32_t) { return 0u; });
    // Only V differs, 2 against 1, while U is 1 in both; the result has both modes at zero all the
    // same.
    store32(base + kTexAddressV, 2);
    const GuestVa t = build(base, mask);
    EXPECT_EQ(load32(t + kTexAddressU), 0u);
    EXPECT_EQ(load32(t + kTexAddressV), 0u);
}

TEST_F(FxMaskTest, NamesInterleaveUpTo31Characters) {
    struct Case {
        std::string base, mask, result;
    };
    const std::string a20(20, 'a'), b20(20, 'b');
    std::string both;
    // Two names of 20 letters would give 40; 15 pairs and one more base letter make the 31 that
    // are kept.
    for (int i = 0; i < 15; ++i) both += "ab";
    both += "a";
    for (const Case& c : {Case{"abc", "XY", "aXbYc"}, {"", "mask", "mask"}, {a20, b20, both}}) {
        const GuestVa base = source(c.base, 2, 2, [](uint32_t, uint32_t) { return 0u; });
        const GuestVa mask = source(c.mask, 2, 2, [](uint32_t, uint32_t) { return 0u; });
        EXPECT_EQ(name_of(build(base, mask)), c.result);
    }
}

TEST_F(FxMaskTest, AFailedStepReleasesWhatWasMadeAndAnswersZero) {
    const GuestVa base = source("b", 4, 4, [](uint32_t, uint32_t) { return 0u; });
    // The mask is larger than the base, so a full build also resamples and has three pixel buffers
    // to allocate.
    const GuestVa mask = source("m", 8, 8, [](uint32_t, uint32_t) { return 0u; });
    ASSERT_NE(build(base, mask), 0u);  // the image freelist has its first block from here on
    const uint32_t blocks = live_blocks();
    for (const std::string step : {"format", "surface", "texture"}) {
        fail = step;
        log.clear();
        EXPECT_EQ(build(base, mask), 0u) << step;
        EXPECT_EQ(live_blocks(), blocks) << step;  // both images and their pixels freed
        EXPECT_EQ(log, step == "texture" ? std::vector<std::string>{"surface destroyed"} : std::vector<std::string>{})
            << step;
    }
    // No fake fails from here on, so a zero answer comes from the failed allocation.
    fail.clear();
    for (unsigned nth : {1u, 2u, 3u}) {  // the mask's, the base's or the resampled mask's pixels
        fail_allocation(nth);
        EXPECT_EQ(build(base, mask), 0u) << nth;
        fail_allocation(0);
        EXPECT_EQ(live_blocks(), blocks) << nth;
    }
}
}  // namespace
