// Cameras: an engine view with a frame-buffer surface, a depth surface and a node. The title
// camera, through which every 3D frame is drawn, is made at the application's start-up and
// released at its shutdown, and its surfaces follow the application's size event; each camera
// view has a camera of its own made the same way. Each call inside a routine pushes the routine's
// own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/world/world_tree_names.h"

// The engine's view object.
GUEST_EXTERN(EngViewCreate, 0x1ACC40)        // () -> view or 0
GUEST_EXTERN(EngViewDestroy, 0x1ACC00)       // (view)
GUEST_EXTERN(EngViewSetNearPlane, 0x1AC87D)  // (view, distance)
GUEST_EXTERN(EngViewSetFarPlane, 0x1AC995)   // (view, distance)
GUEST_EXTERN(EngViewSetWindow, 0x1ACB4D)     // (view, the window's x and y)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetTitleWorld, 0x1629B0)  // -> the title's world or 0

using namespace camera_block;

namespace guest {
namespace {
constexpr uint32_t kFarPlane = float_arg(12500.0f), kNearPlane = float_arg(25.0f);

// A surface of the camera's size: (width, height, depth bits 0, format).
uint32_t create_surface(Routine& rt, uint32_t width, uint32_t height, uint32_t format, GuestVa self) {
    return call_cdecl(rt, gva::EngSurfaceCreate, self, {width, height, 0, format});
}
void destroy_surface(Routine& rt, GuestVa surface, GuestVa self) {
    call_cdecl(rt, gva::EngSurfaceDestroy, self, {surface});
}
}  // namespace
}  // namespace guest

// (width, height, with depth) -> a camera with its node and surfaces, or 0; what was made of an
// incomplete one is released again.
GUEST_FUNCTION(CreateCamera, 0x099181) {
    constexpr GuestVa self = gva::CreateCamera;
    frame_enter(12);
    const GuestVa view = cpu.ebp - 4, frame = cpu.ebp - 8, depth = cpu.ebp - 12;
    store32(view, call_cdecl(*this, gva::EngViewCreate, self));
    store32(frame, create_surface(*this, arg32(0), arg32(1), kFrameFormat, self));
    store32(depth, 0);
    if (arg32(2) != 0) store32(depth, create_surface(*this, arg32(0), arg32(1), kDepthFormat, self));
    if (load32(view) != 0) {
        const uint32_t node = call_cdecl(*this, gva::EngNodeCreate, self);
        call_cdecl(*this, gva::EngObjectSetNode, self, {load32(view), node});
        store32(load32(view) + kViewFrameBuffer, load32(frame));
        if (arg32(2) != 0) store32(load32(view) + kViewDepthBuffer, load32(depth));
    }
    const GuestVa v = load32(view);
    if (v != 0 && load32(v + kViewNode) != 0 && load32(v + kViewFrameBuffer) != 0 &&
        (arg32(2) == 0 || load32(v + kViewDepthBuffer) != 0)) {
        cpu.eax = v;
        frame_leave();
        ret();
        return;
    }
    if (v != 0) {
        call_cdecl(*this, gva::DestroyCamera, self, {v});
    } else {
        if (load32(frame) != 0) destroy_surface(*this, load32(frame), self);
        if (arg32(2) != 0 && load32(depth) != 0) destroy_surface(*this, load32(depth), self);
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (view or 0): the node detached and destroyed, then the frame-buffer and depth surfaces, then
// the view.
GUEST_FUNCTION(DestroyCamera, 0x099225) {
    constexpr GuestVa self = gva::DestroyCamera;
    frame_enter();
    const GuestVa view = arg32(0);
    if (view != 0) {
        const uint32_t node = load32(view + kViewNode);
        if (node != 0) {
            call_cdecl(*this, gva::EngObjectSetNode, self, {view, 0});
            call_cdecl(*this, gva::EngNodeDestroy, self, {node});
        }
        if (load32(view + kViewFrameBuffer) != 0) {
            destroy_surface(*this, load32(view + kViewFrameBuffer), self);
            store32(view + kViewFrameBuffer, 0);
        }
        if (load32(view + kViewDepthBuffer) != 0) {
            destroy_surface(*this, load32(view + kViewDepthBuffer), self);
            store32(view + kViewDepthBuffer, 0);
        }
        call_cdecl(*this, gva::EngViewDestroy, self, {view});
    }
    frame_leave();
    ret();
}

// (world) -> the title camera, 0 when it cannot be made. A second call keeps the first camera.
GUEST_FUNCTION(CameraStartup, 0x099A28) {
    constexpr GuestVa self = gva::CameraStartup;
    frame_enter();
    if (load32(kTitleCamera) == 0) {
        store32(kTitleCamera,
                call_cdecl(*this, gva::CreateCamera, self, {load32(kDisplayWidth), load32(kDisplayHeight), 1}));
        const GuestVa camera = load32(kTitleCamera);
        if (camera != 0) {
            if (load32(camera + kViewNode) != 0) call_cdecl(*this, gva::UpdateCameraMatrix, self, {kBlock});
            call_cdecl(*this, gva::EngViewSetFarPlane, self, {load32(kTitleCamera), kFarPlane});
            call_cdecl(*this, gva::EngViewSetNearPlane, self, {load32(kTitleCamera), kNearPlane});
            // From here on the camera belongs to the world.
            call_cdecl(*this, gva::EngObjectSetExtWord, self, {arg32(0), load32(kTitleCamera)});
        }
    }
    cpu.eax = load32(kTitleCamera);
    frame_leave();
    ret();
}

// (): the title camera taken out of the title world and released; without a world it stays.
GUEST_FUNCTION(CameraShutdown, 0x099B7A) {
    constexpr GuestVa self = gva::CameraShutdown;
    frame_enter(4);
    const GuestVa world = cpu.ebp - 4;
    store32(world, call_cdecl(*this, gva::GetTitleWorld, self));
    if (load32(kTitleCamera) != 0 && load32(world) != 0) {
        call_cdecl(*this, gva::EngWorldRemoveView, self, {load32(world), load32(kTitleCamera)});
        call_cdecl(*this, gva::DestroyCamera, self, {load32(kTitleCamera)});
        store32(kTitleCamera, 0);
    }
    frame_leave();
    ret();
}

// (camera, rectangle or 0, window, aspect): new surfaces of the rectangle's size (of the video
// mode's when its flag bit 0 is set), and a view window that keeps the picture's proportions.
// Surfaces that cannot be made are replaced by surfaces of the size the frame buffer had at the
// first call, and the window then stays as it was.
GUEST_FUNCTION(CameraResize, 0x0992B4) {
    constexpr GuestVa self = gva::CameraResize;
    frame_enter(0x24);
    const GuestVa info = cpu.ebp - 0x10, window = cpu.ebp - 0x18, frame = cpu.ebp - 0x1C, depth = cpu.ebp - 0x20,
                  mode = cpu.ebp - 0x24;
    const GuestVa camera = arg32(0);
    if (camera == 0) return frame_leave(), ret();

    if (load32(kFirstRect + kRectWidth) == 0 || load32(kFirstRect + kRectHeight) == 0) {
        store32(kFirstRect + kRectY, 0);
        store32(kFirstRect + kRectX, 0);
        store32(kFirstRect + kRectWidth, load32(load32(camera + kViewFrameBuffer) + kSurfaceWidth));
        store32(kFirstRect + kRectHeight, load32(load32(camera + kViewFrameBuffer) + kSurfaceHeight));
    }

    // A query the driver refuses leaves the record clear: flags 0, the rectangle as given.
    for (uint32_t c = 0; c < 16; c += 4) store32(info + c, 0);
    store32(mode, call_cdecl(*this, gva::EngGetCurrentVideoMode, self));
    if (call_cdecl(*this, gva::EngGetVideoModeInfo, self, {info, load32(mode)}) == 0) store32(info + 12, 0);

    if (arg32(1) == 0) {
        store32(arg_addr(1), kDefaultRect);
        const GuestVa buffer = load32(camera + kViewFrameBuffer);
        store32(arg32(1) + kRectWidth, load32(buffer + kSurfaceWidth));
        store32(arg32(1) + kRectHeight, load32(buffer + kSurfaceHeight));
        store32(arg32(1) + kRectY, 0);
        store32(arg32(1) + kRectX, 0);
    }
    if (load32(info + 12) & 1) {
        store32(arg32(1) + kRectY, 0);
        store32(arg32(1) + kRectX, 0);
        store32(arg32(1) + kRectWidth, load32(info + 0));
        store32(arg32(1) + kRectHeight, load32(info + 4));
    }
    if (load_s32(arg32(1) + kRectWidth) <= 0 || load_s32(arg32(1) + kRectHeight) <= 0) return frame_leave(), ret();

    if (load32(camera + kViewFrameBuffer) != 0) destroy_surface(*this, load32(camera + kViewFrameBuffer), self);
    if (load32(camera + kViewDepthBuffer) != 0) destroy_surface(*this, load32(camera + kViewDepthBuffer), self);
    const GuestVa rect = arg32(1);
    store32(frame, create_surface(*this, load32(rect + kRectWidth), load32(rect + kRectHeight), kFrameFormat, self));
    store32(depth, create_surface(*this, load32(rect + kRectWidth), load32(rect + kRectHeight), kDepthFormat, self));
    if (load32(frame) == 0 || load32(depth) == 0) {
        if (load32(frame) != 0) destroy_surface(*this, load32(frame), self);
        if (load32(depth) != 0) destroy_surface(*this, load32(depth), self);
        store32(rect + kRectWidth, load32(kFirstRect + kRectWidth));
        store32(rect + kRectHeight, load32(kFirstRect + kRectHeight));
        store32(frame, create_surface(*this, load32(rect + kRectWidth), load32(rect + kRectHeight), kFrameFormat, self));
        store32(depth, create_surface(*this, load32(rect + kRectWidth), load32(rect + kRectHeight), kDepthFormat, self));
        store32(camera + kViewFrameBuffer, load32(frame));
        store32(camera + kViewDepthBuffer, load32(depth));
        return frame_leave(), ret();
    }
    store32(camera + kViewFrameBuffer, load32(frame));
    store32(camera + kViewDepthBuffer, load32(depth));

    const GuestVa window_arg = arg_addr(2), aspect_arg = arg_addr(3);
    if (load32(info + 12) & 1) {
        store32(window + 0, load32(window_arg));
        fld_f32(window_arg);
        fdiv(loadf32(aspect_arg));
        fstp_f32(window + 4);
    } else {
        store32(rect + kRectWidth, load32(load32(frame) + kSurfaceWidth));
        store32(rect + kRectHeight, load32(load32(frame) + kSurfaceHeight));
        const int32_t width = load_s32(rect + kRectWidth), height = load_s32(rect + kRectHeight);
        if (width > height) {
            store32(window + 0, load32(window_arg));
            fld_f32(window_arg);
            fmul(static_cast<double>(load_s32(rect + kRectHeight)));
            fdiv(static_cast<double>(load_s32(rect + kRectWidth)));
            fstp_f32(window + 4);
        } else {
            fld_f32(window_arg);
            fmul(static_cast<double>(load_s32(rect + kRectWidth)));
            fdiv(static_cast<double>(load_s32(rect + kRectHeight)));
            fstp_f32(window + 0);
            store32(window + 4, load32(window_arg));
        }
    }
    store32(kWindowX, load32(window + 0));
    store32(kWindowY, load32(window + 4));
    call_cdecl(*this, gva::EngViewSetWindow, self, {camera, window});
    frame_leave();
    ret();
}
