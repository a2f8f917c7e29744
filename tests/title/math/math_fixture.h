#pragma once
// Fixture of the math tests: a plain guest window with the title's math constants written at
// their guest addresses (values chosen here, the title's own are not needed), a synthetic
// square-root seed table and a guest stack; calls are made with tests/support/guest_calls.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/scoped_fake.h"

// x87 control words: precision control single, double (and extended, which the host models
// as double).
inline constexpr uint16_t kPcSingle = 0x007F;
inline constexpr uint16_t kPcDouble = 0x027F;
inline constexpr uint16_t kPcExtended = 0x037F;

// Guest addresses of scratch records the tests use.
inline constexpr GuestVa kRecA = 0x00400000, kRecB = 0x00400100, kRecC = 0x00400200, kRecD = 0x00400300,
                         kRecOut = 0x00400400, kRecOut2 = 0x00400500;

class MathTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Title constant helpers.
    static void set_k(GuestVa va, float v) { guest_store<float>(va, v); }
    static void set_kd(GuestVa va, double v) { guest_store<double>(va, v); }

    static void put_vec(GuestVa va, std::initializer_list<float> v);
    static float f(GuestVa va) { return guest_load<float>(va); }
    static uint32_t bits(GuestVa va) { return load32(va); }
    // The sixteen words of a Mat4 (or `count` words), and words written from va on.
    static std::vector<uint32_t> words(GuestVa va, unsigned count = 16) {
        std::vector<uint32_t> w(count);
        for (unsigned i = 0; i < count; ++i) w[i] = load32(va + 4 * i);
        return w;
    }
    static void put_words(GuestVa va, const std::vector<uint32_t>& w) {
        for (unsigned i = 0; i < w.size(); ++i) store32(va + 4 * i, w[i]);
    }

    static uint32_t fw(float v) { return f32_bits(v); }
};

// Writes the default title constants and the seed table (also used by the benchmark).
void math_fixture_write_constants();
