// Painting an unpacked 'MVDV' frame: the codebook converted in place to the output's form
// (B, G, R for 32-bit output; "UYVY", "YUY2" or 16-bit RGB words), then every 2x2 block of the
// picture drawn from its entry, block rows from the bottom of the picture up. Key frames draw
// every block; delta frames the blocks of the 4x4 macroblocks their change map marks, leaving the
// rest of dest as the previous frame left it. An index names one of N entries: its byte, plus
// 256 for its bit in the high-bit plane when N is above 256.
//
// The codec checks a frame against these limits before a painter sees it (mvdv_codec.cpp).
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
constexpr uint32_t kPairBytes = 6;  // the two pixels of one block row in an entry
}  // namespace

namespace guest {
namespace {
// The clamp table's byte for an index from RoundComponent.
uint8_t clamped(uint32_t index) { return load8(load32(kClampPointer) + index); }

// The frame's index stream: index bytes, and the high-bit plane when the codebook has more
// than 256 entries.
struct Indices {
    GuestVa bytes, plane;
    uint32_t bit = 0;
    uint32_t next() {
        uint32_t index = load8(bytes++);
        if (plane != 0) index |= ((load8(plane + bit / 8) >> (bit & 7)) & 1) << 8;
        ++bit;
        return index;
    }
};

// A byte of a pixel triple loaded as an integer (through the frame's local `value`).
void load_component(Routine& rt, GuestVa p, uint32_t byte, GuestVa value) {
    store32(value, load8(p + byte));
    rt.fild32(value);
}
// The value on the x87 handed to RoundComponent as a float and the clamp table's byte for it
// stored as byte `byte` of the triple.
void store_rounded(Routine& rt, GuestVa p, uint32_t byte, GuestVa self) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.call(gva::RoundComponent, self);
    pop_args(4);
    store8(p + byte, clamped(cpu.eax));
}

// Whether the change map marks the macroblock of the block at pixel (x, y).
bool marked(GuestVa codec, GuestVa map, int32_t x, int32_t y) {
    const int32_t band = y / 4, column = x / 4;
    return (load8(map + band * load_s32(codec + kCodecMapPitch) + column / 8) >> (column & 7) & 1) != 0;
}
}  // namespace
}  // namespace guest

// RgbToYuvInPlace(triple): B, G, R turned into Y, U, V.
GUEST_FUNCTION(RgbToYuvInPlace, 0x08254D) {
    constexpr GuestVa self = gva::RgbToYuvInPlace;
    frame_enter(4);
    const GuestVa p = arg32(0), value = cpu.ebp - 4;
    auto component = [&](uint32_t byte) { guest::load_component(*this, p, byte, value); };
    auto store_rounded = [&](uint32_t byte) { guest::store_rounded(*this, p, byte, self); };
    // y = B k_yb + (G k_yg + R k_yr)
    component(0), fmul(K(kYFromB));
    component(1), fmul(K(kYFromG));
    component(2), fmul(K(kYFromR));
    faddp(1);
    faddp(1);
    // u = c + (B h + (R k_ur - G k_ug)); v = c + ((R h - G k_vg) - B k_vb)
    component(0), fmul(K(kHalfWeight));
    component(2), fmul(K(kUFromR));
    component(1), fmul(K(kUFromG));
    fsubp(1);
    faddp(1);
    fadd(K(kChromaOffset));
    component(2), fmul(K(kHalfWeight));
    component(1), fmul(K(kVFromG));
    fsubp(1);
    component(0), fmul(K(kVFromB));
    fsubp(1);
    fadd(K(kChromaOffset));
    // st(0) v, st(1) u, st(2) y
    fxch(2);
    store_rounded(0);
    store_rounded(1);
    store_rounded(2);
    frame_leave();
    ret(4);
}

// YuvToRgbInPlace(triple): Y, U, V turned into B, G, R; R, G, B written in that order.
GUEST_FUNCTION(YuvToRgbInPlace, 0x08264D) {
    constexpr GuestVa self = gva::YuvToRgbInPlace;
    frame_enter(12);
    const GuestVa p = arg32(0), dv = cpu.ebp - 4, du = cpu.ebp - 8, value = cpu.ebp - 12;
    auto component = [&](uint32_t byte) { guest::load_component(*this, p, byte, value); };
    auto store_rounded = [&](uint32_t byte) { guest::store_rounded(*this, p, byte, self); };
    component(2), fsub(K(kChromaOffset)), fstp_f32(dv);
    component(1), fsub(K(kChromaOffset)), fstp_f32(du);
    // r = Y + dv k_rv
    component(0);
    fld_f32(dv), fmul(K(kRFromV));
    faddp(1);
    store_rounded(2);
    // g = (Y - du k_gu) - dv k_gv
    component(0);
    fld_f32(du), fmul(K(kGFromU));
    fsubp(1);
    fld_f32(dv), fmul(K(kGFromV));
    fsubp(1);
    store_rounded(1);
    // b = Y + du k_bu
    component(0);
    fld_f32(du), fmul(K(kBFromU));
    faddp(1);
    store_rounded(0);
    frame_leave();
    ret(4);
}

// RoundComponent(x): trunc(x + h), the sum on the x87 and the run-time's conversion.
GUEST_FUNCTION(RoundComponent, 0x082750) {
    fld_f32(cpu.esp + 4);
    fadd(K(kHalfWeight));
    call(gva::CrtFloatToInt, gva::RoundComponent);
    ret();
}

// WritePixelPair32(destination, source, count): for a count of 6, two pixels B, G, R, 255.
GUEST_FUNCTION(WritePixelPair32, 0x082FE0) {
    const GuestVa dst = stack_arg32(0), src = stack_arg32(1);
    if (stack_arg32(2) == kPairBytes) {
        for (uint32_t i = 0; i < 3; ++i) store8(dst + i, load8(src + i));
        store8(dst + 3, 255);
        for (uint32_t i = 0; i < 3; ++i) store8(dst + 4 + i, load8(src + 3 + i));
        store8(dst + 7, 255);
    }
    ret();
}

// CodebookToUyvy(codebook, entries) and CodebookToYuy2: each half entry (one block row of two
// pixels) becomes one 4-byte word of luma scaled to 16..239 and the two pixels' chroma summed
// at half scale, written from the codebook's start.
namespace guest {
namespace {
void codebook_to_packed_yuv(bool uyvy) {
    const GuestVa codebook = stack_arg32(0);
    const uint32_t halves = 2 * stack_arg32(1);
    for (uint32_t k = 0; k < halves; ++k) {
        const GuestVa s = codebook + 6 * k;
        const uint32_t y0 = ((load8(s) * 224u) >> 8) + 16, y1 = ((load8(s + 3) * 224u) >> 8) + 16;
        const uint32_t u = ((load8(s + 1) * 224u) >> 9) + 8 + ((load8(s + 4) * 224u) >> 9) + 8;
        const uint32_t v = ((load8(s + 2) * 224u) >> 9) + 8 + ((load8(s + 5) * 224u) >> 9) + 8;
        store32(codebook + 4 * k, uyvy ? u | y0 << 8 | v << 16 | y1 << 24 : y0 | u << 8 | y1 << 16 | v << 24);
    }
    ret(8);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(CodebookToUyvy, 0x0845F2) { guest::codebook_to_packed_yuv(true); }
GUEST_FUNCTION(CodebookToYuy2, 0x084730) { guest::codebook_to_packed_yuv(false); }

// CodebookToRgb16(codebook, entries): each pixel converted to B, G, R and packed into a 16-bit
// word by the codec's layout, written from the codebook's start.
GUEST_FUNCTION(CodebookToRgb16, 0x08486E) {
    constexpr GuestVa self = gva::CodebookToRgb16;
    const GuestVa codec = cpu.ecx, codebook = stack_arg32(0);
    const uint32_t pixels = 4 * stack_arg32(1);
    const uint32_t rb = 8 - load8(codec + kCodecRedBits), gb = 8 - load8(codec + kCodecGreenBits),
                   bb = 8 - load8(codec + kCodecBlueBits);
    for (uint32_t k = 0; k < pixels; ++k) {
        const GuestVa t = codebook + 3 * k;
        call_thiscall(*this, gva::YuvToRgbInPlace, codec, self, {t});
        store16(codebook + 2 * k, static_cast<uint16_t>((load8(t) >> bb) << load8(codec + kCodecBlueShift) |
                                                        (load8(t + 1) >> gb) << load8(codec + kCodecGreenShift) |
                                                        (load8(t + 2) >> rb) << load8(codec + kCodecRedShift)));
    }
    ret(8);
}

namespace guest {
namespace {
// Where the unpacked frame's parts lie: N, a delta frame's coded count and change map, its
// codebook and index stream (behind the high-bit plane when N is above 256).
struct FrameParts {
    uint32_t n, coded;
    GuestVa map, codebook;
};
FrameParts frame_parts(Routine& rt, GuestVa codec, bool key, GuestVa self) {
    const GuestVa work = load32(codec + kCodecWorkBuffer);
    FrameParts f{};
    f.n = call_cdecl(rt, gva::ReadU16LE, self, {work}) & 0xFFFF;
    f.coded = key ? 0 : call_cdecl(rt, gva::ReadU32LE, self, {work + 4});
    f.map = work + kDeltaHeader;
    f.codebook = key ? work + kKeyHeader : f.map + load32(codec + kCodecMapSize);
    return f;
}

// Paints the frame's coded blocks, block rows from the bottom of the picture up (top-down in
// dest when out's height is negative): draw(lower row, upper row, entry) for each, entries
// `entry_bytes` apart in the converted codebook. One frame more painted.
template <class Draw>
void paint_blocks(GuestVa codec, const FrameParts& f, bool key, GuestVa out, GuestVa dest, uint32_t pixel_bytes,
                  uint32_t entry_bytes, Draw draw) {
    const int32_t w = load_s32(codec + kCodecWidth), h = load_s32(codec + kCodecHeight);
    GuestVa row = dest;
    uint32_t step = pixel_bytes * w;
    if (load_s32(out + kBmpHeight) < 0) row = dest + (h - 1) * w * pixel_bytes, step = -pixel_bytes * w;
    Indices indices{f.codebook + kEntryBytes * f.n, 0};
    if (f.n > 256) indices.plane = indices.bytes, indices.bytes += key ? (w / 2 * h) / 16 : (f.coded + 7) / 8;
    for (int32_t y = 0; y < h; y += 2) {
        for (int32_t x = 0; x < w; x += 2) {
            if (!key && !marked(codec, f.map, x, y)) continue;
            draw(row + pixel_bytes * x, row + step + pixel_bytes * x, f.codebook + entry_bytes * indices.next());
        }
        row += 2 * step;
    }
    store32(codec + kCodecFramesPainted, load32(codec + kCodecFramesPainted) + 1);
}

// The 32-bit painters: the codebook converted to B, G, R, each block row of a block two pixels
// B, G, R, 255.
void paint32(Routine& rt, bool key, GuestVa self) {
    const GuestVa codec = cpu.ecx, out = stack_arg32(2), dest = stack_arg32(3);
    const FrameParts f = frame_parts(rt, codec, key, self);
    for (uint32_t t = 0; t < 4 * f.n; ++t) call_thiscall(rt, gva::YuvToRgbInPlace, codec, self, {f.codebook + 3 * t});
    paint_blocks(codec, f, key, out, dest, 4, kEntryBytes, [&](GuestVa lower, GuestVa upper, GuestVa entry) {
        call_cdecl(rt, gva::WritePixelPair32, self, {lower, entry, kPairBytes});
        call_cdecl(rt, gva::WritePixelPair32, self, {upper, entry + kPairBytes, kPairBytes});
    });
    cpu.eax = 0;
    ret(16);
}

// The 16-bit painters: the codebook in 8-byte entries of mode 0 "UYVY", 1 "YUY2" or 2 16-bit
// RGB, each block row of a block one 4-byte copy. -1 at once for another mode.
void paint16(Routine& rt, bool key, GuestVa self) {
    const GuestVa codec = cpu.ecx, out = stack_arg32(3), dest = stack_arg32(4);
    const uint32_t mode = stack_arg32(2);
    constexpr GuestVa kConversions[] = {gva::CodebookToUyvy, gva::CodebookToYuy2, gva::CodebookToRgb16};
    if (mode >= std::size(kConversions)) {
        cpu.eax = kIcUnsupported;
        ret(20);
        return;
    }
    const FrameParts f = frame_parts(rt, codec, key, self);
    call_thiscall(rt, kConversions[mode], codec, self, {f.codebook, f.n});
    paint_blocks(codec, f, key, out, dest, 2, 8, [&](GuestVa lower, GuestVa upper, GuestVa entry) {
        call_cdecl(rt, gva::CrtMemcpy, self, {lower, entry, 4});
        call_cdecl(rt, gva::CrtMemcpy, self, {upper, entry + 4, 4});
    });
    cpu.eax = 0;
    ret(20);
}
}  // namespace
}  // namespace guest

// PaintKeyFrame32(in, data, out, dest) and PaintDeltaFrame32: every block of the picture, or the
// blocks of the marked macroblocks, 4 bytes a pixel. 0.
GUEST_FUNCTION(PaintKeyFrame32, 0x083864) { guest::paint32(*this, true, gva::PaintKeyFrame32); }
GUEST_FUNCTION(PaintDeltaFrame32, 0x083B57) { guest::paint32(*this, false, gva::PaintDeltaFrame32); }

// PaintKeyFrame16(in, data, mode, out, dest) and PaintDeltaFrame16: as the 32-bit painters, 2
// bytes a pixel. 0, or -1 for a mode other than 0, 1, 2.
GUEST_FUNCTION(PaintKeyFrame16, 0x083F01) { guest::paint16(*this, true, gva::PaintKeyFrame16); }
GUEST_FUNCTION(PaintDeltaFrame16, 0x084208) { guest::paint16(*this, false, gva::PaintDeltaFrame16); }
