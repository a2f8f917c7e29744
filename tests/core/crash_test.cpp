// Crash reports from real faults, each in a child process.
#include "host/core/crash_report.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/core/icall.h"
#include "host/devices/mmio_decode.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_window.h"

extern "C" __attribute__((noinline)) void crash_test_store(GuestVa va, uint32_t v) { store32(va, v); }

namespace {

constexpr GuestVa kStack = 0x00200000;
constexpr GuestVa kHole = 0x00400000;  // a no-access guest page

void prepare(const uint32_t* stack, int n) {
    test_guest_window();
    crash_handlers_install();
    crash_unhandled_install();
    g_code_range_lo = 0x10000;
    g_code_range_hi = 0x100000;
    mprotect(guest_ptr(kHole), 4096, PROT_NONE);
    // The stack page and the ring of indirect targets as a fresh process holds them.
    test_guest_clear(kStack, 0x1000);
    for (auto& t : g_icall_ring.targets) t.store(0);
    g_icall_ring.writes.store(0);
    for (int i = 0; i < n; ++i) store32(kStack + 4 * i, stack[i]);
    cpu.eax = 0x11, cpu.ecx = 0x22, cpu.edx = 0x33, cpu.ebx = 0x44, cpu.esi = 0x55, cpu.edi = 0x66;
    cpu.ebp = 0x77;
    cpu.esp = kStack;
}

void crash_with_return_addresses() {
    const uint32_t stack[] = {5, 0x00012345, 0, 0x00100000, 0x0002ABCD, 0x10000};
    prepare(stack, 6);
    crash_test_store(kHole + 0x10, 1);
}

TEST(CrashReport, WriteFaultGivesTheFullReportAndEndsTheProcess) {
    ChildResult r = run_in_child(crash_with_return_addresses);
    EXPECT_TRUE(r.killed_by(SIGSEGV)) << r.status;
    const std::string& o = r.output;
    const std::regex report(
        "\\[CRASH\\] Access violation at RIP=0x[0-9A-F]+, fault addr=0x[0-9A-F]+ \\(write\\)\n"
        "  Xbox regs: eax=0x00000011 ecx=0x00000022 edx=0x00000033 esp=0x00200000\n"
        "  Xbox regs: ebx=0x00000044 esi=0x00000055 edi=0x00000066\n"
        "  Xbox VA of fault: 0x00400010\n"
        // The faulting host function: the store itself where the compiler did not inline it.
        "  in (crash_test_store|\\S*guest_store\\S*)\\+0x[0-9A-F]+\n"
        "  guest stack \\(return addresses, innermost first\\):\n"
        "    \\[esp\\+4   \\] 0x00012345\n"
        "    \\[esp\\+16  \\] 0x0002ABCD\n"
        "  Native stack \\(first 8 return addrs\\):\n"
        "(    \\[\\d+\\] 0x[0-9A-F]+\n)+"
        "\\[CRASH\\] unhandled exception C0000005 at 0x[0-9a-f]+; the game is closing\n"
        "\\[TL CPU\\] eax=00000011 ecx=00000022 edx=00000033 ebx=00000044 esi=00000055 edi=00000066 "
        "esp=00200000 ebp=00000077\n$");
    EXPECT_TRUE(std::regex_search(o, report)) << o;
}

void crash_without_return_addresses() {
    const uint32_t stack[] = {1, 2, 3};
    prepare(stack, 3);
    icall_ring_record(0x00012340);
    crash_test_store(kHole, 1);
}

TEST(CrashReport, NoReturnAddressesGivesTheIndirectTargetsAndTheRawStack) {
    ChildResult r = run_in_child(crash_without_return_addresses);
    EXPECT_TRUE(r.killed_by(SIGSEGV)) << r.status;
    const std::string& o = r.output;
    EXPECT_NE(o.find("    (no return addresses in range)\n  recent ICALL targets: 00000000"), std::string::npos) << o;
    EXPECT_NE(o.find(" 00012340\n"), std::string::npos) << o;
    EXPECT_NE(o.find("    raw[esp+0   ] 0x00000001\n    raw[esp+4   ] 0x00000002\n"), std::string::npos) << o;
    EXPECT_NE(o.find("    raw[esp+76  ] 0x00000000\n  Native"), std::string::npos) << o;
}

// The guest stack itself is unreadable: the report must go on without faulting inside itself.
void crash_with_unreadable_guest_stack() {
    prepare(nullptr, 0);
    cpu.esp = kHole + 0x100;
    volatile uintptr_t null_page = 16;
    *reinterpret_cast<volatile uint8_t*>(null_page) = 1;  // a host null-page write
}

TEST(CrashReport, UnreadableGuestStackDoesNotCrashTheReport) {
    ChildResult r = run_in_child(crash_with_unreadable_guest_stack);
    EXPECT_TRUE(r.killed_by(SIGSEGV)) << r.status;
    EXPECT_NE(r.output.find("fault addr=0x10 (write)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(no return addresses in range)"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("raw[esp"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[TL CPU] "), std::string::npos) << r.output;
}

// A host address in the NV2A range is passed on without a report; only the last line remains.
// Not instrumented: a sanitizer's shadow check would fault first, at another address.
__attribute__((noinline, no_sanitize_address)) uint32_t raw_load(uintptr_t a) {
    return *reinterpret_cast<volatile uint32_t*>(a);
}
void crash_in_nv2a_range() {
    prepare(nullptr, 0);
    raw_load(0xFD000010);
}

TEST(CrashReport, Nv2aHostAddressIsNotReported) {
    ChildResult r = run_in_child(crash_in_nv2a_range);
    EXPECT_TRUE(r.killed_by(SIGSEGV)) << r.status;
    EXPECT_EQ(r.output.find("Access violation"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[CRASH] unhandled exception C0000005"), std::string::npos) << r.output;
}

// A device window that completes the access: no report, the program goes on.
uint64_t reg_read(void*, uint32_t, int) { return 0x1234; }
void reg_write(void*, uint32_t, uint64_t, int) {}
int device(ucontext_t* ctx, GuestVa va, bool, void*) {
    return mmio_decode_insn(ctx, va & 0xFFF, nullptr, reg_read, reg_write);
}
void access_device_window() {
    prepare(nullptr, 0);
    device_trap_register(kHole, 4096, device, nullptr);
    if (load32(kHole + 8) == 0x1234) std::printf("device answered\n");
}

TEST(CrashReport, DeviceWindowAccessIsCompletedWithoutReport) {
    ChildResult r = run_in_child(access_device_window);
    EXPECT_TRUE(r.exited(0)) << r.status;
    EXPECT_EQ(r.output, "device answered\n");
}

}  // namespace
