/*
 * Checks the path from an image file name to a filled texture surface: loading and resizing an
 * image, reducing images to a palette, the default texture reader with one file per mip level, and
 * rebuilding the levels of an existing surface. Quantiser, resampler and colour table are fakes
 * that leave recognisable values, so a test can tell which step produced a result. The reader
 * tests replace the image loader as well and look only at names, sizes and flags. Most outcomes
 * are judged from the recorded driver calls, and leaks from the number of live blocks.
 */
#include <gtest/gtest.h>

#include <list>
#include <set>
#include <string>

#include "tests/title/engine/surface_fixture.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"

// The fixture's SetUp fakes every routine declared here, so no real filtering or colour reduction
// runs in these tests.
GUEST_EXTERN(EngImageResample, 0x1BF5F0)
GUEST_EXTERN(EngImageCreateResized, 0x1BFE1D)
GUEST_EXTERN(EngQuantizerAddImage, 0x1C0280)
GUEST_EXTERN(EngQuantizerBuildPalette, 0x1C0776)
GUEST_EXTERN(EngQuantizerMapImage, 0x1C1858)
GUEST_EXTERN(EngQuantizerCreate, 0x1C1C97)
GUEST_EXTERN(EngQuantizerDestroy, 0x1C1D94)

using namespace eng_texture;
using surface_test::DriverCall;
namespace img = eng_image;

// The quantiser, the resampler and the colour table as recording fakes: the quantiser's palette
// entries are 0x0A000000 + i and every mapped pixel is index 1; the colour table sets the
// image's mark and logs the image.
class TextureLoadTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        // Answers 1 for success. Creates and destroys are counted separately so that tests can
        // require them to balance, on failing paths too.
        fakes_.emplace_back(gva::EngQuantizerCreate, [this] { ++quantiser_inits; answer_eax(1); ret(); });
        fakes_.emplace_back(gva::EngQuantizerAddImage, [this] { quantised.push_back(stack_arg32(1)); ret(); });
        // Entry i becomes 0x0A000000 + i, so a palette made here cannot be mistaken for one of the
        // test's own, which count up from small numbers.
        fakes_.emplace_back(gva::EngQuantizerBuildPalette, [] {
            for (uint32_t i = 0; i < stack_arg32(1); ++i) store32(stack_arg32(0) + 4 * i, 0x0A000000 + i);
            ret();
        });
        fakes_.emplace_back(gva::EngQuantizerMapImage, [] {
            // Argument 5 is the source image and gives the size; arguments 0 and 1 are the target
            // pixels and their stride. A pixel is therefore at y * stride + x even where rows are
            // padded.
            const GuestVa source = stack_arg32(5);
            for (uint32_t y = 0; y < load32(source + img::kHeight); ++y)
                for (uint32_t x = 0; x < load32(source + img::kWidth); ++x) store8(stack_arg32(0) + y * stack_arg32(1) + x, 1);
            ret();
        });
        fakes_.emplace_back(gva::EngQuantizerDestroy, [this] { ++quantiser_releases; ret(); });
        fakes_.emplace_back(gva::EngImageResample, [this] {
            resampled.push_back({stack_arg32(0), stack_arg32(1)});
            // The depth is noted during the call, because the source may be a temporary that is
            // gone by the time a test looks.
            resampled_depths.push_back(load32(stack_arg32(1) + img::kDepth));
            answer_eax(stack_arg32(0));
            ret();
        });
        // Makes a real image of the requested size, so that later steps have pixels to work on and
        // its block is counted. Calls are numbered from 1 by the size of the log after the push.
        fakes_.emplace_back(gva::EngImageCreateResized, [this] {
            guest::HostRoutine rt;
            resized_from.push_back(stack_arg32(0));
            // The failure answer is set first; it stands unless the image is made below.
            answer_eax(0);
            if (fail_resize_at != resized_from.size()) {
                answer_eax(call_cdecl(rt, gva::EngImageCreate, 0, {stack_arg32(1), stack_arg32(2), 32}));
                // cpu.eax holds the image just answered, and that image gets its pixels here.
                call_cdecl(rt, gva::EngImageAllocatePixels, 0, {cpu.eax});
            }
            ret();
        });
        fakes_.emplace_back(gva::EngImageGammaCorrect, [this] {
            corrected.push_back(stack_arg32(0));
            // The palette address is also taken during the call, since the image may be destroyed
            // before the test can read it.
            corrected_palettes.push_back(load32(stack_arg32(0) + img::kPalette));
            store32(stack_arg32(0), load32(stack_arg32(0)) | img::kGammaCorrected);
            answer_eax(stack_arg32(0));
            ret();
        });
        // Warm the free lists so that live_blocks counts pixel blocks only.
        call_guest(gva::EngImageDestroy, {make_image(1, 1, 32)});
        call_guest(gva::EngTextureDestroy, {call_guest(gva::EngTextureCreate, {create_surface(1, 1, 32, 4)})});
        // Drops the driver calls made while warming up, so counts in the tests start at zero.
        driver_calls().clear();
    }
    void TearDown() override {
        fakes_.clear();
        TextureTest::TearDown();
    }
    // Fills the palette with consecutive values: 256 entries at depth 8, 16 at depth 4. Two images
    // given the same depth and first entry have equal palettes, which is what the sharing test
    // relies on.
    static GuestVa make_palettised(int32_t w, int32_t h, int32_t depth, uint32_t first_entry) {
        const GuestVa image = make_image(w, h, depth);
        for (uint32_t i = 0; i < (1u << depth); ++i) store32(load32(image + img::kPalette) + 4 * i, first_entry + i);
        return image;
    }

    unsigned quantiser_inits = 0, quantiser_releases = 0;
    std::vector<GuestVa> quantised, corrected, corrected_palettes, resized_from;
    std::vector<uint32_t> resampled_depths;
    std::vector<std::pair<GuestVa, GuestVa>> resampled;
    // Number of the resize call that fails, counted from 1. The default 0 never matches.
    size_t fail_resize_at = 0;
    // Open to derived fixtures, which add their own fakes; TearDown here releases those as well.
    std::list<ScopedFake> fakes_;
};

// ---- EngTextureLoadImage and the palette conversions ----

class LoadImageTest : public TextureLoadTest {
protected:
    void SetUp() override {
        TextureLoadTest::SetUp();
        put_string(kExtension, ".tga");
        // Answers with the address of the extension to append, or 0 when none is found.
        fakes_.emplace_back(gva::EngImageFindFile, [this] {
            answer_eax(with_extension ? kExtension : 0);
            ret();
        });
        fakes_.emplace_back(gva::EngImageReadWithMask, [this] {
            read_names.push_back(get_string(stack_arg32(0)) + "|" + get_string(stack_arg32(1)));
            answer_eax(next_image);
            ret();
        });
    }
    // Calls the loader with the size words preset.
    GuestVa load(const std::string& name, const std::string& mask, int32_t w, int32_t h) {
        // The first two words are both input and output: a nonzero pair asks for that size, while
        // a 0 leaves it to the driver. The depth and format words start as 0xCCCC, so values read
        // from them later must have been stored by the loader.
        store32(kOut + 0, static_cast<uint32_t>(w));
        store32(kOut + 4, static_cast<uint32_t>(h));
        store32(kOut + 8, 0xCCCC);
        store32(kOut + 12, 0xCCCC);
        return call_guest(gva::EngTextureLoadImage,
                          {name_at(name), mask.empty() ? 0 : name_at(mask), 0x8004, kOut, kOut + 4, kOut + 8, kOut + 12});
    }
    static constexpr GuestVa kExtension = engine_test::kScratch + 0x7000, kOut = engine_test::kScratch + 0x7100;
    bool with_extension = true;
    GuestVa next_image = 0;
    std::vector<std::string> read_names;
};

// With both sizes 0 the driver is asked once, and its answer of 16 x 8 already matches the image,
// so nothing is resampled.
TEST_F(LoadImageTest, NamesGetTheirExtensionAndTheDriverChoosesTheSize) {
    next_image = make_image(16, 8, 32);
    format_answer() = {16, 8, 32, 4, 0x01};
    EXPECT_EQ(load("grass", "grassmask", 0, 0), next_image);
    EXPECT_EQ(read_names, (std::vector<std::string>{"grass.tga|grassmask.tga"}));
    EXPECT_EQ(calls_to(eng_surface::kDrvFindImageFormat).size(), 1u);
    EXPECT_EQ(calls_to(eng_surface::kDrvFindImageFormat)[0].c, 0x8004u);
    EXPECT_EQ(load32(kOut + 8), 32u);
    EXPECT_EQ(load32(kOut + 12), 0x8104u);  // format byte 0x01 with the request's mip bit, type 4
    EXPECT_TRUE(resampled.empty());
}

// The name buffer holds 255 characters and a terminator. A longer name is cut and reported but
// still loaded, which the lost "Z" shows. An extension is treated more strictly: 252 + 4 = 256
// does not fit and the load is refused, while 251 + 4 = 255 just does.
TEST_F(LoadImageTest, NameLengths) {
    with_extension = false;
    // The image already has the 4 x 4 size each call asks for, so it is returned as it is and can
    // serve them all.
    next_image = make_image(4, 4, 8);
    const std::string n255(255, 'a'), n256 = std::string(255, 'b') + "Z";
    EXPECT_EQ(load(n255, "", 4, 4), next_image);
    EXPECT_EQ(read_names.back(), n255 + "|");
    EXPECT_EQ(pending_error(), engine_test::kNoError);
    EXPECT_EQ(load(n256, "", 4, 4), next_image);
    EXPECT_EQ(read_names.back(), n256.substr(0, 255) + "|");
    EXPECT_EQ(pending_error().code, kErrNameTooLong);
    take_error();
    // No room for the extension: refused, nothing read.
    with_extension = true;
    read_names.clear();
    EXPECT_EQ(load(std::string(252, 'c'), "", 4, 4), 0u);
    EXPECT_TRUE(read_names.empty());
    EXPECT_EQ(pending_error().code, kErrNameTooLong);
    EXPECT_EQ(load(std::string(251, 'c'), "", 4, 4), next_image);
    EXPECT_EQ(read_names.back(), std::string(251, 'c') + ".tga|");
}

// A matching size returns the very same image. Otherwise the 8-bit source is widened to 32 bits,
// resampled, and quantised back to 8.
TEST_F(LoadImageTest, ImagesOfTheRightSizeKeepTheirDepthOthersAreResampled) {
    next_image = make_palettised(8, 8, 8, 0x100);
    EXPECT_EQ(load("a", "", 8, 8), next_image);
    EXPECT_EQ(load32(next_image + img::kDepth), 8u);

    const uint32_t blocks = live_blocks();
    next_image = make_palettised(8, 8, 8, 0x100);
    const GuestVa out = load("b", "", 4, 2);
    ASSERT_NE(out, 0u);
    EXPECT_EQ(load32(out + img::kWidth), 4u);
    EXPECT_EQ(load32(out + img::kHeight), 2u);
    EXPECT_EQ(load32(out + img::kDepth), 8u);
    // Entry 1 would be 0x101 in the source's palette; 0x0A000001 proves that the quantiser built a
    // new one.
    EXPECT_EQ(load32(load32(out + img::kPalette) + 4), 0x0A000001u);
    ASSERT_EQ(resampled.size(), 1u);
    EXPECT_EQ(resampled_depths[0], 32u);  // the 8-bit source went through 32 bits
    EXPECT_EQ(quantiser_inits, quantiser_releases);
    EXPECT_EQ(live_blocks(), blocks + 1);  // only the result's pixels remain
}

// A width of 0 is enough to ask the driver, even with a height given. When the driver refuses, the
// image already read is destroyed, hence one block fewer.
TEST_F(LoadImageTest, NoSurfaceFormat) {
    next_image = make_image(4, 4, 32);
    const uint32_t blocks = live_blocks();
    driver(eng_surface::kDrvFindImageFormat) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(load("x", "", 0, 4), 0u);
    EXPECT_EQ(pending_error().code, kErrNoSurfaceFormat);
    EXPECT_EQ(live_blocks(), blocks - 1);
}

// Arguments are the shared palette, an image to keep, the array of images, their number and the
// wanted depth. Images that already have the depth and equal palettes stay in their slots, and
// their entries are merely copied to the shared palette, so entry 255 is 0x50 + 255 = 0x14F.
TEST_F(TextureLoadTest, ImagesPalettiseSharesOnePalette) {
    const GuestVa palette = engine_test::kScratch + 0x6000, array = engine_test::kScratch + 0x6800;
    GuestVa levels[3] = {make_palettised(8, 8, 8, 0x50), make_palettised(4, 4, 8, 0x50), make_palettised(2, 2, 8, 0x50)};
    for (int i = 0; i < 3; ++i) store32(array + 4 * i, levels[i]);
    EXPECT_EQ(call_guest(gva::EngImagesPalettise, {palette, 0, array, 3, 8}), 1u);
    EXPECT_EQ(quantiser_inits, 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(load32(array + 4 * i), levels[i]);
    EXPECT_EQ(load32(palette + 4 * 255), 0x50u + 255);

    // One entry differs: all three re-quantised onto the caller's palette; the kept one lives.
    store32(load32(levels[2] + img::kPalette) + 4 * 3, 7);
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(call_guest(gva::EngImagesPalettise, {palette, levels[1], array, 3, 4}), 1u);
    // All three images are fed in before the palette is built, so that its colours serve every
    // level.
    EXPECT_EQ(quantised, (std::vector<GuestVa>{levels[0], levels[1], levels[2]}));
    for (int i = 0; i < 3; ++i) {
        const GuestVa now = load32(array + 4 * i);
        EXPECT_NE(now, levels[i]);
        EXPECT_EQ(load32(now + img::kPalette), palette);
        EXPECT_EQ(load32(now + img::kDepth), 4u);
    }
    EXPECT_EQ(load32(palette + 4 * 15), 0x0A00000Fu);
    EXPECT_EQ(load32(levels[1] + img::kWidth), 4u);  // kept image still a live record
    // Three new images come in, and the old ones go except the one to keep: plus 3, minus 2.
    EXPECT_EQ(live_blocks(), blocks + 3 - 2);
    EXPECT_EQ(quantiser_releases, 1u);
}

// On success the slot points to a new image with its own palette of 16 entries, the last being
// 0x0A00000F. On failure the slot must still hold a usable image, and the quantiser must have been
// released.
TEST_F(TextureLoadTest, ImagePalettiseReplacesTheSlot) {
    const GuestVa slot = engine_test::kScratch + 0x6900;
    const GuestVa source = make_image(4, 4, 32);
    store32(slot, source);
    EXPECT_EQ(call_guest(gva::EngImagePalettise, {slot, 4}), 1u);
    const GuestVa out = load32(slot);
    EXPECT_NE(out, source);
    EXPECT_EQ(load32(out + img::kDepth), 4u);
    EXPECT_EQ(load32(load32(out + img::kPalette) + 4 * 15), 0x0A00000Fu);
    EXPECT_EQ(load8(load32(out + img::kPixels)), 1u);
    // Out of memory: the slot keeps its image.
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngImagePalettise, {slot, 8}), 0u);
    EXPECT_EQ(load32(slot), out);
    EXPECT_EQ(quantiser_inits, quantiser_releases);
}

// ---- the readers ----

// EngTextureLoadImage as a fake that logs the buffers, flags and size words it gets, answers
// with a new image of the size asked (or 64 x 64 when the driver chooses, with `chosen` as the
// format word), and fails for names listed in `missing`.
class ReaderTest : public TextureLoadTest {
protected:
    void SetUp() override {
        TextureLoadTest::SetUp();
        // One suffix character per level, 16 in all, so level 10 is written as "a".
        for (uint32_t i = 0; i < 16; ++i) store8(kLevelSuffixes + i, static_cast<uint8_t>("0123456789abcdef"[i]));
        put_string(kSingleEmptyMask, "");
        put_string(kMipmappedEmptyMask, "");
        fakes_.emplace_back(gva::EngTextureLoadImage, [this] {
            guest::HostRoutine rt;
            const std::string name = get_string(stack_arg32(0)), mask = get_string(stack_arg32(1));
            const GuestVa w = stack_arg32(3), h = stack_arg32(4);
            // The size is logged before it is filled in, so "0x0" means that the driver was left
            // to choose.
            loads.push_back(name + "|" + mask + "|" + std::to_string(load32(w)) + "x" + std::to_string(load32(h)));
            flags.push_back(stack_arg32(2));
            answer_eax(0);
            // A missing name returns with the 0 already answered, before the size words are
            // touched.
            if (missing.count(name)) return ret();
            if (load32(w) == 0 || load32(h) == 0) {
                store32(w, 64);
                store32(h, 64);
                store32(stack_arg32(5), depth);
                store32(stack_arg32(6), chosen);
            }
            // For a given size the image is made exactly that large, so a level needs no resizing.
            answer_eax(call_cdecl(rt, gva::EngImageCreate, 0, {load32(w), load32(h), depth}));
            call_cdecl(rt, gva::EngImageAllocatePixels, 0, {cpu.eax});
            ret();
        });
    }
    // A null mask is passed as 0, which differs from a pointer to an empty string.
    GuestVa read(const std::string& name, const char* mask) {
        return call_guest(gva::EngTextureDefaultRead, {name_at(name), mask ? name_at(mask) : 0});
    }
    std::vector<GuestVa> written_images() const {
        std::vector<GuestVa> out;
        // For this driver call the second argument is the image; the addresses come in the order
        // the levels were written.
        for (const DriverCall& c : calls_to(eng_surface::kDrvImageToSurface)) out.push_back(c.b);
        return out;
    }
    std::vector<std::string> loads;
    std::vector<uint32_t> flags;
    std::set<std::string> missing;
    // The depth and format word the driver is said to choose. 0x0004 has no mip bit, so a test
    // that wants levels sets it.
    uint32_t depth = 32, chosen = 0x0004;
};

// With the switch off the request carries only type 4, and one file is read even though the driver
// offers four levels. The surface's format byte is the high byte of the chosen word: 0x8004 gives
// 0x80.
TEST_F(ReaderTest, SingleLevel) {
    chosen = 0x8004;  // the driver could give levels; the switch is off
    mip_levels() = 4;
    const uint32_t blocks = live_blocks();
    const GuestVa t = read("rock", nullptr);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(loads, (std::vector<std::string>{"rock||0x0"}));
    EXPECT_EQ(flags, (std::vector<uint32_t>{4}));
    EXPECT_EQ(get_string(t + kName), "rock");
    EXPECT_EQ(get_string(t + kMaskName), "");
    EXPECT_EQ(corrected.size(), 1u);
    const GuestVa s = load32(t + kSurface);
    EXPECT_EQ(load32(s + eng_surface::kWidth), 64u);
    EXPECT_EQ(load8(s + eng_surface::kFormat), 0x80u);
    EXPECT_EQ(written_images().size(), 1u);
    EXPECT_EQ(live_blocks(), blocks);  // the image is gone
}

TEST_F(ReaderTest, SingleLevelPalettisedUsesASharedPalette) {
    chosen = 0x6004;
    depth = 8;
    const GuestVa t = read("leaf", "leafmask");
    ASSERT_NE(t, 0u);
    EXPECT_EQ(loads, (std::vector<std::string>{"leaf|leafmask|0x0"}));
    EXPECT_EQ(get_string(t + kMaskName), "leafmask");
    // The image reached the driver with its palette pointing into the reader's frame.
    ASSERT_EQ(written_images().size(), 1u);
    ASSERT_EQ(corrected.size(), 1u);
    const GuestVa palette = corrected_palettes[0];
    // The palette address must lie within the 64 KB below the top of the stack. It was captured
    // during colour correction, while the reader's frame still existed.
    EXPECT_LT(palette, engine_test::kStackTop);
    EXPECT_GT(palette, engine_test::kStackTop - 0x10000);
}

// Level n adds "m" and its suffix to both the name and the mask name, and asks for the size of
// that level: 64 is halved to 32, 16 and 8. The texture keeps the plain names.
TEST_F(ReaderTest, MipmappedLoadsEachLevelFromItsOwnFile) {
    call_guest(gva::EngTextureSetMipmapping, {1});
    chosen = 0x8004;
    mip_levels() = 4;
    const GuestVa t = read("tex", "msk");
    ASSERT_NE(t, 0u);
    EXPECT_EQ(loads, (std::vector<std::string>{"tex|msk|0x0", "texm1|mskm1|32x32", "texm2|mskm2|16x16", "texm3|mskm3|8x8"}));
    EXPECT_EQ(flags, (std::vector<uint32_t>(4, 0x8004)));
    EXPECT_EQ(corrected.size(), 4u);
    std::vector<uint32_t> level_locks;
    for (const DriverCall& c : calls_to(eng_surface::kDrvLock)) level_locks.push_back(c.c);
    // The level is in the second byte of the lock word. Levels 1 to 3 are locked once before level
    // 0 is locked at all; then all four are locked in order, seven locks for four images written.
    EXPECT_EQ(level_locks, (std::vector<uint32_t>{0x105, 0x205, 0x305, 0x005, 0x105, 0x205, 0x305}));
    EXPECT_EQ(written_images().size(), 4u);
    EXPECT_EQ(get_string(t + kName), "tex");
    EXPECT_EQ(get_string(t + kMaskName), "msk");
}

// The request has both the mip bit 0x8000 and the automatic bit 0x1000. The driver makes the lower
// levels itself, so no further files are opened.
TEST_F(ReaderTest, BothSwitchesReadLevelZeroOnlyWithoutColourTable) {
    call_guest(gva::EngTextureSetMipmapModes, {1, 1});
    chosen = 0x9004;
    mip_levels() = 4;
    const GuestVa t = read("auto", nullptr);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(loads, (std::vector<std::string>{"auto||0x0"}));
    EXPECT_EQ(flags, (std::vector<uint32_t>{0x9004}));
    EXPECT_TRUE(corrected.empty());
    EXPECT_EQ(written_images().size(), 1u);
}

// Loading stops at the third file. No image has reached the driver by then, so the levels are all
// loaded before the first is written, and failure only has to destroy the surface and the images.
TEST_F(ReaderTest, MissingLevelDestroysWhatWasMade) {
    call_guest(gva::EngTextureSetMipmapping, {1});
    chosen = 0x8004;
    mip_levels() = 4;
    missing = {"texm2"};
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(read("tex", nullptr), 0u);
    EXPECT_EQ(loads.size(), 3u);
    EXPECT_EQ(calls_to(eng_surface::kDrvDestroy).size(), 1u);
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_TRUE(written_images().empty());
}

// The driver reports 20 levels, but there are suffixes for only 16, so reading stops there.
TEST_F(ReaderTest, AtMostSixteenLevels) {
    call_guest(gva::EngTextureSetMipmapping, {1});
    chosen = 0x8004;
    mip_levels() = 20;
    ASSERT_NE(read("big", nullptr), 0u);
    EXPECT_EQ(loads.size(), 16u);
    EXPECT_EQ(written_images().size(), 16u);
}

// An overlong name is cut to 255 characters and reported, and the texture is made nevertheless.
TEST_F(ReaderTest, LongNames) {
    const std::string n256(256, 'q');
    ASSERT_NE(read(n256, nullptr), 0u);
    EXPECT_EQ(loads[0], std::string(255, 'q') + "||0x0");
    EXPECT_EQ(pending_error().code, kErrNameTooLong);
}

TEST_F(ReaderTest, LevelNameHook) {
    const GuestVa name = engine_test::kScratch + 0x6000, mask = name + 0x100;
    put_string(name, "n");
    put_string(mask, "");
    // Of 0x10A only the low byte 0x0A counts, which gives "ma". An empty mask stays empty, as a
    // bare "ma" would name a file nobody asked for.
    EXPECT_EQ(call_guest(gva::EngTextureDefaultLevelName, {name, mask, 0x10A, 0}), 1u);
    EXPECT_EQ(get_string(name), "nma");
    EXPECT_EQ(get_string(mask), "");
    // Level 0 uses the plain file name, so nothing is appended.
    EXPECT_EQ(call_guest(gva::EngTextureDefaultLevelName, {name, mask, 0, 0}), 1u);
    EXPECT_EQ(get_string(name), "nma");
    EXPECT_EQ(call_guest(gva::EngTextureLevelSuffix, {16}), 0u);
    // No room for two more characters: the buffer stays as it is.
    put_string(name, std::string(254, 'x'));
    // 254 + 2 characters would exceed the 255 that fit. The hook still answers 1, so the problem
    // shows only in the pending error.
    EXPECT_EQ(call_guest(gva::EngTextureDefaultLevelName, {name, mask, 1, 0}), 1u);
    EXPECT_EQ(get_string(name), std::string(254, 'x'));
    EXPECT_EQ(pending_error().code, kErrNameTooLong);
    // Without a hook, composing a level name fails with 0.
    call_guest(gva::EngTextureSetLevelNameHook, {0});
    EXPECT_EQ(call_guest(gva::EngTextureComposeLevelName, {name, mask, 1, 0}), 0u);
}

// ---- the mip-level rebuild ----

TEST_F(TextureLoadTest, RebuildOneLevel) {
    // A null image makes the builder fetch level 0 from the surface. With one level nothing is
    // resized, and the corrected image is written back.
    const GuestVa s = create_surface(16, 16, 32, 0x9004);
    mip_levels() = 1;
    EXPECT_EQ(call_guest(gva::EngTextureBuildMipLevels, {s, 0}), 1u);
    EXPECT_EQ(calls_to(eng_surface::kDrvSurfaceToImage).size(), 1u);
    EXPECT_EQ(calls_to(eng_surface::kDrvImageToSurface).size(), 1u);
    EXPECT_TRUE(resized_from.empty());
    EXPECT_EQ(corrected.size(), 1u);
    EXPECT_EQ(load8(s + eng_surface::kFormat), 0x90u);
}

TEST_F(TextureLoadTest, RebuildFourLevelsEachFromTheOneAbove) {
    const GuestVa s = create_surface(32, 32, 32, 0x9004);
    mip_levels() = 4;
    uint8_t format_during = 0;
    // Looks at the surface in the middle of the rebuild; the value kept is that of the last write.
    driver(eng_surface::kDrvImageToSurface) = [&](uint32_t surface, uint32_t, uint32_t) {
        format_during = load8(surface + eng_surface::kFormat);
        return 1u;
    };
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(call_guest(gva::EngTextureDefaultMipBuilder, {s, 0}), s);
    const auto written = calls_to(eng_surface::kDrvImageToSurface);
    ASSERT_EQ(written.size(), 4u);
    // Each resize starts from the image just above it, not from level 0: 32 gives 16, 16 gives 8
    // and 8 gives 4.
    EXPECT_EQ(resized_from, (std::vector<GuestVa>{written[0].b, written[1].b, written[2].b}));
    EXPECT_EQ(load32(written[3].b + img::kWidth), 4u);
    // The automatic bit 0x10 is off while the levels are written by hand and back on afterwards,
    // so 0x90 reads as 0x80 in between.
    EXPECT_EQ(format_during, 0x80u);
    EXPECT_EQ(load8(s + eng_surface::kFormat), 0x90u);
    EXPECT_EQ(live_blocks(), blocks);
}

// A given image serves as level 0 and nothing is read from the surface. It is colour corrected in
// place, so the caller's pixels change, but it stays the caller's to destroy: its record and its
// ownership flag are intact.
TEST_F(TextureLoadTest, RebuildUsesTheCallersImageInPlace) {
    const GuestVa s = create_surface(8, 8, 32, 0x9004);
    mip_levels() = 2;
    const GuestVa mine = make_image(8, 8, 32);
    EXPECT_EQ(call_guest(gva::EngTextureDefaultMipBuilder, {s, mine}), s);
    EXPECT_TRUE(calls_to(eng_surface::kDrvSurfaceToImage).empty());
    EXPECT_EQ(calls_to(eng_surface::kDrvImageToSurface)[0].b, mine);
    EXPECT_EQ(load32(mine + img::kFlags), img::kOwnsPixels | img::kGammaCorrected);
    EXPECT_EQ(load32(mine + img::kWidth), 8u);
}

TEST_F(TextureLoadTest, RebuildPalettisedSharesOnePalette) {
    const GuestVa s = create_surface(16, 16, 8, 0xF004);
    mip_levels() = 3;
    EXPECT_EQ(call_guest(gva::EngTextureDefaultMipBuilder, {s, 0}), s);
    const auto written = calls_to(eng_surface::kDrvImageToSurface);
    ASSERT_EQ(written.size(), 3u);
    const GuestVa palette = load32(written[0].b + img::kPalette);
    for (const DriverCall& c : written) {
        EXPECT_EQ(load32(c.b + img::kPalette), palette);
        EXPECT_EQ(load32(c.b + img::kDepth), 4u);  // format bit 0x40: 4 bits
    }
    // The levels share one palette, so correcting it once covers all three; a second pass would
    // correct the same entries twice.
    EXPECT_EQ(corrected.size(), 1u);
}

// The first resize succeeds and the second fails, so there are images to clean up. The format byte
// must return to 0x90 on this path too, and the surface keeps its old contents because nothing was
// written.
TEST_F(TextureLoadTest, RebuildFailureOnLevelTwo) {
    const GuestVa s = create_surface(32, 32, 32, 0x9004);
    mip_levels() = 4;
    fail_resize_at = 2;
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(call_guest(gva::EngTextureBuildMipLevels, {s, 0}), 0u);
    EXPECT_EQ(load8(s + eng_surface::kFormat), 0x90u);
    EXPECT_TRUE(calls_to(eng_surface::kDrvImageToSurface).empty());
    EXPECT_EQ(live_blocks(), blocks);
}

TEST_F(TextureLoadTest, RebuildAtMostSixteenLevels) {
    const GuestVa s = create_surface(16, 16, 32, 0x9004);  // the levels below 1 x 1 stay 1 x 1
    mip_levels() = 20;
    EXPECT_EQ(call_guest(gva::EngTextureDefaultMipBuilder, {s, 0}), s);
    // Level 0 comes from the surface, so 16 levels need 15 resizes.
    EXPECT_EQ(resized_from.size(), 15u);
    EXPECT_EQ(calls_to(eng_surface::kDrvImageToSurface).size(), 16u);
}
