// Box-filter resampling of 32-bit images. Source positions are 16.16 fixed point; a destination
// pixel averages the source rectangle it covers, each source pixel weighted by the part of it
// covered (spans are inclusive of their last position, so a span ending on a pixel boundary
// gives its last pixel 65535/65536). The four bytes of a pixel are independent channels. The
// scales, the coverage unit, `one` and the rounding addend are title constants read at each
// use.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"

GUEST_EXTERN(EngImageAreaAverage, 0x1BF79D)
GUEST_EXTERN(EngImageSpanAverage, 0x1BFA31)
GUEST_EXTERN(EngImageResample, 0x1BF5F0)

namespace guest {
namespace {
using eng_steps::leave_with;

constexpr GuestVa kScale16 = 0x23124C;     // S: 16.16 units per pixel
constexpr GuestVa kUnit = 0x240A10;        // U: coverage of one 16.16 unit
constexpr GuestVa kOne = 0x2311C8;
constexpr GuestVa kByteToUnit = 0x2313BC;  // applied to each source byte
constexpr GuestVa kUnitToByte = 0x2313B0;  // applied to each result channel
constexpr GuestVa kRoundAddend = 0x23120C;

using namespace eng_image;
// Sizes beyond which 16.16 positions leave 32 bits or spans degenerate.
constexpr int32_t kMaxSource = 32768, kMaxScale = 32768;

int32_t to_int(Routine& rt, GuestVa self) {
    rt.call(gva::CrtFloatToInt, self);
    return static_cast<int32_t>(cpu.eax);
}

// The float variable at `va` = (b - a) x U.
void store_coverage(Routine& rt, GuestVa va, int32_t a, int32_t b) {
    rt.fld(static_cast<double>(b - a));
    rt.fmul(K(kUnit));
    rt.fstp_f32(va);
}

// The 16.16 start of the pixel after the one holding `pos`.
int32_t next_pixel_start(Routine& rt, int32_t pos, GuestVa self) {
    rt.fld(static_cast<double>((pos >> 16) + 1));
    rt.fmul(K(kScale16));
    return to_int(rt, self);
}

// out[k] *= the float at `factor`, channels in order.
void scale4(Routine& rt, GuestVa out, GuestVa factor) {
    for (uint32_t k = 0; k < 16; k += 4) {
        rt.fld_f32(out + k);
        rt.fmul(loadf32(factor));
        rt.fstp_f32(out + k);
    }
}

// out[k] += t[k].
void add4(Routine& rt, GuestVa out, GuestVa t) {
    for (uint32_t k = 0; k < 16; k += 4) {
        rt.fld_f32(out + k);
        rt.fadd(loadf32(t + k));
        rt.fstp_f32(out + k);
    }
}

// out[k] = p[k] x byte-to-unit scale.
void load_pixel(Routine& rt, GuestVa out, GuestVa p) {
    for (uint32_t k = 0; k < 4; ++k) {
        rt.fld(static_cast<double>(load8(p + k)));
        rt.fmul(K(kByteToUnit));
        rt.fstp_f32(out + 4 * k);
    }
}

// The float at `r` = one / the float at `length`, then out[k] *= it.
void normalise(Routine& rt, GuestVa out, GuestVa length, GuestVa r) {
    rt.fld(K(kOne));
    rt.fdiv(loadf32(length));
    rt.fstp_f32(r);
    scale4(rt, out, r);
}

void average(Routine& rt, GuestVa routine, GuestVa image, int32_t a0, int32_t a1, int32_t b, GuestVa out, GuestVa self) {
    call_cdecl(rt, routine, self, {image, static_cast<uint32_t>(a0), static_cast<uint32_t>(a1), static_cast<uint32_t>(b), out});
}

bool size_out_of_range(int32_t source, int32_t destination) {
    return source <= 0 || source >= kMaxSource || destination < 0 ||
           static_cast<int64_t>(destination) > static_cast<int64_t>(source) * kMaxScale;
}

// Releases an image made here: its pixels (when `pixels`), then the record.
void release(Routine& rt, GuestVa image, bool pixels, GuestVa self) {
    if (pixels) call_cdecl(rt, gva::EngImageFreePixels, self, {image});
    call_cdecl(rt, gva::EngImageDestroy, self, {image});
}
}  // namespace
}  // namespace guest

// (destination, source) -> destination; 0 for sizes the 16.16 stepping cannot cover.
GUEST_FUNCTION(EngImageResample, 0x1BF5F0) {
    constexpr GuestVa self = gva::EngImageResample;
    frame_enter(16);
    const GuestVa c = cpu.ebp - 16;
    const int32_t dw = load_s32(arg32(0) + kWidth), dh = load_s32(arg32(0) + kHeight);
    const int32_t sw = load_s32(arg32(1) + kWidth), sh = load_s32(arg32(1) + kHeight);
    if (size_out_of_range(sw, dw) || size_out_of_range(sh, dh)) return leave_with(0);
    store32(arg32(0) + kFlags, load32(arg32(0) + kFlags) | (load32(arg32(1) + kFlags) & kGammaCorrected));
    fld(static_cast<double>(sw));
    fdiv(static_cast<double>(dw));
    fmul(K(kScale16));
    const int32_t step_x = to_int(*this, self);
    fld(static_cast<double>(sh));
    fdiv(static_cast<double>(dh));
    fmul(K(kScale16));
    const int32_t step_y = to_int(*this, self);
    int32_t fy = 0;
    for (int32_t y = 0; y < dh; ++y) {
        const GuestVa row = load32(arg32(0) + kPixels) + static_cast<uint32_t>(y) * load32(arg32(0) + kStride);
        int32_t fx = 0;
        for (int32_t x = 0; x < dw; ++x) {
            push32(c);
            push32(static_cast<uint32_t>(fy + step_y - 1));
            push32(static_cast<uint32_t>(fy));
            push32(static_cast<uint32_t>(fx + step_x - 1));
            push32(static_cast<uint32_t>(fx));
            push32(arg32(1));
            call(gva::EngImageAreaAverage, self);
            pop_args(24);
            for (uint32_t k = 0; k < 4; ++k) {
                fld_f32(c + 4 * k);
                fmul(K(kUnitToByte));
                fadd(K(kRoundAddend));
                store8(row + 4 * static_cast<uint32_t>(x) + k, static_cast<uint8_t>(to_int(*this, self)));
            }
            fx += step_x;
        }
        fy += step_y;
    }
    leave_with(arg32(0));
}

// (image, x0, x1, y0, y1, out float[4]): the coverage-weighted mean over the rows y0..y1.
GUEST_FUNCTION(EngImageAreaAverage, 0x1BF79D) {
    constexpr GuestVa self = gva::EngImageAreaAverage;
    // ebp-4 h, -8 w, -12 r, -28 t[4].
    frame_enter(28);
    const GuestVa h = cpu.ebp - 4, w = cpu.ebp - 8, r = cpu.ebp - 12, t = cpu.ebp - 28;
    const int32_t x0 = load_s32(arg_addr(1)), x1 = load_s32(arg_addr(2));
    const int32_t y0 = load_s32(arg_addr(3)), y1 = load_s32(arg_addr(4));
    const GuestVa out = arg32(5);
    store_coverage(*this, h, y0, y1);
    if ((y0 >> 16) == (y1 >> 16)) {
        average(*this, gva::EngImageSpanAverage, arg32(0), x0, x1, y0, out, self);
        store_coverage(*this, w, y0, y1);
        scale4(*this, out, w);
    } else {
        int32_t y = next_pixel_start(*this, y0, self);
        average(*this, gva::EngImageSpanAverage, arg32(0), x0, x1, y0, out, self);
        store_coverage(*this, w, y0, y);
        scale4(*this, out, w);
        for (; (y >> 16) != (y1 >> 16); y += 0x10000) {
            average(*this, gva::EngImageSpanAverage, arg32(0), x0, x1, y, t, self);
            add4(*this, out, t);
        }
        average(*this, gva::EngImageSpanAverage, arg32(0), x0, x1, y, t, self);
        store_coverage(*this, w, y, y1);
        scale4(*this, t, w);
        add4(*this, out, t);
    }
    normalise(*this, out, h, r);
    frame_leave();
    ret();
}

// (image, x0, x1, y, out float[4]): the coverage-weighted mean over the pixels x0..x1 of row y.
GUEST_FUNCTION(EngImageSpanAverage, 0x1BFA31) {
    constexpr GuestVa self = gva::EngImageSpanAverage;
    // ebp-4 width, -8 w, -12 r, -28 t[4].
    frame_enter(28);
    const GuestVa width = cpu.ebp - 4, w = cpu.ebp - 8, r = cpu.ebp - 12, t = cpu.ebp - 28;
    const GuestVa image = arg32(0);
    const int32_t x0 = load_s32(arg_addr(1)), x1 = load_s32(arg_addr(2)), y = load_s32(arg_addr(3));
    const GuestVa out = arg32(4);
    store_coverage(*this, width, x0, x1);
    GuestVa p = load32(image + kPixels) + static_cast<uint32_t>(y >> 16) * load32(image + kStride) +
                static_cast<uint32_t>(x0 >> 16) * 4;
    if ((x0 >> 16) == (x1 >> 16)) {
        load_pixel(*this, out, p);
        store_coverage(*this, w, x0, x1);
        scale4(*this, out, w);
    } else {
        int32_t x = next_pixel_start(*this, x0, self);
        load_pixel(*this, out, p);
        store_coverage(*this, w, x0, x);
        scale4(*this, out, w);
        p += 4;
        for (; (x >> 16) != (x1 >> 16); x += 0x10000, p += 4) {
            load_pixel(*this, t, p);
            add4(*this, out, t);
        }
        load_pixel(*this, t, p);
        store_coverage(*this, w, x, x1);
        scale4(*this, t, w);
        add4(*this, out, t);
    }
    normalise(*this, out, width, r);
    frame_leave();
    ret();
}

// (source, width, height) -> a new 32-bit image of that size made from the source, or 0 with
// everything made here released. Sources of other depths are converted at their own size first.
GUEST_FUNCTION(EngImageCreateResized, 0x1BFE1D) {
    constexpr GuestVa self = gva::EngImageCreateResized;
    frame_enter();
    const GuestVa n = call_cdecl(*this, gva::EngImageCreate, self, {arg32(1), arg32(2), 32});
    if (n == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngImageAllocatePixels, self, {n}) == 0) {
        release(*this, n, false, self);
        return leave_with(0);
    }
    if (load_s32(arg32(0) + kDepth) == 32) {
        if (call_cdecl(*this, gva::EngImageResample, self, {n, arg32(0)}) != 0) return leave_with(n);
        release(*this, n, true, self);
        return leave_with(0);
    }
    const GuestVa t =
        call_cdecl(*this, gva::EngImageCreate, self, {load32(arg32(0) + kWidth), load32(arg32(0) + kHeight), 32});
    if (t == 0) {
        release(*this, n, true, self);
        return leave_with(0);
    }
    if (call_cdecl(*this, gva::EngImageAllocatePixels, self, {t}) == 0) {
        release(*this, t, false, self);
        release(*this, n, true, self);
        return leave_with(0);
    }
    const bool converted = call_cdecl(*this, gva::EngImageCopy, self, {t, arg32(0)}) != 0;
    const bool resampled = converted && call_cdecl(*this, gva::EngImageResample, self, {n, t}) != 0;
    release(*this, t, true, self);
    if (resampled) return leave_with(n);
    release(*this, n, true, self);
    leave_with(0);
}
