// Where two straight paths (segments, rays, lines) meet, and whether two capsules touch. Each
// finds the closest points of the two carrying lines A0 + t dA and B0 + s dB by determinants of
// a matrix whose rows are B0 - A0, dB (then dA) and n = dA x dB, divided by n . n; the members
// differ in their parameter limits, their parallel paths and the tests of the points found.
#include <cstdint>
#include <initializer_list>
#include <type_traits>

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

// A call of a leaf whose steps the caller can see: in place (call_cdecl_inline: its steps while
// the table holds it, and the capsule test's held form, where the table is known to hold it), or
// through the table, the capsule test's form for a table with a hook or fake at one of its leaves.
// HeldInPlace: in place in the capsule test's held form, each call restating that the table holds
// its callee (call_cdecl_held), as a form taken as held by one test needs (all_held_or_intact).
using InPlace = std::true_type;
using ThroughTable = std::false_type;
struct HeldInPlace : std::true_type {};
template <GuestFn Callee, int32_t Leaves, void (*Steps)(Routine&), class Form>
inline void leaf_call(Form, Routine& rt, GuestVa target, GuestVa ret_va, std::initializer_list<uint32_t> args) {
    if constexpr (std::is_same_v<Form, HeldInPlace>)
        call_cdecl_held<Callee, Leaves, Steps>(std::true_type{}, rt, target, ret_va, args);
    else if constexpr (Form::value)
        call_cdecl_inline<Callee, Leaves, Steps>(rt, target, ret_va, args);
    else
        call_cdecl(rt, target, ret_va, args);
}

// M = identity, then the first three floats of rows 0 to 2 = b0 - a0 (component by component),
// db and n. M is a local of the caller's frame.
template <class Form = InPlace>
void closest_rows(Routine& rt, GuestVa self, GuestVa m, GuestVa a0, GuestVa b0, GuestVa db, GuestVa n,
                  Form form = {}) {
    leaf_call<guest::Mat4Identity, 0, mat4_identity_steps_into_local>(form, rt, gva::Mat4Identity, self, {m});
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
template <class Form = InPlace>
void point_at(Routine& rt, GuestVa self, GuestVa out, GuestVa start, GuestVa d, GuestVa t, GuestVa local,
              Form form = {}) {
    leaf_call<guest::Vec3Scale, 0, vec3_scale_steps>(form, rt, gva::Vec3Scale, self, {local, d, load32(t)});
    leaf_call<guest::Vec3Add, 0, vec3_add_steps>(form, rt, gva::Vec3Add, self, {out, start, local});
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
template <class Form = InPlace>
void squared_distance(Routine& rt, GuestVa self, GuestVa a, GuestVa b, GuestVa w, GuestVa q, Form form = {}) {
    leaf_call<guest::Vec3Sub, 0, vec3_sub_steps>(form, rt, gva::Vec3Sub, self, {w, a, b});
    leaf_call<guest::Vec3Dot, 1, vec3_dot_steps>(form, rt, gva::Vec3Dot, self, {w, w});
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

// CapsulesTouch's steps: the leaves of the axes, their cross product and the crossing answer
// in place (InPlace) or through the table (ThroughTable); the parallel axes' steps apart. In
// place only the leaves' steps run here (the capsule test's held form), so the argument words,
// the saved ebp and the scalars this code stores and reads back (no leaf is handed their
// addresses) are taken from host copies (geom_held_words.h). Every vector a leaf writes is a
// local of this frame (the _into_local steps).
template <class Form>
void capsules_touch_steps(Routine& rt, Form form) {
    constexpr GuestVa self = gva::CapsulesTouch;
    constexpr bool kHeld = Form::value;
    HeldSavedEbp<kHeld> frame;
    frame.enter(rt, 240);
    const GuestVa d1 = cpu.ebp - 16, d2 = cpu.ebp - 32, n = cpu.ebp - 48, m = cpu.ebp - 112, p1 = cpu.ebp - 128,
                  p2 = cpu.ebp - 144, v = cpu.ebp - 160;
    const FrameWord<kHeld> arg0 = FrameWord<kHeld>::loaded(arg_addr(0)), arg1 = FrameWord<kHeld>::loaded(arg_addr(1));
    auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        frame.leave(rt);
        ret();
    };
    auto clamp = [&](FrameWord<kHeld>& x) {
        x.fld(rt);
        if (rt.fcomp(K(kZero)) & kBelow) {
            x.store(load32(kZero));
        } else {
            x.fld(rt);
            if (rt.fcomp(K(kOne)) & kAbove) x.store(load32(kOne));
        }
    };
    auto point = [&](GuestVa out, GuestVa start, GuestVa d, const FrameWord<kHeld>& at) {
        leaf_call<guest::Vec3Scale, 0, vec3_scale_steps_into_local>(form, rt, gva::Vec3Scale, self, {v, d, at.load()});
        leaf_call<guest::Vec3Add, 0, vec3_add_steps_into_local>(form, rt, gva::Vec3Add, self, {out, start, v});
    };
    const GuestVa c1 = arg0.load(), c2 = arg1.load();
    leaf_call<guest::Vec3Sub, 0, vec3_sub_steps_into_local>(form, rt, gva::Vec3Sub, self, {d1, c1 + kSegmentEnd, c1 + kSegmentStart});
    leaf_call<guest::Vec3Sub, 0, vec3_sub_steps_into_local>(form, rt, gva::Vec3Sub, self, {d2, c2 + kSegmentEnd, c2 + kSegmentStart});
    leaf_call<guest::Vec3Cross, 0, vec3_cross_steps_into_local>(form, rt, gva::Vec3Cross, self, {n, d1, d2});
    leaf_call<guest::Vec3Dot, 1, vec3_dot_steps>(form, rt, gva::Vec3Dot, self, {n, n});
    FrameWord<kHeld> q(cpu.ebp - 196);
    q.fstp(rt);
    q.fld(rt);
    if (!(rt.fcomp(K(kZero)) & kEqual)) {
        rt.fld_f32(kOne);
        rt.fdiv(q.f32());
        FrameWord<kHeld> inv(cpu.ebp - 200), s(cpu.ebp - 204), t(cpu.ebp - 208), e2(cpu.ebp - 212);
        inv.fstp(rt);
        closest_rows(rt, self, m, arg0.load() + kSegmentStart, arg1.load() + kSegmentStart, d2, n, form);
        leaf_call<guest::Mat4Determinant, 1, mat4_determinant_steps>(form, rt, gva::Mat4Determinant, self, {m});
        rt.fmul(inv.f32());
        s.fstp(rt);
        clamp(s);
        set_row1(m, d1);
        leaf_call<guest::Mat4Determinant, 1, mat4_determinant_steps>(form, rt, gva::Mat4Determinant, self, {m});
        rt.fmul(inv.f32());
        t.fstp(rt);
        clamp(t);
        point(p1, arg0.load() + kSegmentStart, d1, s);
        point(p2, arg1.load() + kSegmentStart, d2, t);
        leaf_call<guest::Vec3Sub, 0, vec3_sub_steps_into_local>(form, rt, gva::Vec3Sub, self, {v, p1, p2});
        leaf_call<guest::Vec3Dot, 1, vec3_dot_steps>(form, rt, gva::Vec3Dot, self, {v, v});
        e2.fstp(rt);
        // (r1 + r2)^2 < e2 (ordered) keeps the capsules apart.
        rt.fld_f32(arg0.load() + kCapsuleRadius);
        rt.fadd(loadf32(arg1.load() + kCapsuleRadius));
        rt.fmul(rt.st(0));
        return done((rt.fcomp(e2.f32()) & kBelow) ? 0 : 1);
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

// The form with a hook or fake at one of those leaves, kept apart so that the routine's own code
// holds the steps once.
[[gnu::noinline]] void capsules_touch_through_table() {
    Routine rt;
    capsules_touch_steps(rt, ThroughTable{});
    rt.sync();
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
    if (!all_held_or_intact(kCapsuleLeaves)) return capsules_touch_through_table();
    assume_all_held(kCapsuleLeaves);
    with_precision_known([&] { capsules_touch_steps(*this, HeldInPlace{}); });
}
