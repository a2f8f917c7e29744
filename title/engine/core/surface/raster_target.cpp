// The raster target stack of the surface module and the drawing of surfaces into the driver's
// current target. Entry 0 of the stack is the module's storage-less default record; pushes
// take entries 1 to 9, and a push beyond them or a pop below them is refused, so the stack
// never writes outside its ten words.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_steps.h"

using namespace eng_surface;

namespace guest {
namespace {
using eng_steps::driver_call;
using eng_steps::leave_with;
using eng_steps::surface_part;

int32_t stack_index() { return static_cast<int32_t>(load32(surface_part() + kStackIndex)); }
GuestVa stack_entry(int32_t i) { return surface_part() + kStack + 4 * static_cast<uint32_t>(i); }

// (surface, x, y): the point {x, y} built in the frame and handed to driver function `slot`.
void draw_at_point(Routine& rt, uint32_t slot, GuestVa self) {
    frame_enter(8);
    const GuestVa point = cpu.ebp - 8;
    store32(point + 0, arg32(1));
    store32(point + 4, arg32(2));
    driver_call(rt, slot, arg32(0), point, 0, self);
    leave_with(arg32(0));
}
}  // namespace
}  // namespace guest

// () -> the top entry (the default record when nothing is pushed).
GUEST_FUNCTION(EngSurfaceGetRasterTarget, 0x1AF31F) {
    cpu.eax = load32(stack_entry(stack_index()));
    ret();
}

// (surface) -> surface, or 0 when the driver refuses it or the stack is full.
GUEST_FUNCTION(EngSurfacePushRasterTarget, 0x1AF500) {
    frame_enter();
    if (stack_index() >= static_cast<int32_t>(kStackDepth) - 1) return leave_with(0);
    if (driver_call(*this, kDrvSelectTarget, 0, arg32(0), 0, gva::EngSurfacePushRasterTarget) == 0)
        return leave_with(0);
    store32(surface_part() + kStackIndex, static_cast<uint32_t>(stack_index() + 1));
    store32(stack_entry(stack_index()), arg32(0));
    leave_with(arg32(0));
}

// () -> the popped entry, or 0 when the driver refuses the entry below it (which stays
// selected in the stack regardless) or nothing is pushed.
GUEST_FUNCTION(EngSurfacePopRasterTarget, 0x1AF5AD) {
    frame_enter(4);
    const GuestVa top = cpu.ebp - 4;
    if (stack_index() <= 0) return leave_with(0);
    store32(top, load32(stack_entry(stack_index())));
    store32(surface_part() + kStackIndex, static_cast<uint32_t>(stack_index() - 1));
    if (driver_call(*this, kDrvSelectTarget, 0, load32(stack_entry(stack_index())), 0,
                    gva::EngSurfacePopRasterTarget) == 0)
        return leave_with(0);
    leave_with(load32(top));
}

// (colour) -> 1 when a target is pushed (whatever the driver answers), else 0 with {1, 0x15}.
GUEST_FUNCTION(EngSurfaceClearRasterTarget, 0x1AF39B) {
    constexpr GuestVa self = gva::EngSurfaceClearRasterTarget;
    frame_enter(8);
    if (stack_index() > 0) {
        driver_call(*this, kDrvClear, 0, 0, arg32(0), self);
        return leave_with(1);
    }
    eng_steps::report_error(*this, cpu.ebp - 8, 1, kErrNoRasterTarget, 0, 0, self);
    leave_with(0);
}

// (rectangle, colour) -> 1. The driver's slot 13 has no routine of its own in the title, so
// the call normally resolves to nothing; its answer is not looked at.
GUEST_FUNCTION(EngSurfaceFillRasterRect, 0x1AF439) {
    frame_enter();
    driver_call(*this, kDrvFillRect, 0, arg32(0), arg32(1), gva::EngSurfaceFillRasterRect);
    leave_with(1);
}

// (surface, x, y) -> surface: an opaque copy at the point.
GUEST_FUNCTION(EngSurfaceRender, 0x1AF40D) { draw_at_point(*this, kDrvDraw, gva::EngSurfaceRender); }

// (surface, x, y) -> surface: blended with the source's alpha at the point.
GUEST_FUNCTION(EngSurfaceRenderBlended, 0x1AF45E) {
    draw_at_point(*this, kDrvDrawBlended, gva::EngSurfaceRenderBlended);
}

// (surface, rectangle) -> surface: stretched into the rectangle, blended.
GUEST_FUNCTION(EngSurfaceRenderScaled, 0x1AF345) {
    frame_enter();
    driver_call(*this, kDrvDrawScaled, arg32(0), arg32(1), 0, gva::EngSurfaceRenderScaled);
    leave_with(arg32(0));
}
