/*
 * Converts between calendar fields and a count of 100-ns ticks by way of a day number counted from
 * 1601-01-01, and adds small arithmetic and status-mapping helpers. The two host-side converters
 * hold the date arithmetic and are inverses of each other. The guest-facing wrappers check both
 * addresses first, work on a local copy of the fields, and write to guest memory only at the end.
 * No state is kept between calls.
 */
#include "host/kernel/rtl_time.h"

#include "host/core/guest_memory.h"
#include "host/kernel/rtl_guest.h"

namespace {

constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kMsPerDay = 86400000;

bool is_leap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Indexes the table with m - 1, so m must already be 1 to 12; time_fields_to_time tests the month
// earlier in its chain of conditions for that reason.
uint32_t days_in_month(uint32_t y, uint32_t m) {
    static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Days from 1601-01-01 to y-m-d (civil calendar arithmetic with March as the first month).
int64_t days_from_1601(int64_t y, uint32_t m, uint32_t d) {
    // January and February count as months 10 and 11 of the previous year, which puts the leap day
    // at the very end of a year. 1601-01-01 becomes year 1600, day 306, so era 4 gives 4 * 146097
    // + 306 - 584694 = 0.
    y -= m <= 2;
    int64_t era = y / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr int64_t kDays1601 = 584694;  // days from 0000-03-01 to 1601-01-01
    return era * 146097 + doe - kDays1601;
}

}  // namespace

bool time_fields_to_time(const TimeFields& f, uint64_t& time) {
    if (f.year < 1601 || f.year > 30827 || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > days_in_month(f.year, f.month) || f.hour > 23 || f.minute > 59 || f.second > 59 ||
        f.milliseconds > 999)
        return false;
    // The year check keeps the day count from being negative, so the cast is exact, and the last
    // allowed year still gives a time below 2^63 that time_to_time_fields accepts.
    uint64_t days = static_cast<uint64_t>(days_from_1601(f.year, f.month, f.day));
    uint64_t ms = days * kMsPerDay + ((f.hour * 60u + f.minute) * 60u + f.second) * 1000ull + f.milliseconds;
    time = ms * kTicksPerMs;
    return true;
}

bool time_to_time_fields(uint64_t time, TimeFields& f) {
    if (time >> 63) return false;
    uint64_t ms_total = time / kTicksPerMs;
    uint64_t days = ms_total / kMsPerDay;
    uint64_t ms = ms_total % kMsPerDay;
    f.weekday = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    // Civil date from a day count (inverse of days_from_1601).
    int64_t z = static_cast<int64_t>(days) + 584694;
    int64_t era = z / 146097;
    int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing by 365. Day 1460 is the leap day that
    // ends year 3: (1460 - 1) / 365 gives 3, where a plain division would give 4.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month number counted from March as 0; day 306 gives 1532 / 153 = 10, which the lines below
    // turn into January 1.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    int64_t y = yoe + era * 400 + (m <= 2);
    f.year = static_cast<uint16_t>(y);
    f.month = static_cast<uint16_t>(m);
    f.day = static_cast<uint16_t>(d);
    f.hour = static_cast<uint16_t>(ms / 3600000);
    f.minute = static_cast<uint16_t>(ms / 60000 % 60);
    f.second = static_cast<uint16_t>(ms / 1000 % 60);
    f.milliseconds = static_cast<uint16_t>(ms % 1000);
    return true;
}

uint32_t rtl_time_fields_to_time(GuestVa time_fields, GuestVa time) {
    if (time_fields == 0 || time == 0) return 0;
    if (!rtl::guest_range_ok(time_fields, sizeof(TimeFields)) || !rtl::guest_range_ok(time, 8)) return 0;
    TimeFields f;
    guest_read(time_fields, &f, sizeof f);
    uint64_t t;
    if (!time_fields_to_time(f, t)) return 0;
    store64(time, t);
    return 1;
}

void rtl_time_to_time_fields(GuestVa time, GuestVa time_fields) {
    if (time == 0 || time_fields == 0) return;
    if (!rtl::guest_range_ok(time, 8) || !rtl::guest_range_ok(time_fields, sizeof(TimeFields))) return;
    TimeFields f{};
    if (!time_to_time_fields(load64(time), f)) f = TimeFields{};
    guest_write(time_fields, &f, sizeof f);
}

uint64_t rtl_extended_integer_multiply(uint64_t multiplicand, uint32_t multiplier) {
    // The cast through int32_t extends the sign: 0xFFFFFFFF becomes -1, so 5 times it gives the
    // 64-bit pattern of -5.
    int64_t m = static_cast<int32_t>(multiplier);
    return multiplicand * static_cast<uint64_t>(m);  // the low 64 bits are the same signed or not
}

uint64_t rtl_extended_large_integer_divide(uint64_t dividend, uint32_t divisor, GuestVa remainder) {
    uint64_t q = divisor ? dividend / divisor : 0;
    // The remainder is smaller than the 32-bit divisor, so the narrowing loses nothing.
    uint32_t r = divisor ? static_cast<uint32_t>(dividend % divisor) : 0;
    if (remainder != 0 && rtl::guest_range_ok(remainder, 4)) store32(remainder, r);
    return q;
}

uint32_t rtl_ulong_byte_swap(uint32_t source) { return __builtin_bswap32(source); }
uint32_t rtl_ushort_byte_swap(uint32_t source) { return __builtin_bswap16(static_cast<uint16_t>(source)); }

uint32_t rtl_nt_status_to_dos_error(uint32_t status) {
    switch (status) {
    case 0x00000000: case 0x00000104: return 0;
    case 0x00000102: return 1460;  // time-out
    case 0x00000103: return 997;   // pending
    case 0x80000005: return 234;   // buffer overflow: more data
    case 0x80000006: return 18;    // no more files
    case 0xC0000008: return 6;     // invalid handle
    case 0xC000000D: return 87;    // invalid parameter
    case 0xC0000011: return 38;    // end of file
    case 0xC0000017: return 8;     // no memory
    case 0xC0000018: return 487;   // conflicting addresses
    case 0xC0000022: return 5;     // access denied
    case 0xC0000023: return 122;   // buffer too small
    case 0xC0000034: return 2;     // name not found
    case 0xC0000035: return 183;   // name collision
    case 0xC000003A: return 3;     // path not found
    case 0xC00000BB: return 50;    // not supported
    default: return 317;           // no message for this status
    }
}
