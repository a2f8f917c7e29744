// The screen layer's entry for one frame, after the render passes: flat 2D render states, the
// quad pool, then the front-end screen or, in a match, the pause watch and at most one in-match
// panel chosen by the game state, the match situation, the timed captions and the options; one
// frame of possession counted; the timed slots and effect list 0; the screen clock advanced and
// the 3D states restored. Each call pushes the routine's own entry as its return address.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/match/match_names.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screen_requests.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/text/text_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)

namespace guest {
namespace {
using namespace screens;

constexpr uint32_t kMatchScreen = 40;
constexpr uint32_t kFirstMatchState = 6, kLastMatchState = 11, kPlayState = 7;
constexpr GuestVa kScreenSlotFlags = 0x34B50C, kScreenEffectsDrawn = 0x34B5CC, kSideMeterDrawn = 0x34E120;
constexpr uint32_t kOverlayLoaded = 2;
constexpr GuestVa kPauseMenuHidden = 0x34E10C, kScorerRecord = 0x34E070, kPauseOwner = 0x34AF9C;
constexpr GuestVa kOptionFlags = 0x389BD4;
constexpr uint32_t kShowSideMeter = 0x100, kShowRadar = 4;
constexpr GuestVa kClockStep = 0x23224C;

// The timed slots' timers; a slot runs while its timer is above the floor (NaN does not).
constexpr GuestVa kSlotTimers = 0x367558, kSlotRunningFloor = 0x2311D8;
constexpr GuestVa slot_timer(uint32_t slot) { return kSlotTimers + 4 * slot; }
// The caption panels by their slot, in the order they take the frame.
constexpr std::pair<uint32_t, GuestVa> kCaptions[] = {{11, gva::DrawMatchCaptionPanel},
                                                       {12, gva::DrawSlot12PlayerCaption},
                                                       {10, gva::DrawSlot10PlayerCaption},
                                                       {13, gva::DrawSlot13PlayerCaption}};

// The shoot-out's period and the situations of its attempts; the situations without a
// scoreboard; the situation of open play, whose frames count as possession.
constexpr uint32_t kShootOutPeriod = 4, kFirstAttemptSituation = 20, kLastAttemptSituation = 22;
constexpr uint32_t kNoBoardSituations[] = {26, 19, 9};
constexpr uint32_t kOpenPlay = 3;
// AddSideStat: the last ball owner's side, the possession counter, one frame.
constexpr uint32_t kLastOwnerSide = static_cast<uint32_t>(-99), kPossessionCounter = 2, kOneFrame = 1;

// The render states: flat 2D before the quad pass (state 20 saved and set between them), the 3D
// ones after the frame's screen drawing (state 20 given back last).
constexpr uint32_t kSavedState = 20;
constexpr std::pair<uint32_t, uint32_t> kFlatStates[] = {{6, 0}, {8, 0}, {10, 5}, {11, 6}, {9, 1}, {2, 3}};
constexpr std::pair<uint32_t, uint32_t> kFlatAfterSave[] = {{20, 1}, {9, 6}};
constexpr std::pair<uint32_t, uint32_t> kDepthStates[] = {{2, 1}, {9, 6}, {11, 6}, {10, 5}, {8, 1}, {6, 1}, {1, 0}};
}  // namespace
}  // namespace guest

// (): one frame of the screen layer.
GUEST_FUNCTION(DrawMatchScreen, 0x0C44EC) {
    using namespace guest;
    constexpr GuestVa self = gva::DrawMatchScreen;
    frame_enter(12);
    const GuestVa state = cpu.ebp - 4, situation = cpu.ebp - 8, saved = cpu.ebp - 12;
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> args = {}) {
        return call_cdecl(*this, va, self, args);
    };
    const auto set_states = [&](const auto& states) {
        for (const auto& [s, v] : states) c(gva::EngSetRenderState, {s, v});
    };
    const auto running = [&](uint32_t slot) {
        fld_f32(slot_timer(slot));
        return (fcomp(K(kSlotRunningFloor)) & kAbove) != 0;
    };
    // The one panel of a frame without the statistics panel, if any.
    const auto draw_panel = [&] {
        for (const auto& [slot, panel] : kCaptions)
            if (running(slot)) return void(c(panel));
        if (load32(kScorerRecord) != 0) return void(c(gva::DrawScorerCaption));
        const uint32_t at = load32(situation);
        if (c(gva::GetMatchPeriod) == kShootOutPeriod && at >= kFirstAttemptSituation && at <= kLastAttemptSituation)
            return void(c(gva::DrawAttemptTallyPanel));
        if (load32(state) != kPlayState) return;
        for (uint32_t s : kNoBoardSituations)
            if (at == s) return;
        if (c(gva::GetMatchPeriod) == kShootOutPeriod) return;
        c(gva::DrawScoreboard);
        if (load32(kOptionFlags) & kShowSideMeter) c(gva::DrawSideMeterPanel);
        if (load32(kOptionFlags) & kShowRadar) {
            store32(quad(0) + kQuadShown, 1);
            c(gva::DrawPitchRadar);
        }
    };

    store32(kScreenEffectsDrawn, 0);
    store32(state, c(gva::GetGameState));
    store32(situation, c(gva::GetMatchSituation));
    store8(kSideMeterDrawn, 0);
    set_states(kFlatStates);
    c(gva::EngGetRenderState, {kSavedState, saved});
    set_states(kFlatAfterSave);
    c(gva::DrawScreenQuads);
    store32(quad(0) + kQuadShown, 0);

    if (load_s32(kCurrentScreen) != static_cast<int32_t>(kMatchScreen)) {
        c(gva::DrawCurrentScreen);
    } else if (load32(state) - kFirstMatchState <= kLastMatchState - kFirstMatchState &&
               (load32(kScreenSlotFlags) & kOverlayLoaded) != 0) {
        c(gva::WatchMatchPads);
        if (c(gva::GetFlowWordH) != 0) c(gva::DrawBlinkingBanner);
        if (load32(kPauseMenuHidden) != 0) c(gva::DrawMatchStatsPanel);
        else draw_panel();
        if (c(gva::GetMatchSituation) == kOpenPlay && load32(kPauseOwner) == 0)
            c(gva::AddSideStat, {kLastOwnerSide, kPossessionCounter, kOneFrame});
    }

    c(gva::UpdateTimedSlots);
    if (load32(kScreenEffectsDrawn) == 0) c(gva::DrawEffectList0);
    fld_f32(kScreenClock);
    fadd(K(kClockStep));
    fstp_f32(kScreenClock);
    set_states(kDepthStates);
    c(gva::EngSetRenderState, {kSavedState, load32(saved)});
    frame_leave();
    ret();
}
