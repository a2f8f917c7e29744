// The reach events: a body part of the player is to arrive at a point at a chosen frame of an
// animation. The pose probe tells where the part will be at that frame; the handler stores in
// slot D (+284) the constant displacement per frame that closes the gap over the approach, with a
// vertical flight term under the title's gravity (events 184 and 186) or on the ground (189).
// Event 186 aims at the ball, 184 and 189 at the point of slot C (+268). Each returns 0.
#include <cstdint>
#include <utility>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/events/pose_probe.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3IsZero, 0x06EE05)
// The player code's copy of the float getter of +464.
GUEST_EXTERN(ObjGetFloat464_0DC72E, 0x0DC72E)

using namespace player_record;
using guest::anim_event::leave_zero;
using guest::anim_event::param;
using guest::anim_event::param_va;

namespace guest {
namespace {
// The zero of comparisons, the divisor of event 184's fall-back length.
constexpr GuestVa kZero = 0x2311D8, kLengthDivisor = 0x2311DC;
// The match phase in which event 186 does nothing; the model flag of positions relative to part 0;
// event 184's frame count that asks for +464; the default part.
constexpr uint32_t kBallCarriedPhase = 4, kRelativeToPart0 = 2, kMinusOneBits = 0xBF800000, kNoPart = 0xFFFFFFFF;
constexpr uint32_t kPlan716 = 716;

// The words of a reach's frame.
struct ReachLocals {
    GuestVa v, p, d, p0, r0, t, scratch, a, dx, dy, dz;
    static ReachLocals at(GuestVa base) {
        return {base, base + 16, base + 32, base + 48, base + 64, base + 80, base + 84, base + 88, base + 92, base + 96, base + 100};
    }
};
constexpr uint32_t kReachLocalBytes = 104;

// Three words copied.
void copy3(GuestVa to, GuestVa from) {
    for (uint32_t i = 0; i < 3; ++i) store32(to + 4 * i, load32(from + 4 * i));
}

// Slot D = (D.x / T, D.y / T - a s H T, D.z / T) with a = G s rounded, s the frame step asked for
// twice. An approach of 0 frames, which only bad animation data gives, leaves slot D as it was
// rather than storing the division's infinities: false then.
bool store_reach(Routine& rt, GuestVa record, const ReachLocals& l, GuestVa self) {
    if ((load32(l.t) & 0x7FFFFFFF) == 0) return false;
    approach::gravity_step(rt, l.a, self);
    for (const auto& [from, to] : {std::pair{l.d, l.dx}, std::pair{l.d + 4, l.dy}, std::pair{l.d + 8, l.dz}}) {
        rt.fld_f32(from);
        rt.fdiv(loadf32(l.t));
        rt.fstp_f32(to);
    }
    approach::flight_term(rt, l.a, l.t, self);
    rt.fsubr(loadf32(l.dy));
    rt.fstp_f32(l.dy);
    call_cdecl(rt, gva::Vec4Set, self, {record + kStep, load32(l.dx), load32(l.dy), load32(l.dz)});
    return true;
}

// V = the ball's place at the contact: predicted frames - +716 ahead when +716 is above 0, else
// the fall-back point.
void predict_or(Routine& rt, GuestVa record, GuestVa v, uint32_t frames, GuestVa fallback, const ReachLocals& l,
                GuestVa self) {
    if (static_cast<int32_t>(load32(record + kPlan716)) > 0) {
        store32(l.scratch, frames - load32(record + kPlan716));
        rt.fild32(l.scratch);
        anim_event::push_st0(rt);
        push32(v);
        rt.call(gva::PredictBallPosition, self);
        pop_args(8);
    } else {
        call_cdecl(rt, gva::Vec3Copy, self, {v, fallback});
    }
}

// eax = the integer of (a() - GetBallFC4()).
uint32_t frames_left(Routine& rt, GuestVa getter, GuestVa self) {
    rt.call(getter, self);
    rt.call(gva::GetBallFC4, self);
    rt.fsubp(1);
    rt.call(gva::CrtFloatToInt, self);
    return cpu.eax;
}
}  // namespace
}  // namespace guest

// (p0 animation, p1 part (-1: +720), p2 contact frame, p3 approach frames, p4 negative: no
// vertical): the part toward the ball at the contact, in whole frames; nothing in match phase 4.
GUEST_FUNCTION(OnAnimEvent186, 0x08D97B) {
    constexpr GuestVa self = gva::OnAnimEvent186;
    frame_enter(guest::kReachLocalBytes);
    const auto l = guest::ReachLocals::at(cpu.ebp - guest::kReachLocalBytes);
    const GuestVa rec = guest::anim_event::owner(*this, self);
    guest::approach::whole_frames(*this, param_va(3), l.t, l.scratch, self);
    if (call_cdecl(*this, gva::GetMatchPhase, self) == guest::kBallCarriedPhase) return leave_zero();
    bool inactive_branch = false;
    if (call_cdecl(*this, gva::PlayerInactive, self, {rec}) != 0) {
        call(gva::GetBallFD0, self);
        inactive_branch = (fcomp(K(guest::kZero)) & (kBelow | kUnordered)) == 0;
    }
    if (inactive_branch) {
        const uint32_t n = guest::frames_left(*this, gva::GetBallFD0, self);
        guest::predict_or(*this, rec, l.v, n, rec + kTarget, l, self);
    } else if (call_cdecl(*this, gva::Vec3IsZero, self, {call_cdecl(*this, gva::GetBallVec9, self), load32(guest::kZero)}) != 0) {
        call_cdecl(*this, gva::Vec3Copy, self, {l.v, call_cdecl(*this, gva::GetBallState, self)});
    } else {
        const uint32_t n = guest::frames_left(*this, gva::GetBallFC8, self);
        guest::predict_or(*this, rec, l.v, n, call_cdecl(*this, gva::GetBallVec6, self), l, self);
    }
    const uint32_t part = param(1) == guest::kNoPart ? load32(rec + kPlanDetail) : param(1);
    const uint32_t m = guest::pose_probe::bone_of(rec, part), r = guest::pose_probe::bone_of(rec, 0);
    const bool relative = (guest::pose_probe::model_flags(rec) & guest::kRelativeToPart0) != 0;
    if (relative) call_cdecl(*this, gva::GetModelPartPos, self, {rec, 0, l.p0});
    guest::pose_probe::run(
        *this, rec, guest::anim_event::anim_set(), param(0), guest::pose_probe::mirrored(guest::anim_event::channel()),
        {guest::pose_probe::frame_time(*this, param(2), l.scratch)},
        [&](uint32_t, GuestVa matrices) {
            const GuestVa mr = guest::pose_probe::row3(matrices, m), rr = guest::pose_probe::row3(matrices, r);
            if (!relative) return guest::copy3(l.p, mr);
            for (uint32_t i = 0; i < 3; ++i) {
                fld_f32(l.p0 + 4 * i);
                fsub(loadf32(rr + 4 * i));
                fadd(loadf32(mr + 4 * i));
                fstp_f32(l.p + 4 * i);
            }
        },
        self);
    call_cdecl(*this, gva::Vec3Sub, self, {l.d, l.v, l.p});
    if (guest::store_reach(*this, rec, l, self) && static_cast<int32_t>(param(4)) < 0) store32(rec + kStepY, 0);
    leave_zero();
}

// (p0 animation, p1 approach frames (-1: from +464), p2 contact frame, p3 part): the part (its
// mirror partner on a mirrored channel) toward slot C; with model flag 2 only part 0's vertical
// shift between time 0 and the contact is applied.
GUEST_FUNCTION(OnAnimEvent184, 0x08D5BF) {
    constexpr GuestVa self = gva::OnAnimEvent184;
    frame_enter(guest::kReachLocalBytes);
    const auto l = guest::ReachLocals::at(cpu.ebp - guest::kReachLocalBytes);
    const GuestVa rec = guest::anim_event::owner(*this, self);
    guest::approach::whole_frames(*this, param_va(1), l.t, l.scratch, self);
    if (load32(l.t) == guest::kMinusOneBits) {
        call_cdecl(*this, gva::ObjGetFloat464_0DC72E, self, {rec});
        fdiv(K(guest::kLengthDivisor));
        fstp_f32(l.t);
    }
    const uint32_t mirror = guest::pose_probe::mirrored(guest::anim_event::channel());
    const uint32_t part = mirror != 0 ? guest::pose_probe::partner_of(rec, param(3)) : param(3);
    const uint32_t m = guest::pose_probe::bone_of(rec, part), r = guest::pose_probe::bone_of(rec, 0);
    const GuestVa k = l.p0;  // K, the vertical shift of part 0
    for (uint32_t i = 0; i < 3; ++i) store32(k + 4 * i, 0);
    auto contact = [&](GuestVa matrices) {
        const GuestVa mr = guest::pose_probe::row3(matrices, m);
        store32(l.p, load32(mr));
        fld_f32(mr + 4);
        fadd(loadf32(k + 4));
        fstp_f32(l.p + 4);
        store32(l.p + 8, load32(mr + 8));
    };
    const uint32_t time = guest::pose_probe::frame_time(*this, param(2), l.scratch);
    if ((guest::pose_probe::model_flags(rec) & guest::kRelativeToPart0) != 0) {
        guest::pose_probe::run(
            *this, rec, guest::anim_event::anim_set(), param(0), mirror, {guest::pose_probe::kTimeZero, time},
            [&](uint32_t pose, GuestVa matrices) {
                const GuestVa rr = guest::pose_probe::row3(matrices, r);
                if (pose == 0) return guest::copy3(l.r0, rr);
                for (uint32_t i = 0; i < 3; ++i) {
                    fld_f32(l.r0 + 4 * i);
                    fsub(loadf32(rr + 4 * i));
                    fstp_f32(k + 4 * i);
                }
                contact(matrices);
            },
            self);
    } else {
        guest::pose_probe::run(*this, rec, guest::anim_event::anim_set(), param(0), mirror, {time},
                               [&](uint32_t, GuestVa matrices) { contact(matrices); }, self);
    }
    call_cdecl(*this, gva::Vec3Sub, self, {l.d, rec + kTarget, l.p});
    guest::store_reach(*this, rec, l, self);
    leave_zero();
}

// (p0 animation, p1 contact frame, p2 approach frames, p3 part (-1: +720)): the part toward slot C
// on the ground: the part's height taken above the player's, no whole frames, +288 = 0.0.
GUEST_FUNCTION(OnAnimEvent189, 0x08D3D3) {
    constexpr GuestVa self = gva::OnAnimEvent189;
    frame_enter(guest::kReachLocalBytes);
    const auto l = guest::ReachLocals::at(cpu.ebp - guest::kReachLocalBytes);
    const GuestVa rec = guest::anim_event::owner(*this, self);
    guest::approach::rate_frames(*this, param_va(2), l.t, self);
    const uint32_t part = param(3) == guest::kNoPart ? load32(rec + kPlanDetail) : param(3);
    const uint32_t m = guest::pose_probe::bone_of(rec, part);
    guest::pose_probe::run(
        *this, rec, guest::anim_event::anim_set(), param(0), guest::pose_probe::mirrored(guest::anim_event::channel()),
        {guest::pose_probe::frame_time(*this, param(1), l.scratch)},
        [&](uint32_t, GuestVa matrices) {
            const GuestVa mr = guest::pose_probe::row3(matrices, m);
            store32(l.p, load32(mr));
            fld_f32(rec + kPosY);
            fadd(loadf32(mr + 4));
            fstp_f32(l.p + 4);
            store32(l.p + 8, load32(mr + 8));
        },
        self);
    call_cdecl(*this, gva::Vec3Sub, self, {l.d, rec + kTarget, l.p});
    if (guest::store_reach(*this, rec, l, self)) store32(rec + kStepY, 0);
    leave_zero();
}
