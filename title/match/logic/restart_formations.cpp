// The restart set-ups that place the players from the title's restart formation table (three
// blocks of 22 entries {x, y, z, -, -, ball flag}; a player of the restarting side takes the entry
// of its slot, one of the other side the entry 11 + slot): the penalty kick, laid out for the goal
// on the +x side and mirrored through the centre spot for the other. Each call pushes the
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

// The math family's routines no header names.
GUEST_EXTERN(Vec3Negate, 0x06E52B)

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

uint32_t slot_of(uint32_t index) { return index < kSideSize ? index : index - kSideSize; }
GuestVa formation_entry(uint32_t block, uint32_t entry) { return kFormations + kBlockBytes * block + kEntryBytes * entry; }
void copy_position(GuestVa p, GuestVa entry) {
    for (uint32_t i = 0; i < 12; i += 4) store32(p + kPosition + i, load32(entry + i));
}
void update_engine(Routine& rt, GuestVa p, GuestVa self) {
    call_cdecl(rt, gva::PlaceObjectNode, self, {p});
    call_cdecl(rt, gva::RunObjectModel, self, {load32(p + kModel)});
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
        store32(r() + kPad, guest::kNoPad);
        store32(r() + kMarkB, guest::kNoMark);
        store32(r() + kMoveHeading, guest::kNoMark);
        call_cdecl(*this, gva::Vec4Set, self, {r() + kStep, 0, 0, 0});
        store32(r() + kFlags2, 0);
        store32(r() + kFlags, 0);
        call_cdecl(*this, gva::SetPlayerField696, self, {r(), 0});
        call_cdecl(*this, gva::ObjClearFlags2, self, {r(), guest::kParkedFlag2});
        // Everybody faces along x, by the fouling side and the period alone.
        const uint32_t swapped = call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
        store32(r() + kVecE, 0);
        store32(r() + kBodyAngle, load32(arg32(0) + kSide) == swapped ? guest::kMinusHalfPi : guest::kHalfPi);
        store32(r() + kVecE + 8, 0);
        call_cdecl(*this, gva::Vec3Copy, self, {r() + kVecF, r() + kVecE});
        if (call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {load32(index)}) != 0) {
            call_cdecl(*this, gva::Vec4Set, self, {r() + kPosition, guest::kParkX, 0, 0});
            call_cdecl(*this, gva::SetPlayerState, self, {r(), guest::kParkedState, 1, 0, 1});
            call_cdecl(*this, gva::ObjSetFlags2, self, {r(), guest::kParkedFlag2});
            store32(r() + kMode, guest::kParkedMode);
            guest::update_engine(*this, r(), self);
            continue;
        }
        const uint32_t slot = guest::slot_of(load32(index));
        if (call_cdecl(*this, gva::GetAttackingSide, self) == load32(r() + kSide)) {
            store32(entry, guest::formation_entry(guest::kPenaltyBlock, slot));
            guest::copy_position(r(), load32(entry));
            call_cdecl(*this, gva::Vec3Copy, self, {r() + kVecA, r() + kPosition});
            fld_f32(load32(entry) + guest::kEntryBallFlag);
            if (fcomp(K(guest::kBallFlagValue)) == kEqual) {
                call_cdecl(*this, gva::SetBallOwner, self, {r()});
                call_cdecl(*this, gva::SetPlayerState, self, {r(), guest::kTakerState, 1, 0, 1});
                store32(r() + kInputLock, call_cdecl(*this, gva::GetRefreshRate, self) + guest::kExtraLock);
            } else {
                call_cdecl(*this, gva::ObjClearFlags, self, {r(), guest::kWeightedClear});
                call_cdecl(*this, gva::PickWeightedState, self, {r(), 1});
            }
        } else {
            store32(entry, guest::formation_entry(guest::kPenaltyBlock, kSideSize + slot));
            guest::copy_position(r(), load32(entry));
            call_cdecl(*this, gva::Vec3Copy, self, {r() + kVecA, r() + kPosition});
        }
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {r(), guest::kPlacedMode});
        // A foul in the half with x at most 0 mirrors the layout through the centre spot; +220
        // keeps the unmirrored copy.
        call_cdecl(*this, gva::Vec3Copy, self, {flow, call_cdecl(*this, gva::GetFlowPosAddr, self)});
        fld_f32(flow);
        const X87Outcome o = fcomp(K(kZero));
        if (o == kBelow || o == kEqual) call_cdecl(*this, gva::Vec3Negate, self, {r() + kPosition});
        guest::update_engine(*this, r(), self);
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
