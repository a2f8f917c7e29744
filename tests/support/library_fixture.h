#pragma once
// Fixture of the C run-time and system-library tests: a plain guest window, a guest heap over
// part of it, a guest stack, texts and records written at fixed scratch addresses. Calls are
// made as title code makes them (tests/support/guest_calls.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"

inline constexpr GuestVa kTextA = 0x00300000, kTextB = 0x00300400, kTextC = 0x00300800, kOut = 0x00301000,
                         kArgs = 0x00302000;
inline constexpr GuestVa kHeapStart = 0x01000000, kHeapEnd = 0x02000000;
inline constexpr GuestVa kStackTop = 0x00F00000;
// The end of the 64 MB of guest RAM: the mapped region that holds the scratch addresses.
inline constexpr GuestVa kRamEnd = 0x04000000;

class CrtTest : public ::testing::Test {
protected:
    void SetUp() override;

    static GuestVa put_text(GuestVa va, const std::string& s);
    static std::string text(GuestVa va);
    static uint32_t f64_lo(double x);
    static uint32_t f64_hi(double x);
};
