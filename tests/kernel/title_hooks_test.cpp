/*
 * Exercises what the title gets back from its debug prints, port reads and writes and time-stamp
 * counter, and what the host reports for a time zone. Log text is checked between
 * log_capture_begin and log_capture_end, while lambdas put in the hook tables supply the vblank
 * count and the performance counter. The port and counter hooks remember earlier calls, so the
 * order of calls inside those tests is part of what they check.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "host/core/guest_memory.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/title_hooks.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/support/log_capture.h"

using namespace kernel_test;
using testing::HasSubstr;

namespace {
// The record is 8 bytes: a 16-bit length at 0, the same size again at 2 and the text's guest
// address at 4. The text gets no terminator, so a reader has only the length to stop by.
GuestVa counted_string(const std::string& s) {
    GuestVa text = guest_bytes(s.data(), static_cast<uint32_t>(s.size()));
    GuestVa rec = guest_scratch(8);
    store16(rec, static_cast<uint16_t>(s.size()));
    store16(rec + 2, static_cast<uint16_t>(s.size()));
    store32(rec + 4, text);
    return rec;
}
}  // namespace

TEST(TitleHooks, DebugServicePrintsCountedStrings) {
    log_capture_begin();
    guest_debug_service(1, counted_string("hello world"));
    guest_debug_service(1, counted_string("line\n"));
    // A null record prints nothing: the expected text runs straight on from "line" to the line for
    // service 3.
    guest_debug_service(1, 0);
    guest_debug_service(3, 0x1234);
    std::string err = log_capture_end();
    EXPECT_THAT(err, HasSubstr("INFO  [title] hello world\nINFO  [title] line\nINFO  [title] DebugService 3 (arg 0x00001234), ignored\n"));
    GuestVa rec = counted_string("abcdefgh");
    store16(rec, 5);  // the length counts, not a terminator
    log_capture_begin();
    guest_debug_service(1, rec);
    EXPECT_EQ(log_capture_end(), "INFO  [title] abcde\n");
}

TEST(TitleHooks, VblankStatusPortAndPortLog) {
    // Before the first vblank the status bit alternates; afterwards it follows the count.
    EXPECT_EQ(guest_port_in(0x80C0, 4), 32u);
    EXPECT_EQ(guest_port_in(0x80C0, 4), 0u);
    EXPECT_EQ(guest_port_in(0x80C0, 4), 32u);
    g_kernel_hooks.vblank_count = [] { return 6u; };
    // The even count 6 reads 0 and the odd count 7 reads 32.
    EXPECT_EQ(guest_port_in(0x80C0, 4), 0u);
    g_kernel_hooks.vblank_count = [] { return 7u; };
    EXPECT_EQ(guest_port_in(0x80C0, 4), 32u);

    log_capture_begin();
    EXPECT_EQ(guest_port_in(0x1F7, 1), 0u);
    guest_port_in(0x1F7, 1);
    guest_port_out(0x1F7, 0xAB, 2);
    // Repeating an access adds no line, so four accesses leave two, one for the read and one for
    // the write.
    guest_port_out(0x1F7, 0xAB, 2);
    EXPECT_EQ(log_capture_end(),
              "INFO  [kernel] [PORT] inb 0x01F7 -> 0 (not modelled)\nINFO  [kernel] [PORT] outw 0x01F7 = 0xAB (ignored)\n");

    // 32 entries in all; later ports are not reported.
    log_capture_begin();
    // The two entries for 0x1F7 already count towards the 32, which leaves room for 30 ports:
    // 0x100 + 29 = 0x11D is the last reported and 0x11E the first left out.
    for (uint16_t p = 0x100; p < 0x100 + 40; ++p) guest_port_in(p, 4);
    std::string err = log_capture_end();
    EXPECT_THAT(err, HasSubstr("ind 0x011D"));  // entry 31
    EXPECT_EQ(err.find("0x011E"), std::string::npos);
}

TEST(TitleHooks, TimeStampCounterRunsAt733MHzFromZero) {
    // Static, because a lambda without captures can only read a variable that outlives the call.
    static uint64_t counter = 5'000'000'000ull;
    g_kernel_host.perf_frequency = [] { return uint64_t{10'000'000}; };
    g_kernel_host.perf_counter = [] { return counter; };
    EXPECT_EQ(guest_rdtsc(), 0u);
    counter += 10'000'000;  // one second
    EXPECT_EQ(guest_rdtsc(), 733'333'333u);
    counter += 5'000'000;
    EXPECT_EQ(guest_rdtsc(), 733'333'333u + 366'666'666u);
    counter += 10'000'000ull * 86400 * 365;  // a year on: no overflow
    // The ticks gone by, about 3.15e14, times 733'333'333 would not fit in 64 bits, so multiplying
    // before dividing in plain 64-bit arithmetic would fail here.
    EXPECT_EQ(guest_rdtsc(), 733'333'333ull * (86400ull * 365 + 1) + 366'666'666u);
}

// The Linux time-zone facts: standard bias and the transition dates of the current year.
TEST(HostFacts, TimeZoneFromTheTzRules) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    HostTimeZone z = host_time_zone_linux();
    ASSERT_TRUE(z.ok);
    EXPECT_EQ(z.bias, -60);
    EXPECT_EQ(z.standard_bias, 0);
    EXPECT_EQ(z.daylight_bias, -60);
    // Month, week, weekday and hour: M3.5.0 is the last Sunday of March, at 2 because a rule
    // without a time means 02:00, and /3 gives October its hour.
    const uint8_t dl[4] = {3, 5, 0, 2}, st[4] = {10, 5, 0, 3};
    EXPECT_EQ(std::memcmp(z.daylight_date, dl, 4), 0);
    EXPECT_EQ(std::memcmp(z.standard_date, st, 4), 0);
    EXPECT_EQ(z.standard_name[0], u'C');
    EXPECT_EQ(std::u16string(z.daylight_name), u"CEST");

    setenv("TZ", "UTC0", 1);
    z = host_time_zone_linux();
    EXPECT_EQ(z.bias, 0);
    EXPECT_EQ(z.daylight_bias, 0);
    EXPECT_EQ(z.daylight_date[0], 0);
    // TZ belongs to the whole process, so it is taken out and read again before another test runs.
    unsetenv("TZ");
    tzset();
}
