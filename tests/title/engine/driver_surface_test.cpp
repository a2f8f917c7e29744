// Creation and destruction of the library objects behind engine surfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/driver_surface_fixture.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/driver_statics.h"
#include "title/engine/driver/driver_surface_names.h"

// Follows a surface from creation flags to library objects and back to their release. Each
// creation goes through the placed case tables, and the tests compare the exact library calls, the
// fields left in the record and the error kept by the engine. Others alter a table, the mode or
// the next library answer to show what the driver takes from each. Destruction is judged by the
// reference counts in the fixture's store and by the order of the release calls.
GUEST_EXTERN(EngDriverSurfaceDestroy, 0x1AAE48)

using namespace drvsurf_test;
using namespace eng_driver;
using engine_test::EngError;
using engine_test::kNoError;
using Lines = std::vector<std::string>;

namespace {
constexpr GuestVa kS = kSurf, kS2 = kSurf + 0x100;
// The driver builds {1, code}; the engine keeps a negative code with class 0.
constexpr EngError kBadFormat{0, 0x8000000D};
// A marker, not a handle: the store numbers its objects from 0x00A00000, so the value 1 cannot be
// mistaken for one.
constexpr uint32_t kMade = 1;

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}
// The GfxCreateTexture line for surface kS.
std::string texture_line(uint32_t w, uint32_t h, uint32_t levels, uint32_t format) {
    // The last argument is where the library writes the new handle, the start of kS's extension.
    // The line therefore fits surface kS only.
    return "GfxCreateTexture(" + hex(w) + ", " + hex(h) + ", " + hex(levels) + ", 0x0, " + hex(format) + ", 0x0, " +
           hex(kS + driver_test::kExtOffset) + ")";
}

// The low three bits of flags are the type and the second byte is the format byte, code plus
// option bits. depth_bits is the device's depth setting put in place before the call.
struct CreateCase {
    const char* what;
    int32_t width, height, depth;
    uint32_t flags, depth_bits;
    uint32_t result;
    EngError error;
    int32_t want_depth;
    uint8_t want_format, want_attributes;
    uint32_t want_object;  // 0: none; kMade: one the library made; else that object
    Lines lines;
};
}  // namespace

class DriverSurfaceCreateTest : public DriverSurfaceTest {};

TEST_F(DriverSurfaceCreateTest, CreationByTypeAndFlags) {
    constexpr uint32_t made = kMade;
    // Flags 0x305 are type 5 and code 3, so the second row gives 0x40 + 16 + 3 = 0x53. Format bit
    // 0x80 asks for all levels, passed to the library as 0, and flag bit 0x80 asks for no object.
    // A depth buffer of the mode's size shares the device's, while 256 x 256 gets its own. A code
    // given to the depth or display body records an error, yet creation still returns 1.
    const CreateCase cases[] = {
        {"empty surface", 0, 0, 0, 4, 32, 1, kNoError, 32, 0x05, 0x80, 0, {}},
        {"texture, no code", 64, 32, 0, 4, 32, 1, kNoError, 32, 0x05, 0, made, {texture_line(64, 32, 1, 0x45)}},
        {"texture, code 2", 64, 32, 0, 0x204, 32, 1, kNoError, 16, 0x02, 0, made, {texture_line(64, 32, 1, 0x42)}},
        {"render texture", 64, 32, 0, 0x305, 32, 1, kNoError, 16, 0x03, 0, made, {texture_line(64, 32, 1, 0x53)}},
        {"texture with levels", 64, 32, 0, 0x8604, 32, 1, kNoError, 32, 0x86, 0, made,
         {texture_line(64, 32, 0, 0x46)}},
        {"no object asked for", 64, 32, 0, 0x84, 32, 1, kNoError, 32, 0x05, 0x80, 0, {}},
        {"4-bit palette", 64, 32, 0, 0x4104, 32, 1, kNoError, 8, 0x41, 0, made,
         {"GfxCreatePalette(0x3, " + hex(kS + driver_test::kExtOffset + 4) + ")", texture_line(64, 32, 1, 11)}},
        {"8-bit palette", 64, 32, 0, 0xA104, 32, 1, kNoError, 8, 0xA1, 0, made,
         {"GfxCreatePalette(0x0, " + hex(kS + driver_test::kExtOffset + 4) + ")", texture_line(64, 32, 0, 11)}},
        {"depth buffer, mode size", 640, 480, 0, 1, 32, 1, kNoError, 32, 0x09, 0, kDeviceDepth, {}},
        {"depth buffer, 16 bits", 640, 480, 0, 1, 16, 1, kNoError, 16, 0x07, 0, kDeviceDepth, {}},
        {"depth buffer, own", 256, 256, 0, 1, 32, 1, kNoError, 32, 0x09, 0, made,
         {"GfxCreateDepthStencilSurface(0x100, 0x100, 0x79, 0x0, " + hex(kS + driver_test::kExtOffset) + ")"}},
        {"depth-format body given a code", 640, 480, 24, 0x201, 32, 1, kBadFormat, 24, 0x02, 0, kDeviceDepth, {}},
        {"frame buffer", 320, 200, 0, 2, 32, 1, kNoError, 32, 0x05, 0x80, kDeviceColour, {}},
        {"display body given a code", 320, 200, 0, 0x302, 32, 1, kBadFormat, 0, 0x03, 0x80, kDeviceColour, {}},
        {"type 0, no code, 16-bit depth buffer", 8, 8, 0, 0, 16, 1, kNoError, 16, 0x02, 0, made,
         {texture_line(8, 8, 1, 0x42)}},
        {"type 0, no code, 32-bit depth buffer", 8, 8, 0, 0, 32, 1, kNoError, 32, 0x06, 0, made,
         {texture_line(8, 8, 1, 0x46)}},
        {"type 3", 8, 8, 0, 3, 32, 0, kBadFormat, 0, 0, 0, 0, {}},
        {"type 6", 8, 8, 0, 6, 32, 0, kBadFormat, 0, 0, 0, 0, {}},
        {"type 7", 8, 8, 0, 7, 32, 0, kBadFormat, 0, 0, 0, 0, {}},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // This removes the device surfaces from the store as well, so what it holds afterwards was
        // made by the current case.
        objects.clear();
        take_error();
        gfx->clear();
        store32(kDepthBits, c.depth_bits);
        EXPECT_EQ(create(kS, c.width, c.height, c.flags, c.depth), c.result);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(gfx->lines(), c.lines);
        // A refused creation is judged by its result, error and calls alone; the record's fields
        // are not compared.
        if (c.result == 0) continue;
        EXPECT_EQ(load_s32(kS + kSurfDepth), c.want_depth);
        EXPECT_EQ(load8(kS + kSurfFormat), c.want_format);
        EXPECT_EQ(load8(kS + kSurfAttributes), c.want_attributes);
        EXPECT_EQ(load8(kS + kSurfType), c.flags & 7);
        const uint32_t object = load32(ext(kS) + kExtObject);
        // The handle differs from case to case, so it is only looked up in the store and told
        // apart from the two device handles.
        if (c.want_object == kMade) {
            EXPECT_TRUE(objects.count(object) && object != kDeviceColour && object != kDeviceDepth) << object;
        } else {
            EXPECT_EQ(object, c.want_object);
        }
        EXPECT_EQ(load8(ext(kS) + kExtLevel), kNoLevel);
        // One even when the library was asked for a full chain; this byte does not follow the
        // texture's real level count.
        EXPECT_EQ(load8(ext(kS) + kExtLevels), 1u);
    }
}

TEST_F(DriverSurfaceCreateTest, TextureTakesTheFlagByteOfItsRowAndCode) {
    ASSERT_EQ(create(kS, 16, 16, 0x305), 1u);
    // Type 5 reads the second row, where code 3 holds 0x80 | 3.
    EXPECT_EQ(load8(ext(kS) + kExtFormatFlags), 0x83u);
    ASSERT_EQ(create(kS2, 16, 16, 0x4104), 1u);
    EXPECT_EQ(load8(ext(kS2) + kExtFormatFlags), 0x01u);  // palettised: still the table's byte
}

TEST_F(DriverSurfaceCreateTest, PaletteIsGivenBackWhenTheTextureCannotBeMade) {
    // Fails the texture call alone. The palette is made before it, so it already exists and has to
    // be released.
    fail_texture = 0x8007000E;
    EXPECT_EQ(create(kS, 64, 32, 0x4104), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 2}));
    // The palette's handle is still in the record after the failure, which is how the test learns
    // what should have been released.
    const uint32_t palette = load32(ext(kS) + kExtPalette);
    EXPECT_EQ(gfx->lines(), (Lines{"GfxCreatePalette(0x3, " + hex(ext(kS) + 4) + ")", texture_line(64, 32, 1, 11),
                                   "GfxResourceRelease(" + hex(palette) + ")"}));
    EXPECT_EQ(objects.at(palette).references, 0);
}

TEST_F(DriverSurfaceCreateTest, DisplayFormatFollowsTheModeAndItsTable) {
    // Modes 17 to 20 use the four display entries in turn and 21 starts over, so it gives 0x05
    // like 17.
    const std::pair<uint32_t, uint8_t> modes[] = {{17, 0x05}, {18, 0x06}, {19, 0x02}, {20, 0x01}, {21, 0x05}};
    for (auto [format, want] : modes) {
        store32(kModeFormat, format);
        ASSERT_EQ(create(kS, 8, 8, 2), 1u);
        EXPECT_EQ(load8(kS + kSurfFormat), want) << format;
        EXPECT_EQ(take_error(), kNoError);
    }
    // The table's error entry and a format outside 17..30 keep the caller's bits and go on.
    for (uint32_t format : {30u, 16u, 31u}) {
        store32(kModeFormat, format);
        // The caller's format byte is 0x10, whose code part is zero, so the display table is
        // consulted. No code is found, and the byte stays 0x10 while creation still returns 1.
        EXPECT_EQ(create(kS, 8, 8, 0x1002), 1u) << format;
        EXPECT_EQ(load8(kS + kSurfFormat), 0x10u);
        EXPECT_EQ(take_error(), kBadFormat);
    }
}

// The case tables are read as placed: with texture and frame-buffer rows swapped, type 4
// shares the colour surface and type 2 becomes a texture at the table's depth.
TEST_F(DriverSurfaceCreateTest, CaseTablesDecide) {
    // Both the format decision and the creation table are changed, since each is indexed by type
    // on its own. Type 2 gets the bodies of type 5, and type 4 those of type 2.
    store32(0x1AAA12 + 4 * 2, 0x1AA784);
    store32(0x1AAA12 + 4 * 4, 0x1AA89A);
    store32(0x1AAC5E + 4 * 2, 0x1AAB4C);
    store32(0x1AAC5E + 4 * 4, 0x1AAC05);
    // Overwrites the depth byte of usage 1, code 3. The 77 found in the record later can only have
    // come from this table.
    store8(kTextureFormatTable + kTextureFormatRowBytes + 8 * 3 + 4, 77);
    ASSERT_EQ(create(kS, 8, 8, 0x304), 1u);  // display body given a code: recorded, goes on
    EXPECT_EQ(take_error(), kBadFormat);
    EXPECT_EQ(load32(ext(kS) + kExtObject), kDeviceColour);
    ASSERT_EQ(create(kS, 8, 8, 0x302), 1u);
    EXPECT_EQ(load32(kS + kSurfDepth), 77u);
    // One line for two creations: the first shared the colour surface and made no library call.
    EXPECT_EQ(gfx->lines(), (Lines{texture_line(8, 8, 1, 0x53)}));
}

TEST_F(DriverSurfaceCreateTest, NativeTextureInTheGivenFormat) {
    ASSERT_EQ(create(kS, 32, 16, 0x84), 1u);  // no object of its own yet
    // With 0x80 in the format byte the library is asked for all levels, so the expected count is
    // 0. The format 0x0C is passed on as given, not looked up in the table.
    store8(kS + kSurfFormat, 0x80);
    EXPECT_EQ(call_guest(gva::EngDriverCreateNativeTexture, {kS, 0x0C}), 1u);
    EXPECT_EQ(gfx->lines(), (Lines{texture_line(32, 16, 0, 0x0C)}));
    fail_texture = 1;
    EXPECT_EQ(call_guest(gva::EngDriverCreateNativeTexture, {kS, 0x0C}), 0u);
}

class DriverSurfaceDestroyTest : public DriverSurfaceTest {
protected:
    uint32_t destroy(GuestVa s) { return call_guest(gva::EngDriverSurfaceDestroy, {0, s, 0}); }
};

TEST_F(DriverSurfaceDestroyTest, SurfacesWithoutObjectsOfTheirOwnReleaseNothing) {
    ASSERT_EQ(create(kS, 0, 0, 4), 1u);
    EXPECT_EQ(destroy(kS), 1u);
    ASSERT_EQ(create(kS, 640, 480, 1), 1u);  // shares the device's depth surface
    EXPECT_EQ(destroy(kS), 1u);
    ASSERT_EQ(create(kS, 320, 200, 2), 1u);  // frame buffer
    EXPECT_EQ(destroy(kS), 1u);
    ASSERT_EQ(create(kS, 64, 64, 4), 1u);
    make_sub(kS2, kS, 8, 8, 16, 16);
    // The release check below covers the sub-surface alone. For the shared device surfaces the
    // proof is that their counts are still 1.
    gfx->clear();
    EXPECT_EQ(destroy(kS2), 1u);
    EXPECT_TRUE(gfx->named("GfxResourceRelease").empty());
    EXPECT_EQ(objects.at(kDeviceDepth).references, 1);
    EXPECT_EQ(objects.at(kDeviceColour).references, 1);
}

TEST_F(DriverSurfaceDestroyTest, OwnObjectsAreReleasedAndStageZeroLetGoFirst) {
    ASSERT_EQ(create(kS, 256, 256, 1), 1u);
    const uint32_t depth = load32(ext(kS) + kExtObject);
    EXPECT_EQ(destroy(kS), 1u);
    EXPECT_EQ(objects.at(depth).references, 0);

    ASSERT_EQ(create(kS, 64, 64, 0x4104), 1u);
    const uint32_t texture = load32(ext(kS) + kExtObject), palette = load32(ext(kS) + kExtPalette);
    // Binds the texture to stage 0, so that destruction has something to let go of before it
    // releases the objects.
    call_guest(gva::EngDriverSetSurface, {kS});
    gfx->clear();
    EXPECT_EQ(destroy(kS), 1u);
    const Lines lines = gfx->lines();
    // Guards the indexing below. The first call and the last two are fixed, and others may come
    // between them.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "GfxSetTexture(0x0, 0x0)");
    // The palette goes before the texture that uses it.
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{"GfxResourceRelease(" + hex(palette) + ")", "GfxResourceRelease(" + hex(texture) + ")"}));
    EXPECT_EQ(load32(kStageSurface), 0u);
}

TEST_F(DriverSurfaceDestroyTest, TypesThatCannotExistAreRefused) {
    ASSERT_EQ(create(kS, 8, 8, 4), 1u);
    // A valid surface is made first and only its type byte is changed, so there is a real object
    // that must not be released. Type 3 reaches the table's error body, while 6 is beyond its six
    // entries.
    store8(kS + kSurfType, 3);
    EXPECT_EQ(destroy(kS), 0u);
    EXPECT_EQ(take_error(), kBadFormat);
    store8(kS + kSurfType, 6);
    EXPECT_EQ(destroy(kS), 0u);
    EXPECT_EQ(take_error(), kBadFormat);
    EXPECT_TRUE(gfx->named("GfxResourceRelease").empty());
}
