// The screen quad pool: its reset, the ring of adds from layout records, the placements upright
// or mirrored with a layout's size or a given one, the turn about a point, the tint, the shown
// flags of ranges, and the binding of style tables' textures by name. Each call pushes the
// calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/match/logic/logic_names.h"
#include "title/math/math_names.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

namespace guest {
namespace {
using namespace screens;

constexpr uint32_t kTexel = 0x3B000000, kTexelPlusOne = 0x3F804000, kOne = 0x3F800000;
constexpr GuestVa kScreenEffectEntries = 0x34A800;
constexpr uint32_t kScreenEffectCount = 22, kScreenEffectBytes = 12, kScreenEffectId = 10;

// (u, v) of the four vertices at `vertex0`, 28 bytes apart: `lo` on the left and top, `hi` on
// the right and bottom.
void set_corners_uv(GuestVa vertex0, uint32_t lo, uint32_t hi) {
    const uint32_t uv[4][2] = {{lo, lo}, {hi, lo}, {lo, hi}, {hi, hi}};
    for (uint32_t k = 0; k < 4; ++k) {
        store32(vertex0 + kVertexBytes * k + kVertexU, uv[k][0]);
        store32(vertex0 + kVertexBytes * k + kVertexV, uv[k][1]);
    }
}

// x and y of a quad's corners from (x, y) and a size, each a float at its address: upright x on
// vertices 0 and 2, mirrored x + w there; y on 0 and 1, y + h on 2 and 3.
void place(Routine& rt, GuestVa q, GuestVa x, GuestVa y, GuestVa w, GuestVa h, bool mirrored) {
    const uint32_t left[2] = {0, 2}, right[2] = {1, 3};
    for (uint32_t k : mirrored ? right : left) store32(quad_vertex(q, k) + kVertexX, load32(x));
    for (uint32_t k : mirrored ? left : right) {
        rt.fld_f32(x);
        rt.fadd(loadf32(w));
        rt.fstp_f32(quad_vertex(q, k) + kVertexX);
    }
    for (uint32_t k : {0u, 1u}) store32(quad_vertex(q, k) + kVertexY, load32(y));
    for (uint32_t k : {2u, 3u}) {
        rt.fld_f32(y);
        rt.fadd(loadf32(h));
        rt.fstp_f32(quad_vertex(q, k) + kVertexY);
    }
}

GuestVa layout_of(uint32_t i) { return load32(kQuadLayoutTable) + kLayoutBytes * i; }

void set_shown(uint32_t first, uint32_t last, uint32_t shown) {
    for (int32_t i = static_cast<int32_t>(first); i <= static_cast<int32_t>(last); ++i)
        store32(quad(static_cast<uint32_t>(i)) + kQuadShown, shown);
}
}  // namespace
}  // namespace guest

// (): the clock and the fill position 0; every quad white, w 1/300 and the whole texture shifted
// by 1/512 (textures, shown flags, positions and animations kept); the shared quad buffer the
// unshifted texture; the screen effect ids cleared before the effect entries are reset.
GUEST_FUNCTION(ResetScreenQuads, 0x0C75C7) {
    store32(kScreenClock, 0);
    store32(kQuadFill, 0);
    for (uint32_t i = 0; i < kQuadCount; ++i) {
        for (uint32_t k = 0; k < 4; ++k) {
            store32(quad_vertex(quad(i), k) + kVertexW, kW300);
            store32(quad_vertex(quad(i), k) + kVertexColour, kOpaqueWhite);
        }
        set_corners_uv(quad_vertex(quad(i), 0), kTexel, kTexelPlusOne);
    }
    set_corners_uv(kQuadBuffer, 0, kOne);
    for (uint32_t k = 0; k < 4; ++k) {
        store32(vertex(k) + kVertexColour, kOpaqueWhite);
        store32(vertex(k) + kVertexW, kW300);
    }
    for (uint32_t i = 0; i < kScreenEffectCount; ++i)
        store16(kScreenEffectEntries + kScreenEffectBytes * i + kScreenEffectId, 0xFFFF);
    call_cdecl(*this, gva::ResetScreenEffectSlots, gva::ResetScreenQuads);
    ret();
}

// (layout, object slot) -> the quad filled, or 0: the next quad of the ring gets the texture the
// layout names in the slot's dictionary and the layout's rectangle at the near screen z. A name
// not found leaves that quad's texture 0 for the next add to fill; a fill position outside the
// pool writes nothing.
GUEST_FUNCTION(AddScreenQuad, 0x0C721B) {
    constexpr GuestVa self = gva::AddScreenQuad;
    frame_enter(4);
    const GuestVa z = cpu.ebp - 4;
    const int32_t n = load_s32(kQuadFill);
    cpu.eax = 0;
    if (n >= 0 && n < static_cast<int32_t>(kQuadCount)) {
        const GuestVa q = quad(static_cast<uint32_t>(n));
        store32(q + kQuadTexture, call_cdecl(*this, gva::SlotObjectFindChild, self, {arg32(1), arg32(0)}));
        if (load32(q + kQuadTexture) != 0) {
            call(gva::EngGetNearScreenZ, self);
            fstp_f32(z);
            const GuestVa l = arg32(0);
            place(*this, q, l + kLayoutX, l + kLayoutY, l + kLayoutWidth, l + kLayoutHeight, false);
            for (uint32_t k = 0; k < 4; ++k) store32(quad_vertex(q, k) + kVertexZ, load32(z));
            store32(kQuadFill, load32(kQuadFill) + 1);
            if (load32(kQuadFill) == kQuadCount) store32(kQuadFill, 0);
            cpu.eax = q;
        }
    }
    frame_leave();
    ret();
}

// (i, x, y): quad i at (x, y) with the size of layout entry i, upright.
GUEST_FUNCTION(PlaceScreenQuad, 0x0C78D4) {
    frame_enter();
    const GuestVa l = layout_of(arg32(0));
    place(*this, quad(arg32(0)), arg_addr(1), arg_addr(2), l + kLayoutWidth, l + kLayoutHeight, false);
    frame_leave();
    ret();
}

// (i, x, y): as PlaceScreenQuad, mirrored left to right.
GUEST_FUNCTION(PlaceScreenQuadMirrored, 0x0C7764) {
    frame_enter();
    const GuestVa l = layout_of(arg32(0));
    place(*this, quad(arg32(0)), arg_addr(1), arg_addr(2), l + kLayoutWidth, l + kLayoutHeight, true);
    frame_leave();
    ret();
}

// (i, x, y, width, height): quad i upright with the size given. Reached through the title's data.
GUEST_FUNCTION(PlaceScreenQuadSized, 0x0C786A) {
    frame_enter();
    place(*this, quad(arg32(0)), arg_addr(1), arg_addr(2), arg_addr(3), arg_addr(4), false);
    frame_leave();
    ret();
}

// (i, x, y, width, height): mirrored with the size given. Reached through the title's data.
GUEST_FUNCTION(PlaceScreenQuadMirroredSized, 0x0C77ED) {
    frame_enter();
    place(*this, quad(arg32(0)), arg_addr(1), arg_addr(2), arg_addr(3), arg_addr(4), true);
    frame_leave();
    ret();
}

// (i, angle, pivot): the quad's current corners turned about the pivot through the matrix of the
// turn about z, each as (x, y, 0, 1); only x and y written back.
GUEST_FUNCTION(RotateScreenQuad, 0x0C7963) {
    constexpr GuestVa self = gva::RotateScreenQuad;
    frame_enter(64 + 16);
    const GuestVa m = cpu.ebp - 64, v = m - 16;
    call_cdecl(*this, gva::Mat4RotateZAbout, self, {m, arg32(1), arg32(2)});
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa corner = quad_vertex(quad(arg32(0)), k);
        store32(v, load32(corner + kVertexX));
        store32(v + 4, load32(corner + kVertexY));
        store32(v + 8, 0);
        store32(v + 12, kOne);
        call_cdecl(*this, gva::Mat4MulVec4, self, {v, m, v});
        store32(corner + kVertexX, load32(v));
        store32(corner + kVertexY, load32(v + 4));
    }
    frame_leave();
    ret();
}

// (i, red, green, blue, alpha as floats): the colour word of the four components, each truncated
// to an integer and ORed in unmasked.
GUEST_FUNCTION(SetScreenQuadColour, 0x0C70C3) {
    constexpr GuestVa self = gva::SetScreenQuadColour;
    frame_enter();
    uint32_t c[4];
    for (uint32_t n = 0; n < 4; ++n) {
        fld_f32(arg_addr(1 + n));
        call(gva::CrtFloatToInt, self);
        c[n] = cpu.eax;
    }
    const uint32_t colour = (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
    for (uint32_t k = 0; k < 4; ++k) store32(quad_vertex(quad(arg32(0)), k) + kVertexColour, colour);
    frame_leave();
    ret();
}

// (first, last): quads first..last shown; nothing when first > last.
GUEST_FUNCTION(ShowScreenQuads, 0x0C717B) {
    set_shown(stack_arg32(0), stack_arg32(1), 1);
    ret();
}

// (first, last): quads first..last hidden; nothing when first > last.
GUEST_FUNCTION(HideScreenQuads, 0x0C7135) {
    set_shown(stack_arg32(0), stack_arg32(1), 0);
    ret();
}

// (first, last): exactly quads first..last shown, every other quad hidden.
GUEST_FUNCTION(ShowOnlyScreenQuads, 0x0C71C1) {
    for (int32_t i = 0; i < static_cast<int32_t>(kQuadCount); ++i) {
        const bool in = i >= static_cast<int32_t>(stack_arg32(0)) && i <= static_cast<int32_t>(stack_arg32(1));
        store32(quad(static_cast<uint32_t>(i)) + kQuadShown, in ? 1 : 0);
    }
    ret();
}

// (object slot, style table): each style's texture found by the name its +0 points to, up to a
// name pointer of 0 or the first name the slot's dictionary lacks (later styles kept).
GUEST_FUNCTION(BindStyleTextures, 0x0C7AA7) {
    constexpr GuestVa self = gva::BindStyleTextures;
    frame_enter();
    for (GuestVa style = arg32(1); load32(style) != 0; style += kStyleBytes) {
        store32(style + kStyleTexture, call_cdecl(*this, gva::SlotObjectFindChild, self, {arg32(0), load32(style)}));
        if (load32(style + kStyleTexture) == 0) break;
    }
    frame_leave();
    ret();
}
