// The C run-time's random numbers, sort, time, 64-bit division and exit: cdecl except where
// said.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "host/core/guest_clock.h"
#include "host/core/guest_heap.h"
#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_hooks.h"
#include "title/console/crt/crt_names.h"

namespace guest::crt {
namespace {
// One generator for the process, seeded 1 until srand.
std::atomic<uint32_t> g_rand_state{1};

// Seconds between 1601-01-01 (the kernel's time origin) and 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;

// ctime's result buffer, made once from the guest heap.
std::atomic<GuestVa> g_ctime_buffer{0};

void swap_elements(GuestVa a, GuestVa b, uint32_t size) {
    uint8_t* pa = guest_ptr(a);
    uint8_t* pb = guest_ptr(b);
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t t = pa[i];
        pa[i] = pb[i];
        pb[i] = t;
    }
    guest_barrier();
}

// The guest comparator's verdict on two elements, called as the run-time calls it.
int32_t compare_elements(Routine& rt, GuestVa cmp, GuestVa a, GuestVa b) {
    push32(b);
    push32(a);
    rt.call_indirect(cmp, gva::CrtQsort);
    pop_args(8);
    return static_cast<int32_t>(cpu.eax);
}

// Heap sort: in place, O(n log n), and safe whatever the comparator answers.
void sift_down(Routine& rt, GuestVa base, uint32_t size, GuestVa cmp, uint32_t root, uint32_t n) {
    for (;;) {
        uint32_t child = 2 * root + 1;
        if (child >= n) return;
        if (child + 1 < n && compare_elements(rt, cmp, base + child * size, base + (child + 1) * size) < 0) ++child;
        if (compare_elements(rt, cmp, base + root * size, base + child * size) >= 0) return;
        swap_elements(base + root * size, base + child * size, size);
        root = child;
    }
}
}  // namespace
}  // namespace guest::crt

using namespace guest::crt;

// int rand(): bits 16-30 of the state after one step, 0..32767.
GUEST_FUNCTION(CrtRand, 0xFE100000) {
    const uint32_t state = g_rand_state.load(std::memory_order_relaxed) * 214013u + 2531011u;
    g_rand_state.store(state, std::memory_order_relaxed);
    cpu.eax = (state >> 16) & 0x7FFF;
    ret();
}

// void srand(unsigned seed)
GUEST_FUNCTION(CrtSrand, 0xFE100004) {
    g_rand_state.store(stack_arg32(0), std::memory_order_relaxed);
    ret();
}

// void qsort(void* base, size_t n, size_t size, int (*compare)(const void*, const void*)):
// any order of equal keys.
GUEST_FUNCTION(CrtQsort, 0x1DCC50) {
    const GuestVa base = stack_arg32(0), cmp = stack_arg32(3);
    const uint32_t n = stack_arg32(1), size = stack_arg32(2);
    if (n > 1 && size) {
        for (uint32_t i = n / 2; i-- > 0;) sift_down(*this, base, size, cmp, i, n);
        for (uint32_t end = n - 1; end > 0; --end) {
            swap_elements(base, base + end * size, size);
            sift_down(*this, base, size, cmp, 0, end);
        }
    }
    ret();
}

// time_t time(time_t* t): seconds since 1970 from the kernel's system time; stored at t when
// t is non-null.
GUEST_FUNCTION(CrtTime, 0xFE100048) {
    cpu.esp -= 8;  // the LARGE_INTEGER local
    push32(cpu.esp);
    kernel_call_export(KernelExport::KeQuerySystemTime, gva::CrtTime);
    const uint64_t now = load64(cpu.esp) / 10000000ull - kEpochDifference;
    cpu.esp += 8;
    cpu.eax = static_cast<uint32_t>(now);
    if (const GuestVa t = stack_arg32(0)) store32(t, cpu.eax);
    ret();
}

// char* ctime(const time_t* t): the local time as "Www Mmm dd hh:mm:ss yyyy\n" in one buffer
// of the run-time that the next call overwrites; 0 for a null t or a time the clock cannot show.
GUEST_FUNCTION(CrtCtime, 0xFE10004C) {
    cpu.eax = 0;
    GuestVa buffer = g_ctime_buffer.load(std::memory_order_acquire);
    if (!buffer) {
        GuestVa fresh = heap_alloc(32, 16), expected = 0;
        if (g_ctime_buffer.compare_exchange_strong(expected, fresh)) {
            buffer = fresh;
        } else {  // another thread made it first
            if (fresh) heap_free(fresh);
            buffer = expected;
        }
    }
    const GuestVa t = stack_arg32(0);
    std::tm parts{};
    const std::time_t seconds = t ? static_cast<std::time_t>(static_cast<int32_t>(load32(t))) : 0;
    if (t && buffer && localtime_r(&seconds, &parts)) {
        char text[32];
        if (std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y\n", &parts)) {
            guest_write(buffer, text, 26);
            cpu.eax = buffer;
        }
    }
    ret();
}

// The compiler's unsigned 64-bit division (dividend, divisor as two words each, low first):
// the quotient in edx:eax, callee pops 16. A zero divisor, where the console faults, gives 0.
GUEST_FUNCTION(CrtUDiv64, 0xFE100050) {
    const uint64_t dividend = load64(cpu.esp + 4), divisor = load64(cpu.esp + 12);
    const uint64_t q = divisor ? dividend / divisor : 0;
    cpu.eax = static_cast<uint32_t>(q);
    cpu.edx = static_cast<uint32_t>(q >> 32);
    ret(16);
}

// void exit(int code): runs the exit handlers and ends the process with code.
GUEST_FUNCTION(CrtExit, 0xFE100054) {
    const int code = static_cast<int>(stack_arg32(0));
    run_exit_hooks("exit");
    g_kernel_host.exit_process(code);
}
