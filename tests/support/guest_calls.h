#pragma once
// Calls of guest routines made the way title code makes them, with the checks every routine
// owes its caller: the arguments are pushed right to left with a return address, the routine is
// reached through the dispatch table, and on return ebx, esi, edi and ebp must hold what they
// held before the call (save for the few routines tests/support/convention_exceptions.cpp names)
// and esp and the x87 stack must be where the routine's contract puts them. For the tests of
// every family.
#include <cstdint>
#include <initializer_list>

#include "host/core/guest_types.h"
#include "title/common/guest_conventions.h"

// The title's calling conventions (title/common/guest_conventions.h) for calls made inside fakes
// and fixtures, where no check applies; they take a guest::HostRoutine declared in the fake.
using guest::call_cdecl;
using guest::call_cdecl_indirect;
using guest::call_stdcall;
using guest::call_stdcall_indirect;
using guest::call_thiscall;
using guest::call_thiscall_indirect;

// The return address every call pushes.
inline constexpr GuestVa kTestReturn = 0x00DEAD00;

// Calls the routine at va, checks that it returned with the stack balanced (esp just above the
// return address, ebp restored), removes the arguments and returns eax.
uint32_t call_guest(GuestVa va, std::initializer_list<uint32_t> args);
// As call_guest for a routine that removes its own arguments (stdcall: the console libraries),
// and for a this-call (the object in ecx, the arguments removed by the routine).
uint32_t call_guest_stdcall(GuestVa va, std::initializer_list<uint32_t> args);
uint32_t call_guest_thiscall(GuestVa va, GuestVa object, std::initializer_list<uint32_t> args = {});
// As call_guest for a routine with a float result: checks that exactly one value was pushed on
// the x87 stack, pops and returns it.
double call_guest_f(GuestVa va, std::initializer_list<uint32_t> args);
// As call_guest for a routine that must leave the x87 stack as it found it.
void call_guest_v(GuestVa va, std::initializer_list<uint32_t> args);

// The argument words of the last call as the routine left them.
uint32_t last_arg(unsigned n);

// The registers a routine keeps for its caller, as they stand now.
struct KeptRegisters {
    uint32_t ebx, esi, edi, ebp;
};
KeptRegisters kept_registers();
// Fails the test unless the routine at va, just returned, left ebx, esi, edi and ebp as they
// were before its call (save the registers the exceptions table lets it change) and esp at
// `esp`. For fixtures that call routines by their own means.
void expect_convention_kept(GuestVa va, const KeptRegisters& before, uint32_t esp);
// Runs the routine at va on the stack as the test has laid it out (a return address at esp, an
// entry inside a routine with its frame built) and checks as expect_convention_kept does, esp
// expected at `esp`.
void enter_guest(GuestVa va, uint32_t esp);
