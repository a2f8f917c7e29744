#pragma once
// Fixture of the math tests: a plain guest window with the title's math constants written at
// their guest addresses (values chosen here, the title's own are not needed), a synthetic
// square-root seed table, a guest stack, and calls made the way title code makes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"

// x87 control words: precision control single, double (and extended, which the host models
// as double).
inline constexpr uint16_t kPcSingle = 0x007F;
inline constexpr uint16_t kPcDouble = 0x027F;

// Guest addresses of scratch records the tests use.
inline constexpr GuestVa kRecA = 0x00400000, kRecB = 0x00400100, kRecC = 0x00400200, kRecD = 0x00400300,
                         kRecOut = 0x00400400, kRecOut2 = 0x00400500;

// The return address every test call pushes.
inline constexpr GuestVa kTestReturn = 0x00DEAD00;

class MathTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Title constant helpers.
    static void set_k(GuestVa va, float v) { guest_store<float>(va, v); }
    static void set_kd(GuestVa va, double v) { guest_store<double>(va, v); }

    static void put_vec(GuestVa va, std::initializer_list<float> v);
    static float f(GuestVa va) { return guest_load<float>(va); }
    static uint32_t bits(GuestVa va) { return load32(va); }

    // Pushes the argument words right to left and a return address, calls the routine at va
    // through the dispatch table and checks it returned with the stack balanced; removes the
    // arguments and returns eax.
    uint32_t call_guest(GuestVa va, std::initializer_list<uint32_t> args);
    // As call_guest for a routine with a float result: checks that exactly one value was
    // pushed on the x87 stack, pops and returns it.
    double call_guest_f(GuestVa va, std::initializer_list<uint32_t> args);
    // As call_guest for a routine that must leave the x87 stack as it found it.
    void call_guest_v(GuestVa va, std::initializer_list<uint32_t> args);

    // The argument words of the last call as the routine left them.
    uint32_t last_arg(unsigned n) const { return load32(last_args_ + 4 * n); }

    static uint32_t fw(float v) { return f32_bits(v); }

private:
    GuestVa last_args_ = 0;
};

// Writes the default title constants and the seed table (also used by the benchmark).
void math_fixture_write_constants();
