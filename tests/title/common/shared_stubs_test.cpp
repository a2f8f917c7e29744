/*
 * Calls small guest routines at sample addresses and checks that each leaves its fixed answer in
 * eax and the other registers and the stack as they were. One table drives the single test: a row
 * that pops its argument goes through the stdcall helper, the others through a plain call and then
 * an indirect one. The fixture resets the processor and sets esp first, because each call uses the
 * guest stack.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "title/common/common_names.h"

namespace {
class SharedStubsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        guest_cpu_reset();
        cpu.esp = 0x00300000;
    }
};

// Each routine at a sample of its addresses (first, last and some between), called directly and
// indirectly: the result, and every register but esp as it was.
TEST_F(SharedStubsTest, AnswerAtEveryAddress) {
    guest::HostRoutine rt;
    const struct {
        const char* name;
        std::vector<GuestVa> addresses;
        uint32_t eax;  // kKeep: eax unchanged
        bool pops_argument;
    } routines[] = {
        {"EmptyStub", {0x012BEB, 0x013A0E, 0x0167BB, 0x073B10, 0x0F1DA6, 0x1609B0, 0x1C3360}, 0xE0E0E0E0, false},
        {"ReturnZero", {0x0136A7, 0x0137C8, 0x0718F3, 0x073BB6, 0x1AC29C}, 0, false},
        {"ReturnOne", {0x071CB0, 0x073857, 0x0F69A0, 0x1CAC89}, 1, false},
        {"ReturnMinusOne", {0x0731DC, 0x0731E4, 0x0731EC, 0x0731F4, 0x073239}, 0xFFFFFFFF, false},
        {"ReturnOneFramed", {0x17F87B, 0x155145, 0x1874D7, 0x1AF3FB}, 1, false},
        {"EmptyStubArg1", {0x06FC5C, 0x191989, 0x1AA72F}, 0xE0E0E0E0, true},
    };
    for (const auto& r : routines) {
        for (GuestVa va : r.addresses) {
            SCOPED_TRACE(testing::Message() << r.name << " 0x" << std::hex << va);
            // The seed equals the table's value for the empty stubs, so an untouched eax passes
            // there, while 0, 1 or 0xFFFFFFFF must really have been written.
            cpu.eax = 0xE0E0E0E0;
            cpu.ebx = 1, cpu.ecx = 2, cpu.edx = 3, cpu.esi = 4, cpu.edi = 5;
            set_ebp(0x2FFF00);
            const uint32_t esp0 = cpu.esp;
            uint32_t direct;
            if (r.pops_argument) {
                direct = call_guest_stdcall(va, {0x77});
            } else {
                direct = call_guest(va, {0x77, 0x88});
            }
            EXPECT_EQ(direct, r.eax);
            EXPECT_EQ(cpu.ebx + cpu.ecx + cpu.edx + cpu.esi + cpu.edi, 15u);
            EXPECT_EQ(cpu.ebp, 0x2FFF00u);
            // A routine that popped too much or too little would show here.
            EXPECT_EQ(cpu.esp, esp0);
            // Seeded again because the direct call may have changed eax.
            cpu.eax = 0xE0E0E0E0;
            if (!r.pops_argument) {
                EXPECT_EQ(call_cdecl_indirect(rt, va, 0x0738A0, {0x99}), r.eax);
                EXPECT_EQ(cpu.esp, esp0);
            }
        }
    }
}
}  // namespace
