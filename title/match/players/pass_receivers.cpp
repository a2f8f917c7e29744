// The searches for the team-mate who should receive a pass: the nearest in the direction the
// player looks (with fallback cones and a last fallback to the nearest ahead), the farthest
// within a distance window, the nearest inside a cone around the pass angle, the nearest to the
// attacked goal within pass range, and the nearest to that goal that few opponents can reach
// before the ball. The candidates are the player's side in index order, less himself, the
// inactive and those with the leave-out bit (tested in that order). Nearest searches take a
// candidate only when strictly nearer (from 10000.0), farthest searches only when strictly
// farther (from 0.0), so ties go to the lower index. None writes a record. Each call inside a
// routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/attacking_end.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
// The math core's fast sine and cosine, the angle between two vectors and the unit difference.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)

using namespace player_record;

namespace guest {
namespace {
constexpr float kSearchLimit = 10000.0f;
constexpr uint32_t kLeftOut = 0x8, kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;
constexpr uint32_t kFiveBits = 0x40A00000;  // the most opponents a chosen team-mate may have near
constexpr GuestVa kMinDistance = 0x2313D0, kConeWide = 0x232018, kConeWider = 0x23205C;
constexpr GuestVa kConeNarrow = 0x232394, kConeAxis = 0x232054;
constexpr GuestVa kWindowLow = 0x2323E4, kWindowHigh = 0x2323E0;
constexpr GuestVa kPassRange = 0x2322DC, kPassMinimum = 0x232080;
constexpr GuestVa kBallSpeedFactor = 0x231FB0, kReachFactor = 0x23226C, kAimHeight = 0x231280;

// The frame of the searches: the chosen team-mate and his value, the fallback and its value, the
// candidate and his distance, the loop index, the direction, the offset, a work vector and the
// candidate's angle or goal distance.
struct Frame {
    GuestVa best, best_value, ahead, ahead_value, q, d, i, dir, offset, work, value, count;
    static constexpr uint32_t kBytes = 96;
    Frame()
        : best(cpu.ebp - 4), best_value(cpu.ebp - 8), ahead(cpu.ebp - 12), ahead_value(cpu.ebp - 16),
          q(cpu.ebp - 20), d(cpu.ebp - 24), i(cpu.ebp - 28), dir(cpu.ebp - 40), offset(cpu.ebp - 52),
          work(cpu.ebp - 68), value(cpu.ebp - 72), count(cpu.ebp - 76) {}
};

bool plus_end(Routine& rt, GuestVa p, GuestVa self) {
    return attacking_end::attacks_plus_end(rt, gva::PeriodSwapsEnds, load32(p + kSide), self);
}

// Stores the candidate of index i in f.q and tells whether he takes part: not the player, active,
// without the leave-out bit.
bool take_candidate(Routine& rt, const Frame& f, GuestVa p, GuestVa self) {
    store32(f.q, call_cdecl(rt, gva::GetPlayer, self, {load32(f.i)}));
    if (load32(f.q) == p) return false;
    if (call_cdecl(rt, gva::PlayerInactive, self, {load32(f.q)}) != 0) return false;
    return call_cdecl(rt, gva::ObjTestFlags2, self, {load32(f.q), kLeftOut}) == 0;
}

// Runs `each` for every candidate of the player's side.
template <typename Each>
void for_candidates(Routine& rt, const Frame& f, GuestVa p, GuestVa self, Each each) {
    for (store32(f.i, load32(p + kSide) * kSideSize); load32(f.i) <= load32(p + kSide) * kSideSize + 10;
         store32(f.i, load32(f.i) + 1)) {
        if (take_candidate(rt, f, p, self)) each();
    }
}

// dir = (sin a, 0, cos a) of the angle at p + field.
void angle_direction(Routine& rt, const Frame& f, GuestVa p, uint32_t field, GuestVa self) {
    push32(load32(p + field));
    rt.call(gva::SinFast, self);
    pop_args(4);
    rt.fstp_f32(f.dir);
    store32(f.dir + 4, 0);
    push32(load32(p + field));
    rt.call(gva::CosFast, self);
    pop_args(4);
    rt.fstp_f32(f.dir + 8);
}

// dir = the attacking axis (s, 0, 0).
void axis_direction(Routine& rt, const Frame& f, GuestVa p, GuestVa self) {
    store32(f.dir, plus_end(rt, p, self) ? kOneBits : kMinusOneBits);
    store32(f.dir + 4, 0);
    store32(f.dir + 8, 0);
}

// offset = q - p; d = the table's distance of the pair (q, p).
void offset_of(Routine& rt, const Frame& f, GuestVa p, GuestVa self) {
    call_cdecl(rt, gva::Vec3Sub, self, {f.offset, load32(f.q) + kPosition, p + kPosition});
}
void distance_of(Routine& rt, const Frame& f, GuestVa p, GuestVa self) {
    call_cdecl(rt, gva::PlayerDistance, self, {load32(f.q), p});
    rt.fstp_f32(f.d);
}
// st(0) = the angle between the direction and the offset.
void cone_angle(Routine& rt, const Frame& f, GuestVa self) { call_cdecl(rt, gva::Vec3AngleBetween, self, {f.dir, f.offset}); }

// The float at va strictly below / above the one at other, or at most a title constant (ordered).
bool below(Routine& rt, GuestVa va, GuestVa other) {
    rt.fld_f32(va);
    return rt.fcomp(loadf32(other)) == kBelow;
}
bool above(Routine& rt, GuestVa va, GuestVa other) {
    rt.fld_f32(va);
    return rt.fcomp(loadf32(other)) == kAbove;
}
bool at_most(Routine& rt, GuestVa va, GuestVa limit) {
    rt.fld_f32(va);
    return (rt.fcomp(K(limit)) & (kBelow | kEqual)) != 0;
}

// work = the attacked goal point (goal x, 0, 0, 1); st(0) = the distance from it to position.
void goal_point(Routine& rt, const Frame& f, GuestVa p, GuestVa self) {
    const uint32_t x = attacking_end::attacked_goal_x(rt, gva::PeriodSwapsEnds, load32(p + kSide), self);
    call_cdecl(rt, gva::Vec4Set, self, {f.work, x, 0, 0});
}
void goal_distance(Routine& rt, const Frame& f, GuestVa position, GuestVa self) {
    call_cdecl(rt, gva::Vec3Sub, self, {f.offset, f.work, position});
    call_cdecl(rt, gva::Vec3Length, self, {f.offset});
}

// The start of the goalward searches: the goal point, the player's own goal distance (in
// f.ahead_value) and no team-mate yet.
void start_goalward(Routine& rt, const Frame& f, GuestVa p, GuestVa self) {
    goal_point(rt, f, p, self);
    goal_distance(rt, f, p + kPosition, self);
    rt.fstp_f32(f.ahead_value);
    store32(f.best, 0);
}
// The candidate's goal distance into f.value; whether it is nearer than the player's.
bool nearer_goal_than_player(Routine& rt, const Frame& f, GuestVa self) {
    goal_distance(rt, f, load32(f.q) + kPosition, self);
    rt.fstp_f32(f.value);
    return below(rt, f.value, f.ahead_value);
}
// Whether the candidate may replace the best so far: there is none, or he is strictly nearer.
bool may_replace(Routine& rt, const Frame& f, GuestVa self) {
    return call_cdecl(rt, gva::IsPlayer, self, {load32(f.best)}) == 0 || below(rt, f.value, f.best_value);
}

// One pass of the direction search: the nearest candidate at or beyond the minimum distance
// inside the cone of the limit; with `track_ahead`, the nearest ahead while none is found.
void nearest_in_cone(Routine& rt, const Frame& f, GuestVa p, GuestVa limit, bool track_ahead, GuestVa self) {
    for_candidates(rt, f, p, self, [&] {
        offset_of(rt, f, p, self);
        distance_of(rt, f, p, self);
        rt.fld_f32(f.d);
        if (rt.fcomp(K(kMinDistance)) == kBelow) return;
        cone_angle(rt, f, self);
        if ((rt.fcomp(K(limit)) & (kBelow | kEqual)) && below(rt, f.d, f.best_value)) {
            store32(f.best_value, load32(f.d));
            store32(f.best, load32(f.q));
        }
        if (track_ahead && below(rt, f.d, f.ahead_value) && load32(f.best) == 0) {
            rt.fld_f32(load32(f.q) + kPosX);
            const uint32_t ahead = plus_end(rt, p, self) ? (kAbove | kEqual) : (kBelow | kEqual);
            if (rt.fcomp(loadf32(p + kPosX)) & ahead) {
                store32(f.ahead_value, load32(f.d));
                store32(f.ahead, load32(f.q));
            }
        }
    });
}

// One pass of the farthest search: the farthest candidate inside the window and the cone.
void farthest_in_cone(Routine& rt, const Frame& f, GuestVa p, GuestVa limit, GuestVa self) {
    for_candidates(rt, f, p, self, [&] {
        offset_of(rt, f, p, self);
        cone_angle(rt, f, self);
        rt.fstp_f32(f.value);
        distance_of(rt, f, p, self);
        rt.fld_f32(f.d);
        if (!(rt.fcomp(K(kWindowLow)) & (kAbove | kEqual))) return;
        if (!at_most(rt, f.d, kWindowHigh)) return;
        if (!at_most(rt, f.value, limit)) return;
        if (above(rt, f.d, f.best_value)) {
            store32(f.best_value, load32(f.d));
            store32(f.best, load32(f.q));
        }
    });
}
}  // namespace
}  // namespace guest

// (record): a team-mate of the player to pass to, or 0.
GUEST_FUNCTION(BestMateInDirection, 0x0D6BC3) {
    constexpr GuestVa self = gva::BestMateInDirection;
    frame_enter(guest::Frame::kBytes);
    const guest::Frame f;
    const GuestVa p = arg32(0);
    store32(f.best, 0);
    storef32(f.best_value, guest::kSearchLimit);
    store32(f.ahead, 0);
    storef32(f.ahead_value, guest::kSearchLimit);
    guest::angle_direction(*this, f, p, kHeading, self);
    guest::nearest_in_cone(*this, f, p, guest::kConeWide, true, self);
    if (load32(f.best) == 0) guest::nearest_in_cone(*this, f, p, guest::kConeWider, false, self);
    if (load32(f.best) == 0) {
        guest::axis_direction(*this, f, p, self);
        guest::nearest_in_cone(*this, f, p, guest::kConeWide, false, self);
    }
    if (load32(f.best) == 0) {
        const uint32_t x = attacking_end::attacked_goal_x(*this, gva::PeriodSwapsEnds, load32(p + kSide), self);
        call_cdecl(*this, gva::Vec4Set, self, {f.work, x, load32(guest::kAimHeight), 0});
        call_cdecl(*this, gva::Vec3SubNormalize, self, {f.dir, f.work, p + kPosition});
        guest::nearest_in_cone(*this, f, p, guest::kConeWide, false, self);
    }
    cpu.eax = load32(f.best) != 0 ? load32(f.best) : load32(f.ahead);
    frame_leave();
    ret();
}

// (record): the farthest team-mate within the distance window in the direction the player looks,
// then in a wider cone, then along the attacking axis; 0 when none.
GUEST_FUNCTION(FarthestMateInDirection, 0x0D713F) {
    constexpr GuestVa self = gva::FarthestMateInDirection;
    frame_enter(guest::Frame::kBytes);
    const guest::Frame f;
    const GuestVa p = arg32(0);
    store32(f.best, 0);
    store32(f.best_value, 0);
    guest::angle_direction(*this, f, p, kHeading, self);
    guest::farthest_in_cone(*this, f, p, guest::kConeNarrow, self);
    if (load32(f.best) == 0) guest::farthest_in_cone(*this, f, p, guest::kConeWide, self);
    if (load32(f.best) == 0) {
        guest::axis_direction(*this, f, p, self);
        guest::farthest_in_cone(*this, f, p, guest::kConeAxis, self);
    }
    cpu.eax = load32(f.best);
    frame_leave();
    ret();
}

// (record): the nearest team-mate inside the cone around the pass angle +528, else the nearest at
// all; 0 for a record that is not a player.
GUEST_FUNCTION(NearestMateInAngleCone, 0x0D6A46) {
    constexpr GuestVa self = gva::NearestMateInAngleCone;
    frame_enter(guest::Frame::kBytes);
    const guest::Frame f;
    const GuestVa p = arg32(0);
    uint32_t result = 0;
    if (call_cdecl(*this, gva::IsPlayer, self, {p}) != 0) {
        guest::angle_direction(*this, f, p, kMarkC, self);
        store32(f.best, 0);
        storef32(f.best_value, guest::kSearchLimit);
        store32(f.ahead, 0);
        storef32(f.ahead_value, guest::kSearchLimit);
        guest::for_candidates(*this, f, p, self, [&] {
            guest::offset_of(*this, f, p, self);
            guest::cone_angle(*this, f, self);
            fstp_f32(f.value);
            guest::distance_of(*this, f, p, self);
            if (guest::below(*this, f.d, f.ahead_value)) {
                store32(f.ahead_value, load32(f.d));
                store32(f.ahead, load32(f.q));
            }
            if (guest::at_most(*this, f.value, guest::kConeNarrow) && guest::below(*this, f.d, f.best_value)) {
                store32(f.best_value, load32(f.d));
                store32(f.best, load32(f.q));
            }
        });
        result = load32(f.best) != 0 ? load32(f.best) : load32(f.ahead);
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (record): among the team-mates within pass range, not behind in raw x and nearer the attacked
// goal than the player, the one nearest that goal; 0 for a record that is not a player. The raw x
// test holds whichever end the side attacks.
GUEST_FUNCTION(MateNearestGoalInRange, 0x0D6851) {
    constexpr GuestVa self = gva::MateNearestGoalInRange;
    frame_enter(guest::Frame::kBytes);
    const guest::Frame f;
    const GuestVa p = arg32(0);
    uint32_t result = 0;
    if (call_cdecl(*this, gva::IsPlayer, self, {p}) != 0) {
        guest::start_goalward(*this, f, p, self);
        guest::for_candidates(*this, f, p, self, [&] {
            if (guest::below(*this, load32(f.q) + kPosX, p + kPosX)) return;
            guest::distance_of(*this, f, p, self);
            if (!guest::at_most(*this, f.d, guest::kPassRange)) return;
            fld_f32(f.d);
            if (fcomp(K(guest::kPassMinimum)) == kBelow) return;
            if (!guest::nearer_goal_than_player(*this, f, self)) return;
            if (!guest::may_replace(*this, f, self)) return;
            store32(f.best_value, load32(f.value));
            store32(f.best, load32(f.q));
        });
        result = load32(f.best);
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (record): among the team-mates within pass range, no farther from the halfway line than the
// player and nearer the attacked goal, the one with the fewest opponents able to reach him before
// the ball (at most five), strictly nearer the goal on a tie or fewer; 0 for a record that is not
// a player.
GUEST_FUNCTION(BestOpenMateTowardGoal, 0x0D6614) {
    constexpr GuestVa self = gva::BestOpenMateTowardGoal;
    frame_enter(guest::Frame::kBytes);
    const guest::Frame f;
    const GuestVa p = arg32(0);
    const GuestVa max_count = f.ahead, reach = cpu.ebp - 80;
    uint32_t result = 0;
    if (call_cdecl(*this, gva::IsPlayer, self, {p}) != 0) {
        guest::start_goalward(*this, f, p, self);
        store32(max_count, guest::kFiveBits);
        guest::for_candidates(*this, f, p, self, [&] {
            call_cdecl(*this, gva::AbsF, self, {load32(p + kPosX)});
            fstp_f32(reach);
            call_cdecl(*this, gva::AbsF, self, {load32(load32(f.q) + kPosX)});
            fstp_f32(f.value);
            if (guest::below(*this, reach, f.value)) return;
            guest::distance_of(*this, f, p, self);
            if (!guest::at_most(*this, f.d, guest::kPassRange)) return;
            if (!guest::nearer_goal_than_player(*this, f, self)) return;
            // The pass's travel time, and the distance an opponent covers meanwhile.
            call(gva::GetFrameStep, self);
            fmul(K(guest::kBallSpeedFactor));
            fdivr(loadf32(f.d));
            fmul(K(guest::kReachFactor));
            fstp_f32(reach);
            store32(f.count, call_cdecl(*this, gva::CountOpponentsWithin, self,
                                        {load32(f.q), load32(f.q) + kPosition, load32(reach)}));
            fild32(f.count);
            fstp_f32(f.count);
            fld_f32(f.count);
            if (!(fcomp(loadf32(max_count)) & (kBelow | kEqual))) return;
            if (!guest::may_replace(*this, f, self)) return;
            store32(max_count, load32(f.count));
            store32(f.best_value, load32(f.value));
            store32(f.best, load32(f.q));
        });
        result = load32(f.best);
    }
    cpu.eax = result;
    frame_leave();
    ret();
}
