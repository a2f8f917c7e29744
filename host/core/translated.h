#pragma once
// The vocabulary of translated code.
//
// A translated function is declared once, beside its definition, with its guest entry
// address(es):
//
//     GUEST_FUNCTION(Vec3Sub, 0x06E794) {
//         frame_enter();
//         ...
//     }
//
// and reads like the guest routine it replaces: registers are fields of the thread's
// GuestCpuContext (`cpu.eax`), memory is reached through load32/store32 and friends, the x87
// stack through fld/fstp/fadd/..., calls through call(gva::Name, return address). The host
// function is guest::Name; the declaration also gives the constant gva::Name, and the build
// derives the dispatch table from the declarations (cmake/GuestDispatch.cmake).
// docs/translated-code.md is the guide.
#include <cstdint>

#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/guest_types.h"
#include "host/core/icall.h"
#include "host/core/translated_memory.h"
#include "host/core/x87.h"

#define GUEST_FIRST_VA_(va, ...) va

// Defines the host function guest::name of a translated guest routine at its guest
// address(es) and the constant gva::name (the first address). Use it at global scope; the body
// sees the helpers of namespace guest. The whole routine is compiled as one function (what it
// calls through the table excepted), so the compiler can keep fields of the guest context in
// host registers between calls instead of re-reading them after every step.
// (The constant lives in gva::defined, so a GUEST_EXTERN of the same name earlier in the file,
// for a call above the definition, is allowed; the two must agree.)
#define GUEST_FUNCTION(name, ...)                                                            \
    namespace gva {                                                                          \
    namespace defined {                                                                      \
    inline constexpr GuestVa name = GUEST_FIRST_VA_(__VA_ARGS__, 0);                         \
    }                                                                                        \
    using namespace defined;                                                                 \
    }                                                                                        \
    static_assert(gva::name == gva::defined::name, "GUEST_EXTERN and GUEST_FUNCTION of " #name \
                                                   " name different addresses");              \
    namespace guest {                                                                        \
    void name();                                                                             \
    }                                                                                        \
    [[gnu::flatten]] void guest::name()
// Names a guest routine that is called from here but built elsewhere, later in this file or not
// yet: the constant gva::name. A call reaches the routine once its GUEST_FUNCTION exists.
#define GUEST_EXTERN(name, va)          \
    namespace gva {                     \
    inline constexpr GuestVa name = va; \
    }

// Reports a direct call or jump to an address that nothing serves (a routine not built yet);
// the call then behaves as a function that returned 0: eax = 0, return address popped.
void direct_call_unresolved(GuestVa target);

// Indirect calls and jumps: the target is recorded in the ring of recent targets and
// resolved through the special targets, the dispatch table and the kernel thunk range. An
// address outside the title's code is reported as "not code"; an address that resolves to
// nothing is reported with the ring. Either way the call returns eax = 0.
void call_indirect(GuestVa target, GuestVa return_va);
void jump_indirect(GuestVa target);

// A direct jump into another routine (tail call, or an entry that continues into a body that
// is a function of its own): no return address is pushed.
inline void jump(GuestVa target) {
    GuestFn fn = dispatch_lookup(target);
    if (fn) [[likely]]
        fn();
    else
        direct_call_unresolved(target);
}

// Every write of ebp goes to both copies.
inline void set_ebp(uint32_t v) {
    cpu.ebp = v;
    cpu.ebp_frame = v;
}

// ret / ret n: pops the return address (and n bytes of callee-popped arguments). The host
// function then returns; host and guest stacks unwind together.
inline void ret(uint32_t n = 0) { cpu.esp += 4 + n; }
// Caller side: removes n argument bytes after a cdecl call (add esp, n).
inline void pop_args(uint32_t bytes) { cpu.esp += bytes; }
// Address of argument slot n of a function with a standard frame.
inline GuestVa arg_addr(unsigned n) { return cpu.ebp + 8 + 4 * n; }

// ---------------------------------------------------------------------------------------
// x87 stack: eight physical registers and TOP, so popped values stay in their registers.

inline double& st(unsigned i) { return cpu.x87_regs[(cpu.x87_top + i) & 7]; }

// Rounds an arithmetic result as the precision control asks (single when bits 8-9 are 0).
inline double x87_result(double v) { return (cpu.x87_control & 0x300) == 0 ? round_to_single(v) : v; }

inline void fld(double v) {
    cpu.x87_top = (cpu.x87_top - 1) & 7;
    cpu.x87_regs[cpu.x87_top] = v;
}
inline void fpop() { cpu.x87_top = (cpu.x87_top + 1) & 7; }
inline void fld1() { fld(1.0); }
inline void fldz() { fld(0.0); }
// fld st(i)
inline void fld_st(unsigned i) { fld(st(i)); }
// Constants of the x87 (rounded to double).
inline void fldpi() { fld(3.141592653589793); }
inline void fldl2e() { fld(1.4426950408889634); }
inline void fldl2t() { fld(3.321928094887362); }
inline void fldlg2() { fld(0.3010299956639812); }
inline void fldln2() { fld(0.6931471805599453); }

// fstp st(i)
inline void fstp_st(unsigned i) { st(i) = st(0); fpop(); }
inline double fstp() { double v = st(0); fpop(); return v; }
inline void fxch(unsigned i = 1) { double t = st(0); st(0) = st(i); st(i) = t; }

// Arithmetic with st(0) as destination and a memory or register operand.
inline void fadd(double v) { st(0) = x87_result(st(0) + v); }
inline void fsub(double v) { st(0) = x87_result(st(0) - v); }
inline void fsubr(double v) { st(0) = x87_result(v - st(0)); }
inline void fmul(double v) { st(0) = x87_result(st(0) * v); }
inline void fdiv(double v) { st(0) = x87_result(st(0) / v); }
inline void fdivr(double v) { st(0) = x87_result(v / st(0)); }
// ...with st(i) as destination, then pop: faddp st(i), st(0) and friends.
inline void faddp(unsigned i = 1) { st(i) = x87_result(st(i) + st(0)); fpop(); }
inline void fsubp(unsigned i = 1) { st(i) = x87_result(st(i) - st(0)); fpop(); }
inline void fsubrp(unsigned i = 1) { st(i) = x87_result(st(0) - st(i)); fpop(); }
inline void fmulp(unsigned i = 1) { st(i) = x87_result(st(i) * st(0)); fpop(); }
inline void fdivp(unsigned i = 1) { st(i) = x87_result(st(i) / st(0)); fpop(); }
inline void fdivrp(unsigned i = 1) { st(i) = x87_result(st(0) / st(i)); fpop(); }
// Arithmetic into st(i) without a pop: fadd st(i), st(0) and friends.
inline void fadd_to(unsigned i) { st(i) = x87_result(st(i) + st(0)); }
inline void fsub_to(unsigned i) { st(i) = x87_result(st(i) - st(0)); }
inline void fsubr_to(unsigned i) { st(i) = x87_result(st(0) - st(i)); }
inline void fmul_to(unsigned i) { st(i) = x87_result(st(i) * st(0)); }
inline void fdiv_to(unsigned i) { st(i) = x87_result(st(i) / st(0)); }
inline void fdivr_to(unsigned i) { st(i) = x87_result(st(0) / st(i)); }
inline void fchs() { st(0) = -st(0); }
// fabs clears the sign bit, also of a NaN or a zero (fabs_ because ::fabs is the C library's).
inline void fabs_() { st(0) = __builtin_fabs(st(0)); }

// ---------------------------------------------------------------------------------------
// x87 compares have four outcomes. A compare returns the one it found, and translated code
// names the outcomes each branch takes:
//
//     if (fcomp(K(0x2311D8)) & (kBelow | kEqual)) { ... }   // below or equal, ordered
enum X87Outcome : unsigned { kBelow = 1, kEqual = 2, kAbove = 4, kUnordered = 8 };

// The outcome alone.
inline X87Outcome x87_order(double a, double b) {
    return a < b ? kBelow : a > b ? kAbove : a == b ? kEqual : kUnordered;
}

// The condition bits become exactly C0 (below), C3 (equal), none (above) or C3|C2|C0; they are
// the only record of the outcome (x87_last_outcome reads them back).
inline X87Outcome x87_compare(double a, double b) {
    X87Outcome r = x87_order(a, b);
    cpu.x87_status = r == kBelow ? 0x0100 : r == kEqual ? 0x4000 : r == kAbove ? 0 : 0x4500;
    return r;
}
// fcom / fcomp / fcompp / fucom...: st(0) against an operand.
inline X87Outcome fcom(double v) { return x87_compare(st(0), v); }
inline X87Outcome fcomp(double v) { X87Outcome r = x87_compare(st(0), v); fpop(); return r; }
inline X87Outcome fcompp() { X87Outcome r = x87_compare(st(0), st(1)); fpop(); fpop(); return r; }
inline X87Outcome ftst() { return x87_compare(st(0), 0.0); }
// fucom and friends differ from fcom only in which NaNs raise an exception, which nothing
// here observes.
inline X87Outcome fucom(double v) { return fcom(v); }
inline X87Outcome fucomp(double v) { return fcomp(v); }
inline X87Outcome fucompp() { return fcompp(); }

// fcomi / fucomi / fcomip / fucomip st(0), st(i): the outcome goes to ZF, PF and CF (all three
// for unordered, CF below, ZF equal) and OF, SF and AF are cleared. The condition bits of the
// status word keep what an earlier instruction left there.
inline X87Outcome fcomi(unsigned i) {
    X87Outcome r = x87_order(st(0), st(i));
    uint32_t f = r == kBelow ? 0x01u : r == kEqual ? 0x40u : r == kUnordered ? 0x45u : 0u;
    cpu.eflags = (cpu.eflags & ~0x8D5u) | f;
    return r;
}
inline X87Outcome fcomip(unsigned i) { X87Outcome r = fcomi(i); fpop(); return r; }
inline X87Outcome fucomi(unsigned i) { return fcomi(i); }
inline X87Outcome fucomip(unsigned i) { return fcomip(i); }

// The outcome the condition bits hold (for code that tests them later than the compare, e.g.
// after fnstsw): C0 below, C3 equal, none above, C3|C2|C0 unordered. (After fcomi the outcome is
// in eflags.)
inline X87Outcome x87_last_outcome() {
    switch (cpu.x87_status & 0x4500) {
        case 0x0100: return kBelow;
        case 0x4000: return kEqual;
        case 0x0000: return kAbove;
        default: return kUnordered;
    }
}

// The status word as stored by fnstsw: condition bits with TOP in bits 11-13.
inline uint16_t x87_status_word() {
    return static_cast<uint16_t>((cpu.x87_status & ~0x3800) | ((cpu.x87_top & 7) << 11));
}
// fnstsw ax: writes ax alone, as the instruction does. (A 16-bit store into the low half of eax,
// little-endian, rather than a merge with the upper half read back: the compare chains that
// end in fnstsw then keep neither eax nor its upper half live between compares.)
inline void fnstsw_ax() {
    const uint16_t ax = x87_status_word();
    __builtin_memcpy(&cpu.eax, &ax, sizeof ax);
}
// fninit
inline void fninit() {
    cpu.x87_top = 0;
    cpu.x87_status = 0;
    cpu.x87_control = 0x037F;
    cpu.x87_compare_result = 0;
}

// ---------------------------------------------------------------------------------------
// More x87 arithmetic

// An integer from st(0) under the rounding control: fist / fistp store it. A value that does
// not fit (or a NaN) gives the integer indefinite, the lowest value of the width.
template <class T>
inline T x87_to_integer(double v) {
    double r = x87_frndint(v, cpu.x87_control);
    constexpr double lo = -static_cast<double>(uint64_t{1} << (8 * sizeof(T) - 1));
    if (!(r >= lo && r < -lo)) return static_cast<T>(uint64_t{1} << (8 * sizeof(T) - 1));
    return static_cast<T>(r);
}

inline void fsqrt() { st(0) = x87_result(__builtin_sqrt(st(0))); }
inline void frndint() { st(0) = x87_frndint(st(0), cpu.x87_control); }
inline void fscale() { st(0) = x87_fscale(st(0), st(1)); }
// fxam: the class code goes to the condition bits.
inline void fxam() { cpu.x87_status = static_cast<uint16_t>((cpu.x87_status & ~0x4700) | x87_fxam(st(0))); }
// fsin / fcos / fsincos leave an operand of 2^63 or more unchanged with C2 set.
inline void fsin() { if (x87_trig_range_check(st(0))) st(0) = x87_fsin(st(0)); }
inline void fcos() { if (x87_trig_range_check(st(0))) st(0) = x87_fcos(st(0)); }
inline void fsincos() {
    if (!x87_trig_range_check(st(0))) return;
    double s, c;
    x87_fsincos(st(0), &s, &c);
    st(0) = s;
    fld(c);
}
// fpatan: st(1) = atan(st(1) / st(0)) in the right quadrant, pop.
inline void fpatan() { st(1) = __builtin_atan2(st(1), st(0)); fpop(); }
// fyl2x: st(1) = st(1) * log2(st(0)), pop. Like the other transcendental instructions it is
// not shortened by the precision control.
inline void fyl2x() { st(1) = st(1) * __builtin_log2(st(0)); fpop(); }
// f2xm1: st(0) = 2^st(0) - 1 (defined for |st(0)| <= 1).
inline void f2xm1() { st(0) = __builtin_expm1(st(0) * 0.6931471805599453); }
// fprem: partial remainder with the quotient truncated; the reduction is always complete
// here (C2 clear) and the three low quotient bits go to C0, C3 and C1.
inline void fprem() {
    const double a = st(0), b = st(1);
    const uint32_t q = x87_fprem_quotient_bits(a, b);
    const uint16_t c = static_cast<uint16_t>(((q & 4) ? 0x0100 : 0) | ((q & 2) ? 0x4000 : 0) | ((q & 1) ? 0x0200 : 0));
    cpu.x87_status = static_cast<uint16_t>((cpu.x87_status & ~0x4700) | c);
    st(0) = __builtin_fmod(a, b);
}

// ---------------------------------------------------------------------------------------
// The helpers that reach guest memory: once for host code and tests (plain accessors), once
// for translated code (the accessors of translated_memory.h).
#include "host/core/translated_ops.inc"

namespace guest {
#include "host/core/translated_ops.inc"
}  // namespace guest
