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

int32_t to_int(GuestVa self) {
    call(gva::CrtFloatToInt, self);
    return static_cast<int32_t>(cpu.eax);
}

// The float variable at `va` = (b - a) x U.
void store_coverage(GuestVa va, int32_t a, int32_t b) {
    fld(static_cast<double>(b - a));
    fmul(K(kUnit));
    fstp_f32(va);
}

// The 16.16 start of the pixel after the one holding `pos`.
int32_t next_pixel_start(int32_t pos, GuestVa self) {
    fld(static_cast<double>((pos >> 16) + 1));
    fmul(K(kScale16));
    return to_int(self);
}

// out[k] *= the float at `factor`, channels in order.
void scale4(GuestVa out, GuestVa factor) {
    for (uint32_t k = 0; k < 16; k += 4) {
        fld_f32(out + k);
        fmul(loadf32(factor));
        fstp_f32(out + k);
    }
}

// out[k] += t[k].
void add4(GuestVa out, GuestVa t) {
    for (uint32_t k = 0; k < 16; k += 4) {
        fld_f32(out + k);
        fadd(loadf32(t + k));
        fstp_f32(out + k);
    }
}

// out[k] = p[k] x byte-to-unit scale.
void load_pixel(GuestVa out, GuestVa p) {
    for (uint32_t k = 0; k < 4; ++k) {
        fld(static_cast<double>(load8(p + k)));
        fmul(K(kByteToUnit));
        fstp_f32(out + 4 * k);
    }
}

// The float at `r` = one / the float at `length`, then out[k] *= it.
void normalise(GuestVa out, GuestVa length, GuestVa r) {
    fld(K(kOne));
    fdiv(loadf32(length));
    fstp_f32(r);
    scale4(out, r);
}

void average(GuestVa routine, GuestVa image, int32_t a0, int32_t a1, int32_t b, GuestVa out, GuestVa self) {
    call_cdecl(routine, self, {image, static_cast<uint32_t>(a0), static_cast<uint32_t>(a1), static_cast<uint32_t>(b), out});
}

bool size_out_of_range(int32_t source, int32_t destination) {
    return source <= 0 || source >= kMaxSource || destination < 0 ||
           static_cast<int64_t>(destination) > static_cast<int64_t>(source) * kMaxScale;
}

// Releases an image made here: its pixels (when `pixels`), then the record.
void release(GuestVa image, bool pixels, GuestVa self) {
    if (pixels) call_cdecl(gva::EngImageFreePixels, self, {image});
    call_cdecl(gva::EngImageDestroy, self, {image});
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
    const int32_t step_x = to_int(self);
    fld(static_cast<double>(sh));
    fdiv(static_cast<double>(dh));
    fmul(K(kScale16));
    const int32_t step_y = to_int(self);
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
                store8(row + 4 * static_cast<uint32_t>(x) + k, static_cast<uint8_t>(to_int(self)));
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
    store_coverage(h, y0, y1);
    if ((y0 >> 16) == (y1 >> 16)) {
        average(gva::EngImageSpanAverage, arg32(0), x0, x1, y0, out, self);
        store_coverage(w, y0, y1);
        scale4(out, w);
    } else {
        int32_t y = next_pixel_start(y0, self);
        average(gva::EngImageSpanAverage, arg32(0), x0, x1, y0, out, self);
        store_coverage(w, y0, y);
        scale4(out, w);
        for (; (y >> 16) != (y1 >> 16); y += 0x10000) {
            average(gva::EngImageSpanAverage, arg32(0), x0, x1, y, t, self);
            add4(out, t);
        }
        average(gva::EngImageSpanAverage, arg32(0), x0, x1, y, t, self);
        store_coverage(w, y, y1);
        scale4(t, w);
        add4(out, t);
    }
    normalise(out, h, r);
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
    store_coverage(width, x0, x1);
    GuestVa p = load32(image + kPixels) + static_cast<uint32_t>(y >> 16) * load32(image + kStride) +
                static_cast<uint32_t>(x0 >> 16) * 4;
    if ((x0 >> 16) == (x1 >> 16)) {
        load_pixel(out, p);
        store_coverage(w, x0, x1);
        scale4(out, w);
    } else {
        int32_t x = next_pixel_start(x0, self);
        load_pixel(out, p);
        store_coverage(w, x0, x);
        scale4(out, w);
        p += 4;
        for (; (x >> 16) != (x1 >> 16); x += 0x10000, p += 4) {
            load_pixel(t, p);
            add4(out, t);
        }
        load_pixel(t, p);
        store_coverage(w, x, x1);
        scale4(t, w);
        add4(out, t);
    }
    normalise(out, width, r);
    frame_leave();
    ret();
}

// (source, width, height) -> a new 32-bit image of that size made from the source, or 0 with
// everything made here released. Sources of other depths are converted at their own size first.
GUEST_FUNCTION(EngImageCreateResized, 0x1BFE1D) {
    constexpr GuestVa self = gva::EngImageCreateResized;
    frame_enter();
    const GuestVa n = call_cdecl(gva::EngImageCreate, self, {arg32(1), arg32(2), 32});
    if (n == 0) return leave_with(0);
    if (call_cdecl(gva::EngImageAllocatePixels, self, {n}) == 0) {
        release(n, false, self);
        return leave_with(0);
    }
    if (load_s32(arg32(0) + kDepth) == 32) {
        if (call_cdecl(gva::EngImageResample, self, {n, arg32(0)}) != 0) return leave_with(n);
        release(n, true, self);
        return leave_with(0);
    }
    const GuestVa t =
        call_cdecl(gva::EngImageCreate, self, {load32(arg32(0) + kWidth), load32(arg32(0) + kHeight), 32});
    if (t == 0) {
        release(n, true, self);
        return leave_with(0);
    }
    if (call_cdecl(gva::EngImageAllocatePixels, self, {t}) == 0) {
        release(t, false, self);
        release(n, true, self);
        return leave_with(0);
    }
    const bool converted = call_cdecl(gva::EngImageCopy, self, {t, arg32(0)}) != 0;
    const bool resampled = converted && call_cdecl(gva::EngImageResample, self, {n, t}) != 0;
    release(t, true, self);
    if (resampled) return leave_with(n);
    release(n, true, self);
    leave_with(0);
}
