// The console libraries' calls of kernel exports by ordinal: the same bridge, argument pops and
// result as a call through the title's import table, for ordinals the title does not import.
#include <gtest/gtest.h>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/kernel/kernel_call.h"
#include "tests/kernel/kernel_fixture.h"
#include "title/common/guest_conventions.h"

namespace {

uint32_t call_export(KernelExport ordinal, std::initializer_list<uint32_t> args) {
    const uint32_t esp0 = cpu.esp;
    guest::push_args(args);
    kernel_call_export(ordinal, kernel_test::kReturnVa);
    EXPECT_EQ(cpu.esp, esp0) << "ordinal " << kernel_ordinal(ordinal) << " left the stack unbalanced";
    return cpu.eax;
}

TEST(KernelExportCall, RunsTheBridgeAndPopsItsArguments) {
    kernel_test::prepare_guest();
    EXPECT_EQ(call_export(KernelExport::RtlNtStatusToDosError, {0xC0000034}), 2u);  // not found
    EXPECT_EQ(call_export(KernelExport::RtlNtStatusToDosError, {0}), 0u);
    const GuestVa time = kernel_test::guest_scratch(8);
    call_export(KernelExport::KeQuerySystemTime, {time});  // 100-ns units since 1601
    EXPECT_GT(load64(time), 116444736000000000ull);
    EXPECT_EQ(cpu.kernel_call_return, kernel_test::kReturnVa);
}

TEST(KernelExportCall, AnOrdinalThatDoesNotExistReturnsZero) {
    kernel_test::prepare_guest();
    for (uint32_t ordinal : {0u, 379u, 0xFFFFFFFFu}) {
        cpu.eax = 7;
        EXPECT_EQ(call_export(static_cast<KernelExport>(ordinal), {}), 0u) << ordinal;
    }
}

}  // namespace
