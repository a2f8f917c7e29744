// The operations of the match-state block that do more than move one word: the match phase with
// its tick count, the ball owner that keeps the last and previous owners and the possession count
// in step, the player-slot setters (two of which move marker 2 onto the slot-3 player), the
// possession test, the ball and game flag words, and the point below the ball. Each reads and
// writes the block at its fixed addresses on a standard frame; a player argument is a record
// whose word +0 is its index, read without a test unless the routine says otherwise. Every call
// inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/effects/marker_names.h"
#include "title/match/accessor_steps.h"
#include "title/match/block_access.h"
#include "title/match/players/players_names.h"
#include "title/match/state/ball_state_steps.h"
#include "title/match/state/match_block.h"
#include "title/match/state/owner_steps.h"
#include "title/match/state/state_names.h"

namespace guest {
namespace {
using namespace match_block;

// The game flag word of the flow block, and the title float the lowered ball position is
// lowered by.
constexpr GuestVa kGameFlags = 0x294264, kBallLowering = 0x231210;

// slot := the index of the record, or -1 for 0 (a null test only, no record test).
void store_index_or_none(GuestVa slot, GuestVa record) {
    if (record != 0)
        store32(slot, load32(record));
    else
        store32(slot, kNoPlayer);
}

// (player or 0): the slot as above, then marker record 2 reset onto the player of slot 3 (read
// again after the store).
void set_marked_slot(Routine& rt, GuestVa slot, GuestVa self) {
    frame_enter();
    store_index_or_none(slot, arg32(0));
    call_cdecl(rt, gva::ResetMarker2, self, {load32(kMatchSlot3)});
    frame_leave();
    ret();
}

// (player): the slot := word +0 of the record (no null test).
void set_slot_from_record(GuestVa slot) {
    frame_enter();
    store32(slot, load32(arg32(0)));
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

using namespace match_block;
using namespace guest::block_access;

// (value): the possession count := value; eax = value.
GUEST_FUNCTION(SetPossessionTicks, 0x097B11) { set_word(kPossessionTicks); }
GUEST_FUNCTION(GetPossessionTicks, 0x097B1E) { get_word(kPossessionTicks); }

// (n): 1 when the possession count is above n (signed), else 0.
GUEST_FUNCTION(PossessionTicksAbove, 0x097B28) {
    frame_enter();
    cpu.eax = static_cast<int32_t>(load32(kPossessionTicks)) > static_cast<int32_t>(arg32(0)) ? 1 : 0;
    frame_leave();
    ret();
}

// (mask): the flag word loses the mask's bits; eax is left holding the complement of the mask.
GUEST_FUNCTION(ClearBallFlags, 0x097B62) {
    frame_enter();
    cpu.eax = ~arg32(0);
    store32(kBallFlags, load32(kBallFlags) & cpu.eax);
    frame_leave();
    ret();
}

// (mask): the flag word gains the mask's bits; eax = the new flag word.
GUEST_FUNCTION(SetBallFlags, 0x097B7A) {
    frame_enter();
    cpu.eax = load32(kBallFlags) | arg32(0);
    store32(kBallFlags, cpu.eax);
    frame_leave();
    ret();
}

// (mask): eax = the flag word AND mask, not reduced to 0 or 1.
GUEST_FUNCTION(TestBallFlags, 0x097B8C) { test_ball_flags_steps(*this); }

// (): the four words of the ball position copied below the block, the copy's y lowered by the
// title's float; eax = the copy's address.
GUEST_FUNCTION(GetLoweredBallPos, 0x097BE3) {
    frame_enter();
    for (uint32_t i = 0; i < 4; ++i) store32(kLoweredBallPos + 4 * i, load32(kVec0 + 4 * i));
    fld_f32(kLoweredBallPos + 4);
    fsub(K(kBallLowering));
    fstp_f32(kLoweredBallPos + 4);
    cpu.eax = kLoweredBallPos;
    frame_leave();
    ret();
}

GUEST_FUNCTION(SetMatchSlot7, 0x097D18) { set_slot_from_record(kMatchSlot7); }
GUEST_FUNCTION(SetMatchSlot6, 0x097D28) { set_slot_from_record(kMatchSlot6); }

// (phase): the phase becomes the previous one and phase the current; only a real change
// restarts the phase tick count. eax = the match phase word.
GUEST_FUNCTION(SetMatchPhase, 0x097D38) {
    frame_enter();
    store32(kPrevMatchPhase, load32(kMatchPhase));
    store32(kMatchPhase, arg32(0));
    if (load32(kMatchPhase) != load32(kPrevMatchPhase))
        call_cdecl(*this, gva::SetPhaseChangeStamp, gva::SetMatchPhase, {0});
    cpu.eax = load32(kMatchPhase);
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetPhaseChangeStamp, 0x097D6D) { get_word(kPhaseTicks); }
// (value): the phase tick count := value; eax = value.
GUEST_FUNCTION(SetPhaseChangeStamp, 0x097D77) { set_word(kPhaseTicks); }

// (): the phase tick count + 1; eax = the new count.
GUEST_FUNCTION(IncPhaseChangeStamp, 0x097D84) {
    frame_enter();
    cpu.eax = load32(kPhaseTicks) + 1;
    store32(kPhaseTicks, cpu.eax);
    frame_leave();
    ret();
}

// (player or 0): while the ball has an owner, that owner becomes the previous owner (slot 2);
// the argument becomes the owner when it is one of the 22 records, else the ball is freed; the
// possession count restarts; a record becomes the last owner too. Making the same player owner
// again still does all of this. eax = what the last owner's setter leaves, IsPlayer(player).
GUEST_FUNCTION(SetBallOwner, 0x097E8A) {
    constexpr GuestVa self = gva::SetBallOwner;
    frame_enter();
    if (load32(kBallOwner) != kNoPlayer)
        call_cdecl(*this, gva::SetPrevBallOwner, self, {call_cdecl(*this, gva::GetBallOwnerPlayer, self)});
    if (call_cdecl(*this, gva::IsPlayer, self, {arg32(0)}) != 0)
        store32(kBallOwner, load32(arg32(0)));
    else
        store32(kBallOwner, kNoPlayer);
    call_cdecl(*this, gva::SetPossessionTicks, self, {0});
    call_cdecl(*this, gva::SetLastBallOwnerIfPlayer, self, {arg32(0)});
    frame_leave();
    ret();
}

// (player): 1 when the ball owner's index is the record's, else 0. The accessor's steps run in
// place of its call (owner_steps.h).
GUEST_FUNCTION(IsBallOwner, 0x097EE3) { is_ball_owner_steps(*this); }

// (player, side): 0 for the ball owner; otherwise 1 when the record's side is side, else 0.
// Its callees' steps, and IsBallOwner's callee's, run in place of their calls (owner_steps.h).
GUEST_FUNCTION(IsSidePlayerWithoutBall, 0x097EFD) { is_side_player_without_ball_steps(*this); }

// (player or 0): the previous owner := the record's index, -1 for 0 (a null test only).
GUEST_FUNCTION(SetPrevBallOwner, 0x097F3B) {
    frame_enter();
    store_index_or_none(kPrevBallOwner, arg32(0));
    frame_leave();
    ret();
}

// (player or 0): the last owner := the record's index when it is one of the 22 records, else
// unchanged; eax = IsPlayer(player).
GUEST_FUNCTION(SetLastBallOwnerIfPlayer, 0x097F67) {
    frame_enter();
    if (call_cdecl(*this, gva::IsPlayer, gva::SetLastBallOwnerIfPlayer, {arg32(0)}) != 0)
        store32(kLastBallOwner, load32(arg32(0)));
    frame_leave();
    ret();
}

// (player or 0): slot 3, respectively slot 4, := the index or -1; marker 2 then follows the
// slot-3 player in both.
GUEST_FUNCTION(SetMatchSlot3, 0x097F91) { set_marked_slot(*this, kMatchSlot3, gva::SetMatchSlot3); }
GUEST_FUNCTION(SetMatchSlot4, 0x097FC2) { set_marked_slot(*this, kMatchSlot4, gva::SetMatchSlot4); }

// (mask): 1 when every bit of the mask is set in the game flag word (a mask of 0 too), else 0.
GUEST_FUNCTION(TestGameFlags, 0x098030) {
    frame_enter();
    cpu.eax = (load32(kGameFlags) & arg32(0)) == arg32(0) ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetGameFlags, 0x098050) { get_word(kGameFlags); }
