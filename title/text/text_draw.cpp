// Strings to textured screen quads: the drawing entry points, which append one quad per visible
// character to the text-quad queue, and the width measurement they share with TextWidth. Each
// call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/text/text_font.h"

GUEST_EXTERN(DrawText, 0x0E36BE)

namespace guest {
namespace {
using namespace textfont;

constexpr uint8_t kRightQuote = 0x92;  // drawn as an apostrophe once a line is measured
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kColours[11] = {kWhite,     0xFF000000, 0xFF802020, 0xFF000080, 0xFF696969, 0xFFE9C000,
                                   0xFF00A000, 0xFF6CA8CD, 0xFFE9C000, 0xFF5A5A5A, 0xFF4E4517};

uint32_t text_colour(int32_t index) { return index >= 1 && index <= 10 ? kColours[index] : kWhite; }

// Glyph index of the character at p: letters (either case) and digits by arithmetic, everything
// else through FindSpecialGlyph, which also sets *flag.
int32_t glyph_index(Routine& rt, GuestVa p, GuestVa flag, GuestVa self) {
    const int8_t c = load_s8(p);
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return c - '0' + 26;
    push32(flag);
    push32(p);
    rt.call(gva::FindSpecialGlyph, self);
    pop_args(8);
    return static_cast<int32_t>(cpu.eax);
}

GuestVa glyph(int32_t index) { return load32(kGlyphTablePointer) + kGlyphBytes * static_cast<uint32_t>(index); }

// The measured width of the character at p added to width, at the scale in argument slot
// `scale_slot`; every term is truncated on its own, as the compiler's float-to-integer helper does.
int32_t measure_char(Routine& rt, GuestVa p, GuestVa flag, unsigned scale_slot, int32_t width, GuestVa self) {
    const int32_t index = glyph_index(rt, p, flag, self);
    if (index == kNoGlyph) {
        rt.fld(static_cast<double>(width));
        rt.fld(argf32(scale_slot));
        rt.fmul(loadf32(kFontSize));
        rt.faddp(1);
        rt.call(gva::CrtFloatToInt, self);
        return static_cast<int32_t>(cpu.eax);
    }
    const GuestVa g = glyph(index);
    if (arg32(scale_slot) == kUnitScaleBits) {
        rt.fld_f32(g + kGlyphW);
        rt.call(gva::CrtFloatToInt, self);
        return width + static_cast<int32_t>(cpu.eax) + 2;
    }
    rt.fld_f32(g + kGlyphW);
    rt.fadd(K(kScaledSpacing));
    rt.fmul(argf32(scale_slot));
    rt.call(gva::CrtFloatToInt, self);
    return width + static_cast<int32_t>(cpu.eax);
}

// st(0) = pen + scale * the f32 at va (scale in argument slot 4).
void pen_plus_scaled(Routine& rt, GuestVa pen, GuestVa va) {
    rt.fld(argf32(4));
    rt.fmul(loadf32(va));
    rt.fadd(loadf32(pen));
}

// The front doors: target(x, y, text, colour, more...) with the caller's first four arguments
// passed on, then ret.
void forward_text(Routine& rt, GuestVa target, GuestVa self, std::initializer_list<uint32_t> more) {
    frame_enter();
    push_args(more);
    for (unsigned n = 4; n-- > 0;) push32(arg32(n));
    rt.call(target, self);
    pop_args(4 * (4 + static_cast<uint32_t>(more.size())));
    frame_leave();
    ret();
}

void put_vertex(GuestVa v, GuestVa x, GuestVa y, uint32_t colour, GuestVa u, GuestVa vv) {
    store32(v + kVertexX, load32(x));
    store32(v + kVertexY, load32(y));
    store32(v + kVertexColour, colour);
    store32(v + kVertexU, load32(u));
    store32(v + kVertexV, load32(vv));
}
}  // namespace
}  // namespace guest

// (x, y, text, colour): left-aligned at scale 1.0.
GUEST_FUNCTION(DrawTextDefault, 0x0E369F) { forward_text(*this, gva::DrawText, gva::DrawTextDefault, {0}); }

// (x, y, text, colour, align): at scale 1.0.
GUEST_FUNCTION(DrawText, 0x0E36BE) {
    forward_text(*this, gva::DrawTextScaled, gva::DrawText, {kUnitScaleBits, stack_arg32(4)});
}

// (x, y, text, colour, scale): left-aligned.
GUEST_FUNCTION(DrawTextScaledDefault, 0x0E36E4) {
    forward_text(*this, gva::DrawTextScaled, gva::DrawTextScaledDefault, {stack_arg32(4), 0});
}

// (x, y, text, colour, scale, align): queues one quad per visible character. Align 1 centres the
// first line on x, 2 ends it at x; later lines start at x. A non-zero align measures the first
// line first, which turns its 0x92 characters into apostrophes in the caller's string.
GUEST_FUNCTION(DrawTextScaled, 0x0E3707) {
    frame_enter(20);
    const GuestVa flag = cpu.ebp - 4, pen_x = cpu.ebp - 8, pen_y = cpu.ebp - 12;
    const GuestVa right = cpu.ebp - 16, bottom = cpu.ebp - 20;
    if (load_s32(kTextQuadCount) >= static_cast<int32_t>(kQuadCapacity)) {
        frame_leave();
        ret();
        return;
    }
    store32(flag, 0);
    store32(pen_x, arg32(0));
    if (arg32(5) != 0) {
        int32_t width = 0;
        for (GuestVa p = arg32(2); load8(p) != 0 && load8(p) != '\n'; ++p) {
            if (load8(p) == kRightQuote) store8(p, '\'');
            width = measure_char(*this, p, flag, 4, width, gva::DrawTextScaled);
        }
        if (arg32(5) == 1) {
            fld_f32(arg_addr(0));
            fsub(static_cast<double>(width / 2));
            fstp_f32(pen_x);
        } else if (arg32(5) == 2) {
            fld_f32(arg_addr(0));
            fsub(static_cast<double>(width));
            fstp_f32(pen_x);
        }
    }

    store32(pen_y, arg32(1));
    const uint32_t colour = text_colour(static_cast<int32_t>(arg32(3)));
    for (GuestVa p = arg32(2); load8(p) != 0; ++p) {
        if (load8(p) == '\n') {
            store32(pen_x, arg32(0));
            fld_f32(pen_y);
            textsteps::line_advance(*this, 4);
            faddp(1);
            fstp_f32(pen_y);
            continue;
        }
        const int32_t index = glyph_index(*this, p, flag, gva::DrawTextScaled);
        if (index == kNoGlyph) {
            pen_plus_scaled(*this, pen_x, kFontSize);
            fstp_f32(pen_x);
            continue;
        }
        const GuestVa g = glyph(index);
        const GuestVa y_offset = kGlyphYOffset + 4 * static_cast<uint32_t>(index);
        if (load32(flag) != 0) {
            fld(argf32(4));
            fmul(loadf32(y_offset));
            fsubr(loadf32(pen_y));
            fstp_f32(pen_y);
        }

        pen_plus_scaled(*this, pen_x, g + kGlyphW);
        fstp_f32(right);
        pen_plus_scaled(*this, pen_y, g + kGlyphH);
        fstp_f32(bottom);
        const GuestVa quad = kTextQuads + kQuadBytes * load32(kTextQuadCount);
        put_vertex(quad, pen_x, pen_y, colour, g + kGlyphULeft, g + kGlyphVTop);
        put_vertex(quad + kVertexBytes, right, pen_y, colour, g + kGlyphURight, g + kGlyphVTop);
        put_vertex(quad + 2 * kVertexBytes, pen_x, bottom, colour, g + kGlyphULeft, g + kGlyphVBottom);
        put_vertex(quad + 3 * kVertexBytes, right, bottom, colour, g + kGlyphURight, g + kGlyphVBottom);
        store32(kTextQuadCount, load32(kTextQuadCount) + 1);
        if (load_s32(kTextQuadCount) > static_cast<int32_t>(kQuadCapacity) - 1) break;

        if (load32(flag) != 0) {
            store32(flag, 0);
            pen_plus_scaled(*this, pen_y, y_offset);
            fstp_f32(pen_y);
        }
        if (arg32(4) == kUnitScaleBits) {
            fld_f32(pen_x);
            fadd(loadf32(g + kGlyphW));
            fadd(K(kUnitSpacing));
        } else {
            fld_f32(g + kGlyphW);
            fadd(K(kScaledSpacing));
            fmul(argf32(4));
            fadd(loadf32(pen_x));
        }
        fstp_f32(pen_x);
    }
    frame_leave();
    ret();
}

// (text, scale, limit) -> the width of the text up to its first line feed, or of its first
// `limit` characters when limit is not negative, measured as the aligned drawing measures
// (0x92 is left as it is here).
GUEST_FUNCTION(TextWidth, 0x0E3CF4) {
    frame_enter(4);
    const GuestVa flag = cpu.ebp - 4;
    int32_t width = 0, count = 0;
    for (GuestVa p = arg32(0); load8(p) != 0; ++p, ++count) {
        const int32_t limit = static_cast<int32_t>(arg32(2));
        if (limit >= 0 && count >= limit) break;
        if (load8(p) == '\n') break;
        width = measure_char(*this, p, flag, 1, width, gva::TextWidth);
    }
    cpu.eax = static_cast<uint32_t>(width);
    frame_leave();
    ret();
}

// (text, scale, limit) -> st(0) = TextWidth as a float.
GUEST_FUNCTION(TextWidthF, 0x0E3E67) {
    frame_enter(4);
    push32(arg32(2));
    push32(arg32(1));
    push32(arg32(0));
    call(gva::TextWidth, gva::TextWidthF);
    pop_args(12);
    store32(cpu.ebp - 4, cpu.eax);
    fild32(cpu.ebp - 4);
    frame_leave();
    ret();
}
