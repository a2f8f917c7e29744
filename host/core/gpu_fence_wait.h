#pragma once
// The wait loop that every wait on the GPU shares, and the hold of the GPU emulation on the
// graphics library's device block.
#include <cstdint>

#include "host/core/guest_types.h"

// How long a wait on the GPU may run before the run is given up as stalled.
inline constexpr uint64_t kGpuWaitLimitMs = 20000;

// The wait loop of every wait on the GPU: asks reached(context) at once and then about once a
// millisecond until it answers true. A wait that has run for more than stall_limit_ms (time the
// process was stopped does not count) and then still finds the word short ends the process
// with "[TL GPUWAIT] stalled", naming `word` (the guest word waited on), its value and `target`.
void gpu_wait_until(bool (*reached)(void* context), void* context, GuestVa word, uint32_t target,
                    uint64_t stall_limit_ms);
// Waits on the GPU that found their target not yet reached and have not returned.
uint32_t gpu_waits_under_way();

// The fence mirror of the GPU emulation follows the library's device word into its device
// block from a thread of its own, and may write the block's completion word. It holds the
// block for each step (hold true before it loads the device word, false after its last access
// to the block). The library clears the word, with a sequentially consistent store as the
// mirror's load of it is, and then waits with gpu_device_block_quiesce before it gives the
// block back: a step that found the block has left it by then, and a later one finds no block.
// A step takes a moment; the wait only lasts while one runs.
void gpu_device_block_hold(bool held);
void gpu_device_block_quiesce();
