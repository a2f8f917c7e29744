#pragma once
// The run scorers and the directional runs in plain C++, for the tests and the benchmark pair of
// ProposeDirectionalRuns: the same steps in the same order on host floats, over the lane grade's
// reference and its vector steps (tests/title/match/lane_safety_reference.h). Acc is the precision
// of a value kept on the x87 stack (float under the single precision control, double under the
// double one); every value the title stores is a float. The title's cosine and sine come from the
// caller: a Trig with cos(angle) and sin(angle) answering at the precision Acc.
#include <cstdint>

#include "tests/title/match/lane_safety_reference.h"

namespace run_reference {
// The run code's own title constants.
struct Constants {
    float look_ahead, root_factor, denominator, no_contact;  // 0x23207C, 0x231280, 0x2311DC, 0x231248
    float anchor_cosine, anchor_gate, favoured_base, favoured_gain, plain_gain, kind9_cosine;
    // (0x2325B0, 0x2313EC (also the aim point's gain), 0x231AD4, 0x231210, 0x231F74, 0x23120C)
    float path_gate, normal_z, aim_x, crossing;               // 0x2325B4, 0x231228, 0x231F64, 0x23257C
    float angle_step, odd_offset, fan_start;                  // 0x23256C, 0x23121C, 0x231218
    float run_speed, fan_speed, fan_rate;                     // 0x232380, 0x232384, 0x2322AC
    float facing_rate, facing_step, facing_b, facing_c;       // 0x2322BC, 0x2323A4, 0x232370, 0x232568
};

// The constants as the guest holds them: k(va) reads the float at a title address.
template <class Load>
Constants constants_from(Load k) {
    Constants c{};
    c.look_ahead = k(0x23207C);
    c.root_factor = k(0x231280);
    c.denominator = k(0x2311DC);
    c.no_contact = k(0x231248);
    c.anchor_cosine = k(0x2325B0);
    c.anchor_gate = k(0x2313EC);
    c.favoured_base = k(0x231AD4);
    c.favoured_gain = k(0x231210);
    c.plain_gain = k(0x231F74);
    c.kind9_cosine = k(0x23120C);
    c.path_gate = k(0x2325B4);
    c.normal_z = k(0x231228);
    c.aim_x = k(0x231F64);
    c.crossing = k(0x23257C);
    c.angle_step = k(0x23256C);
    c.odd_offset = k(0x23121C);
    c.fan_start = k(0x231218);
    c.run_speed = k(0x232380);
    c.fan_speed = k(0x232384);
    c.fan_rate = k(0x2322AC);
    c.facing_rate = k(0x2322BC);
    c.facing_step = k(0x2323A4);
    c.facing_b = k(0x232370);
    c.facing_c = k(0x232568);
    return c;
}

// The deciding player as the directional runs see him, and his side.
struct Runner {
    float pos[3];     // +236, all three floats
    float speed;      // +516
    float facing[3];  // +348
    bool timing_flag; // bit 0x100 of +680
    float anchor[3];  // the entry's +52
    bool close;       // the entry's zone word is not 0 and its code is not 6
};
struct RunSide {
    float dir;                     // +8
    int32_t delay, hold;           // SideLevelDelay, SideLevelHold
    float offset8, offset9;        // SideLevelKindOffset of kinds 8 and 9
    bool meter_at_50;              // SideMeterAtLeast(the player's side, 50.0)
    uint32_t run_flags, facing_flags;  // the words at 0x389B14 and 0x389B18
    float frame_step, rate_scale;
};
struct Slot {
    float target[3];
    float score;         // -2000.0 for a refused slot
    uint32_t kind, flags;  // not written for a refused slot
    bool refused;
};
inline constexpr int kDirectionalSlots = 48;

template <class Acc>
struct Runs {
    const lane_reference::Constants& lc;
    const Constants& c;
    lane_reference::Steps<Acc> s{lc};

    // ContactTime on the ground: a and b the two players' positions, vb the other's velocity (its
    // height left out), v the entry player's velocity.
    float contact_time(const float (&a)[3], const float (&b)[3], const float (&vb_in)[3], const float (&v)[3],
                       float radius) const {
        const float vb[3] = {vb_in[0], 0.0f, vb_in[2]};
        const float scale = static_cast<float>(Acc(c.look_ahead) / s.length(vb));
        float bp[3];
        for (int i = 0; i < 3; ++i) bp[i] = static_cast<float>(Acc(scale) * vb[i] + b[i]);
        const float wx = static_cast<float>(Acc(vb[0]) - v[0]), wz = static_cast<float>(Acc(vb[2]) - v[2]);
        const float rx = static_cast<float>(Acc(bp[0]) - a[0]), rz = static_cast<float>(Acc(bp[2]) - a[2]);
        const float qa = static_cast<float>(Acc(wz) * wz + Acc(wx) * wx);
        const Acc half_b = Acc(rz) * wz + Acc(rx) * wx;
        const float qb = static_cast<float>(half_b + half_b);
        const float qc = static_cast<float>((Acc(rz) * rz + Acc(rx) * rx) - Acc(radius) * radius);
        const float disc = static_cast<float>(Acc(qb) * qb - (Acc(qa) * c.root_factor) * qc);
        if (disc < lc.zero || qa == lc.zero) return c.no_contact;
        const float t1 = static_cast<float>((-Acc(qb) - s.sqrt_fast(disc)) / (Acc(qa) * c.denominator));
        const float t2 = static_cast<float>((-Acc(qb) + s.sqrt_fast(disc)) / (Acc(qa) * c.denominator));
        if (t1 < lc.zero && t2 < lc.zero) return c.no_contact;
        const float m = t1 < t2 ? t1 : t2;
        return m < lc.zero ? 0.0f : m;
    }

    // ScoreDirectionToAnchor from the player's position to the anchor.
    float to_anchor(const float (&pos)[3], const float (&anchor)[3], const float* d, int32_t kind, float score) const {
        float v[3];
        s.sub(v, anchor, pos);
        const float cosine = static_cast<float>(s.dot(v, d) / s.length(v));
        float r = cosine > c.anchor_cosine && score > c.anchor_gate
                      ? static_cast<float>(Acc(c.favoured_gain) * cosine + c.favoured_base)
                      : static_cast<float>(Acc(c.plain_gain) * cosine);
        if (kind == 9) r = static_cast<float>(Acc(r) + (cosine > c.kind9_cosine ? 9.0f : -100.0f));
        return r;
    }

    // ScoreDirectionVsWatchedPath: the crossing constant for a crossing ahead of the watched
    // opponent (at wpos, moving wv), else the aim point's rating.
    Acc vs_watched_path(const float (&pos)[3], float dir, const float* d, float score, const float (&wpos)[3],
                        const float (&wv)[3]) const {
        auto aim_rating = [&] {
            const float aim[3] = {static_cast<float>((Acc(c.aim_x) * dir) / c.denominator), 0.0f, 0.0f};
            float u[3];
            s.sub(u, aim, pos);
            return (s.dot(u, d) * c.anchor_gate) / s.length(u);
        };
        if (!(score > c.path_gate)) return aim_rating();
        float n[3] = {wv[2], 0.0f, static_cast<float>(Acc(wv[0]) * c.normal_z)};
        float to_w[3];
        s.sub(to_w, wpos, pos);
        if (s.dot(to_w, n) > lc.zero)
            for (float& x : n) x = -x;
        const float q = static_cast<float>(s.dot(n, d) / s.length(wv));
        if (!(q < lc.zero)) return aim_rating();
        const float m1 = static_cast<float>(Acc(wv[2]) / wv[0]);
        const float b1 = static_cast<float>(Acc(wpos[2]) - Acc(wpos[0]) * m1);
        const float m2 = static_cast<float>(Acc(d[2]) / d[0]);
        const float b2 = static_cast<float>(Acc(pos[2]) - Acc(pos[0]) * m2);
        const float x = static_cast<float>((Acc(b2) - b1) / (Acc(m1) - m2));
        const float meet[3] = {x, 0.0f, static_cast<float>(Acc(x) * m1 + b1)};
        float ahead[3];
        s.sub(ahead, meet, wpos);
        if (s.dot(wv, ahead) > lc.zero) return c.crossing;
        return aim_rating();
    }

    // The grade of a lane from the player to target.
    float lane_grade(const Runner& p, const float (&target)[3], int32_t kind,
                     const lane_reference::Player* opponents, int count) const {
        lane_reference::Lane lane{};
        lane.self = {p.pos[0], p.pos[2], p.speed, {p.facing[0], p.facing[1], p.facing[2]}, false};
        for (int i = 0; i < 3; ++i) lane.target[i] = target[i];
        lane.kind = kind;
        lane.skip_first = 0;
        lane.close = p.close;
        lane.opponents = opponents;
        lane.count = count;
        return lane_reference::rate_lane_safety<Acc>(lc, lane);
    }

    // ScoreFacingGate.
    float facing_gate(const Runner& p, const float (&target)[3], const float* d, int32_t kind,
                      const lane_reference::Player* opponents, int count) const {
        const float limit = p.timing_flag ? 0.92f : 0.7f;
        return s.dot(p.facing, d) > limit ? lane_grade(p, target, kind, opponents, count) : c.crossing;
    }

    // ProposeDirectionalRuns' 48 slots (the pick left out).
    template <class Trig>
    void directional_runs(const Runner& p, const RunSide& side, const lane_reference::Player* opponents, int count,
                          const Trig& trig, Slot (&out)[kDirectionalSlots]) const {
        const float base[3] = {p.pos[0], 0.0f, p.pos[2]};
        const float pitch_z = lane_reference::float_of(0x44786667);
        auto place = [&](Slot& o, const float (&d)[3], float dist) {
            for (int i = 0; i < 3; ++i) o.target[i] = static_cast<float>(Acc(dist) * d[i] + base[i]);
            const float x = o.target[0] * side.dir, z = o.target[2] * side.dir;
            o.refused = x > 1728.0f || x < -1728.0f || z > pitch_z || z < -pitch_z;
        };
        auto score = [&](Slot& o, const float (&d)[3], int32_t kind, uint32_t flags, float offset) {
            if (o.refused) {
                o.score = -2000.0f;
                return;
            }
            o.kind = static_cast<uint32_t>(kind);
            o.flags = flags;
            o.score = kind == 7 ? lane_grade(p, o.target, kind, opponents, count)
                                : facing_gate(p, o.target, d, kind, opponents, count);
            o.score = static_cast<float>(Acc(to_anchor(p.pos, p.anchor, d, kind, o.score)) + o.score);
            o.score = static_cast<float>(Acc(offset) + o.score);
        };
        auto direction = [&](float angle, float x_factor, float (&d)[3]) {
            d[0] = static_cast<float>(trig.cos(angle) * x_factor);
            d[1] = 0.0f;
            d[2] = static_cast<float>(trig.sin(angle));
        };
        for (int i = 0; i < 32; ++i) {
            Acc a = Acc(static_cast<float>(i / 2)) * c.angle_step;
            if (i % 2 != 0) a = a + c.odd_offset;
            float d[3];
            direction(static_cast<float>(a), 1.0f, d);
            const float dist = static_cast<float>((Acc(c.run_speed) * p.speed) * Acc(static_cast<float>(side.delay * side.hold)));
            place(out[i], d, dist);
            score(out[i], d, 7, 0, 0.0f);
        }
        for (int i = 1; i <= 15; ++i) {
            float d[3];
            direction(static_cast<float>(Acc(static_cast<float>(i)) * c.angle_step + c.fan_start), side.dir, d);
            const float dist = static_cast<float>(((Acc(c.fan_speed) * p.speed) * c.run_speed) *
                                                  (Acc(side.rate_scale) * c.fan_rate));
            place(out[31 + i], d, dist);
            score(out[31 + i], d, 8, side.run_flags, side.offset8);
        }
        const float d[3] = {p.facing[0], p.facing[1], p.facing[2]};
        const float dist = static_cast<float>((((Acc(side.frame_step) * c.facing_step) * c.facing_b) * c.facing_c) *
                                              (Acc(side.rate_scale) * c.facing_rate));
        Slot& o = out[47];
        place(o, d, dist);
        if (!side.meter_at_50) o.refused = true;
        score(o, d, 9, side.facing_flags | side.run_flags, side.offset9);
    }
};
}  // namespace run_reference
