// The scores of a pass: how safely a ball played along the ground gets past the opposing players
// (the lowest grade of a fixed ladder over them), how well a direction points at the goal (with a
// second aim point for a player short of the line), a correction by how far it goes forward for
// its length and kind, and two models of a lofted ball's flight: against every opponent who could
// reach the ball on its way, and from the goal area towards a mate near the goal. Each leaves one
// float on the x87 stack and writes nothing but its own frame.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/match_side.h"
#include "title/match/player_record.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

namespace guest {
namespace {
using namespace decision_fields;
using namespace match_side;

// The grade ladder's multiples of the margin unit, and the opponents' reach.
constexpr GuestVa kGradeHigh = 0x231288, kGradeMid = 0x2311DC, kGradeLow = 0x231228;
constexpr GuestVa kUncontrolledDelay = 0x231210, kReachPerSpeed = 0x2322B8;
// ScorePlayersAlongLine: the ball's speed per frame step for mode 4 and for the others.
constexpr GuestVa kFeetSpeed = 0x231FAC, kLeadSpeed = 0x231F78;
// ScoreDirectionToGoal.
constexpr GuestVa kAimCosine = 0x2325AC, kSecondAimCosine = 0x2325A4, kLineGate = 0x232090,
    kDirectGain = 0x231F74, kGradedGain = 0x231280, kGradedOffset = 0x2311DC,
    kSecondAimX = 0x2325A8, kSecondAimZ = 0x231F60, kSecondAimBonus = 0x231288;
// ScoreDirectionForward.
constexpr GuestVa kNotRated = 0x23259C, kShortest = 0x232268, kLowBand = 0x232598, kMidBand = 0x23135C,
    kLowLimitPass = 0x23209C, kLowLimitOther = 0x2320D4, kMidLimit = 0x232590, kHighLimit16 = 0x23212C,
    kHighLimit17 = 0x23258C, kLengthPenalty = 0x232594, kKind14Cosine = 0x23120C, kKind14Penalty = 0x231288,
    kKind17Penalty = 0x2311C8, kKind16Bonus = 0x231280;
// The flight of a lofted ball.
constexpr GuestVa kFlightSpeed = 0x231FD0, kFlightDrag = 0x2313EC, kFlightDivisor = 0x231FC8,
    kFlightTermA = 0x231F60, kFlightTermB = 0x231FC4, kGravity = 0x23202C, kGravityFactor = 0x23120C,
    kReachHeight = 0x231FBC;
// RateLoftedBallToGoal: the goal point's x, and the starting grade from the mate's distance to it.
constexpr GuestVa kGoalX = 0x232560, kStartBase = 0x231AD0, kStartPerDistance = 0x2325A0;

constexpr uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
constexpr uint32_t kOneBits = bits(1.0f), kUnitBits = bits(30.0f), kLineLimitBits = bits(1152.0f);
constexpr uint32_t kNoneCounted = 0x40C0A3D7;  // 6.02
constexpr uint32_t kKindWatchedRun = 10, kKind14 = 14, kKind16 = 16, kKind17 = 17;

// The grades of a margin, from the first test to none of them.
constexpr uint32_t kBetween[6] = {bits(6.0f), bits(5.0f), bits(4.0f), bits(0.0f), bits(-3.0f), bits(-1000.0f)};
constexpr uint32_t kBeyond[6] = {bits(6.01f), bits(5.01f), bits(4.01f), bits(1.01f), bits(-3.01f), bits(-1000.01f)};
constexpr uint32_t kLofted[6] = {bits(8.0f), bits(6.0f), bits(4.0f), bits(0.0f), bits(-3.0f), bits(-1000.0f)};

// The grade of the margin at `gap` against the unit at `unit`: the first test that holds (a
// margin that is no number passes none and grades lowest).
uint32_t grade_margin(Routine& rt, GuestVa unit, GuestVa gap, const uint32_t (&grades)[6]) {
    auto unit_times_below_gap = [&](GuestVa factor) {
        rt.fld_f32(unit);
        rt.fmul(K(factor));
        return rt.fcomp(loadf32(gap)) == kBelow;
    };
    if (unit_times_below_gap(kGradeHigh)) return grades[0];
    if (unit_times_below_gap(kGradeMid)) return grades[1];
    rt.fld_f32(gap);
    if (rt.fcomp(loadf32(unit)) == kAbove) return grades[2];
    rt.fld_f32(gap);
    if (rt.fcomp(K(kZero)) == kAbove) return grades[3];
    if (unit_times_below_gap(kGradeLow)) return grades[4];
    return grades[5];
}

// The frames an opponent takes to react, into `out`: a pad-controlled one 20.0 when he moves away
// from the ball (his +284 along `away`), else 10.0; one that no pad controls the title's delay;
// either times the rate scale.
void reaction_delay(Routine& rt, GuestVa self, GuestVa q, GuestVa away, GuestVa out) {
    if (call_cdecl(rt, gva::PlayerIsControlled, self, {q}) != 0) {
        call_cdecl(rt, gva::Vec3Dot, self, {away, call_cdecl(rt, gva::PlayerVec284Addr, self, {q})});
        const double frames = rt.fcomp(K(kZero)) == kAbove ? 20.0 : 10.0;
        rt.fld(frames);
        call_cdecl(rt, gva::GetFrameRateScale, self);
        rt.fmulp(1);
    } else {
        rt.fld_f32(kUncontrolledDelay);
        call_cdecl(rt, gva::GetFrameRateScale, self);
        rt.fmulp(1);
    }
    rt.fstp_f32(out);
}

// The fraction of the way from `from` along `d` at `at`, from x, or from z where d.x is the zero
// constant (a d.x that is no number takes x); left on the x87 stack.
void fraction_along(Routine& rt, GuestVa at, GuestVa from, GuestVa d) {
    rt.fld_f32(d + 0);
    if (rt.fcomp(K(kZero)) != kEqual) {
        rt.fld_f32(at + 0);
        rt.fsub(loadf32(from + 0));
        rt.fdiv(loadf32(d + 0));
    } else {
        rt.fld_f32(at + 8);
        rt.fsub(loadf32(from + 8));
        rt.fdiv(loadf32(d + 8));
    }
}

// With the ball's time to the meeting point in st(0): reach = (K x speed) x (time - delay),
// stored; gap = dist - reach, stored.
void margin(Routine& rt, GuestVa q, GuestVa delay, GuestVa dist, GuestVa reach, GuestVa gap) {
    rt.fsub(loadf32(delay));
    rt.fld_f32(kReachPerSpeed);
    rt.fmul(loadf32(q + player_record::kSpeed));
    rt.fmulp(1);
    rt.fstp_f32(reach);
    rt.fld_f32(dist);
    rt.fsub(loadf32(reach));
    rt.fstp_f32(gap);
}

// The ground spot (x, 0, z) of the player of the SideEntry `entry` into out; his record.
uint32_t ground_spot(Routine& rt, GuestVa self, GuestVa out, GuestVa entry) {
    using namespace player_record;
    const uint32_t q = call_cdecl(rt, gva::GetPlayer, self, {load32(entry + kEntryPlayer)});
    call_cdecl(rt, gva::Vec4Set, self, {out, load32(q + kPosX), 0, load32(q + kPosZ)});
    return q;
}

// out = a - b, and the side of the way d it lies on: Vec3Dot(out, d) against the zero constant.
X87Outcome side_along(Routine& rt, GuestVa self, GuestVa out, GuestVa a, GuestVa b, GuestVa d) {
    call_cdecl(rt, gva::Vec3Sub, self, {out, a, b});
    call_cdecl(rt, gva::Vec3Dot, self, {out, d});
    return rt.fcomp(K(kZero));
}

// The grade of an opponent q beyond the target, `to` his way from it: measured from the target
// over the whole flight time at `time`.
uint32_t beyond_grade(Routine& rt, GuestVa self, uint32_t q, GuestVa to, GuestVa time, GuestVa delay, GuestVa dist,
                      GuestVa reach, GuestVa gap, GuestVa unit) {
    reaction_delay(rt, self, q, to, delay);
    call_cdecl(rt, gva::Vec3Length, self, {to});
    rt.fstp_f32(dist);
    rt.fld_f32(time);
    margin(rt, q, delay, dist, reach, gap);
    return grade_margin(rt, unit, gap, kBeyond);
}

// The grade of an opponent q met at `at` on the way d from `from`: the way's fraction there
// (stored in frac), the ball's time to it, his margin from the meeting point (distance at dist).
uint32_t along_grade(Routine& rt, uint32_t q, GuestVa at, GuestVa from, GuestVa d, GuestVa time, GuestVa frac,
                     GuestVa delay, GuestVa dist, GuestVa reach, GuestVa gap, GuestVa unit) {
    fraction_along(rt, at, from, d);
    rt.fstp_f32(frac);
    rt.fld_f32(time);
    rt.fmul(loadf32(frac));
    margin(rt, q, delay, dist, reach, gap);
    return grade_margin(rt, unit, gap, kBetween);
}

// st(0) = K(va) x GetFrameStep().
void times_step(Routine& rt, GuestVa self, GuestVa va) {
    call_cdecl(rt, gva::GetFrameStep, self);
    rt.fmul(K(va));
}

// up = (0, 1, 0, 0), the vertical the flight planes are built on.
void set_up_vector(GuestVa up) {
    store32(up + 0, 0);
    store32(up + 4, kOneBits);
    store32(up + 8, 0);
    store32(up + 12, 0);
}

// The vertical plane through `point` that holds the way d: its point a copy of point, its normal
// the normalised up x d.
void vertical_plane(Routine& rt, GuestVa self, GuestVa plane, GuestVa point, GuestVa up, GuestVa d) {
    call_cdecl(rt, gva::Vec3Copy, self, {plane + kPlanePoint, point});
    call_cdecl(rt, gva::Vec3CrossNormalize, self, {plane + kPlaneNormal, up, d});
}

// out = a copy of the position of the player of the SideEntry `entry`.
void copy_position(Routine& rt, GuestVa self, GuestVa out, GuestVa entry) {
    const uint32_t player = call_cdecl(rt, gva::GetPlayer, self, {load32(entry + kEntryPlayer)});
    call_cdecl(rt, gva::Vec3Copy, self, {out, call_cdecl(rt, gva::PlayerPositionAddr, self, {player})});
}

// The lofted ball's speed along the ground: first = K(speed) x step and its loss factor
// k = (first - K(drag) x step) / K(divisor), both stored.
void flight_speed(Routine& rt, GuestVa self, GuestVa first, GuestVa k) {
    times_step(rt, self, kFlightSpeed);
    rt.fstp_f32(first);
    times_step(rt, self, kFlightDrag);
    rt.fsubr(loadf32(first));
    rt.fdiv(K(kFlightDivisor));
    rt.fstp_f32(k);
}

// out = SqrtFast(d.first^2 + d.second^2): the way's length on the ground, its components squared
// in the order given (arg a float slot for the root's argument).
void ground_length(Routine& rt, GuestVa self, GuestVa d, uint32_t first, uint32_t second, GuestVa arg, GuestVa out) {
    rt.fld_f32(d + first);
    rt.fmul(loadf32(d + first));
    rt.fld_f32(d + second);
    rt.fmul(loadf32(d + second));
    rt.faddp(1);
    rt.fstp_f32(arg);
    call_cdecl(rt, gva::SqrtFast, self, {load32(arg)});
    rt.fstp_f32(out);
}

// st(0) = K(speed) x step - K(a) x (K(b) x k): the flight's speed along the ground at its start.
void flight_start_speed(Routine& rt, GuestVa self, GuestVa k) {
    times_step(rt, self, kFlightSpeed);
    rt.fld_f32(kFlightTermB);
    rt.fmul(loadf32(k));
    rt.fmul(K(kFlightTermA));
    rt.fsubp(1);
}

// best = the grade at `grade` when it is below best (a tie keeps best).
void keep_lowest(Routine& rt, GuestVa grade, GuestVa best) {
    rt.fld_f32(grade);
    if (rt.fcomp(loadf32(best)) == kBelow) store32(best, load32(grade));
}

// The cosine of `direction` (of length `length`) against the way from P to the aim point
// (x, 0, z), into q: Vec3Dot(aim - P, direction) / (length x |aim - P|).
void aim_cosine(Routine& rt, GuestVa self, GuestVa aim, GuestVa x, GuestVa z, GuestVa p, GuestVa way,
                GuestVa direction, GuestVa length, GuestVa q) {
    call_cdecl(rt, gva::Vec4Set, self, {aim, load32(x), 0, load32(z)});
    call_cdecl(rt, gva::Vec3Sub, self, {way, aim, p});
    call_cdecl(rt, gva::Vec3Dot, self, {way, direction});
    call_cdecl(rt, gva::Vec3Length, self, {way});
    rt.fmul(loadf32(length));
    rt.fdivp(1);
    rt.fstp_f32(q);
}
}  // namespace
}  // namespace guest

// (entry, side, target, mode): the lowest grade over the opposing side's players (its first entry
// included) of a ball played along the ground from the player's ground position to target, or 6.02
// when none stands in front of the passer. A player between the passer and the target is measured
// from the line, one beyond it from the target, each against the way he runs while the ball
// travels; mode 4 takes the second ball speed.
GUEST_FUNCTION(ScorePlayersAlongLine, 0x1051FF) {
    using namespace player_record;
    constexpr GuestVa self = gva::ScorePlayersAlongLine;
    frame_enter(216);
    const GuestVa up = cpu.ebp - 16, pp = cpu.ebp - 32, d = cpu.ebp - 48, plane = cpu.ebp - 80,
                  op = cpu.ebp - 96, a = cpu.ebp - 112, b = cpu.ebp - 128, foot = cpu.ebp - 144,
                  sideways = cpu.ebp - 160;
    const GuestVa len = cpu.ebp - 164, step = cpu.ebp - 168, time = cpu.ebp - 172, best = cpu.ebp - 176,
                  lat = cpu.ebp - 180, dist = cpu.ebp - 184, reach = cpu.ebp - 188, gap = cpu.ebp - 192,
                  delay = cpu.ebp - 196, u = cpu.ebp - 200, o = cpu.ebp - 204, q = cpu.ebp - 208,
                  grade = cpu.ebp - 212, unit = cpu.ebp - 216;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto target = [] { return arg32(2); };
    auto mode = [] { return arg32(3); };

    // The line from the passer's ground position and its vertical plane.
    set_up_vector(up);
    store32(q, ground_spot(*this, self, pp, entry()));
    call_cdecl(*this, gva::Vec3Sub, self, {d, target(), pp});
    call_cdecl(*this, gva::Vec3Length, self, {d});
    fstp_f32(len);
    vertical_plane(*this, self, plane, pp, up, d);
    times_step(*this, self, mode() == 4 ? kFeetSpeed : kLeadSpeed);
    fstp_f32(step);
    fld_f32(len);
    fdiv(loadf32(step));
    fstp_f32(time);
    store32(best, kNoneCounted);
    store32(unit, kUnitBits);

    for (store32(o, load32(load32(side() + kSideOpponent) + kSideFirstEntry)); load32(o) != 0;
         store32(o, load32(load32(o) + kEntryNext))) {
        store32(q, ground_spot(*this, self, op, load32(o)));
        if (side_along(*this, self, a, op, target(), d) == kAbove) {
            // Beyond the target: measured from it over the whole flight.
            store32(grade, beyond_grade(*this, self, load32(q), a, time, delay, dist, reach, gap, unit));
        } else {
            if (side_along(*this, self, b, op, pp, d) == kBelow) continue;  // behind the passer
            // Between: measured from the line, over the part of the flight up to his foot point.
            call_cdecl(*this, gva::PlaneProjectPoint, self, {foot, op, plane});
            fstp_f32(lat);
            call_cdecl(*this, gva::Vec3Sub, self, {sideways, op, foot});
            reaction_delay(*this, self, load32(q), sideways, delay);
            store32(grade, along_grade(*this, load32(q), foot, pp, d, time, u, delay, lat, reach, gap, unit));
        }
        keep_lowest(*this, grade, best);
    }
    fld_f32(best);
    frame_leave();
    ret();
}

// (entry, side, direction, length, lineScore): the cosine q1 of direction against the way to the
// aim point on the side's forward axis; q1 x the direct gain where q1 and the line score pass their
// gates, else the graded value, raised by the bonus of a second aim point off the axis for a player
// short of the line x dir = 1152 whose direction points at it with a good enough line.
GUEST_FUNCTION(ScoreDirectionToGoal, 0x106CC9) {
    constexpr GuestVa self = gva::ScoreDirectionToGoal;
    frame_enter(92);
    const GuestVa p = cpu.ebp - 16, aim = cpu.ebp - 32, way = cpu.ebp - 48;
    const GuestVa q1 = cpu.ebp - 52, s = cpu.ebp - 56, sign = cpu.ebp - 60, q2 = cpu.ebp - 64,
                  x = cpu.ebp - 68, z = cpu.ebp - 72, zero = cpu.ebp - 76;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto direction = [] { return arg32(2); };
    const GuestVa length = arg_addr(3), line_score = arg_addr(4);
    auto dir = [&] { return loadf32(side() + kSideDirection); };
    auto line_good = [&] {
        fld_f32(line_score);
        return fcomp(K(kLineGate)) == kAbove;
    };

    copy_position(*this, self, p, entry());
    store32(zero, 0);
    fld_f32(kForwardAxisX);
    fmul(dir());
    fstp_f32(x);
    aim_cosine(*this, self, aim, x, zero, p, way, direction(), length, q1);
    fld_f32(q1);
    if (fcomp(K(kAimCosine)) == kAbove && line_good()) {
        fld_f32(q1);
        fmul(K(kDirectGain));
        frame_leave();
        ret();
        return;
    }
    fld_f32(q1);
    fmul(K(kGradedGain));
    fsub(K(kGradedOffset));
    fstp_f32(s);
    const uint32_t dir_bits = load32(side() + kSideDirection);
    if (call_cdecl(*this, gva::IsXScaledBelow, self, {p, kLineLimitBits, dir_bits}) == 0) {
        fld_f32(s);
        frame_leave();
        ret();
        return;
    }
    call_cdecl(*this, gva::ScaledSignOfZOffset, self, {p, load32(side() + kSideDirection)});
    fstp_f32(sign);
    fld_f32(kSecondAimX);
    fmul(dir());
    fstp_f32(x);
    fld_f32(side() + kSideDirection);
    fmul(loadf32(sign));
    fmul(K(kSecondAimZ));
    fdiv(K(kGradedOffset));
    fstp_f32(z);
    aim_cosine(*this, self, aim, x, z, p, way, direction(), length, q2);
    fld_f32(s);
    fld_f32(q2);
    if (fcomp(K(kSecondAimCosine)) == kAbove && line_good()) fadd(K(kSecondAimBonus));
    frame_leave();
    ret();
}

// (entry, side, direction, length, kind): the correction of a candidate's score by the cosine c of
// direction against the side's forward axis, its length and its kind; the not-rated value for an
// entry on a counted kind-10 run and for a direction shorter than the shortest rated.
GUEST_FUNCTION(ScoreDirectionForward, 0x105070) {
    constexpr GuestVa self = gva::ScoreDirectionForward;
    frame_enter(28);
    const GuestVa axis = cpu.ebp - 16, s = cpu.ebp - 20, c = cpu.ebp - 24, limit = cpu.ebp - 28;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto direction = [] { return arg32(2); };
    const GuestVa length = arg_addr(3);
    auto kind = [] { return arg32(4); };
    auto not_rated = [&] {
        fld_f32(kNotRated);
        frame_leave();
        ret();
    };

    if (load32(entry() + kEntryTask) == kKindWatchedRun &&
        static_cast<int32_t>(load32(entry() + kEntryTargetCount)) > 0) {
        not_rated();
        return;
    }
    fld_f32(length);
    if (fcomp(K(kShortest)) == kBelow) {
        not_rated();
        return;
    }
    store32(s, 0);
    call_cdecl(*this, gva::Vec4Set, self, {axis, load32(side() + kSideDirection), 0, 0});
    call_cdecl(*this, gva::Vec3Dot, self, {axis, direction()});
    fdiv(loadf32(length));
    fstp_f32(c);

    // The length limit of c's band and the kind (none for the other kinds above both bands).
    const bool pass = kind() == kKind16 || kind() == kKind17;
    store32(limit, 0);
    fld_f32(c);
    if (fcomp(K(kLowBand)) == kBelow) {
        store32(limit, pass ? kLowLimitPass : kLowLimitOther);
    } else {
        fld_f32(c);
        if (fcomp(K(kMidBand)) == kBelow) {
            store32(limit, kMidLimit);
        } else if (kind() == kKind16) {
            store32(limit, kHighLimit16);
        } else if (kind() == kKind17) {
            store32(limit, kHighLimit17);
        }
    }
    if (load32(limit) != 0) {
        fld_f32(length);
        if (fcomp(K(load32(limit))) == kAbove) {
            fld_f32(s);
            fsub(K(kLengthPenalty));
            fstp_f32(s);
        }
    }

    if (kind() == kKind14) {
        fld_f32(c);
        if (fcomp(K(kKind14Cosine)) == kBelow) {
            fld_f32(s);
            fsub(K(kKind14Penalty));
            fstp_f32(s);
        }
    } else if (kind() == kKind17) {
        fld_f32(s);
        fsub(K(kKind17Penalty));
        fstp_f32(s);
    } else if (kind() == kKind16) {
        fld_f32(s);
        fadd(K(kKind16Bonus));
        fstp_f32(s);
    }
    fld_f32(s);
    frame_leave();
    ret();
}

// (entry, side, target): the lowest grade over the opposing side's players after its first entry
// of a lofted ball from the player's position to target, or 6.02 when none counts. The flight
// model gives the flight time and the two points where the ball passes the reach height; a
// player beyond the target is measured from it, one level with the stretch between the two
// points from the nearer, any other in front of the kicker from the flight's vertical plane.
GUEST_FUNCTION(ScoreBallPathInterception, 0x1056DD) {
    using namespace player_record;
    constexpr GuestVa self = gva::ScoreBallPathInterception;
    frame_enter(296);
    const GuestVa up = cpu.ebp - 16, p = cpu.ebp - 32, d = cpu.ebp - 48, plane = cpu.ebp - 80,
                  s1 = cpu.ebp - 96, s2 = cpu.ebp - 112, qb = cpu.ebp - 128, to = cpu.ebp - 144,
                  to1 = cpu.ebp - 160, to2 = cpu.ebp - 176, meet = cpu.ebp - 192, to_meet = cpu.ebp - 208;
    const GuestVa h = cpu.ebp - 212, a = cpu.ebp - 216, k = cpu.ebp - 220, time = cpu.ebp - 224,
                  w = cpu.ebp - 228, u = cpu.ebp - 232, root = cpu.ebp - 236, tau1 = cpu.ebp - 240,
                  tau2 = cpu.ebp - 244, best = cpu.ebp - 248, limit = cpu.ebp - 252, delay = cpu.ebp - 256,
                  dist = cpu.ebp - 260, reach = cpu.ebp - 264, gap = cpu.ebp - 268, f = cpu.ebp - 272,
                  l1 = cpu.ebp - 276, l2 = cpu.ebp - 280, e = cpu.ebp - 284, q = cpu.ebp - 288,
                  grade = cpu.ebp - 292, arg = cpu.ebp - 296;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto target = [] { return arg32(2); };
    // st(0) = (K(gravity) x step) x step.
    auto gravity_step2 = [&] {
        times_step(*this, self, kGravity);
        call_cdecl(*this, gva::GetFrameStep, self);
        fmulp(1);
    };

    // The flight.
    set_up_vector(up);
    copy_position(*this, self, p, entry());
    call_cdecl(*this, gva::Vec3Sub, self, {d, target(), p});
    ground_length(*this, self, d, 8, 0, arg, h);
    vertical_plane(*this, self, plane, p, up, d);
    flight_speed(*this, self, a, k);
    flight_start_speed(*this, self, k);
    fld_f32(h);
    fmul(loadf32(k));
    faddp(1);
    fdivr(loadf32(h));
    fstp_f32(time);
    fld_f32(d + 4);
    fdiv(loadf32(time));
    fstp_f32(w);
    gravity_step2();
    fmul(K(kGravityFactor));
    fmul(loadf32(time));
    fsubr(loadf32(w));
    fstp_f32(u);
    // The discriminant of the height equation, through the square root (0 where not above 0).
    fld_f32(u);
    fmul(loadf32(u));
    gravity_step2();
    fadd(st(0));
    fld_f32(p + 4);
    fsub(K(kReachHeight));
    fmulp(1);
    fsubp(1);
    fstp_f32(arg);
    call_cdecl(*this, gva::SqrtFast, self, {load32(arg)});
    fstp_f32(root);
    store32(d + 4, 0);
    fld_f32(root);
    fsub(loadf32(u));
    gravity_step2();
    fdivp(1);
    fstp_f32(tau1);
    fld_f32(u);
    fchs();
    fsub(loadf32(root));
    gravity_step2();
    fdivp(1);
    fstp_f32(tau2);
    fld_f32(tau1);
    fdiv(loadf32(time));
    fstp_f32(arg);
    call_cdecl(*this, gva::Vec3AddScaled, self, {s1, p, d, load32(arg)});
    fld_f32(tau2);
    fdiv(loadf32(time));
    fstp_f32(arg);
    call_cdecl(*this, gva::Vec3AddScaled, self, {s2, p, d, load32(arg)});
    store32(best, kNoneCounted);

    for (store32(e, load32(load32(load32(side() + kSideOpponent) + kSideFirstEntry) + kEntryNext)); load32(e) != 0;
         store32(e, load32(load32(e) + kEntryNext))) {
        store32(q, ground_spot(*this, self, qb, load32(e)));
        store32(limit, kUnitBits);
        if (side_along(*this, self, to, qb, target(), d) == kAbove) {
            // Beyond the target.
            store32(grade, beyond_grade(*this, self, load32(q), to, time, delay, dist, reach, gap, limit));
        } else {
            if (side_along(*this, self, to, qb, p, d) == kBelow) continue;  // behind the kicker
            // Level with the stretch where the ball is low enough (a tie or no number is not).
            const bool level = side_along(*this, self, to1, qb, s1, d) == kAbove &&
                               side_along(*this, self, to2, qb, s2, d) == kBelow;
            if (level) {
                // Level with the stretch where the ball is low enough: the nearer of its ends.
                call_cdecl(*this, gva::Vec3Length, self, {to1});
                fstp_f32(l1);
                call_cdecl(*this, gva::Vec3Length, self, {to2});
                fstp_f32(l2);
                fld_f32(l1);
                if (fcomp(loadf32(l2)) == kBelow) {
                    store32(dist, load32(l1));
                    call_cdecl(*this, gva::Vec3Copy, self, {meet, s1});
                } else {
                    store32(dist, load32(l2));
                    call_cdecl(*this, gva::Vec3Copy, self, {meet, s2});
                }
            } else {
                call_cdecl(*this, gva::PlaneProjectPoint, self, {meet, qb, plane});
                fstp_f32(dist);
            }
            call_cdecl(*this, gva::Vec3Sub, self, {to_meet, qb, meet});
            reaction_delay(*this, self, load32(q), to_meet, delay);
            store32(grade, along_grade(*this, load32(q), meet, p, d, time, f, delay, dist, reach, gap, limit));
        }
        keep_lowest(*this, grade, best);
    }
    fld_f32(best);
    frame_leave();
    ret();
}

// (kicker, mate, side): the grade of a ball lofted from the kicker's position towards the goal
// point the side attacks: the starting grade from the mate's distance to the goal point, lowered to
// the worst grade of the opposing players after the first who stand between the kicker and the
// point where the ball comes down to the reach height, each measured from the flight's vertical
// plane against the way he runs before the ball passes him.
GUEST_FUNCTION(RateLoftedBallToGoal, 0x105E8A) {
    using namespace player_record;
    constexpr GuestVa self = gva::RateLoftedBallToGoal;
    frame_enter(252);
    const GuestVa up = cpu.ebp - 16, kick = cpu.ebp - 32, mate = cpu.ebp - 48, goal = cpu.ebp - 64,
                  d = cpu.ebp - 80, plane = cpu.ebp - 112, rise = cpu.ebp - 128, qb = cpu.ebp - 144,
                  to = cpu.ebp - 160, meet = cpu.ebp - 176;
    const GuestVa h = cpu.ebp - 180, vk = cpu.ebp - 184, k = cpu.ebp - 188, w = cpu.ebp - 192,
                  time = cpu.ebp - 196, vy = cpu.ebp - 200, g = cpu.ebp - 204, vs = cpu.ebp - 208,
                  root = cpu.ebp - 212, tr = cpu.ebp - 216, best = cpu.ebp - 220, unit = cpu.ebp - 224,
                  dist = cpu.ebp - 228, delay = cpu.ebp - 232, tq = cpu.ebp - 236, reach = cpu.ebp - 240,
                  gap = cpu.ebp - 244, e = cpu.ebp - 248, arg = cpu.ebp - 252;
    auto kicker = [] { return arg32(0); };
    auto mate_entry = [] { return arg32(1); };
    auto side = [] { return arg32(2); };
    // g = K(gravity) x step, stored afresh; then st(0) = g x step.
    auto gravity = [&] {
        times_step(*this, self, kGravity);
        fstp_f32(g);
    };
    auto g_step = [&] {
        fld_f32(g);
        call_cdecl(*this, gva::GetFrameStep, self);
        fmulp(1);
    };

    set_up_vector(up);
    copy_position(*this, self, kick, kicker());
    copy_position(*this, self, mate, mate_entry());
    call_cdecl(*this, gva::GetMatchConstF, self);
    fstp_f32(arg);
    fld_f32(side() + kSideDirection);
    fmul(K(kGoalX));
    fstp_f32(h);
    call_cdecl(*this, gva::Vec4Set, self, {goal, load32(h), load32(arg), 0});
    call_cdecl(*this, gva::Vec3Sub, self, {d, goal, kick});
    ground_length(*this, self, d, 0, 8, arg, h);
    vertical_plane(*this, self, plane, kick, up, d);

    // The flight along the ground, then its height.
    flight_speed(*this, self, vk, k);
    flight_start_speed(*this, self, k);
    fstp_f32(w);
    fld_f32(h);
    fmul(loadf32(k));
    fadd(loadf32(w));
    fdivr(loadf32(h));
    fstp_f32(time);
    fld_f32(d + 4);
    fdiv(loadf32(time));
    fstp_f32(vy);
    gravity();
    g_step();
    fmul(K(kGravityFactor));
    fmul(loadf32(time));
    fsubr(loadf32(vy));
    fstp_f32(vs);
    gravity();
    fld_f32(vs);
    fmul(loadf32(vs));
    g_step();
    g_step();
    faddp(1);
    fld_f32(kick + 4);
    fsub(K(kReachHeight));
    fmulp(1);
    fsubp(1);
    fstp_f32(arg);
    call_cdecl(*this, gva::SqrtFast, self, {load32(arg)});
    fstp_f32(root);
    store32(d + 4, 0);
    gravity();
    fld_f32(root);
    fsub(loadf32(vs));
    g_step();
    fdivp(1);
    fstp_f32(tr);
    fld_f32(tr);
    fdiv(loadf32(time));
    fstp_f32(arg);
    call_cdecl(*this, gva::Vec3AddScaled, self, {rise, kick, d, load32(arg)});

    // The starting grade.
    call_cdecl(*this, gva::Vec3Sub, self, {to, goal, mate});
    call_cdecl(*this, gva::Vec3Length, self, {to});
    fmul(K(kStartPerDistance));
    fadd(K(kStartBase));
    fstp_f32(best);

    store32(e, load32(load32(load32(side() + kSideOpponent) + kSideFirstEntry) + kEntryNext));
    while (load32(e) != 0) {
        const uint32_t q = ground_spot(*this, self, qb, load32(e));
        // Not behind the kicker, short of the rise point.
        if (side_along(*this, self, to, qb, kick, d) != kBelow && side_along(*this, self, to, qb, rise, d) == kBelow) {
            store32(unit, kUnitBits);
            call_cdecl(*this, gva::PlaneProjectPoint, self, {meet, qb, plane});
            fstp_f32(dist);
            call_cdecl(*this, gva::Vec3Sub, self, {to, qb, meet});
            reaction_delay(*this, self, q, to, delay);
            fraction_along(*this, meet, kick, d);
            fmul(loadf32(time));
            fstp_f32(tq);
            fld_f32(tq);
            margin(*this, q, delay, dist, reach, gap);
            store32(arg, grade_margin(*this, unit, gap, kLofted));
            keep_lowest(*this, arg, best);
        }
        store32(e, load32(load32(e) + kEntryNext));
    }
    fld_f32(best);
    frame_leave();
    ret();
}
