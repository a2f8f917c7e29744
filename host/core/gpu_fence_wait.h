#pragma once
// Host replacement of the console graphics library's fence wait (a special call target: the
// value of the title's first kernel import slot, guest dword 0x3F78A4).
#include <cstdint>

#include "host/core/guest_types.h"

// Guest return address of the graphics library's call that this routine replaces.
inline constexpr GuestVa kFenceWaitReturnVa = 0x1F43EB;
// The title's first kernel import slot (holds a synthetic thunk address after the rewrite).
inline constexpr GuestVa kFirstKernelImportSlot = 0x3F78A4;
// The graphics library's device pointer; the device's fence word address is at +0x34.
inline constexpr GuestVa kGpuDevicePointer = 0x201480;

void gpu_fence_wait();

// The same with a chosen stall limit (the routine uses 20,000 ms).
void gpu_fence_wait_limited(uint64_t stall_limit_ms);
