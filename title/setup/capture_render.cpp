// The passes into the capture's view: placed where the current camera is and drawn with the
// scene's fixed sequence of passes (the picture the screen effects draw), or placed above the
// pitch looking down and drawn with the render lists only (the render set-up's top-down picture).
// The scene passes need a taken record with a view and a texture. Each call pushes the routine's
// own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/core/vector/eng_vec3_steps.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/upper/quat/quat_consts.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/world_tree_names.h"
#include "title/setup/capture_names.h"
#include "title/setup/official_names.h"
#include "title/setup/side_names.h"
#include "title/text/text_font.h"
#include "title/text/text_names.h"

// Routines of lower families that no header names.
GUEST_EXTERN(EngViewSetNearPlane, 0x1AC87D)   // (view, distance f32)
GUEST_EXTERN(EngViewSetWindow, 0x1ACB4D)      // (view, the window's two floats)
GUEST_EXTERN(EngMatrixTransform, 0x1A5A4D)    // (matrix, source, mode): mode 0 copies the source
GUEST_EXTERN(EngNodeTransform, 0x1AF0E8)      // (node, source, mode): the same on the node's matrix
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)  // (matrix) -> matrix
GUEST_EXTERN(Vec3Set, 0x06E2CF)               // (out, x, y, z)

// Routines of the camera, the match code and the state objects beside this family.
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)        // () -> the title camera or 0
GUEST_EXTERN(GetTitleWorld, 0x1629B0)           // () -> the title's world or 0
GUEST_EXTERN(GetTitleWorldPart68, 0x1629BA)     // () -> the world's offset vector, or 0
GUEST_EXTERN(RenderSceneModels, 0x0A78BB)
GUEST_EXTERN(RenderMatchModelGroup1, 0x09736F)
GUEST_EXTERN(RenderMatchModelGroup2, 0x097443)

// Routines of families above this one.
GUEST_EXTERN(GetSetupId, 0x0EA5DA)              // () -> the current setup id
GUEST_EXTERN(SetupGetWord54, 0x14FAFA)          // (setup id) -> its word +0x54
GUEST_EXTERN(RenderListsPassA, 0x153C14)
GUEST_EXTERN(RenderListsPassB, 0x153E60)
GUEST_EXTERN(RenderListsPassC, 0x154119)
GUEST_EXTERN(RenderListsPassD, 0x1547DE)
GUEST_EXTERN(RenderCaptureListsPass, 0x154DB5)  // (view): the render lists culled against the view
GUEST_EXTERN(RenderExtraModelPass, 0x0AD7C5)

using namespace capture;

namespace guest {
namespace {
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr GuestVa kOne = 0x2311C8;
// Which buffers a clear takes: the scene's, the view beside the camera's, the top-down picture's.
constexpr uint32_t kClearScene = 6, kClearSide = 1, kClearTopDown = 3;
constexpr uint32_t kNodeMatrix = 16;
constexpr uint32_t kF0 = float_arg(0.0f), kF1 = float_arg(1.0f), kFMinus1 = float_arg(-1.0f);
// The top-down picture's clear colour: R, G, B, A.
constexpr uint32_t kTopDownColour = 69u | 87u << 8 | 65u << 16 | 255u << 24;

// A taken record with a view and a texture.
bool drawable(GuestVa r) { return load32(r + kOwner) != kNone && load32(r + kView) != 0 && load32(r + kTexture) != 0; }

// The scene as the capture draws it, in a fixed order; the setup's word +0x54 puts render states
// 14 to 17 around the passes.
void scene_sequence(Routine& rt, GuestVa flag, GuestVa self) {
    call_cdecl(rt, gva::EngWorldRender, self, {call_cdecl(rt, gva::GetTitleWorld, self)});
    store32(flag, call_cdecl(rt, gva::SetupGetWord54, self, {call_cdecl(rt, gva::GetSetupId, self)}));
    if (load32(flag) != 0) {
        rt.call(gva::SetRenderState14To17, self);
        call_cdecl(rt, gva::SetRenderState14, self, {1});
    }
    for (const GuestVa pass : {gva::RenderListsPassA, gva::RenderExtraModelPass, gva::RenderListsPassB,
                               gva::RenderSceneModels, gva::RenderListsPassC, gva::RenderMatchModelGroup1,
                               gva::RenderMatchModelGroup2, gva::RenderSidesPass, gva::RenderExtraPlayer,
                               gva::RenderListsPassD})
        rt.call(pass, self);
    if (load32(flag) != 0) call_cdecl(rt, gva::SetRenderState14, self, {0});
}

// Inside an open update of the view: the scene, then the update closed.
void draw_scene(Routine& rt, GuestVa view, GuestVa flag, GuestVa self) {
    if (call_cdecl(rt, gva::EngViewBeginUpdate, self, {view}) == 0) return;
    scene_sequence(rt, flag, self);
    call_cdecl(rt, gva::EngViewEndUpdate, self, {view});
}

void set3(GuestVa v, uint32_t x, uint32_t y, uint32_t z) {
    store32(v + 0, x);
    store32(v + 4, y);
    store32(v + 8, z);
}
void copy3(GuestVa to, GuestVa from) {
    for (uint32_t c = 0; c < 12; c += 4) store32(to + c, load32(from + c));
}

using eng_vec3::normalise;
using eng_vec3::zero_length;
}  // namespace
}  // namespace guest

// (index): while the record follows a matrix, the view takes the current camera's view matrix and
// its node the camera node's modelling matrix, which the record follows from then on. A record
// without a view (its set-up failed) has nothing to place.
GUEST_FUNCTION(ScreenEffectFollowCamera, 0x13390F) {
    constexpr GuestVa self = gva::ScreenEffectFollowCamera;
    frame_enter();
    const GuestVa r = kRecord + kRecordBytes * arg32(0);
    if (load32(r + kMatrix) == 0 || load32(r + kView) == 0) return frame_leave(), ret();
    GuestVa camera = call_cdecl(*this, gva::GetCurrentCamera, self);
    call_cdecl(*this, gva::EngMatrixTransform, self,
               {load32(r + kView) + eng_view::kViewMatrix, camera + eng_view::kViewMatrix, 0});
    camera = call_cdecl(*this, gva::GetCurrentCamera, self);
    store32(r + kMatrix, load32(camera + eng_view::kNode) + kNodeMatrix);
    call_cdecl(*this, gva::EngNodeTransform, self, {load32(load32(r + kView) + eng_view::kNode), load32(r + kMatrix), 0});
    frame_leave();
    ret();
}

// (): every record's capture, the current camera's view cleared with the capture's colour and
// the capture view with the title's own colour first.
GUEST_FUNCTION(ScreenEffectRenderAll, 0x13398D) {
    constexpr GuestVa self = gva::ScreenEffectRenderAll;
    frame_enter(8);
    const GuestVa flag = cpu.ebp - 4, index = cpu.ebp - 8;
    for (store32(index, 0); load32(index) < kRecords; store32(index, load32(index) + 1)) {
        const GuestVa r = kRecord + kRecordBytes * load32(index);
        if (!drawable(r)) continue;
        call_cdecl(*this, gva::EngSetClearStencil, self, {0});
        call_cdecl(*this, gva::EngViewClear, self, {call_cdecl(*this, gva::GetCurrentCamera, self), kClearColour, kClearScene});
        call_cdecl(*this, gva::EngViewClear, self, {load32(r + kView), kSideClearColour, kClearSide});
        draw_scene(*this, load32(r + kView), flag, self);
    }
    frame_leave();
    ret();
}

// (view, eye, target, up): the view's node looks from the eye (moved by the world's offset)
// along the target minus the eye, a zero-length target counting as (0, 0, -1). Right = up x
// forward, up = forward x right, each normalised, a zero-length one replaced by a fixed axis; the
// rows right, up, forward and eye are written, the fourth float of each row kept.
GUEST_FUNCTION(ViewLookAt, 0x133AE0) {
    constexpr GuestVa self = gva::ViewLookAt;
    frame_enter(0x50);
    const GuestVa t = cpu.ebp - 0x0C, u = cpu.ebp - 0x18, e = cpu.ebp - 0x24, f = cpu.ebp - 0x30, r = cpu.ebp - 0x3C,
                  v = cpu.ebp - 0x48, offset = cpu.ebp - 0x4C, node = cpu.ebp - 0x50;
    store32(offset, call_cdecl(*this, gva::GetTitleWorldPart68, self));
    store32(node, load32(arg32(0) + eng_view::kNode));
    copy3(t, arg32(2));
    copy3(u, arg32(3));
    copy3(e, arg32(1));
    if (zero_length(*this, t, self)) set3(t, kF0, kF0, kFMinus1);
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(t + c);
        fsub(loadf32(e + c));
        fstp_f32(f + c);
    }
    if (load32(offset) != 0) {
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(e + c);
            fadd(loadf32(load32(offset) + c));
            fstp_f32(e + c);
        }
    }
    if (zero_length(*this, f, self))
        call_cdecl(*this, gva::Vec3Set, self, {f, kF0, kF0, kFMinus1});
    else
        normalise(*this, f, self);
    engquat::cross_terms(*this, r, u, f);
    if (zero_length(*this, r, self))
        set3(r, kF1, kF0, kF0);
    else
        normalise(*this, r, self);
    engquat::cross_terms(*this, v, f, r);
    if (zero_length(*this, v, self))
        set3(v, kF0, kF1, kF0);
    else
        normalise(*this, v, self);
    const GuestVa m = load32(node) + kNodeMatrix;
    copy3(m + 0, r);
    copy3(m + 16, v);
    copy3(m + 32, f);
    copy3(m + 48, e);
    call_cdecl(*this, gva::EngMatrixMarkChanged, self, {load32(node) + kNodeMatrix});
    call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(node)});
    frame_leave();
    ret();
}

// (index, height, extent): the view placed at the height above the centre looking down, with a
// near plane of 1 and a window of the extent over the height, each less the constant one;
// cleared and drawn with the render lists when the record has a texture; the near plane and the
// window put back (the node keeps its new matrix). The owner is not tested.
GUEST_FUNCTION(RenderScreenEffectView, 0x133D6A) {
    constexpr GuestVa self = gva::RenderScreenEffectView;
    frame_enter(0x40);
    const GuestVa colour = cpu.ebp - 4, near = cpu.ebp - 8, kept = cpu.ebp - 0x10, window = cpu.ebp - 0x18,
                  eye = cpu.ebp - 0x24, target = cpu.ebp - 0x30, up = cpu.ebp - 0x3C, view = cpu.ebp - 0x40;
    const GuestVa r = kRecord + kRecordBytes * arg32(0);
    store32(colour, kTopDownColour);
    store32(view, load32(r + kView));
    if (load32(view) == 0) return frame_leave(), ret();
    store32(near, load32(load32(view) + eng_view::kNear));
    store32(kept + 0, load32(load32(view) + eng_view::kWindow + 0));
    store32(kept + 4, load32(load32(view) + eng_view::kWindow + 4));
    call_cdecl(*this, gva::EngViewSetNearPlane, self, {load32(view), kF1});
    fld_f32(arg_addr(1));
    fsub(K(kOne));
    fdiv(loadf32(arg_addr(1)));
    fstp_f32(window + 0);
    fld_f32(arg_addr(2));
    fsub(K(kOne));
    fdiv(loadf32(arg_addr(1)));
    fstp_f32(window + 4);
    call_cdecl(*this, gva::EngViewSetWindow, self, {load32(view), window});
    set3(eye, kF0, arg32(1), kF0);
    set3(target, kF0, kF0, kF0);
    set3(up, kF0, kF0, kFMinus1);
    call_cdecl(*this, gva::ViewLookAt, self, {load32(view), eye, target, up});
    if (load32(r + kTexture) != 0) {
        call_cdecl(*this, gva::EngViewClear, self, {load32(view), colour, kClearTopDown});
        if (call_cdecl(*this, gva::EngViewBeginUpdate, self, {load32(view)}) != 0) {
            call_cdecl(*this, gva::RenderCaptureListsPass, self, {load32(view)});
            call_cdecl(*this, gva::EngViewEndUpdate, self, {load32(view)});
        }
    }
    call_cdecl(*this, gva::EngViewSetNearPlane, self, {load32(view), load32(near)});
    call_cdecl(*this, gva::EngViewSetWindow, self, {load32(view), kept});
    frame_leave();
    ret();
}

// (index): the scene into the capture view, cleared first with the capture's colour.
GUEST_FUNCTION(ScreenEffectRenderCapture, 0x133F29) {
    constexpr GuestVa self = gva::ScreenEffectRenderCapture;
    frame_enter(4);
    const GuestVa flag = cpu.ebp - 4;
    const GuestVa r = kRecord + kRecordBytes * arg32(0);
    if (!drawable(r)) return frame_leave(), ret();
    call_cdecl(*this, gva::EngSetClearStencil, self, {0});
    call_cdecl(*this, gva::EngViewClear, self, {load32(r + kView), kClearColour, kClearScene});
    draw_scene(*this, load32(r + kView), flag, self);
    frame_leave();
    ret();
}
