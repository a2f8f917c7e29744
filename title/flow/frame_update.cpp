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
#include "title/text/text_names.h"

using namespace app_shell;

namespace guest {
namespace {
constexpr GuestVa self = gva::FrameUpdate;
// Words that choose the present flag: a front-end screen word and the frame-text layer's word.
constexpr GuestVa kScreenWord = 0x28B398, kFrameTextWord = 0x3B3E28;
constexpr uint32_t kClearAll = 7;
enum : uint32_t { kStateStartUp = 2, kStateFrontEndLoading = 3, kStateFrontEnd = 4, kStateMatchLoading = 5 };

void run(GuestVa routine) { call_cdecl(routine, self); }

// Frame locals: the values read once at entry, and the set-up's word 54.
struct Locals {
    GuestVa state, camera, world, setup, word54;
};

// The list passes, the models and the 3D effects of a frame in play.
void render_3d_passes(const Locals& l) {
    store32(l.word54, call_cdecl(gva::SetupGetWord54, self, {call_cdecl(gva::GetSetupId, self)}));
    if (load32(l.word54) != 0) {
        run(gva::SetRenderState14To17);
        call_cdecl(gva::SetRenderState14, self, {1});
    }
    call_cdecl(gva::EngSetRenderState, self, {20, 1});
    run(gva::RenderListsPassA);
    switch (load32(l.setup)) {
    case 18:
        run(gva::RenderListsPassB);
        run(gva::RenderExtraModelPass);
        run(gva::RenderListsPassC);
        break;
    case 39:
    case 44:
        run(gva::RenderExtraModelPass);
        run(gva::RenderListsPassB);
        run(gva::RenderListsPassC);
        break;
    default:
        run(gva::RenderExtraModelPass);
        run(gva::RenderListsPassC);
        run(gva::RenderListsPassB);
        break;
    }
    run(gva::RenderSidesPass);
    run(gva::RenderSetupModels);
    run(gva::RenderSceneModels);
    run(gva::RenderIm3DObjects);
    run(gva::RenderMatchModelGroup1);
    run(gva::RenderMatchModelGroup2);
    run(gva::RenderListsPassD);
    if (load32(l.word54) != 0) call_cdecl(gva::SetRenderState14, self, {0});
    run(gva::DrawEffectList1);
    call_cdecl(gva::DrawScreenFade, self, {load32(l.camera)});
    run(gva::DrawFlagEffects);
}

void draw_view(const Locals& l) {
    const uint32_t state = load32(l.state);
    run(gva::RecreateGfxResource);
    call_cdecl(gva::EngSetClearStencil, self, {0});
    call_cdecl(gva::EngViewClear, self, {load32(l.camera), kClearColour, kClearAll});
    if (call_cdecl(gva::EngViewBeginUpdate, self, {load32(l.camera)}) != 0) {
        if (load32(l.world) != 0) call_cdecl(gva::EngWorldRender, self, {load32(l.world)});
        if (state != kStateStartUp && state != kStateFrontEndLoading && state != kStateFrontEnd &&
            state != kStateMatchLoading)
            render_3d_passes(l);
    }
    // Also after a failed begin-update: the 2D layers are drawn and the view is closed.
    run(gva::Draw2DOverlay);
    run(gva::DrawSetupMarker);
    run(gva::DrawMatchScreen);
    run(gva::DrawFrameTexts);
    call_cdecl(gva::EngSetRenderState, self, {1, 0});
    call_cdecl(gva::EngViewEndUpdate, self, {load32(l.camera)});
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
    store32(l.state, call_cdecl(gva::GetGameState, self));
    store32(l.camera, call_cdecl(gva::GetCurrentCamera, self));
    store32(l.world, call_cdecl(gva::GetTitleWorld, self));
    store32(l.setup, call_cdecl(gva::GetSetupId, self));
    if (call_cdecl(gva::IsSetupLoading, self) == 0) {
        if (load32(l.state) != kStateMatchLoading) run(gva::FrameScreenStep);
        if (load32(l.camera) != 0) draw_view(l);
        if (load32(kRenderSkip) != 0) {
            store32(kRenderSkip, 0);
        } else if (load32(l.camera) != 0) {
            // Without a camera the engine would present through view 0: the present is left out.
            call_cdecl(gva::EngViewShow, self, {load32(l.camera), 0, present_flag(load32(l.state))});
        }
        run(gva::UpdateMatchNodes);
    }
    frame_leave();
    ret();
}

// (): the next frame is drawn but not presented.
GUEST_FUNCTION(SkipNextPresent, 0x0F18B0) {
    store32(kRenderSkip, 1);
    ret();
}
