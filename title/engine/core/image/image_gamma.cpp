// The image module's gamma: one value and two 256-entry byte tables built from it, the
// correction (i / c1)^(c0 / gamma) and its inverse (i / c1)^gamma, each scaled by c2 and offset
// by c3 before the run-time's truncating conversion; c0..c3 are title constants. Pixels map
// their three colour bytes through a table and keep their alpha.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_block.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"

using namespace eng_image;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::image_part;

// The title constants of the table build.
constexpr GuestVa kExponentNumerator = 0x2311C8;  // f32 c0
constexpr GuestVa kIndexDivisor = 0x2313B0;       // f32 c1
constexpr GuestVa kScale = 0x2404E8;              // f64 c2
constexpr GuestVa kOffset = 0x2320B0;             // f64 c3

// One table entry: low byte of trunc(pow(x, exponent) * c2 + c3), the exponent read from the
// f32 at `exponent`, x from the f32 at `x`.
uint8_t table_entry(Routine& rt, GuestVa x, GuestVa exponent, GuestVa self) {
    cpu.esp -= 8;
    rt.fld_f32(exponent);
    rt.fstp_f64(cpu.esp);
    cpu.esp -= 8;
    rt.fld_f32(x);
    rt.fstp_f64(cpu.esp);
    rt.call(gva::CrtPow, self);
    cpu.esp += 16;
    rt.fmul(KD(kScale));
    rt.fadd(KD(kOffset));
    rt.call(gva::CrtFloatToInt, self);
    return static_cast<uint8_t>(cpu.eax);
}

// count pixels from source to destination through the table at `table` (count tested before
// each pixel).
void map_pixels(uint32_t table) {
    frame_enter();
    GuestVa dst = arg32(0), src = arg32(1);
    const GuestVa t = image_part() + table;
    for (uint32_t count = arg32(2); count != 0; --count, dst += 4, src += 4) {
        store8(dst + 0, load8(t + load8(src + 0)));
        store8(dst + 1, load8(t + load8(src + 1)));
        store8(dst + 2, load8(t + load8(src + 2)));
        store8(dst + 3, load8(src + 3));
    }
    frame_leave();
    ret();
}

void correct(Routine& rt, GuestVa dst, GuestVa src, uint32_t count, GuestVa self) {
    call_cdecl(rt, gva::EngGammaCorrectPixels, self, {dst, src, count});
}
}  // namespace
}  // namespace guest

// (gamma as f32) -> 1; both tables rebuilt. Entry 0 of each is 0.
GUEST_FUNCTION(EngImageSetGamma, 0x1B3A65) {
    constexpr GuestVa self = gva::EngImageSetGamma;
    frame_enter(12);
    const GuestVa exponent = cpu.ebp - 4, x = cpu.ebp - 8, index = cpu.ebp - 12;
    store32(image_part() + kGamma, arg32(0));
    fld_f32(kExponentNumerator);
    fdiv(argf32(0));
    fstp_f32(exponent);
    store8(image_part() + kGammaTable, 0);
    store8(image_part() + kInverseGammaTable, 0);
    for (store32(index, 1); static_cast<int32_t>(load32(index)) < 256; store32(index, load32(index) + 1)) {
        fild32(index);
        fdiv(K(kIndexDivisor));
        fstp_f32(x);
        store8(image_part() + kGammaTable + load32(index), table_entry(*this, x, exponent, self));
        store8(image_part() + kInverseGammaTable + load32(index), table_entry(*this, x, image_part() + kGamma, self));
    }
    leave_with(1);
}

// () -> st(0) = the gamma last set.
GUEST_FUNCTION(EngImageGetGamma, 0x1B3A55) {
    fld_f32(image_part() + kGamma);
    ret();
}

// (destination, source, count): through the correction table.
GUEST_FUNCTION(EngGammaCorrectPixels, 0x1B2222) { map_pixels(kGammaTable); }

// (destination, source, count): through the inverse table.
GUEST_FUNCTION(EngGammaUncorrectPixels, 0x1B21A6) { map_pixels(kInverseGammaTable); }

// (pixel) -> pixel, its colour bytes corrected in place.
GUEST_FUNCTION(EngGammaCorrectPixel, 0x1B38A7) {
    frame_enter();
    const GuestVa p = arg32(0), t = image_part() + kGammaTable;
    for (uint32_t i = 0; i < 3; ++i) store8(p + i, load8(t + load8(p + i)));
    leave_with(p);
}

// (image) -> image with flag 2 set, or 0: the palette of a 4- or 8-bit image, every pixel of a
// 32-bit one. Correcting twice applies the table twice.
GUEST_FUNCTION(EngImageGammaCorrect, 0x1B38FA) {
    constexpr GuestVa self = gva::EngImageGammaCorrect;
    frame_enter(8);
    const GuestVa image = arg32(0);
    const int32_t depth = static_cast<int32_t>(load32(image + kDepth));
    if (palettised(depth)) {
        if (load32(image + kPalette) == 0) {
            eng_steps::record_error(*this, kErrMissingData, self);
            return leave_with(0);
        }
        correct(*this, load32(image + kPalette), load32(image + kPalette), 1u << depth, self);
    } else if (depth == 32) {
        if (load32(image + kPixels) == 0) {
            eng_steps::record_error(*this, kErrMissingData, self);
            return leave_with(0);
        }
        for (int32_t y = 0; y < static_cast<int32_t>(load32(image + kHeight)); ++y) {
            const GuestVa row = load32(image + kPixels) + static_cast<uint32_t>(y) * load32(image + kStride);
            correct(*this, row, row, load32(image + kWidth), self);
        }
    } else {
        eng_steps::record_error(*this, kErrBadDepthForGamma, self);
        return leave_with(0);
    }
    store32(image + kFlags, load32(image + kFlags) | kGammaCorrected);
    leave_with(image);
}
