// The move pickers by direction sector and by fixed table: the sector in which a target lies as
// the player faces (its heading +320) selects a move table of the title, one entry of which is
// drawn by weight and set as the player's state; four of them then mark the player left out of the
// searches. Two pickers keep their walk in the frame, as the title enters them inside it too. Each
// call pushes the picker's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/players/weighted_draw.h"
#include "title/match/state/state_names.h"

// The game flow's random draw, a family above this one.
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace player_record;

namespace guest {
namespace {
namespace wd = weighted_draw;

// The sector pointer tables and the fixed tables.
constexpr GuestVa kBySector = 0x290DDC, kLeaveOutA = 0x290C20, kLeaveOutB = 0x290CA8, kLeaveOutC = 0x290D30,
                  kLeaveOutD = 0x290E70, kTowardBallVec5 = 0x290EC8;
constexpr GuestVa kFixedA = 0x292038, kFixedB = 0x292078, kFixedC = 0x291FE8;
// Entries {weight, state, channel flag}; {weight, state}; {weight, state, two words not read}.
constexpr uint32_t kFlagEntryBytes = 12, kStateEntryBytes = 8, kWideEntryBytes = 16, kChannelFlag = 8;
constexpr uint32_t kFirstChannel = 1, kLeaveOutBit = 0x8, kPairFlag = 0x80;

// The walk's locals of the two pickers that keep it in their frame.
constexpr uint32_t kWalkLocals = 12;
wd::FrameWalk frame_walk(uint32_t stride) { return {cpu.ebp - 4, cpu.ebp - 8, cpu.ebp - 12, stride}; }

// The move table of the sector in which `target` lies as the player faces.
GuestVa sector_table(Routine& rt, GuestVa tables, GuestVa player, GuestVa target, GuestVa self) {
    const uint32_t s = call_cdecl(rt, gva::TargetSectorByHeading, self, {player, target, player + kPosition});
    return load32(tables + 4 * s);
}

// The entry's state on the first channel, with the entry's channel flag when it has one.
void set_entry(Routine& rt, GuestVa player, GuestVa e, bool flagged, GuestVa self) {
    const uint32_t flag = flagged ? load32(e + kChannelFlag) : 0;
    call_cdecl(rt, gva::SetPlayerState, self, {player, load32(e + wd::kState), 0, flag, kFirstChannel});
}

// A state drawn from the table; a table that breaks the data rule sets none.
void draw_and_set(Routine& rt, GuestVa player, GuestVa table, uint32_t stride, GuestVa self) {
    const GuestVa e = wd::draw_entry(rt, table, stride, self);
    if (e != 0) set_entry(rt, player, e, stride == kFlagEntryBytes, self);
}

void leave_out(Routine& rt, GuestVa player, GuestVa self) {
    call_cdecl(rt, gva::ObjSetFlags2, self, {player, kLeaveOutBit});
}

// (target, player): the state drawn by the sector of the target's position, then with `leave`
// the leave-out bit.
void by_sector(Routine& rt, GuestVa tables, bool leave, GuestVa self) {
    frame_enter();
    const GuestVa table = sector_table(rt, tables, arg32(1), arg32(0) + kPosition, self);
    draw_and_set(rt, arg32(1), table, kFlagEntryBytes, self);
    if (leave) leave_out(rt, arg32(1), self);
    frame_leave();
    ret();
}

// (player): the state drawn from one fixed table.
void by_table(Routine& rt, GuestVa table, GuestVa self) {
    frame_enter();
    draw_and_set(rt, arg32(0), table, kWideEntryBytes, self);
    frame_leave();
    ret();
}

// The walk kept in the frame from `from`: the chosen entry.
GuestVa walk_on(uint32_t stride, wd::WalkStep from) { return wd::continue_walk(frame_walk(stride), from); }
// The picker's walk from its start.
GuestVa walk(Routine& rt, GuestVa table, uint32_t stride, GuestVa self) {
    return wd::walk_draw(rt, frame_walk(stride), table, self);
}

// After a walk kept in the frame: the chosen entry's state (none for 0), then with `leave` the
// leave-out bit, and the picker's exit.
void finish_walk(Routine& rt, GuestVa e, uint32_t stride, GuestVa player, bool leave, GuestVa self) {
    if (e != 0) set_entry(rt, player, e, stride == kFlagEntryBytes, self);
    if (leave) leave_out(rt, player, self);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

using guest::finish_walk;
using guest::walk_on;
using guest::weighted_draw::WalkStep;
constexpr uint32_t kFlagBytes = guest::kFlagEntryBytes, kWideBytes = guest::kWideEntryBytes;

GUEST_FUNCTION(PickMoveBySector, 0x0D805A) { guest::by_sector(*this, guest::kBySector, false, gva::PickMoveBySector); }
GUEST_FUNCTION(PickMoveBySectorLeaveOutA, 0x0D7E82) {
    guest::by_sector(*this, guest::kLeaveOutA, true, gva::PickMoveBySectorLeaveOutA);
}
GUEST_FUNCTION(PickMoveBySectorLeaveOutC, 0x0D8138) {
    guest::by_sector(*this, guest::kLeaveOutC, true, gva::PickMoveBySectorLeaveOutC);
}

// (target, player): as the other leave-out pickers, with the walk in the frame.
GUEST_FUNCTION(PickMoveBySectorLeaveOutB, 0x0D7F6E) {
    constexpr GuestVa self = gva::PickMoveBySectorLeaveOutB;
    frame_enter(guest::kWalkLocals);
    const GuestVa table = guest::sector_table(*this, guest::kLeaveOutB, arg32(1), arg32(0) + kPosition, self);
    finish_walk(*this, guest::walk(*this, table, kFlagBytes, self), kFlagBytes, arg32(1), true, self);
}
// The walk's test and its next entry, on the frame of the running picker.
GUEST_FUNCTION(PickMoveBySectorLeaveOutBTest, 0x0D7FF9) {
    finish_walk(*this, walk_on(kFlagBytes, WalkStep::kTest), kFlagBytes, arg32(1), true, gva::PickMoveBySectorLeaveOutB);
}
GUEST_FUNCTION(PickMoveBySectorLeaveOutBNext, 0x0D7FFF) {
    finish_walk(*this, walk_on(kFlagBytes, WalkStep::kNext), kFlagBytes, arg32(1), true, gva::PickMoveBySectorLeaveOutB);
}

// (target, player): with flag 0x80 a draw of 100 (279 below 50, else 280) and no sector; else as
// the other leave-out pickers. The leave-out bit follows in both cases.
GUEST_FUNCTION(PickMoveBySectorLeaveOutD, 0x0D8224) {
    constexpr GuestVa self = gva::PickMoveBySectorLeaveOutD;
    frame_enter();
    if (call_cdecl(*this, gva::ObjTestFlags, self, {arg32(1), guest::kPairFlag}) != 0) {
        const int32_t r = static_cast<int32_t>(call_cdecl(*this, gva::RandomBelow, self, {100}));
        call_cdecl(*this, gva::SetPlayerState, self, {arg32(1), r < 50 ? 279u : 280u, 0, 0, guest::kFirstChannel});
    } else {
        const GuestVa table = guest::sector_table(*this, guest::kLeaveOutD, arg32(1), arg32(0) + kPosition, self);
        guest::draw_and_set(*this, arg32(1), table, guest::kFlagEntryBytes, self);
    }
    guest::leave_out(*this, arg32(1), self);
    frame_leave();
    ret();
}

// (player): nothing unless slot 7 holds a player; then the state drawn by the sector of the
// ball's vector 5.
GUEST_FUNCTION(PickMoveTowardBallVec5, 0x0D83AC) {
    constexpr GuestVa self = gva::PickMoveTowardBallVec5;
    frame_enter();
    if (call_cdecl(*this, gva::IsPlayer, self, {call_cdecl(*this, gva::GetMatchSlot7Player, self)}) != 0) {
        const GuestVa target = call_cdecl(*this, gva::GetBallVec5, self);
        const GuestVa table = guest::sector_table(*this, guest::kTowardBallVec5, arg32(0), target, self);
        guest::draw_and_set(*this, arg32(0), table, guest::kStateEntryBytes, self);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PickFixedTableStateA, 0x0D8669) { guest::by_table(*this, guest::kFixedA, gva::PickFixedTableStateA); }
GUEST_FUNCTION(PickFixedTableStateB, 0x0D870A) { guest::by_table(*this, guest::kFixedB, gva::PickFixedTableStateB); }

// (player): as the other table pickers, with the walk in the frame.
GUEST_FUNCTION(PickFixedTableStateC, 0x0D87AB) {
    constexpr GuestVa self = gva::PickFixedTableStateC;
    frame_enter(guest::kWalkLocals);
    finish_walk(*this, guest::walk(*this, guest::kFixedC, kWideBytes, self), kWideBytes, arg32(0), false, self);
}
// The walk's test and its subtraction (eax the entry's byte offset), on the running picker's frame.
GUEST_FUNCTION(PickFixedTableStateCTest, 0x0D8806) {
    finish_walk(*this, walk_on(kWideBytes, WalkStep::kTest), kWideBytes, arg32(0), false, gva::PickFixedTableStateC);
}
GUEST_FUNCTION(PickFixedTableStateCSubtract, 0x0D881B) {
    finish_walk(*this, walk_on(kWideBytes, WalkStep::kSubtract), kWideBytes, arg32(0), false, gva::PickFixedTableStateC);
}
