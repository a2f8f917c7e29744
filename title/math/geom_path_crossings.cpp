// Where two straight paths (segments, rays, lines) meet, and whether two capsules touch. Each
// finds the closest points of the two carrying lines A0 + t dA and B0 + s dB by determinants of
// a matrix whose rows are B0 - A0, dB (then dA) and n = dA x dB, divided by n . n; the members
// differ in their parameter limits, their parallel paths and the tests of the points found.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/math/cross_steps.h"
#include "title/math/geom_held_words.h"
#include "title/math/geometry.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/matrix_steps.h"

GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(Mat4Determinant, 0x0525AE)
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(PointNearLine, 0x0295DF)
GUEST_EXTERN(PointNearRay, 0x0297A2)
GUEST_EXTERN(PointNearSegment, 0x02965E)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)
GUEST_EXTERN(Vec3NearlyEqual, 0x06EA9F)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3NormalizeCopy, 0x06E63F)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(ProjectPointOnLine, 0x0283E2)  // defined below

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8;
constexpr GuestVa kParallelReach = 0x2311E4;  // added to the radii of parallel capsules
constexpr uint32_t kTol = 0x3727C5ACu;        // 1e-5
constexpr uint32_t kLineTol = 0x2EDBE6FEu;    // 1e-10
constexpr uint32_t kCapsuleTol = 0x3A83126Fu;  // 0.001

// M = identity, then the first three floats of rows 0 to 2 = b0 - a0 (component by component),
// db and n. M is a local of the caller's frame.
void closest_rows(Routine& rt, GuestVa self, GuestVa m, GuestVa a0, GuestVa b0, GuestVa db, GuestVa n) {
    call_cdecl_inline<guest::Mat4Identity, 0, mat4_identity_steps_into_local>(rt, gva::Mat4Identity, self, {m});
#pragma GCC unroll 4
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(b0 + c);
        rt.fsub(loadf32(a0 + c));
        rt.fstp_f32(m + c);
    }
#pragma GCC unroll 4
    for (uint32_t c = 0; c < 12; c += 4) store32(m + 16 + c, load32(db + c));
#pragma GCC unroll 4
    for (uint32_t c = 0; c < 12; c += 4) store32(m + 32 + c, load32(n + c));
}
void set_row1(GuestVa m, GuestVa v) {
#pragma GCC unroll 4
    for (uint32_t c = 0; c < 12; c += 4) store32(m + 16 + c, load32(v + c));
}

// out = start + d t, through a local.
void point_at(Routine& rt, GuestVa self, GuestVa out, GuestVa start, GuestVa d, GuestVa t, GuestVa local) {
    call_cdecl_inline<guest::Vec3Scale, 0, vec3_scale_steps>(rt, gva::Vec3Scale, self, {local, d, load32(t)});
    call_cdecl_inline<guest::Vec3Add, 0, vec3_add_steps>(rt, gva::Vec3Add, self, {out, start, local});
}

bool below(Routine& rt, GuestVa v, GuestVa k) {
    rt.fld_f32(v);
    return (rt.fcomp(K(k)) & kBelow) != 0;
}
bool above(Routine& rt, GuestVa v, GuestVa k) {
    rt.fld_f32(v);
    return (rt.fcomp(K(k)) & kAbove) != 0;
}

// |u x (a - b)|^2 within tol, u the unit direction db: a lies on the line through b along db.
bool on_line_of(Routine& rt, GuestVa self, GuestVa a, GuestVa b, GuestVa db, uint32_t tol, GuestVa u, GuestVa w,
                GuestVa x, GuestVa xx) {
    call_cdecl(rt, gva::Vec3NormalizeCopy, self, {u, db});
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {w, a, b});
    call_cdecl(rt, gva::Vec3Cross, self, {x, u, w});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {x, x});
    rt.fstp_f32(xx);
    return call_cdecl(rt, gva::IsNearZero, self, {load32(xx), tol}) != 0;
}

// The four end points against the other path, in the order B0 on A, B1 on A, A0 on B, A1 on B
// (first), or A0 on B, A1 on B, B0 on A, B1 on A: true at the first that answers 1.
bool an_end_on_the_other(Routine& rt, GuestVa self, GuestVa on_a, GuestVa on_b, bool b_first) {
    const GuestVa a = arg32(1), b = arg32(2);
    struct End {
        GuestVa test, point, path;
    };
    const End b_ends[2] = {{on_a, b + kSegmentStart, a}, {on_a, b + kSegmentEnd, a}};
    const End a_ends[2] = {{on_b, a + kSegmentStart, b}, {on_b, a + kSegmentEnd, b}};
    for (const End* ends : {b_first ? b_ends : a_ends, b_first ? a_ends : b_ends})
        for (unsigned i = 0; i < 2; ++i)
            if (call_cdecl(rt, ends[i].test, self, {ends[i].point, ends[i].path, kTol}) == 1) return true;
    return false;
}

// The frame of the path tests (out, A, B).
struct CrossFrame {
    GuestVa da, db, n, m, pa, pb, pb_copy, v, nn, q, d1, ta, tb;
};
CrossFrame cross_frame() {
    const GuestVa e = cpu.ebp;
    return {e - 16,  e - 32,  e - 48,  e - 112, e - 128, e - 144, e - 160,
            e - 176, e - 180, e - 184, e - 188, e - 192, e - 196};
}
constexpr uint32_t kCrossLocals = 196;

// SegmentRayIntersect and SegmentSegmentIntersectCollinear: cc and the parameters' lower
// bounds are compared as computed, t's upper bound as stored; s is bounded only by the final
// point test.
enum class SegmentAgainst { kRay, kSegmentCollinear };

uint32_t segment_against(Routine& rt, GuestVa self, SegmentAgainst kind) {
    const CrossFrame f = cross_frame();
    const GuestVa a = arg32(1), b = arg32(2);
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {f.da, a + kSegmentEnd, a + kSegmentStart});
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {f.db, b + kSegmentEnd, b + kSegmentStart});
    call_cdecl(rt, gva::Vec3Cross, self, {f.n, f.da, f.db});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {f.n, f.n});
    rt.fst_f32(f.nn);
    if (rt.fcomp(K(kZero)) & kEqual) {
        if (kind == SegmentAgainst::kRay)
            return an_end_on_the_other(rt, self, gva::PointNearSegment, gva::PointNearRay, true) ? 1 : 0;
        // Only A0 against the line of B: segments apart on one line answer 4 too.
        return on_line_of(rt, self, arg32(1) + kSegmentStart, arg32(2) + kSegmentStart, f.db, kLineTol, f.pa,
                          f.pb, f.v, f.d1)
                   ? 4
                   : 0;
    }
    closest_rows(rt, self, f.m, arg32(1) + kSegmentStart, arg32(2) + kSegmentStart, f.db, f.n);
    call_cdecl_inline<guest::Mat4Determinant, 1, mat4_determinant_steps>(rt, gva::Mat4Determinant, self, {f.m});
    rt.fstp_f32(f.d1);
    rt.fld_f32(kOne);
    rt.fdiv(loadf32(f.nn));
    rt.fstp_f32(f.q);
    rt.fld_f32(f.d1);
    rt.fmul(loadf32(f.q));
    rt.fst_f32(f.ta);
    if (rt.fcomp(K(kZero)) & kBelow) return 0;
    if (above(rt, f.ta, kOne)) return 0;
    set_row1(f.m, f.da);
    call_cdecl_inline<guest::Mat4Determinant, 1, mat4_determinant_steps>(rt, gva::Mat4Determinant, self, {f.m});
    rt.fmul(loadf32(f.q));
    if (kind == SegmentAgainst::kRay) {
        rt.fst_f32(f.tb);
        if (rt.fcomp(K(kZero)) & kBelow) return 0;
    } else {
        rt.fstp_f32(f.tb);
    }
    point_at(rt, self, f.pa, arg32(1) + kSegmentStart, f.da, f.ta, f.v);
    point_at(rt, self, f.pb, arg32(2) + kSegmentStart, f.db, f.tb, f.v);
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {arg32(0), f.pa});
    if (call_cdecl(rt, gva::Vec3NearlyEqual, self, {arg32(0), f.pb, kTol}) == 0) return 0;
    if (call_cdecl(rt, gva::PointNearSegment, self, {arg32(0), arg32(1), kTol}) == 0) return 0;
    const GuestVa on_b = kind == SegmentAgainst::kRay ? gva::PointNearRay : gva::PointNearSegment;
    return call_cdecl(rt, on_b, self, {f.pb, arg32(2), kTol}) != 0 ? 1 : 0;
}

// The four members of one body: how far each path reaches and how parallel paths are judged.
enum class Reach { kRay, kSegment, kLine };
struct PathPair {
    Reach a, b;
};

GuestVa near_test(Reach r) {
    return r == Reach::kRay ? gva::PointNearRay : r == Reach::kSegment ? gva::PointNearSegment : gva::PointNearLine;
}

// Limits of a stored parameter: rays below zero, segments below zero or above one.
bool out_of_reach(Routine& rt, Reach r, GuestVa t) {
    if (r == Reach::kLine) return false;
    if (below(rt, t, kZero)) return true;
    return r == Reach::kSegment && above(rt, t, kOne);
}

uint32_t path_pair(Routine& rt, GuestVa self, PathPair p) {
    const CrossFrame f = cross_frame();
    const GuestVa a = arg32(1), b = arg32(2);
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {f.da, a + kSegmentEnd, a + kSegmentStart});
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {f.db, b + kSegmentEnd, b + kSegmentStart});
    call_cdecl(rt, gva::Vec3Cross, self, {f.n, f.da, f.db});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {f.n, f.n});
    rt.fstp_f32(f.nn);
    rt.fld_f32(f.nn);
    if (rt.fcomp(K(kZero)) & kEqual) {
        if (p.b == Reach::kLine) {
            // The squared distance of A's start from the line of B.
            const uint32_t tol = p.a == Reach::kLine ? kLineTol : kTol;
            return on_line_of(rt, self, arg32(1) + kSegmentStart, arg32(2) + kSegmentStart, f.db, tol, f.pa, f.pb,
                              f.v, f.d1)
                       ? 4
                       : 0;
        }
        const GuestVa test = near_test(p.a);
        return an_end_on_the_other(rt, self, test, test, false) ? 4 : 0;
    }
    closest_rows(rt, self, f.m, arg32(1) + kSegmentStart, arg32(2) + kSegmentStart, f.db, f.n);
    rt.fld_f32(kOne);
    rt.fdiv(loadf32(f.nn));
    rt.fstp_f32(f.q);
    call_cdecl_inline<guest::Mat4Determinant, 1, mat4_determinant_steps>(rt, gva::Mat4Determinant, self, {f.m});
    rt.fmul(loadf32(f.q));
    rt.fstp_f32(f.ta);
    if (out_of_reach(rt, p.a, f.ta)) return 0;
    set_row1(f.m, f.da);
    call_cdecl_inline<guest::Mat4Determinant, 1, mat4_determinant_steps>(rt, gva::Mat4Determinant, self, {f.m});
    rt.fmul(loadf32(f.q));
    rt.fstp_f32(f.tb);
    if (out_of_reach(rt, p.b, f.tb)) return 0;
    point_at(rt, self, f.pa, arg32(1) + kSegmentStart, f.da, f.ta, f.v);
    point_at(rt, self, f.pb, arg32(2) + kSegmentStart, f.db, f.tb, f.v);
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {arg32(0), f.pa});
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {f.pb_copy, f.pb});
    if (call_cdecl(rt, gva::Vec3NearlyEqual, self, {arg32(0), f.pb_copy, kTol}) == 0) return 0;
    if (call_cdecl(rt, near_test(p.a), self, {arg32(0), arg32(1), kTol}) == 0) return 0;
    return call_cdecl(rt, near_test(p.b), self, {f.pb_copy, arg32(2), kTol}) != 0 ? 1 : 0;
}

// |a - b|^2 stored to q, through w.
void squared_distance(Routine& rt, GuestVa self, GuestVa a, GuestVa b, GuestVa w, GuestVa q) {
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(rt, gva::Vec3Sub, self, {w, a, b});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {w, w});
    rt.fstp_f32(q);
}

// (r1 + r2)^2 < e2 (ordered) keeps the capsules apart.
uint32_t within_radii(Routine& rt, GuestVa e2) {
    rt.fld_f32(arg32(0) + kCapsuleRadius);
    rt.fadd(loadf32(arg32(1) + kCapsuleRadius));
    rt.fmul(rt.st(0));
    return (rt.fcomp(loadf32(e2)) & kBelow) ? 0 : 1;
}

// r1 + r2 + K > h (ordered).
bool within_parallel_reach(Routine& rt, GuestVa h) {
    rt.fld_f32(arg32(0) + kCapsuleRadius);
    rt.fadd(loadf32(arg32(1) + kCapsuleRadius));
    rt.fadd(K(kParallelReach));
    return (rt.fcomp(loadf32(h)) & kAbove) != 0;
}

// CapsulesTouch's parallel axes, on a Routine of its own that holds nothing yet: the feet of
// c1's ends on the line of c2, then the nearest end points.
[[gnu::noinline, gnu::flatten]] void capsules_touch_parallel() {
    constexpr GuestVa self = gva::CapsulesTouch;
    Routine routine;
    Routine& rt = routine;
    const GuestVa p1 = cpu.ebp - 128, p2 = cpu.ebp - 144, v = cpu.ebp - 160, seg = cpu.ebp - 192,
                  e2 = cpu.ebp - 212, h = cpu.ebp - 216, qa = cpu.ebp - 220, qb = cpu.ebp - 224;
    auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        rt.known_frame.leave();
        ret();
        rt.sync();
    };
    auto copy_axis = [&](GuestVa capsule) {
        call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {seg + kSegmentStart, capsule + kSegmentStart});
        call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {seg + kSegmentEnd, capsule + kSegmentEnd});
    };
    auto foot_beside = [&](GuestVa point) {
        call_cdecl(rt, gva::ProjectPointOnLine, self, {p1, point, seg, kCapsuleTol});
        rt.fstp_f32(h);
        return call_cdecl(rt, gva::PointNearSegment, self, {p1, seg, kCapsuleTol}) != 0;
    };
    copy_axis(arg32(1));
    if (foot_beside(arg32(0) + kSegmentStart) && within_parallel_reach(rt, h)) return done(1);
    if (foot_beside(arg32(0) + kSegmentEnd)) return done(within_parallel_reach(rt, h) ? 1 : 0);
    // The end of c2 nearer to the foot of B1, and the end of c1 nearer to the foot of A2.
    auto nearer = [&](GuestVa foot, GuestVa capsule) {
        squared_distance(rt, self, foot, capsule + kSegmentStart, v, qa);
        squared_distance(rt, self, foot, capsule + kSegmentEnd, v, qb);
        rt.fld_f32(qa);
        return (rt.fcomp(loadf32(qb)) & kBelow) ? capsule + kSegmentStart : capsule + kSegmentEnd;
    };
    const GuestVa end2 = nearer(p1, arg32(1));
    copy_axis(arg32(0));
    call_cdecl(rt, gva::ProjectPointOnLine, self, {p2, arg32(1) + kSegmentStart, seg, kCapsuleTol});
    rt.fstp_f32(h);
    const GuestVa end1 = nearer(p2, arg32(0));
    squared_distance(rt, self, end2, end1, v, e2);
    done(within_radii(rt, e2));
}

// CapsulesTouch as written, for a table with a hook or fake at one of its leaves (or a stack or
// capsule at the window's ends): the leaves of the axes, their cross product and the crossing
// answer, each leaf in place while the table holds it, else through the table, and every word
// read back from the frame at every use; the parallel axes' steps apart. Every vector a leaf
// writes is a local of this frame (the _into_local steps).
void capsules_touch_as_written(Routine& rt) {
    constexpr GuestVa self = gva::CapsulesTouch;
    KnownFrame& f = rt.known_frame;
    f.enter(240);
    const GuestVa d1 = cpu.ebp - 16, d2 = cpu.ebp - 32, n = cpu.ebp - 48, m = cpu.ebp - 112, p1 = cpu.ebp - 128,
                  p2 = cpu.ebp - 144, v = cpu.ebp - 160;
    auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        f.leave();
        ret();
    };
    auto clamp = [&](GuestVa x) {
        rt.fld_f32(x);
        if (rt.fcomp(K(kZero)) & kBelow) {
            rt.known_frame.store32(x, load32(kZero));
        } else {
            rt.fld_f32(x);
            if (rt.fcomp(K(kOne)) & kAbove) rt.known_frame.store32(x, load32(kOne));
        }
    };
    auto point = [&](GuestVa out, GuestVa start, GuestVa d, GuestVa at) {
        call_cdecl_inline<guest::Vec3Scale, 0, vec3_scale_steps_into_local>(rt, gva::Vec3Scale, self, {v, d, load32(at)});
        call_cdecl_inline<guest::Vec3Add, 0, vec3_add_steps_into_local>(rt, gva::Vec3Add, self, {out, start, v});
    };
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps_into_local>(rt, gva::Vec3Sub, self,
                                                                  {d1, f.arg32(0) + kSegmentEnd, f.arg32(0) + kSegmentStart});
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps_into_local>(rt, gva::Vec3Sub, self,
                                                                  {d2, f.arg32(1) + kSegmentEnd, f.arg32(1) + kSegmentStart});
    call_cdecl_inline<guest::Vec3Cross, 0, vec3_cross_steps_into_local>(rt, gva::Vec3Cross, self, {n, d1, d2});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {n, n});
    const GuestVa q = cpu.ebp - 196;
    rt.fstp_f32(q);
    rt.fld_f32(q);
    if (!(rt.fcomp(K(kZero)) & kEqual)) {
        rt.fld_f32(kOne);
        rt.fdiv(loadf32(q));
        const GuestVa inv = cpu.ebp - 200, s = cpu.ebp - 204, t = cpu.ebp - 208, e2 = cpu.ebp - 212;
        rt.fstp_f32(inv);
        closest_rows(rt, self, m, f.arg32(0) + kSegmentStart, f.arg32(1) + kSegmentStart, d2, n);
        call_cdecl_inline<guest::Mat4Determinant, 1, mat4_determinant_steps>(rt, gva::Mat4Determinant, self, {m});
        rt.fmul(loadf32(inv));
        rt.fstp_f32(s);
        clamp(s);
        set_row1(m, d1);
        call_cdecl_inline<guest::Mat4Determinant, 1, mat4_determinant_steps>(rt, gva::Mat4Determinant, self, {m});
        rt.fmul(loadf32(inv));
        rt.fstp_f32(t);
        clamp(t);
        point(p1, f.arg32(0) + kSegmentStart, d1, s);
        point(p2, f.arg32(1) + kSegmentStart, d2, t);
        call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps_into_local>(rt, gva::Vec3Sub, self, {v, p1, p2});
        call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(rt, gva::Vec3Dot, self, {v, v});
        rt.fstp_f32(e2);
        // (r1 + r2)^2 < e2 (ordered) keeps the capsules apart.
        rt.fld_f32(f.arg32(0) + kCapsuleRadius);
        rt.fadd(loadf32(f.arg32(1) + kCapsuleRadius));
        rt.fmul(rt.st(0));
        return done((rt.fcomp(loadf32(e2)) & kBelow) ? 0 : 1);
    }
    // Parallel: the rest on a Routine of its own, this one written back to the register file.
    rt.sync();
    capsules_touch_parallel();
}

// The leaves of the axes and the crossing answer, whose steps the capsule test runs alone while
// the table holds them all (Vec3Cross's aliased copy among them), compiled once for each kind of
// precision control: the crossing answer calls nothing through the table, and the parallel
// axes' steps, which do, read the control word again after each such call.
constexpr HeldCallee kCapsuleLeaves[] = {{guest::Vec3Sub, gva::Vec3Sub},
                                         {guest::Vec3Cross, gva::Vec3Cross},
                                         {guest::Vec3Dot, gva::Vec3Dot},
                                         {guest::Mat4Identity, gva::Mat4Identity},
                                         {guest::Mat4Determinant, gva::Mat4Determinant},
                                         {guest::Vec3Scale, gva::Vec3Scale},
                                         {guest::Vec3Add, gva::Vec3Add},
                                         {guest::Vec3Copy, crosssteps::kVec3Copy}};

// The form as written, kept apart so that the routine's own code is the flat held form alone.
[[gnu::noinline, gnu::flatten]] void capsules_touch_through_table() {
    Routine rt;
    capsules_touch_as_written(rt);
    rt.sync();
}

// The held form with every word of the frames (this routine's and its leaves', all within
// [esp - 280, esp + 12) at the entry) at its fixed distance from the entry's esp, and the floats
// of both capsules at their offsets, for a stack and capsules that do not wrap (span_is_flat).
// The crossing answer stores through no pointer handed in (every vector a leaf writes is a local
// of this frame), so each word the guest reads back (the arguments, the saved ebp, the axes, the
// normal, the matrix the determinants read, the scalars, the minors, the leaves' arguments) is
// the value just stored there, taken from its register. Every store still goes to the guest
// stack in the guest's order, and the capsules are read from guest memory at every access, as
// they may lie anywhere, the frame too.
inline bool capsules_touch_frame_flat() {
    const GuestVa esp = cpu.esp;
    return span_is_flat<-280, 12>(esp) && span_is_flat<0, 36>(load32_near<4>(esp)) &&
           span_is_flat<0, 36>(load32_near<8>(esp));
}

// Mat4Identity's sixteen stores into a matrix at Disp from e, in order: 1.0 on the diagonal.
template <int32_t Disp, uint32_t... W>
inline void store_identity_near(GuestVa e, std::integer_sequence<uint32_t, W...>) {
    (store32_near<Disp + 4 * static_cast<int32_t>(W)>(e, W % 5 == 0 ? 0x3F800000u : 0u), ...);
}

// Mat4Determinant's steps on a matrix the caller has just built (rows 0 to 2: r0, r1, r2 and a
// zero; row 3: 0, 0, 0, 1, as Mat4Identity left it), its six minors stored to their locals at
// e - 260 to e - 280 and read back from their registers; st(0) the determinant.
template <class Rt>
inline void capsule_determinant(Rt& rt, GuestVa e, const float (&r0)[3], const float (&r1)[3], const float (&r2)[3]) {
    const GuestF32 zero(0.0f), one(1.0f);
    auto m = [&](unsigned r, unsigned c) -> GuestF32 {
        if (c == 3) return r == 3 ? one : zero;
        if (r == 3) return zero;
        return r == 0 ? r0[c] : r == 1 ? r1[c] : r2[c];
    };
    auto dop = [&](GuestF32 a, GuestF32 b, GuestF32 c, GuestF32 d) {
        rt.fld(a);
        rt.fmul(b);
        rt.fld(c);
        rt.fmul(d);
        rt.fsubp(1);
    };
    auto minor = [&](auto store) {
        const float v = static_cast<float>(rt.st(0));
        rt.fpop();
        store(v);
        return GuestF32(v);
    };
    dop(m(3, 3), m(2, 2), m(2, 3), m(3, 2));
    const GuestF32 P = minor([&](float v) { storef32_near<-276>(e, v); });
    dop(m(3, 3), m(2, 0), m(2, 3), m(3, 0));
    const GuestF32 Q = minor([&](float v) { storef32_near<-264>(e, v); });
    dop(m(3, 1), m(2, 0), m(2, 1), m(3, 0));
    const GuestF32 R = minor([&](float v) { storef32_near<-268>(e, v); });
    dop(m(3, 2), m(2, 0), m(2, 2), m(3, 0));
    const GuestF32 S = minor([&](float v) { storef32_near<-280>(e, v); });
    dop(m(3, 3), m(2, 1), m(2, 3), m(3, 1));
    const GuestF32 T = minor([&](float v) { storef32_near<-260>(e, v); });
    dop(m(3, 2), m(2, 1), m(2, 2), m(3, 1));
    const GuestF32 U = minor([&](float v) { storef32_near<-272>(e, v); });
    // m02 (m13 R + (m10 T - m11 Q))
    rt.fld(m(1, 3));
    rt.fmul(R);
    dop(m(1, 0), T, m(1, 1), Q);
    rt.faddp(1);
    rt.fmul(m(0, 2));
    // m00 (m13 U + (m11 P - m12 T))
    rt.fld(m(1, 3));
    rt.fmul(U);
    dop(m(1, 1), P, m(1, 2), T);
    rt.faddp(1);
    rt.fmul(m(0, 0));
    // m01 (m13 S + (m10 P - m12 Q))
    rt.fld(m(1, 3));
    rt.fmul(S);
    dop(m(1, 0), P, m(1, 2), Q);
    rt.faddp(1);
    rt.fmul(m(0, 1));
    rt.fsubp(1);
    rt.faddp(1);
    // m03 (m12 R + (m10 U - m11 S))
    rt.fld(m(1, 2));
    rt.fmul(R);
    dop(m(1, 0), U, m(1, 1), S);
    rt.faddp(1);
    rt.fmul(m(0, 3));
    rt.fsubp(1);
}

inline void capsules_touch_flat(Routine& rt) {
    constexpr GuestVa self = gva::CapsulesTouch;
    const GuestVa e = cpu.esp;  // the return address; c1 and c2 above it
    // push ebp / mov ebp, esp / sub esp, 240: d1 at ebp-16 (e-20), d2 at ebp-32, n at ebp-48,
    // M at ebp-112, p1 at ebp-128, p2 at ebp-144, v at ebp-160, q at ebp-196, inv at ebp-200,
    // s at ebp-204, t at ebp-208, e2 at ebp-212.
    const uint32_t saved = cpu.ebp;
    store32_near<-4>(e, saved);
    const GuestVa ebp = e - 4, d1 = ebp - 16, d2 = ebp - 32, n = ebp - 48, m = ebp - 112, p1 = ebp - 128,
                  p2 = ebp - 144, v = ebp - 160;
    const GuestVa c1 = load32_near<4>(e), c2 = load32_near<8>(e);
    // The leaves' arguments below esp (e - 244), then the return address and their saved ebp.
    auto call3 = [&](uint32_t a0, uint32_t a1, uint32_t a2) {
        store_pushed_near<-248>(e, a2, a1, a0, self, ebp);
    };
    auto call2 = [&](uint32_t a0, uint32_t a1) {
        store_pushed_near<-248>(e, a1, a0, self, ebp);
    };
    auto call1 = [&](uint32_t a0) {
        store_pushed_near<-248>(e, a0, self, ebp);
    };
    // Vec3Sub(d1, c1 end, c1 start), Vec3Sub(d2, c2 end, c2 start)
    float d1v[3], d2v[3];
    call3(d1, c1 + kSegmentEnd, c1 + kSegmentStart);
    sub_rows_near<-20, kSegmentEnd, kSegmentStart>(rt, e, c1, c1, d1v);
    call3(d2, c2 + kSegmentEnd, c2 + kSegmentStart);
    sub_rows_near<-36, kSegmentEnd, kSegmentStart>(rt, e, c2, c2, d2v);
    // Vec3Cross(n, d1, d2): push ebp / mov ebp, esp / sub esp, 12; n is neither axis, so the
    // product goes straight to n.
    call3(n, d1, d2);
    float nv[3];
    auto cross = [&](uint32_t i, uint32_t j, uint32_t k) {
        rt.fld(GuestF32(d1v[j]));
        rt.fmul(GuestF32(d2v[k]));
        rt.fld(GuestF32(d1v[k]));
        rt.fmul(GuestF32(d2v[j]));
        rt.fsubp(1);
        nv[i] = static_cast<float>(rt.st(0));
        rt.fpop();
        storef32_row<-52>(e, i, nv[i]);
    };
    cross(0, 1, 2);
    cross(1, 2, 0);
    cross(2, 0, 1);
    // Vec3Dot(n, n), then fstp dword [q]
    call2(n, n);
    auto dot_of = [&](const float (&a)[3]) {
        rt.fld(GuestF32(a[0]));
        rt.fmul(GuestF32(a[0]));
#pragma GCC unroll 8
        for (uint32_t i = 1; i < 3; ++i) {
            rt.fld(GuestF32(a[i]));
            rt.fmul(GuestF32(a[i]));
            rt.faddp(1);
        }
    };
    dot_of(nv);
    const float q = static_cast<float>(rt.st(0));
    rt.fpop();
    storef32_near<-200>(e, q);
    rt.fld(GuestF32(q));
    if (rt.fcomp(K(kZero)) & kEqual) {
        // Parallel: the rest on a Routine of its own, with the frame entered as the guest has it.
        cpu.esp = e - 244;
        set_ebp(ebp);
        rt.sync();
        return capsules_touch_parallel();
    }
    rt.fld(K(kOne));
    rt.fdiv(GuestF32(q));
    const float inv = static_cast<float>(rt.st(0));
    rt.fpop();
    storef32_near<-204>(e, inv);
    // Mat4Identity(M), then rows 0 to 2 = c2 start - c1 start, d2, n.
    call1(m);
    cpu.eax = cpu.ecx = cpu.edx = m;
    store_identity_near<-116>(e, std::make_integer_sequence<uint32_t, 16>{});
    float r0[3];
    sub_rows_near<-116, kSegmentStart, kSegmentStart>(rt, e, c2, c1, r0);
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) storef32_row<-100>(e, i, d2v[i]);
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) storef32_row<-84>(e, i, nv[i]);
    // s = det M inv, clamped to [0, 1] by the words at kZero and kOne; then row 1 = d1 and
    // t the same way.
    auto clamped = [&](auto store) {
        float x = static_cast<float>(rt.st(0));
        rt.fpop();
        store(x);
        rt.fld(GuestF32(x));
        if (rt.fcomp(K(kZero)) & kBelow) {
            x = std::bit_cast<float>(load32(kZero));
            store(x);
        } else {
            rt.fld(GuestF32(x));
            if (rt.fcomp(K(kOne)) & kAbove) {
                x = std::bit_cast<float>(load32(kOne));
                store(x);
            }
        }
        return x;
    };
    call1(m);
    capsule_determinant(rt, e, r0, d2v, nv);
    rt.fmul(GuestF32(inv));
    const float s = clamped([&](float x) { storef32_near<-208>(e, x); });
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) storef32_row<-100>(e, i, d1v[i]);
    call1(m);
    capsule_determinant(rt, e, r0, d1v, nv);
    rt.fmul(GuestF32(inv));
    const float t = clamped([&](float x) { storef32_near<-212>(e, x); });
    // p1 = c1 start + d1 s, p2 = c2 start + d2 t, each through v (Vec3Scale, Vec3Add).
    float vv[3], p1v[3], p2v[3];
    auto point = [&](GuestVa out, GuestVa c, const float (&d)[3], GuestVa dva, float at, float (&pv)[3], auto store) {
        call3(v, dva, std::bit_cast<uint32_t>(at));
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 3; ++i) {
            rt.fld(GuestF32(at));
            rt.fmul(GuestF32(d[i]));
            vv[i] = static_cast<float>(rt.st(0));
            rt.fpop();
            storef32_row<-164>(e, i, vv[i]);
        }
        call3(out, c + kSegmentStart, v);
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 3; ++i) {
            rt.fld(GuestF32(loadf32_row<kSegmentStart>(c, i)));
            rt.fadd(GuestF32(vv[i]));
            pv[i] = static_cast<float>(rt.st(0));
            rt.fpop();
            store(i, pv[i]);
        }
    };
    point(p1, c1, d1v, d1, s, p1v, [&](uint32_t i, float x) { storef32_row<-132>(e, i, x); });
    point(p2, c2, d2v, d2, t, p2v, [&](uint32_t i, float x) { storef32_row<-148>(e, i, x); });
    // Vec3Sub(v, p1, p2), Vec3Dot(v, v), then fstp dword [e2]
    call3(v, p1, p2);
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) {
        rt.fld(GuestF32(p1v[i]));
        rt.fsub(GuestF32(p2v[i]));
        vv[i] = static_cast<float>(rt.st(0));
        rt.fpop();
        storef32_row<-164>(e, i, vv[i]);
    }
    call2(v, v);
    dot_of(vv);
    const float e2 = static_cast<float>(rt.st(0));
    rt.fpop();
    storef32_near<-216>(e, e2);
    // (r1 + r2)^2 < e2 (ordered) keeps the capsules apart.
    rt.fld(GuestF32(loadf32_near<kCapsuleRadius>(c1)));
    rt.fadd(GuestF32(loadf32_near<kCapsuleRadius>(c2)));
    rt.fmul(rt.st(0));
    cpu.eax = (rt.fcomp(GuestF32(e2)) & kBelow) ? 0 : 1;
    // mov esp, ebp / pop ebp / ret
    cpu.esp = e + 4;
    set_ebp(saved);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(SegmentRayIntersect, 0x035DAA) {
    frame_enter(kCrossLocals);
    cpu.eax = segment_against(*this, gva::SegmentRayIntersect, SegmentAgainst::kRay);
    frame_leave();
    ret();
}

// Parallel segments answer 4 when A0 lies on the line of B, overlapping or not.
GUEST_FUNCTION(SegmentSegmentIntersectCollinear, 0x036FE8) {
    frame_enter(kCrossLocals);
    cpu.eax = segment_against(*this, gva::SegmentSegmentIntersectCollinear, SegmentAgainst::kSegmentCollinear);
    frame_leave();
    ret();
}

GUEST_FUNCTION(RayLineIntersect, 0x03C6BA) {
    frame_enter(kCrossLocals);
    cpu.eax = path_pair(*this, gva::RayLineIntersect, {Reach::kRay, Reach::kLine});
    frame_leave();
    ret();
}

GUEST_FUNCTION(RayRayIntersect, 0x03D830) {
    frame_enter(kCrossLocals);
    cpu.eax = path_pair(*this, gva::RayRayIntersect, {Reach::kRay, Reach::kRay});
    frame_leave();
    ret();
}

GUEST_FUNCTION(SegmentSegmentIntersect, 0x03E3DD) {
    frame_enter(kCrossLocals);
    cpu.eax = path_pair(*this, gva::SegmentSegmentIntersect, {Reach::kSegment, Reach::kSegment});
    frame_leave();
    ret();
}

GUEST_FUNCTION(LineLineIntersect, 0x03E9B8) {
    frame_enter(kCrossLocals);
    cpu.eax = path_pair(*this, gva::LineLineIntersect, {Reach::kLine, Reach::kLine});
    frame_leave();
    ret();
}

// The foot of p on the line through the segment and p's distance from it (0 with out = p when
// the cross product is within tol of zero): LineProjectPoint's result, by C x D for D x (W x D).
GUEST_FUNCTION(ProjectPointOnLine, 0x0283E2) {
    constexpr GuestVa self = gva::ProjectPointOnLine;
    frame_enter(88);
    const GuestVa d = cpu.ebp - 16, w = cpu.ebp - 32, c = cpu.ebp - 48, n = cpu.ebp - 64, v = cpu.ebp - 80,
                  h = cpu.ebp - 84, t = cpu.ebp - 88;
    const GuestVa s = arg32(2);
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {d, s + kSegmentEnd, s + kSegmentStart});
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {w, arg32(1), arg32(2) + kSegmentStart});
    call_cdecl(*this, gva::Vec3Cross, self, {c, d, w});
    if (call_cdecl(*this, gva::Vec3IsZero, self, {c, arg32(3)}) == 1) {
        call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(*this, gva::Vec3Copy, self, {arg32(0), arg32(1)});
        fld_f32(kZero);
    } else {
        call_cdecl(*this, gva::Vec3Cross, self, {n, c, d});
        call_cdecl(*this, gva::Vec3Normalize, self, {n});
        call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(*this, gva::Vec3Dot, self, {w, n});
        fstp_f32(h);
        call_cdecl(*this, gva::Vec3Normalize, self, {d});
        call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(*this, gva::Vec3Dot, self, {w, d});
        fstp_f32(t);
        point_at(*this, self, arg32(0), arg32(2) + kSegmentStart, d, t, v);
        fld_f32(h);
    }
    frame_leave();
    ret();
}

// The closest points of the two axes with each parameter clamped to its segment on its own;
// parallel axes compare the ends of c1 beside c2 with the radii widened by K, else the nearest
// end points. It can miss capsules that touch; the player contacts were tuned with it.
GUEST_FUNCTION(CapsulesTouch, 0x027884) {
    if (!all_held_or_intact(kCapsuleLeaves) || !capsules_touch_frame_flat()) return capsules_touch_through_table();
    assume_all_held(kCapsuleLeaves);
    with_precision_known([&] { capsules_touch_flat(*this); });
}
