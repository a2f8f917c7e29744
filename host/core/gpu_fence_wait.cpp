#include "host/core/gpu_fence_wait.h"

#include <atomic>

#include "host/core/runtime_fatal.h"
#include "host/core/translated.h"
#include "host/platform/clock.h"

void gpu_wait_until(bool (*reached)(void* context), void* context, GuestVa word, uint32_t target,
                    uint64_t stall_limit_ms) {
    if (reached(context)) return;
    const uint64_t start = platform_tick_ms();
    do {
        if (platform_tick_ms() - start > stall_limit_ms)
            runtime_fatal("[TL GPUWAIT] stalled word=%08X completed=%08X target=%08X\n", word,
                          std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(guest_ptr(word)))
                              .load(std::memory_order_acquire),
                          target);
        platform_sleep_ms(1);
    } while (!reached(context));
}
