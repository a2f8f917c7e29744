/*
 * Puts the guest memory, CPU, heap and stack in a known state before each test, and turns strings
 * and doubles into guest data.
 */
#include "tests/support/library_fixture.h"

#include <cstring>
#include <iterator>

#include "host/core/guest_heap.h"
#include "tests/support/guest_window.h"
#include "title/console/system/system_names.h"

void CrtTest::SetUp() {
    test_guest_window();
    guest_cpu_reset();
    cpu.esp = kStackTop;
    // Runs to 0x00304000, so kTextB, kTextC, kOut and kArgs start zeroed as well.
    test_guest_clear(kTextA, 0x4000);
    guest_heap().configure(kHeapStart, kHeapEnd, true);
    store32(kProcessHeapWordVa, kProcessHeapHandle);
}

GuestVa CrtTest::put_text(GuestVa va, const std::string& s) {
    guest_write(va, s.c_str(), s.size() + 1);
    return va;
}

std::string CrtTest::text(GuestVa va) { return std::string(reinterpret_cast<const char*>(guest_ptr(va))); }

// For 1.0 this gives 0 and f64_hi gives 0x3FF00000.
uint32_t CrtTest::f64_lo(double x) {
    uint64_t u;
    std::memcpy(&u, &x, 8);
    return static_cast<uint32_t>(u);
}
uint32_t CrtTest::f64_hi(double x) {
    uint64_t u;
    std::memcpy(&u, &x, 8);
    return static_cast<uint32_t>(u >> 32);
}

