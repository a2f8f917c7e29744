/*
 * Checks the kernel data objects laid out in guest memory by reading them back at fixed offsets
 * from kernel_data_base(). The first test gets them through install_imports and also checks the
 * addresses written into the import table. The second calls kernel_data_exports_init directly,
 * with a command line set beforehand, and follows the launch data pointer to its page.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/guest_memory.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "tests/support/switches.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/support/log_capture.h"

using namespace kernel_test;

namespace {
// A record is a 16-bit length, a 16-bit length counting the terminator, then the 32-bit address of
// the text: "QN0000000000" gives 12 and 13.
std::string record_text(GuestVa record) {
    uint16_t len = load16(record);
    EXPECT_EQ(load16(record + 2), len + 1);
    GuestVa text = load32(record + 4);
    EXPECT_EQ(load8(text + len), 0);
    return std::string(reinterpret_cast<const char*>(guest_ptr(text)), len);
}
}  // namespace

TEST(KernelData, AreaAtTheToolkitRegion) {
    // Set before the install so that the tick word at b + 0x20 has an exact value to compare.
    g_kernel_host.tick_ms = [] { return 123456u; };
    switch_unset("ZUZAZE_CMDLINE");
    log_capture_begin();
    EXPECT_TRUE(install_imports({156, 324, 16, 326, 41, 42, 357, 164}));
    log_capture_end();
    const GuestVa b = 0x740000;
    ASSERT_EQ(kernel_data_base(), b);

    // The import table points at the objects.
    const GuestVa expected[] = {b + 0x20, b + 0x10, b + 0x50, b + 0x60, b + 0x420, b + 0x460, b + 0x500, b + 0x30};
    // Slots follow the order of the ordinals passed above: slot 0 held 156 and now holds b + 0x20.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(load32(kTable + 4 * i), expected[i]) << i;

    EXPECT_EQ(load32(0x740020), 123456u);
    EXPECT_EQ(load16(b + 0x14), 5849);
    EXPECT_EQ(load8(b + 0x04), 0xA1);
    EXPECT_EQ(load8(b + 0x05), 0xB1);
    for (uint32_t off : {0x40u, 0x50u, 0x90u, 0xA0u, 0xB0u, 0xC0u}) EXPECT_EQ(load32(b + off), b + off) << off;
    EXPECT_EQ(load32(b + 0xD0), 10000u);
    EXPECT_EQ(load32(b + 0x4A0), 3u);
    // Both links of an empty list head point back at the head itself.
    EXPECT_EQ(load32(b + 0x528), b + 0x528);
    EXPECT_EQ(load32(b + 0x52C), b + 0x528);
    EXPECT_EQ(load32(b + 0x30), 0u) << "no launch data without a command line";
    EXPECT_EQ(record_text(b + 0x420), "HOLLOWPINE VIRTUAL HDD");
    EXPECT_EQ(record_text(b + 0x460), "QN0000000000");
    EXPECT_EQ(record_text(b + 0x60), "\\Device\\CdRom0\\default.xbe");
}

TEST(KernelData, LaunchPageHoldsTheCommandLine) {
    std::string line(5000, 'c');
    switch_set("ZUZAZE_CMDLINE", line.c_str());
    prepare_guest();
    log_capture_begin();
    kernel_data_exports_init();
    EXPECT_NE(log_capture_end().find("Launch data: type 3 at 0x"), std::string::npos);
    switch_unset("ZUZAZE_CMDLINE");
    GuestVa page = load32(kernel_data_base() + kKernelDataLaunchDataPage);
    ASSERT_NE(page, 0u);
    EXPECT_EQ(page % 4096, 0u);
    EXPECT_EQ(load32(page), 3u);
    EXPECT_EQ(load32(page + 4), 0x45410091u);
    // The text starts at 1024, leaving 3072 bytes: 3071 of the 5000 characters fit, the last at
    // 4094, and the terminator takes 4095.
    EXPECT_EQ(load8(page + 1024 + 3070), 'c');
    EXPECT_EQ(load8(page + 4095), 0);
}
