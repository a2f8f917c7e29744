// The decision events: at a chosen moment of an animation the player goes back to the decision
// code. Five ask a move picker for the next move, with the player of match slot 3 as the other
// record where the picker takes one; two ask the player decision routines for the next state by
// whether the player's side attacks, one of them first setting an inactive player's marks and
// handing him to the move mode. None reads a parameter word; each returns 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetAttackingSide, 0x0EA168)

using namespace player_record;
using guest::anim_event::leave_zero;

namespace guest {
namespace {
// picker(record, the player of match slot 3 or 0).
void pick_with_slot3(Routine& rt, GuestVa picker, GuestVa self) {
    const GuestVa p = anim_event::owner(rt, self);
    const GuestVa q = call_cdecl(rt, gva::GetPlayer, self, {call_cdecl(rt, gva::GetMatchSlot3, self)});
    call_cdecl(rt, picker, self, {p, q});
}

// The attacking side's player decides with DecidePlayerState, any other with DecideDefenderState.
void side_decision(Routine& rt, GuestVa p, GuestVa self) {
    const uint32_t side = call_cdecl(rt, gva::GetPlayerSide, self, {p});
    if (call_cdecl(rt, gva::GetAttackingSide, self) == side) call_cdecl(rt, gva::DecidePlayerState, self, {p});
    else call_cdecl(rt, gva::DecideDefenderState, self, {p});
}
}  // namespace
}  // namespace guest

// Events 202 and 203 are two routines of one behaviour, as are 204 and 206. The picker toward a
// computed point makes no choice without the slot-3 player; the one by the second heading's sector
// makes none either.
GUEST_FUNCTION(OnAnimEvent202, 0x08BAD1) {
    frame_enter();
    guest::pick_with_slot3(*this, gva::PickMoveTowardComputedPoint, gva::OnAnimEvent202);
    leave_zero();
}
GUEST_FUNCTION(OnAnimEvent203, 0x08BB39) {
    frame_enter();
    guest::pick_with_slot3(*this, gva::PickMoveTowardComputedPoint, gva::OnAnimEvent203);
    leave_zero();
}
GUEST_FUNCTION(OnAnimEvent204, 0x08BB6D) {
    frame_enter();
    guest::pick_with_slot3(*this, gva::PickMoveByAltSector, gva::OnAnimEvent204);
    leave_zero();
}
GUEST_FUNCTION(OnAnimEvent206, 0x08BB05) {
    frame_enter();
    guest::pick_with_slot3(*this, gva::PickMoveByAltSector, gva::OnAnimEvent206);
    leave_zero();
}

// PickMoveTowardGoal(record).
GUEST_FUNCTION(OnAnimEvent205, 0x08BBA1) {
    constexpr GuestVa self = gva::OnAnimEvent205;
    frame_enter();
    call_cdecl(*this, gva::PickMoveTowardGoal, self, {guest::anim_event::owner(*this, self)});
    leave_zero();
}

// The side decision, whatever the player's active word.
GUEST_FUNCTION(OnAnimEvent199, 0x08D205) {
    constexpr GuestVa self = gva::OnAnimEvent199;
    frame_enter();
    guest::side_decision(*this, guest::anim_event::owner(*this, self), self);
    leave_zero();
}

// An inactive player: steering mode 0, marks A and B -999.0 (stored as bits), then the move mode;
// an active one takes the side decision.
GUEST_FUNCTION(OnAnimEvent179, 0x08D174) {
    constexpr GuestVa self = gva::OnAnimEvent179;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    if (call_cdecl(*this, gva::PlayerInactive, self, {p}) != 0) {
        store32(p + kSteerMode, 0);
        store32(p + kMoveHeading, kNoAngleBits);
        store32(p + kMarkB, kNoAngleBits);
        call_cdecl(*this, gva::ApplyPlayerMoveMode, self, {p});
    } else {
        guest::side_decision(*this, p, self);
    }
    leave_zero();
}
