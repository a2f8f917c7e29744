// The front-end task's per-frame step of the current screen (the storage variant run, finished
// or dropped, then the screen's own frame) and the menu music started at the menu volume. Each
// call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/save_profile.h"
#include "title/screens/screen_requests.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/soundcues/soundcues_names.h"

namespace guest {
namespace {
using namespace screens;
constexpr GuestVa kMusicVolume = 0x389AEC;
constexpr uint32_t kMenuMusicCue = 5294;
constexpr int32_t kVariantDone = 99;
}  // namespace
}  // namespace guest

// ()
GUEST_FUNCTION(StepScreenFrame, 0x0AEA63) {
    constexpr GuestVa self = gva::StepScreenFrame;
    if (load32(kOverlayMode) == 3) call_cdecl(*this, gva::BuildScreenVariant, self);
    if (load32(kOverlayMode) == 1 && load32(profile::kVariantRequest) != 0) {
        if (load32(profile::kVariantKind) == 0) {
            call_cdecl(*this, gva::ScreenClearPending, self);
            store32(profile::kVariantRequest, 0);
            store32(kOverlayMode, 0);
        } else if (static_cast<int32_t>(load32(profile::kVariantStep)) < kVariantDone) {
            call_cdecl(*this, gva::BuildScreenVariant, self);
        } else if (load32(kOverlayPhase) == 3) {
            call_cdecl(*this, gva::ScreenClearPending, self);
            store32(kOverlayMode, 0);
            store32(profile::kVariantKind, 0);
        } else {
            call_cdecl(*this, gva::BuildScreenVariant, self);
        }
    }
    call_cdecl(*this, gva::DispatchScreenFrame, self, {load32(kCurrentScreen)});
    ret();
}

// () -> the cue of the menu music, at the level of the music volume setting.
GUEST_FUNCTION(PlayMenuMusic, 0x0AEED9) {
    constexpr GuestVa self = gva::PlayMenuMusic;
    frame_enter(4);
    level_of_setting(*this, kMusicVolume, self);
    fstp_f32(cpu.ebp - 4);
    call_cdecl(*this, gva::PlayCue, self, {kMenuMusicCue, 0, 10, load32(cpu.ebp - 4), 0});
    frame_leave();
    ret();
}
