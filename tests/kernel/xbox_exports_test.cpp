/*
 * Calls kernel exports by ordinal through call_ordinal, with arguments and results in guest
 * memory, and compares the returned status and the written bytes with fixed values. The time
 * settings go through query, which puts a marker in its two output words first, so that an output
 * left alone can be told from a written one. Tests that read the zone replace the host's time_zone
 * hook before their first query, so the results do not follow the machine they run on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/core/guest_memory.h"
#include "host/kernel/exports_xbox.h"
#include "host/kernel/kernel_hooks.h"
#include "tests/kernel/kernel_fixture.h"

using namespace kernel_test;

namespace {

// A host at UTC+1 with daylight time, as the settings see it.
HostTimeZone central_europe() {
    HostTimeZone z;
    z.ok = true;
    // Bias is the number of minutes added to local time to reach UTC, so UTC+1 gives -60; the
    // daylight bias comes on top of it.
    z.bias = -60;
    z.standard_bias = 0;
    z.daylight_bias = -60;
    // Read back as one little-endian word, the standard date is 0x0300050A, which the settings
    // tests expect at index 3.
    const uint8_t std_date[4] = {10, 5, 0, 3}, dl_date[4] = {3, 5, 0, 2};
    std::memcpy(z.standard_date, std_date, 4);
    std::memcpy(z.daylight_date, dl_date, 4);
    std::u16string s = u"W. Europe Standard Time", d = u"W. Europe Daylight Time";
    std::memcpy(z.standard_name, s.c_str(), 2 * (s.size() + 1));
    std::memcpy(z.daylight_name, d.c_str(), 2 * (d.size() + 1));
    return z;
}

struct Query {
    uint32_t status, type, result_length;
};
Query query(uint32_t index, GuestVa value, uint32_t length) {
    GuestVa out = guest_scratch(8);
    store32(out, 0xEEEEEEEE);
    store32(out + 4, 0xEEEEEEEE);
    CallResult r = call_ordinal(24, {index, out, value, length, out + 4});
    EXPECT_TRUE(r.balanced());
    return {r.eax, load32(out), load32(out + 4)};
}

}  // namespace

// A stack and the import table of its own, whatever a test before left.
class XboxExports : public ::testing::Test {
protected:
    void SetUp() override { install_all_imports(); }
};

TEST_F(XboxExports, ZoneNamesKeepFourPrintableCharacters) {
    struct Case {
        const char16_t* name;
        uint8_t bytes[4];
    } cases[] = {
        {u"W. Europe", {'W', '.', ' ', 'E'}},
        {u"Z\u00FCrich", {'Z', '?', 'r', 'i'}},
        {u"AB", {'A', 'B', 0, 0}},
        {u"", {0, 0, 0, 0}},
        {u"\u0001\u007Fxy", {'?', '?', 'x', 'y'}},
    };
    // Characters outside printable ASCII become '?', and a short name is padded with zeros; the 9s
    // in out show that the padding is really written.
    for (const Case& c : cases) {
        uint8_t out[4] = {9, 9, 9, 9};
        xbox_zone_short_name(c.name, out);
        EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0);
    }
}

TEST_F(XboxExports, SettingsAnswerFromTheHostTimeZone) {
    g_kernel_host.time_zone = central_europe;
    GuestVa value = guest_scratch(128);

    Query q = query(0, value, 4);
    EXPECT_EQ(q.status, 0u);
    EXPECT_EQ(static_cast<int32_t>(load32(value)), -60);
    EXPECT_EQ(q.type, 4u);
    EXPECT_EQ(q.result_length, 4u);

    q = query(1, value, 4);
    EXPECT_EQ(q.type, 3u);
    EXPECT_EQ(std::memcmp(guest_ptr(value), "W. E", 4), 0);

    struct Case {
        uint32_t index, value;
    } dwords[] = {{5, 0}, {6, static_cast<uint32_t>(-60)}, {7, 1}, {18, 1}, {8, 0x400000}, {9, 0}, {17, 0},
                  {3, 0x0300050A}};
    for (const Case& c : dwords) {
        // A new fill per index, so a value left by the previous query cannot pass for an answer.
        store32(value, 0xCCCCCCCC);
        q = query(c.index, value, 4);
        EXPECT_EQ(q.status, 0u);
        EXPECT_EQ(load32(value), c.value) << c.index;
    }

    // Too short for a single value: success, nothing written.
    store32(value, 0xCCCCCCCC);
    q = query(0, value, 3);
    EXPECT_EQ(q.status, 0u);
    EXPECT_EQ(load32(value), 0xCCCCCCCCu);
    EXPECT_EQ(q.type, 0xEEEEEEEEu);

    EXPECT_EQ(call_ordinal(24, {0, 0, 0, 4, 0}).eax, 0xC000000Du) << "no value address";
}

TEST_F(XboxExports, SettingsBlockAndUnknownIndexes) {
    g_kernel_host.time_zone = central_europe;
    GuestVa value = guest_scratch(128);
    // 64 bytes cannot hold the 96-byte block: the call fails but still reports the size needed.
    Query q = query(0xFF, value, 64);
    EXPECT_EQ(q.status, 0xC0000023u);
    EXPECT_EQ(q.type, 3u);
    EXPECT_EQ(q.result_length, 96u);

    std::memset(guest_ptr(value), 0xCC, 128);
    // Four bytes more than the block: offsets 96 to 99 must be cleared and offset 100 must keep
    // its 0xCC.
    q = query(0xFF, value, 100);
    EXPECT_EQ(q.status, 0u);
    EXPECT_EQ(static_cast<int32_t>(load32(value + 4)), -60);
    EXPECT_EQ(std::memcmp(guest_ptr(value + 8), "W. EW. E", 8), 0);
    EXPECT_EQ(load32(value + 24), 0x0300050Au);
    EXPECT_EQ(load32(value + 48), 1u);
    EXPECT_EQ(load32(value + 52), 0x400000u);
    EXPECT_EQ(load32(value + 92), 1u);
    EXPECT_EQ(load32(value + 96), 0u) << "bytes past the block are zeroed";
    EXPECT_EQ(load8(value + 100), 0xCC);

    std::memset(guest_ptr(value), 0xCC, 16);
    q = query(0x13, value, 12);
    EXPECT_EQ(q.status, 0u);
    EXPECT_EQ(q.type, 4u);
    EXPECT_EQ(q.result_length, 12u);
    EXPECT_EQ(load32(value + 8), 0u);
    EXPECT_EQ(load32(value + 12), 0xCCCCCCCCu);

    EXPECT_EQ(call_ordinal(29, {0, 4, value, 4}).eax, 0u);
    // A block that would run past the end of guest RAM is refused.
    EXPECT_EQ(query(0xFF, 0x3FFFFF0, 96).status, 0xC0000005u);
}

TEST_F(XboxExports, SectionsCountReferencesAndSmallExports) {
    GuestVa header = guest_scratch(64);
    EXPECT_EQ(call_ordinal(327, {header}).eax, 0u);
    EXPECT_EQ(load32(header + 24), 1u);
    call_ordinal(328, {header});
    // The second release finds the count at 0 and must leave it there instead of wrapping to
    // 0xFFFFFFFF.
    call_ordinal(328, {header});
    EXPECT_EQ(load32(header + 24), 0u) << "never below zero";
    EXPECT_EQ(call_ordinal(327, {0}).eax, 0xC000000Du);

    GuestVa key = call_ordinal(321, {}).eax;
    ASSERT_NE(key, 0u);
    EXPECT_EQ(call_ordinal(321, {}).eax, key) << "allocated once";
    EXPECT_EQ(load32(key), 0u);

    EXPECT_EQ(call_ordinal(252, {0}).eax, 1u);
    EXPECT_TRUE(call_ordinal(253, {0, 0}).balanced());

    GuestVa src = guest_scratch(8), dst = guest_scratch(8);
    store32(src, 0x11223344);
    store32(src + 4, 0x55667788);
    // The count is in 16-bit units: three of them copy 0x11223344 and the low half of 0x55667788,
    // and offset 6 stays 0.
    EXPECT_TRUE(call_ordinal(330, {src, dst, 3}).balanced());
    EXPECT_EQ(load32(dst), 0x11223344u);
    EXPECT_EQ(load16(dst + 4), 0x7788u);
    EXPECT_EQ(load16(dst + 6), 0u);
    // A port range outside guest memory is not read.
    EXPECT_EQ(call_ordinal(331, {0xFFFFFFF0, dst, 8}).eax, 0u);
}
