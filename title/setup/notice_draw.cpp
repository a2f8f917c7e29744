// The notice panel drawn over the finished frame while a panel runs: the picture, and for text-box
// kinds once the timed phase is over the translucent box, the icon, the title, the page's texts and
// the prompt; for picture-only kinds the icon and the prompt. Every text is formatted within the
// routine's 260-byte buffer, cut to fit. Each call pushes the routine's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/setup/notice_names.h"
#include "title/text/text_names.h"

// A routine of a lower family that no header names.
GUEST_EXTERN(DrawTextScaledDefault, 0x0E36E4)  // (x f32, y f32, text, colour, scale f32)

// Routines of families above this one.
GUEST_EXTERN(GetText, 0x0F093B)  // (id, form) -> the text

namespace guest {
namespace {
using namespace notice;

constexpr uint32_t kTextBytes = 260, kTriangles = 3, kCorners = 4, kIndexCount = 6;
constexpr GuestVa kQuadIndexes = 0x2B7704, kLineHeight = 0x359550, kCentreDivisor = 0x2311DC, kTitleFactor = 0x232274,
                  kTextAFactor = 0x231F9C, kPromptInset = 0x23EFB8, kLineFactor = 0x23EFC0;
constexpr uint32_t kTitleText = 330, kPage1Text = 259, kPage2One = 260, kPage2Two = 261, kPromptText = 15;
constexpr uint32_t kTitleScale = 0x3FB33333, kOneScale = 0x3F800000, kTextAScale = 0x3FC00000;  // 1.4, 1.0, 1.5
constexpr uint32_t kPromptX = 0x43D88000, kPromptY = 0x43D98000;                             // 433.0, 435.0

struct Draw {
    Routine& rt;
    GuestVa self, buffer, args;

    void state(uint32_t s, uint32_t v) { call_cdecl(rt, gva::EngSetRenderState, self, {s, v}); }
    void quad(GuestVa vertices) {
        call_cdecl(rt, gva::EngDraw2DIndexedPrimitive, self, {kTriangles, vertices, kCorners, kQuadIndexes, kIndexCount});
    }
    GuestVa text(uint32_t id, uint32_t form) { return call_cdecl(rt, gva::GetText, self, {id, form}); }
    // The buffer formatted from `format` and up to two string arguments.
    void format(GuestVa fmt, GuestVa a = 0, GuestVa b = 0) {
        store32(args + 0, a), store32(args + 4, b);
        guest_vsnprintf(buffer, kTextBytes, fmt, args);
    }
    // LayoutText (x, y, buffer, colour, scale, 1, 3, box width) at the float words x and y.
    void layout(GuestVa x, GuestVa y, uint32_t colour, uint32_t scale) {
        call_cdecl(rt, gva::LayoutText, self, {load32(x), load32(y), buffer, colour, scale, 1, 3, load32(kBoxRect + 8)});
    }
};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(DrawNoticePanel, 0x132B0A) {
    constexpr GuestVa self = gva::DrawNoticePanel;
    frame_enter(kTextBytes + 36);
    const GuestVa buffer = cpu.ebp - kTextBytes, kept = buffer - 4, xc = buffer - 8, y = buffer - 12, x = buffer - 16,
                  args = buffer - 24;
    Draw d{*this, self, buffer, args};
    store32(kDrawn, 0);
    if (load32(kPicture) == 0) {
        frame_leave();
        return ret();
    }
    store32(kDrawn, 1);
    d.state(9, 2), d.state(14, 0), d.state(6, 0), d.state(8, 0), d.state(1, load32(kPicture)), d.state(12, 0);
    d.state(10, 2), d.state(11, 1);
    call_cdecl(*this, gva::EngGetRenderState, self, {2, kept});
    d.state(2, 3), d.state(20, 1);
    d.quad(kPictureQuad);
    d.state(1, 0), d.state(10, 5), d.state(11, 6);
    const GuestVa bx = kBoxRect + 0, by = kBoxRect + 4, bw = kBoxRect + 8, bh = kBoxRect + 12;
    if (load32(kTextBox) == 1) {
        if (load32(kPage1) == 1 || load32(kPage2) == 1) {
            d.state(12, 1);
            d.quad(kBoxQuad);
            d.state(1, load32(kIcon));
            d.quad(kIconQuad);
            d.state(1, 0), d.state(12, 0), d.state(9, 6);
            // The centre column and the title's row.
            fld_f32(bw), fdiv(K(kCentreDivisor)), fadd(loadf32(bx)), fstp_f32(xc);
            fld_f32(kLineHeight), fadd(loadf32(kLineHeight)), fmul(K(kTitleFactor)), fadd(loadf32(by)), fstp_f32(y);
            d.format(d.text(kTitleText, 0));
            d.layout(xc, y, 5, kTitleScale);
            // The middle row.
            fld_f32(bh), fdiv(K(kCentreDivisor)), fadd(loadf32(by));
            fld_f32(kLineHeight), fmul(KD(kLineFactor)), fsubp(1), fstp_f32(y);
            if (load32(kPage1) == 1) {
                d.format(d.text(kPage1Text, 1));
                d.layout(xc, y, 0, kOneScale);
                if (load32(kTextA) != kNoText) {
                    fld_f32(kTextAFactor), fmul(loadf32(bh)), fadd(loadf32(by)), fstp_f32(y);
                    d.format(d.text(load32(kTextA), 0));
                    d.layout(xc, y, 7, kTextAScale);
                }
            } else if (load32(kPage2) == 1 && load32(kTextB) != kNoText) {
                if (load32(kTextC) != kNoText) {
                    const GuestVa fmt = d.text(kPage2Two, 1), b = d.text(load32(kTextB), 0), c = d.text(load32(kTextC), 0);
                    d.format(fmt, b, c);
                } else {
                    const GuestVa fmt = d.text(kPage2One, 1), b = d.text(load32(kTextB), 0);
                    d.format(fmt, b);
                }
                d.layout(xc, y, 0, kOneScale);
            }
            // The prompt.
            fld_f32(xc), fsub(K(kPromptInset)), fstp_f32(x);
            fld_f32(by), fadd(loadf32(bh));
            fld_f32(kLineHeight), fmul(KD(kLineFactor)), fsubp(1), fstp_f32(y);
            d.format(d.text(kPromptText, 0));
            call_cdecl(*this, gva::DrawTextScaledDefault, self, {load32(x), load32(y), buffer, 0, kOneScale});
            call_cdecl(*this, gva::UpdateTimedSlots, self);
        }
    } else {
        d.state(1, load32(kIcon));
        d.quad(kIconQuad);
        d.state(1, 0), d.state(9, 6);
        d.format(d.text(kPromptText, 0));
        call_cdecl(*this, gva::DrawTextScaledDefault, self, {kPromptX, kPromptY, buffer, 0, kOneScale});
        call_cdecl(*this, gva::UpdateTimedSlots, self);
    }
    d.state(2, load32(kept));
    d.state(1, 0);
    frame_leave();
    ret();
}
