#include "host/core/gpu_fence_wait.h"

#include <sched.h>

#include <atomic>

#include "host/core/guest_atomic.h"
#include "host/core/runtime_fatal.h"
#include "host/core/translated.h"
#include "host/platform/clock.h"

namespace {
std::atomic<uint32_t> g_waits_under_way{0};
}  // namespace

void gpu_wait_until(bool (*reached)(void* context), void* context, GuestVa word, uint32_t target,
                    uint64_t stall_limit_ms) {
    if (reached(context)) return;
    g_waits_under_way.fetch_add(1);
    // The limit counts the time the host ran: a stop of the process (Ctrl+Z, a debugger, a
    // paused machine) between two looks uses none of it. And the word is looked at after the
    // limit was found used up, so a fence reached while the process stood still ends the wait.
    RunningTime waited;
    waited.start();
    for (;;) {
        platform_sleep_ms(1);
        const bool used_up = waited.look_ms() > stall_limit_ms;
        if (reached(context)) break;
        if (used_up)
            runtime_fatal("[TL GPUWAIT] stalled word=%08X completed=%08X target=%08X\n", word,
                          guest_load_acquire32(word), target);
    }
    g_waits_under_way.fetch_sub(1);
}

uint32_t gpu_waits_under_way() { return g_waits_under_way.load(); }

namespace {
std::atomic<bool> g_device_block_held{false};
}  // namespace

void gpu_device_block_hold(bool held) {
    if (held)
        g_device_block_held.store(true, std::memory_order_seq_cst);
    else
        g_device_block_held.store(false, std::memory_order_release);
}

void gpu_device_block_quiesce() {
    while (g_device_block_held.load(std::memory_order_seq_cst)) sched_yield();
}
