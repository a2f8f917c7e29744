#pragma once
// Host code calling a guest routine (thread starts, DPCs, APCs, interrupt routines, fiber
// starts): the arguments go on the calling thread's guest stack right to left, then a zero
// return address, and the routine's host function runs through the dispatch table.
#include <cstdint>
#include <initializer_list>

#include "host/core/guest_types.h"

enum GuestCallFlags : uint32_t {
    // ebp_frame = esp just before the call (thread starts).
    kGuestCallSetFrame = 1u << 0,
    // Try the special call targets when the dispatch table has nothing.
    kGuestCallSpecial = 1u << 1,
    // Afterwards esp = its value before the pushes (else esp += the pushed bytes; stdcall
    // routines have already removed their arguments, so callers of those choose this).
    kGuestCallRestoreEsp = 1u << 2,
    // Save and restore the whole register file around the call (routines that interrupt
    // other guest code). eax of the routine is still returned.
    kGuestCallPreserveRegisters = 1u << 3,
};

enum class GuestCallStatus { kDone, kUnresolved };

// Calls the routine at `routine` with 32-bit `args` (first argument first, as the guest
// writes them). When nothing serves the address, nothing is pushed, an unresolved-call report
// is written and kUnresolved comes back; *eax_out (when given) is the routine's eax.
GuestCallStatus guest_call(GuestVa routine, std::initializer_list<uint32_t> args, uint32_t flags = 0,
                           uint32_t* eax_out = nullptr);
// The same with an argument array of n words.
GuestCallStatus guest_call_n(GuestVa routine, const uint32_t* args, uint32_t n, uint32_t flags = 0,
                             uint32_t* eax_out = nullptr);
