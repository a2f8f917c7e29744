// The per-player side step and the role of a side entry: every player that no pad drives gets,
// once a frame, its entry's timers counted, the routine of the entry's role run, and the entry's
// heading and buttons handed over where a pad would put its input; the role arbiter settles on
// whom the play centres (the focus) and whom the entry is concerned with (the target) and moves
// the entry between its own-side and other-side roles; the heading turns the entry's target
// point into a ground angle. Each call inside a routine pushes the routine's own entry as its
// return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace guest {
namespace {
using namespace match_side;

constexpr uint32_t kNoHeadingBits = player_record::kNoAngleBits;
constexpr uint32_t kNoPlayer = 0xFFFFFFFF;
// The bits of the player's second flag word that keep the side logic off him.
constexpr uint32_t kGateBits[3] = {8, 128, 1024};
// The task kinds that steer the hand-over of the entry's results.
constexpr uint32_t kKindSecondHeading = 15, kKindButtonsA = 16, kKindButtonsB = 17, kKindBoth = 18;

// The role switch: the title's table of case labels by role 0..6 and the labels it holds.
constexpr GuestVa kRoleCases = 0x0894E7;
constexpr GuestVa kCaseDecide = 0x089330, kCaseTaskA = 0x089342, kCaseTaskB = 0x089354, kCaseRoot = 0x089366,
                  kCaseMarker = 0x089378, kCaseZone = 0x08938A, kCaseNothing = 0x08939A;
constexpr uint32_t kLastRole = 6;

// The role arbiter's three choices. They lie in the title's code at addresses no one has
// given; these tables stand for them, each in this one place, so the title's own replaces it by
// one change. Situations 3..25: the open play of situations 8 and 10 is judged by the match
// phase, the four situations in which the ball owner is the focus whatever the phase (7, 13,
// 14, 17) take the owner, situation 3 (a set piece whose taker keeps his input) leaves only the
// owner's own entry at work, every other situation resets the entry.
enum class SituationAction : uint8_t { kByPhase, kOwner, kOwnerOnly, kReset };
constexpr SituationAction kSituationActions[23] = {
    SituationAction::kOwnerOnly,  // 3
    SituationAction::kReset,   SituationAction::kReset,   SituationAction::kReset,    // 4-6
    SituationAction::kOwner,                                                            // 7
    SituationAction::kByPhase, SituationAction::kReset,   SituationAction::kByPhase,  // 8-10
    SituationAction::kReset,   SituationAction::kReset,                               // 11-12
    SituationAction::kOwner,   SituationAction::kOwner,                               // 13-14
    SituationAction::kReset,   SituationAction::kReset,                               // 15-16
    SituationAction::kOwner,                                                            // 17
    SituationAction::kReset,   SituationAction::kReset,   SituationAction::kReset,    // 18-20
    SituationAction::kReset,   SituationAction::kReset,   SituationAction::kReset,    // 21-23
    SituationAction::kReset,   SituationAction::kReset,                               // 24-25
};
// Phases 2..14: the ball in play centres on its owner; a ball in flight on the player who played
// it, with the target the side's player nearest where it goes (phase 3); the receiver of slot 3
// (phase 4) and the player of slot 7 (phase 5) in the phases that name them; phase 6 stops the
// side logic.
enum class PhaseAction : uint8_t { kOwner, kFlight, kSlot7, kSlot3, kClear };
constexpr PhaseAction kPhaseActions[13] = {
    PhaseAction::kOwner, PhaseAction::kFlight, PhaseAction::kSlot3, PhaseAction::kSlot7,  // 2-5
    PhaseAction::kClear,                                                                  // 6
    PhaseAction::kOwner, PhaseAction::kOwner,  PhaseAction::kOwner, PhaseAction::kOwner,  // 7-10
    PhaseAction::kOwner, PhaseAction::kOwner,  PhaseAction::kOwner, PhaseAction::kOwner,  // 11-14
};
// Roles 0..6: each of rules B, C and D leaves one kind of entry alone, the kind that roles 1, 3
// and 6 name; the other roles take rule A.
enum class RoleRule : uint8_t { kA, kB, kC, kD };
constexpr RoleRule kRoleRules[7] = {RoleRule::kA, RoleRule::kB, RoleRule::kA, RoleRule::kC,
                                    RoleRule::kA, RoleRule::kA, RoleRule::kD};
// The ball modes whose target is taken toward the ball's flight target.
constexpr uint32_t kModeFlightA = 14, kModeFlightB = 8;

// The player of the entry's index, fetched afresh (each store of the hand-over does so).
uint32_t entry_player(Routine& rt, GuestVa entry, GuestVa self) {
    return call_cdecl(rt, gva::GetPlayer, self, {load32(entry + kEntryPlayer)});
}
void set_player_word(Routine& rt, GuestVa setter, GuestVa entry, uint32_t value, GuestVa self) {
    call_cdecl(rt, setter, self, {entry_player(rt, entry, self), value});
}
}  // namespace
}  // namespace guest

using namespace match_side;

// (player index): one frame of the side logic for a player no pad drives: the entry's timers,
// its role's routine, and its heading and buttons handed to the player's input fields. An index
// whose side (0 up to 10, signed, else 1) has no entry for it does nothing.
GUEST_FUNCTION(RunSideEntry, 0x0891C9) {
    constexpr GuestVa self = gva::RunSideEntry;
    frame_enter(8);
    const GuestVa side = cpu.ebp - 4, entry = cpu.ebp - 8;
    store32(side, load32(player_side_word(arg32(0))));
    store32(entry, call_cdecl(*this, gva::FindSideEntry, self, {arg32(0), load32(side)}));
    if (load32(entry) == 0) {
        frame_leave();
        return ret();
    }
    auto e = [&] { return load32(entry); };
    if (static_cast<int32_t>(load32(e() + kEntryTimer112)) > 0) store32(e() + kEntryTimer112, load32(e() + kEntryTimer112) - 1);
    const GuestVa player = entry_player(*this, e(), self);
    bool gated = false;
    for (uint32_t bits : kGateBits) {
        if (call_cdecl(*this, gva::ObjTestFlags2, self, {player, bits}) != 0) {
            gated = true;
            break;
        }
    }
    if (gated) {
        if (static_cast<int32_t>(load32(e() + kEntryHoldTimer)) > 0) store32(e() + kEntryHoldTimer, load32(e() + kEntryHoldTimer) - 1);
        store32(e() + kEntryHeading, kNoHeadingBits);
        store32(e() + kEntryButtons, 0);
        if (call_cdecl(*this, gva::GetMatchSituation, self) != 3) {
            set_player_word(*this, gva::SetPlayerF520, e(), kNoHeadingBits, self);
            set_player_word(*this, gva::SetPlayerF532, e(), kNoHeadingBits, self);
            set_player_word(*this, gva::SetPlayerPadWord744, e(), 0, self);
        }
        frame_leave();
        return ret();
    }
    const uint32_t role = load32(e() + kEntryRole);
    if (role <= kLastRole) {
        GuestVa routine = 0;
        switch (const GuestVa label = jump_table_entry(kRoleCases, role)) {
            case kCaseDecide: routine = gva::DecideSideEntryRole; break;
            case kCaseTaskA: routine = gva::DecideEntryTaskA; break;
            case kCaseTaskB: routine = gva::DecideEntryTaskB; break;
            case kCaseRoot: routine = gva::DecisionRoot; break;
            case kCaseMarker: routine = gva::MarkerEntryStep; break;
            case kCaseZone: routine = gva::ZoneEntryStep; break;
            case kCaseNothing: break;
            default:
                frame_leave();
                return jump_indirect(label);
        }
        if (routine != 0) call_cdecl(*this, routine, self, {e(), load32(side)});
    }
    const uint32_t kind = load32(e() + kEntryTask);
    if (call_cdecl(*this, gva::IsPlayerField696Set, self, {entry_player(*this, e(), self)}) != 0) {
        if (kind == kKindButtonsA || kind == kKindButtonsB) {
            set_player_word(*this, gva::SetPlayerPadWord744, e(), load32(e() + kEntryButtons), self);
        } else if (kind == kKindBoth) {
            set_player_word(*this, gva::SetPlayerF532, e(), load32(e() + kEntryHeading), self);
            set_player_word(*this, gva::SetPlayerPadWord744, e(), load32(e() + kEntryButtons), self);
        } else {
            set_player_word(*this, gva::SetPlayerPadWord744, e(), 0, self);
        }
    } else {
        if (kind == kKindSecondHeading) {
            set_player_word(*this, gva::SetPlayerF532, e(), load32(e() + kEntryHeading), self);
        } else {
            set_player_word(*this, gva::SetPlayerF520, e(), load32(e() + kEntryHeading), self);
            set_player_word(*this, gva::SetPlayerF532, e(), kNoHeadingBits, self);
        }
        set_player_word(*this, gva::SetPlayerPadWord744, e(), load32(e() + kEntryButtons), self);
    }
    frame_leave();
    ret();
}

// (entry, side): the entry's heading toward its target point on the ground.
GUEST_FUNCTION(UpdateEntryHeading, 0x088CF2) {
    constexpr GuestVa self = gva::UpdateEntryHeading;
    frame_enter(16);
    const GuestVa d = cpu.ebp - 16;
    const GuestVa player = entry_player(*this, arg32(0), self);
    call_cdecl(*this, gva::Vec3Sub, self,
               {d, arg32(0) + kEntryTargetPoint, call_cdecl(*this, gva::PlayerPositionAddr, self, {player})});
    call_cdecl(*this, gva::Vec3AngleXZ, self, {d});
    fstp_f32(arg32(0) + kEntryHeading);
    frame_leave();
    ret();
}

// (entry, side): eax 1 when the entry was reset or its role changed, else 0. The focus and the
// target come from the match situation and phase; the role moves to 1 (the entry's player is
// the target), 3 (the focus is on the entry's side) or 6 (it is on the other side) by the rule
// of the present role, and the target is set last, its per-target words restarted when it
// changes.
GUEST_FUNCTION(DecideSideEntryRole, 0x088D3C) {
    constexpr GuestVa self = gva::DecideSideEntryRole;
    frame_enter(24);
    const GuestVa phase = cpu.ebp - 4, situation = cpu.ebp - 8, focus = cpu.ebp - 12, target = cpu.ebp - 16,
                  changed = cpu.ebp - 20, focus_side = cpu.ebp - 24;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(situation, call_cdecl(*this, gva::GetMatchSituation, self));
    store32(focus, kNoPlayer);
    store32(target, kNoPlayer);
    store32(changed, 0);
    auto owner = [&] {
        store32(focus, call_cdecl(*this, gva::GetBallOwner, self));
        store32(target, load32(focus));
    };
    auto reset = [&] {
        store32(entry() + kEntryRole, 0);
        store32(entry() + kEntryTask, 0);
        store32(entry() + kEntryHoldTimer, 0);
        store32(entry() + kEntryHeading, kNoHeadingBits);
        store32(entry() + kEntryButtons, 0);
        store32(changed, 1);
    };
    const uint32_t s = load32(situation) - 3;
    const SituationAction action = s > 22 ? SituationAction::kReset : kSituationActions[s];
    if (action == SituationAction::kByPhase) {
        const uint32_t p = load32(phase) - 2;
        switch (p > 12 ? PhaseAction::kClear : kPhaseActions[p]) {
            case PhaseAction::kOwner:
                owner();
                break;
            case PhaseAction::kFlight: {
                store32(focus, call_cdecl(*this, gva::GetPrevBallOwner, self));
                const uint32_t mode = call_cdecl(*this, gva::GetBallMode, self);
                if (mode == kModeFlightA || mode == kModeFlightB)
                    store32(target, call_cdecl(*this, gva::NearestSidePlayerToPoint, self,
                                               {call_cdecl(*this, gva::GetBallVec6, self), side(), 0}));
                else
                    store32(target, call_cdecl(*this, gva::NearestSidePlayerToPoint, self,
                                               {call_cdecl(*this, gva::GetBallState, self), side(), 1}));
                break;
            }
            case PhaseAction::kSlot7:
                store32(focus, call_cdecl(*this, gva::GetMatchSlot7, self));
                store32(target, load32(focus));
                break;
            case PhaseAction::kSlot3:
                store32(focus, call_cdecl(*this, gva::GetMatchSlot3, self));
                store32(target, load32(focus));
                break;
            case PhaseAction::kClear:
                store32(entry() + kEntryRole, 0);
                store32(entry() + kEntryHeading, kNoHeadingBits);
                store32(entry() + kEntryButtons, 0);
                break;
        }
    } else if (action == SituationAction::kOwner) {
        owner();
    } else if (action == SituationAction::kOwnerOnly) {
        owner();
        if (load32(entry() + kEntryPlayer) != load32(target)) reset();
    } else {
        reset();
    }
    if (load32(changed) == 1) {
        cpu.eax = 1;
        frame_leave();
        return ret();
    }
    if (call_cdecl(*this, gva::IsValidPlayerIndex, self, {load32(focus)}) == 0 ||
        call_cdecl(*this, gva::IsValidPlayerIndex, self, {load32(target)}) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(focus_side, static_cast<int32_t>(load32(focus)) < 11 ? 0 : 11);
    if (call_cdecl(*this, gva::PlayerIsControlled, self, {call_cdecl(*this, gva::GetPlayer, self, {load32(target)})}) != 0) {
        const GuestVa s_side = load32(load32(focus_side) == 11 ? kSide1 : kSide0);
        const GuestVa own = call_cdecl(*this, gva::FindSideEntry, self, {load32(target), s_side});
        if (own != 0) store32(own + kEntryTarget, load32(target));
    }
    const uint32_t role = load32(entry() + kEntryRole);
    if (role <= kLastRole) {
        const bool own_side = load32(side() + kSideFirstPlayer) == load32(focus_side);
        const bool is_target = load32(entry() + kEntryPlayer) == load32(target);
        auto assign = [&](uint32_t new_role, bool clear_heading, bool clear_target_words) {
            store32(entry() + kEntryRole, new_role);
            store32(entry() + kEntryTask, 0);
            store32(entry() + kEntryHoldTimer, 0);
            if (clear_heading) store32(entry() + kEntryHeading, kNoHeadingBits);
            store32(entry() + kEntryButtons, 0);
            if (clear_target_words) {
                store32(entry() + kEntryWord116, 0);
                store32(entry() + kEntryTargetCount, 0);
            }
            store32(changed, 1);
        };
        switch (kRoleRules[role]) {
            case RoleRule::kA:
                assign(own_side ? 3 : 6, true, false);
                break;
            case RoleRule::kB:
                if (!own_side) assign(6, false, false);
                else if (!is_target) assign(3, false, false);
                break;
            case RoleRule::kC:
                if (!own_side) assign(6, false, false);
                else if (is_target) assign(1, false, true);
                break;
            case RoleRule::kD:
                if (own_side) assign(is_target ? 1 : 3, false, true);
                break;
        }
    }
    // The target, set after every role update (and with a role above 6 too).
    if (load32(target) != load32(entry() + kEntryTarget)) {
        store32(entry() + kEntryTargetWord, 0);
        store32(entry() + kEntryTimer112, 0);
        store32(entry() + kEntryTargetCount, 0);
    }
    store32(entry() + kEntryTarget, load32(target));
    cpu.eax = load32(changed);
    frame_leave();
    ret();
}
