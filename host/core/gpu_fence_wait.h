#pragma once
// Host replacement of the console graphics library's fence wait (a special call target: the
// value of the title's first kernel import slot, guest dword 0x3F78A4), and the wait loop that
// every wait on the GPU shares.
#include <cstdint>

#include "host/core/guest_types.h"

// Guest return address of the graphics library's call that this routine replaces.
inline constexpr GuestVa kFenceWaitReturnVa = 0x1F43EB;
// The title's first kernel import slot (holds a synthetic thunk address after the rewrite).
inline constexpr GuestVa kFirstKernelImportSlot = 0x3F78A4;
// The graphics library's device pointer; the device's fence word address is at +0x34.
inline constexpr GuestVa kGpuDevicePointer = 0x201480;
// How long a wait on the GPU may last before the run is given up as stalled.
inline constexpr uint64_t kGpuWaitLimitMs = 20000;

void gpu_fence_wait();

// The same with a chosen stall limit (the routine uses kGpuWaitLimitMs).
void gpu_fence_wait_limited(uint64_t stall_limit_ms);

// The wait loop of every wait on the GPU: asks reached(context) at once and then about once a
// millisecond until it answers true. A wait that outlasts stall_limit_ms ends the process with
// "[TL GPUWAIT] stalled", naming `word` (the guest word waited on), its value and `target`.
void gpu_wait_until(bool (*reached)(void* context), void* context, GuestVa word, uint32_t target,
                    uint64_t stall_limit_ms);
