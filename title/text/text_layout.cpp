// Multi-line text inside a maximum width: broken at line feeds and at the last space before the
// width is passed, balanced by moving words down while that brings neighbouring lines' widths
// closer, placed on y and drawn line by line. The caller's text is only read: each line is drawn
// from a copy. Each call inside the routine pushes its own entry as the return address.
#include <array>
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/text/text_font.h"
#include "title/text/text_names.h"

namespace guest {
namespace {
using namespace textfont;

// The routine's own tables hold 21 lines and a line buffer of 255 characters and its NUL: a text
// that needs more lines is laid out in its first 21, and a longer line is drawn as its first 255.
constexpr int32_t kMaxLines = 21;
constexpr int32_t kLineBufferChars = 255;

// Arguments: x, y, text, colour, scale, horizontal align, vertical align, maximum width.
enum : unsigned { kArgX, kArgY, kArgText, kArgColour, kArgScale, kArgAlign, kArgVerticalAlign, kArgMaxWidth };
constexpr uint32_t kVerticalCentre = 1, kVerticalBottom = 4;

// Frame locals.
constexpr uint32_t kLocals = 0x118;
constexpr uint32_t kLineBuffer = 0x100, kLineHeight = 0x104, kYOffset = 0x108, kBestGap = 0x10C, kSpill = 0x118;

uint8_t text_char(int32_t i) { return load8(arg32(kArgText) + static_cast<uint32_t>(i)); }

// st(0) = TextWidthF(text + start, scale, count).
void measure_span(Routine& rt, int32_t start, int32_t count) {
    push32(static_cast<uint32_t>(count));
    push32(arg32(kArgScale));
    push32(arg32(kArgText) + static_cast<uint32_t>(start));
    rt.call(gva::TextWidthF, gva::LayoutText);
    pop_args(12);
}

// st(0) = fabs(width of span a - width of span b).
void width_gap(Routine& rt, int32_t a_start, int32_t a_count, int32_t b_start, int32_t b_count) {
    measure_span(rt, a_start, a_count);
    rt.fstp_f64(cpu.ebp - kSpill);
    measure_span(rt, b_start, b_count);
    rt.fsubr(loadf64(cpu.ebp - kSpill));
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    rt.call(gva::CrtFabs, gva::LayoutText);
    pop_args(8);
}

// The length without the spaces at its end.
int32_t trim_trailing_spaces(int32_t start, int32_t length) {
    while (length >= 1 && text_char(start + length - 1) == ' ') --length;
    return length;
}
}  // namespace
}  // namespace guest

// (x, y, text, colour, scale, align, vertical align, maximum width): see the file comment.
// Vertical align 1 centres the block on y, 4 puts its last line at y, others its first.
GUEST_FUNCTION(LayoutText, 0x0E3E89) {
    frame_enter(kLocals);
    std::array<int32_t, kMaxLines> start{}, length{};

    // Breaking.
    int32_t line = 0, last_space = -1, i = 0;
    for (; text_char(i) != 0; ++i) {
        if (text_char(i) == '\n') {
            if (line == kMaxLines - 1) break;
            length[line] = i - start[line];
            start[++line] = i + 1;
            last_space = -1;
        } else if (last_space != -1) {
            measure_span(*this, start[line], i - start[line] + 1);
            if (fcomp(argf32(kArgMaxWidth)) & kAbove) {
                if (line == kMaxLines - 1) {
                    i = last_space;
                    break;
                }
                length[line] = trim_trailing_spaces(start[line], last_space - start[line]);
                ++line;
                // Skip the run of spaces, but never the text's last character.
                i = last_space + 1;
                while (text_char(i) != 0 && text_char(i + 1) != 0 && text_char(i) == ' ') ++i;
                start[line] = i;
                last_space = -1;
            }
        }
        if (text_char(i) == ' ') last_space = i;
    }
    length[line] = trim_trailing_spaces(start[line], i - start[line]);
    const int32_t count = line + 1;

    // Balancing: move words down while a split brings two wrapped lines' widths closer.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t k = 0; k + 1 < count; ++k) {
            const int32_t s0 = start[k], l0 = length[k], s1 = start[k + 1], l1 = length[k + 1];
            width_gap(*this, s0, l0, s1, l1);
            fstp_f32(cpu.ebp - kBestGap);
            if (text_char(s0 + l0) == '\n') continue;
            for (int32_t j = l0 - 1; j >= 1; --j) {
                if (text_char(s0 + j) == '\n') break;
                if (text_char(s0 + j) != ' ') continue;
                const int32_t rest = (s1 + l1) - (s0 + j) - 1;
                width_gap(*this, s0, j, s0 + j + 1, rest);
                if (fcomp(loadf32(cpu.ebp - kBestGap)) & kBelow) {
                    length[k] = j;
                    start[k + 1] = s0 + j + 1;
                    length[k + 1] = rest;
                    changed = true;
                    break;
                }
            }
        }
    }

    // Placing.
    textsteps::line_advance(*this, kArgScale);
    fstp_f32(cpu.ebp - kLineHeight);
    store32(cpu.ebp - kYOffset, 0);
    const uint32_t vertical = arg32(kArgVerticalAlign);
    if (vertical == kVerticalCentre || vertical == kVerticalBottom) {
        const int32_t lines_above = vertical == kVerticalCentre ? (count - 1) / 2 : count - 1;
        fld_f32(cpu.ebp - kLineHeight);
        fmul(static_cast<double>(lines_above));
        fchs();
        fstp_f32(cpu.ebp - kYOffset);
    }

    // Drawing.
    const GuestVa buffer = cpu.ebp - kLineBuffer;
    for (int32_t k = 0; k < count; ++k) {
        if (length[k] <= 0) continue;
        const uint32_t chars = static_cast<uint32_t>(length[k] < kLineBufferChars ? length[k] : kLineBufferChars);
        push32(chars);
        push32(arg32(kArgText) + static_cast<uint32_t>(start[k]));
        push32(buffer);
        call(gva::CrtStrncpy, gva::LayoutText);
        pop_args(12);
        store8(buffer + chars, 0);
        push32(arg32(kArgAlign));
        push32(arg32(kArgScale));
        push32(arg32(kArgColour));
        push32(buffer);
        fld(argf32(kArgY));
        fadd(loadf32(cpu.ebp - kYOffset));
        fld(static_cast<double>(k));
        fmul(loadf32(cpu.ebp - kLineHeight));
        faddp(1);
        pushf32(fstp());
        push32(arg32(kArgX));
        call(gva::DrawTextScaled, gva::LayoutText);
        pop_args(24);
    }
    frame_leave();
    ret();
}
