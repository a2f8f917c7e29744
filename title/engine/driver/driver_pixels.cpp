// Colours (bytes red, green, blue, alpha) packed into the pixel formats of surfaces and back:
// one routine per format and direction, each at its own address so that whole-image copies can
// take one as a pointer; the driver functions that pick them by format code, and the selectors
// that hand them out.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/driver/driver_pixel_names.h"
#include "title/engine/driver/driver_pixel_steps.h"
#include "title/engine/driver/eng_driver.h"

GUEST_EXTERN(EngDriverColorToPixel, 0x1C3BDB)
GUEST_EXTERN(EngDriverPixelToColor, 0x1C3F26)

namespace guest {
namespace {
using namespace driver_steps;

constexpr uint32_t kErrBadFormat = 0x8000000D;
constexpr uint32_t kDefaultFormat = 0x500;

void unpack_done(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    const GuestVa c = stack_arg32(0);
    store8(c + 0, static_cast<uint8_t>(r));
    store8(c + 1, static_cast<uint8_t>(g));
    store8(c + 2, static_cast<uint8_t>(b));
    store8(c + 3, static_cast<uint8_t>(a));
    ret();
}

struct Routines {
    GuestVa pack, unpack;
};
// The routines of a format code (format AND 0xF00); {0, 0} for codes without.
Routines routines_for(uint32_t code) {
    switch (code) {
    case 0x100: return {gva::EngPixelPack1555, gva::EngPixelUnpack1555};
    case 0x200: return {gva::EngPixelPack565, gva::EngPixelUnpack565};
    case 0x300: return {gva::EngPixelPack4444, gva::EngPixelUnpack4444};
    case 0x400: return {gva::EngPixelPackLum8, gva::EngPixelUnpackLum8};
    case 0x500: return {gva::EngPixelPack8888, gva::EngPixelUnpack8888};
    case 0x600: return {gva::EngPixelPack888, gva::EngPixelUnpack888};
    case 0xA00: return {gva::EngPixelPack555, gva::EngPixelUnpack555};
    default: return {0, 0};
    }
}
}  // namespace
}  // namespace guest

// Packing: (colour) -> pixel value. The whole-image copies run the same steps in place.
GUEST_FUNCTION(EngPixelPack555, 0x1C3D4D) { pixel_pack555_steps(*this); }
static_assert(gva::EngPixelPack555 == guest::pixelsteps::kPack555);
GUEST_FUNCTION(EngPixelPack565, 0x1C3D8A) { pixel_pack565_steps(*this); }
static_assert(gva::EngPixelPack565 == guest::pixelsteps::kPack565);
GUEST_FUNCTION(EngPixelPack1555, 0x1C3DC7) { pixel_pack1555_steps(*this); }
static_assert(gva::EngPixelPack1555 == guest::pixelsteps::kPack1555);
GUEST_FUNCTION(EngPixelPack4444, 0x1C3E15) { pixel_pack4444_steps(*this); }
static_assert(gva::EngPixelPack4444 == guest::pixelsteps::kPack4444);
GUEST_FUNCTION(EngPixelPack888, 0x1C3E60) { pixel_pack888_steps(*this); }
static_assert(gva::EngPixelPack888 == guest::pixelsteps::kPack888);
GUEST_FUNCTION(EngPixelPack8888, 0x1C3EA2) { pixel_pack8888_steps(*this); }
static_assert(gva::EngPixelPack8888 == guest::pixelsteps::kPack8888);
GUEST_FUNCTION(EngPixelPackLum8, 0x1C3EEF) { pixel_pack_lum8_steps(*this); }
static_assert(gva::EngPixelPackLum8 == guest::pixelsteps::kPackLum8);

// Unpacking: (colour out, pixel value). Widened channels keep their low bits 0.
GUEST_FUNCTION(EngPixelUnpack555, 0x1C40A5) {
    const uint32_t p = stack_arg32(1);
    unpack_done((p >> 7) & 0xF8, (p >> 2) & 0xF8, (p & 0x1F) << 3, 255);
}
GUEST_FUNCTION(EngPixelUnpack565, 0x1C40E5) {
    const uint32_t p = stack_arg32(1);
    unpack_done((p >> 8) & 0xF8, (p >> 3) & 0xFC, (p & 0x1F) << 3, 255);
}
GUEST_FUNCTION(EngPixelUnpack1555, 0x1C4125) {
    const uint32_t p = stack_arg32(1);
    unpack_done((p >> 7) & 0xF8, (p >> 2) & 0xF8, (p << 3) & 0xF8, (p & 0x8000) ? 255 : 0);
}
GUEST_FUNCTION(EngPixelUnpack4444, 0x1C417D) {
    const uint32_t p = stack_arg32(1);
    unpack_done((p >> 4) & 0xF0, p & 0xF0, (p & 0xF) << 4, (p >> 8) & 0xF0);
}
GUEST_FUNCTION(EngPixelUnpack888, 0x1C41C4) {
    const uint32_t p = stack_arg32(1);
    unpack_done((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, 255);
}
GUEST_FUNCTION(EngPixelUnpack8888, 0x1C4201) {
    const uint32_t p = stack_arg32(1);
    unpack_done((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24);
}
GUEST_FUNCTION(EngPixelUnpackLum8, 0x1C4248) {
    const uint32_t p = stack_arg32(1);
    unpack_done(p & 0xFF, p & 0xFF, p & 0xFF, 255);
}

// (pixel out, colour, format word) -> 1, or 0 for a code without packing; code 0 is 0x500.
GUEST_FUNCTION(EngDriverColorToPixel, 0x1C3BDB) {
    constexpr GuestVa self = gva::EngDriverColorToPixel;
    frame_enter(12);
    const GuestVa record = cpu.ebp - 8, local = cpu.ebp - 12;
    const uint32_t code = arg32(2) & 0xF00;
    cpu.eax = 1;
    if (code == 0) {
        if (call_cdecl(*this, self, self, {local, arg32(1), kDefaultFormat}) != 0) {
            store32(arg32(0), load32(local));
            cpu.eax = 1;
        } else {
            cpu.eax = 0;
        }
    } else if (const GuestVa pack = routines_for(code).pack; pack != 0) {
        store32(arg32(0), call_cdecl(*this, pack, self, {arg32(1)}));
        cpu.eax = 1;
    } else {
        report_code(*this, record, kErrBadFormat, self);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (colour out, pixel value address, format word) -> 1, or 0 for a code without unpacking.
GUEST_FUNCTION(EngDriverPixelToColor, 0x1C3F26) {
    constexpr GuestVa self = gva::EngDriverPixelToColor;
    frame_enter(8);
    const uint32_t code = arg32(2) & 0xF00;
    if (code == 0) {
        cpu.eax = call_cdecl(*this, self, self, {arg32(0), arg32(1), kDefaultFormat}) != 0 ? 1 : 0;
    } else if (const GuestVa unpack = routines_for(code).unpack; unpack != 0) {
        call_cdecl(*this, unpack, self, {arg32(0), load32(arg32(1))});
        cpu.eax = 1;
    } else {
        report_code(*this, cpu.ebp - 8, kErrBadFormat, self);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (format word) -> the unpacking routine of its code (0x900 reads as 0x500), or 0.
GUEST_FUNCTION(EngDriverPixelReaderFor, 0x1C462F) {
    frame_enter(8);
    const uint32_t code = arg32(0) & 0xF00;
    cpu.eax = code == 0x900 ? gva::EngPixelUnpack8888 : routines_for(code).unpack;
    if (cpu.eax == 0) {
        report_code(*this, cpu.ebp - 8, kErrBadFormat, gva::EngDriverPixelReaderFor);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (format word) -> the packing routine of its code, or 0 (0x900 has none).
GUEST_FUNCTION(EngDriverPixelWriterFor, 0x1C4C5E) {
    frame_enter(8);
    cpu.eax = routines_for(arg32(0) & 0xF00).pack;
    if (cpu.eax == 0) {
        report_code(*this, cpu.ebp - 8, kErrBadFormat, gva::EngDriverPixelWriterFor);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}
