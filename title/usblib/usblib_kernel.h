#pragma once
// The library's calls into the kernel, by export ordinal, made as its import thunks make them:
// the arguments are pushed right to left, the export reads them above the return address that
// the thunk dispatcher has already popped, and removes them itself. As on every thunk call,
// the calling thread hands the guest CPU back for the call and first takes the interrupts
// posted to it (so a start-up that waits on the gate holder still sees its devices arrive).
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"

namespace guest::usblib {

enum KernelExport : uint32_t {
    kHalGetInterruptVector = 44,
    kKeConnectInterrupt = 98,
    kKeDelayExecutionThread = 99,
    kKeInitializeInterrupt = 109,
    kMmAllocateContiguousMemory = 165,
    kMmGetPhysicalAddress = 173,
};

// return_va is the calling routine's own entry address, which the call pushes and the
// dispatcher pops.
inline void kernel_export(KernelExport ordinal, GuestVa return_va) { kernel_call_export(ordinal, return_va); }

}  // namespace guest::usblib
