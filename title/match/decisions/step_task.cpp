// The step maker, the third candidate maker a side entry's task pick asks: an approach score for
// the player's way on toward the point on the side's forward axis (its distance, its alignment
// with the side's direction, the forward-probe flag and the lane safety of a probe run), then
// either one sidestep in slot 0 or six steps in slots 0 to 5 (two sidesteps of 100 and four
// diagonal steps of 50 across) with fixed score offsets, among which the match core's weighted
// pick chooses. A percentage roll by the side's level may add a task flag word to the winner.
// The slot numbers (+0) and second players (+16) are never written.
// Each call inside the routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/match_side.h"
#include "title/match/decisions/side_levels.h"
#include "title/match/player_record.h"
#include "title/match/task_candidate.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

// Routines of families above this one.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)
GUEST_EXTERN(SideMeterAtLeast, 0x0E9DEF)

namespace guest {
namespace {
using namespace decision_fields;
using namespace match_side;
using namespace task_candidate;

constexpr GuestVa kRange = 0x231FF4,   // the approach is rated only nearer the axis point than this
    kOne = 0x2311C8,                   // the way's scale: this over its length
    kMinAlign = 0x232588,              // the least alignment with the side's direction
    kScoreBase = 0x231AD4, kScorePerDistance = 0x232584, kScoreDivisor = 0x231F64,
    kBonusDistance = 0x232080,         // nearer, the forward-probe flag earns the bonus
    kBonus = 0x231F74,                 // the bonus, and the unsafe lane's penalty
    kNear = 0x232580,                  // no probe run at or within it; the far test of slots 2, 3
    kProbeSpeed = 0x232380, kProbeRate = 0x23206C,  // the probe run's length
    kSafeGrade = 0x231228,             // the lowest lane grade that counts as safe
    kSixSteps = 0x23257C,              // above this approach score the six steps are proposed
    kStepX01 = 0x232578, kStepX23 = 0x23122C,  // the x lengths of the diagonal steps
    kAligned = 0x231F8C,               // above it slots 2 and 3 lose less
    kSlot1Offset = 0x232570;           // a double: slot 1's score offset
constexpr GuestVa kTaskFlagWord = kTaskFlagWords + 4;

constexpr uint32_t kBallTimingFlag = 0x100;
constexpr uint32_t kPhaseLate = 5, kPhaseRoll = 4, kBallModeLate = 6, kLateLevels = 3;
constexpr uint32_t kStepKind = 15, kStepKindLate = 18;
constexpr uint32_t kMeterBits = 0x42C00000;  // 96.0
constexpr uint32_t kRollBound = 100;
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;
constexpr uint32_t kAcross50 = 0x42480000, kAcrossMinus50 = 0xC2480000, kAcross100 = 0x42C80000,
                   kAcrossMinus100 = 0xC2C80000;
}  // namespace
}  // namespace guest

// (entry, side): the proposed candidate, slot 0 of the table or the slot the pick chose.
GUEST_FUNCTION(ProposeStepTask, 0x10497A) {
    constexpr GuestVa self = gva::ProposeStepTask;
    frame_enter(160);
    const GuestVa g = cpu.ebp - 16, axis = cpu.ebp - 32, way = cpu.ebp - 48, probe = cpu.ebp - 64,
                  offset = cpu.ebp - 80;
    const GuestVa table = cpu.ebp - 84, phase = cpu.ebp - 88, p = cpu.ebp - 92, pos = cpu.ebp - 96,
                  v = cpu.ebp - 100, delay = cpu.ebp - 104, dist = cpu.ebp - 108, align = cpu.ebp - 112,
                  score = cpu.ebp - 116, scale = cpu.ebp - 120, reach = cpu.ebp - 124, kind = cpu.ebp - 128,
                  sign = cpu.ebp - 132, step_x = cpu.ebp - 136, slot_score = cpu.ebp - 140,
                  winner = cpu.ebp - 144, axis_x = cpu.ebp - 148;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto dir = [] { return loadf32(arg32(1) + kSideDirection); };

    // align starts at 0.0: slots 2 and 3 test it even where a failed range gate left it
    // uncomputed.
    store32(align, 0);
    store32(table, load32(kTableAddress));
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
    store32(pos, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(p)}));

    // Ball timing: a flagged player with more frames to go than the side's delay blocks the
    // proposal; slot 0 keeps everything else the last maker left there.
    if (call_cdecl(*this, gva::ObjTestFlags, self, {load32(p), kBallTimingFlag}) != 0) {
        call_cdecl(*this, gva::GetBallFC8, self);
        call_cdecl(*this, gva::GetBallFC4, self);
        fsubp(1);
        fstp_f32(v);
        store32(delay, call_cdecl(*this, gva::SideLevelDelay, self, {side()}));
        fild32(delay);
        if (fcomp(loadf32(v)) == kBelow) {
            store32(load32(table) + kScore, kBlockedBits);
            cpu.eax = load32(table);
            frame_leave();
            ret();
            return;
        }
    }

    // The way to the axis point and the approach score.
    fld_f32(kForwardAxisX);
    fmul(dir());
    fstp_f32(axis_x);
    call_cdecl(*this, gva::Vec4Set, self, {g, load32(axis_x), 0, 0});
    call_cdecl(*this, gva::Vec4Set, self, {axis, load32(side() + kSideDirection), 0, 0});
    call_cdecl(*this, gva::Vec3Sub, self, {way, g, load32(pos)});
    call_cdecl(*this, gva::Vec3Length, self, {way});
    fstp_f32(dist);
    fld_f32(dist);
    if (!(fcomp(K(kRange)) == kBelow)) {
        store32(score, kRefusedBits);
    } else {
        fld_f32(kOne);
        fdiv(loadf32(dist));
        fstp_f32(scale);
        call_cdecl(*this, gva::Vec3Scale, self, {way, way, load32(scale)});
        call_cdecl(*this, gva::Vec3Dot, self, {way, axis});
        fstp_f32(align);
        fld_f32(align);
        if (!(fcomp(K(kMinAlign)) == kAbove)) {
            store32(score, kRefusedBits);
        } else {
            fld_f32(dist);
            fmul(K(kScorePerDistance));
            fdiv(K(kScoreDivisor));
            fsubr(K(kScoreBase));
            fstp_f32(score);
            bool bonus = false;
            if (load32(entry() + kEntryProbe) == 1) {
                fld_f32(dist);
                bonus = fcomp(K(kBonusDistance)) == kBelow;
            }
            if (bonus) {
                fld_f32(score);
                fadd(K(kBonus));
                fstp_f32(score);
            } else {
                fld_f32(dist);
                if (fcomp(K(kNear)) == kAbove) {
                    // reach = (a x speed) x (b x GetFrameRateScale()); the first product waits on
                    // the stack across the call.
                    fld_f32(kProbeSpeed);
                    fmul(loadf32(load32(p) + player_record::kSpeed));
                    call_cdecl(*this, gva::GetFrameRateScale, self);
                    fmul(K(kProbeRate));
                    fmulp(1);
                    fstp_f32(reach);
                    call_cdecl(*this, gva::Vec3AddScaled, self, {probe, load32(pos), way, load32(reach)});
                    call_cdecl(*this, gva::RateLaneSafety, self, {entry(), side(), probe, 7, 0});
                    if (fcomp(K(kSafeGrade)) == kBelow) {
                        fld_f32(score);
                        fsub(K(kBonus));
                        fstp_f32(score);
                    }
                }
            }
        }
    }
    store32(kind, load32(phase) == kPhaseLate ? kStepKindLate : kStepKind);

    // One step: the target pos + (x, y, z), the kind, no flag bits, the score.
    auto fill_slot = [&](GuestVa slot, uint32_t x, uint32_t z, uint32_t slot_score_bits) {
        call_cdecl(*this, gva::Vec4Set, self, {offset, x, 0, z});
        call_cdecl(*this, gva::Vec3Add, self, {slot + kTarget, load32(pos), offset});
        store32(slot + kKind, load32(kind));
        store32(slot + kFlagBits, 0);
        store32(slot + kScore, slot_score_bits);
    };

    // A low score: the single sidestep, no pick and no roll.
    fld_f32(score);
    if (!(fcomp(K(kSixSteps)) == kAbove)) {
        fill_slot(load32(table), 0, kAcross100, load32(score));
        cpu.eax = load32(table);
        frame_leave();
        ret();
        return;
    }

    // The six steps, to the side of the forward axis the way points to (a z that is no number
    // takes -1.0, as below).
    fld_f32(way + 8);
    store32(sign, fcomp(K(kZero)) & (kBelow | kUnordered) ? kMinusOneBits : kOneBits);
    fld_f32(dist);
    const bool far = fcomp(K(kNear)) == kAbove;
    fld_f32(align);
    const bool aligned = fcomp(K(kAligned)) == kAbove;
    const bool late = static_cast<int32_t>(load32(side() + kSideLevel)) < static_cast<int32_t>(kLateLevels) &&
                      load32(phase) == kPhaseLate && call_cdecl(*this, gva::GetBallMode, self) == kBallModeLate;

    // s x dir x the step's x length, as stored for the argument.
    auto diagonal_x = [&](GuestVa length) {
        fld_f32(sign);
        fmul(dir());
        fmul(K(length));
        fstp_f32(step_x);
        return load32(step_x);
    };
    // The score S plus a literal offset, as stored.
    auto score_plus = [&](double offset_value) {
        fld_f32(score);
        fadd(offset_value);
        fstp_f32(slot_score);
        return load32(slot_score);
    };
    const GuestVa t = load32(table);
    fill_slot(slot_at(t, 0), diagonal_x(kStepX01), kAcrossMinus50, load32(score));
    fld_f32(score);
    fsub(KD(kSlot1Offset));
    fstp_f32(slot_score);
    fill_slot(slot_at(t, 1), diagonal_x(kStepX01), kAcross50, load32(slot_score));
    fill_slot(slot_at(t, 2), diagonal_x(kStepX23), kAcrossMinus50, score_plus(far && aligned ? -4.0 : -12.0));
    fill_slot(slot_at(t, 3), diagonal_x(kStepX23), kAcross50, score_plus(far && aligned ? -8.0 : -16.0));
    fill_slot(slot_at(t, 4), 0, kAcross100, score_plus(late ? 2.0 : -1000.0));
    fill_slot(slot_at(t, 5), 0, kAcrossMinus100, score_plus(late ? -2.0 : -1000.0));

    // The pick; the winner carries the unadjusted score.
    store32(winner, call_cdecl(*this, gva::RandomTreePick, self, {6}));
    store32(load32(winner) + kScore, load32(score));

    // The roll: in phase 4 with the side's meter at 96 or more, a draw below the level's
    // percentage adds the task flag word.
    const uint32_t player_side = call_cdecl(*this, gva::GetPlayerSide, self, {load32(p)});
    if (call_cdecl(*this, gva::SideMeterAtLeast, self, {player_side, kMeterBits}) == 1 && load32(phase) == kPhaseRoll) {
        const int32_t r = static_cast<int32_t>(call_cdecl(*this, gva::RandomBelow, self, {kRollBound}));
        if (r < static_cast<int32_t>(decisions::side_level_percent(side())))
            store32(load32(winner) + kFlagBits, load32(load32(winner) + kFlagBits) | load32(kTaskFlagWord));
    }
    cpu.eax = load32(winner);
    frame_leave();
    ret();
}
