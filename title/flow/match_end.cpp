// The end of a match: the goal-celebration camera let finish, a three-second hold, the
// final-whistle cues and the winner's scene model, ten close-ups of random players, then the
// set-up's end shots in a loop until a button is newly pressed; and the post-match screen task
// that records the result and waits for the viewer's choice.
// Mend over the title: a set-up shot that reports itself complete is restarted within the same
// frame, and one that completes at once (no shot data for the set-up) would restart for ever
// without a wait; a second completion within a frame waits for the next frame.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/presentation_names.h"
#include "title/flow/presentation_steps.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(ShowTimedSlot, 0x0C2F8A)
GUEST_EXTERN(AnySidePadPressed, 0x0B840E)
GUEST_EXTERN(OpenPostMatchScreen, 0x0C0A5C)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)
GUEST_EXTERN(StartScreenEffect, 0x16090E)

using namespace guest::presentation;

namespace guest {
namespace {
constexpr uint32_t kMatchOverShown = 24, kFinalWhistleCue = 12, kPlayers = 22, kCloseUps = 10;
constexpr uint32_t kModelSide0 = 151, kModelSide1 = 152;
constexpr GuestVa kCloseUpFactor = 0x23120C, kTransitionFactor = 0x231210;
constexpr uint32_t kShotComplete = 4, kShotTurning = 3, kShotCounterLimit = 32000, kEndCamera = 3;
constexpr uint32_t kSkipMask = 0x41;
constexpr float kTimedSlotSeconds = 5.0f;

void show_model(Routine& rt, uint32_t model, uint32_t visible, GuestVa self) {
    call_cdecl(rt, gva::SetSceneModelVisible, self, {model, visible});
}
void hide_winner_models(Routine& rt, GuestVa self) {
    show_model(rt, kModelSide0, 0, self);
    show_model(rt, kModelSide1, 0, self);
}

// A player from a random start onwards whose +556 word is not positive, or the start player
// when every one is.
uint32_t pick_player(Routine& rt, GuestVa self) {
    const uint32_t start = call_cdecl(rt, gva::RandomBelow, self, {kPlayers});
    uint32_t i = start;
    do {
        if (++i == kPlayers) i = 0;
    } while (call_cdecl(rt, gva::PlayerField556PositiveByIndex, self, {i}) != 0 && i != start);
    return i;
}

// The integer part of st(0), popped.
uint32_t to_integer(Routine& rt, GuestVa self) {
    rt.call(gva::CrtFloatToInt, self);
    return cpu.eax;
}
}  // namespace
}  // namespace guest

// (): ResetPlayersToMode18.
GUEST_FUNCTION(ResetPlayersToMode18Entry, 0x0E7F2D) {
    call(gva::ResetPlayersToMode18, gva::ResetPlayersToMode18Entry);
    ret();
}

// Task body, key 14.
GUEST_FUNCTION(MatchEndTask, 0x0E7A4D) {
    constexpr GuestVa self = gva::MatchEndTask;
    frame_enter(4);
    const GuestVa record = cpu.ebp - 4;
    store32(record, kNoRecord);
    fld(static_cast<double>(static_cast<int32_t>(refresh_rate() - 3)));
    fmul(K(kCloseUpFactor));
    const uint32_t close_up_frames = to_integer(*this, self);
    call(gva::StartEffect36, self);
    call(gva::StartEffect37, self);
    store32(kButtonPrompt, 1);

    end_celebration_camera(*this, self);
    task_wait(*this, refresh_rate() * 3, self);
    call_cdecl(*this, gva::SetMatchSituation, self, {kMatchOverShown});
    call_cdecl(*this, gva::UpdateMatchAudioCues, self, {kFinalWhistleCue});

    const int32_t s0 = static_cast<int32_t>(call_cdecl(*this, gva::GetSideScore, self, {0}));
    const int32_t s1 = static_cast<int32_t>(call_cdecl(*this, gva::GetSideScore, self, {1}));
    if (s0 > s1) {
        show_model(*this, kModelSide0, 1, self);
        call_cdecl(*this, gva::SetSceneModelWord24, self, {kModelSide0, 1});
    } else if (s0 < s1) {
        show_model(*this, kModelSide1, 1, self);
        call_cdecl(*this, gva::SetSceneModelWord24, self, {kModelSide1, 2});
    } else {
        show_model(*this, kModelSide0, 1, self);
        show_model(*this, kModelSide1, 1, self);
        call_cdecl(*this, gva::SetSceneModelWord24, self, {kModelSide0, 1});
        call_cdecl(*this, gva::SetSceneModelWord24, self, {kModelSide1, 2});
    }

    call_cdecl(*this, gva::SetCameraShotDelay, self, {0xFFFFFFFF});
    call(gva::InitCameraRecords, self);
    call(gva::ResetCameraShots, self);
    uint32_t player = pick_player(*this, self);
    call_cdecl(*this, gva::ShowTimedSlot, self, {4, f32_bits(kTimedSlotSeconds)});
    call(gva::ResetPlayersToMode18Entry, self);
    take_active_record(*this, record, self);

    // Close-ups of random players; presses are not looked at.
    uint32_t frame = 0;
    for (uint32_t close_ups = 0; close_ups != kCloseUps;) {
        call_cdecl(*this, gva::SetUpPlayerCloseUp, self, {load32(record), player, refresh_rate()});
        const uint32_t r = call_cdecl(*this, gva::CameraUpdate, self, {load32(record)});
        if (frame == close_up_frames) {
            player = pick_player(*this, self);
            frame = 0;
            ++close_ups;
            fld_f32(flow_block::kFrameRateScale);
            fmul(K(kTransitionFactor));
            call_cdecl(*this, gva::ScreenEffectStartFull, self, {to_integer(*this, self)});
        }
        if (r == kShotComplete) break;
        ++frame;
        task_wait(*this, 1, self);
    }

    call(gva::StartScreenEffect, self);
    task_wait(*this, 1, self);
    call(gva::InitCameraRecords, self);
    call(gva::ResetCameraShots, self);
    uint32_t setup = 0;
    call_cdecl(*this, gva::TakeCameraRecord, self, {record});
    if (load32(record) != kNoRecord) {
        setup = call_cdecl(*this, gva::GetSetupId, self, {});
        call_cdecl(*this, gva::SetCameraMode, self, {kRecordCamera});
        call_cdecl(*this, gva::SetActiveCameraRecord, self, {load32(record)});
    }
    hide_winner_models(*this, self);
    call(gva::StopAllEffects, self);
    frame = 0;

    // The set-up's end shots until a button is newly pressed.
    uint32_t variant = 0, skip = 0;
    bool restarted_this_frame = false;
    while (skip == 0) {
        for (uint32_t shots = 0; shots < kShotCounterLimit;) {
            if (static_cast<int32_t>(frame) > static_cast<int32_t>(refresh_rate() * 3)) {
                hide_winner_models(*this, self);
                store32(kOverlayWord, 1);
            }
            call_cdecl(*this, gva::SetUpSetupEndShot, self, {setup, load32(record), variant});
            const uint32_t r = call_cdecl(*this, gva::CameraUpdate, self, {load32(record)});
            if (r == kShotComplete) {
                if (restarted_this_frame) task_wait(*this, 1, self);
                variant = call_cdecl(*this, gva::PickSetupShotVariant, self, {setup});
                call(gva::InitCameraRecords, self);
                call(gva::ResetCameraShots, self);
                call_cdecl(*this, gva::TakeCameraRecord, self, {record});
                restarted_this_frame = true;
                shots = 0;
                continue;
            }
            if (r == kShotTurning) call_cdecl(*this, gva::ScreenEffectStartFull, self, {refresh_rate()});
            task_wait(*this, 1, self);
            restarted_this_frame = false;
            skip = call_cdecl(*this, gva::AnySidePadPressed, self, {kSkipMask});
            if (skip == 1) break;
            ++frame;
            ++shots;
        }
        if (skip == 1) break;
    }

    call(gva::StartScreenEffect, self);
    if (load32(record) != kNoRecord) {
        call_cdecl(*this, gva::SetCameraMode, self, {kEndCamera});
        call_cdecl(*this, gva::FreeCameraRecord, self, {record});
    }
    hide_winner_models(*this, self);
    call(gva::StopAllEffects, self);
    frame_leave();
    ret();
}

// Task body, key 15.
GUEST_FUNCTION(PostMatchScreenTask, 0x0E7F37) {
    constexpr GuestVa self = gva::PostMatchScreenTask;
    call(gva::FinishMatchForMode, self);
    call(gva::OpenPostMatchScreen, self);
    while (call_cdecl(*this, gva::GetFlowChoice, self, {}) == 0) task_wait(*this, 1, self);
    ret();
}
