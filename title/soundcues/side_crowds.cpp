// Each side's crowd heard on its own, every few moments one sound of its crowd set (by whether
// the ball is with a player of that set, and where) started at once with a random pan; and the
// cues of a free run at goal: the ball owner inside the box of the attacked end with no active
// opponent ahead of him in his lane, classified once and voiced every 6.0 until the class is
// cleared, else the ball entering the end zone of the attacked end.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the match code, beside this one.
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetBallOwner, 0x08AF50)
GUEST_EXTERN(IsPlayer, 0x0DC99A)

using namespace cues;

namespace guest {
namespace {
// The base of a side crowd's re-arm time (title image).
constexpr GuestVa kSideRearm = 0x23226C;
// The owner's box (z bounds, x bounds), the half-width of his lane, the x that decides which way
// is ahead (a double), and the bounds of a class 2 run: z upper and lower, x upper and lower
// (title image).
constexpr GuestVa kBoxLowZ = 0x23EFD8, kBoxHighZ = 0x23EFDC, kBoxLowX = 0x23F038, kBoxHighX = 0x23F03C, kLaneHalf = 0x232264,
                  kAheadSplit = 0x231278, kClass2HighZ = 0x2320EC, kClass2LowZ = 0x23F034, kClass2HighX = 0x23F030,
                  kClass2LowX = 0x23F02C;
// The cue lists of a run, of a class 2 run and of the ball in the attacked end's end zone.
constexpr GuestVa kRunGeneral = 0x25253C, kRunClass2 = 0x256A88, kEndZone = 0x2564A4;
constexpr uint32_t kRunInterval = float_arg(6.0f), kPlainRatio = float_arg(1.0f);
constexpr uint32_t kKindSideCrowd = 6, kSideCrowdPriority = 25, kAnySlot = 0xFFFF;
constexpr uint32_t kKindReaction = 3, kRunPriority = 50, kRunClassPriority = 65;
constexpr uint32_t kNoRun = 0, kRun = 1, kRunNearGoal = 2;
constexpr uint32_t kPlayers = 22;

// The body of the two side crowd routines, for side s paced by countdown k: while it has run
// down and somebody has the ball, a sound of the side's set (the with-ball list, or its central
// form with the ball in the attacked end's central area, while the owner plays for that set;
// else the elsewhere list) started at once as kind 6, priority 25, and the countdown re-armed
// whether the engine started it or not.
void side_crowd(Routine& rt, uint32_t s, uint32_t k, GuestVa self) {
    frame_enter(24);
    const GuestVa mine = cpu.ebp - 4, cue = cpu.ebp - 8, level = cpu.ebp - 12, pan = cpu.ebp - 16, scratch = cpu.ebp - 20,
                  instance = cpu.ebp - 24;
    if (countdown_run_down(rt, k)) {
        store32(mine, call_cdecl(rt, gva::CrowdSetOfSide, self, {s}));
        const uint32_t owner = call_cdecl(rt, gva::GetBallOwner, self);
        if (owner != kNoOwner) {
            uint32_t word = kSetSideElsewhere;
            if (call_cdecl(rt, gva::CrowdSetOfPlayer, self, {owner, 1}) == load32(mine))
                word = (load32(kZoneFlags) & kZoneCentralForward) != 0 ? kSetSideCentral : kSetSideWithBall;
            store32(cue, call_cdecl(rt, gva::PickCueAvoidRecent, self, {crowd_set_list(load32(mine), word)}));
            level_of_setting(rt, kSoundSetting, self);
            rt.fstp_f32(level);
            random_pan(rt, pan, scratch, self);
            const uint32_t bank = call_cdecl(rt, gva::SoundIdBank, self, {load32(cue)});
            const uint32_t index = call_cdecl(rt, gva::SoundIdIndex, self, {load32(cue)});
            store32(instance, call_cdecl(rt, gva::SndPlayWithParams, self,
                                         {bank, index, kAnySlot, kSideCrowdPriority, load32(level), load32(pan), kPlainRatio,
                                          cues::kFreeWhenStopped}));
            call_cdecl(rt, gva::AdoptPlayingCue, self,
                       {load32(cue), kKindSideCrowd, 0, kSideCrowdPriority, kNoFollowUp, 0, kPlainRatio, load32(instance)});
            rearm_countdown(rt, k, kSideRearm, 3, scratch, self);
        }
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (): side 0's crowd, paced by countdown 10.
GUEST_FUNCTION(CueCrowdOfSide0, 0x13DCF2) { guest::side_crowd(*this, 0, kCountdownSide0, gva::CueCrowdOfSide0); }

// (): side 1's crowd, paced by countdown 11.
GUEST_FUNCTION(CueCrowdOfSide1, 0x13DE70) { guest::side_crowd(*this, 1, kCountdownSide1, gva::CueCrowdOfSide1); }

// (): while the run countdown has run down, the run class found once (kept until it is cleared
// elsewhere); a run queues the owner's set's attack cue and the general run cue, a run near the
// goal its own cue, each for 6.0; without a run the ball in the attacked end's end zone queues
// the end-zone cue for 6.0, and anything else changes nothing.
GUEST_FUNCTION(CueClearRun, 0x13DB67) {
    frame_enter(4);
    const GuestVa owner = cpu.ebp - 4, self = gva::CueClearRun;
    if (guest::countdown_run_down(*this, kCountdownRun)) {
        if (load32(kRunClass) == guest::kNoRun) store32(kRunClass, call_cdecl(*this, gva::ClassifyOwnerRun, self));
        if (load32(kRunClass) == guest::kRun) {
            store32(owner, call_cdecl(*this, gva::GetBallOwner, self));
            if (load32(owner) != kNoOwner) {
                const uint32_t set = call_cdecl(*this, gva::CrowdSetOfPlayer, self, {load32(owner), 1});
                call_cdecl(*this, gva::PickRandomCue, self, {crowd_set_list(set, kSetAttack), 0, guest::kRunPriority});
            }
            store32(cue_countdown(kCountdownRun), guest::kRunInterval);
            call_cdecl(*this, gva::PickRandomCue, self, {guest::kRunGeneral, 0, guest::kRunPriority});
        } else if (load32(kRunClass) == guest::kRunNearGoal) {
            call_cdecl(*this, gva::PickRandomCue, self, {guest::kRunClass2, 0, guest::kRunClassPriority});
            store32(cue_countdown(kCountdownRun), guest::kRunInterval);
        } else if ((load32(kZoneFlags) & kZoneBoxForward) != 0) {
            call_cdecl(*this, gva::PickRandomCue, self, {guest::kEndZone, 0, guest::kRunClassPriority});
            store32(cue_countdown(kCountdownRun), guest::kRunInterval);
        }
    }
    frame_leave();
    ret();
}

// () -> the run class: 0 while a kind 3 cue is queued or playing, outside the attacked end's
// third band, without an active owner or with him outside his box (its bounds inside), or with
// an active opponent strictly ahead of him along x and strictly inside his lane; else 2 inside
// the class 2 band across the pitch and beyond either class 2 line along it, 1 otherwise.
GUEST_FUNCTION(ClassifyOwnerRun, 0x13E478) {
    frame_enter(28);
    const GuestVa owner = cpu.ebp - 4, record = cpu.ebp - 8, x = cpu.ebp - 12, z = cpu.ebp - 16, z_hi = cpu.ebp - 20,
                  z_lo = cpu.ebp - 24, p = cpu.ebp - 28, self = gva::ClassifyOwnerRun;
    auto compare = [&](GuestVa v, GuestVa limit) { return guest::compare_with(*this, v, limit); };
    if (call_cdecl(*this, gva::IsCueCategoryIdle, self, {guest::kKindReaction}) == 0) return guest::answer(guest::kNoRun);
    if ((load32(kZoneFlags) & kZoneThirdBand) == 0) return guest::answer(guest::kNoRun);
    store32(owner, call_cdecl(*this, gva::GetBallOwner, self));
    if (load32(owner) == kNoOwner) return guest::answer(guest::kNoRun);
    store32(record, call_cdecl(*this, gva::GetPlayer, self, {load32(owner)}));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(record)}) == 0) return guest::answer(guest::kNoRun);
    if (load32(load32(record) + kPlayerActive) == 0) return guest::answer(guest::kNoRun);
    store32(x, load32(load32(record) + kPlayerX));
    store32(z, load32(load32(record) + kPlayerZ));
    if (compare(z, guest::kBoxHighZ) == kAbove || compare(z, guest::kBoxLowZ) == kBelow) return guest::answer(guest::kNoRun);
    if (compare(x, guest::kBoxHighX) == kAbove || compare(x, guest::kBoxLowX) == kBelow) return guest::answer(guest::kNoRun);
    fld_f32(guest::kLaneHalf);
    fadd(loadf32(z));
    fstp_f32(z_hi);
    fld_f32(z);
    fsub(K(guest::kLaneHalf));
    fstp_f32(z_lo);
    for (uint32_t i = 0; i < guest::kPlayers; ++i) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {i}));
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(p)}) == 0) continue;
        if (load32(load32(p) + kPlayerSide) == load32(load32(record) + kPlayerSide)) continue;
        if (load32(load32(p) + kPlayerActive) == 0) continue;
        fld_f32(x);
        const bool toward_minus = (fcomp(KD(guest::kAheadSplit)) & (kBelow | kEqual)) != 0;
        fld_f32(load32(p) + kPlayerX);
        const X87Outcome along = fcomp(loadf32(x));
        const bool ahead = toward_minus ? along == kBelow : along == kAbove;
        if (!ahead) continue;
        fld_f32(z_lo);
        if (fcomp(loadf32(load32(p) + kPlayerZ)) != kBelow) continue;
        fld_f32(load32(p) + kPlayerZ);
        if (fcomp(loadf32(z_hi)) == kBelow) return guest::answer(guest::kNoRun);
    }
    if ((compare(z, guest::kClass2HighZ) & (kAbove | kEqual)) != 0 || (compare(z, guest::kClass2LowZ) & (kBelow | kEqual)) != 0)
        return guest::answer(guest::kRun);
    if (compare(x, guest::kClass2HighX) == kAbove || compare(x, guest::kClass2LowX) == kBelow)
        return guest::answer(guest::kRunNearGoal);
    guest::answer(guest::kRun);
}
