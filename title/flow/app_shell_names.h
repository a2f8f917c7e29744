#pragma once
// The application shell: the event dispatcher and handler, the frame function, graphics
// start-up and shutdown, the scene lights, and the neighbours they call, named for those files
// and their tests. Neighbours named by their own families' headers come from those.
#include "host/core/translated.h"
#include "title/effects/effects_names.h"  // DrawEffectList1
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/text/eng_text.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/world_names.h"
#include "title/engine/world/world_tree_names.h"
#include "title/files/loader_names.h"
#include "title/files/save_names.h"
#include "title/flow/flow_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/text/match_helpers_names.h"
#include "title/text/text_font.h"

// The shell's own routines.
GUEST_EXTERN(AppEventHandler, 0x0F18BF)
GUEST_EXTERN(SkipNextPresent, 0x0F18B0)
GUEST_EXTERN(SetDefaultDisplayMode, 0x0F19A1)
GUEST_EXTERN(LoadTitleResources, 0x0F19E8)
GUEST_EXTERN(UnloadTitleResources, 0x0F1ACD)
GUEST_EXTERN(RunStartupTable, 0x0F1AFD)
GUEST_EXTERN(OnFrameEvent, 0x0F1B42)
GUEST_EXTERN(FrameUpdate, 0x0F1B4C)
GUEST_EXTERN(SetGameFlag2000, 0x0F1D80)
GUEST_EXTERN(GetAmbientLight, 0x0F1690)
GUEST_EXTERN(GetDirectionalLight, 0x0F169A)
GUEST_EXTERN(CreateSceneLights, 0x0F16A4)
GUEST_EXTERN(RemoveSceneLights, 0x0F1807)
GUEST_EXTERN(RemoveLight, 0x0F1850)
GUEST_EXTERN(GetVideoRefreshRate, 0x136C50)
GUEST_EXTERN(IsVideoNtscJ, 0x136C64)
GUEST_EXTERN(ApplyGammaRamp, 0x136C6E)
GUEST_EXTERN(ApplyCurrentVideoMode, 0x136DF8)
GUEST_EXTERN(SetDisplayOption, 0x136E0B)
GUEST_EXTERN(ResendAsEvent2, 0x136FDB)
GUEST_EXTERN(CompareEventArgString, 0x136FF3)
GUEST_EXTERN(GraphicsShutdown, 0x137020)
GUEST_EXTERN(DestroyTexDictAll, 0x137048)
GUEST_EXTERN(DestroyTextureForced, 0x13706F)
GUEST_EXTERN(GraphicsStartup, 0x13708D)
GUEST_EXTERN(EngAllocHook, 0x1372B3)
GUEST_EXTERN(EngFreeHook, 0x1372E0)
GUEST_EXTERN(EngReallocHook, 0x1372F1)
GUEST_EXTERN(EngCallocHook, 0x137322)
GUEST_EXTERN(CallEmptyHook, 0x137353)
GUEST_EXTERN(ResetDisplayBlock, 0x13735D)
GUEST_EXTERN(SubmitGammaRamp, 0x137420)

// Two later entries of ReturnOne that the dispatcher's default cases call.
GUEST_EXTERN(EventDefaultReturnOneA, 0x136DEE)
GUEST_EXTERN(EventDefaultReturnOneB, 0x136FD1)

// Title start-up, flow globals and the file functions.
GUEST_EXTERN(SetFrameStep, 0x0E9C82)
GUEST_EXTERN(SetRefreshRate, 0x0E9C6A)
GUEST_EXTERN(SetFrameRateScale, 0x0E9C9A)
GUEST_EXTERN(InstallLoaderFileFuncs, 0x075090)

// Engine.

namespace app_shell {
// DisplayBlock.
inline constexpr GuestVa kModeRecord = 0x3B3F60, kWidth = 0x3B3F64, kHeight = 0x3B3F68, kAspect = 0x3B3F6C,
                         kSpareWord = 0x3B3F70, kQuit = 0x3B3F74, kOptions = 0x3B3F7C;
inline constexpr uint32_t kOptionCount = 3, kOptionSize = 12;
inline constexpr uint32_t kAspect4x3 = 0x3FAAAAAB, kAspect16x9 = 0x3FE38E39;
// Records of the title image the display block points at.
inline constexpr GuestVa kResetModeRecord = 0x2B79B0, kDefaultModeRecord = 0x2B3C24;

// The load work's globals.
inline constexpr GuestVa kClearColour = 0x369564, kTitleSurface = 0x369568, kRenderSkip = 0x36956C,
                         kPathText = 0x369570;
inline constexpr GuestVa kAmbientLight = 0x36955C, kDirectionalLight = 0x369560;

// Video globals.
inline constexpr GuestVa kVideoRefreshRate = 0x3B3F58, kVideoNtscFlag = 0x2B78E0, kVideoNtscJFlag = 0x3B3FA0;
}  // namespace app_shell
