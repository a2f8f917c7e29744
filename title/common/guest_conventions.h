#pragma once
// Calls in the calling conventions of the title and the console libraries, for translated code
// and tests: the arguments pushed right to left, the return address, the call through the
// dispatch table (or, for the _indirect forms, through a code address read from guest memory),
// and the arguments taken off as the convention says. Every helper takes the calling routine
// first (the call is its own: it writes the routine's x87 values back first), then the target,
// then (thiscall) the object, then the return address, then the arguments in source order, and
// answers eax; a float result stays in st(0).
//
//   call_cdecl      the caller takes the arguments off (add esp, 4n)      the title's own routines
//   call_stdcall    the callee takes them off (ret 4n)                     the console libraries
//   call_thiscall   the object in ecx, the callee takes the arguments off  the title's C++ methods
//
//   call_cdecl(*this, gva::Vec3Sub, gva::CanEndPeriodNow, {offset, position, goal});
//   call_thiscall(rt, gva::RiffChunkSetup, chunk, gva::WaveFileOpen, {kIdRiff, 0, stream, use_loader});
//   call_cdecl_indirect(*this, load32(table + slot), entry, {request});
//
// A body passes *this, a helper the Routine it was given (Routine& rt), host code and tests a
// HostRoutine. All arguments are evaluated before the first push. Where the guest computes or
// saves something between its pushes, write the pushes and the call out instead.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"

namespace guest {

// A float argument as the 32-bit word pushed for it.
constexpr uint32_t float_arg(float v) { return std::bit_cast<uint32_t>(v); }

// The arguments pushed right to left (the last one first), as a call's pushes are.
// (Unrolled: each word goes from its register to the guest stack, not through a copy of the
// list on the host stack first.)
inline void push_args(std::initializer_list<uint32_t> args) {
#pragma GCC unroll 16
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) push32(*it);
}
inline uint32_t arg_bytes(std::initializer_list<uint32_t> args) { return 4 * static_cast<uint32_t>(args.size()); }

namespace conventions {
// The pushes, the call (direct, or through a code address) and, for cdecl, the caller's pop.
template <bool kIndirect, bool kCallerPops>
inline uint32_t make_call(Routine& rt, GuestVa target, GuestVa ret_va, std::initializer_list<uint32_t> args) {
    push_args(args);
    if constexpr (kIndirect)
        rt.call_indirect(target, ret_va);
    else
        rt.call(target, ret_va);
    if constexpr (kCallerPops) pop_args(arg_bytes(args));
    return cpu.eax;
}
}  // namespace conventions

inline uint32_t call_cdecl(Routine& rt, GuestVa target, GuestVa ret_va, std::initializer_list<uint32_t> args = {}) {
    return conventions::make_call<false, true>(rt, target, ret_va, args);
}
inline uint32_t call_stdcall(Routine& rt, GuestVa target, GuestVa ret_va, std::initializer_list<uint32_t> args = {}) {
    return conventions::make_call<false, false>(rt, target, ret_va, args);
}
inline uint32_t call_thiscall(Routine& rt, GuestVa target, GuestVa object, GuestVa ret_va,
                              std::initializer_list<uint32_t> args = {}) {
    cpu.ecx = object;
    return conventions::make_call<false, false>(rt, target, ret_va, args);
}

// The same through a code address (a callback word, a table slot, a method of a vtable): the
// call is an indirect one, so an address nothing serves is reported and answers 0.
inline uint32_t call_cdecl_indirect(Routine& rt, GuestVa code, GuestVa ret_va, std::initializer_list<uint32_t> args = {}) {
    return conventions::make_call<true, true>(rt, code, ret_va, args);
}
inline uint32_t call_stdcall_indirect(Routine& rt, GuestVa code, GuestVa ret_va, std::initializer_list<uint32_t> args = {}) {
    return conventions::make_call<true, false>(rt, code, ret_va, args);
}
inline uint32_t call_thiscall_indirect(Routine& rt, GuestVa code, GuestVa object, GuestVa ret_va,
                                       std::initializer_list<uint32_t> args = {}) {
    cpu.ecx = object;
    return conventions::make_call<true, false>(rt, code, ret_va, args);
}

// A call written without its return address would take the braces for it: it does not compile.
uint32_t call_cdecl(Routine&, GuestVa, std::initializer_list<uint32_t>) = delete;
uint32_t call_stdcall(Routine&, GuestVa, std::initializer_list<uint32_t>) = delete;
uint32_t call_thiscall(Routine&, GuestVa, GuestVa, std::initializer_list<uint32_t>) = delete;
uint32_t call_cdecl_indirect(Routine&, GuestVa, std::initializer_list<uint32_t>) = delete;
uint32_t call_stdcall_indirect(Routine&, GuestVa, std::initializer_list<uint32_t>) = delete;
uint32_t call_thiscall_indirect(Routine&, GuestVa, GuestVa, std::initializer_list<uint32_t>) = delete;
// Nor does a call without its routine (it would run on the register file while the routine holds
// newer values), with its return address or without.
uint32_t call_cdecl(GuestVa, GuestVa, std::initializer_list<uint32_t> = {}) = delete;
uint32_t call_stdcall(GuestVa, GuestVa, std::initializer_list<uint32_t> = {}) = delete;
uint32_t call_thiscall(GuestVa, GuestVa, GuestVa, std::initializer_list<uint32_t> = {}) = delete;
uint32_t call_cdecl_indirect(GuestVa, GuestVa, std::initializer_list<uint32_t> = {}) = delete;
uint32_t call_stdcall_indirect(GuestVa, GuestVa, std::initializer_list<uint32_t> = {}) = delete;
uint32_t call_thiscall_indirect(GuestVa, GuestVa, GuestVa, std::initializer_list<uint32_t> = {}) = delete;
uint32_t call_cdecl(GuestVa, std::initializer_list<uint32_t>) = delete;
uint32_t call_stdcall(GuestVa, std::initializer_list<uint32_t>) = delete;
uint32_t call_thiscall(GuestVa, GuestVa, std::initializer_list<uint32_t>) = delete;
uint32_t call_cdecl_indirect(GuestVa, std::initializer_list<uint32_t>) = delete;
uint32_t call_stdcall_indirect(GuestVa, std::initializer_list<uint32_t>) = delete;
uint32_t call_thiscall_indirect(GuestVa, GuestVa, std::initializer_list<uint32_t>) = delete;

}  // namespace guest
