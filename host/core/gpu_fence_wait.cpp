#include "host/core/gpu_fence_wait.h"

#include <atomic>

#include "host/core/dispatch.h"
#include "host/core/runtime_fatal.h"
#include "host/core/translated.h"
#include "host/platform/clock.h"

namespace {

struct FenceWord {
    std::atomic_ref<uint32_t> word;
    uint32_t target;
};

// The fence word has reached the target (a signed difference, so the count may wrap).
bool fence_reached(void* context) {
    const FenceWord& f = *static_cast<FenceWord*>(context);
    return static_cast<int32_t>(f.word.load(std::memory_order_acquire) - f.target) >= 0;
}

}  // namespace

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

void gpu_fence_wait() { gpu_fence_wait_limited(kGpuWaitLimitMs); }

void gpu_fence_wait_limited(uint64_t stall_limit_ms) {
    if (load32(cpu.esp) != kFenceWaitReturnVa) {
        // Someone else called the first kernel import: make that plain kernel call.
        GuestVa thunk = load32(kFirstKernelImportSlot);
        GuestFn fn = kernel_thunk_target(thunk);
        if (!fn) runtime_fatal("[TL GPUWAIT] kernel import 0x%08X cannot be resolved\n", thunk);
        fn();
        return;
    }
    GuestVa device = load32(kGpuDevicePointer);
    GuestVa word = load32(device + 0x34);
    uint32_t target = load32(cpu.ebx);
    // The fence word lives in the contiguous window, which the push-buffer poller writes.
    if ((word & 3) != 0 || word < 0x80000000u || word > 0x83FFFFFCu)
        runtime_fatal("[TL GPUWAIT] fence word address 0x%08X is outside the contiguous window\n", word);
    FenceWord fence{std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(guest_ptr(word))), target};
    gpu_wait_until(fence_reached, &fence, word, target, stall_limit_ms);
    // Pop the return address and the 20 argument bytes of the replaced kernel call.
    cpu.esp += 24;
    cpu.eax = 0;
}
