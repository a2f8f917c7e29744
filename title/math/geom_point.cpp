// Point-in-shape tests: sphere, oriented ellipsoid, triangle, quad, plane and point against
// point. Each answers 0 or 1 in eax and writes nothing outside its frame.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/math/cross_steps.h"
#include "title/math/geom_held_words.h"
#include "title/math/geometry.h"
#include "title/common/held_calls.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/scalar_steps.h"
#include "title/math/vector_steps.h"

GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)
GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8;

// One edge of a polygon: s = ((end - start) normalised x (p - start)) . n, stored; the point
// is outside when -tol > s (equality and an unordered compare keep it). tol (an argument slot)
// and s are read back as their words give them (geom_held_words.h).
// restate() runs before each call (a held form's facts told again, or nothing).
template <class X, bool kHeld, class Restate>
bool polygon_edge_outside(X& x, GuestVa self, GuestVa p, GuestVa start, GuestVa end, GuestVa n,
                          const FrameWord<kHeld>& tol, GuestVa w, GuestVa u, GuestVa c, FrameWord<kHeld>& s,
                          Restate restate) {
    constexpr std::bool_constant<kHeld> held{};
    restate();
    call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, x, gva::Vec3Sub, self, {w, p, start});
    restate();
    call_cdecl_held<guest::Vec3SubNormalize, 0, vec3_sub_normalize_steps_held<kHeld>>(held, x, gva::Vec3SubNormalize,
                                                                                      self, {u, end, start});
    restate();
    call_cdecl_held<guest::Vec3Cross, 0, vec3_cross_steps_held<kHeld>>(held, x, gva::Vec3Cross, self, {c, u, w});
    restate();
    call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, x, gva::Vec3Dot, self, {c, n});
    s.fstp(x);
    tol.fld(x);
    x.fchs();
    return x.fcomp(s.f32()) & kAbove;
}

// eax = 1 when IsNearZero(value, tol) holds, else 0 (the words as pushed).
template <class X>
void near_zero_answer(X& x, GuestVa self, uint32_t value_bits, uint32_t tol_bits) {
    cpu.eax = call_cdecl_inline<guest::IsNearZero, 0, is_near_zero_steps>(x, gva::IsNearZero, self, {value_bits, tol_bits}) != 0 ? 1 : 0;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(PointInSphere, 0x02C52A) {
    constexpr GuestVa self = gva::PointInSphere;
    frame_enter(20);
    const GuestVa d = cpu.ebp - 16, q = cpu.ebp - 20;
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {d, arg32(0), arg32(1) + kSphereCentre});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(*this, gva::Vec3Dot, self, {d, d});
    fstp_f32(q);
    fld_f32(arg32(1) + kSphereRadius);
    fmul(loadf32(arg32(1) + kSphereRadius));
    // r2 < q refuses; on the sphere and unordered accept.
    cpu.eax = (fcomp(loadf32(q)) & kBelow) ? 0 : 1;
    frame_leave();
    ret();
}

GUEST_FUNCTION(PointInEllipsoid, 0x02C485) {
    constexpr GuestVa self = gva::PointInEllipsoid;
    frame_enter(84);
    const GuestVa m = cpu.ebp - 64, d = cpu.ebp - 80, sum = cpu.ebp - 84;
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {d, arg32(0), arg32(1) + kEllipsoidCentre});
    call_cdecl(*this, gva::Mat4LookDirRows, self, {m, arg32(1) + kEllipsoidAxis, arg32(1) + kEllipsoidRef});
    call_cdecl(*this, gva::MatMulVec, self, {d, m, d});
    const GuestVa e = arg32(1);
    fld_f32(d + 0);
    fmul(loadf32(d + 0));
    fld_f32(e + kEllipsoidA);
    fmul(loadf32(e + kEllipsoidA));
    fdivp(1);
    fld_f32(d + 4);
    fmul(loadf32(d + 4));
    fld_f32(e + kEllipsoidB);
    fmul(loadf32(e + kEllipsoidB));
    fdivp(1);
    faddp(1);
    fld_f32(d + 8);
    fmul(loadf32(d + 8));
    fld_f32(e + kEllipsoidC);
    fmul(loadf32(e + kEllipsoidC));
    fdivp(1);
    faddp(1);
    fst_f32(sum);
    cpu.eax = (fcomp(K(kOne)) & (kBelow | kEqual)) ? 1 : 0;
    frame_leave();
    ret();
}

// The edge tests use the unnormalised normal, so they measure the distance from each edge line
// times twice the area; only the plane test measures plain distance. Every call runs its
// callee's steps in place: alone while the table holds them all (held_calls.h; one load while no
// row slot is replaced, each in-place call, the callees' own included, restating its slot), else
// as written.
// Held, only those steps run here, so tol's argument slot, the saved ebp and the scalar locals
// (no callee is handed their addresses) are taken from host copies (geom_held_words.h).
GUEST_FUNCTION(PointInTriangle, 0x02C57A) {
    constexpr GuestVa self = gva::PointInTriangle;
    constexpr HeldCallee kCallees[] = {
        {guest::Vec3Sub, gva::Vec3Sub},         {guest::Vec3SubNormalize, gva::Vec3SubNormalize},
        {guest::Vec3Cross, gva::Vec3Cross},     {guest::Vec3Copy, gva::Vec3Copy},
        {guest::Vec3Dot, gva::Vec3Dot},         {guest::Vec3Normalize, gva::Vec3Normalize},
        {guest::InvSqrtFast, gva::InvSqrtFast}, {guest::IsNearZero, gva::IsNearZero},
    };
    run_held_precision(all_held_or_intact(kCallees), [&](auto held, auto single) {
        constexpr bool kHeld = decltype(held)::value;
        // Held, the compiler told again before each call in place what the test found of the
        // table and the precision control, which it loses track of over this many steps.
        auto restate = [&] {
            if constexpr (kHeld) {
                assume_all_held(kCallees);
                assume_precision(single);
            }
        };
        HeldSavedEbp<kHeld> frame;
        frame.enter(104);
        const GuestVa e0 = cpu.ebp - 16, e2 = cpu.ebp - 32, n = cpu.ebp - 48, w = cpu.ebp - 64, u = cpu.ebp - 80,
                      c = cpu.ebp - 96;
        FrameWord<kHeld> s(cpu.ebp - 100), d(cpu.ebp - 104);
        const GuestVa p = arg32(0), t = arg32(1);
        const FrameWord<kHeld> tol = FrameWord<kHeld>::loaded(arg_addr(2));
        auto done = [&](uint32_t answer) {
            cpu.eax = answer;
            frame.leave();
            ret();
        };
        restate();
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {e0, t + kVertex0, t + kVertex1});
        restate();
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {e2, t + kVertex2, t + kVertex1});
        restate();
        call_cdecl_held<guest::Vec3Cross, 0, vec3_cross_steps_held<kHeld>>(held, *this, gva::Vec3Cross, self, {n, e2, e0});
        if (polygon_edge_outside(*this, self, p, t + kVertex0, t + kVertex1, n, tol, w, u, c, s, restate)) return done(0);
        // Edge V1 -> V2 normalises e2 in place rather than forming a new direction.
        restate();
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, *this, gva::Vec3Sub, self, {w, p, t + kVertex1});
        restate();
        call_cdecl_held<guest::Vec3Normalize, 0, vec3_normalize_steps_held<kHeld>>(held, *this, gva::Vec3Normalize, self, {e2});
        restate();
        call_cdecl_held<guest::Vec3Cross, 0, vec3_cross_steps_held<kHeld>>(held, *this, gva::Vec3Cross, self, {c, e2, w});
        restate();
        call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, *this, gva::Vec3Dot, self, {c, n});
        s.fstp(*this);
        tol.fld(*this);
        fchs();
        if (fcomp(s.f32()) & kAbove) return done(0);
        if (polygon_edge_outside(*this, self, p, t + kVertex2, t + kVertex0, n, tol, w, u, c, s, restate)) return done(0);
        restate();
        call_cdecl_held<guest::Vec3Normalize, 0, vec3_normalize_steps_held<kHeld>>(held, *this, gva::Vec3Normalize, self, {n});
        restate();
        call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, *this, gva::Vec3Dot, self, {n, w});
        d.fstp(*this);
        const uint32_t tol_bits = tol.load();
        restate();
        near_zero_answer(*this, self, d.load(), tol_bits);
        frame.leave();
        ret();
    });
}

GUEST_FUNCTION(PointInQuad, 0x02C73E) {
    constexpr GuestVa self = gva::PointInQuad;
    frame_enter(120);
    const GuestVa a = cpu.ebp - 16, b = cpu.ebp - 32, n = cpu.ebp - 48, w = cpu.ebp - 64, u = cpu.ebp - 80,
                  c = cpu.ebp - 96, d = cpu.ebp - 104;
    FrameWord<false> s(cpu.ebp - 100);
    const GuestVa p = arg32(0), q = arg32(1);
    const FrameWord<false> tol(arg_addr(2));
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {a, q + kVertex2, q + kVertex1});
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {b, q + kVertex0, q + kVertex1});
    call_cdecl(*this, gva::Vec3CrossNormalize, self, {n, a, b});
    constexpr uint32_t kEdges[4][2] = {
        {kVertex0, kVertex1}, {kVertex1, kVertex2}, {kVertex2, kVertex3}, {kVertex3, kVertex0}};
    for (const auto& edge : kEdges) {
        if (polygon_edge_outside(*this, self, p, q + edge[0], q + edge[1], n, tol, w, u, c, s, [] {})) {
            cpu.eax = 0;
            frame_leave();
            ret();
            return;
        }
    }
    call_cdecl(*this, gva::Vec3Normalize, self, {n});
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {w, p, q + kVertex2});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(*this, gva::Vec3Dot, self, {n, w});
    fstp_f32(d);
    const uint32_t tol_bits = tol.load();
    near_zero_answer(*this, self, load32(d), tol_bits);
    frame_leave();
    ret();
}

GUEST_FUNCTION(PointOnPlane, 0x02C997) {
    constexpr GuestVa self = gva::PointOnPlane;
    frame_enter(20);
    const GuestVa w = cpu.ebp - 16, d = cpu.ebp - 20;
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {w, arg32(0), arg32(1) + kPlanePoint});
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(*this, gva::Vec3Dot, self, {w, arg32(1) + kPlaneNormal});
    fstp_f32(d);
    const uint32_t tol_bits = arg32(2);
    near_zero_answer(*this, self, load32(d), tol_bits);
    frame_leave();
    ret();
}

GUEST_FUNCTION(PointsCoincide, 0x0295A3) {
    constexpr GuestVa self = gva::PointsCoincide;
    frame_enter(16);
    const GuestVa w = cpu.ebp - 16;
    call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {w, arg32(0), arg32(1)});
    cpu.eax = call_cdecl(*this, gva::Vec3IsZero, self, {w, arg32(2)}) == 1 ? 1 : 0;
    frame_leave();
    ret();
}
