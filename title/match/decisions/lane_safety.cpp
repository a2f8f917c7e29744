// The safety grade of a straight lane on the ground from a deciding player to a target point,
// against every player of the opposing side: where each would meet the lane, how far he has to
// go there against how far he gets while the lane is travelled (scaled by the way he faces), the
// gap between the two mapped to a grade, and the lowest grade kept. Higher is safer; with no
// opposing player graded the starting grade, just above the best, stands. The routine reads the
// records and writes nothing but its own frame.
// Each call inside the routine pushes the routine's own entry as its return address.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/animation/obj_flag_steps.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/match/accessor_steps.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/common/held_frame_words.h"
#include "title/match/match_side.h"
#include "title/match/player_field_steps.h"
#include "title/match/player_record.h"
#include "title/math/cross_steps.h"
#include "title/math/geometry.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/plane_steps.h"

GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

namespace guest {
namespace {
using namespace decision_fields;
using namespace match_side;

// Title constants.
constexpr GuestVa kLaneSpeed = 0x232380,   // lane speed factor (every kind but 9)
    kKind8Speed = 0x232384,                // its extra factor for kind 8
    kRunRate = 0x2323A4, kKind9SpeedB = 0x232370, kKind9SpeedC = 0x232568,  // kind 9, with the frame step
    kUnitBase = 0x232144,                  // the margin unit before its factor 2 or 3
    kReachPerSpeed = 0x2322B8,             // an opponent's speed to reach per unit of lane time
    kBehindReach = 0x231354,               // behind the start; second alongside factor of kinds 8, 9
    kKind89ReachA = 0x2313E4,              // first alongside factor of kinds 8 and 9
    kHalf = 0x23120C,                      // both alongside factors of the other kinds, second
                                           // facing factor, fourth threshold
    kSkipReachA = 0x232090, kSkipReachB = 0x231238,  // alongside with the first entry left out
    kLowBand = 0x232078, kMidBand = 0x23135C, kHighBand = 0x231238,  // facing cosine bands
    kLowFacing = 0x2320E8, kHighFacing = 0x231FC0,                   // their factors
    kThreshold1 = 0x2311DC, kThreshold2 = 0x232274, kThreshold3 = 0x2311C8;

constexpr uint32_t kLocals = 236;
constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kStartGrade = 0x40C051EC, kStartGrade89 = 0x414028F6;  // 6.01 and 12.01

constexpr uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// Every callee a grade runs in place, with the callees of their steps (PlaneProjectPoint's
// leaves, Vec3Length's dot product and square root).
constexpr HeldCallee kGradeCallees[] = {
    {guest::GetPlayer, gva::GetPlayer},
    {guest::Vec4Set, gva::Vec4Set},
    {guest::Vec3Sub, gva::Vec3Sub},
    {guest::Vec3Dot, gva::Vec3Dot},
    {guest::Vec3Copy, gva::Vec3Copy},
    {guest::Vec3Length, gva::Vec3Length},
    {guest::SqrtFast, leafsteps::kSqrtFast},
    {guest::PlaneProjectPoint, gva::PlaneProjectPoint},
    {guest::Vec3Scale, planesteps::kVec3Scale},
    {guest::Vec3Add, planesteps::kVec3Add},
    {guest::AbsF, planesteps::kAbsF},
    {guest::ObjTestFlags, gva::ObjTestFlags},
    {guest::PlayerVec348Addr, gva::PlayerVec348Addr},
};
// Every callee the lane's set-up runs in place, with the callees of their steps (the normalising
// cross product's copy, normalisation, dot product and inverse square root, Vec3Length's dot
// product and square root).
constexpr HeldCallee kLaneCallees[] = {
    {guest::GetPlayer, gva::GetPlayer},
    {guest::Vec4Set, gva::Vec4Set},
    {guest::Vec3Sub, gva::Vec3Sub},
    {guest::Vec3Copy, gva::Vec3Copy},
    {guest::Vec3CrossNormalize, gva::Vec3CrossNormalize},
    {guest::Vec3Copy, crosssteps::kVec3Copy},
    {guest::Vec3Normalize, crosssteps::kVec3Normalize},
    {guest::Vec3Dot, gva::Vec3Dot},
    {guest::InvSqrtFast, gva::InvSqrtFast},
    {guest::Vec3Length, gva::Vec3Length},
    {guest::SqrtFast, leafsteps::kSqrtFast},
};
// PlaneProjectPoint's steps in a grade: in the held form its held form alone, since the held
// form has found every one of its callees in the table (kGradeCallees) and nothing in a grade
// can change it; else its steps with their own test of the table.
inline void plane_project_point_held_steps(Routine& rt) { plane_project_point_form(rt, std::true_type{}); }
template <bool Held>
constexpr auto plane_project_point_steps_of(std::bool_constant<Held>) {
    return Held ? plane_project_point_held_steps : plane_project_point_steps;
}

// The grades of the five tests and of none, for the default kinds and for kinds 8 and 9.
constexpr uint32_t kGrades[6] = {bits(6.0f), bits(4.0f), bits(2.0f), bits(0.0f), bits(-2.0f), bits(-16.0f)};
constexpr uint32_t kGrades89[6] = {bits(12.0f), bits(10.0f), bits(8.0f), bits(2.0f), bits(0.0f), bits(-16.0f)};

// The frame words a grade reads back (held_frame_words.h): the arguments it tests, the values
// set before the grades (the lane time, the margin unit, the best grade so far, the entry), and
// its scalar locals. The vectors, whose addresses its callees are handed, stay in the frame.
struct GradeFrame {
    GuestVa target, kind, skip_first, lane_time, unit, best, e, q, dist, reach, fraction, t, cosine, gap, grade, toward;
};
template <bool Held, HeldPrecision P = HeldPrecision::kAny>
struct GradeWords {
    using W = FrameWord<Held, P>;
    W target, kind, skip_first;
    W lane_time, unit, best, e;
    W q, dist, reach, fraction, t, cosine, gap, grade, toward;
    explicit GradeWords(const GradeFrame& f)
        : target(W::loaded(f.target)), kind(W::loaded(f.kind)), skip_first(W::loaded(f.skip_first)),
          lane_time(W::loaded(f.lane_time)), unit(W::loaded(f.unit)), best(W::loaded(f.best)), e(W::loaded(f.e)),
          q(f.q), dist(f.dist), reach(f.reach), fraction(f.fraction), t(f.t), cosine(f.cosine), gap(f.gap),
          grade(f.grade), toward(f.toward) {}
};
}  // namespace
}  // namespace guest

// (entry, side, target, kind, skipFirst): the lowest grade over the opposing side's players, on
// the x87 stack. kind 9 and kind 8 have lane speeds of their own and share the higher grade
// scale; skipFirst 1 leaves the opposing side's first entry out and changes the reach factors
// of a player alongside the lane.
GUEST_FUNCTION(RateLaneSafety, 0x1063D2) {
    using namespace player_record;
    constexpr GuestVa self = gva::RateLaneSafety;
    frame_enter(kLocals);
    const GuestVa bottom = cpu.esp;  // the frame's bottom, where esp stands between the calls
    const GuestVa up = cpu.ebp - 16, base = cpu.ebp - 32, d = cpu.ebp - 48, plane = cpu.ebp - 80,
                  qb = cpu.ebp - 96, a = cpu.ebp - 112, b = cpu.ebp - 128, meet = cpu.ebp - 144,
                  to_meet = cpu.ebp - 160, facing = cpu.ebp - 176;
    const GuestVa lane_time = cpu.ebp - 180, unit = cpu.ebp - 184, best = cpu.ebp - 188, len = cpu.ebp - 192,
                  dist = cpu.ebp - 196, reach = cpu.ebp - 200, fraction = cpu.ebp - 204, t = cpu.ebp - 208,
                  cosine = cpu.ebp - 212, gap = cpu.ebp - 216, grade = cpu.ebp - 220, e = cpu.ebp - 224,
                  p = cpu.ebp - 228, q = cpu.ebp - 232, toward = cpu.ebp - 236;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto target = [] { return arg32(2); };
    auto kind = [] { return arg32(3); };
    auto skip_first = [] { return arg32(4); };

    // The lane: from the player's ground position to the target, in the vertical plane through it,
    // then the lane time and the starting grade. `held`: whether the table is known to hold every
    // callee of the lane's in-place calls (kLaneCallees) up to the call of the frame step, the
    // only one through the table, after which nothing runs in place.
    auto lay_lane = [&](auto held) {
        store32(up + 0, 0);
        store32(up + 4, kOneBits);
        store32(up + 8, 0);
        store32(up + 12, 0);
        store32(p, call_cdecl_held<guest::GetPlayer, 0, get_player_steps>(held, *this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
        call_cdecl_held<guest::Vec4Set, 0, vec4_set_steps>(held, *this, gva::Vec4Set, self, {base, load32(load32(p) + kPosX), 0, load32(load32(p) + kPosZ)});
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {d, target(), base});
        call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps>(held, *this, gva::Vec3Copy, self, {plane + kPlanePoint, base});
        call_cdecl_held<guest::Vec3CrossNormalize, 0, vec3_cross_normalize_steps>(held, *this, gva::Vec3CrossNormalize, self, {plane + kPlaneNormal, up, d});

        if (kind() == 9) {
            call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {d});
            fstp_f32(len);
            call_cdecl(*this, gva::GetFrameStep, self);
            fmul(K(kRunRate));
            fmul(K(kKind9SpeedB));
            fmul(K(kKind9SpeedC));
            fdivr(loadf32(len));
            fstp_f32(lane_time);
            store32(best, kStartGrade89);
        } else if (kind() == 8) {
            call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {d});
            fld_f32(kLaneSpeed);
            fmul(loadf32(load32(p) + kSpeed));
            fmul(K(kKind8Speed));
            fdivp(1);
            fstp_f32(lane_time);
            store32(best, kStartGrade89);
        } else {
            call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {d});
            fld_f32(kLaneSpeed);
            fmul(loadf32(load32(p) + kSpeed));
            fdivp(1);
            fstp_f32(lane_time);
            store32(best, kStartGrade);
        }
    };
    run_held_once(guest::kLaneCallees, lay_lane);

    // The margin unit: the closer one for an entry with a zone word whose code is not 6.
    const bool close = load32(entry() + kEntryZone) != 0 && load32(entry() + kEntryCode) != 6;
    fld_f32(kUnitBase);
    fmul(close ? 2.0 : 3.0);
    fstp_f32(unit);

    // One opposing entry: its grade, unless its player stands behind the start of a lane that does
    // not grade such players. `held`: whether the table is known to hold every callee; `w`: the
    // frame words the grade reads back (held_frame_words.h).
    auto grade_entry = [&](auto held, auto& w) {
        w.q.store(call_cdecl_held<guest::GetPlayer, 0, get_player_steps>(held, *this, gva::GetPlayer, self, {load32(w.e.load() + kEntryPlayer)}));
        call_cdecl_held<guest::Vec4Set, 0, vec4_set_steps>(held, *this, gva::Vec4Set, self, {qb, load32(w.q.load() + kPosX), 0, load32(w.q.load() + kPosZ)});
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {a, w.target.load(), qb});
        call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, *this, gva::Vec3Dot, self, {a, d});
        if (fcomp(K(kZero)) == kBelow) {
            // Past the end: he meets the lane at the target.
            call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps>(held, *this, gva::Vec3Copy, self, {meet, w.target.load()});
            assume_held<guest::SqrtFast>(held, leafsteps::kSqrtFast);  // reached by Vec3Length's steps
            call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {a});
            w.dist.fstp(*this);
            fld_f32(kReachPerSpeed);
            fmul(loadf32(w.q.load() + kSpeed));
            fmul(w.lane_time.f32());
            w.reach.fstp(*this);
            w.toward.store(a);
        } else {
            call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {b, base, qb});
            call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, *this, gva::Vec3Dot, self, {b, d});
            if (fcomp(K(kZero)) == kAbove) {
                // Behind the start: graded against the start for kind 8 with every entry only.
                if (w.kind.load() != 8 || w.skip_first.load() != 0) return;
                call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps>(held, *this, gva::Vec3Copy, self, {meet, base});
                assume_held<guest::SqrtFast>(held, leafsteps::kSqrtFast);  // reached by Vec3Length's steps
                call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {b});
                w.dist.fstp(*this);
                fld_f32(kReachPerSpeed);
                fmul(loadf32(w.q.load() + kSpeed));
                fmul(K(kBehindReach));
                fmul(w.lane_time.f32());
                w.reach.fstp(*this);
                w.toward.store(b);
            } else {
                // Alongside: the foot of his perpendicular on the lane's plane, and the lane's
                // fraction there (from z where the lane has no x).
                call_cdecl_held<guest::PlaneProjectPoint, 1, plane_project_point_steps_of(held)>(held, *this, gva::PlaneProjectPoint, self, {meet, qb, plane});
                w.dist.fstp(*this);
                fld_f32(d + 0);
                if (fcomp(K(kZero)) != kEqual) {
                    fld_f32(meet + 0);
                    fsub(loadf32(base + 0));
                    fdiv(loadf32(d + 0));
                } else {
                    fld_f32(meet + 8);
                    fsub(loadf32(base + 8));
                    fdiv(loadf32(d + 8));
                }
                w.fraction.fstp(*this);
                w.lane_time.fld(*this);
                fmul(w.fraction.f32());
                w.t.fstp(*this);
                const uint32_t k = w.kind.load(), skip = w.skip_first.load();
                const GuestVa factor_a = skip == 1 ? kSkipReachA : k == 8 || k == 9 ? kKind89ReachA : kHalf;
                const GuestVa factor_b = skip == 1 ? kSkipReachB : k == 8 || k == 9 ? kBehindReach : kHalf;
                fld_f32(kReachPerSpeed);
                fmul(loadf32(w.q.load() + kSpeed));
                w.t.fld(*this);
                fmul(K(factor_a));
                w.lane_time.fld(*this);
                fmul(K(factor_b));
                faddp(1);
                fmulp(1);
                w.reach.fstp(*this);
                if constexpr (decltype(held)::value) cpu.esp = bottom;  // said again (see below)
                call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {to_meet, meet, qb});
                w.toward.store(to_meet);
            }
        }

        // The reach by the way he faces the meeting point (flag bit 0x1: the lowest factor);
        // a cosine that is no number leaves it.
        auto scale_reach = [&](GuestVa factor) {
            w.reach.fld(*this);
            fmul(K(factor));
            w.reach.fstp(*this);
        };
        if (call_cdecl_held<guest::ObjTestFlags, 0, obj_test_flags_steps>(held, *this, gva::ObjTestFlags, self, {w.q.load(), 0x1}) != 0) {
            scale_reach(kLowFacing);
        } else {
            if constexpr (decltype(held)::value) cpu.esp = bottom;  // said again (see below)
            call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps>(held, *this, gva::Vec3Copy, self, {facing, call_cdecl_held<guest::PlayerVec348Addr, 0, player_vec348_addr_steps>(held, *this, gva::PlayerVec348Addr, self, {w.q.load()})});
            call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, *this, gva::Vec3Dot, self, {w.toward.load(), facing});
            fdiv(w.dist.f32());
            w.cosine.fstp(*this);
            w.cosine.fld(*this);
            if (fcomp(K(kLowBand)) == kBelow) {
                scale_reach(kLowFacing);
            } else {
                w.cosine.fld(*this);
                if (fcomp(K(kMidBand)) == kBelow) {
                    scale_reach(kHalf);
                } else {
                    w.cosine.fld(*this);
                    if (fcomp(K(kHighBand)) == kBelow) scale_reach(kHighFacing);
                }
            }
        }
        w.dist.fld(*this);
        fsub(w.reach.f32());
        w.gap.fstp(*this);

        // The grade: the first threshold strictly below the gap (a gap that is no number passes
        // none and grades lowest).
        const uint32_t* grades = w.kind.load() == 8 || w.kind.load() == 9 ? kGrades89 : kGrades;
        auto threshold_below_gap = [&](GuestVa factor) {
            w.unit.fld(*this);
            fmul(K(factor));
            return fcomp(w.gap.f32()) == kBelow;
        };
        uint32_t g;
        if (threshold_below_gap(kThreshold1)) {
            g = grades[0];
        } else if (threshold_below_gap(kThreshold2)) {
            g = grades[1];
        } else if (threshold_below_gap(kThreshold3)) {
            g = grades[2];
        } else if (threshold_below_gap(kHalf)) {
            g = grades[3];
        } else {
            w.gap.fld(*this);
            g = fcomp(K(kZero)) == kAbove ? grades[4] : grades[5];
        }
        w.grade.store(g);
        w.grade.fld(*this);
        if (fcomp(w.best.f32()) == kBelow) w.best.store(w.grade.load());
    };

    store32(e, load32(load32(side() + kSideOpponent) + kSideFirstEntry));
    if (skip_first() == 1) store32(e, load32(load32(e) + kEntryNext));
    // The grades make no call but in place of their callees: while the table holds every one
    // (and so cannot change, held_calls.h), they run their steps alone and read the frame words
    // they stored from host copies; else they run as written, a hook or fake called as before.
    // The held form is compiled apart for the single and the wider precision controls, which its
    // frame words tell the compiler at each access (held_frame_words.h). (Plain loops, not one
    // lambda of the form: the code the compiler keeps the values of in host registers.)
    const GradeFrame frame{.target = arg_addr(2), .kind = arg_addr(3), .skip_first = arg_addr(4),
                           .lane_time = lane_time, .unit = unit, .best = best, .e = e, .q = q, .dist = dist,
                           .reach = reach, .fraction = fraction, .t = t, .cosine = cosine, .gap = gap,
                           .grade = grade, .toward = toward};
    // Every call of a held turn runs in place and takes off what it pushed, so between its calls
    // esp stands at the frame's bottom, where frame_enter put it. Said again where the compiler
    // loses it (at the start of each turn, and in the grade before the calls that follow the ways
    // to the meeting point), it lets the compiler place the callees' frames against the locals
    // they are handed and fold the known frame's tests at their stores. (Written out in the
    // grade: this lambda there too cost some 700 instructions a call.)
    auto held_turn_start = [&] { cpu.esp = bottom; };
    if (all_held(guest::kGradeCallees)) {
        assume_all_held(guest::kGradeCallees);
        if ((cpu.x87_control & 0x300) == 0) {
            GradeWords<true, HeldPrecision::kSingle> w(frame);
            if (w.e.load() != 0) {
                do {
                    held_turn_start();
                    grade_entry(std::true_type{}, w);
                    w.e.store(load32(w.e.load() + kEntryNext));
                } while (w.e.load() != 0);
            }
        } else {
            GradeWords<true, HeldPrecision::kWider> w(frame);
            if (w.e.load() != 0) {
                do {
                    held_turn_start();
                    grade_entry(std::true_type{}, w);
                    w.e.store(load32(w.e.load() + kEntryNext));
                } while (w.e.load() != 0);
            }
        }
    } else if (load32(e) != 0) {
        GradeWords<false> w(frame);
        do {
            grade_entry(std::false_type{}, w);
            w.e.store(load32(w.e.load() + kEntryNext));
        } while (w.e.load() != 0);
    }
    fld_f32(best);
    frame_leave();
    ret();
}
