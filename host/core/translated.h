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
// stack through fld/fstp/fadd/..., calls through call(gva::Name, return address). The build
// derives the dispatch table and the gva:: constants from these declarations
// (cmake/GuestDispatch.cmake); docs/translated-code.md is the guide.
#include <cstdint>

#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/icall.h"
#include "host/core/guest_types.h"
#include "host/core/x87.h"
#include "guest_addresses.h"

// Defines the host function of a translated guest routine. The addresses after the name are
// read by the build (one row each); in C++ the macro only opens the definition.
#define GUEST_FUNCTION(name, ...) void name()
// Names a guest routine that is called from here but built elsewhere or not yet: the build
// gives it a gva:: constant; a call reaches it once its GUEST_FUNCTION exists.
#define GUEST_EXTERN(name, ...)

// ---------------------------------------------------------------------------------------
// Stack and frames

inline void push32(uint32_t v) {
    cpu.esp -= 4;
    store32(cpu.esp, v);
}
inline uint32_t pop32() {
    uint32_t v = load32(cpu.esp);
    cpu.esp += 4;
    return v;
}
// A float pushed as a 32-bit argument slot (fstp dword [esp] after sub esp, 4).
inline void pushf32(double v) {
    cpu.esp -= 4;
    storef32(cpu.esp, v);
}

// Every write of ebp goes to both copies.
inline void set_ebp(uint32_t v) {
    cpu.ebp = v;
    cpu.ebp_frame = v;
}

// push ebp / mov ebp, esp / sub esp, locals
inline void frame_enter(uint32_t locals = 0) {
    push32(cpu.ebp);
    set_ebp(cpu.esp);
    cpu.esp -= locals;
}
// mov esp, ebp / pop ebp
inline void frame_leave() {
    cpu.esp = cpu.ebp;
    set_ebp(pop32());
}

// ret / ret n: pops the return address (and n bytes of callee-popped arguments). The host
// function then returns; host and guest stacks unwind together.
inline void ret(uint32_t n = 0) { cpu.esp += 4 + n; }

// Argument slot n (0-based) of a function with a standard frame, re-read at every use:
// [ebp + 8 + 4n].
inline uint32_t arg32(unsigned n) { return load32(cpu.ebp + 8 + 4 * n); }
inline double argf32(unsigned n) { return loadf32(cpu.ebp + 8 + 4 * n); }
inline GuestVa arg_addr(unsigned n) { return cpu.ebp + 8 + 4 * n; }
// Argument slot n of a frameless function at entry: [esp + 4 + 4n].
inline uint32_t stack_arg32(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }
inline double stack_argf32(unsigned n) { return loadf32(cpu.esp + 4 + 4 * n); }
// Caller side: removes n argument bytes after a cdecl call (add esp, n).
inline void pop_args(uint32_t bytes) { cpu.esp += bytes; }

// Aligned-frame entry of the engine's 16-byte operand functions:
//   push ebx; mov ebx, esp; push ecx; and esp, -align; add esp, 4
// The body (entry + 10, a function of its own) is entered with jump().
inline void aligned_frame_enter(uint32_t align = 16) {
    push32(cpu.ebx);
    cpu.ebx = cpu.esp;
    push32(cpu.ecx);
    cpu.esp = (cpu.esp & ~(align - 1)) + 4;
}
// The body's exit: mov esp, ebp; pop ebp; mov esp, ebx; pop ebx; ret
inline void aligned_frame_leave() {
    cpu.esp = cpu.ebp;
    set_ebp(pop32());
    cpu.esp = cpu.ebx;
    cpu.ebx = pop32();
    ret();
}

// ---------------------------------------------------------------------------------------
// Calls

// Reports a direct call or jump to an address that nothing serves (a routine not built yet);
// the call then behaves as a function that returned 0: eax = 0, return address popped.
void direct_call_unresolved(GuestVa target);

// A direct guest call: the return address is the constant address after the call
// instruction. The callee is found through the dispatch table, so callers build before their
// callees, host hooks catch direct calls, and tests can put fakes at guest addresses.
inline void call(GuestVa target, GuestVa return_va) {
    push32(return_va);
    GuestFn fn = dispatch_lookup(target);
    if (fn) [[likely]]
        fn();
    else
        direct_call_unresolved(target);
}

// A direct jump into another routine (tail call, or an entry that continues into a body that
// is a function of its own): no return address is pushed.
inline void jump(GuestVa target) {
    GuestFn fn = dispatch_lookup(target);
    if (fn) [[likely]]
        fn();
    else
        direct_call_unresolved(target);
}

// Indirect calls and jumps: the target is recorded in the ring of recent targets and
// resolved through the special targets, the dispatch table and the kernel thunk range. An
// address outside the title's code is reported as "not code"; an address that resolves to
// nothing is reported with the ring. Either way the call returns eax = 0.
void call_indirect(GuestVa target, GuestVa return_va);
void jump_indirect(GuestVa target);

// Jump-table switches: the entry is read from guest memory at run time and compared with the
// case addresses the translated function knows; any other entry is followed as an indirect
// jump (the title image decides which index selects which case):
//
//     switch (GuestVa entry = jump_table_entry(0x1F2E40, cpu.eax)) {
//         case 0x06F010: ...; break;
//         case 0x06F02C: ...; break;
//         default: jump_indirect(entry); return;
//     }
inline GuestVa jump_table_entry(GuestVa table, uint32_t index) { return load32(table + 4 * index); }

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
// fld dword [va] / fld qword [va] / fild
inline void fld_f32(GuestVa va) { fld(loadf32(va)); }
inline void fld_f64(GuestVa va) { fld(loadf64(va)); }
inline void fild32(GuestVa va) { fld(static_cast<double>(load_s32(va))); }
inline void fild16(GuestVa va) { fld(static_cast<double>(load_s16(va))); }
inline void fld1() { fld(1.0); }
inline void fldz() { fld(0.0); }
// fld st(i)
inline void fld_st(unsigned i) { fld(st(i)); }

// fst / fstp to memory: a 32-bit store rounds to single at the store.
inline void fst_f32(GuestVa va) { storef32(va, st(0)); }
inline void fstp_f32(GuestVa va) { storef32(va, st(0)); fpop(); }
inline void fst_f64(GuestVa va) { storef64(va, st(0)); }
inline void fstp_f64(GuestVa va) { storef64(va, st(0)); fpop(); }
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
inline void fchs() { st(0) = -st(0); }
// fabs clears the sign bit, also of a NaN or a zero (fabs_ because ::fabs is the C library's).
inline void fabs_() { st(0) = __builtin_fabs(st(0)); }

// ---------------------------------------------------------------------------------------
// x87 compares have four outcomes. A compare returns the one it found, and translated code
// names the outcomes each branch takes:
//
//     if (fcomp(K(0x2311D8)) & (kBelow | kEqual)) { ... }   // below or equal, ordered
enum X87Outcome : unsigned { kBelow = 1, kEqual = 2, kAbove = 4, kUnordered = 8 };

inline X87Outcome x87_compare(double a, double b) {
    // The condition bits become exactly C0 (below), C3 (equal), none (above) or C3|C2|C0.
    if (a < b) {
        cpu.x87_status = 0x0100;
        cpu.x87_compare_result = -1;
        return kBelow;
    }
    if (a > b) {
        cpu.x87_status = 0;
        cpu.x87_compare_result = 1;
        return kAbove;
    }
    if (a == b) {
        cpu.x87_status = 0x4000;
        cpu.x87_compare_result = 0;
        return kEqual;
    }
    cpu.x87_status = 0x4500;
    cpu.x87_compare_result = 2;
    return kUnordered;
}
// fcom / fcomp / fcompp / fucom...: st(0) against an operand.
inline X87Outcome fcom(double v) { return x87_compare(st(0), v); }
inline X87Outcome fcomp(double v) { X87Outcome r = x87_compare(st(0), v); fpop(); return r; }
inline X87Outcome fcompp() { X87Outcome r = x87_compare(st(0), st(1)); fpop(); fpop(); return r; }
inline X87Outcome ftst() { return x87_compare(st(0), 0.0); }

// The status word as stored by fnstsw: condition bits with TOP in bits 11-13.
inline uint16_t x87_status_word() {
    return static_cast<uint16_t>((cpu.x87_status & ~0x3800) | ((cpu.x87_top & 7) << 11));
}
// fnstsw ax
inline void fnstsw_ax() { cpu.eax = (cpu.eax & 0xFFFF0000u) | x87_status_word(); }
// fucom and friends differ from fcom only in which NaNs raise an exception, which nothing
// here observes.
inline X87Outcome fucom(double v) { return fcom(v); }
inline X87Outcome fucomp(double v) { return fcomp(v); }
inline X87Outcome fucompp() { return fcompp(); }
// fcomi / fucomi / fcomip st(0), st(i): the outcome goes to ZF, PF and CF instead of the
// status word (ZF|PF|CF for unordered, CF below, ZF equal).
inline X87Outcome fcomi(unsigned i) {
    X87Outcome r = x87_compare(st(0), st(i));
    cpu.x87_status = static_cast<uint16_t>(cpu.x87_status & ~0x4500);
    uint32_t f = r == kBelow ? 0x01u : r == kEqual ? 0x40u : r == kUnordered ? 0x45u : 0u;
    cpu.eflags = (cpu.eflags & ~0x45u) | f;
    return r;
}
inline X87Outcome fcomip(unsigned i) { X87Outcome r = fcomi(i); fpop(); return r; }
inline X87Outcome fucomi(unsigned i) { return fcomi(i); }
inline X87Outcome fucomip(unsigned i) { return fcomip(i); }

// The outcome of the last compare (for code that tests the flags later, e.g. after fnstsw).
inline X87Outcome x87_last_outcome() {
    switch (cpu.x87_compare_result) {
        case -1: return kBelow;
        case 0: return kEqual;
        case 1: return kAbove;
        default: return kUnordered;
    }
}

// fnstsw [va], fnstcw [va], fldcw [va], fninit
inline void fnstsw(GuestVa va) { store16(va, x87_status_word()); }
inline void fnstcw(GuestVa va) { store16(va, cpu.x87_control); }
inline void fldcw(GuestVa va) { cpu.x87_control = load16(va); }
inline void fninit() {
    cpu.x87_top = 0;
    cpu.x87_status = 0;
    cpu.x87_control = 0x037F;
    cpu.x87_compare_result = 0;
}

// ---------------------------------------------------------------------------------------
// More x87 loads, stores and arithmetic

// fild qword: exact up to 2^53; beyond, the nearest double (the x87 would keep all 64 bits).
inline void fild64(GuestVa va) { fld(static_cast<double>(static_cast<int64_t>(load64(va)))); }
// fld tbyte / fstp tbyte: the 80-bit format in memory.
inline void fld_f80(GuestVa va) { fld(x87_load_extended(load64(va), load16(va + 8))); }
inline void fstp_f80(GuestVa va) {
    uint64_t m;
    uint16_t se = x87_store_extended(st(0), &m);
    store64(va, m);
    store16(va + 8, se);
    fpop();
}
// Constants of the x87 (rounded to double).
inline void fldpi() { fld(3.141592653589793); }
inline void fldl2e() { fld(1.4426950408889634); }
inline void fldl2t() { fld(3.321928094887362); }
inline void fldlg2() { fld(0.3010299956639812); }
inline void fldln2() { fld(0.6931471805599453); }

// An integer from st(0) under the rounding control: fist / fistp store it. A value that does
// not fit (or a NaN) gives the integer indefinite, the lowest value of the width.
template <class T>
inline T x87_to_integer(double v) {
    double r = x87_frndint(v, cpu.x87_control);
    constexpr double lo = -static_cast<double>(uint64_t{1} << (8 * sizeof(T) - 1));
    if (!(r >= lo && r < -lo)) return static_cast<T>(uint64_t{1} << (8 * sizeof(T) - 1));
    return static_cast<T>(r);
}
inline void fist16(GuestVa va) { store16(va, static_cast<uint16_t>(x87_to_integer<int16_t>(st(0)))); }
inline void fist32(GuestVa va) { store32(va, static_cast<uint32_t>(x87_to_integer<int32_t>(st(0)))); }
inline void fistp16(GuestVa va) { fist16(va); fpop(); }
inline void fistp32(GuestVa va) { fist32(va); fpop(); }
inline void fistp64(GuestVa va) { store64(va, static_cast<uint64_t>(x87_to_integer<int64_t>(st(0)))); fpop(); }

// Arithmetic into st(i) without a pop: fadd st(i), st(0) and friends.
inline void fadd_to(unsigned i) { st(i) = x87_result(st(i) + st(0)); }
inline void fsub_to(unsigned i) { st(i) = x87_result(st(i) - st(0)); }
inline void fsubr_to(unsigned i) { st(i) = x87_result(st(0) - st(i)); }
inline void fmul_to(unsigned i) { st(i) = x87_result(st(i) * st(0)); }
inline void fdiv_to(unsigned i) { st(i) = x87_result(st(i) / st(0)); }
inline void fdivr_to(unsigned i) { st(i) = x87_result(st(0) / st(i)); }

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
    double a = st(0), b = st(1);
    double r = __builtin_fmod(a, b);
    uint16_t c = 0;
    if (__builtin_isfinite(a) && b != 0 && !__builtin_isnan(b)) {
        double q = __builtin_trunc((a - r) / b);
        uint64_t qi = static_cast<uint64_t>(__builtin_fabs(__builtin_fmod(q, 8.0)));
        c = static_cast<uint16_t>(((qi & 4) ? 0x0100 : 0) | ((qi & 2) ? 0x4000 : 0) | ((qi & 1) ? 0x0200 : 0));
    }
    cpu.x87_status = static_cast<uint16_t>((cpu.x87_status & ~0x4700) | c);
    st(0) = r;
}

// ---------------------------------------------------------------------------------------
// Aligned-frame bodies address their arguments through ebx: [ebx] is the saved ebx, [ebx+4]
// the return address, [ebx + 8 + 4n] argument n.
inline uint32_t aligned_arg32(unsigned n) { return load32(cpu.ebx + 8 + 4 * n); }
inline double aligned_argf32(unsigned n) { return loadf32(cpu.ebx + 8 + 4 * n); }
// Frame through ebp_frame (functions that keep their frame base in the second copy).
inline uint32_t frame_arg32(unsigned n) { return load32(cpu.ebp_frame + 8 + 4 * n); }
inline double frame_argf32(unsigned n) { return loadf32(cpu.ebp_frame + 8 + 4 * n); }

// ---------------------------------------------------------------------------------------
// String instructions with the rep prefix: ecx counts, esi/edi step by the direction flag.
inline void rep_movs(unsigned width) {
    const int32_t step = cpu.direction ? -static_cast<int32_t>(width) : static_cast<int32_t>(width);
    for (; cpu.ecx != 0; --cpu.ecx) {
        for (unsigned b = 0; b < width; ++b) store8(cpu.edi + b, load8(cpu.esi + b));
        cpu.esi += step;
        cpu.edi += step;
    }
}
inline void rep_movsb() { rep_movs(1); }
inline void rep_movsd() { rep_movs(4); }
inline void rep_stosb() {
    const int32_t step = cpu.direction ? -1 : 1;
    for (; cpu.ecx != 0; --cpu.ecx, cpu.edi += step) store8(cpu.edi, static_cast<uint8_t>(cpu.eax));
}
inline void rep_stosd() {
    const int32_t step = cpu.direction ? -4 : 4;
    for (; cpu.ecx != 0; --cpu.ecx, cpu.edi += step) store32(cpu.edi, cpu.eax);
}
