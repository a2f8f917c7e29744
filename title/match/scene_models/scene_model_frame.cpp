// The scene models each frame: the camera-carried ones placed in front of the current camera and
// every model in view animated by its morph rate; then the visible ones in view drawn with render
// states 20, 8 and 6 forced on. Only the first model of each group is tested, animated and drawn.
// Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/geometry_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/match/state/state_names.h"

// Routines of lower families that no header names.
GUEST_EXTERN(EngNodeTransform, 0x1AF0E8)      // (node, matrix, mode): mode 0 copies the matrix
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)  // (matrix) -> matrix
GUEST_EXTERN(EngMorphModelAddTime, 0x1A2B75)  // (model, time step f32)

// Routines of the camera beside this family.
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)      // () -> the title camera or 0

// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)

using namespace scene_models;

namespace guest {
namespace {
constexpr uint32_t kF0 = float_arg(0.0f), kF1 = float_arg(1.0f), kOffsetX = float_arg(220.0f),
                   kOffsetY = float_arg(190.0f), kHalfTurn = float_arg(180.0f), kQuarterTurn = float_arg(-90.0f);
constexpr uint32_t kOwnAxes = 1, kReplace = 0;
constexpr uint32_t kNodeMatrix = 16, kMatrixBytes = 64, kAxisZ = 32, kTranslation = 48;
constexpr uint32_t kDrawFlag = 0x10000000, kStateMatch = 4, kStateScene = 3;
constexpr uint32_t kStates[3] = {20, 8, 6};
}  // namespace
}  // namespace guest

// (): for each record with a first model and a morph rate above the zero: a carried one (mode 1
// or 2) takes the camera node's matrix moved along its third axis, then by the offset in its own
// axes (mode 2 multiplies the offset's x first, for this record and those after it), turned 180
// degrees about y and -90 about x; any in view of the camera advances its morph by the rate.
GUEST_FUNCTION(UpdateSceneModels, 0x0A765D) {
    constexpr GuestVa self = gva::UpdateSceneModels;
    frame_enter(0x80);
    const GuestVa x_axis = cpu.ebp - 0x0C, y_axis = cpu.ebp - 0x18, offset = cpu.ebp - 0x24, a = cpu.ebp - 0x30,
                  w = cpu.ebp - 0x70, cam = cpu.ebp - 0x74, rec = cpu.ebp - 0x78;
    store32(cam, call_cdecl(*this, gva::GetCurrentCamera, self));
    store32(x_axis + 0, kF1), store32(x_axis + 4, kF0), store32(x_axis + 8, kF0);
    store32(y_axis + 0, kF0), store32(y_axis + 4, kF1), store32(y_axis + 8, kF0);
    store32(offset + 0, kOffsetX), store32(offset + 4, kOffsetY), store32(offset + 8, kF0);
    if (load32(cam) == 0 || load32(kListHead) == 0) return frame_leave(), ret();
    for (store32(rec, load32(kListHead)); load32(rec) != 0; store32(rec, load32(load32(rec) + kNext))) {
        const GuestVa r = load32(rec);
        if (load32(r + kFirstModel) == 0) continue;
        fld_f32(r + kRate);
        if (fcomp(K(kZero)) != kAbove) continue;
        const uint32_t mode = load32(r + kCameraMode);
        if (mode == 1 || mode == 2) {
            if (mode == 2) {
                fld_f32(offset + 0);
                fmul(K(kModeTwoFactor));
                fstp_f32(offset + 0);
            }
            const GuestVa m = load32(call_cdecl(*this, gva::GetCurrentCamera, self) + eng_view::kNode) + kNodeMatrix;
#pragma GCC unroll 3
            for (uint32_t c = 0; c < 12; c += 4) {
                fld_f32(m + kAxisZ + c);
                fmul(K(kCarryDistance));
                fstp_f32(a + c);
            }
            for (uint32_t b = 0; b < kMatrixBytes; b += 4) store32(w + b, load32(m + b));
#pragma GCC unroll 3
            for (uint32_t c = 0; c < 12; c += 4) {
                fld_f32(w + kTranslation + c);
                fadd(loadf32(a + c));
                fstp_f32(w + kTranslation + c);
            }
            call_cdecl(*this, gva::EngMatrixTranslate, self, {w, offset, kOwnAxes});
            call_cdecl(*this, gva::EngMatrixRotate, self, {w, y_axis, kHalfTurn, kOwnAxes});
            call_cdecl(*this, gva::EngMatrixRotate, self, {w, x_axis, kQuarterTurn, kOwnAxes});
            call_cdecl(*this, gva::EngMatrixMarkChanged, self, {w});
            call_cdecl(*this, gva::EngNodeTransform, self, {load32(load32(rec) + kNode), w, kReplace});
            call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(load32(rec) + kNode)});
        }
        const uint32_t sphere =
            call_cdecl(*this, gva::EngModelGetWorldBoundingSphere, self, {load32(load32(rec) + kFirstModel)});
        if (call_cdecl(*this, gva::EngViewTestSphere, self, {load32(cam), sphere}) != 0)
            call_cdecl(*this, gva::EngMorphModelAddTime, self,
                       {load32(load32(rec) + kFirstModel), load32(load32(rec) + kRate)});
    }
    frame_leave();
    ret();
}

// (): in a match with a camera, in the scene state, or while the draw flag is set: render states
// 20, 8 and 6 saved and set to 1, each visible first model in the camera's view drawn by its own
// render routine, the states put back. Without a camera no model is drawn: there is no view to
// test against.
GUEST_FUNCTION(RenderSceneModels, 0x0A78BB) {
    constexpr GuestVa self = gva::RenderSceneModels;
    frame_enter(0x14);
    const GuestVa saved20 = cpu.ebp - 4, saved8 = cpu.ebp - 8, saved6 = cpu.ebp - 12, cam = cpu.ebp - 16,
                  rec = cpu.ebp - 20;
    const uint32_t state = call_cdecl(*this, gva::GetGameState, self);
    store32(cam, call_cdecl(*this, gva::GetCurrentCamera, self));
    const bool draws = (load32(cam) != 0 && state == kStateMatch) || state == kStateScene ||
                       call_cdecl(*this, gva::TestGameFlags, self, {kDrawFlag}) != 0;
    if (!draws) return frame_leave(), ret();
    call_cdecl(*this, gva::EngGetRenderState, self, {kStates[0], saved20});
    call_cdecl(*this, gva::EngSetRenderState, self, {kStates[0], 1});
    call_cdecl(*this, gva::EngGetRenderState, self, {kStates[1], saved8});
    call_cdecl(*this, gva::EngGetRenderState, self, {kStates[2], saved6});
    call_cdecl(*this, gva::EngSetRenderState, self, {kStates[1], 1});
    call_cdecl(*this, gva::EngSetRenderState, self, {kStates[2], 1});
    for (store32(rec, load32(kListHead)); load32(rec) != 0; store32(rec, load32(load32(rec) + kNext))) {
        const GuestVa model = load32(load32(rec) + kFirstModel);
        if (model == 0 || load32(load32(rec) + kVisible) == 0 || load32(cam) == 0) continue;
        const uint32_t sphere = call_cdecl(*this, gva::EngModelGetWorldBoundingSphere, self, {model});
        if (call_cdecl(*this, gva::EngViewTestSphere, self, {load32(cam), sphere}) == 0) continue;
        const GuestVa drawn = load32(load32(rec) + kFirstModel);
        call_cdecl_indirect(*this, load32(drawn + kModelRender), self, {drawn});
    }
    call_cdecl(*this, gva::EngSetRenderState, self, {kStates[0], load32(saved20)});
    call_cdecl(*this, gva::EngSetRenderState, self, {kStates[1], load32(saved8)});
    call_cdecl(*this, gva::EngSetRenderState, self, {kStates[2], load32(saved6)});
    frame_leave();
    ret();
}
