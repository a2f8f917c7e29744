// Spheres against a triangle, a quad, another sphere and a ray, segment or line, and the line
// along which two planes meet. Answers are small codes in eax; crossing points go to the
// caller's slots, and nothing is written on the answers 0 and 4.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/math/geom_held_words.h"
#include "title/math/geometry.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(PointInSphere, 0x02C52A)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8;
constexpr GuestVa kTriangleSide = 0x231228;  // the triangle's side threshold per unit of radius
constexpr GuestVa kDiscFactor = 0x231280;    // the factor of a c in the discriminant
constexpr GuestVa kRootNumerator = 0x23120C;
constexpr GuestVa kTangentBand = 0x231284;   // the lower bound of the near-tangent band

// The prism test of a sphere against a convex polygon of kEdges vertices: every side plane
// within m of the centre (the triangle's m scaled from the radius, the quad's minus the
// radius), the face plane within one radius; corners are not rounded. 4 when the sphere holds
// every vertex.
template <unsigned kEdges>
void sphere_touches_polygon(Routine& rt, GuestVa self) {
    constexpr uint32_t kLocals = 16 * (2 * kEdges + 3) + 4;
    frame_enter(kLocals);
    auto edge = [](unsigned i) { return cpu.ebp - 16 - 16 * i; };
    auto side = [](unsigned i) { return cpu.ebp - 16 * (kEdges + 1) - 16 * i; };
    const GuestVa n = cpu.ebp - 16 * (2 * kEdges + 1), w0 = n - 16, w2 = n - 32, m = n - 36;
    auto vertex = [](unsigned i) { return arg32(1) + 16 * (i % kEdges); };
    auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        frame_leave();
        ret();
    };
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {edge(0), vertex(0), vertex(1)});
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {edge(1), vertex(1), vertex(2)});
    call_cdecl(rt, gva::Vec3CrossNormalize, self, {n, edge(0), edge(1)});
    call_cdecl(rt, gva::Vec3CrossNormalize, self, {side(0), edge(0), n});
    call_cdecl(rt, gva::Vec3CrossNormalize, self, {side(1), edge(1), n});
    for (unsigned i = 2; i < kEdges; ++i) {
        call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {edge(i), vertex(i), vertex(i + 1)});
        call_cdecl(rt, gva::Vec3CrossNormalize, self, {side(i), edge(i), n});
    }
    rt.fld_f32(arg32(0) + kSphereRadius);
    if constexpr (kEdges == 3)
        rt.fmul(K(kTriangleSide));
    else
        rt.fchs();
    rt.fstp_f32(m);
    // Below m refuses; equal and unordered pass.
    auto outside = [&](GuestVa w, unsigned i) {
        call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {w, side(i)});
        return (rt.fcomp(loadf32(m)) & kBelow) != 0;
    };
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {w0, arg32(0) + kSphereCentre, vertex(0)});
    if (outside(w0, 0)) return done(0);
    if (kEdges == 4 && outside(w0, 3)) return done(0);
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {w2, arg32(0) + kSphereCentre, vertex(2)});
    if (outside(w2, 2) || outside(w2, 1)) return done(0);
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {w0, vertex(0), arg32(0) + kSphereCentre});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {w0, n});
    mathsteps::call_st0(rt, gva::AbsF, self);
    if (rt.fcomp(loadf32(arg32(0) + kSphereRadius)) & (kAbove | kUnordered)) return done(0);
    for (unsigned k = 0; k < kEdges; ++k)
        if (call_cdecl(rt, gva::PointInSphere, self, {vertex(k), arg32(0)}) == 0) return done(1);
    done(4);
}

// The frame of the three path tests (out1, out2, s, path): the direction, start - centre, a
// point's scaled direction, then the quadratic's stored scalars.
struct PathFrame {
    GuestVa d, w, p, a, b, c, disc, q, t1, t2;
};
PathFrame path_frame() {
    const GuestVa e = cpu.ebp;
    return {e - 16, e - 32, e - 48, e - 52, e - 56, e - 60, e - 64, e - 68, e - 72, e - 76};
}
constexpr uint32_t kPathLocals = 76;

enum class Path { kRay, kSegment, kLine };

// t against the zero constant (below) and the one constant (above), ordered outcomes only.
bool below_zero(Routine& rt, GuestVa t) {
    rt.fld_f32(t);
    return (rt.fcomp(K(kZero)) & kBelow) != 0;
}
bool above_one(Routine& rt, GuestVa t) {
    rt.fld_f32(t);
    return (rt.fcomp(K(kOne)) & kAbove) != 0;
}

// out = start + d t.
void point_at(Routine& rt, GuestVa self, const PathFrame& f, GuestVa out, GuestVa t) {
    call_cdecl_inline<guest::Vec3Scale, 0, vec3_scale_steps>(rt, gva::Vec3Scale, self, {f.p, f.d, load32(t)});
    call_cdecl_inline<guest::Vec3Add, 0, vec3_add_steps>(rt, gva::Vec3Add, self, {out, arg32(3) + kSegmentStart, f.p});
}

// -b + sqrt(disc) (plus) or -b - sqrt(disc), times q, stored to t.
void root(Routine& rt, GuestVa self, const PathFrame& f, bool plus, GuestVa t) {
    call_cdecl_inline<guest::SqrtFast, 1, sqrt_fast_steps>(rt, gva::SqrtFast, self, {load32(f.disc)});
    if (!plus) rt.fchs();
    rt.fsub(loadf32(f.b));
    rt.fmul(loadf32(f.q));
    rt.fstp_f32(t);
}

// The roots of |start + d t - centre|^2 = r^2 and the answer each member gives for them.
uint32_t path_sphere(Routine& rt, GuestVa self, Path path) {
    const PathFrame f = path_frame();
    const GuestVa out1 = arg32(0), out2 = arg32(1), s = arg32(2), seg = arg32(3);
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {f.d, seg + kSegmentEnd, seg + kSegmentStart});
    if (path == Path::kLine) call_cdecl(rt, gva::Vec3Normalize, self, {f.d});
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {f.w, arg32(3) + kSegmentStart, s + kSphereCentre});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {f.d, f.d});
    rt.fstp_f32(f.a);
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {f.d, f.w});
    rt.fadd(rt.st(0));
    rt.fstp_f32(f.b);
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {f.w, f.w});
    rt.fld_f32(arg32(2) + kSphereRadius);
    rt.fmul(loadf32(arg32(2) + kSphereRadius));
    rt.fsubp(1);
    rt.fstp_f32(f.c);
    rt.fld_f32(f.b);
    rt.fmul(loadf32(f.b));
    rt.fld_f32(kDiscFactor);
    rt.fmul(loadf32(f.a));
    rt.fmul(loadf32(f.c));
    rt.fsubp(1);
    rt.fstp_f32(f.disc);
    if (path != Path::kSegment && below_zero(rt, f.disc)) {
        rt.fld_f32(f.disc);
        if (rt.fcomp(K(kTangentBand)) & kAbove) {
            rt.fld_f32(f.disc);
            rt.fchs();
            rt.fstp_f32(f.disc);
        }
    }
    if (below_zero(rt, f.disc)) return 0;
    rt.fld_f32(kRootNumerator);
    rt.fdiv(loadf32(f.a));
    rt.fstp_f32(f.q);
    root(rt, self, f, true, f.t1);
    root(rt, self, f, false, f.t2);
    // A touching path: one point, at any parameter.
    rt.fld_f32(f.t2);
    if (rt.fcomp(loadf32(f.t1)) & kEqual) {
        point_at(rt, self, f, out1, f.t1);
        if (path != Path::kSegment) call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {arg32(1), arg32(0)});
        return 2;
    }
    if (path == Path::kLine) {
        point_at(rt, self, f, out1, f.t1);
        point_at(rt, self, f, out2, f.t2);
        return 1;
    }
    const bool below2 = below_zero(rt, f.t2), below1 = below_zero(rt, f.t1);
    if (path == Path::kRay) {
        if (below2 && below1) return 0;
        if (below1 || below2) {
            point_at(rt, self, f, out1, below1 ? f.t2 : f.t1);
            call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {arg32(1), arg32(0)});
            return 2;
        }
        point_at(rt, self, f, out1, f.t1);
        point_at(rt, self, f, out2, f.t2);
        return 1;
    }
    if (below2 && below1) return 0;
    const bool above2 = above_one(rt, f.t2), above1 = above_one(rt, f.t1);
    if (above2 && above1) return 0;
    const bool in2 = !below2 && !above2, in1 = !below1 && !above1;
    if (in2 && !in1) {
        point_at(rt, self, f, out1, f.t2);
        return 2;
    }
    if (in1 && !in2) {
        point_at(rt, self, f, out1, f.t1);
        return 2;
    }
    if (in1 && in2) {
        point_at(rt, self, f, out1, f.t1);
        point_at(rt, self, f, out2, f.t2);
        return 3;
    }
    return 4;  // one end before the sphere's entry, the other past its exit: wholly inside
}

// SphereTouchesSphere(a, b): the difference of the centres and its square, then the radii's
// sum and difference against it, as written: the argument words, the squared distance and the
// difference of the radii read back from the frame at every use, and the leaves in place of
// their calls while the table holds each (else through the table). The radii are read from the
// records at every use, as the guest reads them.
constexpr HeldCallee kSphereSphereLeaves[] = {{guest::Vec3Sub, gva::Vec3Sub}, {guest::Vec3Dot, gva::Vec3Dot}};
void sphere_touches_sphere_form(Routine& rt) {
    constexpr GuestVa self = gva::SphereTouchesSphere;
    KnownFrame& f = rt.known_frame;
    f.enter(24);
    const GuestVa d = cpu.ebp - 16, dd = cpu.ebp - 20, diff = cpu.ebp - 24;
    auto a = [&] { return f.arg32(0); };
    auto b = [&] { return f.arg32(1); };
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps_into_local>(rt, gva::Vec3Sub, self,
                                                                  {d, a() + kSphereCentre, b() + kSphereCentre});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {d, d});
    rt.fstp_f32(dd);
    rt.fld_f32(a() + kSphereRadius);
    rt.fadd(loadf32(b() + kSphereRadius));
    rt.fmul(rt.st(0));
    uint32_t answer = 0;
    if (!(rt.fcomp(loadf32(dd)) & kBelow)) {
        rt.fld_f32(a() + kSphereRadius);
        if (rt.fcomp(loadf32(b() + kSphereRadius)) & (kBelow | kEqual | kUnordered)) {
            rt.fld_f32(b() + kSphereRadius);
            rt.fsub(loadf32(a() + kSphereRadius));
        } else {
            rt.fld_f32(a() + kSphereRadius);
            rt.fsub(loadf32(b() + kSphereRadius));
        }
        rt.fstp_f32(diff);
        rt.fld_f32(diff);
        rt.fmul(loadf32(diff));
        answer = (rt.fcomp(loadf32(dd)) & (kBelow | kUnordered)) ? 1 : 4;
    }
    cpu.eax = answer;
    f.leave();
    ret();
}

// The held form with every word of the frames (this routine's and its leaves', within
// [esp - 48, esp + 12) at the entry) at its fixed distance from the entry's esp, for a stack where
// that span does not wrap (span_is_flat). Nothing here stores through a pointer handed in, so each
// word the guest reads back (the arguments, the difference d, the squared distance, the radii's
// difference, the saved ebp) is the value just stored there, taken from its register; every
// store still goes to the guest stack in the guest's order, and the spheres are read from guest
// memory at every access.
void sphere_touches_sphere_flat(Routine& rt) {
    constexpr GuestVa self = gva::SphereTouchesSphere;
    const GuestVa e = cpu.esp;  // the return address; a and b above it
    // push ebp / mov ebp, esp / sub esp, 24: d at ebp-16 (e-20), dd at ebp-20, diff at ebp-24.
    const uint32_t saved = cpu.ebp;
    store32_near<-4>(e, saved);
    const GuestVa ebp = e - 4, d = ebp - 16;
    const GuestVa a = load32_near<4>(e), b = load32_near<8>(e);
    // Vec3Sub(d, a + kSphereCentre, b + kSphereCentre)
    store_pushed_near<-32>(e, b + kSphereCentre, a + kSphereCentre, d, self, ebp);
    float dv[3];
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) {
        rt.fld_f32(a + kSphereCentre + 4 * i);
        rt.fsub(loadf32(b + kSphereCentre + 4 * i));
        dv[i] = static_cast<float>(rt.st(0));
        rt.fpop();
        storef32_row<-20>(e, i, dv[i]);
    }
    // Vec3Dot(d, d), then fstp dword [dd]
    store_pushed_near<-32>(e, d, d, self, ebp);
    rt.fld(dv[0]);
    rt.fmul(dv[0]);
#pragma GCC unroll 8
    for (uint32_t i = 1; i < 3; ++i) {
        rt.fld(dv[i]);
        rt.fmul(dv[i]);
        rt.faddp(1);
    }
    const float dd = static_cast<float>(rt.st(0));
    rt.fpop();
    storef32_near<-24>(e, dd);
    rt.fld_f32(a + kSphereRadius);
    rt.fadd(loadf32(b + kSphereRadius));
    rt.fmul(rt.st(0));
    uint32_t answer = 0;
    if (!(rt.fcomp(dd) & kBelow)) {
        rt.fld_f32(a + kSphereRadius);
        if (rt.fcomp(loadf32(b + kSphereRadius)) & (kBelow | kEqual | kUnordered)) {
            rt.fld_f32(b + kSphereRadius);
            rt.fsub(loadf32(a + kSphereRadius));
        } else {
            rt.fld_f32(a + kSphereRadius);
            rt.fsub(loadf32(b + kSphereRadius));
        }
        const float diff = static_cast<float>(rt.st(0));
        rt.fpop();
        storef32_near<-28>(e, diff);
        rt.fld(diff);
        rt.fmul(diff);
        answer = (rt.fcomp(dd) & (kBelow | kUnordered)) ? 1 : 4;
    }
    cpu.eax = answer;
    // mov esp, ebp / pop ebp / ret
    cpu.esp = e + 4;
    set_ebp(saved);
}

// The form with a hook or fake at a leaf, kept apart so that the routine's own code is the held
// form alone.
[[gnu::noinline, gnu::flatten]] void sphere_touches_sphere_as_written() {
    Routine rt;
    sphere_touches_sphere_form(rt);
    rt.sync();
}

template <Path kPath>
void path_sphere_routine(Routine& rt, GuestVa self) {
    frame_enter(kPathLocals);
    cpu.eax = path_sphere(rt, self, kPath);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(SphereTouchesTriangle, 0x03D63B) { sphere_touches_polygon<3>(*this, gva::SphereTouchesTriangle); }

// The quad's fourth vertex enters only its two edges, their side planes and the containment.
GUEST_FUNCTION(SphereTouchesQuad, 0x03E186) { sphere_touches_polygon<4>(*this, gva::SphereTouchesQuad); }

// 1 when the surfaces meet or cross, 4 when one sphere lies inside the other (touching from
// inside, and equal spheres, included).
GUEST_FUNCTION(SphereTouchesSphere, 0x03DB48) {
    if (!all_held_or_intact(kSphereSphereLeaves) || !span_is_flat<-48, 12>(cpu.esp))
        return sphere_touches_sphere_as_written();
    assume_all_held(kSphereSphereLeaves);
    with_precision_known([&] { sphere_touches_sphere_flat(*this); });
}

// 1 two points, 2 one (the exit of a ray starting inside, or a touch) in both outputs.
GUEST_FUNCTION(RaySphereIntersect, 0x03DBF0) {
    path_sphere_routine<Path::kRay>(*this, gva::RaySphereIntersect);
}

// 3 two points within the segment, 2 one (out1 only), 4 the segment inside the sphere.
GUEST_FUNCTION(SegmentSphereIntersect, 0x03DE90) {
    path_sphere_routine<Path::kSegment>(*this, gva::SegmentSphereIntersect);
}

// The line's direction is normalised, so its parameters are distances from the start.
GUEST_FUNCTION(LineSphereIntersect, 0x03EC80) {
    path_sphere_routine<Path::kLine>(*this, gva::LineSphereIntersect);
}

// The line of two planes as a Segment: a point on both (zero on the axis of n = nA x nB's
// largest component, the earlier axis on ties) and that point plus n. Parallel planes (the
// chosen component exactly zero) answer 4 when their offsets agree, else 0, and write nothing.
GUEST_FUNCTION(PlanePlaneIntersect, 0x03E747) {
    constexpr GuestVa self = gva::PlanePlaneIntersect;
    frame_enter(56);
    const GuestVa n = cpu.ebp - 16, largest = cpu.ebp - 20, axis = cpu.ebp - 24, m = cpu.ebp - 28,
                  ea = cpu.ebp - 32, eb = cpu.ebp - 36, inv = cpu.ebp - 40, num1 = cpu.ebp - 44,
                  num2 = cpu.ebp - 48, mag = cpu.ebp - 52;
    const GuestVa na = arg32(1) + kPlaneNormal, nb = arg32(2) + kPlaneNormal;
    call_cdecl(*this, gva::Vec3Cross, self, {n, na, nb});
    store32(largest, 0);
    store32(axis, 0);
    store32(m, load32(n));
    for (uint32_t k = 0; k < 3; ++k) {
        call_cdecl_inline<guest::AbsF, 1, abs_f_steps>(*this, gva::AbsF, self, {load32(n + 4 * k)});
        fstp_f32(mag);
        fld_f32(mag);
        if (fcomp(loadf32(largest)) & kAbove) {
            store32(axis, k);
            store32(largest, load32(mag));
            store32(m, load32(n + 4 * k));
        }
    }
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(*this, gva::Vec3Dot, self, {arg32(1) + kPlaneNormal, arg32(1) + kPlanePoint});
    fchs();
    fstp_f32(ea);
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(*this, gva::Vec3Dot, self, {arg32(2) + kPlaneNormal, arg32(2) + kPlanePoint});
    fchs();
    fstp_f32(eb);
    fld_f32(ea);
    const bool same_offset = (fcomp(loadf32(eb)) & kEqual) != 0;
    fld_f32(m);
    if (fcomp(K(kZero)) & kEqual) {
        cpu.eax = same_offset ? 4 : 0;
        frame_leave();
        ret();
        return;
    }
    fld_f32(kOne);
    fdiv(loadf32(m));
    fstp_f32(inv);
    // The two coordinates off the axis by Cramer's rule, each numerator first = e1 p - e2 q
    // with p and q the component `comp` of the other plane's normal and of e1's own:
    // eA nB - eB nA, or eB nA - eA nB.
    struct Coordinate {
        uint32_t at;
        bool ea_first;
        uint32_t comp;
    };
    const struct {
        uint32_t zero;
        Coordinate c1, c2;
    } kAxes[3] = {
        {0, {4, false, 8}, {8, true, 4}},
        {4, {0, true, 8}, {8, false, 0}},
        {8, {0, false, 4}, {4, true, 0}},
    };
    auto numerator_of = [&](const Coordinate& c, GuestVa dst) {
        const GuestVa e1 = c.ea_first ? ea : eb, e2 = c.ea_first ? eb : ea;
        const GuestVa p = (c.ea_first ? nb : na) + c.comp, q = (c.ea_first ? na : nb) + c.comp;
        fld_f32(e1);
        fmul(loadf32(p));
        fld_f32(e2);
        fmul(loadf32(q));
        fsubp(1);
        fstp_f32(dst);
    };
    const GuestVa out = arg32(0) + kSegmentStart;
    const auto& ax = kAxes[load32(axis)];
    store32(out + ax.zero, 0);
    numerator_of(ax.c1, num1);
    numerator_of(ax.c2, num2);
    fld_f32(num1);
    fmul(loadf32(inv));
    fstp_f32(out + ax.c1.at);
    fld_f32(num2);
    fmul(loadf32(inv));
    fstp_f32(out + ax.c2.at);
    call_cdecl_inline<guest::Vec3Add, 0, vec3_add_steps>(*this, gva::Vec3Add, self, {arg32(0) + kSegmentEnd, n, arg32(0) + kSegmentStart});
    cpu.eax = 1;
    frame_leave();
    ret();
}
