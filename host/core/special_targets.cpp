#include "host/core/dispatch.h"
#include "host/core/gpu_fence_wait.h"
#include "host/core/guest_memory.h"
#include "host/core/icall.h"
#include "host/core/x87.h"

// Guest addresses the host serves specially, ahead of the dispatch table.
GuestFn special_call_target(GuestVa va) {
    if (va == 0x1E09CD) return x87_exp_continuation;
    if (va == 0xCCFB8) return special_return_zero;
    // The graphics library reaches its fence wait through the first kernel import; the slot
    // holds a synthetic thunk address, so it is compared at each call.
    if (guest_memory_base && va != 0 && va == load32(kFirstKernelImportSlot)) return gpu_fence_wait;
    return nullptr;
}
