// The capture's off-screen view and the texture over its frame buffer: made once by the screen
// effects' set-up with the current camera's view id and window, destroyed by the release. A view
// whose surfaces, node, own record or texture cannot all be made is undone and the record keeps
// no view and no texture, so the capture passes do nothing. Each call pushes the routine's own
// entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/world_tree_names.h"
#include "title/setup/capture_names.h"

// Routines of a lower family that no header names.
GUEST_EXTERN(EngViewCreate, 0x1ACC40)        // () -> view or 0
GUEST_EXTERN(EngViewDestroy, 0x1ACC00)       // (view)
GUEST_EXTERN(EngViewSetNearPlane, 0x1AC87D)  // (view, distance f32)
GUEST_EXTERN(EngViewSetFarPlane, 0x1AC995)   // (view, distance f32)
GUEST_EXTERN(EngViewSetWindow, 0x1ACB4D)     // (view, the window's two floats)

// Routines of the camera and the state objects beside this family.
GUEST_EXTERN(GetCameraView, 0x098314)           // () -> the current camera view id
GUEST_EXTERN(GetCameraArea908, 0x0A48ED)        // () -> the camera view-window pair
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)    // () -> the camera's frame-buffer width or 0
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)   // () -> its height or 0
GUEST_EXTERN(GetTitleWorld, 0x1629B0)           // () -> the title's world or 0
GUEST_EXTERN(RoundDownToPowerOfTwo, 0x161A1B)   // (n) -> the largest power of two not above n, at most 1024

using namespace capture;

namespace guest {
namespace {
constexpr uint32_t kNone = 0xFFFFFFFF;
// The colour surface: 32 bits, a render target; the depth surface: a depth buffer.
constexpr uint32_t kColourDepth = 32, kColourFormat = 5, kDepthDepth = 0, kDepthFormat = 1;
constexpr uint32_t kFarPlane = float_arg(12500.0f), kNearPlane = float_arg(25.0f),
                   kViewWindowX = float_arg(0.5f), kViewWindowY = float_arg(0.375f);

// The record's view and texture destroyed and forgotten, with the view's node and surfaces: the
// texture takes the colour surface with it, and without a texture the surface goes by itself.
// The two locals keep the node and the depth surface across the view's destruction.
void destroy_capture_view(Routine& rt, GuestVa node, GuestVa depth, GuestVa self) {
    const GuestVa view = load32(kRecord + kView);
    store32(node, view != 0 ? load32(view + eng_view::kNode) : 0);
    store32(depth, view != 0 ? load32(view + eng_view::kDepthBuffer) : 0);
    const GuestVa colour = view != 0 ? load32(view + eng_view::kFrameBuffer) : 0;
    // A set-up that failed left nothing to destroy.
    if (view != 0) call_cdecl(rt, gva::EngViewDestroy, self, {view});
    if (load32(kRecord + kTexture) != 0)
        call_cdecl(rt, gva::EngTextureDestroy, self, {load32(kRecord + kTexture)});
    else if (colour != 0)
        call_cdecl(rt, gva::EngSurfaceDestroy, self, {colour});
    if (load32(node) != 0) call_cdecl(rt, gva::EngNodeDestroy, self, {load32(node)});
    if (load32(depth) != 0) call_cdecl(rt, gva::EngSurfaceDestroy, self, {load32(depth)});
    store32(kRecord + kView, 0);
    store32(kRecord + kTexture, 0);
}
}  // namespace
}  // namespace guest

// (): the record's camera view and window from the current camera, the record freed, the view
// made over the title's world and the texture over its colour surface (none without a view). A
// texture that cannot be made takes the view down with it: a view without one draws nothing, and
// kept it would hold its colour surface, which only the texture gives back.
GUEST_FUNCTION(ScreenEffectSetupCaptures, 0x134034) {
    constexpr GuestVa self = gva::ScreenEffectSetupCaptures;
    frame_enter(12);
    const GuestVa pair = cpu.ebp - 4;
    store32(kRecord + kCameraView, call_cdecl(*this, gva::GetCameraView, self));
    store32(pair, call_cdecl(*this, gva::GetCameraArea908, self));
    store32(kRecord + kWindowX, load32(load32(pair) + 0));
    store32(kRecord + kWindowY, load32(load32(pair) + 4));
    store32(kRecord + kOwner, kNone);
    store32(kRecord + kMode, 0);
    const GuestVa world = call_cdecl(*this, gva::GetTitleWorld, self);
    store32(kRecord + kView, call_cdecl(*this, gva::ScreenEffectCreateView, self, {world, kRecord + kWindowX}));
    if (load32(kRecord + kView) != 0)
        store32(kRecord + kTexture, call_cdecl(*this, gva::EngTextureCreate, self,
                                               {load32(load32(kRecord + kView) + eng_view::kFrameBuffer)}));
    else
        store32(kRecord + kTexture, 0);
    if (load32(kRecord + kView) != 0 && load32(kRecord + kTexture) == 0)
        destroy_capture_view(*this, cpu.ebp - 8, cpu.ebp - 12, self);
    frame_leave();
    ret();
}

// (): the record freed and its view and texture destroyed (the texture takes the colour surface
// with it). The view's node and depth surface go too, and the record forgets both objects, so a
// capture taken before the next set-up finds no view and draws nothing.
GUEST_FUNCTION(ScreenEffectReleaseCaptures, 0x134106) {
    constexpr GuestVa self = gva::ScreenEffectReleaseCaptures;
    frame_enter(8);
    const GuestVa node = cpu.ebp - 4, depth = cpu.ebp - 8;
    store32(kRecord + kCameraView, 0);
    store32(kRecord + kOwner, kNone);
    store32(kRecord + kMode, 0);
    destroy_capture_view(*this, node, depth, self);
    frame_leave();
    ret();
}

// (world, window) -> a view over power-of-two colour and depth surfaces no larger than the
// camera's frame buffer, with a node of its own, the fixed planes and window and the world as its
// extension word; 0 when anything could not be made, what was made destroyed in reverse order.
// The window argument is not read.
GUEST_FUNCTION(ScreenEffectCreateView, 0x13435D) {
    constexpr GuestVa self = gva::ScreenEffectCreateView;
    frame_enter(0x1C);
    const GuestVa colour = cpu.ebp - 4, depth = cpu.ebp - 8, node = cpu.ebp - 12, view = cpu.ebp - 16,
                  height = cpu.ebp - 20, window = cpu.ebp - 28;
    store32(height, call_cdecl(*this, gva::RoundDownToPowerOfTwo, self,
                               {call_cdecl(*this, gva::GetCameraBufferHeight, self)}));
    const uint32_t width =
        call_cdecl(*this, gva::RoundDownToPowerOfTwo, self, {call_cdecl(*this, gva::GetCameraBufferWidth, self)});
    store32(colour, call_cdecl(*this, gva::EngSurfaceCreate, self, {width, load32(height), kColourDepth, kColourFormat}));
    store32(window + 0, kViewWindowX);
    store32(window + 4, kViewWindowY);
    store32(depth, 0), store32(node, 0), store32(view, 0);
    if (load32(colour) != 0) {
        store32(depth, call_cdecl(*this, gva::EngSurfaceCreate, self, {width, load32(height), kDepthDepth, kDepthFormat}));
        if (load32(depth) != 0) {
            store32(node, call_cdecl(*this, gva::EngNodeCreate, self));
            if (load32(node) != 0) {
                store32(view, call_cdecl(*this, gva::EngViewCreate, self));
                if (load32(view) != 0) {
                    const GuestVa v = load32(view);
                    store32(v + eng_view::kFrameBuffer, load32(colour));
                    store32(v + eng_view::kDepthBuffer, load32(depth));
                    call_cdecl(*this, gva::EngObjectSetNode, self, {v, load32(node)});
                    call_cdecl(*this, gva::EngViewSetFarPlane, self, {v, kFarPlane});
                    call_cdecl(*this, gva::EngViewSetNearPlane, self, {v, kNearPlane});
                    call_cdecl(*this, gva::EngViewSetWindow, self, {v, window});
                    call_cdecl(*this, gva::EngObjectSetExtWord, self, {v, arg32(0)});
                    cpu.eax = v;
                    frame_leave();
                    return ret();
                }
            }
        }
    }
    if (load32(node) != 0) call_cdecl(*this, gva::EngNodeDestroy, self, {load32(node)});
    if (load32(depth) != 0) call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(depth)});
    if (load32(colour) != 0) call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(colour)});
    cpu.eax = 0;
    frame_leave();
    ret();
}
