// The players' kick-off line-up and the moves of the ball and of the pads between players at fixed
// moments: every player is put at his place of a line-up table row, faced along the pitch toward
// the end his side attacks, stopped and reset, the ball owner and the kick-off receiver are named
// from the kicking half of the row, and one pad of each side goes to the right player; the ball is
// taken from its owner at a change of situation, and a player taking the ball gets the pad of his
// nearest pad-driven team-mate. Each call inside a routine pushes the routine's own entry as its
// return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(SetAttackingSide, 0x0EA172)
GUEST_EXTERN(ResetSideListCursor, 0x0EA003)
GUEST_EXTERN(NextSideListEntry, 0x0EA024)
// The math core's negation, scaling and fast sine and cosine.
GUEST_EXTERN(Vec3Negate, 0x06E52B)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

using namespace player_record;

namespace guest {
namespace {
// The line-up table: 440-byte rows of 22 entries of 20 bytes, the kicking side's eleven first.
constexpr GuestVa kLineUpTable = 0x28C730;
constexpr uint32_t kRowBytes = 440, kEntryBytes = 20, kOtherHalf = 220;
constexpr uint32_t kEntryActive = 12, kEntryRole = 16;
// The role markers: the ball owner's and the kick-off receiver's.
constexpr GuestVa kOwnerMark = 0x2311C8, kReceiverMark = 0x2311DC;
// +pi/2 and -pi/2, the facing along the pitch.
constexpr uint32_t kFacePlus = 0x3FC90FDB, kFaceMinus = 0xBFC90FDB;
constexpr uint32_t kNone = 0xFFFFFFFF, kLeftOut = 0x8, kFlag100000 = 0x100000;
constexpr uint32_t kModePlay = 3, kModeOut = 6, kModeHold = 18;
constexpr uint32_t kPhaseStopped = 2, kPhaseA = 3, kPhaseB = 4, kBallModeRestart = 4, kBallWord128 = 10;
}  // namespace
}  // namespace guest

// (row, kicking side): the line-up of every player whose +556 word is not above 0, then the pads.
GUEST_FUNCTION(PlaceTeamsForKickOff, 0x0D5FC0) {
    constexpr GuestVa self = gva::PlaceTeamsForKickOff;
    frame_enter(16);
    const GuestVa i = cpu.ebp - 4, p = cpu.ebp - 8, e = cpu.ebp - 12, pad = cpu.ebp - 16;
    call_cdecl(*this, gva::ResetSideListCursor, self, {0});
    call_cdecl(*this, gva::ResetSideListCursor, self, {1});
    call_cdecl(*this, gva::SetBallOwner, self, {0});
    call_cdecl(*this, gva::SetPrevBallOwner, self, {0});
    call_cdecl(*this, gva::SetAttackingSide, self, {arg32(1)});
    for (store32(i, 0); load32(i) < kPlayerCount; store32(i, load32(i) + 1)) {
        if (call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {load32(i)}) != 0) continue;
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(i)}));
        store32(load32(p) + kPad, guest::kNone);
        store32(load32(p) + kMarkB, kNoAngleBits);
        store32(load32(p) + kMoveHeading, kNoAngleBits);
        store32(load32(p) + kFlags2, 0);
        call_cdecl(*this, gva::SetPlayerField696, self, {load32(p), 0});
        call_cdecl(*this, gva::ObjClearFlags2, self, {load32(p), guest::kLeftOut});
        store32(load32(p) + kVecE, 0);
        const uint32_t swaps = call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
        store32(load32(p) + kAltHeading, load32(load32(p) + kSide) == swaps ? guest::kFacePlus : guest::kFaceMinus);
        store32(load32(p) + kVecE + 8, 0);
        call_cdecl(*this, gva::Vec3Copy, self, {load32(p) + kVecF, load32(p) + kVecE});
        const uint32_t k = load32(i) < kSideSize ? load32(i) : load32(i) - kSideSize;
        const bool kicking = call_cdecl(*this, gva::GetAttackingSide, self) == load32(load32(p) + kSide);
        store32(e, guest::kLineUpTable + guest::kRowBytes * arg32(0) + (kicking ? 0 : guest::kOtherHalf) +
                       guest::kEntryBytes * k);
        for (uint32_t c = 0; c < 12; c += 4) store32(load32(p) + kPosition + c, load32(load32(e) + c));
        call_cdecl(*this, gva::Vec3Copy, self, {load32(p) + kVecA, load32(p) + kPosition});
        fld_f32(load32(e) + guest::kEntryActive);
        call(gva::CrtFloatToInt, self);
        store32(load32(p) + kActive, cpu.eax);
        if (kicking) {
            // Unordered compares count as not equal; the owner's mark is tested first.
            fld_f32(load32(e) + guest::kEntryRole);
            if (fcomp(K(guest::kOwnerMark)) == kEqual) {
                call_cdecl(*this, gva::SetBallOwner, self, {load32(p)});
            } else {
                fld_f32(load32(e) + guest::kEntryRole);
                if (fcomp(K(guest::kReceiverMark)) == kEqual) call_cdecl(*this, gva::SetMatchSlot3, self, {load32(p)});
            }
        }
        if (load32(load32(p) + kSide) == 0) call_cdecl(*this, gva::Vec3Negate, self, {load32(p) + kPosition});
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self,
                   {load32(p), load32(load32(p) + kActive) != 0 ? guest::kModePlay : guest::kModeOut});
        if (call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0)
            call_cdecl(*this, gva::Vec3Negate, self, {load32(p) + kPosition});
        call_cdecl(*this, gva::PlaceObjectNode, self, {load32(p)});
        call_cdecl(*this, gva::RunObjectModel, self, {load32(load32(p) + kModel)});
        call_cdecl(*this, gva::ObjClearFlags, self, {load32(p), guest::kFlag100000});
        if (call_cdecl(*this, gva::GetMatchSlot3Player, self) == load32(p))
            call_cdecl(*this, gva::PickReceiverWeightedState, self, {load32(p)});
        else
            call_cdecl(*this, gva::PickWeightedState, self, {load32(p), 1});
        call_cdecl(*this, gva::Vec4Set, self, {load32(p) + kStep, 0, 0, 0});
    }
    // The kicking side's first pad goes to the ball owner, taken from its holder when one has it.
    store32(pad, call_cdecl(*this, gva::NextSideListEntry, self, {call_cdecl(*this, gva::GetAttackingSide, self)}));
    if (load32(pad) != guest::kNone) {
        store32(p, call_cdecl(*this, gva::FindPlayerByPad, self, {load32(pad)}));
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(p)}) != 0) {
            const uint32_t owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self);
            call_cdecl(*this, gva::TransferPlayerControl, self, {owner, load32(p), load32(pad)});
        } else {
            store32(p, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
            if (call_cdecl(*this, gva::IsPlayer, self, {load32(p)}) != 0)
                call_cdecl(*this, gva::TransferPlayerControl, self, {load32(p), load32(p), load32(pad)});
        }
    }
    // The other side's first pad goes to its nearest free player to the ball.
    const uint32_t other = call_cdecl(*this, gva::GetAttackingSide, self) == 0 ? 1 : 0;
    store32(p, call_cdecl(*this, gva::NearestFreePlayerToBall, self, {other}));
    if (load32(p) != 0) {
        const uint32_t side = call_cdecl(*this, gva::GetAttackingSide, self) == 0 ? 1 : 0;
        store32(pad, call_cdecl(*this, gva::NextSideListEntry, self, {side}));
        if (load32(pad) != guest::kNone)
            call_cdecl(*this, gva::TransferPlayerControl, self, {load32(p), load32(p), load32(pad)});
    }
    frame_leave();
    ret();
}

// (): row 0 with side 0 kicking, then mode 18 for every player.
GUEST_FUNCTION(ResetPlayersToMode18, 0x0D649C) {
    constexpr GuestVa self = gva::ResetPlayersToMode18;
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    call_cdecl(*this, gva::PlaceTeamsForKickOff, self, {0, 0});
    for (store32(i, 0); load32(i) < kPlayerCount; store32(i, load32(i) + 1)) {
        const uint32_t p = call_cdecl(*this, gva::GetPlayer, self, {load32(i)});
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {p, guest::kModeHold});
    }
    frame_leave();
    ret();
}

// (): in match phases 3 and 4 the ball is taken from its owner, who draws a new state.
GUEST_FUNCTION(StopPlayForRestart, 0x0D64E1) {
    constexpr GuestVa self = gva::StopPlayForRestart;
    frame_enter(8);
    const GuestVa phase = cpu.ebp - 4, owner = cpu.ebp - 8;
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) != 0 &&
        (load32(phase) == guest::kPhaseB || load32(phase) == guest::kPhaseA)) {
        call_cdecl(*this, gva::SetMatchPhase, self, {guest::kPhaseStopped});
        call_cdecl(*this, gva::SetBallMode, self, {guest::kBallModeRestart});
        call_cdecl(*this, gva::SetBallOwner, self, {0});
        call_cdecl(*this, gva::PickWeightedState, self, {load32(owner), 1});
        call_cdecl(*this, gva::SetBallWord128, self, {guest::kBallWord128});
    }
    frame_leave();
    ret();
}

// (record): the player owns the ball; an active one takes the pad of his nearest pad-driven
// team-mate (his own pad when there is none).
GUEST_FUNCTION(TakeControlFromNearestMate, 0x0D654D) {
    constexpr GuestVa self = gva::TakeControlFromNearestMate;
    frame_enter(8);
    const GuestVa pad = cpu.ebp - 4, holder = cpu.ebp - 8;
    call_cdecl(*this, gva::SetBallOwner, self, {arg32(0)});
    if (call_cdecl(*this, gva::PlayerInactive, self, {arg32(0)}) == 0) {
        call_cdecl(*this, gva::SetPlayerField696, self, {arg32(0), 0});
        store32(pad, call_cdecl(*this, gva::NearestControlledMatePad, self, {arg32(0)}));
        store32(holder, call_cdecl(*this, gva::FindPlayerByPad, self, {load32(pad)}));
        if (load32(holder) != 0)
            call_cdecl(*this, gva::TransferPlayerControl, self, {arg32(0), load32(holder), load32(pad)});
    }
    frame_leave();
    ret();
}

// (record): velocity = speed (sin a, 0, cos a) for the movement angle a; the fourth float stays.
GUEST_FUNCTION(SetVelocityFromSpeedAndAngle, 0x0D65B9) {
    constexpr GuestVa self = gva::SetVelocityFromSpeedAndAngle;
    frame_enter(12);
    const GuestVa v = cpu.ebp - 12;
    push32(load32(arg32(0) + kMoveHeading));
    call(gva::SinFast, self);
    pop_args(4);
    fstp_f32(v);
    store32(v + 4, 0);
    push32(load32(arg32(0) + kMoveHeading));
    call(gva::CosFast, self);
    pop_args(4);
    fstp_f32(v + 8);
    call_cdecl(*this, gva::Vec3Scale, self, {arg32(0) + kStep, v, load32(arg32(0) + kSpeed)});
    frame_leave();
    ret();
}
