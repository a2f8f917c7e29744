// Decision root A, the role handler that owns an outfield entry's task between decisions: it
// notices the arrival of a ball chase, counts the decision countdown down and, once it has run
// out, lets the match core re-decide the role and chooses the next task by the match situation
// and phase: the weighted pick, the ball chase, or a wait while the ball's timing window is shut.
// The ball chase sends the player after the ball's predicted meeting point, or after the ball
// itself when the prediction is of no use.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/entry_target.h"
#include "title/match/match_side.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_record.h"
#include "title/match/task_candidate.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

// Routines of families above this one.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

namespace guest {
namespace {
using namespace match_side;
using namespace task_candidate;

// The phase table of root A (phases 2..6) and its three case blocks.
constexpr GuestVa kPhaseCases = 0x10319F, kCasePick = 0x103017, kCaseChase = 0x10302C, kCaseWindow = 0x103041;
constexpr uint32_t kFirstPhase = 2, kPhaseCount = 5;
constexpr uint32_t kSituationOpenPlay = 3;
// The timing window's start in ball modes 4, 5 and 6 (times the rate scale).
constexpr GuestVa kWindowMode4 = 0x23128C, kWindowMode5 = 0x23206C, kWindowMode6 = 0x232558;
// The chase: the start of a prediction in the ball modes 14 and 8 (times the rate scale, as the
// window of mode 4), the prediction's step, the least height of a usable point in those modes and
// the rate after which a chase in them turns to kind 22.
constexpr GuestVa kChaseStart = 0x23128C, kChaseStep = 0x232100, kChaseHeight = 0x2322BC, kChaseLate = 0x2322AC;
// The flag word a late chase adds (the fourth default word).
constexpr GuestVa kLateChaseFlags = decision_fields::kTaskFlagWords + 12;
using decisions::kArrivalBits;
constexpr uint32_t kFastFactorBits = 0x3FAEB852;  // 1.365
using decisions::kNoHeadingBits;
constexpr uint32_t kKindStay = 11, kKindChase = 21, kKindLateChase = 22;
constexpr uint32_t kFallbackRole = 3;
// The entry's chase point (Vec3) and its height.
constexpr uint32_t kChasePoint = 156, kChaseHeightWord = kEntryWork160;

bool lofted_mode(uint32_t m) { return m == 14 || m == 8; }
}  // namespace
}  // namespace guest

// (entry, side): the chase of the ball's predicted meeting point, applied as task 21 or 22.
GUEST_FUNCTION(PlanBallChaseTask, 0x1031B3) {
    constexpr GuestVa self = gva::PlanBallChaseTask;
    frame_enter(40);
    const GuestVa p = cpu.ebp - 4, c = cpu.ebp - 8, m = cpu.ebp - 12, size = cpu.ebp - 16, start = cpu.ebp - 20,
                  factor = cpu.ebp - 24, time = cpu.ebp - 28, r = cpu.ebp - 32, step = cpu.ebp - 36,
                  v = cpu.ebp - 40;
    auto entry = [] { return arg32(0); };
    auto scaled = [&](GuestVa constant) {
        call_cdecl(*this, gva::GetFrameRateScale, self);
        fmul(K(constant));
    };

    store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
    store32(c, load32(kTableAddress));
    store32(m, call_cdecl(*this, gva::GetBallMode, self));
    if (lofted_mode(load32(m))) {
        store32(size, float_arg(80.0f));
        scaled(kChaseStart);
        fstp_f32(start);
        store32(factor, kFastFactorBits);
    } else {
        store32(size, float_arg(32.0f));
        store32(start, 0);
        const bool fast =
            static_cast<int32_t>(load32(arg32(1) + kSideLevel)) >= 3 ||
            static_cast<int32_t>(call_cdecl(
                *this, gva::CountControlledSidePlayers, self,
                {call_cdecl(*this, gva::GetPlayerSide, self, {load32(p)})})) > 0;
        store32(factor, fast ? kFastFactorBits : float_arg(1.0f));
    }

    // PredictBallInterception(player, speed x factor, step, size, point, time, start).
    push32(load32(start));
    push32(time);
    push32(entry() + kChasePoint);
    push32(load32(size));
    scaled(kChaseStep);
    mathsteps::push_st0(*this);
    fld_f32(load32(p) + player_record::kSpeed);
    fmul(loadf32(factor));
    mathsteps::push_st0(*this);
    push32(load32(p));
    call(gva::PredictBallInterception, self);
    pop_args(28);
    fstp_f32(r);

    scaled(kChaseStep);
    fstp_f32(step);
    bool keep = false;
    fld_f32(r);
    if (fcomp(K(decision_fields::kZero)) & (kAbove | kEqual)) {
        fld_f32(r);
        if (fcomp(loadf32(step)) & (kBelow | kEqual)) {
            if (!lofted_mode(load32(m))) {
                keep = true;
            } else {
                fld_f32(entry() + kChaseHeightWord);
                keep = fcomp(K(kChaseHeight)) == kAbove;
            }
        }
    }
    if (!keep)
        call_cdecl(*this, gva::Vec3Copy, self,
                   {entry() + kChasePoint, call_cdecl(*this, gva::GetBallState, self)});
    store32(entry() + kChaseHeightWord, 0);
    call_cdecl(*this, gva::Vec3Copy, self, {load32(c) + kTarget, entry() + kChasePoint});
    store32(load32(c) + kFlagBits, load32(factor) == kFastFactorBits ? load32(decision_fields::kTaskFlagWords) : 0);

    if (load32(entry() + kEntryTask) == kKindChase || !lofted_mode(load32(m))) {
        store32(load32(c) + kKind, kKindChase);
    } else {
        call_cdecl(*this, gva::GetBallFC8, self);
        call_cdecl(*this, gva::GetBallFC4, self);
        fsubp(1);
        fstp_f32(v);
        scaled(kChaseLate);
        if (fcomp(loadf32(v)) == kAbove) {
            store32(load32(c) + kKind, kKindChase);
            store32(load32(c) + kFlagBits, load32(load32(c) + kFlagBits) | load32(kLateChaseFlags));
        } else {
            store32(load32(c) + kKind, kKindLateChase);
        }
    }
    call_cdecl(*this, gva::ApplyEntryTask, self, {entry(), load32(c)});
    frame_leave();
    ret();
}

// (entry, side): the entry's decision for this frame.
GUEST_FUNCTION(DecideEntryTaskA, 0x102EB0) {
    constexpr GuestVa self = gva::DecideEntryTaskA;
    frame_enter(20);
    const GuestVa p = cpu.ebp - 4, v = cpu.ebp - 8, t = cpu.ebp - 12, m = cpu.ebp - 16, delay = cpu.ebp - 20;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto kind = [&] { return load32(entry() + kEntryTask); };

    store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
    store32(v, 0);
    store32(t, 0);

    if ((kind() == kKindChase || kind() == kKindLateChase) && load32(entry() + kEntryStage) == 0) {
        if (call_cdecl(*this, gva::PlayerWithinXZ, self,
                       {load32(entry() + kEntryPlayer), entry() + kEntryTargetPoint, kArrivalBits}) != 0) {
            store32(entry() + kEntryStage, 1);
            store32(entry() + kEntryButtons, 0);
            store32(entry() + kEntryHeading, kNoHeadingBits);
        } else {
            call_cdecl(*this, gva::UpdateEntryHeading, self, {entry()});
        }
    }

    if (static_cast<int32_t>(load32(entry() + kEntryHoldTimer)) > 0) {
        if (kind() >= 13 && kind() <= 20) {
            store32(entry() + kEntryButtons, 0);
        } else if (kind() == kKindChase &&
                   call_cdecl(*this, gva::GetBallOwner, self) == load32(entry() + kEntryPlayer)) {
            store32(entry() + kEntryButtons, 0);
        }
        store32(entry() + kEntryHoldTimer, load32(entry() + kEntryHoldTimer) - 1);
        frame_leave();
        ret();
        return;
    }

    if (call_cdecl(*this, gva::DecideSideEntryRole, self, {entry(), side()}) != 0) {
        frame_leave();
        ret();
        return;
    }
    if (call_cdecl(*this, gva::GetMatchSituation, self) != kSituationOpenPlay) {
        call_cdecl(*this, gva::DecideSituationHeading, self, {entry(), side()});
        frame_leave();
        ret();
        return;
    }
    call_cdecl(*this, gva::UpdateEntryAnchor, self, {entry(), side()});
    const uint32_t index = call_cdecl(*this, gva::GetMatchPhase, self) - kFirstPhase;
    if (index >= kPhaseCount) {
        store32(entry() + kEntryRole, kFallbackRole);
        store32(entry() + kEntryTask, 0);
        store32(entry() + kEntryHoldTimer, 0);
        store32(entry() + kEntryButtons, 0);
        frame_leave();
        ret();
        return;
    }

    auto wait = [&](bool drop_heading) {
        store32(entry() + kEntryTask, kKindStay);
        if (drop_heading) store32(entry() + kEntryHeading, kNoHeadingBits);
        store32(entry() + kEntryButtons, 0);
        store32(entry() + kEntryHoldTimer, call_cdecl(*this, gva::SideLevelDelay, self, {side()}) - 1);
    };
    auto scaled = [&](GuestVa constant) {
        call_cdecl(*this, gva::GetFrameRateScale, self);
        fmul(K(constant));
        fstp_f32(t);
    };
    auto span = [&] {
        call_cdecl(*this, gva::GetBallFC8, self);
        call_cdecl(*this, gva::GetBallFC4, self);
        fsubp(1);
        fstp_f32(v);
    };

    switch (const GuestVa block = jump_table_entry(kPhaseCases, index)) {
        case kCasePick:
            call_cdecl(*this, gva::PickEntryTask, self, {entry(), side()});
            break;
        case kCaseChase:
            call_cdecl(*this, gva::PlanBallChaseTask, self, {entry(), side()});
            break;
        case kCaseWindow:
            store32(m, call_cdecl(*this, gva::GetBallMode, self));
            if (load32(m) == 4) {
                scaled(kWindowMode4);
                fild32(load32(p) + player_record::kPlanFrames);
                fstp_f32(v);
            } else if (load32(m) == 5) {
                scaled(kWindowMode5);
                span();
            } else if (load32(m) == 6) {
                scaled(kWindowMode6);
                span();
            }
            if (load32(m) == 3) {
                wait(false);
                break;
            }
            // The window is open from T (inclusive) for the side's delay (exclusive).
            {
                bool open = false;
                fld_f32(v);
                if (fcomp(loadf32(t)) & (kAbove | kEqual)) {
                    store32(delay, call_cdecl(*this, gva::SideLevelDelay, self, {side()}));
                    fild32(delay);
                    fadd(loadf32(t));
                    open = fcomp(loadf32(v)) == kAbove;
                }
                if (open) {
                    call_cdecl(*this, gva::PickEntryTask, self, {entry(), side()});
                } else {
                    wait(true);
                }
            }
            break;
        default:
            frame_leave();
            return jump_indirect(block);
    }
    frame_leave();
    ret();
}
