/*
 * Calls the title's system-library routines by guest address and checks the value returned and the
 * guest memory written. Tests first seed what the routine reads: words in the kernel's data area,
 * event handles or strings. kOut takes results, kArgs holds handle arrays or launch data, and
 * kTextA to kTextC hold strings, so later steps overwrite what earlier ones left there. The launch
 * that succeeds ends its process, so it runs in a child and is judged by its output.
 */
#include <cstring>

#include "host/core/guest_heap.h"
#include "host/kernel/kernel_data.h"
#include "tests/support/child_process.h"
#include "tests/title/console/system/system_fixture.h"
#include "title/console/system/system_names.h"
#include "tests/support/log_capture.h"

namespace {


TEST_F(SyslibTest, TickCountIsTheKernelsTick) {
    store32(kernel_data_base() + kKernelDataTickCount, 123456);
    EXPECT_EQ(call_guest_stdcall(gva::SysGetTickCount, {}), 123456u);
}

TEST_F(SyslibTest, MemoryStatusIsTheLibrarysRecordFromTheKernelStatistics) {
    // The non-zero fill proves that the zeros read below were written by the call. Forty bytes
    // cover the 32-byte record and the two words after it, where an overrun would show.
    std::memset(guest_ptr(kOut), 0xEE, 40);
    call_guest_stdcall(gva::SysGlobalMemoryStatus, {kOut});
    EXPECT_EQ(load32(kOut), 32u);
    EXPECT_EQ(load32(kOut + 4), 0u);
    EXPECT_EQ(load32(kOut + 8), 0x4000u * 4096);  // the console's 64 MB
    EXPECT_GT(load32(kOut + 12), 0u);
    EXPECT_LE(load32(kOut + 12), load32(kOut + 8));
    EXPECT_EQ(load32(kOut + 16), 0u);
    EXPECT_EQ(load32(kOut + 20), 0u);
    EXPECT_EQ(load32(kOut + 24), 0x7FFE0000u);
    EXPECT_EQ(load32(kOut + 32), 0xEEEEEEEEu);  // nothing past the 32 bytes
}

TEST_F(SyslibTest, DebugOutputGivesGuestLines) {
    log_capture_begin();
    call_guest_stdcall(gva::SysOutputDebugString, {put_text(kTextA, "hello")});
    call_guest_stdcall(gva::SysOutputDebugString, {put_text(kTextA, "line\n")});
    // Each call gives exactly one log line: "hello" gains the newline it lacks, and the one
    // already in "line\n" is not doubled.
    EXPECT_EQ(log_capture_end(), "INFO  [title] hello\nINFO  [title] line\n");
}

// The sound engine's wait: 56 events, time-out 0, the first signalled index or 0x102.
TEST_F(SyslibTest, WaitOverManyEventsAnswersTheFirstSignalled) {
    constexpr uint32_t kEvents = 56;
    for (uint32_t i = 0; i < kEvents; ++i) {
        // Manual reset keeps an event signalled after a wait has reported it, so the repeated
        // waits below change nothing by themselves.
        const uint32_t h = call_guest_stdcall(gva::SysCreateEvent, {0, 1, 0, 0});  // manual reset, clear
        ASSERT_NE(h, 0u) << i;
        store32(kArgs + 4 * i, h);
    }
    EXPECT_EQ(call_guest_stdcall(gva::SysWaitForMultipleObjects, {kEvents, kArgs, 0, 0}), 0x102u);
    // Event 40 is set before event 9, so the answer 9 shows that the lowest index wins and not the
    // earliest signal.
    kernel(KernelExport::NtSetEvent, {load32(kArgs + 4 * 40), 0});
    kernel(KernelExport::NtSetEvent, {load32(kArgs + 4 * 9), 0});
    EXPECT_EQ(call_guest_stdcall(gva::SysWaitForMultipleObjects, {kEvents, kArgs, 0, 0}), 9u);
    // Clearing 9 uncovers 40, which is still signalled. The second wait, with a time-out of 20,
    // must find it as well.
    EXPECT_EQ(call_guest_stdcall(gva::SysResetEvent, {load32(kArgs + 4 * 9)}), 1u);
    EXPECT_EQ(call_guest_stdcall(gva::SysWaitForMultipleObjects, {kEvents, kArgs, 0, 0}), 40u);
    EXPECT_EQ(call_guest_stdcall(gva::SysWaitForMultipleObjects, {kEvents, kArgs, 0, 20}), 40u);
    for (uint32_t i = 0; i < kEvents; ++i) kernel(KernelExport::NtClose, {load32(kArgs + 4 * i)});

    // An event that starts signalled, auto reset: one wait takes it.
    const uint32_t h = call_guest_stdcall(gva::SysCreateEvent, {0, 0, 1, 0});
    store32(kArgs, h);
    // This answer is index 0, not a status. Taking the signal clears the event, so the same wait
    // then times out with 0x102.
    EXPECT_EQ(call_guest_stdcall(gva::SysWaitForMultipleObjects, {1, kArgs, 0, 0}), 0u);
    EXPECT_EQ(call_guest_stdcall(gva::SysWaitForMultipleObjects, {1, kArgs, 0, 0}), 0x102u);
    kernel(KernelExport::NtClose, {h});
}

// A wait the kernel refuses answers WAIT_FAILED and leaves the reason as the last error, not the
// kernel's status (which a caller comparing against its object count would take for an index).
TEST_F(SyslibTest, ARefusedWaitAnswersWaitFailedWithTheLastError) {
    store32(kArgs, 0x7FFF0000u);  // no such handle
    EXPECT_EQ(call_guest_stdcall(gva::SysWaitForMultipleObjects, {1, kArgs, 0, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest_stdcall(gva::SysGetLastError, {}), 6u);  // ERROR_INVALID_HANDLE
}

TEST_F(SyslibTest, LibraryStrings) {
    put_text(kTextA, "U:\\");
    put_text(kTextB, "save");
    EXPECT_EQ(call_guest_stdcall(gva::SysStrCopy, {kOut, kTextA}), kOut);
    EXPECT_EQ(call_guest_stdcall(gva::SysStrAppend, {kOut, kTextB}), kOut);
    EXPECT_EQ(text(kOut), "U:\\save");
    put_text(kTextC, "%s-%d");
    // Being cdecl, this goes through call_guest, unlike its stdcall neighbours. The result 7 is
    // the length of "save-12" without its terminator.
    EXPECT_EQ(call_guest(gva::SysStrFormat, {kOut, kTextC, kTextB, 12}), 7u);  // cdecl
    EXPECT_EQ(text(kOut), "save-12");
}

TEST_F(SyslibTest, MemoryUnitNamesFailCleanly) {
    for (uint32_t letter : {'F', 'G', 'M', 'U'}) {
        // Preset to ones so that the zero 16-bit word read below proves the failing call still
        // wrote an empty name.
        store32(kOut, 0xFFFFFFFF);
        EXPECT_EQ(call_guest_stdcall(gva::SysGetMemoryUnitName, {letter, kOut, 32}), 1167u) << letter;
        EXPECT_EQ(load16(kOut), 0u);
    }
    // With a null buffer of length 0 the error must stay the same.
    EXPECT_EQ(call_guest_stdcall(gva::SysGetMemoryUnitName, {'F', 0, 0}), 1167u);
}

TEST_F(SyslibTest, LaunchQueryTellsAColdStartFromALaunch) {
    const GuestVa page_word = kernel_data_base() + kKernelDataLaunchDataPage;
    // A zero page word means that no launch data was left, which the query reports with a non-zero
    // result.
    store32(page_word, 0);
    EXPECT_NE(call_guest_stdcall(gva::SysLaunchQuery, {kOut, kArgs}), 0u);  // the logos play

    constexpr GuestVa kPage = 0x00310000;
    test_guest_clear(kPage, 4096);
    store32(kPage, 0);
    store32(kPage + 1024, 0x11223344);
    // Launch data starts 1024 bytes into the 4096-byte page and so spans 3072 bytes. Its last word
    // lies at 3068, and checking the first and last words shows that the whole block was copied.
    store32(kPage + 1024 + 3068, 0x55667788);
    store32(page_word, kPage);
    store32(kOut, 0xFFFFFFFF);
    EXPECT_EQ(call_guest_stdcall(gva::SysLaunchQuery, {kOut, kArgs}), 0u);
    EXPECT_EQ(load32(kOut), 0u);
    EXPECT_EQ(load32(kArgs), 0x11223344u);
    EXPECT_EQ(load32(kArgs + 3068), 0x55667788u);
}

TEST_F(SyslibTest, LaunchRefusesPathsOffTheDisc) {
    // A refusal returns a non-zero error to the caller, so the loop can go on. "D:demo.xbe" shows
    // that the drive letter is not enough without the backslash.
    for (const char* path : {"E:\\demo.xbe", "D:demo.xbe", "demo.xbe", ""})
        EXPECT_NE(call_guest_stdcall(gva::SysLaunch, {put_text(kTextA, path), kArgs}), 0u) << path;
}

// Runs in the child without the fixture, so it sets up the guest window, CPU, stack, heap and
// kernel data itself.
void launch_from_disc() {
    test_guest_window();
    guest_cpu_reset();
    cpu.esp = kStackTop;
    guest_heap().configure(kHeapStart, kHeapEnd, true);
    kernel_data_set_toolkit_base(kDefaultToolkitBase);
    store32(kernel_data_base() + kKernelDataLaunchDataPage, 0);
    store32(kArgs, 0xCAFE0001);
    std::strcpy(reinterpret_cast<char*>(guest_ptr(kTextA)), "D:\\default.xbe");
    // Arguments are pushed right to left, leaving the path on top, just above the return address
    // that the call pushes.
    push32(kArgs);
    push32(kTextA);
    call(gva::SysLaunch, 0x07F000);
    // Reached only if the launch comes back; the parent checks that this text is absent.
    std::puts("launch returned");
}

TEST(SyslibLaunch, ALaunchOnTheDiscWritesThePageAndEndsTheTitle) {
    const ChildResult r = run_in_child(launch_from_disc);
    EXPECT_TRUE(r.exited(0)) << r.output;
    EXPECT_NE(r.output.find("type=0 titleid=0x00000000 path='D:\\default.xbe'"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("launch data: CAFE0001"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("HalReturnToFirmware: routine=2"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("launch returned"), std::string::npos) << r.output;
}

// The console's language from the kernel's settings (the host answers English, 1); a setting
// that cannot be read (here: the value's stack slot outside mapped RAM) answers 0.
TEST_F(SyslibTest, LanguageIsTheKernelsSettingOrZero) {
    EXPECT_EQ(call_guest_stdcall(gva::SysGetLanguage, {}), 1u);
    // The test does not put esp back, so this has to stay its last guest call.
    cpu.esp = kRamEnd + 0x10000;
    EXPECT_EQ(call_guest_stdcall(gva::SysGetLanguage, {}), 0u);
}

}  // namespace
