#pragma once
// The lane safety grade in plain C++, for the property test and the benchmark pair of
// RateLaneSafety: the same steps in the same order on host floats, through plain C++ forms of the
// title's vector steps it calls (difference, dot product, the table-driven square root and
// inverse square root, normalising cross product, projection onto a plane). Acc is the precision
// of a value kept on the x87 stack: float under the single precision control, double under the
// double one; every value the title stores is a float.
#include <cstdint>
#include <cstring>

namespace lane_reference {
// The title constants the grade and the vector steps read, and the frame step.
struct Constants {
    float zero;                                    // 0x2311D8, also the root's floor
    float lane_speed, kind8_speed;                 // 0x232380, 0x232384
    float run_rate, kind9_b, kind9_c, frame_step;  // 0x2323A4, 0x232370, 0x232568, the flow's step
    float unit_base;                               // 0x232144
    float reach_per_speed, behind_reach, kind89_a, half, skip_a, skip_b;  // 0x2322B8, 0x231354,
                                                   // 0x2313E4, 0x23120C, 0x232090, 0x231238
    float low_band, mid_band, high_band;           // 0x232078, 0x23135C, 0x231238
    float low_facing, high_facing;                 // 0x2320E8, 0x231FC0
    float threshold1, threshold2, threshold3;      // 0x2311DC, 0x232274, 0x2311C8
    float root_term, inv_scale, inv_term;          // 0x231288, 0x231290, 0x23128C (the root's
                                                   // scale is `half`)
    const uint16_t* seeds;                         // the square root's 8192 seed mantissas
};

// The grade's own title constants (those it shares with the math core take the math fixture's
// values), with the values the tests and the benchmark give them.
struct TitleValue {
    uint32_t va;
    float value;
};
inline constexpr TitleValue kOwnConstants[] = {
    {0x232380, 1.0f},  {0x232384, 1.25f}, {0x232370, 0.8f},  {0x232568, 1.25f}, {0x232144, 10.0f},
    {0x2322B8, 0.9f},  {0x2313E4, 0.6f},  {0x232090, 0.4f},  {0x231238, 0.5f},  {0x232078, -0.8f},
    {0x2320E8, 0.25f}, {0x231FC0, 0.75f}, {0x232274, 1.5f},
};

// The constants as the guest holds them: k(va) reads the float at a title address.
template <class Load>
Constants constants_from(Load k, const uint16_t* seeds, float frame_step) {
    Constants c{};
    c.zero = k(0x2311D8);
    c.lane_speed = k(0x232380);
    c.kind8_speed = k(0x232384);
    c.run_rate = k(0x2323A4);
    c.kind9_b = k(0x232370);
    c.kind9_c = k(0x232568);
    c.frame_step = frame_step;
    c.unit_base = k(0x232144);
    c.reach_per_speed = k(0x2322B8);
    c.behind_reach = k(0x231354);
    c.kind89_a = k(0x2313E4);
    c.half = k(0x23120C);
    c.skip_a = k(0x232090);
    c.skip_b = k(0x231238);
    c.low_band = k(0x232078);
    c.mid_band = k(0x23135C);
    c.high_band = k(0x231238);
    c.low_facing = k(0x2320E8);
    c.high_facing = k(0x231FC0);
    c.threshold1 = k(0x2311DC);
    c.threshold2 = k(0x232274);
    c.threshold3 = k(0x2311C8);
    c.root_term = k(0x231288);
    c.inv_scale = k(0x231290);
    c.inv_term = k(0x23128C);
    c.seeds = seeds;
    return c;
}

struct Player {
    float x, z, speed;
    float facing[3];
    bool flag1;  // bit 0x1 of the flag word
};

struct Lane {
    Player self;
    float target[3];
    int32_t kind;
    int32_t skip_first;
    bool close;  // the entry's zone word is not 0 and its code is not 6
    const Player* opponents;  // the opposing side's list in order
    int count;
};

inline uint32_t bits_of(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}
inline float float_of(uint32_t b) {
    float v;
    std::memcpy(&v, &b, 4);
    return v;
}

template <class Acc>
struct Steps {
    const Constants& c;

    static void sub(float (&out)[3], const float (&a)[3], const float (&b)[3]) {
        for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(Acc(a[i]) - b[i]);
    }
    static Acc dot(const float* a, const float* b) {
        return (Acc(a[0]) * b[0] + Acc(a[1]) * b[1]) + Acc(a[2]) * b[2];
    }
    // The floor for x at or below it; else the seed from the float's bits refined once.
    Acc sqrt_fast(float x) const {
        if (x < c.zero || x == c.zero) return c.zero;
        const uint32_t b = bits_of(x);
        const float y0 = float_of((uint32_t{c.seeds[(b >> 11) & 0x1FFF]} << 8) |
                                  ((((b & 0x7F800000u) + 0x3F800000u) >> 1) & 0x7F800000u));
        return ((Acc(c.root_term) - (Acc(y0) * y0) / x) * y0) * c.half;
    }
    Acc inv_sqrt_fast(float x) const {
        if (x < c.zero || x == c.zero) return c.zero;
        const float y = float_of(0x5F375A00u - (bits_of(x) >> 1));
        const float u = static_cast<float>((Acc(x) * y) * y);
        const float v = static_cast<float>(Acc(c.root_term) - u);
        return ((Acc(c.inv_scale) * y) * v) * (Acc(c.inv_term) - (Acc(u) * v) * v);
    }
    Acc length(const float (&v)[3]) const { return sqrt_fast(static_cast<float>(dot(v, v))); }
    void normalize(float (&v)[3]) const {
        const Acc d = dot(v, v);
        if (!(d > c.zero)) return;
        const float s = static_cast<float>(inv_sqrt_fast(static_cast<float>(d)));
        for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(Acc(s) * v[i]);
    }
    void cross_normalize(float (&out)[3], const float (&a)[3], const float (&b)[3]) const {
        out[0] = static_cast<float>(Acc(a[1]) * b[2] - Acc(a[2]) * b[1]);
        out[1] = static_cast<float>(Acc(a[2]) * b[0] - Acc(a[0]) * b[2]);
        out[2] = static_cast<float>(Acc(a[0]) * b[1] - Acc(a[1]) * b[0]);
        normalize(out);
    }
    // out = p + n d with d = (q - p) . n as a float; |d|.
    static float project(float (&out)[3], const float (&p)[3], const float (&q)[3], const float (&n)[3]) {
        float w[3];
        sub(w, q, p);
        const float d = static_cast<float>(dot(w, n));
        for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(Acc(static_cast<float>(Acc(d) * n[i])) + p[i]);
        return float_of(bits_of(d) & 0x7FFFFFFFu);
    }
};

template <class Acc>
float rate_lane_safety(const Constants& c, const Lane& lane) {
    const Steps<Acc> s{c};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const float base[3] = {lane.self.x, 0.0f, lane.self.z};
    float d[3], normal[3];
    s.sub(d, lane.target, base);
    s.cross_normalize(normal, up, d);

    const bool high = lane.kind == 8 || lane.kind == 9;
    float lane_time, best;
    if (lane.kind == 9) {
        const float len = static_cast<float>(s.length(d));
        lane_time = static_cast<float>(Acc(len) / (((Acc(c.frame_step) * c.run_rate) * c.kind9_b) * c.kind9_c));
        best = float_of(0x414028F6);
    } else if (lane.kind == 8) {
        lane_time = static_cast<float>(s.length(d) / ((Acc(c.lane_speed) * lane.self.speed) * c.kind8_speed));
        best = float_of(0x414028F6);
    } else {
        lane_time = static_cast<float>(s.length(d) / (Acc(c.lane_speed) * lane.self.speed));
        best = float_of(0x40C051EC);
    }
    const float unit = static_cast<float>(Acc(c.unit_base) * (lane.close ? 2.0f : 3.0f));
    static constexpr float kGrades[6] = {6.0f, 4.0f, 2.0f, 0.0f, -2.0f, -16.0f};
    static constexpr float kGrades89[6] = {12.0f, 10.0f, 8.0f, 2.0f, 0.0f, -16.0f};
    const float* grades = high ? kGrades89 : kGrades;

    for (int i = lane.skip_first == 1 ? 1 : 0; i < lane.count; ++i) {
        const Player& q = lane.opponents[i];
        const float qb[3] = {q.x, 0.0f, q.z};
        float a[3], b[3], meet[3], to_meet[3], dist, reach;
        const float* toward;
        s.sub(a, lane.target, qb);
        if (s.dot(a, d) < c.zero) {
            dist = static_cast<float>(s.length(a));
            reach = static_cast<float>((Acc(c.reach_per_speed) * q.speed) * lane_time);
            toward = a;
        } else {
            s.sub(b, base, qb);
            if (s.dot(b, d) > c.zero) {
                if (lane.kind != 8 || lane.skip_first != 0) continue;
                dist = static_cast<float>(s.length(b));
                reach = static_cast<float>(((Acc(c.reach_per_speed) * q.speed) * c.behind_reach) * lane_time);
                toward = b;
            } else {
                dist = s.project(meet, qb, base, normal);
                const float fraction = static_cast<float>(d[0] != c.zero ? (Acc(meet[0]) - base[0]) / d[0]
                                                                          : (Acc(meet[2]) - base[2]) / d[2]);
                const float t = static_cast<float>(Acc(lane_time) * fraction);
                const float fa = lane.skip_first == 1 ? c.skip_a : high ? c.kind89_a : c.half;
                const float fb = lane.skip_first == 1 ? c.skip_b : high ? c.behind_reach : c.half;
                reach = static_cast<float>((Acc(c.reach_per_speed) * q.speed) * (Acc(t) * fa + Acc(lane_time) * fb));
                s.sub(to_meet, meet, qb);
                toward = to_meet;
            }
        }
        if (q.flag1) {
            reach = static_cast<float>(Acc(reach) * c.low_facing);
        } else {
            const float cosine = static_cast<float>(s.dot(toward, q.facing) / dist);
            if (cosine < c.low_band)
                reach = static_cast<float>(Acc(reach) * c.low_facing);
            else if (cosine < c.mid_band)
                reach = static_cast<float>(Acc(reach) * c.half);
            else if (cosine < c.high_band)
                reach = static_cast<float>(Acc(reach) * c.high_facing);
        }
        const float gap = static_cast<float>(Acc(dist) - reach);
        float grade;
        if (Acc(unit) * c.threshold1 < gap)
            grade = grades[0];
        else if (Acc(unit) * c.threshold2 < gap)
            grade = grades[1];
        else if (Acc(unit) * c.threshold3 < gap)
            grade = grades[2];
        else if (Acc(unit) * c.half < gap)
            grade = grades[3];
        else if (gap > c.zero)
            grade = grades[4];
        else
            grade = grades[5];
        if (grade < best) best = grade;
    }
    return best;
}
}  // namespace lane_reference
