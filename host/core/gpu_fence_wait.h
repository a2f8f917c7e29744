#pragma once
// The wait loop that every wait on the GPU shares.
#include <cstdint>

#include "host/core/guest_types.h"

// How long a wait on the GPU may last before the run is given up as stalled.
inline constexpr uint64_t kGpuWaitLimitMs = 20000;

// The wait loop of every wait on the GPU: asks reached(context) at once and then about once a
// millisecond until it answers true. A wait that outlasts stall_limit_ms ends the process with
// "[TL GPUWAIT] stalled", naming `word` (the guest word waited on), its value and `target`.
void gpu_wait_until(bool (*reached)(void* context), void* context, GuestVa word, uint32_t target,
                    uint64_t stall_limit_ms);
