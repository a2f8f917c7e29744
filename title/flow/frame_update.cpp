// The frame function: clears the title camera's view, renders the world and the frame's render
// passes in the order the current set-up asks for, draws the 2D layers, closes the view and
// presents it, unless the match code asked for this frame's present to be left out.
#include <cstdint>

#include "host/core/title_hooks.h"
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/view/eng_view.h"
#include "title/flow/app_shell_names.h"
#include "title/setup/notice_names.h"
#include "title/setup/official_names.h"
#include "title/setup/side_names.h"
#include "title/text/text_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(UpdateScreenCapture, 0x15E503)
GUEST_EXTERN(DrawScreenEffects, 0x15E58A)
GUEST_EXTERN(DrawMatchScreen, 0x0C44EC)
GUEST_EXTERN(SetupGetWord54, 0x14FAFA)
GUEST_EXTERN(RenderExtraModelPass, 0x0AD7C5)
GUEST_EXTERN(RenderListsPassA, 0x153C14)
GUEST_EXTERN(RenderListsPassB, 0x153E60)
GUEST_EXTERN(RenderListsPassC, 0x154119)
GUEST_EXTERN(RenderListsPassD, 0x1547DE)

using namespace app_shell;

namespace guest {
namespace {
constexpr GuestVa self = gva::FrameUpdate;
// Words that choose the present flag: a front-end screen word and the frame-text layer's word.
constexpr GuestVa kScreenWord = 0x28B398, kFrameTextWord = 0x3B3E28;
constexpr uint32_t kClearAll = 7;
enum : uint32_t { kStateStartUp = 2, kStateFrontEndLoading = 3, kStateFrontEnd = 4, kStateMatchLoading = 5 };

void run(Routine& rt, GuestVa routine) { call_cdecl(rt, routine, self); }

// Frame locals: the values read once at entry, and the set-up's word 54.
struct Locals {
    GuestVa state, camera, world, setup, word54;
};

// The list passes, the models and the 3D effects of a frame in play.
void render_3d_passes(Routine& rt, const Locals& l) {
    store32(l.word54, call_cdecl(rt, gva::SetupGetWord54, self, {call_cdecl(rt, gva::GetSetupId, self)}));
    if (load32(l.word54) != 0) {
        run(rt, gva::SetRenderState14To17);
        call_cdecl(rt, gva::SetRenderState14, self, {1});
    }
    call_cdecl(rt, gva::EngSetRenderState, self, {20, 1});
    run(rt, gva::RenderListsPassA);
    switch (load32(l.setup)) {
    case 18:
        run(rt, gva::RenderListsPassB);
        run(rt, gva::RenderExtraModelPass);
        run(rt, gva::RenderListsPassC);
        break;
    case 39:
    case 44:
        run(rt, gva::RenderExtraModelPass);
        run(rt, gva::RenderListsPassB);
        run(rt, gva::RenderListsPassC);
        break;
    default:
        run(rt, gva::RenderExtraModelPass);
        run(rt, gva::RenderListsPassC);
        run(rt, gva::RenderListsPassB);
        break;
    }
    run(rt, gva::RenderSidesPass);
    run(rt, gva::RenderExtraPlayer);
    run(rt, gva::RenderSceneModels);
    run(rt, gva::RenderIm3DObjects);
    run(rt, gva::RenderMatchModelGroup1);
    run(rt, gva::RenderMatchModelGroup2);
    run(rt, gva::RenderListsPassD);
    if (load32(l.word54) != 0) call_cdecl(rt, gva::SetRenderState14, self, {0});
    run(rt, gva::DrawEffectList1);
    call_cdecl(rt, gva::DrawScreenFade, self, {load32(l.camera)});
    run(rt, gva::DrawFlagEffects);
}

void draw_view(Routine& rt, const Locals& l) {
    const uint32_t state = load32(l.state);
    run(rt, gva::RecreateGfxResource);
    call_cdecl(rt, gva::EngSetClearStencil, self, {0});
    call_cdecl(rt, gva::EngViewClear, self, {load32(l.camera), kClearColour, kClearAll});
    if (call_cdecl(rt, gva::EngViewBeginUpdate, self, {load32(l.camera)}) != 0) {
        if (load32(l.world) != 0) call_cdecl(rt, gva::EngWorldRender, self, {load32(l.world)});
        if (state != kStateStartUp && state != kStateFrontEndLoading && state != kStateFrontEnd &&
            state != kStateMatchLoading)
            render_3d_passes(rt, l);
    }
    // Also after a failed begin-update: the 2D layers are drawn and the view is closed.
    run(rt, gva::DrawScreenEffects);
    run(rt, gva::DrawSetupMarker);
    run(rt, gva::DrawMatchScreen);
    run(rt, gva::DrawNoticePanel);
    call_cdecl(rt, gva::EngSetRenderState, self, {1, 0});
    call_cdecl(rt, gva::EngViewEndUpdate, self, {load32(l.camera)});
}

uint32_t present_flag(uint32_t state) {
    if (state != kStateMatchLoading && static_cast<int32_t>(load32(kScreenWord)) >= 5) return 1;
    return load32(kFrameTextWord) == 1 ? 1 : 0;
}
}  // namespace
}  // namespace guest

// (): one frame. A set-up tree being loaded leaves the frame out whole, render_skip included.
GUEST_FUNCTION(FrameUpdate, 0x0F1B4C) {
    hook_trace_frame();
    frame_enter(20);
    const Locals l{cpu.ebp - 4, cpu.ebp - 8, cpu.ebp - 12, cpu.ebp - 16, cpu.ebp - 20};
    store32(l.state, call_cdecl(*this, gva::GetGameState, self));
    store32(l.camera, call_cdecl(*this, gva::GetCurrentCamera, self));
    store32(l.world, call_cdecl(*this, gva::GetTitleWorld, self));
    store32(l.setup, call_cdecl(*this, gva::GetSetupId, self));
    if (call_cdecl(*this, gva::IsSetupLoading, self) == 0) {
        if (load32(l.state) != kStateMatchLoading) run(*this, gva::UpdateScreenCapture);
        if (load32(l.camera) != 0) draw_view(*this, l);
        if (load32(kRenderSkip) != 0) {
            store32(kRenderSkip, 0);
        } else if (load32(l.camera) != 0) {
            // Without a camera the engine would present through view 0: the present is left out.
            call_cdecl(*this, gva::EngViewShow, self, {load32(l.camera), 0, present_flag(load32(l.state))});
        }
        run(*this, gva::UpdateMatchNodes);
    }
    frame_leave();
    ret();
}

// (): the next frame is drawn but not presented.
GUEST_FUNCTION(SkipNextPresent, 0x0F18B0) {
    store32(kRenderSkip, 1);
    ret();
}
