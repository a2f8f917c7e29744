#include "host/platform/fiber.h"
#include "host/platform/log.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer keeps a call stack and a clock per fiber once told of them (its runtime has
// these calls; GCC's headers do not declare them). A switch it is not told of leaves it with the
// frames of one stack while the code runs on another.
extern "C" {
void* __tsan_get_current_fiber();
void* __tsan_create_fiber(unsigned flags);
void __tsan_destroy_fiber(void* fiber);
void __tsan_switch_to_fiber(void* fiber, unsigned flags);
}
#endif

// The switch is a dozen instructions of our own rather than ucontext: swapcontext saves and
// restores the signal mask with a system call on every switch, and the whole ucontext family
// is obsolete in POSIX. Ours keeps exactly what the x86-64 System V ABI says survives a call:
// rbx, rbp, r12-r15, the stack pointer and the control bits of MXCSR and the x87 control word
// (a caller that set a rounding mode finds it again when the switch returns to it).

struct HostFiber {
    void* sp = nullptr;              // saved stack pointer while suspended
    void* mapping = nullptr;         // stack mapping with its guard (null: a thread's own stack)
    size_t mapping_size = 0;
    HostFiberStart start = nullptr;
    void* param = nullptr;
    std::atomic<bool> running{false};
    // The usable stack, for the address sanitizer's bookkeeping. A converted thread's stack is
    // learnt when the thread first switches away from it.
    const void* stack_lo = nullptr;
    size_t stack_size = 0;
#if defined(__SANITIZE_THREAD__)
    void* tsan_fiber = nullptr;  // ThreadSanitizer's record (a converted thread's is the thread's)
#endif
};

extern "C" {
// Saves the callee-saved state on the current stack, stores the stack pointer at *save_sp,
// continues on load_sp and restores the state saved there.
void zz_fiber_swap(void** save_sp, void* load_sp);
// First code of a new fiber: its record arrives in r12 from the initial frame.
void zz_fiber_trampoline();
[[noreturn]] void zz_fiber_main(HostFiber* fiber);
}

asm(R"(
    .text
    .globl  zz_fiber_swap
    .type   zz_fiber_swap, @function
    .p2align 4
zz_fiber_swap:
    .cfi_startproc
    pushq   %rbp
    .cfi_adjust_cfa_offset 8
    pushq   %rbx
    .cfi_adjust_cfa_offset 8
    pushq   %r12
    .cfi_adjust_cfa_offset 8
    pushq   %r13
    .cfi_adjust_cfa_offset 8
    pushq   %r14
    .cfi_adjust_cfa_offset 8
    pushq   %r15
    .cfi_adjust_cfa_offset 8
    subq    $8, %rsp
    .cfi_adjust_cfa_offset 8
    stmxcsr (%rsp)
    fnstcw  4(%rsp)
    movq    %rsp, (%rdi)
    movq    %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw   4(%rsp)
    addq    $8, %rsp
    popq    %r15
    popq    %r14
    popq    %r13
    popq    %r12
    popq    %rbx
    popq    %rbp
    ret
    .cfi_endproc
    .size   zz_fiber_swap, .-zz_fiber_swap

    .globl  zz_fiber_trampoline
    .type   zz_fiber_trampoline, @function
    .p2align 4
zz_fiber_trampoline:
    .cfi_startproc
    .cfi_undefined rip
    movq    %r12, %rdi
    call    zz_fiber_main
    ud2
    .cfi_endproc
    .size   zz_fiber_trampoline, .-zz_fiber_trampoline
)");

namespace {

thread_local HostFiber* t_current = nullptr;
// The fiber that switched to the one now arriving; it is marked suspended only once the
// arriving side runs, because until then its stack pointer is not saved yet.
thread_local HostFiber* t_switched_from = nullptr;

[[noreturn]] void fiber_abort(const char* what) {
    LOG_ERROR(platform, "[FIBER] %s", what);
    std::abort();
}

size_t page_size() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Runs first on the arriving side of every switch.
void fiber_arrived(void* fake_stack) {
#if defined(__SANITIZE_ADDRESS__)
    const void* from_lo = nullptr;
    size_t from_size = 0;
    __sanitizer_finish_switch_fiber(fake_stack, &from_lo, &from_size);
    if (!t_switched_from->mapping) {
        t_switched_from->stack_lo = from_lo;
        t_switched_from->stack_size = from_size;
    }
#endif
    t_switched_from->running.store(false, std::memory_order_release);
}

}  // namespace

extern "C" void zz_fiber_main(HostFiber* fiber) {
    fiber_arrived(nullptr);
    fiber->start(fiber->param);
    fiber_abort("a fiber's start routine returned; a fiber has nowhere to return to");
}

HostFiber* fiber_create(size_t stack_size, HostFiberStart start, void* param) {
    const size_t page = page_size();
    if (stack_size < kHostFiberMinStack) stack_size = kHostFiberMinStack;
    if (stack_size > SIZE_MAX / 2) {
        errno = ENOMEM;
        return nullptr;
    }
    stack_size = (stack_size + page - 1) & ~(page - 1);
    const size_t guard = (kHostFiberGuard + page - 1) & ~(page - 1);
    const size_t total = guard + stack_size;

    void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) {
        errno = ENOMEM;
        return nullptr;
    }
    if (mprotect(map, guard, PROT_NONE) != 0) {
        munmap(map, total);
        errno = ENOMEM;
        return nullptr;
    }
    auto* fiber = new (std::nothrow) HostFiber;
    if (!fiber) {
        munmap(map, total);
        errno = ENOMEM;
        return nullptr;
    }
    fiber->mapping = map;
    fiber->mapping_size = total;
    fiber->start = start;
    fiber->param = param;
    fiber->stack_lo = static_cast<uint8_t*>(map) + guard;
    fiber->stack_size = stack_size;
#if defined(__SANITIZE_THREAD__)
    fiber->tsan_fiber = __tsan_create_fiber(0);
#endif

    // Initial frame, as zz_fiber_swap leaves a suspended fiber: control words, r15..r12, rbx,
    // rbp, then the address its `ret` goes to. The trampoline starts with rsp = top, 16-byte
    // aligned, so its call enters zz_fiber_main with the alignment the ABI promises.
    auto* top = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(map) + total);
    uint64_t* frame = top - 8;
    uint32_t mxcsr;
    uint16_t fpu_control;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    asm volatile("fnstcw %0" : "=m"(fpu_control));
    frame[0] = mxcsr | (uint64_t{fpu_control} << 32);
    frame[1] = 0;                                                // r15
    frame[2] = 0;                                                // r14
    frame[3] = 0;                                                // r13
    frame[4] = reinterpret_cast<uint64_t>(fiber);                // r12
    frame[5] = 0;                                                // rbx
    frame[6] = 0;                                                // rbp: end of frame chain
    frame[7] = reinterpret_cast<uint64_t>(&zz_fiber_trampoline);  // return address
    fiber->sp = frame;
    return fiber;
}

HostFiber* fiber_convert_thread() {
    if (t_current) {
        errno = EEXIST;
        return nullptr;
    }
    auto* fiber = new (std::nothrow) HostFiber;
    if (!fiber) {
        errno = ENOMEM;
        return nullptr;
    }
    fiber->running.store(true, std::memory_order_relaxed);
#if defined(__SANITIZE_THREAD__)
    fiber->tsan_fiber = __tsan_get_current_fiber();
#endif
    t_current = fiber;
    return fiber;
}

int fiber_convert_back() {
    HostFiber* fiber = t_current;
    if (!fiber || fiber->mapping) {
        errno = EINVAL;
        return 0;
    }
    t_current = nullptr;
    delete fiber;
    return 1;
}

HostFiber* fiber_current() { return t_current; }

void fiber_switch(HostFiber* to) {
    HostFiber* from = t_current;
    if (!from) fiber_abort("fiber_switch on a thread that is not a fiber");
    if (to == from) return;
    bool idle = false;
    if (!to || !to->running.compare_exchange_strong(idle, true, std::memory_order_acquire))
        fiber_abort("fiber_switch to a fiber that is running on another thread");
    t_current = to;
    t_switched_from = from;
#if defined(__SANITIZE_ADDRESS__)
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, to->stack_lo, to->stack_size);
    zz_fiber_swap(&from->sp, to->sp);
    fiber_arrived(fake_stack);
#else
#if defined(__SANITIZE_THREAD__)
    // Last before the switch itself (zz_fiber_swap is not instrumented); the switch orders what
    // the one fiber did before what the other does after it, as it does on the machine.
    __tsan_switch_to_fiber(to->tsan_fiber, 0);
#endif
    zz_fiber_swap(&from->sp, to->sp);
    fiber_arrived(nullptr);
#endif
}

int fiber_delete(HostFiber* fiber) {
    if (!fiber) {
        errno = EINVAL;
        return 0;
    }
    if (fiber->running.load(std::memory_order_acquire)) {
        errno = EBUSY;
        return 0;
    }
    if (fiber->mapping) {
#if defined(__SANITIZE_ADDRESS__)
        // Frames left on a suspended stack keep their red zones poisoned; memory mapped later
        // at the same addresses must not inherit them.
        __asan_unpoison_memory_region(fiber->mapping, fiber->mapping_size);
#endif
#if defined(__SANITIZE_THREAD__)
        __tsan_destroy_fiber(fiber->tsan_fiber);
#endif
        munmap(fiber->mapping, fiber->mapping_size);
    }
    delete fiber;
    return 1;
}
