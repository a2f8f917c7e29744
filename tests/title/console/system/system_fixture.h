#pragma once
// Fixture of the system-library tests: the C run-time fixture's window, heap and stack, plus
// the kernel's data area, its thread and file hooks, and Xbox paths over a temporary folder
// (the saves' "U:\" is <tmp>/save).
#include <string>

#include "host/kernel/kernel_exports.h"
#include "tests/support/library_fixture.h"
#include "tests/support/temp_folder.h"

class SyslibTest : public CrtTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls kernel export `ordinal` with stdcall arguments as the library does; returns eax.
    static uint32_t kernel(KernelExport ordinal, std::initializer_list<uint32_t> args);

    const TempFolder tmp_folder_{"syslib_test_"};
    std::string tmp_, save_;
};
