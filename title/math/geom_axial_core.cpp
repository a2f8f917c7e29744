// The middle section of the axial intersection tests (see geom_axial.h).
#include "title/math/geom_axial.h"

#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

// Finds where an edge crosses the infinite side of a cylinder or double cone, and sorts or moves
// the crossings that lie beyond an end. The usual path copies the ends, shifts the axis start to
// the origin, turns the axis onto z, solves a quadratic along the edge and maps the two points
// back. Each step reads guest memory slots that the previous one filled, so the order matters. The
// later helpers work from signed distances to the two end planes. Float results of guest calls
// arrive in st(0) and must be popped by a store at once, to keep the x87 stack balanced.
GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(IsNotNearZero, 0x068AB3)
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)
GUEST_EXTERN(Mat4TransformPoint, 0x04FA2B)
GUEST_EXTERN(SolveQuadratic, 0x068B95)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)
GUEST_EXTERN(Vec3Negate, 0x06E52B)
GUEST_EXTERN(Vec3NegateCopy, 0x06E558)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(RayPlaneIntersect, 0x03CB4E)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Zero, 0x04E88C)

namespace guest::axial {
namespace {
// These are guest addresses whose floats are loaded when used, unlike the Bits constants below,
// which are raw float patterns passed or stored as 32-bit words.
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;
constexpr GuestVa kConeFactor = 0x2311DC;
constexpr uint32_t kAxisTolBits = 0x3A83126Fu;  // 0.001
constexpr uint32_t kMinusOneBits = 0xBF800000u;
constexpr uint32_t kOneBits = 0x3F800000u;
constexpr uint32_t kX = 0, kY = 4, kZ = 8;
// Byte offsets in the shape. The cylinder reads only the first radius, the cone coefficients only
// the second, and apex() needs both.
constexpr uint32_t kRadius = 32, kEndRadius = 36;

// x.i y.i + x.j y.j for the first two components, left in st(0).
void dot_xy(Routine& rt, GuestVa x, GuestVa y) {
    // Both products stay on the x87 stack until the add, so the sum is not rounded to single
    // precision before the caller stores it.
    rt.fld_f32(x + kX);
    rt.fmul(loadf32(y + kX));
    rt.fld_f32(x + kY);
    rt.fmul(loadf32(y + kY));
    rt.faddp(1);
}

// a = e.x^2 + e.y^2, b = 2 (e.x q.x + e.y q.y), c = (q.x^2 + q.y^2) - r^2 with q = q0.
void cylinder_coefficients(Routine& rt, const Core& c, const Settings& st, GuestVa shape) {
    // Storing each square rounds it to single precision before the sum below, so the two settings
    // can differ in the last bits of c.
    if (st.stored_squares) {
        rt.fld_f32(c.q0 + kX);
        rt.fmul(loadf32(c.q0 + kX));
        rt.fstp_f32(c.qx2);
        rt.fld_f32(c.q0 + kY);
        rt.fmul(loadf32(c.q0 + kY));
        rt.fstp_f32(c.qy2);
    }
    // For q0 = (3, 0), e = (-6, 0) and r = 1 this gives a = 36, b = -36, c = 8, with roots 1/3 and
    // 2/3, which are the points x = 1 and x = -1.
    dot_xy(rt, c.e, c.e);
    rt.fstp_f32(c.a);
    dot_xy(rt, c.e, c.q0);
    rt.fadd(rt.st(0));
    rt.fstp_f32(c.b);
    if (st.stored_squares) {
        rt.fld_f32(c.qx2);
        rt.fadd(loadf32(c.qy2));
    } else {
        dot_xy(rt, c.q0, c.q0);
    }
    rt.fld_f32(shape + kRadius);
    rt.fmul(loadf32(shape + kRadius));
    rt.fsubp(1);
    rt.fstp_f32(c.c);
}

// The double cone x^2 + y^2 = (r1^2 / h2) z^2 with k = 1 / h2 and m = 1 / r1^2:
// a = m (e.x^2 + e.y^2) - k e.z^2, b = m 2 (e.x f.x + e.y f.y) - k (e.z (f.z K)),
// c = m (f.x^2 + f.y^2) - k f.z^2.
void cone_coefficients(Routine& rt, const Core& c, GuestVa shape) {
    // h2 must already hold the squared axis length. It and the end radius are divisors, so neither
    // may be zero. With h2 = 16 and r1 = 2, k = 0.0625 and m = 0.25, and the point (1, 0, 2)
    // satisfies 0.25 * 1 - 0.0625 * 4 = 0.
    rt.fld_f32(kOne);
    rt.fdiv(loadf32(c.h2));
    rt.fstp_f32(c.k);
    rt.fld_f32(kOne);
    rt.fld_f32(shape + kEndRadius);
    rt.fmul(loadf32(shape + kEndRadius));
    rt.fdivp(1);
    rt.fstp_f32(c.mr);
    dot_xy(rt, c.e, c.e);
    rt.fmul(loadf32(c.mr));
    rt.fld_f32(c.e + kZ);
    rt.fmul(loadf32(c.e + kZ));
    rt.fmul(loadf32(c.k));
    rt.fsubp(1);
    rt.fstp_f32(c.a);
    dot_xy(rt, c.e, c.f);
    rt.fadd(rt.st(0));
    rt.fmul(loadf32(c.mr));
    rt.fld_f32(c.f + kZ);
    rt.fmul(K(kConeFactor));
    rt.fmul(loadf32(c.e + kZ));
    rt.fmul(loadf32(c.k));
    rt.fsubp(1);
    rt.fstp_f32(c.b);
    dot_xy(rt, c.f, c.f);
    rt.fmul(loadf32(c.mr));
    rt.fld_f32(c.f + kZ);
    rt.fmul(loadf32(c.f + kZ));
    rt.fmul(loadf32(c.k));
    rt.fsubp(1);
    rt.fstp_f32(c.c);
}
}  // namespace

// The later steps shift and rotate these vectors in place, so they work on copies and leave the
// caller's shape and edge as they were.
void copy_ends(Routine& rt, GuestVa self, const Core& c, GuestVa shape, GuestVa edge) {
    call_cdecl(rt, gva::Vec3Copy, self, {c.s, shape + kSegmentStart});
    call_cdecl(rt, gva::Vec3Copy, self, {c.t, shape + kSegmentEnd});
    call_cdecl(rt, gva::Vec3Copy, self, {c.q0, edge + kSegmentStart});
    call_cdecl(rt, gva::Vec3Copy, self, {c.q1, edge + kSegmentEnd});
}

void relative(Routine& rt, GuestVa self, const Core& c) {
    // The three subtractions need the original s, so they come before it is zeroed. Its value is
    // kept in o, which solve() adds back to the results.
    call_cdecl(rt, gva::Vec3Sub, self, {c.t, c.t, c.s});
    call_cdecl(rt, gva::Vec3Sub, self, {c.q0, c.q0, c.s});
    call_cdecl(rt, gva::Vec3Sub, self, {c.q1, c.q1, c.s});
    call_cdecl(rt, gva::Vec3Copy, self, {c.o, c.s});
    call_cdecl(rt, gva::Vec3Zero, self, {c.s});
    // d is a separate copy of the axis because axis_frame() rotates t in place while it still
    // needs an unrotated direction.
    call_cdecl(rt, gva::Vec3Copy, self, {c.d, c.t});
}

// Turns the points so that the axis d lies along z. If x and y of d are both within 0.001 of zero
// it returns false with m the identity, framed 0 and the points untouched. The tolerance is
// absolute, so it does not scale with the axis length.
bool axis_frame(Routine& rt, GuestVa self, GuestVa m, GuestVa framed, GuestVa u, GuestVa d, const GuestVa* points,
                unsigned count) {
    call_cdecl(rt, gva::Mat4Identity, self, {m});
    store32(framed, 1);
    bool along_x = false;
    if (call_cdecl(rt, gva::IsNotNearZero, self, {load32(d + kX), kAxisTolBits}) == 1) {
        store32(m + 0, kMinusOneBits);
        // The comparison is exact: (3, 0, 0) takes the substitute direction below, while (3, 0, 4)
        // is mirrored to (-3, 0, 4), which is not parallel to it and can serve as the second
        // direction.
        along_x = loadf32(d + kY) == 0.0f && loadf32(d + kZ) == 0.0f;
    } else if (call_cdecl(rt, gva::IsNotNearZero, self, {load32(d + kY), kAxisTolBits}) == 1) {
        store32(m + 4, kMinusOneBits);
    } else {
        store32(framed, 0);
        return false;
    }
    if (along_x) {
        // (-d.x, 0, 0) would lie along the axis and collapse the frame onto it.
        store32(u + kX, 0);
        store32(u + kY, kOneBits);
        store32(u + kZ, 0);
    } else {
        call_cdecl(rt, gva::MatMulVec, self, {u, m, d});
    }
    // m held the helper matrix that produced u. It is overwritten here with the real frame, so u
    // has to be computed first.
    call_cdecl(rt, gva::Mat4LookDirRows, self, {m, d, u});
    for (unsigned i = 0; i < count; ++i) call_cdecl(rt, gva::MatMulVec, self, {points[i], m, points[i]});
    return true;
}

// Expects the slots as relative() and axis_frame() leave them. On kNone and kParallel the outputs
// are not written.
Roots solve(Routine& rt, GuestVa self, const Core& c, const Settings& st, GuestVa shape, GuestVa out1,
            GuestVa out2) {
    // e is not normalised, so a root is a fraction of the edge: 0 is its start and 1 its end.
    // Roots outside that range are kept.
    call_cdecl(rt, gva::Vec3Sub, self, {c.e, c.q1, c.q0});
    if (st.form == Form::kCone) {
        // s is the origin after relative(), so the cone's apex is the segment start and its end
        // radius applies at t.
        call_cdecl(rt, gva::Vec3Sub, self, {c.f, c.q0, c.s});
        call_cdecl(rt, gva::Vec3Sub, self, {c.g, c.t, c.s});
        call_cdecl(rt, gva::Vec3Dot, self, {c.g, c.g});
        rt.fstp_f32(c.h2);
        cone_coefficients(rt, c, shape);
    } else {
        cylinder_coefficients(rt, c, st, shape);
    }
    // With preset, the roots are zeroed first so that they have a defined value when a near-zero a
    // ends the routine. For a cylinder that means an edge parallel to the axis.
    if (st.preset) {
        store32(c.s1, 0);
        store32(c.s2, 0);
        if (call_cdecl(rt, gva::IsNearZero, self, {load32(c.a), kAxisTolBits}) != 0) return Roots::kParallel;
    }
    if (call_cdecl(rt, gva::SolveQuadratic, self, {c.s1, c.s2, load32(c.a), load32(c.b), load32(c.c)}) == 0)
        return Roots::kNone;
    if (!st.preset) second_root_if_linear(c.a, c.s1, c.s2);
    // Sorting makes out1 the crossing nearer the edge start; roots 2/3 and 1/3 become 1/3 and 2/3.
    // by_parameter() depends on this order.
    if (st.order) {
        rt.fld_f32(c.s1);
        if (rt.fcomp(loadf32(c.s2)) & kAbove) {
            store32(c.swap, load32(c.s1));
            store32(c.s1, load32(c.s2));
            store32(c.s2, load32(c.swap));
        }
    }
    call_cdecl(rt, gva::Vec3Lerp, self, {out1, c.q0, c.q1, load32(c.s1)});
    call_cdecl(rt, gva::Vec3Lerp, self, {out2, c.q0, c.q1, load32(c.s2)});
    // Undoes the rotation with the same m that axis_frame() filled. The offset o is added
    // afterwards, because it was subtracted before the rotation.
    if (load32(c.framed) != 0) {
        call_cdecl(rt, gva::Mat4TransformPoint, self, {out1, c.m, out1});
        call_cdecl(rt, gva::Mat4TransformPoint, self, {out2, c.m, out2});
    }
    call_cdecl(rt, gva::Vec3Add, self, {out1, out1, c.o});
    call_cdecl(rt, gva::Vec3Add, self, {out2, out2, c.o});
    return Roots::kPoints;
}

Roots run(Routine& rt, GuestVa self, const Core& c, const Settings& st, GuestVa shape, GuestVa edge,
          GuestVa out1, GuestVa out2) {
    copy_ends(rt, self, c, shape, edge);
    relative(rt, self, c);
    // The returned flag can be dropped because solve() reads the same answer from c.framed.
    axis_frame(rt, self, c.m, c.framed, c.u, c.d, {c.s, c.t, c.q0, c.q1});
    return solve(rt, self, c, st, shape, out1, out2);
}

// The axis has to point from the segment end towards its start for both values to be positive
// between the end planes. With start z = 0, end z = 4 and axis (0, 0, -1), a point at z = 1 gives
// 3 and 1, and one at z = 6 gives -2 and 6.
void sides(Routine& rt, GuestVa self, const Sides& s, GuestVa p, GuestVa shape) {
    call_cdecl(rt, gva::Vec3Sub, self, {s.tmp, p, shape + kSegmentEnd});
    call_cdecl(rt, gva::Vec3Dot, self, {s.axis, s.tmp});
    rt.fstp_f32(s.to_end);
    call_cdecl(rt, gva::Vec3NegateCopy, self, {s.neg, s.axis});
    call_cdecl(rt, gva::Vec3Sub, self, {s.tmp, p, shape + kSegmentStart});
    call_cdecl(rt, gva::Vec3Dot, self, {s.neg, s.tmp});
    rt.fstp_f32(s.to_start);
}

// A value equal to the threshold counts as inside. Both values below it give kNeither, not one of
// the ends.
Place place(Routine& rt, const Sides& s, GuestVa threshold) {
    rt.fld_f32(s.to_end);
    const X87Outcome end = rt.fcomp(K(threshold));
    rt.fld_f32(s.to_start);
    const X87Outcome start = rt.fcomp(K(threshold));
    const bool end_in = end & (kAbove | kEqual), start_in = start & (kAbove | kEqual);
    if (end_in && start_in) return Place::kBetween;
    if ((end & kBelow) && start_in) return Place::kBeyondEnd;
    if (end_in && (start & kBelow)) return Place::kBeyondStart;
    return Place::kNeither;
}

bool in_unit(Routine& rt, GuestVa s) {
    rt.fld_f32(s);
    // fcomp pops the value, so it is loaded again for the second comparison. Both 0 and 1 count as
    // inside.
    if (!(rt.fcomp(K(kZero)) & (kAbove | kEqual))) return false;
    rt.fld_f32(s);
    return (rt.fcomp(K(kOne)) & (kBelow | kEqual)) != 0;
}

bool outside_unit(Routine& rt, GuestVa s) {
    rt.fld_f32(s);
    if (rt.fcomp(K(kZero)) & kBelow) return true;
    rt.fld_f32(s);
    return (rt.fcomp(K(kOne)) & kAbove) != 0;
}

// Extends the taper to zero radius. With radii 3 and 1 and length 4, k = -4 * 3 / 2 = -6, so the
// apex lies 6 from the start, past the end. Radii 1 and 3 give k = 2, behind the start. The radii
// must differ, as their difference is the divisor.
void apex(Routine& rt, GuestVa self, GuestVa shape, GuestVa w, GuestVa len, GuestVa k, GuestVa apex) {
    call_cdecl(rt, gva::Vec3Sub, self, {w, shape + kSegmentStart, shape + kSegmentEnd});
    call_cdecl(rt, gva::Vec3Dot, self, {w, w});
    rt.fstp_f32(len);
    // The length has to be taken before w is normalised below.
    call_cdecl(rt, gva::SqrtFast, self, {load32(len)});
    rt.fstp_f32(len);
    call_cdecl(rt, gva::Vec3Normalize, self, {w});
    rt.fld_f32(len);
    rt.fchs();
    rt.fmul(loadf32(shape + kRadius));
    rt.fld_f32(shape + kRadius);
    rt.fsub(loadf32(shape + kEndRadius));
    rt.fdivp(1);
    rt.fstp_f32(k);
    call_cdecl(rt, gva::Vec3Scale, self, {w, w, load32(k)});
    call_cdecl(rt, gva::Vec3Add, self, {apex, shape + kSegmentStart, w});
}

namespace {
// dst = axis . (from - to), the difference formed in tmp.
void stored_dot(Routine& rt, GuestVa self, GuestVa axis, GuestVa tmp, GuestVa from, GuestVa to, GuestVa dst) {
    call_cdecl(rt, gva::Vec3Sub, self, {tmp, from, to});
    call_cdecl(rt, gva::Vec3Dot, self, {axis, tmp});
    rt.fstp_f32(dst);
}
}  // namespace

void end_values(Routine& rt, GuestVa self, GuestVa axis, GuestVa tmp, const EndValues& v, GuestVa out1,
                GuestVa out2, GuestVa shape) {
    stored_dot(rt, self, axis, tmp, out1, shape + kSegmentEnd, v.b1);
    stored_dot(rt, self, axis, tmp, out2, shape + kSegmentEnd, v.b2);
    // The axis is reversed in place and stays so on return, so callers that use it later get it
    // running from start to end. Both pairs of values are positive between the end planes.
    call_cdecl(rt, gva::Vec3Negate, self, {axis});
    stored_dot(rt, self, axis, tmp, out1, shape + kSegmentStart, v.a1);
    stored_dot(rt, self, axis, tmp, out2, shape + kSegmentStart, v.a2);
}

void line_values(Routine& rt, GuestVa self, GuestVa u, GuestVa tmp, const EndValues& v, GuestVa out1,
                 GuestVa out2, GuestVa shape) {
    stored_dot(rt, self, u, tmp, out1, shape + kSegmentEnd, v.b1);
    stored_dot(rt, self, u, tmp, out2, shape + kSegmentEnd, v.b2);
    // Swapping the operands gives the same sign as the negated axis in end_values(), but leaves u
    // pointing from end to start for the caller.
    stored_dot(rt, self, u, tmp, shape + kSegmentStart, out1, v.a1);
    stored_dot(rt, self, u, tmp, shape + kSegmentStart, out2, v.a2);
}

bool all_at_least(Routine& rt, const EndValues& v, GuestVa threshold) {
    for (GuestVa d : {v.b1, v.b2, v.a1, v.a2}) {
        rt.fld_f32(d);
        // Unordered is in the mask, so a NaN counts as a failure.
        if (rt.fcomp(K(threshold)) & (kBelow | kUnordered)) return false;
    }
    return true;
}

bool beyond_one_end(Routine& rt, const EndValues& v) {
    auto below = [&](GuestVa d) {
        rt.fld_f32(d);
        return (rt.fcomp(K(kZero)) & kBelow) != 0;
    };
    auto at_least = [&](GuestVa d) {
        rt.fld_f32(d);
        return (rt.fcomp(K(kZero)) & (kAbove | kEqual)) != 0;
    };
    // Both points must lie beyond the same end. Points beyond opposite ends give false, since the
    // line between them passes through the shape's length.
    if (below(v.b1) && below(v.b2) && at_least(v.a1) && at_least(v.a2)) return true;
    return at_least(v.b1) && at_least(v.b2) && below(v.a1) && below(v.a2);
}

uint32_t by_parameter(Routine& rt, GuestVa self, const Core& c, GuestVa threshold, GuestVa out1, GuestVa out2) {
    // Needs s1 <= s2. If even s2 is too low, both outputs become out1; if only s1 is, both become
    // out2. The result is 1 in each case, so a caller can get two equal points.
    rt.fld_f32(c.s2);
    if (rt.fcomp(K(threshold)) & kBelow) {
        call_cdecl(rt, gva::Vec3Copy, self, {out2, out1});
        return 1;
    }
    rt.fld_f32(c.s1);
    if (rt.fcomp(K(threshold)) & kBelow) call_cdecl(rt, gva::Vec3Copy, self, {out1, out2});
    return 1;
}

// The caller must zero hit and miss first, as they are only ever set to 1 here. The order out1
// then out2, end before start, lets each step tell which output a recorded miss belongs to. A
// result of 2 means both outputs hold the same point.
uint32_t clip_caps(Routine& rt, GuestVa self, const Clip& k, const EndValues& v, GuestVa shape, GuestVa edge,
                   GuestVa out1, GuestVa out2) {
    auto below_zero = [&](GuestVa d) {
        rt.fld_f32(d);
        return (rt.fcomp(K(kZero)) & kBelow) != 0;
    };
    // r = RayPlaneIntersect(out, edge, {at, normal}); 0 is a failed clip, 1 and 4 succeed.
    auto clip = [&](GuestVa out, GuestVa at) {
        // One plane record serves both ends, so it is refilled before each call.
        call_cdecl(rt, gva::Vec3Copy, self, {k.plane + kPlanePoint, at});
        call_cdecl(rt, gva::Vec3Copy, self, {k.plane + kPlaneNormal, k.normal});
        store32(k.r, call_cdecl(rt, gva::RayPlaneIntersect, self, {out, edge, k.plane}));
        return load32(k.r) != 0;
    };
    auto copy = [&](GuestVa dst, GuestVa src) { call_cdecl(rt, gva::Vec3Copy, self, {dst, src}); };
    const GuestVa a = shape + kSegmentStart, b = shape + kSegmentEnd;
    if (below_zero(v.b1)) store32(clip(out1, b) ? k.hit : k.miss, 1);
    if (below_zero(v.a1)) {
        const bool clipped = clip(out1, a);
        // An earlier miss was for out1 at the other end, so out2 replaces it, whatever this clip
        // gave.
        if (load32(k.miss) != 0) {
            copy(out1, out2);
            return 2;
        }
        store32(clipped ? k.hit : k.miss, 1);
    }
    if (below_zero(v.b2)) {
        const bool clipped = clip(out2, b);
        if (load32(k.miss) != 0) {
            copy(out1, out2);
            return 2;
        }
        if (!clipped) {
            store32(k.miss, 1);
            if (load32(k.hit) != 0) {
                copy(out2, out1);
                return 2;
            }
        }
    }
    if (below_zero(v.a2)) {
        const bool clipped = clip(out2, a);
        if (load32(k.miss) != 0) {
            // A miss at the b2 step belongs to out2, and a miss from out1 would have returned
            // there already. So a negative b2 means out2 failed, and otherwise out1 did.
            if (below_zero(v.b2))
                copy(out2, out1);
            else
                copy(out1, out2);
            return 2;
        }
        if (load32(k.hit) == 0 || clipped) return 1;
        copy(out2, out1);
        return 2;
    }
    return 1;
}

}  // namespace guest::axial
