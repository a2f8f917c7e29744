/*
 * Grades a pass by the opponent who threatens it most: each of the three scores works out the
 * ball's line and travel time, then lowers a starting grade to the smallest one an opponent earns.
 * Pass holds the shared steps: the ball's time less a reaction delay gives the ground an opponent
 * can cover, and what remains of his distance picks a row in a grade table. The caller fills
 * Constants first, and nothing is kept between calls. Rounding to float is part of the result, so
 * casts and order of arithmetic must stay as they are.
 */
#pragma once
// The pass scores in plain C++, for the property tests of ScorePlayersAlongLine,
// ScoreBallPathInterception and RateLoftedBallToGoal: the same steps in the same order on host
// floats, through the lane grade reference's plain forms of the title's vector steps
// (tests/title/match/lane_safety_reference.h). Acc is the precision of a value kept on the x87
// stack: float under the single precision control, double under the double one; every value the
// title stores is a float.
#include <cstdint>

#include "tests/title/match/lane_safety_reference.h"

namespace pass_reference {
// The title constants the scores read, the frame step and the rate scale.
struct Constants {
    float zero, frame_step, rate_scale;
    float feet_speed, lead_speed;                        // 0x231FAC, 0x231F78
    float uncontrolled_delay, reach_per_speed;           // 0x231210, 0x2322B8
    float grade_high, grade_mid, grade_low;              // 0x231288, 0x2311DC, 0x231228
    float flight_speed, flight_drag, flight_divisor;     // 0x231FD0, 0x2313EC, 0x231FC8
    float flight_a, flight_b, gravity, gravity_factor;   // 0x231F60, 0x231FC4, 0x23202C, 0x23120C
    float reach_height;                                  // 0x231FBC
    float goal_x, match_const, start_base, start_per;    // 0x232560, 0x231280, 0x231AD0, 0x2325A0
};

// The loader k is called with each constant's address and must return its float; the frame step
// and rate scale come as arguments because they are not read through k.
template <class Load>
Constants constants_from(Load k, float frame_step, float rate_scale) {
    Constants c{};
    c.zero = k(0x2311D8);
    c.frame_step = frame_step;
    c.rate_scale = rate_scale;
    c.feet_speed = k(0x231FAC);
    c.lead_speed = k(0x231F78);
    c.uncontrolled_delay = k(0x231210);
    c.reach_per_speed = k(0x2322B8);
    c.grade_high = k(0x231288);
    c.grade_mid = k(0x2311DC);
    c.grade_low = k(0x231228);
    c.flight_speed = k(0x231FD0);
    c.flight_drag = k(0x2313EC);
    c.flight_divisor = k(0x231FC8);
    c.flight_a = k(0x231F60);
    c.flight_b = k(0x231FC4);
    c.gravity = k(0x23202C);
    c.gravity_factor = k(0x23120C);
    c.reach_height = k(0x231FBC);
    c.goal_x = k(0x232560);
    c.match_const = k(0x231280);
    c.start_base = k(0x231AD0);
    c.start_per = k(0x2325A0);
    return c;
}

// Has no height: the scores place an opponent at y = 0. Only the sign of motion's dot product
// matters, and only when controlled is set.
struct Opponent {
    float x, z, speed;
    float motion[3];  // +284
    bool controlled;
};

// The rows run from the widest gap to the narrowest, in the order Pass::grade tests them, so the
// values must keep falling.
inline constexpr float kBetween[6] = {6.0f, 5.0f, 4.0f, 0.0f, -3.0f, -1000.0f};
inline constexpr float kBeyond[6] = {6.01f, 5.01f, 4.01f, 1.01f, -3.01f, -1000.01f};
inline constexpr float kLofted[6] = {8.0f, 6.0f, 4.0f, 0.0f, -3.0f, -1000.0f};
// Lies just above the best row of kBetween and kBeyond (6.01), so one graded opponent is enough to
// replace it.
inline constexpr uint32_t kNoneCountedBits = 0x40C0A3D7;  // 6.02

template <class Acc>
struct Pass {
    // Held by reference, so the Constants passed in must outlive the Pass.
    const Constants& c;
    lane_reference::Steps<Acc> s;

    // The vector away points from the ball's line or target to the opponent. A controlled player
    // moving along it takes 20 frames to react; one standing still, crossing or closing in takes
    // 10. Both are multiplied by the rate scale.
    float delay(const Opponent& q, const float (&away)[3]) const {
        if (q.controlled) return static_cast<float>(Acc(s.dot(away, q.motion) > c.zero ? 20.0f : 10.0f) * c.rate_scale);
        return static_cast<float>(Acc(c.uncontrolled_delay) * c.rate_scale);
    }
    // (time - delay) x (K x speed), and the gap.
    float gap(const Opponent& q, Acc time, float delay, float dist) const {
        // With 0.9 per unit of speed, speed 1, time 30 and delay 20, the reach is 9, and a
        // distance of 10 leaves a gap of 1. A ball that arrives before the delay is over makes the
        // reach negative, so the gap exceeds the distance.
        const float reach = static_cast<float>((time - delay) * (Acc(c.reach_per_speed) * q.speed));
        return static_cast<float>(Acc(dist) - reach);
    }
    // The comparisons are strict and run from the top: a gap of exactly 30 takes row 3, not row 2.
    // A gap that is not a number fails them all and gets the last, lowest row.
    float grade(float gap, const float (&grades)[6]) const {
        const Acc unit = 30.0f;
        if (unit * c.grade_high < gap) return grades[0];
        if (unit * c.grade_mid < gap) return grades[1];
        if (gap > unit) return grades[2];
        if (gap > c.zero) return grades[3];
        if (unit * c.grade_low < gap) return grades[4];
        return grades[5];
    }
    // Share of the way along d, such as 450 / 900 = 0.5. It switches to z when d has no x part,
    // which would give 0 / 0. The result stays in Acc so that callers decide when to round.
    Acc fraction(const float (&at)[3], const float (&from)[3], const float (&d)[3]) const {
        return d[0] != c.zero ? (Acc(at[0]) - from[0]) / d[0] : (Acc(at[2]) - from[2]) / d[2];
    }
    static void add_scaled(float (&out)[3], const float (&a)[3], const float (&b)[3], float t) {
        for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(Acc(t) * b[i] + a[i]);
    }
};

// ScorePlayersAlongLine: from the passer's ground spot (px, pz) to target, every opponent counted.
template <class Acc>
float along_line(const lane_reference::Constants& lc, const Constants& c, float px, float pz,
                 const float (&target)[3], int mode, const Opponent* opps, int count) {
    const Pass<Acc> p{c, {lc}};
    // The passer is set on the ground but the target keeps its height, which therefore enters d.
    const float up[3] = {0.0f, 1.0f, 0.0f}, pp[3] = {px, 0.0f, pz};
    float d[3], normal[3];
    p.s.sub(d, target, pp);
    const float len = static_cast<float>(p.s.length(d));
    p.s.cross_normalize(normal, up, d);
    // Distance per frame, so time counts frames: a line of 900 at 15 a frame takes 60, and in mode
    // 4 at 10 a frame takes 90.
    const float step = static_cast<float>(Acc(c.frame_step) * (mode == 4 ? c.feet_speed : c.lead_speed));
    const float time = static_cast<float>(Acc(len) / step);
    float best = lane_reference::float_of(kNoneCountedBits);
    for (int i = 0; i < count; ++i) {
        const Opponent& q = opps[i];
        const float op[3] = {q.x, 0.0f, q.z};
        float a[3], b[3], foot[3], side[3], grade;
        p.s.sub(a, op, target);
        // Strictly past the target, an opponent is measured straight to the target and has the
        // ball's whole time. Exactly level with it, he is handled as between.
        if (p.s.dot(a, d) > c.zero) {
            const float delay = p.delay(q, a);
            const float dist = static_cast<float>(p.s.length(a));
            grade = p.grade(p.gap(q, Acc(time), delay, dist), kBeyond);
        } else {
            p.s.sub(b, op, pp);
            // Being level with the passer still counts. A dot product that is not a number also
            // passes this test, and such an opponent is graded rather than skipped.
            if (p.s.dot(b, d) < c.zero) continue;
            const float lat = p.s.project(foot, op, pp, normal);
            p.s.sub(side, op, foot);
            const float delay = p.delay(q, side);
            // Scales the time to the moment the ball passes the foot point, so an opponent near
            // the passer has less time to reach it.
            const float u = static_cast<float>(p.fraction(foot, pp, d));
            grade = p.grade(p.gap(q, Acc(time) * u, delay, lat), kBetween);
        }
        if (grade < best) best = grade;
    }
    return best;
}

// The intermediate values of the ball path's flight, for the tests that show them.
struct PathFlight {
    float h2, h, a, k, time, w, u, disc, root, tau1, tau2, s1[3], s2[3];
};

// ScoreBallPathInterception: from the player's position p to target, the opponents after the
// opposing side's first entry (opps[0] is that first entry and is left out).
template <class Acc>
float ball_path(const lane_reference::Constants& lc, const Constants& c, const float (&pos)[3],
                const float (&target)[3], const Opponent* opps, int count, PathFlight* out = nullptr) {
    const Pass<Acc> p{c, {lc}};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const Acc step = c.frame_step;
    PathFlight f{};
    float d[3], normal[3];
    p.s.sub(d, target, pos);
    f.h2 = static_cast<float>(Acc(d[2]) * d[2] + Acc(d[0]) * d[0]);
    f.h = static_cast<float>(p.s.sqrt_fast(f.h2));
    p.s.cross_normalize(normal, up, d);
    f.a = static_cast<float>(step * c.flight_speed);
    f.k = static_cast<float>((Acc(f.a) - step * c.flight_drag) / c.flight_divisor);
    // Multiplies step by flight_speed again instead of using f.a, which is already rounded to
    // float; under double precision the two can differ.
    f.time = static_cast<float>(
        Acc(f.h) / ((step * c.flight_speed - (Acc(c.flight_b) * f.k) * c.flight_a) + Acc(f.h) * f.k));
    f.w = static_cast<float>(Acc(d[1]) / f.time);
    const Acc g = (step * c.gravity) * step;
    // Takes gravity's share out of the average climb per frame, leaving the vertical speed at the
    // start.
    f.u = static_cast<float>(Acc(f.w) - (g * c.gravity_factor) * f.time);
    // Discriminant for the times at which the ball is at reach_height. With g = -1, u = 10 and a
    // start 32 below it, disc is 100 - 64 = 36 and the root 6, so tau1 = 4 and tau2 = 16.
    f.disc = static_cast<float>(Acc(f.u) * f.u - (g + g) * (Acc(pos[1]) - c.reach_height));
    f.root = static_cast<float>(p.s.sqrt_fast(f.disc));
    // Must follow the use of d[1] for f.w. From here the dot products along d ignore height, and
    // s1 and s2 stay at the player's own height.
    d[1] = 0.0f;
    f.tau1 = static_cast<float>((Acc(f.root) - f.u) / g);
    f.tau2 = static_cast<float>((-Acc(f.u) - f.root) / g);
    p.add_scaled(f.s1, pos, d, static_cast<float>(Acc(f.tau1) / f.time));
    p.add_scaled(f.s2, pos, d, static_cast<float>(Acc(f.tau2) / f.time));
    if (out) *out = f;

    float best = lane_reference::float_of(kNoneCountedBits);
    // With a count of 1 the loop does not run and the starting 6.02 is returned.
    for (int i = 1; i < count; ++i) {
        const Opponent& q = opps[i];
        const float qb[3] = {q.x, 0.0f, q.z};
        float to[3], to1[3], to2[3], meet[3], to_meet[3], grade, dist;
        p.s.sub(to, qb, target);
        if (p.s.dot(to, d) > c.zero) {
            const float delay = p.delay(q, to);
            dist = static_cast<float>(p.s.length(to));
            grade = p.grade(p.gap(q, Acc(f.time), delay, dist), kBeyond);
        } else {
            p.s.sub(to, qb, pos);
            if (p.s.dot(to, d) < c.zero) continue;
            // Strictly between s1 and s2 the ball is above reach_height, so the opponent is
            // measured to an end of that stretch, not to the plane. When the root is 0 the points
            // coincide and this case cannot occur.
            p.s.sub(to1, qb, f.s1);
            bool level = p.s.dot(to1, d) > c.zero;
            if (level) {
                p.s.sub(to2, qb, f.s2);
                level = p.s.dot(to2, d) < c.zero;
            }
            if (level) {
                const float l1 = static_cast<float>(p.s.length(to1)), l2 = static_cast<float>(p.s.length(to2));
                // Equal lengths take s2, where the ball arrives later. The lengths include the
                // player's height: 25 to the side at height 17 gives about 30.2.
                const float(&end)[3] = l1 < l2 ? f.s1 : f.s2;
                dist = l1 < l2 ? l1 : l2;
                for (int j = 0; j < 3; ++j) meet[j] = end[j];
            } else {
                dist = p.s.project(meet, qb, pos, normal);
            }
            p.s.sub(to_meet, qb, meet);
            const float delay = p.delay(q, to_meet);
            const float fr = static_cast<float>(p.fraction(meet, pos, d));
            grade = p.grade(p.gap(q, Acc(f.time) * fr, delay, dist), kBetween);
        }
        if (grade < best) best = grade;
    }
    return best;
}

// The intermediate values of the lofted ball's flight.
struct LoftFlight {
    float h2, h, vk, k, w, time, vy, vs, disc, root, tr, rise[3];
};

// RateLoftedBallToGoal: the kicker at kick, the mate at mate, the side's direction dir; the
// opponents after the opposing side's first entry (opps[0] is left out).
template <class Acc>
float lofted(const lane_reference::Constants& lc, const Constants& c, const float (&kick)[3],
             const float (&mate)[3], float dir, const Opponent* opps, int count, LoftFlight* out = nullptr) {
    const Pass<Acc> p{c, {lc}};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const Acc step = c.frame_step;
    LoftFlight f{};
    // dir mirrors the goal point along x for the side's direction of play.
    const float goal[3] = {static_cast<float>(Acc(dir) * c.goal_x), c.match_const, 0.0f};
    float d[3], normal[3], to[3], meet[3];
    p.s.sub(d, goal, kick);
    f.h2 = static_cast<float>(Acc(d[0]) * d[0] + Acc(d[2]) * d[2]);
    f.h = static_cast<float>(p.s.sqrt_fast(f.h2));
    p.s.cross_normalize(normal, up, d);
    f.vk = static_cast<float>(step * c.flight_speed);
    f.k = static_cast<float>((Acc(f.vk) - step * c.flight_drag) / c.flight_divisor);
    // Rounded to float here, whereas ball_path keeps the same term in Acc inside its division;
    // sharing one formula could change the last bits.
    f.w = static_cast<float>(step * c.flight_speed - (Acc(c.flight_b) * f.k) * c.flight_a);
    f.time = static_cast<float>(Acc(f.h) / (Acc(f.h) * f.k + f.w));
    f.vy = static_cast<float>(Acc(d[1]) / f.time);
    // Rounded before the second multiplication by step, unlike g in ball_path.
    const float g = static_cast<float>(step * c.gravity);
    const Acc gs = Acc(g) * step;
    f.vs = static_cast<float>(Acc(f.vy) - (gs * c.gravity_factor) * f.time);
    f.disc = static_cast<float>(Acc(f.vs) * f.vs - (gs + gs) * (Acc(kick[1]) - c.reach_height));
    f.root = static_cast<float>(p.s.sqrt_fast(f.disc));
    d[1] = 0.0f;
    // Same root as tau1 in ball_path. If the ball never gets to reach_height the root is 0, and
    // this is the time at the top of its arc.
    f.tr = static_cast<float>((Acc(f.root) - f.vs) / gs);
    p.add_scaled(f.rise, kick, d, static_cast<float>(Acc(f.tr) / f.time));
    if (out) *out = f;

    p.s.sub(to, goal, mate);
    // The start depends on how far the mate is from the goal point: with 20 and -0.001, a distance
    // of 1000 gives 19, well above the best lofted row of 8.
    float best = static_cast<float>(p.s.length(to) * c.start_per + c.start_base);
    for (int i = 1; i < count; ++i) {
        const Opponent& q = opps[i];
        const float qb[3] = {q.x, 0.0f, q.z};
        p.s.sub(to, qb, kick);
        if (p.s.dot(to, d) < c.zero) continue;
        p.s.sub(to, qb, f.rise);
        // Written as a negated less-than so that a dot product that is not a number also skips the
        // opponent, as for a kicker standing on the goal point. Opponents level with the rise
        // point or past it are left out too.
        if (!(p.s.dot(to, d) < c.zero)) continue;
        const float dist = p.s.project(meet, qb, kick, normal);
        p.s.sub(to, qb, meet);
        const float delay = p.delay(q, to);
        // The fraction is multiplied by the time before the single rounding; the other two scores
        // round the fraction first.
        const float tq = static_cast<float>(p.fraction(meet, kick, d) * f.time);
        const float grade = p.grade(p.gap(q, Acc(tq), delay, dist), kLofted);
        if (grade < best) best = grade;
    }
    return best;
}
}  // namespace pass_reference
