// The per-frame contact and ground tests: SphereTouchesCapsule (a body part against the ball's
// swept capsule), PointInTriangle (a ground position against a triangle) and
// PlaneProjectPoint (the player motion's drop of a position onto a plane) and
// SphereTouchesSphere (the ball against a sphere around a player) and CapsulesTouch (a
// player's body against the extra player record, crossing and parallel) through the
// dispatch table, each against plain C++ doing the same arithmetic on host floats (the same
// fast inverse square root, the same stored singles). Before timing, the guest benchmark checks
// that both give the same answer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/math/math_names.h"

namespace {
// Lays fixed shapes out in guest memory and times guest calls on them next to host functions fed
// from the same constants. A guest benchmark calls set_up_guest, works out the host answer,
// compares it with one guest call and times the loop if they agree; a mismatch skips the run. The
// host benchmarks need no guest state. Because the comparison is exact, the helpers round to
// single at chosen points, and moving a cast can make the two sides differ.
constexpr GuestVa kStackTop = 0x00300000, kSphere = 0x00400000, kCapsule = 0x00400100, kPoint = 0x00400200,
                  kTriangle = 0x00400300;
constexpr GuestVa kReturnVa = 0x00DEAD00;
constexpr GuestVa kPlane = 0x00400400, kProjected = 0x00400500;
// Records sit 0x100 bytes apart, well clear of the largest, a capsule of 36 bytes: ends at +0 and
// +16, radius at +32. A sphere keeps its radius at +16, a plane its normal at +16, and triangle
// corners are 16 bytes apart.
constexpr GuestVa kBall = 0x00400600, kBody = 0x00400700, kCrossing = 0x00400800, kAlongside = 0x00400900;

const float kCentre[3] = {5.0f, 2.5f, 0.25f}, kRs = 2.0f;
const float kA[3] = {0.0f, 0.0f, 0.0f}, kB[3] = {10.0f, 0.5f, 0.0f}, kRk = 1.0f;
const float kP[3] = {2.0f, 3.0f, 0.05f}, kTol = 0.1f;
const float kV[3][3] = {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f}};
const float kBallCentre[3] = {6.5f, 4.0f, 0.75f}, kBallR = 0.3f;
// Two radii of 1.01 reach 2.02, just over the gap of 2 to the crossing axis, so that pair touches
// by a narrow margin (4 against about 4.08 squared).
const float kBodyA[3] = {0.0f, 0.0f, 0.0f}, kBodyB[3] = {10.0f, 0.0f, 0.0f}, kBodyR = 1.01f;
const float kCrossA[3] = {5.0f, -5.0f, 2.0f}, kCrossB[3] = {5.0f, 5.0f, 2.0f};
const float kAlongA[3] = {-2.0f, 1.0f, 0.0f}, kAlongB[3] = {4.0f, 1.0f, 0.0f};
constexpr float kParallelReach = 1e-6f;
const float kPlanePoint[3] = {1.0f, -2.0f, 0.5f}, kPlaneNormal[3] = {0.0f, 0.6f, 0.8f};

void put3(GuestVa va, const float* v) {
    for (int i = 0; i < 3; ++i) storef32(va + 4 * i, v[i]);
}

// The memory image is written once per process by the static initialiser, while the registers
// below it are reset on each call, since the library may enter a benchmark function several times.
void set_up_guest() {
    static bool done = [] {
        bench_guest_window();
        storef32(0x2311D8, 0.0f);
        storef32(0x2311C8, 1.0f);
        // The same constant widens the reach in host_capsules_touch, so both sides must change
        // together.
        storef32(0x2311E4, kParallelReach);
        storef32(0x231288, 3.0f);  // the inverse square root's refinement
        storef32(0x231290, 0.0625f);
        storef32(0x23128C, 12.0f);
        put3(kSphere, kCentre);
        storef32(kSphere + 16, kRs);
        put3(kCapsule, kA);
        put3(kCapsule + 16, kB);
        storef32(kCapsule + 32, kRk);
        put3(kPoint, kP);
        for (int i = 0; i < 3; ++i) put3(kTriangle + 16 * i, kV[i]);
        put3(kPlane, kPlanePoint);
        put3(kBall, kBallCentre);
        for (GuestVa c : {kBody, kCrossing, kAlongside}) storef32(c + 32, kBodyR);
        put3(kBody, kBodyA);
        put3(kBody + 16, kBodyB);
        put3(kCrossing, kCrossA);
        put3(kCrossing + 16, kCrossB);
        put3(kAlongside, kAlongA);
        put3(kAlongside + 16, kAlongB);
        storef32(kBall + 16, kBallR);
        put3(kPlane + 16, kPlaneNormal);
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
}

// Pushes the arguments last to first, so the first ends up at the lowest address, and returns eax.
// Arguments are cast to 32-bit integers, so a float must come in as f32_bits: a plain 0.1f would
// be cut to 0.
template <class... Args>
[[gnu::always_inline]] inline uint32_t title_call(GuestVa fn, Args... args) {
    const uint32_t words[] = {static_cast<uint32_t>(args)...};
    for (size_t i = sizeof...(Args); i-- > 0;) guest::push32(words[i]);
    call(fn, kReturnVa);
    pop_args(4 * sizeof...(Args));
    return cpu.eax;
}

// The vector steps as the title's vector routines take them.
struct V3 {
    float x, y, z;
};
// Components are worked out in double and rounded to single once, on the way into V3.
V3 sub(V3 a, V3 b) { return {float(double(a.x) - b.x), float(double(a.y) - b.y), float(double(a.z) - b.z)}; }
V3 cross(V3 a, V3 b) {
    return {float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
            float(double(a.x) * b.y - double(a.y) * b.x)};
}
// The sum stays in double and keeps this order of additions; callers add the cast to float where
// the value is to be stored as a single.
double dot(V3 a, V3 b) { return (double(a.x) * b.x + double(a.y) * b.y) + double(a.z) * b.z; }
double inv_sqrt_fast(float x) {
    // Zero, negative and NaN input all give 0, because the test is written as a negation.
    if (!(x > 0.0f)) return 0.0;
    const float y = f32_from_bits(0x5F375A00u - (f32_bits(x) >> 1));
    const float u = float(double(x) * y * y);
    const float v = float(3.0 - u);
    // Two Newton steps folded into one expression. The first gives y*v/2, the second multiplies by
    // (3 - u*v*v/4)/2, and taking out the factors leaves 1/16 and 12. With an exact guess u is 1
    // and v is 2, so the result is y*2*8/16 = y.
    return (0.0625 * y * v) * (12.0 - double(u) * v * v);
}
V3 normalize(V3 v) {
    const double d = dot(v, v);
    // A zero vector comes back unchanged instead of being scaled, so callers may pass a degenerate
    // edge or axis.
    if (!(d > 0.0)) return v;
    const float s = float(inv_sqrt_fast(float(d)));
    return {float(double(s) * v.x), float(double(s) * v.y), float(double(s) * v.z)};
}
// Both bounds are inclusive, and NaN fails.
bool near_zero(float x, float tol) { return -tol <= x && x <= tol; }

HOST_PARTNER uint32_t host_sphere_touches_capsule(const float* c, float rs, const float* a, const float* b,
                                                  float rk) {
    const V3 ca{c[0], c[1], c[2]}, aa{a[0], a[1], a[2]}, bb{b[0], b[1], b[2]};
    V3 u = sub(bb, aa);
    const V3 w = sub(ca, aa);
    const V3 x = cross(u, w);
    // Taken before u is normalised, so q is the squared distance from the axis line times the
    // squared axis length.
    const float q = float(dot(x, x));
    u = normalize(u);
    const double reach = double(rs) + rk;
    const V3 v = sub(ca, bb);
    // Positions of the centre along the unit axis, measured from a and from b. Here s0 is about
    // 5.12 and s1 about -4.89, which puts the centre between the ends.
    const double s0 = dot(u, w), s1 = dot(u, v);
    // With the centre practically on the axis line there is no usable perpendicular, so the
    // position along the axis decides alone.
    if (near_zero(q, 0.01f)) return (s0 < -reach || s1 > reach) ? 0 : 1;
    const float rr = float((double(rk) + rs) * (double(rk) + rs));
    // Just before a, or just past b on the next line, the capsule is a round cap, so the squared
    // distance to that end is held against the squared radii.
    if (-reach <= s0 && s0 < 0.0) return near_zero(float(dot(w, w)), rr) ? 1 : 0;
    if (s1 <= reach && s1 > 0.0) return near_zero(float(dot(v, v)), rr) ? 1 : 0;
    if (s0 < -reach || s1 > reach) return 0;
    // Crossing x with u gives the part of w at right angles to the axis, pointing towards the
    // centre. Its length here is about 2.26, within the reach of 3, so the answer is 1.
    const V3 n = normalize(cross(x, u));
    return near_zero(float(dot(n, w)), float(double(rk) + rs)) ? 1 : 0;
}

HOST_PARTNER uint32_t host_point_in_triangle(const float* p, const float (*t)[3], float tol) {
    const V3 pp{p[0], p[1], p[2]}, v0{t[0][0], t[0][1], t[0][2]}, v1{t[1][0], t[1][1], t[1][2]},
        v2{t[2][0], t[2][1], t[2][2]};
    const V3 e0 = sub(v0, v1);
    V3 e2 = sub(v2, v1);
    V3 n = cross(e2, e0);
    // Captures n by reference while it is still unnormalised, with a length of twice the
    // triangle's area. The edge slack is therefore tol divided by that length: 0.1 / 100 = 0.001
    // units here. Normalising n before the last edge test would widen it.
    auto outside = [&](V3 u, V3 w) { return -double(tol) > float(dot(cross(u, w), n)); };
    if (outside(normalize(sub(v1, v0)), sub(pp, v0))) return 0;
    e2 = normalize(e2);
    if (outside(e2, sub(pp, v1))) return 0;
    const V3 w = sub(pp, v2);
    if (outside(normalize(sub(v0, v2)), w)) return 0;
    n = normalize(n);
    // With n now of unit length this is the true height over the plane, 0.05 here against a
    // tolerance of 0.1, so the point counts as inside.
    return near_zero(float(dot(n, w)), tol) ? 1 : 0;
}

// d = (point - p) . n stored; out = n d + p; |d|.
HOST_PARTNER float host_plane_project_point(float* out, const float* p, const float* point, const float* normal) {
    // p is copied before out is written, so the two may be the same array. The normal must have
    // unit length for d to be a distance; the fixture gives d = -3 + 0.36 = -2.64 and a result of
    // 2.64.
    const V3 pp{p[0], p[1], p[2]}, n{normal[0], normal[1], normal[2]};
    const float d = float(dot(sub(V3{point[0], point[1], point[2]}, pp), n));
    out[0] = float(double(float(double(d) * n.x)) + pp.x);
    out[1] = float(double(float(double(d) * n.y)) + pp.y);
    out[2] = float(double(float(double(d) * n.z)) + pp.z);
    return std::fabs(d);
}

// 0 apart, 1 the surfaces meet, 4 one inside the other; dd and the radius difference stored.
HOST_PARTNER uint32_t host_sphere_touches_sphere(const float* ca, float ra, const float* cb, float rb) {
    const V3 d = sub(V3{ca[0], ca[1], ca[2]}, V3{cb[0], cb[1], cb[2]});
    const float dd = float(dot(d, d));
    const double sum = double(float(double(ra) + rb));
    // Squares are compared to avoid a root, and exact contact counts as meeting. The fixture has
    // 2.3 squared = 5.29 against dd = 4.75, then 1.7 squared = 2.89 below it, so the answer is 1.
    if (sum * sum < dd) return 0;
    const float diff = ra <= rb ? float(double(rb) - ra) : float(double(ra) - rb);
    return double(diff) * diff < dd ? 1 : 4;
}

V3 v3(const float* p) { return {p[0], p[1], p[2]}; }
V3 add_scaled(V3 a, V3 d, float t) {
    // The product is rounded to single before the sum is, so there are two roundings per
    // component.
    return {float(double(a.x) + float(double(d.x) * t)), float(double(a.y) + float(double(d.y) * t)),
            float(double(a.z) + float(double(d.z) * t))};
}
double det3(V3 r0, V3 r1, V3 r2) {
    return double(r0.x) * (double(r1.y) * r2.z - double(r1.z) * r2.y) -
           double(r0.y) * (double(r1.x) * r2.z - double(r1.z) * r2.x) +
           double(r0.z) * (double(r1.x) * r2.y - double(r1.y) * r2.x);
}
// The foot of p on the line through a and b, and p's distance from it.
float project_on_line(V3 p, V3 a, V3 b, V3& foot) {
    const V3 d = sub(b, a), w = sub(p, a), c = cross(d, w);
    // A point this close to the line is its own foot at distance 0, which also keeps a zero vector
    // out of the cross product below. The limit applies to d x w, so it tightens as the segment
    // gets longer.
    if (std::fabs(c.x) <= 0.001f && std::fabs(c.y) <= 0.001f && std::fabs(c.z) <= 0.001f) {
        foot = p;
        return 0.0f;
    }
    const V3 n = normalize(cross(c, d)), u = normalize(d);
    foot = add_scaled(a, u, float(dot(w, u)));
    return float(dot(w, n));
}
bool near_segment(V3 p, V3 a, V3 b, float tol) {
    const V3 d = sub(b, a), w = sub(p, a);
    const double t = dot(w, d) / dot(d, d);
    // Clamping t to 0..1 turns the nearest point on the line into the nearest point on the
    // segment.
    const V3 q = add_scaled(a, d, float(t < 0 ? 0 : t > 1 ? 1 : t));
    return dot(sub(p, q), sub(p, q)) <= double(tol) * tol;
}

// Closest points with independent clamps; parallel axes by the feet of c1's ends on c2.
HOST_PARTNER uint32_t host_capsules_touch(const float* a1p, const float* b1p, const float* a2p, const float* b2p,
                                          float r1, float r2) {
    const V3 a1 = v3(a1p), b1 = v3(b1p), a2 = v3(a2p), b2 = v3(b2p);
    const V3 d1 = sub(b1, a1), d2 = sub(b2, a2), n = cross(d1, d2);
    const float q = float(dot(n, n));
    const double reach = double(r1) + r2;
    // The test is for exactly zero, so axes that are merely close to parallel still take the
    // general path.
    if (q != 0.0f) {
        const float inv = float(1.0 / q);
        auto clamp = [](float x) { return x < 0 ? 0.0f : x > 1 ? 1.0f : x; };
        const V3 t_row = sub(a2, a1);
        // Cramer's rule for the closest points on both lines. The crossing pair gives 5000 / 10000
        // = 0.5 for s and t, so the points are (5, 0, 0) and (5, 0, 2), a squared distance of 4.
        const float s = clamp(float(det3(t_row, d2, n) * inv)), t = clamp(float(det3(t_row, d1, n) * inv));
        const V3 e = sub(add_scaled(a1, d1, s), add_scaled(a2, d2, t));
        return reach * reach < float(dot(e, e)) ? 0 : 1;
    }
    V3 foot;
    float h = project_on_line(a1, a2, b2, foot);
    // The segment check has to go with the height: an end lying on the other line but beyond its
    // ends has height 0 and would otherwise count as a hit. The alongside pair stops here with
    // foot (0, 1, 0) and height 1.
    if (near_segment(foot, a2, b2, 0.001f) && reach + kParallelReach > h) return 1;
    h = project_on_line(b1, a2, b2, foot);
    if (near_segment(foot, a2, b2, 0.001f)) return reach + kParallelReach > h ? 1 : 0;
    const V3 e2 = dot(sub(foot, a2), sub(foot, a2)) < dot(sub(foot, b2), sub(foot, b2)) ? a2 : b2;
    V3 g;
    project_on_line(a2, a1, b1, g);
    const V3 e1 = dot(sub(g, a1), sub(g, a1)) < dot(sub(g, b1), sub(g, b1)) ? a1 : b1;
    return reach * reach < float(dot(sub(e2, e1), sub(e2, e1))) ? 0 : 1;
}

// kOther picks the guest record and the matching host arrays together; an address other than
// kCrossing gets the alongside arrays.
template <GuestVa kOther>
void BM_CapsulesTouch_Guest(benchmark::State& state) {
    set_up_guest();
    const float* a2 = kOther == kCrossing ? kCrossA : kAlongA;
    const float* b2 = kOther == kCrossing ? kCrossB : kAlongB;
    const uint32_t host = host_capsules_touch(kBodyA, kBodyB, a2, b2, kBodyR, kBodyR);
    if (title_call(gva::CapsulesTouch, kBody, kOther) != host) {
        state.SkipWithError("guest and host answers differ");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(title_call(gva::CapsulesTouch, kBody, kOther));
}
template <GuestVa kOther>
void BM_CapsulesTouch_Host(benchmark::State& state) {
    const float* a2 = kOther == kCrossing ? kCrossA : kAlongA;
    const float* b2 = kOther == kCrossing ? kCrossB : kAlongB;
    // A local copy passed through DoNotOptimize keeps the compiler from working the answer out
    // ahead of the loop; the other host benchmarks do the same.
    float a1[3] = {kBodyA[0], kBodyA[1], kBodyA[2]};
    for (auto _ : state) {
        benchmark::DoNotOptimize(a1);
        benchmark::DoNotOptimize(host_capsules_touch(a1, kBodyB, a2, b2, kBodyR, kBodyR));
    }
}

void BM_SphereTouchesCapsule_Guest(benchmark::State& state) {
    set_up_guest();
    const uint32_t host = host_sphere_touches_capsule(kCentre, kRs, kA, kB, kRk);
    if (title_call(gva::SphereTouchesCapsule, kSphere, kCapsule) != host) {
        state.SkipWithError("guest and host answers differ");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(title_call(gva::SphereTouchesCapsule, kSphere, kCapsule));
}
void BM_SphereTouchesCapsule_Host(benchmark::State& state) {
    float c[3] = {kCentre[0], kCentre[1], kCentre[2]};
    for (auto _ : state) {
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(host_sphere_touches_capsule(c, kRs, kA, kB, kRk));
    }
}

void BM_PointInTriangle_Guest(benchmark::State& state) {
    set_up_guest();
    const uint32_t host = host_point_in_triangle(kP, kV, kTol);
    if (title_call(gva::PointInTriangle, kPoint, kTriangle, f32_bits(kTol)) != host) {
        state.SkipWithError("guest and host answers differ");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(title_call(gva::PointInTriangle, kPoint, kTriangle, f32_bits(kTol)));
}
void BM_PointInTriangle_Host(benchmark::State& state) {
    float p[3] = {kP[0], kP[1], kP[2]};
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(host_point_in_triangle(p, kV, kTol));
    }
}
void BM_PlaneProjectPoint_Guest(benchmark::State& state) {
    set_up_guest();
    float host_out[3];
    const float host = host_plane_project_point(host_out, kP, kPlanePoint, kPlaneNormal);
    title_call(gva::PlaneProjectPoint, kProjected, kPoint, kPlane);
    // The distance comes back in st(0), not eax, and has to be read before the pop. Popping after
    // each call, in the timed loop too, keeps results from piling up on the eight-entry x87 stack.
    const float guest = static_cast<float>(st(0));
    fpop();
    if (guest != host || loadf32(kProjected) != host_out[0] || loadf32(kProjected + 4) != host_out[1] ||
        loadf32(kProjected + 8) != host_out[2]) {
        state.SkipWithError("guest and host answers differ");
        return;
    }
    for (auto _ : state) {
        title_call(gva::PlaneProjectPoint, kProjected, kPoint, kPlane);
        benchmark::DoNotOptimize(st(0));
        fpop();
    }
}
void BM_PlaneProjectPoint_Host(benchmark::State& state) {
    float p[3] = {kP[0], kP[1], kP[2]}, out[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(host_plane_project_point(out, p, kPlanePoint, kPlaneNormal));
        // Marks the projected point as used, so its stores are not dropped.
        benchmark::DoNotOptimize(out);
    }
}
void BM_SphereTouchesSphere_Guest(benchmark::State& state) {
    set_up_guest();
    const uint32_t host = host_sphere_touches_sphere(kBallCentre, kBallR, kCentre, kRs);
    if (title_call(gva::SphereTouchesSphere, kBall, kSphere) != host) {
        state.SkipWithError("guest and host answers differ");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(title_call(gva::SphereTouchesSphere, kBall, kSphere));
}
void BM_SphereTouchesSphere_Host(benchmark::State& state) {
    float c[3] = {kBallCentre[0], kBallCentre[1], kBallCentre[2]};
    for (auto _ : state) {
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(host_sphere_touches_sphere(c, kBallR, kCentre, kRs));
    }
}
}  // namespace

// Guest and host versions are registered in pairs, which puts their timings next to each other in
// the report.
BENCHMARK(BM_SphereTouchesCapsule_Guest);
BENCHMARK(BM_SphereTouchesCapsule_Host);
BENCHMARK(BM_PointInTriangle_Guest);
BENCHMARK(BM_PointInTriangle_Host);
BENCHMARK(BM_PlaneProjectPoint_Guest);
BENCHMARK(BM_PlaneProjectPoint_Host);
BENCHMARK(BM_SphereTouchesSphere_Guest);
BENCHMARK(BM_SphereTouchesSphere_Host);
// <kCrossing>: the general path; <kAlongside>: the parallel one.
BENCHMARK_TEMPLATE(BM_CapsulesTouch_Guest, kCrossing);
BENCHMARK_TEMPLATE(BM_CapsulesTouch_Host, kCrossing);
BENCHMARK_TEMPLATE(BM_CapsulesTouch_Guest, kAlongside);
BENCHMARK_TEMPLATE(BM_CapsulesTouch_Host, kAlongside);
BENCH_MAIN();
