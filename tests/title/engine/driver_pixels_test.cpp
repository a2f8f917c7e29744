// Colours packed into pixel formats and back, through the driver functions and the selectors.
#include <gtest/gtest.h>

#include <array>

#include "tests/title/engine/driver_fixture.h"
#include "title/engine/driver/driver_pixel_names.h"

// Runs the guest's pack and unpack routines on a colour and a pixel word at fixed guest addresses
// and compares the results with tables of hand-worked values. Packing and unpacking are tested
// apart, each with the formats it must refuse. The last test asks the selectors for a routine per
// format, calls the returned address directly, and requires the same answer as the general
// function.
GUEST_EXTERN(EngDriverColorToPixel, 0x1C3BDB)
GUEST_EXTERN(EngDriverPixelToColor, 0x1C3F26)

using engine_test::EngError;
using engine_test::kNoError;
using Rgba = std::array<uint8_t, 4>;

namespace {
// A colour takes four bytes and a pixel one 32-bit word, so sixteen bytes apart they cannot
// overlap.
constexpr GuestVa kColour = 0x00400000, kPixel = 0x00400010;
constexpr EngError kBadFormat{0, 0x8000000D};

// The bytes go in as red, green, blue, alpha: {1, 2, 3, 4} packs to 0x04010203 in format 0x500,
// alpha on top.
void put(Rgba c) {
    for (unsigned i = 0; i < 4; ++i) store8(kColour + i, c[i]);
}
Rgba got() { return {load8(kColour), load8(kColour + 1), load8(kColour + 2), load8(kColour + 3)}; }
}  // namespace

class DriverPixelsTest : public DriverTest {};

TEST_F(DriverPixelsTest, Packing) {
    struct Case {
        uint32_t format;
        Rgba colour;
        uint32_t pixel;
    };
    const Rgba white{255, 255, 255, 255};
    // Narrow formats keep each channel's high bits: in 0x300, {0x12, 0x34, 0x56, 0x78} gives the
    // nibbles 7, 1, 3, 5. Format 0x100 sets its alpha bit from 128 up, and 0x400 weighs the
    // channels, giving 140 where the plain mean would be 150.
    const Case cases[] = {
        {0xA00, white, 0x7FFF},        {0x200, white, 0xFFFF},          {0x100, white, 0xFFFF},
        {0x300, white, 0xFFFF},        {0x400, white, 255},             {0x500, white, 0xFFFFFFFF},
        {0x600, white, 0xFFFFFFFF},    {0, white, 0xFFFFFFFF},          {0x8500, {1, 2, 3, 4}, 0x04010203},
        {0x100, {0, 0, 0, 127}, 0},    {0x100, {0, 0, 0, 128}, 0x8000}, {0x600, {1, 2, 3, 0}, 0xFF010203},
        {0x400, {100, 150, 200, 0}, 140}, {0x200, {255, 0, 0, 255}, 0xF800}, {0x300, {0x12, 0x34, 0x56, 0x78}, 0x7135},
    };
    for (const Case& c : cases) {
        put(c.colour);
        // The filler shows that the whole word is written: a 16-bit format must also clear the
        // upper half.
        store32(kPixel, 0xDEADBEEF);
        EXPECT_EQ(call_guest(gva::EngDriverColorToPixel, {kPixel, kColour, c.format}), 1u) << std::hex << c.format;
        EXPECT_EQ(load32(kPixel), c.pixel) << std::hex << c.format;
    }
    // A refused format answers 0, raises the error and leaves the output word alone.
    for (uint32_t format : {0x700u, 0x800u, 0x900u, 0xB00u}) {
        store32(kPixel, 0xDEADBEEF);
        EXPECT_EQ(call_guest(gva::EngDriverColorToPixel, {kPixel, kColour, format}), 0u);
        EXPECT_EQ(take_error(), kBadFormat);
        EXPECT_EQ(load32(kPixel), 0xDEADBEEFu);
    }
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(DriverPixelsTest, Unpacking) {
    struct Case {
        uint32_t format, pixel;
        Rgba colour;
    };
    // Unpacking shifts the bits back up without filling the low ones, so a full 5-bit channel
    // gives 31 * 8 = 248, not 255. Bits outside the format are ignored, as with 0xABCD above
    // 0xF800.
    const Case cases[] = {
        {0xA00, 0x7FFF, {248, 248, 248, 255}},     {0xA00, 0xFFFF8000, {0, 0, 0, 255}},
        {0x200, 0xABCDF800, {248, 0, 0, 255}},     {0x100, 0x7FFF, {248, 248, 248, 0}},
        {0x100, 0x8000, {0, 0, 0, 255}},           {0x300, 0x7135, {0x10, 0x30, 0x50, 0x70}},
        {0x400, 0x1234, {0x34, 0x34, 0x34, 255}},  {0x500, 0x04010203, {1, 2, 3, 4}},
        {0x600, 0x04010203, {1, 2, 3, 255}},       {0, 0x04010203, {1, 2, 3, 4}},
        {0x9500, 0x04010203, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        put({9, 9, 9, 9});
        store32(kPixel, c.pixel);
        EXPECT_EQ(call_guest(gva::EngDriverPixelToColor, {kColour, kPixel, c.format}), 1u);
        EXPECT_EQ(got(), c.colour) << std::hex << c.format << " " << c.pixel;
    }
    for (uint32_t format : {0x700u, 0x800u, 0x900u}) {
        put({9, 9, 9, 9});
        EXPECT_EQ(call_guest(gva::EngDriverPixelToColor, {kColour, kPixel, format}), 0u);
        EXPECT_EQ(take_error(), kBadFormat);
        EXPECT_EQ(got(), (Rgba{9, 9, 9, 9}));
    }
}

// The selectors hand out the routines' own addresses; each is called there as a copy would.
TEST_F(DriverPixelsTest, SelectorsHandOutCallableRoutines) {
    for (uint32_t code : {0x100u, 0x200u, 0x300u, 0x400u, 0x500u, 0x600u, 0xA00u}) {
        // The extra bit 0x2000 must not change which routine is chosen.
        const GuestVa pack = call_guest(gva::EngDriverPixelWriterFor, {code | 0x2000});
        const GuestVa unpack = call_guest(gva::EngDriverPixelReaderFor, {code});
        ASSERT_NE(pack, 0u);
        ASSERT_NE(unpack, 0u);
        put({0xF8, 0xF0, 0xE0, 0x7F});
        // The packer returns the pixel instead of storing it, and the unpacker below takes the
        // pixel by value, not by address.
        const uint32_t v = call_guest(pack, {kColour});
        call_guest(gva::EngDriverColorToPixel, {kPixel, kColour, code});
        EXPECT_EQ(v, load32(kPixel)) << std::hex << code;
        call_guest(gva::EngDriverPixelToColor, {kColour, kPixel, code});
        const Rgba want = got();
        // Cleared so that the general function's result cannot pass for the unpacker's.
        put({0, 0, 0, 0});
        call_guest(unpack, {kColour, v});
        EXPECT_EQ(got(), want) << std::hex << code;
    }
    // The selectors differ from the general functions here: 0x900 has a reader, though
    // EngDriverPixelToColor refuses it.
    EXPECT_EQ(call_guest(gva::EngDriverPixelReaderFor, {0x900}), gva::EngPixelUnpack8888);
    EXPECT_EQ(call_guest(gva::EngDriverPixelWriterFor, {0x900}), 0u);
    EXPECT_EQ(take_error(), kBadFormat);
    // Format 0 gets no reader, though EngDriverPixelToColor unpacks it as 32 bits.
    EXPECT_EQ(call_guest(gva::EngDriverPixelReaderFor, {0}), 0u);
    EXPECT_EQ(take_error(), kBadFormat);
}
