// The device record's immediate 2D entries: screen-space lines, triangles and primitive lists
// of pre-transformed vertices (format 0x144, 28 bytes) drawn from the caller's memory.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/driver/driver_lib_states.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/eng_driver.h"

GUEST_EXTERN(EngDriverBegin2D, 0x1C1E85)

namespace guest {
namespace {
using namespace driver_steps;

constexpr uint32_t kFormat2D = 0x144, kStride2D = 28;
constexpr uint32_t kLineList = 2, kTriangleList = 5;
constexpr uint32_t kStateStage0Surface = 1;

void tss(Routine& rt, int32_t state, uint32_t value, GuestVa self) {
    stage_state(rt, gva::EngApplyLibTextureStageState2D, 0, state, value, self);
}
}  // namespace
}  // namespace guest

// () : stage 0 combines vertex colour and the bound texture (or takes the vertex colour alone),
// the vertex format is 0x144 and the fixed combiners draw.
GUEST_FUNCTION(EngDriverBegin2D, 0x1C1E85) {
    constexpr GuestVa self = gva::EngDriverBegin2D;
    frame_enter(4);
    const GuestVa surface = cpu.ebp - 4;
    call_cdecl(*this, gva::EngDriverGetRenderState, self, {kStateStage0Surface, surface});
    if (load32(surface) != 0) {
        tss(*this, 12, 4, self);
        tss(*this, 14, 0, self);
        tss(*this, 15, 2, self);
        tss(*this, 16, 4, self);
        tss(*this, 18, 0, self);
        tss(*this, 19, 2, self);
    } else {
        tss(*this, 12, 2, self);
        tss(*this, 14, 0, self);
        tss(*this, 16, 2, self);
        tss(*this, 18, 0, self);
    }
    lib_state(*this, gva::EngApplyLibRenderState2D, 93, 0, self);
    call_cdecl(*this, gva::EngDriverSetVertexShader, self, {kFormat2D});
    call_cdecl(*this, gva::EngDriverSetPixelShader, self, {0});
    frame_leave();
    ret();
}

// (vertices, count (not read), index 1, index 2) -> 1
GUEST_FUNCTION(EngDriverDraw2DLine, 0x1C1E50) {
    constexpr GuestVa self = gva::EngDriverDraw2DLine;
    frame_enter(4);
    const GuestVa indices = cpu.ebp - 4;
    store16(indices + 0, static_cast<uint16_t>(arg32(2)));
    store16(indices + 2, static_cast<uint16_t>(arg32(3)));
    call_cdecl(*this, gva::EngDriverBegin2D, self, {});
    call_stdcall(*this, gva::GfxDrawIndexedVertices, self, {kLineList, 2, indices, arg32(0), kStride2D});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (vertices, count (not read), index 1, index 2, index 3) -> 1
GUEST_FUNCTION(EngDriverDraw2DTriangle, 0x1C2319) {
    constexpr GuestVa self = gva::EngDriverDraw2DTriangle;
    frame_enter(8);
    const GuestVa indices = cpu.ebp - 8;
    store16(indices + 0, static_cast<uint16_t>(arg32(2)));
    store16(indices + 2, static_cast<uint16_t>(arg32(3)));
    store16(indices + 4, static_cast<uint16_t>(arg32(4)));
    call_cdecl(*this, gva::EngDriverBegin2D, self, {});
    call_stdcall(*this, gva::GfxDrawIndexedVertices, self, {kTriangleList, 3, indices, arg32(0), kStride2D});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (engine primitive type, vertices, count) -> 1
GUEST_FUNCTION(EngDriverDraw2DPrimitive, 0x1C2358) {
    constexpr GuestVa self = gva::EngDriverDraw2DPrimitive;
    call_cdecl(*this, gva::EngDriverBegin2D, self, {});
    call_stdcall(*this, gva::GfxDrawVertices, self, {load32(kPrimitiveTable + 4 * stack_arg32(0)), stack_arg32(2), stack_arg32(1), kStride2D});
    cpu.eax = 1;
    ret();
}

// (engine primitive type, vertices, count (not read), indices, index count) -> 1
GUEST_FUNCTION(EngDriverDraw2DIndexedPrimitive, 0x1C2381) {
    constexpr GuestVa self = gva::EngDriverDraw2DIndexedPrimitive;
    call_cdecl(*this, gva::EngDriverBegin2D, self, {});
    call_stdcall(*this, gva::GfxDrawIndexedVertices, self, {load32(kPrimitiveTable + 4 * stack_arg32(0)), stack_arg32(4), stack_arg32(3), stack_arg32(1), kStride2D});
    cpu.eax = 1;
    ret();
}
