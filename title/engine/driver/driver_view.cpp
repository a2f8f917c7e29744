// Drawing one frame into a view: begin of view update (the view and projection transforms,
// render target and viewport), clear, end, and the show that presents the frame; the clear
// stencil and the library device for title code that draws through the library itself.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/driver/driver_lib_states.h"
#include "title/engine/driver/eng_driver.h"

GUEST_EXTERN(EngDriverViewBeginUpdateBody, 0x1A90C9)
GUEST_EXTERN(EngDriverSetViewTarget, 0x1A8F4F)
GUEST_EXTERN(EngDriverSetRenderTarget, 0x1A9071)
GUEST_EXTERN(EngDriverRootSurface, 0x1A90AA)
GUEST_EXTERN(EngDriverPresent, 0x1A94B0)

namespace guest {
namespace {
using namespace driver_steps;

// EngView fields.
constexpr GuestVa kViewNode = 4, kViewProjection = 20, kViewFrameBuffer = 96, kViewDepth = 100;
constexpr GuestVa kViewInvWidth = 112, kViewInvHeight = 116, kViewOffsetX = 120, kViewOffsetY = 124;
constexpr GuestVa kViewNear = 128, kViewFar = 132;
constexpr uint32_t kParallel = 2;

// The library's projection matrix, 16 floats of title data of which the begin rewrites some.
constexpr GuestVa kProjection = 0x334540;
constexpr GuestVa kClearFlagTable = 0x33451C;
constexpr GuestVa kOne = 0x2311C8;
constexpr uint32_t kFloatOne = 0x3F800000;
constexpr uint32_t kTransformView = 0, kTransformProjection = 1;

constexpr GuestVa proj(unsigned k) { return kProjection + 4 * k; }
}  // namespace
}  // namespace guest

// (ignored, view, ignored) -> 1. The entry aligns the frame for the local matrices.
GUEST_FUNCTION(EngDriverViewBeginUpdate, 0x1A90BF) {
    aligned_frame_enter();
    jump(gva::EngDriverViewBeginUpdateBody);
}

GUEST_FUNCTION(EngDriverViewBeginUpdateBody, 0x1A90C9) {
    constexpr GuestVa self = gva::EngDriverViewBeginUpdate;
    frame_enter(0x80);
    const GuestVa inverse = cpu.ebp - 0x40, view_matrix = cpu.ebp - 0x80;
    const GuestVa v = aligned_arg32(1);
    store32(kCurrentView, v);

    // The view transform: the camera node's world matrix inverted, x mirrored.
    call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(v + kViewNode)});
    const GuestVa world = cpu.eax;
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 3; ++c) storef32(inverse + 16 * r + 4 * c, r == c ? 1.0 : 0.0);
    store32(inverse + 12, 0x20003);
    call_cdecl(*this, gva::EngMatrixInvert, self, {inverse, world});
    for (unsigned r = 0; r < 4; ++r) {
        const GuestVa row = inverse + 16 * r, out = view_matrix + 16 * r;
        fld_f32(row + 0);
        fchs();
        fstp_f32(out + 0);
        store32(out + 4, load32(row + 4));
        store32(out + 8, load32(row + 8));
        store32(out + 12, r == 3 ? kFloatOne : 0);
    }
    call_stdcall(*this, gva::GfxSetTransform, self, {kTransformView, view_matrix});

    // The projection: scale and offset of the view window, then the depth range.
    fld_f32(v + kViewInvWidth);
    fstp_f32(proj(0));
    fld_f32(v + kViewInvHeight);
    fstp_f32(proj(5));
    fld_f32(v + kViewInvWidth);
    fmul(loadf32(v + kViewOffsetX));
    fstp_f32(proj(8));
    fld_f32(v + kViewInvHeight);
    fmul(loadf32(v + kViewOffsetY));
    fstp_f32(proj(9));
    fld_f32(v + kViewInvWidth);
    fchs();
    fmul(loadf32(v + kViewOffsetX));
    fstp_f32(proj(12));
    fld_f32(v + kViewInvHeight);
    fchs();
    fmul(loadf32(v + kViewOffsetY));
    fstp_f32(proj(13));
    fld_f32(v + kViewFar);
    fsub(loadf32(v + kViewNear));
    if (load32(v + kViewProjection) != kParallel) {
        fdivr(loadf32(v + kViewFar));
        fstp_f32(proj(10));
        store32(proj(11), kFloatOne);
        store32(proj(15), 0);
    } else {
        fdivr(K(kOne));
        fstp_f32(proj(10));
        store32(proj(11), 0);
        store32(proj(15), kFloatOne);
    }
    fld_f32(proj(10));
    fchs();
    fmul(loadf32(v + kViewNear));
    fstp_f32(proj(14));
    call_stdcall(*this, gva::GfxSetTransform, self, {kTransformProjection, kProjection});

    call_cdecl(*this, gva::EngDriverSetViewTarget, self, {v, 0});
    call_cdecl(*this, gva::EmptyStub, self, {});
    stage_state(*this, gva::EngApplyLibTextureStageStateView, 0, 21, 0, self);
    stage_state(*this, gva::EngApplyLibTextureStageStateView, 0, 28, 0, self);
    cpu.eax = 1;
    aligned_frame_leave();
}

// (view, for-clear flag) -> 1, or 0 for a clear of a sub-surface of a render texture.
GUEST_FUNCTION(EngDriverSetViewTarget, 0x1A8F4F) {
    constexpr GuestVa self = gva::EngDriverSetViewTarget;
    frame_enter(0x1C);
    const GuestVa viewport = cpu.ebp - 0x18, colour = cpu.ebp - 0x1C;
    call_cdecl(*this, gva::EngDriverRootSurface, self, {load32(arg32(0) + kViewDepth)});
    const uint32_t depth = cpu.eax != 0 ? load32(ext_of(cpu.eax) + kExtObject) : 0;
    const GuestVa fb = load32(arg32(0) + kViewFrameBuffer);
    store32(viewport + 0, static_cast<uint32_t>(static_cast<int32_t>(load_s16(fb + kSurfX))));
    store32(viewport + 4, static_cast<uint32_t>(static_cast<int32_t>(load_s16(fb + kSurfY))));
    store32(viewport + 8, load32(fb + kSurfWidth));
    store32(viewport + 12, load32(fb + kSurfHeight));
    store32(viewport + 16, 0);
    store32(viewport + 20, kFloatOne);
    if (load8(fb + kSurfType) == kTypeRenderTexture) {
        if (arg32(1) != 0) {
            // Only a whole render texture can be cleared: its level is the target.
            if (load32(fb + kSurfParent) != fb) {
                cpu.eax = 0;
                frame_leave();
                return ret();
            }
            store32(viewport + 0, 0);
            store32(viewport + 4, 0);
        }
        call_cdecl(*this, gva::EngDriverRootSurface, self, {fb});
        call_stdcall(*this, gva::GfxGetSurfaceLevel, self, {load32(ext_of(cpu.eax) + kExtObject), 0, colour});
        call_cdecl(*this, gva::EngDriverSetRenderTarget, self, {load32(colour), depth});
        call_stdcall(*this, gva::GfxResourceRelease, self, {load32(colour)});
    } else {
        call_cdecl(*this, gva::EngDriverRootSurface, self, {fb});
        call_cdecl(*this, gva::EngDriverSetRenderTarget, self, {load32(ext_of(cpu.eax) + kExtObject), depth});
    }
    call_stdcall(*this, gva::GfxSetViewport, self, {viewport});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (library colour surface, library depth surface or 0): the library is told only of a change.
GUEST_FUNCTION(EngDriverSetRenderTarget, 0x1A9071) {
    const uint32_t colour = stack_arg32(0), depth = stack_arg32(1);
    if (colour != load32(kTargetColour) || depth != load32(kTargetDepth)) {
        store32(kTargetColour, colour);
        store32(kTargetDepth, depth);
        call_stdcall(*this, gva::GfxSetRenderTarget, gva::EngDriverSetRenderTarget, {colour, depth});
    }
    ret();
}

// (surface or 0) -> the surface's parent, or 0.
GUEST_FUNCTION(EngDriverRootSurface, 0x1A90AA) {
    const GuestVa s = stack_arg32(0);
    cpu.eax = s != 0 ? load32(s + kSurfParent) : 0;
    ret();
}

// (view, colour bytes r, g, b, a, engine clear flags) -> 1, or 0 when the targets cannot be set.
GUEST_FUNCTION(EngDriverViewClear, 0x1A8EC2) {
    constexpr GuestVa self = gva::EngDriverViewClear;
    frame_enter(4);
    const GuestVa packed = cpu.ebp - 4;
    store32(packed, 0);
    if (arg32(2) & 1) {
        const GuestVa c = arg32(1);
        store32(packed, uint32_t{load8(c + 3)} << 24 | uint32_t{load8(c + 0)} << 16 | uint32_t{load8(c + 1)} << 8 |
                            load8(c + 2));
    }
    call_cdecl(*this, gva::EngDriverSetViewTarget, self, {arg32(0), 1});
    if (cpu.eax != 0) {
        call_stdcall(*this, gva::GfxClear, self, {0, 0, load32(kClearFlagTable + 4 * arg32(2)), load32(packed), kFloatOne, load32(kClearStencil)});
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// () -> 1: no view update open any more.
GUEST_FUNCTION(EngDriverViewEndUpdate, 0x1A9423) {
    call_cdecl(*this, gva::EmptyStub, gva::EngDriverViewEndUpdate, {});
    store32(kCurrentView, 0);
    cpu.eax = 1;
    ret();
}

// (ignored, ignored, show flags) -> 1: the device's back buffer presented, waiting for the
// vertical blank when flag bit 0 asks for it; a change of that choice resets the device.
GUEST_FUNCTION(EngDriverSurfaceShow, 0x1A9441) {
    constexpr GuestVa self = gva::EngDriverSurfaceShow;
    const uint32_t interval = (stack_arg32(2) & 1) ? 1 : kIntervalImmediate;
    if (load32(kPresentInterval) != interval) {
        store32(kPresentInterval, interval);
        call_stdcall(*this, gva::GfxResetDevice, self, {kPresentParams});
    }
    call_stdcall(*this, gva::EngDriverPresent, self, {load32(kDevice), 0, 0, 0, 0});
    cpu.eax = 1;
    ret();
}

// stdcall (device, four words) -> 0.
GUEST_FUNCTION(EngDriverPresent, 0x1A94B0) {
    call_stdcall(*this, gva::GfxSwapBuffers, gva::EngDriverPresent, {0});
    cpu.eax = 0;
    ret(20);
}

// (value) -> value: the stencil of the next view clears.
GUEST_FUNCTION(EngSetClearStencil, 0x1A94CA) {
    cpu.eax = stack_arg32(0);
    store32(kClearStencil, cpu.eax);
    ret();
}

GUEST_FUNCTION(EngGetClearStencil, 0x1A94D7) {
    cpu.eax = load32(kClearStencil);
    ret();
}

GUEST_FUNCTION(EngGetGraphicsDevice, 0x1A94E1) {
    cpu.eax = load32(kDevice);
    ret();
}
