#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "host/core/translated.h"
#include "host/kernel/export_table.h"
#include "host/kernel/kernel_bridge.h"
#include "tests/support/guest_window.h"
#include "title/description/title_description.h"

// Each bridge takes from the guest stack exactly the bytes its ordinal's export takes; a
// transcription error here would corrupt the title's stack on every call.
TEST(ExportTable, EveryBridgeTakesItsOrdinalsArgumentBytes) {
    const KernelBridgeList& list = kernel_bridge_rows();
    ASSERT_GT(list.count, 0u);
    for (uint32_t i = 0; i < list.count; ++i) {
        const KernelBridgeRow& row = *list.rows[i];
        const char* name = kernel_export_name(row.ordinal);
        SCOPED_TRACE(testing::Message() << "ordinal " << row.ordinal << " " << (name ? name : "(unnamed)"));
        ASSERT_GE(row.ordinal, 1u);
        ASSERT_LE(row.ordinal, kKernelOrdinalLimit);
        EXPECT_EQ(static_cast<int32_t>(row.arg_bytes), stdcall_args_for_ordinal(row.ordinal));
        EXPECT_LT(kernel_data_export_offset(row.ordinal), 0) << "data exports take no bridge";
        EXPECT_EQ(bridge_for_ordinal(row.ordinal), row.bridge) << "a second row for the ordinal";
    }
    EXPECT_EQ(kernel_bridge_table_check(), 0u);
}

TEST(ExportTable, ArgumentBytesAndBridgeKinds) {
    struct Case {
        uint32_t ordinal;
        int32_t bytes;
    } cases[] = {
        {0, -1}, {379, -1}, {377, 8}, {200, 40}, {95, 4}, {42, 0}, {156, -1}, {367, -1},
        {8, 0}, {3, 24}, {340, 28}, {61, 36},
    };
    for (const Case& c : cases) EXPECT_EQ(stdcall_args_for_ordinal(c.ordinal), c.bytes) << c.ordinal;
    EXPECT_EQ(bridge_for_ordinal(42), nullptr);   // a data export despite its size of 0
    EXPECT_EQ(bridge_for_ordinal(367), nullptr);
    EXPECT_EQ(bridge_for_ordinal(379), nullptr);
    EXPECT_NE(bridge_for_ordinal(8), nullptr);
    // Ordinals that share one routine are bridged to the same one.
    for (auto [a, b] : {std::pair{81u, 346u}, std::pair{75u, 76u}}) {
        EXPECT_NE(bridge_for_ordinal(a), nullptr) << a;
        EXPECT_EQ(bridge_for_ordinal(a), bridge_for_ordinal(b)) << a << " and " << b;
    }
    EXPECT_STREQ(kernel_export_name(49), "HalReturnToFirmware");
    EXPECT_STREQ(kernel_export_name(255), "PsCreateSystemThreadEx");
    EXPECT_EQ(kernel_export_name(370), nullptr);
}

TEST(ExportTable, DataExportsAndCensus) {
    uint32_t data = 0;
    for (uint32_t o = 0; o <= kKernelOrdinalLimit + 1; ++o) {
        if (kernel_data_export_offset(o) < 0) continue;
        ++data;
        EXPECT_EQ(bridge_for_ordinal(o), nullptr) << o;
    }
    EXPECT_EQ(data, 24u);
    EXPECT_EQ(kernel_data_export_offset(156), 0x20);
    EXPECT_EQ(kernel_data_export_offset(357), 0x500);

    // Every title import is known to the census except PsQueryStatistics.
    for (const uint32_t* o = kTitleImportOrdinals; *o; ++o) {
        if (*o == 256) EXPECT_EQ(kernel_export_for_ordinal(*o), nullptr);
        else EXPECT_NE(kernel_export_for_ordinal(*o), nullptr) << *o;
    }
    EXPECT_EQ(kernel_export_for_ordinal(365), nullptr);
}

namespace {
uint64_t g_seen_wide;
uint32_t g_seen_ecx;
bool g_seen_flag;
uint64_t wide(uint32_t a, uint64_t b, bool flag, Ecx c) {
    g_seen_wide = b;
    g_seen_ecx = c.value;
    g_seen_flag = flag;
    return (uint64_t{a} << 32) | 0x55;
}
bool answer(uint16_t v) { return v == 0x1234; }
void nothing(uint32_t) {}
}  // namespace

// The typed helper reads arguments in stdcall order, 64-bit ones as two dwords, register
// arguments from the context, and writes eax (edx:eax).
TEST(KernelBridge, TypedHelperReadsArgumentsAndWritesResults) {
    static_assert(kernel_bridge_bytes<wide> == 16);
    static_assert(kernel_bridge_bytes<answer> == 4);
    static_assert(kernel_bridge_bytes<nothing> == 4);

    test_guest_window();
    cpu.esp = 0x10;
    store32(0x10, 0xAABBCCDD);
    store64(0x14, 0x1122334455667788ull);
    store32(0x1C, 0xFFFFFF01);  // a BOOLEAN is its low byte
    cpu.ecx = 77;
    kernel_bridge<wide>();
    EXPECT_EQ(cpu.eax, 0x55u);
    EXPECT_EQ(cpu.edx, 0xAABBCCDDu);
    EXPECT_EQ(g_seen_wide, 0x1122334455667788ull);
    EXPECT_EQ(g_seen_ecx, 77u);
    EXPECT_TRUE(g_seen_flag);
    EXPECT_EQ(cpu.esp, 0x10u) << "a bridge never moves esp";

    store32(0x10, 0xFFFF1234);  // only the low 16 bits count
    kernel_bridge<answer>();
    EXPECT_EQ(cpu.eax, 1u);
    cpu.eax = 5;
    kernel_bridge<nothing>();
    EXPECT_EQ(cpu.eax, 0u);
}
