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

// Jump-table switches: the entry is read from guest memory at run time; the translated
// function compares it with the case addresses it knows and follows any other entry with
// jump_indirect().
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
inline void fabs_() { st(0) = st(0) < 0 || (st(0) == 0 && __builtin_signbit(st(0))) ? -st(0) : st(0); }

// ---------------------------------------------------------------------------------------
// x87 compares have four outcomes. A compare returns the one it found, and translated code
// names the outcomes each branch takes:
//
//     if (fcomp(K(0x2311D8)) & (kBelow | kEqual)) { ... }   // below or equal, ordered
enum X87Outcome : unsigned { kBelow = 1, kEqual = 2, kAbove = 4, kUnordered = 8 };

inline X87Outcome x87_compare(double a, double b) {
    if (a < b) {
        cpu.x87_status = (cpu.x87_status & ~0x4500) | 0x0100;
        cpu.x87_compare_result = -1;
        return kBelow;
    }
    if (a > b) {
        cpu.x87_status = cpu.x87_status & ~0x4500;
        cpu.x87_compare_result = 1;
        return kAbove;
    }
    if (a == b) {
        cpu.x87_status = (cpu.x87_status & ~0x4500) | 0x4000;
        cpu.x87_compare_result = 0;
        return kEqual;
    }
    cpu.x87_status = cpu.x87_status | 0x4500;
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
