// Bilinear reading and painting of the overlay surface's texels. Both routines address the
// 2 x 2 texels around a position through the overlay's swizzle record and the texel pointer
// of its last lock, and keep every intermediate value in a float local, so each one is
// rounded to single where it is stored.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/overlay_block.h"

namespace guest {
namespace {
using namespace overlay;

constexpr GuestVa kByteToColour = 0x2313BC;  // B
constexpr GuestVa kColourToByte = 0x2313B0;  // O
constexpr GuestVa kByteBias = 0x23120C;      // H
constexpr GuestVa kUnit = 0x2311C8;          // E
constexpr GuestVa kSpotShare = 0x2313C8;     // Q, a double

// The frame both routines share.
constexpr uint32_t kFrameSize = 192;
struct Frame {
    GuestVa px, py, ix, iy, fx, fy, scratch, t, u;
    GuestVa k;    // 4 texel indices
    GuestVa a;    // 4 x 4 channel values, texel-major
    GuestVa w;    // 4 weights
    GuestVa acc;  // 4 channel sums (the sample) or the blended colour S (the spot)
    GuestVa out;  // 4 new texels
    GuestVa ch(unsigned i, unsigned j) const { return a + 16 * i + 4 * j; }
};
Frame frame() {
    const GuestVa b = cpu.ebp;
    return {b - 4,  b - 8,  b - 12, b - 16, b - 20, b - 24, b - 28, b - 32, b - 36,
            b - 52, b - 116, b - 132, b - 148, b - 164};
}

bool overlay_readable() {
    return load32(kSurface) != 0 && load32(kTexels) != 0 && load32(kWidth) != 0 && load32(kHeight) != 0;
}

uint32_t truncate_st0(Routine& rt, GuestVa self) {
    rt.call(gva::CrtFloatToInt, self);
    return cpu.eax;
}

// st(0) x O + H, truncated: the low byte is the channel's byte.
uint32_t requantise(Routine& rt, GuestVa value, GuestVa self) {
    rt.fld_f32(value);
    rt.fmul(K(kColourToByte));
    rt.fadd(K(kByteBias));
    return truncate_st0(rt, self) & 0xFF;
}

// Steps common to both: position to texel coordinates and fractions, the four swizzled
// indices (clamped to the surface), the channel values and the bilinear weights.
// `span` is the integer size each coordinate is scaled by.
void gather(Routine& rt, const Frame& f, uint32_t span_x, uint32_t span_y, GuestVa self) {
    store32(f.scratch, span_x);
    rt.fild32(f.scratch);
    rt.fmul(loadf32(arg32(0) + 0));
    rt.fstp_f32(f.px);
    store32(f.scratch, span_y);
    rt.fild32(f.scratch);
    rt.fmul(loadf32(arg32(0) + 4));
    rt.fstp_f32(f.py);

    rt.fld_f32(f.px);
    store32(f.ix, truncate_st0(rt, self));
    rt.fld_f32(f.py);
    store32(f.iy, truncate_st0(rt, self));
    rt.fld_f32(f.px);
    rt.fild32(f.ix);
    rt.fsubp(1);
    rt.fstp_f32(f.fx);
    rt.fld_f32(f.py);
    rt.fild32(f.iy);
    rt.fsubp(1);
    rt.fstp_f32(f.fy);

    for (unsigned i = 0; i < 4; ++i) {
        push32(0);
        push32(load32(f.iy) + (i >> 1));
        push32(load32(f.ix) + (i & 1));
        cpu.ecx = kSwizzle;
        rt.call(gva::SwizzleOffset, self);
        store32(f.k + 4 * i, cpu.eax);
    }
    // Sizes that are not powers of two reach past the last texel; those indices stop there.
    const uint32_t count = load32(kWidth) * load32(kHeight);
    for (unsigned i = 0; i < 4; ++i)
        if (load32(f.k + 4 * i) >= count) store32(f.k + 4 * i, count - 1);

    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t texel = load32(load32(kTexels) + 4 * load32(f.k + 4 * i));
        for (unsigned j = 0; j < 4; ++j) {
            store32(f.scratch, (texel >> (8 * j)) & 0xFF);
            rt.fild32(f.scratch);
            rt.fmul(K(kByteToColour));
            rt.fstp_f32(f.ch(i, j));
        }
    }

    rt.fld(K(kUnit));
    rt.fsub(loadf32(f.fx));
    rt.fld(K(kUnit));
    rt.fsub(loadf32(f.fy));
    rt.fmulp(1);
    rt.fstp_f32(f.w + 0);
    rt.fld(K(kUnit));
    rt.fsub(loadf32(f.fy));
    rt.fmul(loadf32(f.fx));
    rt.fstp_f32(f.w + 4);
    rt.fld(K(kUnit));
    rt.fsub(loadf32(f.fx));
    rt.fmul(loadf32(f.fy));
    rt.fstp_f32(f.w + 8);
    rt.fld_f32(f.fx);
    rt.fmul(loadf32(f.fy));
    rt.fstp_f32(f.w + 12);
}

// value = value x (E - w) + target x w
void lerp(Routine& rt, GuestVa value, GuestVa target, GuestVa w) {
    rt.fld(K(kUnit));
    rt.fsub(loadf32(w));
    rt.fmul(loadf32(value));
    rt.fld_f32(target);
    rt.fmul(loadf32(w));
    rt.faddp(1);
    rt.fstp_f32(value);
}

// A value above E is stored as 1.0; a NaN compares unordered and is kept.
void limit(Routine& rt, GuestVa value) {
    rt.fld_f32(value);
    if (rt.fcomp(K(kUnit)) == kAbove) store32(value, 0x3F800000);
}

// value = value x (E - w) + add, then limited.
void add(Routine& rt, GuestVa value, GuestVa added, GuestVa w) {
    rt.fld(K(kUnit));
    rt.fsub(loadf32(w));
    rt.fmul(loadf32(value));
    rt.fadd(loadf32(added));
    rt.fstp_f32(value);
    limit(rt, value);
}
}  // namespace
}  // namespace guest

// (position, out): the colour at a position (fractions of the surface), filtered over the
// 2 x 2 texels around it, as four bytes.
GUEST_FUNCTION(OverlaySample, 0x072097) {
    constexpr GuestVa self = gva::OverlaySample;
    if (!overlay_readable()) return ret();
    frame_enter(kFrameSize);
    const Frame f = frame();
    gather(*this, f, load32(kWidth), load32(kHeight), self);
    call_cdecl(*this, gva::CrtMemset, self, {f.acc, 0, 16});
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            fld_f32(f.w + 4 * i);
            fmul(loadf32(f.ch(i, j)));
            fadd(loadf32(f.acc + 4 * j));
            fstp_f32(f.acc + 4 * j);
        }
    }
    for (unsigned j = 0; j < 4; ++j) store8(arg32(1) + j, static_cast<uint8_t>(requantise(*this, f.acc + 4 * j, self)));
    frame_leave();
    ret();
}

// (position, blendOut, colour, mode): blends the colour with its alpha over the filtered
// colour at the position into S, hands S back with channel 3 at 0, and moves or adds the
// four texels around the position towards S by their weights as the mode bits say (17: the
// colour channels move, alpha stays).
GUEST_FUNCTION(OverlayDrawSpot, 0x072533) {
    constexpr GuestVa self = gva::OverlayDrawSpot;
    if (!overlay_readable()) return ret();
    frame_enter(kFrameSize);
    const Frame f = frame();
    gather(*this, f, load32(kWidth) - 1, load32(kHeight) - 1, self);
    const GuestVa s = f.acc;
    call_cdecl(*this, gva::CrtMemset, self, {s, 0, 16});
    for (unsigned i = 0; i < 4; ++i) {
        fld(K(kUnit));
        fsub(loadf32(arg32(2) + 12));
        fmul(loadf32(f.w + 4 * i));
        fstp_f32(f.t);
        fld(KD(kSpotShare));
        fmul(loadf32(arg32(2) + 12));
        fstp_f32(f.u);
        for (unsigned j = 0; j < 3; ++j) {
            fld_f32(f.ch(i, j));
            fmul(loadf32(f.t));
            fld_f32(arg32(2) + 4 * j);
            fmul(loadf32(f.u));
            faddp(1);
            fadd(loadf32(s + 4 * j));
            fstp_f32(s + 4 * j);
        }
    }
    for (unsigned i = 0; i < 4; ++i) {
        const GuestVa w = f.w + 4 * i;
        const uint32_t mode = arg32(3);
        if (mode == 17) {
            for (unsigned j = 0; j < 3; ++j) lerp(*this, f.ch(i, j), s + 4 * j, w);
        } else {
            for (unsigned j = 0; j < 3; ++j) {
                if (mode & 0x10)
                    lerp(*this, f.ch(i, j), s + 4 * j, w);
                else if (mode & 0x20)
                    add(*this, f.ch(i, j), s + 4 * j, w);
            }
            if (mode & 0x02) {
                lerp(*this, f.ch(i, 3), s + 12, w);
            } else if (mode & 0x04) {
                fld_f32(f.ch(i, 3));
                fadd(loadf32(s + 12));
                fstp_f32(f.ch(i, 3));
                limit(*this, f.ch(i, 3));
            }
        }
        uint32_t texel = 0;
        for (unsigned j = 0; j < 4; ++j) texel |= requantise(*this, f.ch(i, j), self) << (8 * j);
        store32(f.out + 4 * i, texel);
    }
    call_cdecl(*this, gva::CrtMemcpy, self, {arg32(1), s, 16});
    for (unsigned i = 0; i < 4; ++i)
        store32(load32(kTexels) + 4 * load32(f.k + 4 * i), load32(f.out + 4 * i));
    frame_leave();
    ret();
}
