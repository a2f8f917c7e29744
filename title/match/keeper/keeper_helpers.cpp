// The goal-defending player's helpers that the match logic, the match state, the game flow and
// the camera call directly: the ball handed to a player as the phase becomes 14, the other side's
// last player and the cancelling of its move, and a state chosen by the distance between two
// players. Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/player_record.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace player_record;

namespace guest {
namespace {
constexpr uint32_t kHandOverPhase = 14, kHandOverAction = 11, kNoMove = 0xFFFFFFFF;
constexpr uint32_t kLastOfSide0 = 10, kLastOfSide1 = 21;
// Nearer than kNearDistance the near state; otherwise an even draw between the other two.
constexpr GuestVa kNearDistance = 0x23251C;
constexpr uint32_t kNearState = 514, kStateA = 515, kStateB = 516;
}  // namespace
}  // namespace guest

// (player): the player owns the ball, the phase becomes 14, the ball action 11 runs for him and
// every player's mode follows the new owner's side, in this order.
GUEST_FUNCTION(TakeBallInPhase14, 0x0F03C6) {
    constexpr GuestVa self = gva::TakeBallInPhase14;
    frame_enter();
    call_cdecl(*this, gva::SetBallOwner, self, {arg32(0)});
    call_cdecl(*this, gva::SetMatchPhase, self, {kHandOverPhase});
    call_cdecl(*this, gva::ApplyBallAction, self, {arg32(0), kHandOverAction, kNoMove});
    call_cdecl(*this, gva::SetModesByOwnerSide, self);
    frame_leave();
    ret();
}

// (side): eax = the record of player 10 for any non-zero side, of player 21 for side 0: given a
// player's own side, the last player of the other.
GUEST_FUNCTION(GetOpposingLastPlayer, 0x0F05B6) {
    constexpr GuestVa self = gva::GetOpposingLastPlayer;
    frame_enter();
    call_cdecl(*this, gva::GetPlayer, self, {arg32(0) != 0 ? kLastOfSide0 : kLastOfSide1});
    frame_leave();
    ret();
}

// (): with a player in match slot 7, the other side's last player drops his move: +720 and +724
// to -1, +704 and +712 cleared. Nothing while the slot (or that player) is missing.
GUEST_FUNCTION(ResetOpposingLastPlayerMove, 0x0F05D7) {
    constexpr GuestVa self = gva::ResetOpposingLastPlayerMove;
    frame_enter(8);
    const GuestVa slot7 = cpu.ebp - 4, last = cpu.ebp - 8;
    store32(slot7, call_cdecl(*this, gva::GetMatchSlot7Player, self));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(slot7)}) != 0) {
        store32(last, call_cdecl(*this, gva::GetOpposingLastPlayer, self, {load32(load32(slot7) + kSide)}));
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(last)}) != 0) {
            store32(load32(last) + kPlanDetail, kNoMove);
            store32(load32(last) + kPlan724, kNoMove);
            call_cdecl(*this, gva::ClearPlayerFields704And712, self, {load32(last)});
        }
    }
    frame_leave();
    ret();
}

// (player, other): the near state when the distance-table entry (other's row, player's column)
// lies strictly below the near distance; otherwise RandomBelow(100) below 50 gives the first of
// the other two states, else the second.
GUEST_FUNCTION(PickNearOrRandomState, 0x0F0644) {
    constexpr GuestVa self = gva::PickNearOrRandomState;
    frame_enter();
    call_cdecl(*this, gva::PlayerDistance, self, {arg32(1), arg32(0)});
    uint32_t state = kNearState;
    if (!(fcomp(K(kNearDistance)) & kBelow))
        state = call_cdecl(*this, gva::RandomBelow, self, {100}) < 50 ? kStateA : kStateB;
    call_cdecl(*this, gva::SetPlayerState, self, {arg32(0), state, 0, 0, 1});
    frame_leave();
    ret();
}
