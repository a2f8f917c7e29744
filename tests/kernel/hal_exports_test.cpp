/*
 * Calls kernel exports by ordinal through call_ordinal and checks the value in eax, the words
 * written to guest scratch memory and whether the guest stack is balanced afterwards. Text an
 * export logs is read back between log_capture_begin and log_capture_end. Exports that end the
 * process run inside EXPECT_EXIT, in a child process, so registers and hooks changed there do not
 * reach the other tests. The display hooks are set in the test process itself and report through
 * globals.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/core/translated.h"
#include "host/kernel/exports_hal.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "tests/support/switches.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/support/log_capture.h"

using namespace kernel_test;
using testing::HasSubstr;

namespace {
// The hook lambdas below capture nothing, so what they receive has to land in globals.
GuestVa g_scanout;
uint32_t g_pitch;
int g_window_starts;
}  // namespace

TEST(HalExports, DisplayModeStartsTheWindowWithTheScanOut) {
    // Addresses from 1 to 0x3FFFFFF gain the 0x80000000 bit, so 0x00F00000 becomes 0x80F00000.
    // Zero and values from 0x04000000 up come back unchanged, which keeps an already translated
    // address from being changed twice.
    struct Case {
        uint32_t fb;
        GuestVa scanout;
    } cases[] = {{0x00F00000, 0x80F00000}, {1, 0x80000001}, {0x3FFFFFF, 0x83FFFFFF},
                 {0, 0},                   {0x04000000, 0x04000000}, {0x80F00000, 0x80F00000}};
    for (const Case& c : cases) EXPECT_EQ(av_frame_buffer_address(c.fb), c.scanout) << std::hex << c.fb;

    g_kernel_hooks.fb_set_scanout = [](GuestVa va, uint32_t pitch) { g_scanout = va, g_pitch = pitch; };
    g_kernel_hooks.fb_window_start = [] { ++g_window_starts; };
    log_capture_begin();
    // The log shows the raw fb argument, while the scan-out hook must receive the translated
    // address.
    CallResult r = call_ordinal(3, {0xFD000000, 0, 7, 0x12, 2560, 0x00F00000});
    EXPECT_THAT(log_capture_end(),
                HasSubstr("[AV] SetDisplayMode mode=0x00000007 format=0x00000012 pitch=2560 fb=0x00F00000"));
    EXPECT_TRUE(r.balanced());
    EXPECT_EQ(g_scanout, 0x80F00000u);
    EXPECT_EQ(g_pitch, 2560u);
    EXPECT_EQ(g_window_starts, 1);

    // The encoder reports the mode back, and option 2 replaces it.
    GuestVa out = guest_scratch(4);
    // The second argument selects the option, the third is its parameter and the fourth is where
    // the answer goes. The 7 expected here is the mode set by ordinal 3 above, so the order of the
    // calls matters.
    call_ordinal(2, {0, 1, 0, out});
    EXPECT_EQ(load32(out), 7u);
    // Setting a mode also writes the result word, as 0; the next call reads the 5 back.
    call_ordinal(2, {0, 2, 5, out});
    EXPECT_EQ(load32(out), 0u);
    call_ordinal(2, {0, 1, 0, out});
    EXPECT_EQ(load32(out), 5u);
    struct Option {
        uint32_t option, value;
    } options[] = {{6, 0x400104}, {8, 4}, {9, 0x57}, {14, 0x57}, {12, 0}, {0x33, 0}};
    for (const Option& o : options) {
        // Filled with ones so that an expected 0, as for options 12 and 0x33, proves the export
        // wrote the word.
        store32(out, 0xFFFFFFFF);
        EXPECT_TRUE(call_ordinal(2, {0, o.option, 0, out}).balanced());
        EXPECT_EQ(load32(out), o.value) << o.option;
    }
    EXPECT_EQ(call_ordinal(2, {0, 6, 0, 0}).eax, 0u) << "no result address";
}

TEST(HalExports, SmbusAndTrayAnswers) {
    GuestVa value = guest_scratch(4);
    // A pair may answer 0, such as device 0x20 with command 0x7F, and the call still succeeds with
    // eax 0.
    struct Case {
        uint32_t device, command, value;
    } cases[] = {{0x20, 0x01, 0x50}, {0x20, 0x03, 0x60}, {0x20, 0x09, 40}, {0x120, 0x10, 50},
                 {0x20, 0x7F, 0},    {0x98, 0x00, 35},  {0x98, 0x01, 40}, {0x98, 0x05, 30},
                 {0xD4, 0x01, 0},    {0x54, 0x01, 0}};
    for (const Case& c : cases) {
        store32(value, 0xFFFFFFFF);
        CallResult r = call_ordinal(45, {c.device, c.command, 0, value});
        EXPECT_EQ(r.eax, 0u);
        EXPECT_TRUE(r.balanced());
        EXPECT_EQ(load32(value), c.value) << std::hex << c.device << " " << c.command;
    }
    // A null result address is an invalid parameter here, unlike ordinal 2 above, which returns 0
    // for it.
    EXPECT_EQ(call_ordinal(45, {0x20, 0x01, 0, 0}).eax, 0xC000000Du);

    GuestVa state = guest_scratch(8);
    // The 9 must be overwritten: both words are outputs.
    store32(state + 4, 9);
    EXPECT_EQ(call_ordinal(9, {state, state + 4}).eax, 0u);
    EXPECT_EQ(load32(state), 16u);
    EXPECT_EQ(load32(state + 4), 0u);

    GuestVa pci = guest_scratch(8);
    store32(pci, 0x12345678);
    store32(pci + 4, 0x9ABCDEF0);
    call_ordinal(46, {0, 1, 0, pci, 4, 1});  // a write changes nothing
    EXPECT_EQ(load32(pci), 0x12345678u);
    // With 0 as the last argument the call reads. Four bytes come back as zero and the next word
    // keeps its value, so the length bounds what is written.
    EXPECT_TRUE(call_ordinal(46, {0, 1, 0, pci, 4, 0}).balanced());
    EXPECT_EQ(load32(pci), 0u);
    EXPECT_EQ(load32(pci + 4), 0x9ABCDEF0u);

    // HalGetInterruptVector: the level is the vector; the IRQL only when asked for.
    GuestVa irql = guest_scratch(4);
    store32(irql, 0xFFFFFFFF);
    EXPECT_EQ(call_ordinal(44, {0x103, irql}).eax, 0x103u);
    // Only one byte is stored: vector 0x103 leaves 0x03 in the low byte and the other three stay
    // 0xFF.
    EXPECT_EQ(load32(irql), 0xFFFFFF03u);
    EXPECT_EQ(call_ordinal(44, {3, 0}).eax, 3u);
}

TEST(HalExports, ReturnToFirmwareReportsAndExitsWithZero) {
    // Pushing the argument 2 moves esp from 0x3FFFFFC to 0x3FFFFF8. Just two words remain before
    // guest RAM ends at 0x4000000, so the stack dump must stop after two lines, the first holding
    // that argument.
    EXPECT_EXIT(
        {
            install_all_imports();
            cpu.esp = 0x3FFFFF8 + 4 * 1;  // the bridge sees esp after its own argument was pushed
            call_ordinal(49, {2});
        },
        testing::ExitedWithCode(0),
        "no launch data page set(.|\n)*exit requested, guest esp=0x03FFFFF8:\n[^\n]*\\[kernel\\]     GS 03FFFFF8 00000002\n"
        "[^\n]*\\[kernel\\]     GS 03FFFFFC [0-9A-F]{8}\n[^\n]*\\[kernel\\] HalReturnToFirmware: routine=2 - title is exiting(.|\n)*"
        "\\[EXIT\\] HalReturnToFirmware routine=2");
}

TEST(HalExports, ReturnToFirmwareWaitsAtMostOneMinuteForTheMovie) {
    // The movie hook never reports an end, so only the time limit can finish the wait. The sleep
    // hook adds up the milliseconds instead of sleeping, which lets the minute pass at once. The
    // summary must be printed before the wait message.
    EXPECT_EXIT(
        {
            static uint32_t slept = 0;
            g_kernel_hooks.movie_is_playing = [] { return true; };
            g_kernel_host.sleep_ms = [](uint32_t ms) { slept += ms; };
            g_kernel_hooks.missing_file_summary = [](const char* reason) {
                // EXPECT_EXIT matches its pattern against stderr, so the hook has to write there.
                std::fprintf(stderr, "summary for %s\n", reason);
            };
            call_ordinal(49, {0});
        },
        testing::ExitedWithCode(0), "summary for firmware\n[^\n]*\\[kernel\\] waited 60000ms for the video to finish");
}

TEST(HalExports, ShutdownExitsWithZero) {
    EXPECT_EXIT(call_ordinal(360, {}), testing::ExitedWithCode(0), "\\[EXIT\\] HalInitiateShutdown");
}

TEST(DebugExports, PrintsBugChecksAndHostOrdinals) {
    install_all_imports();
    // DbgPrint is variadic: the caller removes its arguments; at most 512 bytes are printed.
    GuestVa text = guest_string(std::string(600, 'x'));
    log_capture_begin();
    CallResult r = call_ordinal(8, {text, 1, 2}, /*cdecl=*/true);
    std::string err = log_capture_end();
    EXPECT_TRUE(r.balanced());
    // The text has no newline of its own, so the one after the 512th character is added by the
    // export.
    EXPECT_THAT(err, HasSubstr(std::string(512, 'x') + "\n"));
    EXPECT_EQ(err.find(std::string(513, 'x')), std::string::npos);

    log_capture_begin();
    r = call_ordinal(95, {0xDEAD});
    EXPECT_THAT(log_capture_end(), HasSubstr("*** KeBugCheck: code=0x0000DEAD ***"));
    EXPECT_TRUE(r.balanced());
    EXPECT_EQ(r.kernel_call_return, kReturnVa) << "the title goes on after a bug check";
    EXPECT_TRUE(call_ordinal(96, {1, 2, 3, 4, 5}).balanced());

    EXPECT_EQ(call_ordinal(89, {}).eax, 1u);
    EXPECT_EQ(call_ordinal(162, {}).eax, kernel_data_base() + 0x500);
    EXPECT_EQ(call_ordinal(376, {}).eax, 0x10000u);
    EXPECT_EQ(call_ordinal(378, {0xABC, 0}).eax, 0xABCu);
    CallResult block = call_ordinal(374, {100, 0});
    // Stops the test on a null block, which would pass the alignment check below.
    ASSERT_NE(block.eax, 0u);
    EXPECT_EQ(block.eax % 16, 0u);
    EXPECT_EQ(call_ordinal(374, {0, 0}).eax, 0u);
    EXPECT_TRUE(call_ordinal(375, {block.eax, 0}).balanced());
    // A shared stub whose export takes arguments pops them too.
    EXPECT_TRUE(call_ordinal(266, {1, 2, 3, 4, 5}).balanced());
}

TEST(DebugExports, DbgPrintIsSilentOnceTheBudgetIsSpent) {
    // This style runs the test binary anew for the child, so log calls made by earlier tests are
    // not counted against the budget of 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call to ordinal 1 uses up the budget. The exit code carries both checks out of the
    // child: 0 needs the text to be absent and eax to be 0.
    EXPECT_EXIT(
        {
            switch_set("ZUZAZE_KERNEL_LOG_BUDGET", "1");
            GuestVa text = guest_string("visible?");
            call_ordinal(1, {});
            log_capture_begin();
            CallResult r = call_ordinal(8, {text}, true);
            bool silent = log_capture_end().find("visible?") == std::string::npos;
            std::_Exit(silent && r.eax == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Addresses the title should never pass are answered with an error, never followed.
TEST(KernelExports, UnmappedGuestAddressesAreRefused) {
    log_capture_begin();
    // Address 0x800 is not null but is unmapped, so the status is an access violation and not the
    // invalid parameter that null gets.
    EXPECT_EQ(call_ordinal(45, {0x20, 0x01, 0, 0x800}).eax, 0xC0000005u);
    EXPECT_EQ(call_ordinal(327, {0xF0000000}).eax, 0xC0000005u);
    EXPECT_TRUE(call_ordinal(9, {0xC0000000, 0x10}).balanced());
    // A string that runs to the end of guest RAM is read up to there.
    store8(0x3FFFFFE, 'o');
    // This is the last byte of guest RAM, so the string has no terminating zero and the read must
    // stop at the boundary.
    store8(0x3FFFFFF, 'k');
    call_ordinal(8, {0x3FFFFFE}, true);
    std::string err = log_capture_end();
    EXPECT_THAT(err, HasSubstr("INFO  [title] ok\n"));
    EXPECT_THAT(err, HasSubstr("HalReadSMBusValue: buffer 0x00000800 length 4 is not mapped guest memory"));
}
