#pragma once
// The steps of the math library's small leaves that hot callers of other files run in place of
// their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits
// at the address. Each routine's GUEST_FUNCTION runs the same helper, so the steps exist once.
// All are cdecl with a standard frame; pointers are re-read from the frame for every component.
// The frame is reached through the Routine (rt.known_frame.enter(), .arg32(n), .store32(...),
// ...), which hands the steps the words their caller just pushed while they run in place.
#include <cstdint>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/math/frame_local.h"
#include "title/math/sqrt_fast.h"
#include "title/math/x87_steps.h"

namespace guest {
void AbsF();
void Mat4Determinant();
void Vec3Add();
void Vec3AddScaled();
void Vec3Copy();
void Vec3Dot();
void Vec3Length();
void Vec3Scale();
void Vec3Sub();
void Vec4Set();

namespace leafsteps {
// The callees of Vec3Length, whose steps it runs in place of its calls.
inline constexpr GuestVa kVec3Dot = 0x06E4AE;
inline constexpr GuestVa kSqrtFast = 0x066EB0;
// Where Vec3Length's calls of them return.
inline constexpr GuestVa kLengthDotReturn = 0x06EED4, kLengthSqrtReturn = 0x06EEE3;

// Element (r, c) of the matrix at M. The matrix routines read the matrix address from their
// argument slot once and keep it in a register, as the guest does.
inline double m(GuestVa M, unsigned r, unsigned c) { return loadf32(M + 16 * r + 4 * c); }

// Word-by-word copy of three floats from src_offset of arg 1 to arg 0; eax = out. With OutClear
// the caller has found out clear of this frame (see fstp_f32_clear_of_frame below).
template <bool OutClear = false>
inline void copy_row(Routine& rt, uint32_t src_offset) {
    rt.known_frame.enter();
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        cpu.ecx = load32(rt.known_frame.arg32(1) + src_offset + i);
        if constexpr (OutClear)
            store32(rt.known_frame.arg32(0) + i, cpu.ecx);
        else
            rt.known_frame.store32(rt.known_frame.arg32(0) + i, cpu.ecx);
    }
    cpu.eax = rt.known_frame.arg32(0);
    rt.known_frame.leave();
    ret();
}

// fld a / fmul b / fld c / fmul d / fsubp: a*b - c*d left in st(0).
inline void diff_of_products(Routine& rt, double a, double b, double c, double d) {
    rt.fld(a);
    rt.fmul(b);
    rt.fld(c);
    rt.fmul(d);
    rt.fsubp(1);
}

// fstp dword [va], for steps whose caller has told that their output lies clear of their frame
// (the "_into_local" steps below): such a store cannot change the words the Routine keeps of the
// frame, so it is not checked against them. The same rounding and store as rt.fstp_f32.
inline void fstp_f32_clear_of_frame(Routine& rt, GuestVa va) {
    storef32(va, rt.st(0));
    rt.fpop();
}

// out.i = a.i + b.i or a.i - b.i with out, a, b in argument slots 0 to 2.
template <bool OutClear = false>
inline void add_or_sub(Routine& rt, bool subtract) {
    using mathsteps::FrameArgRecord;
    KnownFrame& f = rt.known_frame;
    f.enter();
    f.keep_args();
    if constexpr (OutClear) {
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 12; i += 4) {
            rt.fld_f32(f.arg32(1) + i);
            if (subtract)
                rt.fsub(loadf32(f.arg32(2) + i));
            else
                rt.fadd(loadf32(f.arg32(2) + i));
            fstp_f32_clear_of_frame(rt, f.arg32(0) + i);
        }
    } else {
        mathsteps::add_components(rt, FrameArgRecord{rt, 0}, FrameArgRecord{rt, 1}, FrameArgRecord{rt, 2}, 3,
                                  subtract);
    }
    f.leave();
    ret();
}

// out.i = s v.i with out, v, s in argument slots 0 to 2, the factor pushed first.
template <bool OutClear = false>
inline void scale(Routine& rt) {
    KnownFrame& f = rt.known_frame;
    f.enter();
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld(f.argf32(2));
        rt.fmul(loadf32(f.arg32(1) + i));
        if constexpr (OutClear)
            fstp_f32_clear_of_frame(rt, f.arg32(0) + i);
        else
            rt.fstp_f32(f.arg32(0) + i);
    }
    f.leave();
    ret();
}
}  // namespace leafsteps

// Vec3Add(out, a, b) and Vec3Sub(out, a, b): each component stored before the next is read.
inline void vec3_add_steps(Routine& rt) { leafsteps::add_or_sub(rt, false); }
inline void vec3_sub_steps(Routine& rt) { leafsteps::add_or_sub(rt, true); }

// The same steps run in place by a caller whose out is a local of its own frame: out lies above
// the caller's esp and the callee's frame (saved ebp, return address, argument slots) below it,
// so no store of the steps reaches that frame.
inline void vec3_add_steps_into_local(Routine& rt) { leafsteps::add_or_sub<true>(rt, false); }
// Vec3Add's steps for a caller that has found out's twelve bytes clear of the callee's frame.
inline void vec3_add_steps_clear_of_frame(Routine& rt) { leafsteps::add_or_sub<true>(rt, false); }
inline void vec3_sub_steps_into_local(Routine& rt) { leafsteps::add_or_sub<true>(rt, true); }

// Vec3Copy(out, v): the three words moved, never through the x87; eax = out. And run in place by
// a caller that has found out's twelve bytes clear of the callee's frame (saved ebp, return
// address, argument slots), so that no store of the steps reaches it.
inline void vec3_copy_steps(Routine& rt) { leafsteps::copy_row(rt, 0); }
inline void vec3_copy_steps_clear_of_frame(Routine& rt) { leafsteps::copy_row<true>(rt, 0); }

// Vec4Set(out, x, y, z): the three argument words copied bit for bit, then w = 1.0.
inline void vec4_set_steps(Routine& rt) {
    rt.known_frame.enter();
#pragma GCC unroll 8
    for (unsigned c = 0; c < 3; ++c)
        rt.known_frame.store32(rt.known_frame.arg32(0) + 4 * c, rt.known_frame.arg32(1 + c));
    rt.known_frame.store32(rt.known_frame.arg32(0) + 12, 0x3F800000u);
    rt.known_frame.leave();
    ret();
}

// Vec3Dot(a, b): (a.x b.x + a.y b.y) + a.z b.z, left in st(0) unstored.
inline void vec3_dot_steps(Routine& rt) {
    using mathsteps::FrameArgRecord;
    rt.known_frame.enter();
    rt.known_frame.keep_args();
    mathsteps::dot(rt, FrameArgRecord{rt, 0}, FrameArgRecord{rt, 1}, 3);
    rt.known_frame.leave();
    ret();
}

// Vec3Scale(out, v, s): out.i = s v.i, the factor pushed first; and run in place into a local
// of the caller's frame, as the _into_local steps above.
inline void vec3_scale_steps(Routine& rt) { leafsteps::scale(rt); }
inline void vec3_scale_steps_into_local(Routine& rt) { leafsteps::scale<true>(rt); }

// Vec3AddScaled(out, a, b, s): out.i = (s b.i) + a.i, the product first; and run in place by a
// caller that has found out's twelve bytes clear of the callee's frame (saved ebp, return address,
// argument slots), so that no store of the steps reaches it.
namespace leafsteps {
template <bool OutClear>
inline void add_scaled(Routine& rt) {
    rt.known_frame.enter();
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld(rt.known_frame.argf32(3));
        rt.fmul(loadf32(rt.known_frame.arg32(2) + i));
        rt.fadd(loadf32(rt.known_frame.arg32(1) + i));
        if constexpr (OutClear)
            fstp_f32_clear_of_frame(rt, rt.known_frame.arg32(0) + i);
        else
            rt.fstp_f32(rt.known_frame.arg32(0) + i);
    }
    rt.known_frame.leave();
    ret();
}
}  // namespace leafsteps
inline void vec3_add_scaled_steps(Routine& rt) { leafsteps::add_scaled<false>(rt); }
inline void vec3_add_scaled_steps_clear_of_frame(Routine& rt) { leafsteps::add_scaled<true>(rt); }

// Vec3Length(v): SqrtFast of v . v stored as a single and pushed. The form with Held true is for
// the held form of a caller (title/common/held_calls.h) whose list of callees holds Vec3Dot at
// kVec3Dot and SqrtFast at kSqrtFast: its two in-place calls then tell the compiler so right at
// the call, as call_cdecl_held does (the caller's test at the top of its loop does not reach past
// the loop's guest stores), so no path through the table is left to join the steps again.
template <bool Held>
inline void vec3_length_steps_held(Routine& rt) {
    rt.known_frame.enter(4);
    FrameLocal d(cpu.ebp - 4);
    call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(std::bool_constant<Held>{}, rt, leafsteps::kVec3Dot, leafsteps::kLengthDotReturn,
                                                       {rt.known_frame.arg32(0), rt.known_frame.arg32(0)});
    d.fstp_f32(rt);
    call_cdecl_held<guest::SqrtFast, 1, sqrt_fast_steps>(std::bool_constant<Held>{}, rt, leafsteps::kSqrtFast, leafsteps::kLengthSqrtReturn,
                                                         {d.load32()});
    rt.known_frame.leave();
    ret();
}
inline void vec3_length_steps(Routine& rt) { vec3_length_steps_held<false>(rt); }

// AbsF(x): x's bits with the sign cleared, through a local, loaded as a single.
inline void abs_f_steps(Routine& rt) {
    rt.known_frame.enter(4);
    const GuestVa v = cpu.ebp - 4;
    cpu.eax = rt.known_frame.arg32(0);
    rt.known_frame.store32(v, cpu.eax);
    cpu.ecx = load32(v);
    cpu.ecx &= 0x7FFFFFFFu;
    rt.known_frame.store32(v, cpu.ecx);
    rt.fld_f32(v);
    rt.known_frame.leave();
    ret();
}

// Mat4Determinant(M): expansion along row 0 with the six 2x2 minors of rows 2 and 3 held as
// single locals (stored, and read back from the registers that stored them: nothing else is
// stored in between).
inline void mat4_determinant_steps(Routine& rt) {
    using leafsteps::diff_of_products;
    using leafsteps::m;
    rt.known_frame.enter(0x18);
    const GuestVa M = rt.known_frame.arg32(0);
    FrameLocal T(cpu.ebp - 0x4), Q(cpu.ebp - 0x8), R(cpu.ebp - 0xC), U(cpu.ebp - 0x10), P(cpu.ebp - 0x14),
        S(cpu.ebp - 0x18);
    diff_of_products(rt, m(M, 3, 3), m(M, 2, 2), m(M, 2, 3), m(M, 3, 2));
    P.fstp_f32(rt);
    diff_of_products(rt, m(M, 3, 3), m(M, 2, 0), m(M, 2, 3), m(M, 3, 0));
    Q.fstp_f32(rt);
    diff_of_products(rt, m(M, 3, 1), m(M, 2, 0), m(M, 2, 1), m(M, 3, 0));
    R.fstp_f32(rt);
    diff_of_products(rt, m(M, 3, 2), m(M, 2, 0), m(M, 2, 2), m(M, 3, 0));
    S.fstp_f32(rt);
    diff_of_products(rt, m(M, 3, 3), m(M, 2, 1), m(M, 2, 3), m(M, 3, 1));
    T.fstp_f32(rt);
    diff_of_products(rt, m(M, 3, 2), m(M, 2, 1), m(M, 2, 2), m(M, 3, 1));
    U.fstp_f32(rt);
    // m02 (m13 R + (m10 T - m11 Q))
    rt.fld(m(M, 1, 3));
    rt.fmul(R.loadf32());
    diff_of_products(rt, m(M, 1, 0), T.loadf32(), m(M, 1, 1), Q.loadf32());
    rt.faddp(1);
    rt.fmul(m(M, 0, 2));
    // m00 (m13 U + (m11 P - m12 T))
    rt.fld(m(M, 1, 3));
    rt.fmul(U.loadf32());
    diff_of_products(rt, m(M, 1, 1), P.loadf32(), m(M, 1, 2), T.loadf32());
    rt.faddp(1);
    rt.fmul(m(M, 0, 0));
    // m01 (m13 S + (m10 P - m12 Q))
    rt.fld(m(M, 1, 3));
    rt.fmul(S.loadf32());
    diff_of_products(rt, m(M, 1, 0), P.loadf32(), m(M, 1, 2), Q.loadf32());
    rt.faddp(1);
    rt.fmul(m(M, 0, 1));
    rt.fsubp(1);
    rt.faddp(1);
    // m03 (m12 R + (m10 U - m11 S))
    rt.fld(m(M, 1, 2));
    rt.fmul(R.loadf32());
    diff_of_products(rt, m(M, 1, 0), U.loadf32(), m(M, 1, 1), S.loadf32());
    rt.faddp(1);
    rt.fmul(m(M, 0, 3));
    rt.fsubp(1);
    cpu.eax = cpu.ecx = cpu.edx = M;
    rt.known_frame.leave();
    ret();
}
}  // namespace guest
