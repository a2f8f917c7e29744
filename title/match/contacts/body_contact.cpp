// Two overlapping bodies: the attacking side's player is taken as the second, then now and then
// the first barges a moving ball carrier off the ball, a carrier with the timed flag makes the
// first turn toward the ball, or else the two are pushed apart on the ground (only the first when
// the second has the ball), unless a state of either forbids it. Each call pushes the routine's
// own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/logic/logic_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The math family's routines no header names.
GUEST_EXTERN(Vec3IsZero, 0x06EE05)
GUEST_EXTERN(SqrtFast, 0x066EB0)

// Routines of families above this one.
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace player_record;

namespace guest {
namespace {
constexpr uint32_t kSituationHeld = 2;
// The barge-off: the carrier's states (256 running with the ball, the timed flag), the chance in
// 100, the least possession age, the falls (272 for a draw below 40, else 271), the lock-outs.
constexpr uint32_t kCarrierState = 256, kTimedFlag = 0x40000000, kBargeChance = 5, kLeastTicks = 26;
constexpr uint32_t kFallChance = 40, kFallA = 272, kFallB = 271, kFreeBallPhase = 2;
constexpr uint32_t kCarrierLock = 15, kBargerLock = 5, kBusyFlag2 = 0x8;
// The push: the least squared distance that gives a direction, the normalisation's numerator, the
// contact distance, the cuts of the push factor (to 2.0 with the second on the ball, else 3.75).
constexpr GuestVa kLeastLength = 0x2311E4, kUnit = 0x2311C8, kContactDistance = 0x232150;
constexpr GuestVa kOwnerCut = 0x2311DC, kSharedCut = 0x23214C;
constexpr uint32_t kOne = 0x3F800000, kHalf = 0x3F000000, kOwnerPush = 0x40000000 /* 2.0 */,
                   kSharedPush = 0x40700000 /* 3.75 */;
// The states that forbid the push, tested in this order on b (false) or a (true).
struct PushBlock {
    bool on_a;
    uint32_t mask;
};
constexpr PushBlock kPushBlocks[12] = {{false, 0x200000}, {false, 128},   {false, 0x2000000}, {true, 0x2000000},
                                       {false, 0x800000}, {true, 0x800000}, {false, 2},       {true, 2},
                                       {false, 0x1000000}, {true, 0x1000000}, {false, 0x20000}, {true, 0x20000}};

// position += direction x k along one axis (a minus for the first player).
void push_axis(Routine& rt, GuestVa position, GuestVa direction, GuestVa k, bool minus) {
    rt.fld_f32(direction);
    rt.fmul(loadf32(k));
    if (minus)
        rt.fsubr(loadf32(position));
    else
        rt.fadd(loadf32(position));
    rt.fstp_f32(position);
}
}  // namespace
}  // namespace guest

// (a, b) -> 0 in situation 2 (nothing changes), else 1. The two argument slots may be exchanged.
GUEST_FUNCTION(ResolveBodyContact, 0x0AB8DE) {
    constexpr GuestVa self = gva::ResolveBodyContact;
    frame_enter(48);
    const GuestVa v = cpu.ebp - 16, len2 = cpu.ebp - 20, len = cpu.ebp - 24, t = cpu.ebp - 28;
    const GuestVa wa = cpu.ebp - 32, wb = cpu.ebp - 36, ka = cpu.ebp - 40, kb = cpu.ebp - 44;
    auto a = [&] { return arg32(0); };
    auto b = [&] { return arg32(1); };
    auto flags = [&](GuestVa r, uint32_t mask) { return call_cdecl(*this, gva::ObjTestFlags, self, {r, mask}) != 0; };
    auto owns = [&] { return load32(b() + kOwnIndex) == call_cdecl(*this, gva::GetBallOwner, self); };
    auto answer = [&](uint32_t r) {
        cpu.eax = r;
        frame_leave();
        ret();
    };
    if (call_cdecl(*this, gva::GetMatchSituation, self) == guest::kSituationHeld) return answer(0);

    // The attacking side's player second.
    const uint32_t side = call_cdecl(*this, gva::GetAttackingSide, self);
    if (load32(a() + kSide) == side && load32(b() + kSide) != load32(a() + kSide)) {
        const uint32_t first = a();
        store32(cpu.ebp + 8, b());
        store32(cpu.ebp + 12, first);
    }

    // The barge-off of a moving carrier who has had the ball long enough.
    if (owns() && call_cdecl(*this, gva::PlayerInactive, self, {a()}) == 0 && flags(b(), guest::kCarrierState) &&
        !flags(b(), guest::kTimedFlag) && call_cdecl(*this, gva::RandomBelow, self, {100}) < guest::kBargeChance &&
        static_cast<int32_t>(call_cdecl(*this, gva::GetPossessionTicks, self)) >= static_cast<int32_t>(guest::kLeastTicks) &&
        call_cdecl(*this, gva::Vec3IsZero, self, {b() + kStep, 0}) == 0) {
        const uint32_t r = call_cdecl(*this, gva::RandomBelow, self, {100});
        call_cdecl(*this, gva::SetPlayerState, self, {b(), r < guest::kFallChance ? guest::kFallA : guest::kFallB, 0, 0, 1});
        call_cdecl(*this, gva::SetMatchPhase, self, {guest::kFreeBallPhase});
        call_cdecl(*this, gva::SetBallOwner, self, {0});
        call_cdecl(*this, gva::SetPlayerField696, self, {b(), 0});
        call_cdecl(*this, gva::ClearPlayerFields704And712, self, {b()});
        call_cdecl(*this, gva::SetPlayerField700, self, {b(), guest::kCarrierLock});
        call_cdecl(*this, gva::SetPlayerField700, self, {a(), guest::kBargerLock});
        call(gva::ReleaseSlot3And4Players, self);
        return answer(1);
    }

    // A carrier with the timed flag: the first turns toward the ball.
    if (owns() && flags(b(), guest::kTimedFlag) &&
        call_cdecl(*this, gva::ObjTestFlags2, self, {a(), guest::kBusyFlag2}) == 0) {
        call_cdecl(*this, gva::PickMoveTowardBallVec5, self, {a()});
        return answer(1);
    }

    // The push apart along the body points' ground difference.
    fld_f32(b() + kVecA + 8);
    fsub(loadf32(a() + kVecA + 8));
    const uint32_t z = guest::logic_steps::st0_word(*this);
    fld_f32(b() + kVecA);
    fsub(loadf32(a() + kVecA));
    const uint32_t x = guest::logic_steps::st0_word(*this);
    call_cdecl(*this, gva::Vec4Set, self, {v, x, 0, z});
    fld_f32(v + 8);
    fmul(loadf32(v + 8));
    fld_f32(v);
    fmul(loadf32(v));
    faddp(1);
    fstp_f32(len2);
    fld_f32(len2);
    if (fcomp(K(guest::kLeastLength)) == kBelow) {
        store32(len, guest::kOne);
        store32(v, guest::kOne);
        store32(v + 8, 0);
    } else {
        push32(load32(len2));
        call(gva::SqrtFast, self);
        pop_args(4);
        fstp_f32(len);
        fld(K(guest::kUnit));
        fdiv(loadf32(len));
        fld_f32(v);
        fmul(st(1));
        fstp_f32(v);
        fmul(loadf32(v + 8));
        fstp_f32(v + 8);
    }
    fld(K(guest::kContactDistance));
    fsub(loadf32(len));
    fdiv(loadf32(len));
    fstp_f32(t);

    bool blocked = false;
    for (const guest::PushBlock& blk : guest::kPushBlocks) {
        if (flags(blk.on_a ? a() : b(), blk.mask)) {
            blocked = true;
            break;
        }
    }
    if (blocked) {
        store32(wa, 0);
        store32(wb, 0);
    } else if (owns()) {
        store32(wa, guest::kOne);
        store32(wb, 0);
        fld_f32(t);
        if (fcomp(K(guest::kOwnerCut)) == kAbove) store32(t, guest::kOwnerPush);
    } else {
        store32(wa, guest::kHalf);
        store32(wb, guest::kHalf);
        fld_f32(t);
        if (fcomp(K(guest::kSharedCut)) == kAbove) store32(t, guest::kSharedPush);
    }
    fld_f32(t);
    fmul(loadf32(wa));
    fstp_f32(ka);
    fld_f32(t);
    fmul(loadf32(wb));
    fstp_f32(kb);
    guest::push_axis(*this, a() + kPosX, v, ka, true);
    guest::push_axis(*this, a() + kPosZ, v + 8, ka, true);
    guest::push_axis(*this, b() + kPosX, v, kb, false);
    guest::push_axis(*this, b() + kPosZ, v + 8, kb, false);
    answer(1);
}
