#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/core/translated.h"
#include "host/kernel/export_table.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "tests/support/switches.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/support/guest_window.h"
#include "tests/support/temp_folder.h"
#include "tests/support/log_capture.h"

using namespace kernel_test;
using testing::HasSubstr;

TEST(KernelThunk, SyntheticRangeSelectsSlots) {
    kernel_install_thunk_resolver();
    struct Case {
        GuestVa va;
        int32_t slot;  // -1: not a kernel thunk
    } cases[] = {
        {0xFE000000, 0}, {0xFE000001, 0}, {0xFE000004, 1}, {0xFE000000 + 4 * 377, 377},
        {0xFE000000 + 4 * 378, -1}, {0xFDFFFFFC, -1}, {0xFFFFFFFF, -1},
    };
    for (const Case& c : cases) {
        cpu.kernel_slot = -7;
        GuestFn fn = kernel_thunk_target(c.va);
        if (c.slot < 0) {
            EXPECT_EQ(fn, nullptr) << std::hex << c.va;
            EXPECT_EQ(cpu.kernel_slot, -7);
        } else {
            EXPECT_EQ(fn, kernel_call_dispatch) << std::hex << c.va;
            EXPECT_EQ(cpu.kernel_slot, c.slot);
        }
    }
}

TEST(KernelThunk, TableLocationFromTheLayout) {
    log_capture_begin();
    kernel_thunk_table_set(0x20000, 400);
    EXPECT_THAT(log_capture_end(),
                HasSubstr("XBE declares 400 thunk slots, clamping to 378"));
    GuestVa va = 0;
    uint32_t count = 0;
    kernel_thunk_table_info(&va, &count);
    EXPECT_EQ(va, 0x20000u);
    EXPECT_EQ(count, 378u);
    kernel_thunk_table_set(0x30000, 0);  // zero count keeps the old count
    kernel_thunk_table_set(0, 5);        // zero address changes nothing
    kernel_thunk_table_info(&va, &count);
    EXPECT_EQ(va, 0x30000u);
    EXPECT_EQ(count, 378u);
}

TEST(KernelThunk, RewriteMapsFunctionsDataAndExtraImports) {
    prepare_guest();
    test_guest_clear(kTable - 64, 64 + 64);
    store32(kTable - 4, 0x80000000u | 3);    // extra import just below the table
    store32(kTable - 8, 0x00001234);         // not an import: ignored
    store32(kTable - 12, 0x80000000u | 24);  // second extra import
    store32(kTable - 16, 0x80000000u | 324); // a data import below the table: its object
    store32(kTable + 0, 0x80000000u | 1);    // AvGetSavedDataAddress
    store32(kTable + 4, 0x80000000u | 156);  // KeTickCount (data)
    store32(kTable + 8, 0x00ABCDEF);         // no bit 31: untouched
    store32(kTable + 12, 0x80000000u | 9);   // HalReadSMCTrayState, two arguments
    kernel_thunk_table_set(kTable, 4);
    log_capture_begin();
    EXPECT_TRUE(kernel_thunk_bridge());
    std::string err = log_capture_end();

    EXPECT_EQ(load32(kTable + 0), 0xFE000000u);
    EXPECT_EQ(load32(kTable + 4), kernel_data_base() + 0x20);
    EXPECT_EQ(load32(kTable + 8), 0x00ABCDEFu);
    EXPECT_EQ(load32(kTable + 12), 0xFE000000u + 4 * 3);
    // Extra imports take slots count + k; slot count itself is never given out.
    EXPECT_EQ(load32(kTable - 4), 0xFE000000u + 4 * 5);
    EXPECT_EQ(load32(kTable - 8), 0x00001234u);
    EXPECT_EQ(load32(kTable - 12), 0xFE000000u + 4 * 7);
    EXPECT_EQ(load32(kTable - 16), kernel_data_base() + 0x10);
    EXPECT_EQ(kernel_slot_row(5).ordinal, 3u);
    EXPECT_EQ(kernel_slot_row(7).ordinal, 24u);
    EXPECT_EQ(kernel_slot_row(4).ordinal, 0u);
    EXPECT_EQ(kernel_slot_row(3).arg_bytes, 8u);
    EXPECT_THAT(err, HasSubstr("Kernel thunk bridge: resolving 4 entries at 0x0036B7C0"));
    EXPECT_THAT(err, HasSubstr("extra thunk at 0x0036B7BC: ordinal 3 (slot 5)"));
    EXPECT_THAT(err, HasSubstr("Kernel thunk bridge: 6/4 resolved (6 bridged, 0 stub)"));
}

TEST(KernelThunk, ImportWithNeitherBridgeNorSizeIsRefused) {
    log_capture_begin();
    EXPECT_FALSE(install_imports({1, 368, 2}));
    std::string err = log_capture_end();
    EXPECT_THAT(err, HasSubstr("refusing kernel import: ordinal 368 (slot 1)"));
    EXPECT_THAT(err, HasSubstr("cannot serve"));
    // Ordinals above the table are refused the same way.
    log_capture_begin();
    EXPECT_FALSE(install_imports({400}));
    log_capture_end();
    log_capture_begin();
    EXPECT_TRUE(install_imports({1, 2, 3}));
    log_capture_end();
}

// The path of every kernel call of the title: the import word, the indirect call, the
// dispatcher, the bridge, the popped arguments.
TEST(KernelCall, ImportCallReturnsResultAndBalancesTheStack) {
    CallResult set = call_ordinal(4, {0x00C0FFEE});  // AvSetSavedDataAddress
    EXPECT_EQ(set.eax, 0u);
    EXPECT_TRUE(set.balanced()) << std::hex << set.esp_after << " vs " << set.esp_before;
    EXPECT_EQ(set.kernel_call_return, kReturnVa);

    CallResult get = call_ordinal(1, {});  // AvGetSavedDataAddress
    EXPECT_EQ(get.eax, 0x00C0FFEEu);
    EXPECT_TRUE(get.balanced());

    // Six arguments popped by the dispatcher.
    CallResult mode = call_ordinal(3, {0, 0, 7, 0, 640 * 4, 0x00F00000});
    EXPECT_TRUE(mode.balanced());
    EXPECT_EQ(mode.kernel_call_return, kReturnVa);
}

TEST(KernelCall, MissingBridgeWarnsOnceAndPopsNothingWithoutASize) {
    log_capture_begin();
    install_imports({1, 369});
    log_capture_end();
    cpu.esp = kStackTop;
    log_capture_begin();
    CallResult r = call_slot(1, {});
    CallResult again = call_slot(1, {});
    std::string err = log_capture_end();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_TRUE(r.balanced());
    EXPECT_TRUE(again.balanced());
    size_t first = err.find("WARNING: no bridge for ordinal 369 (slot 1), returning 0");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(err.find("WARNING: no bridge", first + 1), std::string::npos);
    EXPECT_THAT(err, HasSubstr("ordinal 369 has no entry in stdcall_args_for_ordinal()"));
}

TEST(KernelCall, BadSlotPopsOnlyTheReturnAddress) {
    prepare_guest();
    push32(kReturnVa);
    GuestVa esp = cpu.esp;
    cpu.eax = 99;
    cpu.kernel_slot = 400;
    log_capture_begin();
    kernel_call_dispatch();
    EXPECT_THAT(log_capture_end(), HasSubstr("[kernel] bad slot 400"));
    EXPECT_EQ(cpu.esp, esp + 4);
    EXPECT_EQ(cpu.eax, 0u);
}

// The counters live for the process, so the calls run in a fresh one; its exit code is the
// number of summaries printed (or 100 + the failed check).
TEST(KernelCall, SummaryWaitsForTwoHundredCallsAndTwoSeconds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static uint32_t now = 1000;
            g_kernel_host.tick_ms = [] { return now; };
            install_all_imports();
            log_capture_begin();
            for (int i = 0; i < 200; ++i) {
                now += 50;  // 10 s pass within the first 200 calls
                call_ordinal(1, {});
            }
            if (log_capture_end().find("summary:") != std::string::npos) std::_Exit(101);
            log_capture_begin();
            for (int i = 0; i < 100; ++i) {
                now += 50;  // 5 s over 100 calls: summaries at most every 2 s
                if (i % 2) call_ordinal(1, {}); else call_ordinal(4, {0});
            }
            std::string later = log_capture_end();
            if (later.find("[kernel]   ordinal   1 x200\n") == std::string::npos ||
                later.find("[kernel]   ordinal   4 x1\n") == std::string::npos)
                std::_Exit(102);
            int summaries = 0;
            for (size_t p = later.find("summary:"); p != std::string::npos; p = later.find("summary:", p + 1))
                ++summaries;
            std::_Exit(summaries);
        },
        testing::ExitedWithCode(3), "");  // calls 201, 241 and 281
}

// Settings read once per process are tested in fresh processes.
TEST(KernelCall, TraceFollowsTheLogBudget) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* value;
        int32_t budget;
    } cases[] = {{"-5", 0}, {"0x10", 16}, {nullptr, 200}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                if (c.value) switch_set("ZUZAZE_KERNEL_LOG_BUDGET", c.value);
                else switch_unset("ZUZAZE_KERNEL_LOG_BUDGET");
                std::_Exit(kernel_log_budget() == c.budget ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << (c.value ? c.value : "unset");
    }
    // With a budget of 0 nothing is traced; with 16 the first call is.
    for (const char* value : {"-5", "0x10"}) {
        EXPECT_EXIT(
            {
                switch_set("ZUZAZE_KERNEL_LOG_BUDGET", value);
                install_all_imports();
                log_capture_begin();
                call_ordinal(1, {});
                bool traced = log_capture_end().find("#1: ordinal 1 (slot 0)") != std::string::npos;
                std::_Exit(traced == (value[0] == '0') ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << value;
    }
}

TEST(KernelCall, WatchedWordIsReportedAroundCalls) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            switch_set("ZUZAZE_KERNEL_WATCH", "0x00C00000");
            switch_set("ZUZAZE_KERNEL_WATCH_ALL", "1");
            prepare_guest();
            store32(0x00C00000, 0x11);
            call_ordinal(1, {});
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "KWATCH\\] 0x00C00000 = 00000011 before ordinal 1");
    EXPECT_EXIT(
        {
            switch_set("ZUZAZE_KERNEL_WATCH", "0x00C00010");
            prepare_guest();
            store32(0x00C00010, 0);
            // HalReadSMCTrayState writes 16 to the watched word.
            call_ordinal(9, {0x00C00010, 0});
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "ordinal 9 changed Xbox VA 0x00C00010: 00000000 -> 00000010");
}

TEST(KernelCall, GuestBufferCheck) {
    struct Case {
        GuestVa va;
        uint32_t length;
        bool ok;
    } cases[] = {
        {0, 0, true},                    // nothing to touch
        {0x800, 4, false},               // null pages
        {0, 4, false},
        {0x1000, 4, true},
        {0x3FFFFFC, 4, true},            // ends exactly at the end of RAM
        {0x3FFFFFC, 5, false},
        {0x83FFFFF0, 0x10, true},        // ends exactly at the end of the contiguous window
        {0x83FFFFF0, 0x11, false},
        {0x7FFFFFF0, 0x20, false},       // straddles into the window from below
        {0xFFFFFFF0, 0x20, false},       // would wrap in 32 bits
    };
    log_capture_begin();
    for (const Case& c : cases)
        EXPECT_EQ(guest_buffer_check(c.va, c.length, "Test"), c.ok) << std::hex << c.va << " " << c.length;
    std::string err = log_capture_end();
    // One line per caller name.
    EXPECT_THAT(err, HasSubstr("Test: buffer 0x00000800 length 4 is not mapped guest memory"));
    EXPECT_EQ(err.find("Test: buffer", err.find("Test: buffer") + 1), std::string::npos);
}

// The boot log: the census of the imports in the kernel channel of the log.
TEST(KernelInit, CensusOfTheImportsGoesToTheKernelLog) {
    LogCapture capture;
    prepare_guest();
    test_guest_clear(kTable, 16);
    store32(kTable + 0, 0x80000000u | 1);
    store32(kTable + 4, 0x80000000u | 256);  // PsQueryStatistics: not served
    store32(kTable + 8, 0x80000000u | 156);
    kernel_thunk_table_set(kTable, 3);
    kernel_init();
    kernel_shutdown();
    const std::string log = capture.file();
    EXPECT_THAT(log, HasSubstr("INFO  [kernel] [THUNK] === Xbox Kernel Replacement Layer initializing ==="));
    EXPECT_THAT(log, HasSubstr("Kernel version: 1.0.5849.1 (emulated)"));
    EXPECT_THAT(log, HasSubstr("ERROR [kernel] [THUNK] Unresolved kernel ordinal 256"));
    EXPECT_THAT(log, HasSubstr("Thunk table: 2/378 resolved, 1 unresolved"));
    EXPECT_THAT(log, HasSubstr("WARN  [kernel] [THUNK] WARNING: 1 kernel imports are unresolved - game may crash!"));
    EXPECT_THAT(log, HasSubstr("=== Xbox Kernel Replacement Layer shutting down ==="));
    EXPECT_EQ(g_kernel_thunk_target, &kernel_thunk_resolve);
}
