// The restart set-ups that place the players from the title's restart formation table (three
// blocks of 22 entries {x, y, z, -, -, ball flag}; a player of the restarting side takes the entry
// of its slot, one of the other side the entry 11 + slot): the corner kick, laid out for one corner
// and mirrored for the others, the penalty kick, laid out for the goal on the +x side and mirrored
// through the centre spot for the other, and the penalty shoot-out (the line-up, the two slot-10
// players, the set-up before every kick). Each call pushes the routine's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/logic/logic_steps.h"
#include "title/match/logic/restart_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

// The math family's routines no header names.
GUEST_EXTERN(Vec3Negate, 0x06E52B)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(SetAttackingSide, 0x0EA172)
GUEST_EXTERN(ResetSideListCursor, 0x0EA003)
GUEST_EXTERN(NextSideListEntry, 0x0EA024)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(GetFlowPosAddr, 0x0E9EAB)

using namespace player_record;
using namespace logic_fields;

namespace guest {
namespace {
// RestartFormationTable: block b at + 528 b, 24-byte entries, the ball flag at +20 equal to the
// title's one for the restart's taker.
constexpr GuestVa kFormations = 0x28C8E8, kBallFlagValue = 0x2311C8;
constexpr uint32_t kBlockBytes = 528, kEntryBytes = 24, kEntryBallFlag = 20, kPenaltyBlock = 1;
constexpr uint32_t kNoMark = kNoAngleBits, kNoPad = 0xFFFFFFFF;
constexpr uint32_t kWeightedClear = 0x100000, kParkedFlag2 = 0x8;
// The penalty: the body angles along x, the parking spot, the states, the modes, the taker's
// extra lock.
constexpr uint32_t kMinusHalfPi = 0xBFC90FDB, kHalfPi = 0x3FC90FDB, kParkX = 0x45BB8000 /* 6000.0 */;
constexpr uint32_t kTakerState = 56, kParkedState = 303, kPlacedMode = 9, kParkedMode = 20, kExtraLock = 15;
// The shoot-out: its block, the line-up's body angle (the number ninety, not a quarter turn), the
// kicker's spot, the parking spots of the two sides, the modes.
constexpr uint32_t kShootoutBlock = 2, kNinety = 0x42B40000, kKickerX = 0x44A8C000 /* 1350.0 */;
constexpr uint32_t kParkAttackX = 0x44E10000 /* 1800.0 */, kParkAttackZ = 0x44B40000 /* 1440.0 */,
                   kParkOtherX = 0x44D7A000 /* 1725.0 */;
constexpr uint32_t kShootoutMode = 12, kSlot10Mode = 6, kSlot10A = 10, kSlot10B = 21;

uint32_t slot_of(uint32_t index) { return index < kSideSize ? index : index - kSideSize; }
GuestVa formation_entry(uint32_t block, uint32_t entry) { return kFormations + kBlockBytes * block + kEntryBytes * entry; }
void copy_position(GuestVa p, GuestVa entry) {
    for (uint32_t i = 0; i < 12; i += 4) store32(p + kPosition + i, load32(entry + i));
}
// The marks, velocity, flag words and hand-over cleared, the parked bit too.
void clear_motion(Routine& rt, GuestVa p, GuestVa self) {
    store32(p + kMarkB, kNoMark);
    store32(p + kMoveHeading, kNoMark);
    call_cdecl(rt, gva::Vec4Set, self, {p + kStep, 0, 0, 0});
    store32(p + kFlags2, 0);
    store32(p + kFlags, 0);
    call_cdecl(rt, gva::SetPlayerField696, self, {p, 0});
    call_cdecl(rt, gva::ObjClearFlags2, self, {p, kParkedFlag2});
}
// The full reset: no pad, then the motion cleared.
void full_reset(Routine& rt, GuestVa p, GuestVa self) {
    store32(p + kPad, kNoPad);
    clear_motion(rt, p, self);
}
// The position from a formation entry, +220 seeded with it.
void place_at_entry(Routine& rt, GuestVa p, GuestVa entry, GuestVa self) {
    copy_position(p, entry);
    call_cdecl(rt, gva::Vec3Copy, self, {p + kVecA, p + kPosition});
}
// The ball flag of a formation entry marks the taker.
bool flagged(Routine& rt, GuestVa entry) {
    rt.fld_f32(entry + kEntryBallFlag);
    return rt.fcomp(K(kBallFlagValue)) == kEqual;
}
void weighted_state(Routine& rt, GuestVa p, GuestVa self) {
    call_cdecl(rt, gva::ObjClearFlags, self, {p, kWeightedClear});
    call_cdecl(rt, gva::PickWeightedState, self, {p, 1});
}
}  // namespace
}  // namespace guest

// (fouling player, fouled player): the penalty kick for the fouled player's side. Only active
// players are touched; those out of the match (+556 above 0) are parked far off the pitch.
GUEST_FUNCTION(SetUpPenaltyPositions, 0x0D4B0A) {
    constexpr GuestVa self = gva::SetUpPenaltyPositions;
    frame_enter(24);
    const GuestVa index = cpu.ebp - 4, p = cpu.ebp - 8, flow = cpu.ebp - 20, entry = cpu.ebp - 24;
    auto r = [&] { return load32(p); };
    call_cdecl(*this, gva::ResetSideListCursor, self, {0});
    call_cdecl(*this, gva::ResetSideListCursor, self, {1});
    call_cdecl(*this, gva::SetBallOwner, self, {0});
    call_cdecl(*this, gva::SetAttackingSide, self, {load32(arg32(1) + kSide)});
    for (store32(index, 0); load32(index) < kPlayerCount; store32(index, load32(index) + 1)) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(index)}));
        if (call_cdecl(*this, gva::PlayerInactive, self, {r()}) != 0) continue;
        guest::full_reset(*this, r(), self);
        // Everybody faces along x, by the fouling side and the period alone.
        const uint32_t swapped = call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
        guest::restart_steps::set_restart_heading(*this, r(), load32(arg32(0) + kSide) == swapped ? guest::kMinusHalfPi : guest::kHalfPi,
                                   self);
        if (call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {load32(index)}) != 0) {
            call_cdecl(*this, gva::Vec4Set, self, {r() + kPosition, guest::kParkX, 0, 0});
            call_cdecl(*this, gva::SetPlayerState, self, {r(), guest::kParkedState, 1, 0, 1});
            call_cdecl(*this, gva::ObjSetFlags2, self, {r(), guest::kParkedFlag2});
            store32(r() + kMode, guest::kParkedMode);
            guest::restart_steps::update_engine(*this, r(), self);
            continue;
        }
        const uint32_t slot = guest::slot_of(load32(index));
        if (call_cdecl(*this, gva::GetAttackingSide, self) == load32(r() + kSide)) {
            store32(entry, guest::formation_entry(guest::kPenaltyBlock, slot));
            guest::place_at_entry(*this, r(), load32(entry), self);
            if (guest::flagged(*this, load32(entry))) {
                call_cdecl(*this, gva::SetBallOwner, self, {r()});
                call_cdecl(*this, gva::SetPlayerState, self, {r(), guest::kTakerState, 1, 0, 1});
                store32(r() + kInputLock, call_cdecl(*this, gva::GetRefreshRate, self) + guest::kExtraLock);
            } else {
                guest::weighted_state(*this, r(), self);
            }
        } else {
            store32(entry, guest::formation_entry(guest::kPenaltyBlock, kSideSize + slot));
            guest::place_at_entry(*this, r(), load32(entry), self);
        }
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {r(), guest::kPlacedMode});
        // A foul in the half with x at most 0 mirrors the layout through the centre spot; +220
        // keeps the unmirrored copy.
        call_cdecl(*this, gva::Vec3Copy, self, {flow, call_cdecl(*this, gva::GetFlowPosAddr, self)});
        fld_f32(flow);
        const X87Outcome o = fcomp(K(kZero));
        if (o == kBelow || o == kEqual) call_cdecl(*this, gva::Vec3Negate, self, {r() + kPosition});
        guest::restart_steps::update_engine(*this, r(), self);
    }
    // The restarting side's first pad to the taker, taken from an inactive player who still
    // holds it (the reset skipped those), with the button words exchanged.
    const uint32_t pad = call_cdecl(*this, gva::NextSideListEntry, self, {call_cdecl(*this, gva::GetAttackingSide, self)});
    if (pad != guest::kNoPad) {
        const GuestVa holder = call_cdecl(*this, gva::FindPlayerByPad, self, {pad});
        if (call_cdecl(*this, gva::IsPlayer, self, {holder}) != 0) {
            call_cdecl(*this, gva::TransferPlayerControl, self,
                       {call_cdecl(*this, gva::GetBallOwnerPlayer, self), holder, pad});
        } else {
            const GuestVa owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self);
            if (call_cdecl(*this, gva::IsPlayer, self, {owner}) != 0)
                call_cdecl(*this, gva::TransferPlayerControl, self, {owner, owner, pad});
        }
    }
    // The fouling side's first pad to its nearest free player.
    const uint32_t other = call_cdecl(*this, gva::GetAttackingSide, self) == 0 ? 1 : 0;
    const GuestVa r2 = call_cdecl(*this, gva::NearestFreePlayerToBall, self, {other});
    if (r2 != 0) {
        const uint32_t pad2 = call_cdecl(*this, gva::NextSideListEntry, self, {other});
        if (pad2 != guest::kNoPad) call_cdecl(*this, gva::TransferPlayerControl, self, {r2, r2, pad2});
    }
    frame_leave();
    ret();
}

// (): the shoot-out line-up: every active player reset, at body angle 90.0 (the number, as the
// title has it), placed from the shoot-out block; the ball only to an attacking player whose own
// entry is flagged. No pad is handed out and the attacking side is left as it is.
GUEST_FUNCTION(SetUpShootoutPositions, 0x0D3EF5) {
    constexpr GuestVa self = gva::SetUpShootoutPositions;
    frame_enter(12);
    const GuestVa index = cpu.ebp - 4, p = cpu.ebp - 8, entry = cpu.ebp - 12;
    auto r = [&] { return load32(p); };
    call_cdecl(*this, gva::ResetSideListCursor, self, {0});
    call_cdecl(*this, gva::ResetSideListCursor, self, {1});
    call_cdecl(*this, gva::SetBallOwner, self, {0});
    for (store32(index, 0); load32(index) < kPlayerCount; store32(index, load32(index) + 1)) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(index)}));
        if (call_cdecl(*this, gva::PlayerInactive, self, {r()}) != 0) continue;
        guest::full_reset(*this, r(), self);
        guest::restart_steps::set_restart_heading(*this, r(), guest::kNinety, self);
        const uint32_t slot = guest::slot_of(load32(index));
        if (call_cdecl(*this, gva::GetAttackingSide, self) == load32(r() + kSide)) {
            store32(entry, guest::formation_entry(guest::kShootoutBlock, slot));
            guest::place_at_entry(*this, r(), load32(entry), self);
            if (guest::flagged(*this, load32(entry))) {
                call_cdecl(*this, gva::SetBallOwner, self, {r()});
                call_cdecl(*this, gva::SetPlayerState, self, {r(), guest::kTakerState, 1, 0, 1});
            } else {
                guest::weighted_state(*this, r(), self);
            }
        } else {
            store32(entry, guest::formation_entry(guest::kShootoutBlock, kSideSize + slot));
            guest::place_at_entry(*this, r(), load32(entry), self);
            guest::weighted_state(*this, r(), self);
        }
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {r(), guest::kShootoutMode});
        guest::restart_steps::update_engine(*this, r(), self);
    }
    frame_leave();
    ret();
}

// (): the two slot-10 players (10, then 21) reset and placed from entries 10 and 21 of the
// shoot-out block, facing +x, in mode 6.
GUEST_FUNCTION(PlaceShootoutSlot10Players, 0x0D41DD) {
    constexpr GuestVa self = gva::PlaceShootoutSlot10Players;
    frame_enter(4);
    const GuestVa p = cpu.ebp - 4;
    for (const uint32_t i : {guest::kSlot10A, guest::kSlot10B}) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {i}));
        guest::full_reset(*this, load32(p), self);
        guest::restart_steps::set_restart_heading(*this, load32(p), guest::kHalfPi, self);
        guest::place_at_entry(*this, load32(p), guest::formation_entry(guest::kShootoutBlock, i), self);
        guest::weighted_state(*this, load32(p), self);
        guest::restart_steps::update_engine(*this, load32(p), self);
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {load32(p), guest::kSlot10Mode});
    }
    frame_leave();
    ret();
}

// (kicking side): the set-up before a kick. The kicking side's slot-0 player takes the ball at the
// spot with the side's first pad, the other slot-0 player the other side's first pad; everybody
// else goes to the shoot-out block (inactive players then to their side's parking spot), their
// pad words left as they are.
GUEST_FUNCTION(SetUpShootoutKick, 0x0D44C7) {
    constexpr GuestVa self = gva::SetUpShootoutKick;
    frame_enter(16);
    const GuestVa index = cpu.ebp - 4, p = cpu.ebp - 8, kicker = cpu.ebp - 12, other = cpu.ebp - 16;
    auto r = [&] { return load32(p); };
    auto a = [&] { return load32(kicker); };
    call_cdecl(*this, gva::ResetSideListCursor, self, {0});
    call_cdecl(*this, gva::ResetSideListCursor, self, {1});
    call_cdecl(*this, gva::SetBallOwner, self, {0});
    call_cdecl(*this, gva::SetAttackingSide, self, {arg32(0)});
    call_cdecl(*this, gva::ObjClearFlags2, self, {call_cdecl(*this, gva::GetPlayer, self, {guest::kSlot10A}), guest::kParkedFlag2});
    call_cdecl(*this, gva::ObjClearFlags2, self, {call_cdecl(*this, gva::GetPlayer, self, {guest::kSlot10B}), guest::kParkedFlag2});
    store32(kicker, call_cdecl(*this, gva::GetPlayer, self, {arg32(0) != 0 ? kSideSize : 0}));
    uint32_t pad = call_cdecl(*this, gva::NextSideListEntry, self, {arg32(0)});
    if (pad != guest::kNoPad) call_cdecl(*this, gva::TransferPlayerControl, self, {a(), a(), pad});
    store32(other, call_cdecl(*this, gva::GetPlayer, self, {arg32(0) != 0 ? 0 : kSideSize}));
    pad = call_cdecl(*this, gva::NextSideListEntry, self, {arg32(0) == 0 ? 1u : 0u});
    if (pad != guest::kNoPad) call_cdecl(*this, gva::TransferPlayerControl, self, {load32(other), load32(other), pad});
    // The kicker at the spot, facing the goal at +x, with the ball.
    store32(a() + kPosX, guest::kKickerX);
    store32(a() + kPosY, 0);
    store32(a() + kPosZ, 0);
    call_cdecl(*this, gva::SetBallOwner, self, {a()});
    call_cdecl(*this, gva::SetPlayerState, self, {a(), guest::kTakerState, 1, 0, 1});
    store32(a() + kMarkB, guest::kNoMark);
    store32(a() + kMoveHeading, guest::kNoMark);
    call_cdecl(*this, gva::Vec4Set, self, {a() + kStep, 0, 0, 0});
    call_cdecl(*this, gva::Vec3Copy, self, {a() + kTarget, a() + kPosition});
    store32(a() + kFlags2, 0);
    store32(a() + kFlags, 0);
    call_cdecl(*this, gva::SetPlayerField696, self, {a(), 0});
    guest::restart_steps::set_restart_heading(*this, a(), guest::kHalfPi, self);
    guest::restart_steps::update_engine(*this, a(), self);
    for (store32(index, 0); load32(index) < kPlayerCount; store32(index, load32(index) + 1)) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(index)}));
        if (r() == call_cdecl(*this, gva::GetBallOwnerPlayer, self)) continue;
        guest::clear_motion(*this, r(), self);
        guest::restart_steps::set_restart_heading(*this, r(), guest::kHalfPi, self);
        const uint32_t slot = guest::slot_of(load32(index));
        const bool attacking = call_cdecl(*this, gva::GetAttackingSide, self) == load32(r() + kSide);
        const GuestVa e = guest::formation_entry(guest::kShootoutBlock, attacking ? slot : kSideSize + slot);
        for (uint32_t k = 0; k < 12; k += 4) store32(r() + kTarget + k, load32(e + k));
        for (uint32_t k = 0; k < 12; k += 4) store32(r() + kPosition + k, load32(r() + kTarget + k));
        call_cdecl(*this, gva::Vec3Copy, self, {r() + kVecA, r() + kPosition});
        guest::weighted_state(*this, r(), self);
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {r(), guest::kShootoutMode});
        if (call_cdecl(*this, gva::PlayerInactive, self, {r()}) != 0) {
            if (call_cdecl(*this, gva::GetAttackingSide, self) == load32(r() + kSide)) {
                call_cdecl(*this, gva::Vec4Set, self, {r() + kPosition, guest::kParkAttackX, 0, guest::kParkAttackZ});
                call_cdecl(*this, gva::Vec4Set, self, {r() + kTarget, guest::kParkAttackX, 0, guest::kParkAttackZ});
                call_cdecl(*this, gva::Vec3Copy, self, {r() + kVecA, r() + kPosition});
                call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {r(), guest::kParkedMode});
            } else {
                call_cdecl(*this, gva::Vec4Set, self, {r() + kPosition, guest::kParkOtherX, 0, 0});
                call_cdecl(*this, gva::Vec4Set, self, {r() + kTarget, guest::kParkOtherX, 0, 0});
                call_cdecl(*this, gva::Vec3Copy, self, {r() + kVecA, r() + kPosition});
                // Facing -x, towards the kicker.
                store32(r() + kVecE, 0);
                store32(r() + kBodyAngle, guest::kMinusHalfPi);
                store32(r() + kVecE + 8, 0);
                store32(r() + kVecF, 0);
                store32(r() + kHeading, guest::kMinusHalfPi);
                store32(r() + kVecF + 8, 0);
                call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {r(), guest::kSlot10Mode});
            }
        }
        guest::restart_steps::update_engine(*this, r(), self);
    }
    frame_leave();
    ret();
}

namespace guest {
namespace {
// The corner kick. Block 0 is laid out for corner code 2 (the ball out at x >= 0, z > 0); code 1
// and 3 mirror z, codes 0 and 1 mirror x, by the title's mirror factor. The taker's offset {dx, dz}
// and body angle by corner code, and the four pairs of pad lists (eight player indexes each, one
// list for side 0's pads, one for side 1's).
constexpr GuestVa kMirrorFactor = 0x231228, kCornerOffsets = 0x292644, kCornerHeadings = 0x292634;
constexpr GuestVa kCornerListsSide0Restarts3 = 0x2925B4, kCornerListsSide0Restarts = 0x2925F4,
                  kCornerListsSide1Restarts1 = 0x292534, kCornerListsSide1Restarts = 0x292574;
constexpr uint32_t kCornerListBytes = 32, kCornerMode = 7, kCornerStateA = 56, kCornerStateB = 57;

// SetUpCornerPlayers' frame: [ebp+8] corner code, [ebp+12] side of the last toucher, [ebp+16]
// formation block; the locals below. The two interior entries of its first pass continue on it.
struct CornerFrame {
    static GuestVa index() { return cpu.ebp - 4; }
    static GuestVa player() { return cpu.ebp - 8; }
    static GuestVa entry() { return cpu.ebp - 12; }
    static GuestVa owner() { return cpu.ebp - 16; }
    static GuestVa owner_record() { return cpu.ebp - 20; }
    static GuestVa list() { return cpu.ebp - 24; }
    static GuestVa listed() { return cpu.ebp - 28; }
    static GuestVa pad() { return cpu.ebp - 32; }
    static GuestVa to_taker() { return cpu.ebp - 48; }
    static constexpr uint32_t kLocals = 48;
    static uint32_t code() { return arg32(0); }
};

// The mirroring of the player just placed, z first.
void corner_mirror(Routine& rt) {
    const GuestVa p = load32(CornerFrame::player());
    if (CornerFrame::code() == 1 || CornerFrame::code() == 3) {
        rt.fld_f32(p + kPosZ);
        rt.fmul(K(kMirrorFactor));
        rt.fstp_f32(p + kPosZ);
    }
    if (CornerFrame::code() < 2) {
        rt.fld_f32(p + kPosX);
        rt.fmul(K(kMirrorFactor));
        rt.fstp_f32(p + kPosX);
    }
}
// A player of the defending side: its z from the entry, then the mirroring.
void corner_defender_tail(Routine& rt) {
    store32(load32(CornerFrame::player()) + kPosZ, load32(load32(CornerFrame::entry()) + 8));
    corner_mirror(rt);
}
// The first pass's body for the player of the index word: reset, placed from the block and
// mirrored; the flagged attacking entry's player takes the ball. Players out of the match are
// left where they are.
void corner_place(Routine& rt, GuestVa self) {
    const GuestVa block = formation_entry(arg32(2), 0);
    store32(CornerFrame::player(), call_cdecl(rt, gva::GetPlayer, self, {load32(CornerFrame::index())}));
    if (call_cdecl(rt, gva::PlayerField556PositiveByIndex, self, {load32(CornerFrame::index())}) != 0) return;
    auto p = [] { return load32(CornerFrame::player()); };
    store32(p() + kPad, kNoPad);
    store32(p() + kMoveHeading, kNoMark);
    store32(p() + kFlags2, 0);
    call_cdecl(rt, gva::Vec4Set, self, {p() + kStep, 0, 0, 0});
    call_cdecl(rt, gva::SetPlayerField696, self, {p(), 0});
    const uint32_t slot = slot_of(load32(CornerFrame::index()));
    if (call_cdecl(rt, gva::GetAttackingSide, self) == load32(p() + kSide)) {
        store32(CornerFrame::entry(), block + kEntryBytes * slot);
        copy_position(p(), load32(CornerFrame::entry()));
        if (flagged(rt, load32(CornerFrame::entry()))) call_cdecl(rt, gva::SetBallOwner, self, {p()});
        corner_mirror(rt);
        return;
    }
    store32(CornerFrame::entry(), block + kEntryBytes * (kSideSize + slot));
    store32(p() + kPosX, load32(load32(CornerFrame::entry()) + 0));
    store32(p() + kPosY, load32(load32(CornerFrame::entry()) + 4));
    corner_defender_tail(rt);
}

// The second pass: the taker moved to the flag and turned by the corner's tables, everybody else's
// heading (not the body) turned towards the taker; mode 7, no marks, node and model, the taker's
// state or a weighted one. Inactive players are skipped. With no taker (no flagged attacking entry)
// the others' headings stay as they are: the title would turn them towards the position of no
// record.
void corner_turn(Routine& rt, GuestVa self) {
    store32(CornerFrame::owner(), call_cdecl(rt, gva::GetBallOwner, self));
    store32(CornerFrame::owner_record(), call_cdecl(rt, gva::GetBallOwnerPlayer, self));
    auto p = [] { return load32(CornerFrame::player()); };
    const uint32_t c = CornerFrame::code();
    for (store32(CornerFrame::index(), 0); load32(CornerFrame::index()) < kPlayerCount;
         store32(CornerFrame::index(), load32(CornerFrame::index()) + 1)) {
        store32(CornerFrame::player(), call_cdecl(rt, gva::GetPlayer, self, {load32(CornerFrame::index())}));
        if (call_cdecl(rt, gva::PlayerInactive, self, {p()}) != 0) continue;
        const bool taker = load32(CornerFrame::index()) == load32(CornerFrame::owner());
        if (taker) {
            rt.fld_f32(p() + kPosX);
            rt.fadd(loadf32(kCornerOffsets + 8 * c));
            rt.fstp_f32(p() + kPosX);
            rt.fld_f32(p() + kPosZ);
            rt.fadd(loadf32(kCornerOffsets + 8 * c + 4));
            rt.fstp_f32(p() + kPosZ);
            restart_steps::set_restart_heading(rt, p(), load32(kCornerHeadings + 4 * c), self);
            call_cdecl(rt, gva::UpdatePlayerFacingVector, self, {p()});
        } else if (load32(CornerFrame::owner_record()) != 0) {
            const GuestVa at = call_cdecl(rt, gva::PlayerPositionAddr, self, {load32(CornerFrame::owner_record())});
            call_cdecl(rt, gva::Vec3Sub, self, {CornerFrame::to_taker(), at, p() + kPosition});
            call_cdecl(rt, gva::Vec3AngleXZ, self, {CornerFrame::to_taker()});
            logic_steps::call_on_st0(rt, gva::WrapAngle, self);
            call_cdecl(rt, gva::SetPlayerHeading, self, {p(), logic_steps::st0_word(rt)});
        }
        call_cdecl(rt, gva::SetPlayerModeUnlessBusy, self, {p(), kCornerMode});
        store32(p() + kMoveHeading, kNoMark);
        store32(p() + kMarkB, kNoMark);
        restart_steps::update_engine(rt, p(), self);
        if (taker) {
            call_cdecl(rt, gva::SetPlayerState, self,
                       {p(), c == 0 || c == 3 ? kCornerStateA : kCornerStateB, 1, 0, 1});
        } else {
            weighted_state(rt, p(), self);
        }
    }
}

// Every listed pad of a side to the player at the matching position of the side's list.
void corner_pads_of(Routine& rt, uint32_t side, GuestVa list, GuestVa self) {
    store32(CornerFrame::list(), list);
    store32(CornerFrame::listed(), 0);
    for (;;) {
        store32(CornerFrame::pad(), call_cdecl(rt, gva::NextSideListEntry, self, {side}));
        if (load32(CornerFrame::pad()) == kNoPad) break;
        const GuestVa q =
            call_cdecl(rt, gva::GetPlayer, self, {load32(load32(CornerFrame::list()) + 4 * load32(CornerFrame::listed()))});
        call_cdecl(rt, gva::TransferPlayerControl, self, {q, q, load32(CornerFrame::pad())});
        store32(CornerFrame::listed(), load32(CornerFrame::listed()) + 1);
    }
}

// From the first pass's loop test to the routine's return: the rest of the first pass, the second
// pass and the pads.
void corner_from_loop_test(Routine& rt) {
    constexpr GuestVa self = gva::SetUpCornerPlayers;
    for (; load32(CornerFrame::index()) < kPlayerCount; store32(CornerFrame::index(), load32(CornerFrame::index()) + 1))
        corner_place(rt, self);
    corner_turn(rt, self);
    call_cdecl(rt, gva::ResetSideListCursor, self, {0});
    call_cdecl(rt, gva::ResetSideListCursor, self, {1});
    // The pair by the restarting side and one corner code of each.
    GuestVa lists;
    if (arg32(1) != 0)
        lists = CornerFrame::code() == 3 ? kCornerListsSide0Restarts3 : kCornerListsSide0Restarts;
    else
        lists = CornerFrame::code() == 1 ? kCornerListsSide1Restarts1 : kCornerListsSide1Restarts;
    corner_pads_of(rt, 0, lists, self);
    corner_pads_of(rt, 1, lists + kCornerListBytes, self);
    frame_leave();
    ret();
}
void corner_from_loop_step(Routine& rt) {
    store32(CornerFrame::index(), load32(CornerFrame::index()) + 1);
    corner_from_loop_test(rt);
}
}  // namespace
}  // namespace guest

// (corner code, side of the last toucher, formation block): the corner kick for the side that did
// not touch the ball last, every player placed from the block mirrored to the corner, the taker at
// the flag with the ball, the pads handed out by the corner's lists.
GUEST_FUNCTION(SetUpCornerPlayers, 0x0D2F8B) {
    frame_enter(guest::CornerFrame::kLocals);
    call_cdecl(*this, gva::SetAttackingSide, gva::SetUpCornerPlayers, {arg32(1) == 0 ? 1u : 0u});
    store32(guest::CornerFrame::index(), 0);
    guest::corner_from_loop_test(*this);
}

// Two entries inside the corner kick's first pass, on the frame of a running SetUpCornerPlayers
// call and ending with its return: the step of the player loop, and the tail of a defending
// player's placement (its z from the entry, the mirroring) before that step.
GUEST_FUNCTION(SetUpCornerPlayersLoopStep, 0x0D2FAC) { guest::corner_from_loop_step(*this); }
GUEST_FUNCTION(SetUpCornerPlayersDefenderTail, 0x0D3147) {
    guest::corner_defender_tail(*this);
    guest::corner_from_loop_step(*this);
}
