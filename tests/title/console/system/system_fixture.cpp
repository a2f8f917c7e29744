/*
 * Wires the host kernel onto the C run-time fixture before each test: heap hooks and data area
 * first, then threads, and files last, once the temporary folders exist and the paths point to
 * them.
 */
#include "tests/title/console/system/system_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <iterator>

#include "host/core/guest_heap.h"
#include "host/kernel/file_io.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/xbox_paths.h"
#include "title/common/guest_conventions.h"

void SyslibTest::SetUp() {
    CrtTest::SetUp();
    g_kernel_hooks.heap_alloc = heap_alloc;
    g_kernel_hooks.heap_free = heap_free;
    kernel_data_set_toolkit_base(kDefaultToolkitBase);
    kernel_data_exports_init();
    kernel_threads_connect();
    tmp_ = tmp_folder_.path();
    save_ = tmp_ + "/save";
    std::filesystem::create_directories(tmp_ + "/game");
    std::filesystem::create_directories(save_);
    paths_reset_for_tests();
    init_paths((tmp_ + "/game").c_str(), save_.c_str());
    kernel_files_connect();
    cpu.fs_base = 0x4000;
}

void SyslibTest::TearDown() {
    paths_reset_for_tests();
}

// The export must pop its own arguments, so esp is compared with its value before the push. It is
// then restored even after a mismatch, which keeps one failure from shifting the stack under later
// calls.
uint32_t SyslibTest::kernel(KernelExport ordinal, std::initializer_list<uint32_t> args) {
    const uint32_t esp0 = cpu.esp;
    guest::push_args(args);
    kernel_call_export(ordinal, kTestReturn);
    EXPECT_EQ(cpu.esp, esp0) << "ordinal " << kernel_ordinal(ordinal);
    cpu.esp = esp0;
    return cpu.eax;
}
