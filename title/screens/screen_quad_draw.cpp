// The per-frame pass over the screen quad pool: every shown quad drawn, blinking ones by their
// timer, scrolling ones moved on first; and the drawing of one quad, which in-match panels also
// call right after placing a quad. The caller sets the 2D render states. Each call pushes the
// calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_d_names.h"

namespace guest {
namespace {
using namespace screens;

constexpr GuestVa kBlinkDivisor = 0x2311DC, kFrameStep = 0x23224C;
constexpr uint32_t kStateTexture = 1, kTriangleStrip = 4;
}  // namespace
}  // namespace guest

// (quad): its texture's raster into render state 1 and its four vertices as one strip; nothing
// at all for a quad without texture.
GUEST_FUNCTION(RenderScreenQuad, 0x0C7572) {
    constexpr GuestVa self = gva::RenderScreenQuad;
    frame_enter(8);
    const GuestVa indices = cpu.ebp - 8;
    for (uint16_t k = 0; k < 4; ++k) store16(indices + 2 * k, k);
    const GuestVa texture = load32(arg32(0) + kQuadTexture);
    if (texture != 0) {
        call_cdecl(*this, gva::EngSetRenderState, self, {kStateTexture, load32(texture)});
        call_cdecl(*this, gva::Draw2DIndexed, self, {kTriangleStrip, arg32(0) + kQuadVertices, 4, indices, 4});
    }
    frame_leave();
    ret();
}

// (quad with an animation record): the texture moved on by the steps; once vertex 0 is at or
// below a limit on either axis (an unordered compare counts as above), a scroll-once record stops
// there and any other mode moves every vertex back so vertex 0 sits at the start.
GUEST_FUNCTION(ScrollScreenQuad, 0x0C7437) {
    frame_enter(8);
    const GuestVa du = cpu.ebp - 4, dv = cpu.ebp - 8;
    const GuestVa q = arg32(0), a = load32(q + kQuadAnim);
    if (load32(a + kAnimMode) != kAnimStill) {
        for (uint32_t k = 0; k < 4; ++k) {
            const GuestVa v = quad_vertex(q, k);
            fld_f32(v + kVertexU);
            fadd(loadf32(a + kAnimStepU));
            fstp_f32(v + kVertexU);
            fld_f32(v + kVertexV);
            fadd(loadf32(a + kAnimStepV));
            fstp_f32(v + kVertexV);
        }
        const GuestVa v0 = quad_vertex(q, 0);
        fld_f32(v0 + kVertexU);
        const bool above_u = (fcomp(loadf32(a + kAnimLimitU)) & (kAbove | kUnordered)) != 0;
        fld_f32(v0 + kVertexV);
        const bool above_v = (fcomp(loadf32(a + kAnimLimitV)) & (kAbove | kUnordered)) != 0;
        if (!(above_u && above_v)) {
            if (load32(a + kAnimMode) == kAnimScrollOnce) {
                store32(a + kAnimMode, kAnimStill);
            } else {
                fld_f32(v0 + kVertexU);
                fsub(loadf32(a + kAnimStartU));
                fstp_f32(du);
                fld_f32(v0 + kVertexV);
                fsub(loadf32(a + kAnimStartV));
                fstp_f32(dv);
                for (uint32_t k = 0; k < 4; ++k) {
                    const GuestVa v = quad_vertex(q, k);
                    fld_f32(v + kVertexU);
                    fsub(loadf32(du));
                    fstp_f32(v + kVertexU);
                    fld_f32(v + kVertexV);
                    fsub(loadf32(dv));
                    fstp_f32(v + kVertexV);
                }
            }
        }
    }
    frame_leave();
    ret();
}

// (): every shown quad in pool order. A blinking quad is drawn while period / K <= timer <
// period; a timer at or above the period goes back to 0 without a draw; the timer then grows by
// the frame step. Any other animation scrolls before the draw.
GUEST_FUNCTION(DrawScreenQuads, 0x0C7343) {
    constexpr GuestVa self = gva::DrawScreenQuads;
    for (uint32_t i = 0; i < kQuadCount; ++i) {
        const GuestVa q = quad(i);
        if (load32(q + kQuadShown) == 0) continue;
        const GuestVa a = load32(q + kQuadAnim);
        if (a == 0) {
            call_cdecl(*this, gva::RenderScreenQuad, self, {q});
            continue;
        }
        if (load32(a + kAnimMode) == kAnimBlink) {
            fld_f32(a + kAnimStepU);
            fdiv(K(kBlinkDivisor));
            if (fcomp(loadf32(a + kAnimTimer)) & (kBelow | kEqual)) {
                fld_f32(a + kAnimTimer);
                if (fcomp(loadf32(a + kAnimStepU)) & kBelow)
                    call_cdecl(*this, gva::RenderScreenQuad, self, {q});
                else
                    store32(a + kAnimTimer, 0);
            }
            fld_f32(a + kAnimTimer);
            fadd(K(kFrameStep));
            fstp_f32(a + kAnimTimer);
            continue;
        }
        call_cdecl(*this, gva::ScrollScreenQuad, self, {q});
        call_cdecl(*this, gva::RenderScreenQuad, self, {q});
    }
    ret();
}
