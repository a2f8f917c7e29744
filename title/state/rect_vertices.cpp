// The four screen vertices of a textured quad for the engine's two-dimensional drawing: corners
// from a screen rectangle, texture coordinates from two corners, one colour, the near screen z and
// the camera's reciprocal z.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/state/effect_set_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)  // () -> the title camera or 0

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8;
constexpr uint32_t kCameraNear = 128;
constexpr uint32_t kVertexBytes = 28, kZ = 8, kRhw = 12, kColour = 16, kU = 20, kV = 24;
}  // namespace
}  // namespace guest

// (vertices, rectangle {x, y, width, height}, corner A {u, v}, corner B {u, v}, colour bytes
// {r, g, b, a}): vertices (x, y, uA, vA), (x, y + h, uA, vB), (x + w, y + h, uB, vB),
// (x + w, y, uB, vA); nothing written when the rectangle, a corner or the colour is missing.
GUEST_FUNCTION(FillRectVertices2D, 0x0EBCE0) {
    using namespace guest;
    constexpr GuestVa self = gva::FillRectVertices2D;
    frame_enter(12);
    const GuestVa rhw = cpu.ebp - 4, z = cpu.ebp - 8, colour = cpu.ebp - 12;
    if (arg32(1) == 0 || arg32(2) == 0 || arg32(3) == 0 || arg32(4) == 0) {
        frame_leave();
        return ret();
    }
    const GuestVa camera = call_cdecl(*this, gva::GetCurrentCamera, self);
    fld_f32(kOne);
    fdiv(loadf32(camera + kCameraNear));
    fstp_f32(rhw);
    call_cdecl(*this, gva::EngGetNearScreenZ, self);
    fstp_f32(z);
    const GuestVa c = arg32(4);
    store32(colour, (load8(c + 3) << 24) + (load8(c) << 16) + (load8(c + 1) << 8) + load8(c + 2));
    const GuestVa v = arg32(0), r = arg32(1), a = arg32(2), b = arg32(3);
    auto corner = [&](uint32_t i, bool right, bool down, GuestVa u_from, GuestVa v_from) {
        const GuestVa o = v + kVertexBytes * i;
        fld_f32(r + 0);
        if (right) fadd(loadf32(r + 8));
        fstp_f32(o + 0);
        fld_f32(r + 4);
        if (down) fadd(loadf32(r + 12));
        fstp_f32(o + 4);
        store32(o + kZ, load32(z));
        store32(o + kRhw, load32(rhw));
        store32(o + kColour, load32(colour));
        store32(o + kU, load32(u_from));
        store32(o + kV, load32(v_from + 4));
    };
    corner(0, false, false, a, a);
    corner(1, false, true, a, b);
    corner(2, true, true, b, b);
    corner(3, true, false, b, a);
    frame_leave();
    ret();
}
