/*
 * Checks conversion between 64-bit times, counted in 100 ns units from 1601, and calendar fields,
 * and then 64-bit arithmetic, byte swaps and status mapping. The conversions are compared with the
 * host calendar and then reversed, so an error in either direction shows. The guest exports are
 * called with addresses in a small area that the fixture clears, and outputs are often preset to
 * tell a stored zero from an untouched value.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "host/core/guest_memory.h"
#include "host/kernel/rtl_guest.h"
#include "host/kernel/rtl_time.h"
#include "tests/support/guest_window.h"

namespace {

// The three places are 0x20 apart, enough for the 16 bytes of fields, and lie in the 0x100 bytes
// that SetUp clears.
constexpr GuestVa kFields = 0x40000, kTime = 0x40020, kRem = 0x40040;
constexpr uint64_t kEpochDelta = 11644473600ull;  // seconds from 1601 to 1970

class RtlTime : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        test_guest_clear(0x40000, 0x100);
    }
};

}  // namespace

// The host C library's UTC calendar is the reference: every 1,013th day from 1601 to 9999.
TEST_F(RtlTime, ConversionsAgreeWithTheHostCalendar) {
    for (int64_t day = 0; day < 3'000'000; day += 1013) {
        int64_t secs = day * 86400 + 45296;  // 12:34:56
        // Moves the count from 1601 to 1970; dates before 1970 become negative, which gmtime_r
        // accepts here.
        time_t unix_secs = static_cast<time_t>(secs - static_cast<int64_t>(kEpochDelta));
        std::tm tm{};
        ASSERT_NE(gmtime_r(&unix_secs, &tm), nullptr);
        if (tm.tm_year + 1900 > 9999) break;
        // One second is 10,000,000 units and one millisecond 10,000. Using whole milliseconds lets
        // the way back give exactly the same number.
        uint64_t time = static_cast<uint64_t>(secs) * 10'000'000 + 789 * 10'000;

        TimeFields f{};
        ASSERT_TRUE(time_to_time_fields(time, f));
        // The host counts years from 1900 and months from 0.
        EXPECT_EQ(f.year, tm.tm_year + 1900);
        EXPECT_EQ(f.month, tm.tm_mon + 1);
        EXPECT_EQ(f.day, tm.tm_mday);
        EXPECT_EQ(f.weekday, tm.tm_wday);
        EXPECT_EQ(f.hour, 12);
        EXPECT_EQ(f.second, 56);
        EXPECT_EQ(f.milliseconds, 789);

        uint64_t back = 0;
        ASSERT_TRUE(time_fields_to_time(f, back));
        ASSERT_EQ(back, time) << day;
    }
}

TEST_F(RtlTime, FieldValidation) {
    // Fields are listed as year, month, day, hour, minute, second, milliseconds, weekday. 2000
    // divides by 400 and has a 29 February; 1900 divides by 100 only and has none.
    struct Case {
        TimeFields f;
        bool ok;
    } cases[] = {
        {{1601, 1, 1, 0, 0, 0, 0, 0}, true},
        {{2000, 2, 29, 23, 59, 59, 999, 0}, true},
        {{1900, 2, 29, 0, 0, 0, 0, 0}, false},
        {{2024, 13, 1, 0, 0, 0, 0, 0}, false},
        {{2024, 4, 31, 0, 0, 0, 0, 0}, false},
        {{1600, 12, 31, 0, 0, 0, 0, 0}, false},
        {{2024, 1, 0, 0, 0, 0, 0, 0}, false},
        {{2024, 1, 1, 24, 0, 0, 0, 0}, false},
        {{2024, 1, 1, 0, 0, 0, 1000, 0}, false},
        {{2024, 1, 1, 0, 0, 0, 0, 9}, true},  // the weekday is not checked
    };
    for (const Case& c : cases) {
        uint64_t t;
        EXPECT_EQ(time_fields_to_time(c.f, t), c.ok) << c.f.year << "-" << c.f.month << "-" << c.f.day;
    }
}

TEST_F(RtlTime, GuestExports) {
    TimeFields f{1601, 1, 1, 0, 0, 0, 0, 0};
    guest_write(kFields, &f, sizeof f);
    // The first moment of 1601 converts to 0, so the preset shows that the zero was really stored.
    store64(kTime, 0x5555);
    EXPECT_EQ(rtl_time_fields_to_time(kFields, kTime), 1u);
    EXPECT_EQ(load64(kTime), 0u);

    f.month = 13;
    guest_write(kFields, &f, sizeof f);
    store64(kTime, 0x5555);
    EXPECT_EQ(rtl_time_fields_to_time(kFields, kTime), 0u);
    EXPECT_EQ(load64(kTime), 0x5555u);  // left alone

    store64(kTime, 116444736000000000ull);  // 1970-01-01, a Thursday
    rtl_time_to_time_fields(kTime, kFields);
    EXPECT_EQ(load16(kFields), 1970);
    // The weekday is the eighth 16-bit field, at offset 14, and counts from Sunday as 0.
    EXPECT_EQ(load16(kFields + 14), 4);

    store64(kTime, 0x8000000000000000ull);  // not convertible: all 16 bytes zeroed
    rtl_time_to_time_fields(kTime, kFields);
    EXPECT_EQ(load64(kFields), 0u);
    EXPECT_EQ(load64(kFields + 8), 0u);

    EXPECT_EQ(rtl_time_fields_to_time(0, kTime), 0u);
    rtl_time_to_time_fields(kTime, 0);  // nothing
}

TEST_F(RtlTime, Arithmetic) {
    // 3 * 0x55555555 is 0xFFFFFFFF, one short of 2^32, so the remainder is 1.
    EXPECT_EQ(rtl_extended_large_integer_divide(0x100000000ull, 3, kRem), 0x55555555u);
    EXPECT_EQ(load32(kRem), 1u);
    // Presetting 9 shows that division by zero clears the remainder as well as answering 0.
    store32(kRem, 9);
    EXPECT_EQ(rtl_extended_large_integer_divide(77, 0, kRem), 0u);
    EXPECT_EQ(load32(kRem), 0u);
    EXPECT_EQ(rtl_extended_large_integer_divide(0xFFFFFFFFFFFFFFFFull, 0x10, 0), 0x0FFFFFFFFFFFFFFFull);

    // The second factor is a signed 32-bit number. So 0x80000000 below is -2^31, and -2 times that
    // is 2^32.
    EXPECT_EQ(rtl_extended_integer_multiply(0x100000000ull, 0xFFFFFFFF), 0xFFFFFFFF00000000ull);  // times -1
    EXPECT_EQ(rtl_extended_integer_multiply(3, 7), 21u);
    EXPECT_EQ(rtl_extended_integer_multiply(uint64_t(-2), 0x80000000), 0x100000000ull);

    EXPECT_EQ(rtl_ulong_byte_swap(0x11223344), 0x44332211u);
    // Just the low 16 bits take part: 0x1122 is swapped and the upper half is dropped.
    EXPECT_EQ(rtl_ushort_byte_swap(0xAABB1122), 0x2211u);
}

TEST_F(RtlTime, StatusToErrorCode) {
    // The mapping is not one to one: 0 and 0x104 both give 0, and 0xC0000001 and 0x101 both give
    // 317.
    struct Case {
        uint32_t status, error;
    } cases[] = {{0, 0}, {0x104, 0}, {0x102, 1460}, {0x103, 997}, {0x80000005, 234}, {0x80000006, 18},
                 {0xC0000008, 6}, {0xC000000D, 87}, {0xC0000011, 38}, {0xC0000017, 8}, {0xC0000018, 487},
                 {0xC0000022, 5}, {0xC0000023, 122}, {0xC0000034, 2}, {0xC0000035, 183}, {0xC000003A, 3},
                 {0xC00000BB, 50}, {0xC0000001, 317}, {0x101, 317}};
    for (const Case& c : cases) EXPECT_EQ(rtl_nt_status_to_dos_error(c.status), c.error) << std::hex << c.status;
}
