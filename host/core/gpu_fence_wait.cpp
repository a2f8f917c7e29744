#include "host/core/gpu_fence_wait.h"

#include <atomic>

#include "host/core/dispatch.h"
#include "host/core/runtime_fatal.h"
#include "host/core/translated.h"
#include "host/platform/clock.h"

void gpu_fence_wait() { gpu_fence_wait_limited(20000); }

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
    std::atomic_ref<uint32_t> fence(*reinterpret_cast<uint32_t*>(guest_ptr(word)));
    const uint64_t start = platform_tick_ms();
    uint32_t completed = fence.load(std::memory_order_acquire);
    while (static_cast<int32_t>(completed - target) < 0) {
        if (platform_tick_ms() - start > stall_limit_ms)
            runtime_fatal("[TL GPUWAIT] stalled word=%08X completed=%08X target=%08X\n", word, completed, target);
        platform_sleep_ms(1);
        completed = fence.load(std::memory_order_acquire);
    }
    // Pop the return address and the 20 argument bytes of the replaced kernel call.
    cpu.esp += 24;
    cpu.eax = 0;
}
