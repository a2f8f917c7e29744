// What a stop of the process (Ctrl+Z and fg, a debugger's pause, a paused virtual machine) does
// to the host core's limits: each row runs in a child whose monotonic clock jumps ahead as a
// stop of a minute leaves it, past the row's limit. A limit counts only the time the host ran and
// looks at what it waits for once more before it gives up; the last rows are limits still used
// up by running time, which end as before.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "host/core/diagnostics.h"
#include "host/core/gpu_fence_wait.h"
#include "host/core/translated.h"
#include "host/platform/clock.h"
#include "host/platform/fault.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_window.h"
#include "tests/support/switches.h"
#include "tests/support/wait_until.h"

namespace {

constexpr uint64_t kMinuteNs = 60ull * 1000000000ull;
constexpr GuestVa kFence = 0x80001038;
std::atomic<int> g_looks{0};

uint32_t fence_now() { return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(guest_ptr(kFence))).load(); }
void fence_set(uint32_t v) { std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(guest_ptr(kFence))).store(v); }

bool fence_reached(void* target) {
    g_looks.fetch_add(1);
    return static_cast<int32_t>(fence_now() - *static_cast<uint32_t*>(target)) >= 0;
}

// The wait has looked at the fence `more` times since `from`.
void looked(int from, int more) {
    wait_until([&] { return g_looks.load() >= from + more; }, kEventLimit, "the GPU wait looking at its fence");
}

// The title's main thread waits for fence 0x16A with the limit given while drive() acts on
// another thread, as a stop and the GPU would.
void fence_wait(uint64_t limit_ms, void (*drive)()) {
    test_guest_window();
    fence_set(0x160);
    std::thread driver(drive);
    uint32_t target = 0x16A;
    gpu_wait_until(fence_reached, &target, kFence, target, limit_ms);
    driver.join();
    std::printf("the wait ended with the fence at %08X\n", fence_now());
}

// The chain's one link is set once the resolver has gone on after the stop.
void watch_across_a_stop() {
    test_guest_window();
    test_guest_clear(0x3F1000, 0x1000);  // the chain's link
    test_guest_clear(0x310000, 0x1000);  // the watched page
    fault_install();
    GuestWindowPresence w;
    w.ram_size = 64u << 20;
    diag_windows_set(w);
    switch_set("ZUZAZE_WATCH", "[0x3F1E80]+0x10");
    write_watch_init();
    const unsigned before = watch_resolver_rounds();
    wait_until([&] { return watch_resolver_rounds() >= before + 2; }, kEventLimit, "the chain resolver's rounds");
    platform_clock_jump_for_test(10 * kMinuteNs);  // past its five minutes
    const unsigned after = watch_resolver_rounds();
    wait_until([&] { return watch_resolver_rounds() >= after + 2; }, kEventLimit,
               "the chain resolver going on after the stop");
    store32(0x3F1E80, 0x00310000);
    wait_until(watch_armed, kEventLimit, "the watch arming after the stop");
}

struct StopRow {
    const char* what;
    void (*body)();
    int exit_code;
    const char* output;  // found in what the child wrote
};

const StopRow kRows[] = {
    // The title's main thread spends most of a frame in this wait: stopped there, it finds the
    // fence still short at its first look after the stop (the GPU's thread stood still too),
    // and the GPU reaches it a moment later.
    {"a stop in the middle of a wait uses none of its limit",
     [] {
         fence_wait(kGpuWaitLimitMs, [] {
             looked(0, 2);
             platform_clock_jump_for_test(kMinuteNs);
             looked(g_looks.load(), 1);
             fence_set(0x16B);
         });
     },
     0, "the wait ended with the fence at 0000016B"},
    // A stop shorter than the gap left out counts as running time; the wait still looks once
    // more after it finds its limit used up.
    {"a fence reached while a short stop used up the limit ends the wait",
     [] {
         fence_wait(300, [] {
             looked(0, 2);
             platform_clock_jump_for_test(kNotRunningGapNs * 9 / 10);
             fence_set(0x16A);
         });
     },
     0, "the wait ended with the fence at 0000016A"},
    {"the write watch's resolver goes on after a stop past its five minutes", watch_across_a_stop, 0,
     "WATCH: writes to the page of 0x00310010 are trapped"},
    {"a fence never reached is a stall after the limit's running time, a stop or not",
     [] {
         fence_wait(300, [] {
             looked(0, 2);
             platform_clock_jump_for_test(kMinuteNs);
         });
     },
     3, "[TL GPUWAIT] stalled word=80001038 completed=00000160 target=0000016A"},
    {"a fence never reached is a stall after the limit",
     [] { fence_wait(30, [] {}); }, 3, "[TL GPUWAIT] stalled word=80001038 completed=00000160 target=0000016A"},
};

TEST(AfterAStop, CoreLimitsCountTheTimeTheHostRanAndLookOnceMore) {
    for (const StopRow& row : kRows) {
        SCOPED_TRACE(row.what);
        const ChildResult r = run_in_child(row.body);
        EXPECT_TRUE(r.exited(row.exit_code)) << r.status << "\n" << r.output;
        EXPECT_NE(r.output.find(row.output), std::string::npos) << r.output;
    }
}

}  // namespace
