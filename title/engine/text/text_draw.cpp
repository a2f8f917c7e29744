// Strings as screen-space quads of the built-in font, drawn through the batch or at once.
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/text/text_steps.h"

namespace guest {
namespace {

// The view whose update is open: its frame-buffer surface and its near plane.
constexpr uint32_t kViewFrameBuffer = 96, kViewNearPlane = 128;
// Offsets into a surface record; the font surface and the view's frame buffer are both read
// through them.
constexpr uint32_t kSurfaceWidth = 12, kSurfaceHeight = 16;

// Writes one 28-byte vertex: position, z, rhw, a colour word with every bit set, then the texture
// pair.
void store_vertex(GuestVa v, int32_t x, int32_t y, float z, float rhw, float u, float vv) {
    storef32(v + 0, static_cast<float>(x));
    storef32(v + 4, static_cast<float>(y));
    storef32(v + 8, z);
    storef32(v + 12, rhw);
    store32(v + 16, 0xFFFFFFFF);
    storef32(v + 20, u);
    storef32(v + 24, vv);
}
}  // namespace

// Writes one quad for each character that is neither skipped nor wholly off the frame buffer, and
// returns how many. Both blocks need room for n quads, and a view must be current, which both
// callers check first. `firstVertex` only offsets the index values; the block addresses already
// point at the first free quad.
uint32_t EngTextBuildQuads(Routine& rt, GuestVa string, uint32_t n, GuestVa surface, int32_t x, int32_t y,
                           GuestVa vertices, GuestVa indices, uint32_t firstVertex, uint32_t flag, GuestVa self) {
    const engtext::FontDesc desc = builtin_font_desc();
    // One texel, and the offset that puts coordinates D-th of a texel into it.
    rt.fld1();
    // The quotient is formed on the routine's x87 stack and rounded to float when taken off; each
    // load needs its pop. The built-in font's 128-wide surface gives 1/128, and a divisor of 2
    // makes the offset 1/256.
    rt.fdiv(static_cast<double>(load_s32(surface + kSurfaceWidth)));
    const float tu = static_cast<float>(rt.st(0));
    rt.fpop();
    rt.fld1();
    rt.fdiv(static_cast<double>(load_s32(surface + kSurfaceHeight)));
    const float tv = static_cast<float>(rt.st(0));
    rt.fpop();
    const float divisor = engtext::statics().divisor;
    const float ou = tu / divisor, ov = tv / divisor;

    const GuestVa view = load32(eng::kCurrentView);
    const GuestVa frame = load32(view + kViewFrameBuffer);
    const int32_t sw = load_s32(frame + kSurfaceWidth), sh = load_s32(frame + kSurfaceHeight);
    // The result comes back in st(0), so it must be popped as well. All quads of the call share
    // this z and the rhw below.
    rt.call(gva::EngGetNearScreenZ, self);
    const float z = static_cast<float>(rt.st(0));
    rt.fpop();
    rt.fld1();
    rt.fdiv(static_cast<double>(loadf32(view + kViewNearPlane)));
    const float rhw = static_cast<float>(rt.st(0));
    rt.fpop();

    auto& statics = engtext::statics();
    // A zero flag resets the skip character for later calls too; any other flag keeps the one in
    // force.
    if (flag == 0) statics.skipChar = 0;
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int8_t c = static_cast<int8_t>(load8(string + i));
        if (c == statics.skipChar) continue;
        // The position follows i, not k, so a skipped or dropped character still takes up its
        // width.
        int32_t left = x + desc.charWidth * static_cast<int32_t>(i), right = left + desc.charWidth;
        int32_t top = y, bottom = y + desc.charHeight;
        if (top >= sh || bottom <= 0 || left >= sw || right <= 0) continue;
        // Cells are 9 x 15 texels, 14 to a row: code 65 is glyph 33, row 2, column 5, so its
        // texels start at (45, 30).
        const uint32_t g = static_cast<uint32_t>(c - engtext::kFirstCode);
        const uint32_t row = g / static_cast<uint32_t>(desc.columns);
        const uint32_t column = g - row * static_cast<uint32_t>(desc.columns);
        int32_t tx0 = static_cast<int32_t>(column * desc.cellWidth), ty0 = static_cast<int32_t>(row * desc.cellHeight);
        int32_t tx1 = tx0 + desc.charWidth, ty1 = ty0 + desc.charHeight;
        // Cutting moves the texture edge by as many texels as pixels are lost: y = -4 starts four
        // texel rows further down.
        if (top < 0) {
            ty0 -= top;
            top = 0;
        }
        // Uses the top and ty0 already cut above, so it must come after them. With a height of 480
        // and y = 470, bottom becomes 479 and nine texel rows remain.
        if (bottom > sh - 1) {
            ty1 = ty0 + (sh - 1 - top);
            bottom = sh - 1;
        }
        if (left < 0) {
            tx0 -= left;
            left = 0;
        }
        if (right > sw - 1) {
            tx1 = tx0 + (sw - 1 - left);
            right = sw - 1;
        }
        const float u0 = static_cast<float>(tx0) * tu + ou, u1 = static_cast<float>(tx1) * tu + ou;
        const float v0 = static_cast<float>(ty0) * tv + ov, v1 = static_cast<float>(ty1) * tv + ov;
        // k counts only quads written, which keeps the blocks free of gaps.
        const GuestVa q = vertices + k * engtext::kQuadVertexBytes;
        store_vertex(q + 0 * engtext::kVertexBytes, left, top, z, rhw, u0, v0);
        store_vertex(q + 1 * engtext::kVertexBytes, left, bottom, z, rhw, u0, v1);
        store_vertex(q + 2 * engtext::kVertexBytes, right, bottom, z, rhw, u1, v1);
        store_vertex(q + 3 * engtext::kVertexBytes, right, top, z, rhw, u1, v0);
        // In the batch the highest index is 4 * 1023 + 3 = 4095, well within 16 bits.
        const uint16_t b = static_cast<uint16_t>(firstVertex + 4 * k);
        const uint16_t order[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                   b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
        for (unsigned j = 0; j < 6; ++j) store16(indices + k * engtext::kQuadIndexBytes + 2 * j, order[j]);
        ++k;
    }
    return k;
}

// Draws past the batch, whose waiting characters stay where they are. An empty string returns the
// surface; 0 means no current view, no memory or no visible character.
GuestVa EngTextDrawImmediate(Routine& rt, GuestVa surface, GuestVa string, int32_t x, int32_t y, GuestVa self) {
    const uint32_t n = call_cdecl(rt, gva::CrtStrlen, self, {string});
    if (n == 0) return surface;
    // Without an open view update there is no frame buffer to cut to.
    if (load32(eng::kCurrentView) == 0) return 0;
    const GuestVa vertices = eng_steps::mem_alloc(rt, n * engtext::kQuadVertexBytes, self);
    const GuestVa indices = eng_steps::mem_alloc(rt, n * engtext::kQuadIndexBytes, self);
    if (vertices == 0 || indices == 0) {
        if (vertices != 0) eng_steps::mem_free(rt, vertices, self);
        if (indices != 0) eng_steps::mem_free(rt, indices, self);
        // The detail is the byte total asked for, 124 per character.
        engtext_steps::report(rt, eng::kErrOutOfMemory, 1, n * (engtext::kQuadVertexBytes + engtext::kQuadIndexBytes),
                              self);
        return 0;
    }
    const uint32_t k = EngTextBuildQuads(rt, string, n, surface, x, y, vertices, indices, 0, 0, self);
    if (k < 1) {
        eng_steps::mem_free(rt, indices, self);
        eng_steps::mem_free(rt, vertices, self);
        return 0;
    }
    engtext_steps::draw_text_quads(rt, surface, vertices, k, indices, self);
    eng_steps::mem_free(rt, indices, self);
    eng_steps::mem_free(rt, vertices, self);
    return surface;
}
}  // namespace guest

// (font surface, string, x, y, flag) -> the surface, or 0 when the string is empty; the
// characters wait in the batch, every full batch drawn before the routine returns.
GUEST_FUNCTION(EngTextDraw, 0xFE12D008) {
    const GuestVa self = gva::EngTextDraw;
    GuestVa surface = stack_arg32(0), string = stack_arg32(1);
    int32_t x = static_cast<int32_t>(stack_arg32(2));
    const int32_t y = static_cast<int32_t>(stack_arg32(3));
    const uint32_t flag = stack_arg32(4);
    auto& b = engtext::statics();
    // A closed batch has no blocks to build into, and without an open view update there is no
    // frame buffer to cut to: nothing is drawn.
    if (eng_steps::call_slot1(*this, eng::kStrLength, string, self) == 0 || b.open != 1 ||
        load32(eng::kCurrentView) == 0) {
        engtext_steps::answer(0);
        return;
    }
    const engtext::FontDesc desc = builtin_font_desc();
    // One flush draws with a single surface, so characters waiting on another font must go out
    // first.
    if (b.surface != 0 && b.surface != surface) EngTextBatchFlush(*this, self);
    b.surface = surface;
    uint32_t remaining = call_cdecl(*this, gva::CrtStrlen, self, {string});
    while (remaining != 0) {
        // At least 1 here, since a piece that fills the room is always followed by a flush.
        const uint32_t room = static_cast<uint32_t>(engtext::kBatchChars - b.count);
        const uint32_t take = remaining < room ? remaining : room;
        const uint32_t count = static_cast<uint32_t>(b.count);
        // Grows by the quads kept, which can be fewer than `take`.
        b.count += static_cast<int32_t>(
            EngTextBuildQuads(*this, string, take, surface, x, y, b.vertices + count * engtext::kQuadVertexBytes,
                              b.indices + count * engtext::kQuadIndexBytes, count * 4, flag, self));
        // With 1000 waiting and 30 to add, 24 are built and flushed, x moves on by 192 and the
        // last 6 go round again. An exact fit also flushes, and the new length of 0 ends the loop.
        if (remaining < room) {
            remaining = 0;
        } else {
            EngTextBatchFlush(*this, self);
            // The flush cleared the surface, which the next piece needs.
            b.surface = surface;
            x += static_cast<int32_t>(room) * desc.charWidth;
            string += room;
            remaining = call_cdecl(*this, gva::CrtStrlen, self, {string});
        }
    }
    // Nothing waits after an exact fit or when every character was cut, so the batch lets go of
    // the surface.
    if (b.count == 0) b.surface = 0;
    cpu.eax = surface;
    ret();
}

// (font surface, string, x, y) -> as EngTextDrawImmediate.
GUEST_FUNCTION(EngTextDrawNow, 0xFE12D00C) {
    cpu.eax = EngTextDrawImmediate(*this, stack_arg32(0), stack_arg32(1), static_cast<int32_t>(stack_arg32(2)),
                                   static_cast<int32_t>(stack_arg32(3)), gva::EngTextDrawNow);
    ret();
}
