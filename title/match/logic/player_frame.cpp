// The once-a-frame update of a player record, where a pad reaches a player: the last frame's
// sticks and buttons kept, the pad sampled into the record, a pad's press cycling its side's
// setting, a player no pad drives handed to the situation's action or to its side's entry, the
// timers and the timed flag, the taps and the speed boost of the first button role, the stamina,
// and last the handler of the player's mode. Outside open play (game states 7, 8 and 10) only the
// copies and the mode handler run. Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/input/input_names.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"

// The pad's two stick directions, named by no header of the input family.
GUEST_EXTERN(PadGetRightStickAngle, 0x01982E)
GUEST_EXTERN(PadGetLeftStickAngle, 0x01967D)

// Routines of families beside this one: the situation action of the official, the team records'
// rated value.
GUEST_EXTERN(UpdateExtraPlayer, 0x12EFC6)
GUEST_EXTERN(TeamStatFactor2, 0x15B0D1)

// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(StartSideEffect, 0x0C371E)

using namespace player_record;
using namespace logic_fields;

namespace guest {
namespace {
// The mode handlers by mode word, each taking the record: a table of the title's data.
constexpr GuestVa kModeHandlers = 0x290AE8;
// The screen flag that shows a changed side setting.
constexpr GuestVa kShowSettingFlag = 0x34E120;
constexpr uint32_t kStateOpenPlay = 7, kStatePaused = 8, kStateReplay = 10;
// The pad's raw codes that raise and lower the side setting, and the settings 0..3.
constexpr uint32_t kRaiseSetting = 1024, kLowerSetting = 2048;
constexpr int32_t kSettingCount = 4;
constexpr uint32_t kSettingEffect = 121;
constexpr uint32_t kActiveExtra = 256, kExtraIndex = 22, kSituationNoStamina = 26;
// A new tap within this many frames of the last one counts on; later it starts again.
constexpr int32_t kTapWindow = 26;
// The stamina rates (base, scale) of TeamStatFactor2: the lone pad's drain, the other drain, the
// recovery; and the stamina below which the boost ends.
constexpr uint32_t kLoneDrainBase = 0xBEAAAAAB /* -0.33333334 */, kDrainBase = 0xBF000000 /* -0.5 */,
                   kDrainScale = 0x3DCCCCCD /* 0.1 */, kRecoverBase = 0x3E147AE1 /* 0.145 */,
                   kRecoverScale = 0x3D4CCCCD /* 0.05 */, kBoostFloor = 0x41200000 /* 10.0 */;

// The pad number the pad routines take: the low byte of the pad word.
uint32_t pad_of(GuestVa player) { return load32(player + kPad) & 0xFF; }

// setter(player, stick(pad)): the stick's direction from st(0) pushed as the float argument.
void store_stick(Routine& rt, GuestVa stick, GuestVa setter, GuestVa player, GuestVa self) {
    call_cdecl(rt, stick, self, {pad_of(player)});
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(player);
    rt.call(setter, self);
    pop_args(8);
}

// The pad's press of the previous frame raises or lowers its side's setting, shown on screen
// while the screen asks for it, else its effect stopped.
void cycle_side_setting(Routine& rt, GuestVa player, GuestVa self) {
    int32_t index;
    if (call_cdecl(rt, gva::PlayerButtonTestA, self, {player, kRaiseSetting}) != 0) {
        index = static_cast<int32_t>(call_cdecl(rt, gva::GetMatchSideWord04, self, {load32(player + kSide)})) + 1;
        if (index == kSettingCount) index = 0;
    } else if (call_cdecl(rt, gva::PlayerButtonTestA, self, {player, kLowerSetting}) != 0) {
        index = static_cast<int32_t>(call_cdecl(rt, gva::GetMatchSideWord04, self, {load32(player + kSide)})) - 1;
        if (index == -1) index = kSettingCount - 1;
    } else {
        return;
    }
    call_cdecl(rt, gva::SetSideFormation, self, {load32(player + kSide), static_cast<uint32_t>(index)});
    if (load8(kShowSettingFlag) != 0) {
        call_cdecl(rt, gva::StartSideEffect, self, {load32(player + kSide)});
    } else {
        const uint32_t effect = call_cdecl(rt, gva::IsValidEffectId, self, {kSettingEffect});
        if (effect != 0) call_cdecl(rt, gva::StopEffect, self, {effect});
    }
}

// A countdown word lowered while above 0.
void count_down(GuestVa word) {
    if (static_cast<int32_t>(load32(word)) > 0) store32(word, load32(word) - 1);
}
}  // namespace
}  // namespace guest

// (player): one frame of the record's input, timers and stamina, then its mode's handler.
GUEST_FUNCTION(UpdatePlayerFrame, 0x0CB16A) {
    constexpr GuestVa self = gva::UpdatePlayerFrame;
    frame_enter(8);
    const GuestVa state = cpu.ebp - 4, rate = cpu.ebp - 8;
    auto player = [&] { return arg32(0); };
    auto role0 = [] { return load32(kButtonRoles); };
    auto controlled = [&] { return call_cdecl(*this, gva::PlayerIsControlled, self, {player()}) != 0; };
    auto test2 = [&](uint32_t mask) { return call_cdecl(*this, gva::ObjTestFlags2, self, {player(), mask}) != 0; };

    store32(state, call_cdecl(*this, gva::GetGameState, self));
    call_cdecl(*this, gva::GetMatchSituation, self);
    store32(player() + kValueE, load32(player() + kMarkD));
    store32(player() + kMarkB, load32(player() + kMoveHeading));
    store32(player() + kPadPrevious, load32(player() + kPadHeld));
    const uint32_t s = load32(state);
    if (s == guest::kStateOpenPlay || s == guest::kStatePaused || s == guest::kStateReplay) {
        // The pad into the record, or the player to its situation's or side's code.
        if (controlled()) {
            call_cdecl(*this, gva::SetPlayerPadWord744, self,
                       {player(), call_cdecl(*this, gva::PadGetButtonMask, self, {guest::pad_of(player())})});
            guest::store_stick(*this, gva::PadGetRightStickAngle, gva::SetPlayerF532, player(), self);
            if (call_cdecl(*this, gva::IsPlayerField696Set, self, {player()}) != 0)
                guest::store_stick(*this, gva::PadGetLeftStickAngle, gva::SetPlayerF528, player(), self);
            else
                guest::store_stick(*this, gva::PadGetLeftStickAngle, gva::SetPlayerF520, player(), self);
            guest::cycle_side_setting(*this, player(), self);
        } else {
            const uint32_t active = load32(player() + kActive);
            if (active == 0) {
                call_cdecl(*this, gva::RunSituationAction, self, {player()});
            } else if (active == guest::kActiveExtra) {
                call_cdecl(*this, gva::UpdateExtraPlayer, self, {player()});
            } else {
                if (load32(player() + kSide) == 0) call_cdecl(*this, gva::RunSideEntry, self, {load32(player() + kOwnIndex)});
                if (load32(player() + kSide) == 1) call_cdecl(*this, gva::RunSideEntry, self, {load32(player() + kOwnIndex)});
            }
        }

        // The timers and the buttons' new presses.
        guest::count_down(player() + kCountdown700);
        store32(player() + kPadPressed, load32(player() + kPadHeld) & ~load32(player() + kPadPrevious));
        call_cdecl(*this, gva::GetPlayerF524, self, {player()});
        cpu.esp -= 4;
        fstp_f32(cpu.esp);
        push32(player());
        call(gva::PlayerF520Equals, self);
        pop_args(8);
        if (cpu.eax != 0)
            store32(player() + kSameHeadingFrames, load32(player() + kSameHeadingFrames) + 1);
        else
            store32(player() + kSameHeadingFrames, 0);
        guest::count_down(player() + kInputLock);
        guest::count_down(player() + kCountdown732);

        // The timed flag runs out into move mode 1.
        if (call_cdecl(*this, gva::ObjTestFlags, self, {player(), kTimedFlag}) != 0 && !test2(kBusyFlag2)) {
            guest::count_down(player() + kTimedCount);
            if (static_cast<int32_t>(load32(player() + kTimedCount)) <= 0) {
                call_cdecl(*this, gva::ObjClearFlags, self, {player(), kTimedFlag});
                store32(player() + kSteerMode, 1);
            }
        }

        // The taps of the first button role.
        if (!test2(kBusyFlag2) && controlled()) {
            if (call_cdecl(*this, gva::PlayerButtonTestA, self, {player(), role0()}) != 0) {
                if (static_cast<int32_t>(load32(player() + kTapFrames)) >= guest::kTapWindow)
                    store32(player() + kTapCount, 1);
                else
                    store32(player() + kTapCount, load32(player() + kTapCount) + 1);
                store32(player() + kTapFrames, 0);
            } else {
                store32(player() + kTapFrames, load32(player() + kTapFrames) + 1);
            }
        } else {
            store32(player() + kTapCount, 0);
        }

        // The speed boost and the stamina, for the players of the two sides outside a hand-over
        // and situation 26.
        if (call_cdecl(*this, gva::IsPlayerField696Set, self, {player()}) == 0 &&
            static_cast<int32_t>(load32(player() + kOwnIndex)) < static_cast<int32_t>(guest::kExtraIndex) &&
            call_cdecl(*this, gva::GetMatchSituation, self) != guest::kSituationNoStamina) {
            if (call_cdecl(*this, gva::PlayerButtonTestA, self, {player(), role0()}) != 0 && !test2(kBoostFlag2)) {
                call_cdecl(*this, gva::ObjSetFlags2, self, {player(), kBoostFlag2});
            } else if (call_cdecl(*this, gva::PlayerButtonTestB, self, {player(), role0()}) == 0 && test2(kBoostFlag2)) {
                call_cdecl(*this, gva::ObjClearFlags2, self, {player(), kBoostFlag2});
            }
            const uint32_t team = call_cdecl(*this, gva::GetSideTeamId, self, {load32(player() + kSide)});
            const bool drains =
                (controlled() || call_cdecl(*this, gva::GetBallOwnerPlayer, self) == player()) &&
                (call_cdecl(*this, gva::PlayerButtonTestB, self, {player(), role0()}) != 0 ||
                 call_cdecl(*this, gva::ObjTestFlags, self, {player(), kDrainFlag}) != 0);
            if (drains) {
                const bool lone = controlled() &&
                                  call_cdecl(*this, gva::CountControlledSidePlayers, self,
                                             {load32(player() + kSide) == 0 ? 1u : 0u}) == 0 &&
                                  static_cast<int32_t>(call_cdecl(*this, gva::GetMatchSideWord20, self,
                                                                  {load32(player() + kSide)})) <= 1;
                if (lone)
                    call_cdecl(*this, gva::TeamStatFactor2, self, {team, guest::kLoneDrainBase, guest::kDrainScale});
                else
                    call_cdecl(*this, gva::TeamStatFactor2, self, {team, guest::kDrainBase, guest::kDrainScale});
            } else {
                call_cdecl(*this, gva::TeamStatFactor2, self, {team, guest::kRecoverBase, guest::kRecoverScale});
            }
            fstp_f32(rate);
            call_cdecl(*this, gva::AddPlayerField544, self, {player(), load32(rate)});
            if (call_cdecl(*this, gva::PlayerField544AtLeast, self, {player(), guest::kBoostFloor}) == 0)
                call_cdecl(*this, gva::ObjClearFlags2, self, {player(), kBoostFlag2});
        }
    }

    // The mode's handler, by the mode word with no bound: the table holds an entry for each mode.
    call_cdecl_indirect(*this, load32(guest::kModeHandlers + 4 * load32(player() + kMode)), self, {player()});
    frame_leave();
    ret();
}
