#pragma once
// The library's calls into the kernel, by export ordinal, made as its import thunks make them:
// the arguments are pushed right to left, the export reads them above the return address that
// the thunk dispatcher has already popped, and removes them itself.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/export_table.h"

namespace guest::usblib {

enum KernelExport : uint32_t {
    kHalGetInterruptVector = 44,
    kKeConnectInterrupt = 98,
    kKeDelayExecutionThread = 99,
    kKeInitializeInterrupt = 109,
    kMmAllocateContiguousMemory = 165,
    kMmGetPhysicalAddress = 173,
};

inline void kernel_export(KernelExport ordinal) {
    bridge_for_ordinal(ordinal)();
    cpu.esp += static_cast<uint32_t>(stdcall_args_for_ordinal(ordinal));
}

}  // namespace guest::usblib
