/*
 * Checks what the watchdog prints, when it fires and when it refuses to start. Firing ends the
 * whole process with exit code 3, so the first two tests run their bodies in a child and judge its
 * status and output. Each body installs its hooks and state before watchdog_start, then pauses
 * until the watchdog ends it. The last test stays in the test's own process, because nothing may
 * start there.
 */
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "host/core/cpu_context.h"
#include "app/host_config.h"
#include "app/watchdog.h"
#include "host/core/diagnostics.h"
#include "host/core/guest_memory.h"
#include "host/core/icall.h"
#include "host/platform/clock.h"
#include "tests/support/switches.h"
#include "tests/support/child_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/process_stop.h"
#include "tests/support/guest_window.h"

namespace {

// Gives registers, device words and stack distinct values, so that a swapped field shows up in the
// expected dump.
void watchdog_body() {
    test_guest_window();
    GuestWindowPresence w;
    w.ram_size = 64u << 20;
    w.nv2a = true;
    diag_windows_set(w);
    store32(0xFD800040, 0x100);
    store32(0xFD800044, 0x80);
    for (uint32_t i = 0; i < 4; ++i) store32(0xFD003240 + 4 * i, 0xA0 + i);
    store32(0x200000, 0x11);
    // Eight dwords are stored but four are dumped: the stack ends at 0x1F0000 + 0x10020 =
    // 0x200020, less 16 is 0x200010, so the last line is for 0x20000C.
    for (uint32_t i = 0; i < 8; ++i) store32(0x200000 + 4 * i, 0x1000 + i);
    WatchdogHooks hooks;
    hooks.missing_file_counts = [](uint32_t* high, uint32_t* low) { *high = 2, *low = 1; };
    hooks.wav_dump_close = [](uint32_t ms) {
        std::fprintf(stderr, "wav closed within %u\n", ms);
        return 1;
    };
    watchdog_set_hooks(hooks);
    // One record gives a count of 1 and fills the last of the sixteen places printed; the unused
    // ones show as zeros.
    icall_ring_record(0x00012340);
    cpu.eax = 1, cpu.ecx = 2, cpu.edx = 3, cpu.ebx = 4, cpu.esi = 5, cpu.edi = 6;
    cpu.esp = 0x200000;
    // Stack [0x1F0000, 0x200020): dwords up to stack end - 16 are dumped.
    if (!watchdog_start(1, 0x1F0000, 0x10020)) return;
    // pause() returns after a handled signal, hence the loop.
    for (;;) pause();
}

TEST(Watchdog, DumpsTheMainThreadAndEndsWithExitCodeThree) {
    // Set before the child is made, so that the watchdog there sees it.
    switch_set("ZUZAZE_PEEK", "0x200000");
    ChildResult r = run_in_child(watchdog_body, 20);
    EXPECT_TRUE(r.exited(3)) << r.status;
    EXPECT_EQ(LogCapture::texts_of(r.output),
              "[WATCHDOG] no exit after 1s; guest esp=0x00200000\n"
              "  regs: eax=00000001 ecx=00000002 edx=00000003 ebx=00000004 esi=00000005 edi=00000006\n"
              "  icalls so far: 1\n"
              "  recent ICALL targets: 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
              " 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00012340\n"
              "  peek: [00200000]=00001000\n"
              "  NV2A USER  PUT=00000100 GET=00000080\n"
              "  NV2A PFIFO PUT=000000A0 GET=000000A1 REF=000000A2 SUBR=000000A3\n"
              "    GS 00200000 00001000\n"
              "    GS 00200004 00001001\n"
              "    GS 00200008 00001002\n"
              "    GS 0020000C 00001003\n"
              "  [FILE] missing at watchdog: 2 high, 1 low\n"
              "wav closed within 500\n");
}

// A stop of the process (Ctrl+Z and fg, a debugger's pause) is no time the title had to end
// in: stopped for 1.5 s, the watchdog still lets the run go on for its three seconds of running
// time (it counted seconds of sleep, each of which a stop ended at once).
constexpr auto kStop = std::chrono::milliseconds(1500);
// Shared by the body and its hook; written before watchdog_start, so it is set by the time the
// hook runs.
std::chrono::steady_clock::time_point g_started;

void watchdog_across_a_stop() {
    WatchdogHooks hooks;
    hooks.wav_dump_close = [](uint32_t) {
        // The steady clock runs on while the process is stopped, so the stop is subtracted. Firing
        // at 4.5 s leaves 3 s and passes; a watchdog that counted the stop would fire at 3 s,
        // leaving 1.5 s, and print 0.
        const bool ran = std::chrono::steady_clock::now() - g_started - kStop >= std::chrono::seconds(3);
        std::fprintf(stderr, "ran its three seconds: %d\n", ran ? 1 : 0);
        return 1;
    };
    watchdog_set_hooks(hooks);
    // The stopper is made first: making a process can take seconds on a loaded machine.
    const ArmedStop stop(static_cast<int>(kStop.count()));
    g_started = std::chrono::steady_clock::now();
    if (!watchdog_start(3, 0, 0)) return;
    // Lets the watchdog get into its wait, so the stop lands in the middle of it.
    platform_sleep_ms(200);
    stop.fire();
    for (;;) pause();
}

TEST(Watchdog, AStopOfTheProcessIsNotCounted) {
    ChildResult r = run_in_child(watchdog_across_a_stop, 30);
    EXPECT_TRUE(r.exited(3)) << r.status << r.output;
    EXPECT_NE(r.output.find("[WATCHDOG] no exit after 3s"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ran its three seconds: 1\n"), std::string::npos) << r.output;
}

TEST(Watchdog, ZeroOrUnsetStartsNothing) {
    // The element type is spelled out because string literals and nullptr together do not let it
    // be deduced.
    for (const char* v : std::initializer_list<const char*>{"0", "", "x", nullptr}) {
        // Answers for this one switch and reports the others as unset, so the result does not
        // depend on the environment.
        const HostConfig c = host_config_from_switches([v](const char* name) -> const char* {
            return std::strcmp(name, "ZUZAZE_WATCHDOG_SECS") == 0 ? v : nullptr;
        });
        EXPECT_EQ(c.app.watchdog_secs, 0u) << (v ? v : "unset");
        EXPECT_FALSE(watchdog_start(c.app.watchdog_secs, 0, 0)) << (v ? v : "unset");
    }
}

}  // namespace
