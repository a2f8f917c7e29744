/*
 * Fills guest memory with the constants and the square-root seed table for the math tests, and
 * resets the CPU state before each test. One free function writes the constants and the table and
 * sets no CPU field itself, so it also works without the fixture class. SetUp calls it first, then
 * clears the scratch records and sets the stack pointer, x87 top and precision. Because this runs
 * for each test, a constant changed in the cleared page does not carry over to the next one.
 */
#include "tests/title/math/math_fixture.h"

#include <cmath>

#include "tests/support/guest_window.h"

namespace {
constexpr GuestVa kStackTop = 0x00300000;
const double kPi = 3.14159265358979323846;

// Narrows to single, so pi or 1e-6 lands as the nearest float; a constant needed as a double has
// to bypass this helper.
void k(GuestVa va, double v) { guest_store<float>(va, static_cast<float>(v)); }
}  // namespace

void math_fixture_write_constants() {
    test_guest_window();
    test_guest_clear(0x231000, 0x1000);
    k(0x2311D8, 0.0);  // zero
    k(0x2311C8, 1.0);  // one
    k(0x23120C, 0.5);
    k(0x2311E4, 1e-6);
    k(0x2311DC, 2.0);
    // square root refinement
    k(0x231288, 3.0);
    k(0x231290, 0.0625);
    k(0x23128C, 12.0);
    // angles: half turn, quarter turns, full turn, admissible range
    k(0x2311F0, kPi / 2);
    k(0x231218, -kPi / 2);
    k(0x23121C, kPi);
    k(0x231220, 2 * kPi);
    k(0x231224, -kPi);
    k(0x231250, -1.0e5);
    k(0x231254, 1.0e5);
    k(0x231388, -1.5);
    k(0x23138C, 1.5);
    // cosine and sine Taylor coefficients
    const double cc[6] = {-1.0 / 2, 1.0 / 24, -1.0 / 720, 1.0 / 40320, -1.0 / 3628800, 1.0 / 479001600};
    const GuestVa ca[6] = {0x23135C, 0x231360, 0x231364, 0x231368, 0x23136C, 0x231370};
    const double sc[6] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800, 1.0 / 6227020800.0};
    const GuestVa sa[6] = {0x231294, 0x231374, 0x231378, 0x23137C, 0x231380, 0x231384};
    for (int i = 0; i < 6; ++i) {
        k(ca[i], cc[i]);
        k(sa[i], sc[i]);
    }
    k(0x231228, -1.0);
    // arc cosine: pi/2 + x P(x^2) with the arc sine series in the centre, chords outside
    const GuestVa poly[6] = {0x2312A8, 0x2312A4, 0x2312A0, 0x23129C, 0x231298, 0x231294};
    const double pc[6] = {-231.0 / 13312, -63.0 / 2816, -35.0 / 1152, -5.0 / 112, -3.0 / 40, -1.0 / 6};
    for (int i = 0; i < 6; ++i) k(poly[i], pc[i]);
    struct Piece {
        GuestVa lo_va, width, mult, base;
        double lo, hi;
    };
    const Piece pieces[8] = {
        {0x231228, 0x2312F0, 0x2312EC, 0x23121C, -1.0, -0.97}, {0x231300, 0x2312FC, 0x2312F8, 0x2312F4, -0.97, -0.9},
        {0x231310, 0x23130C, 0x231308, 0x231304, -0.9, -0.8},  {0x231320, 0x23131C, 0x231318, 0x231314, -0.8, -0.7},
        {0x2312E8, 0x2312E0, 0x2312DC, 0x2312D8, 0.7, 0.8},    {0x2312E4, 0x2312D0, 0x2312CC, 0x2312C8, 0.8, 0.9},
        {0x2312D4, 0x2312C0, 0x2312BC, 0x2312B8, 0.9, 0.97},   {0x2312C4, 0x2312B4, 0x2312B0, 0x2312AC, 0.97, 1.0},
    };
    // For the chord from 0.7 to 0.8 this stores about 0.7, width 0.1, change -0.152 and starting
    // value 0.795.
    for (const auto& pc_ : pieces) {
        // The first piece shares its start, -1, and its base, pi, with constants already stored
        // above.
        if (pc_.lo_va != 0x231228) k(pc_.lo_va, pc_.lo);
        k(pc_.width, pc_.hi - pc_.lo);
        k(pc_.mult, std::acos(pc_.hi) - std::acos(pc_.lo));
        if (pc_.base != 0x23121C) k(pc_.base, std::acos(pc_.lo));
    }
    // The loop stores an upper end only as part of a width, so the end of the fourth piece needs
    // its own store.
    k(0x231324, -0.7);
    // arc tangent series: c_k = 1/k for the powers 3, 5, ..., 27
    for (int power = 3; power <= 27; power += 2) k(0x231358 - 2 * (power - 3), 1.0 / power);
    k(0x231270, 0.0);
    k(0x231280, 4.0);
    k(0x231390, 3.0);
    k(0x231394, 5.0);
    k(0x23139C, -0.99999);
    k(0x2313A0, 0.99999);
    guest_store<double>(0x2313A8, 1e-12);
    guest_store<double>(0x231278, 0.0);

    // Seed table: entry i holds the mantissa bits 8-22 of the square root of the middle of its interval.
    for (uint32_t i = 0; i < 8192; ++i) {
        // Entries 0-4095 cover [0.5, 1) and 4096-8191 cover [1, 2).
        uint32_t e = 126 + (i >> 12);
        // The low 12 bits of i become the top mantissa bits, and 0x400 is half the 0x800 step.
        // Entry 4096 has x = 1 + 2^-13, whose root has mantissa 0x200, so 2 is stored.
        float x = f32_from_bits((e << 23) | ((i & 0xFFF) << 11) | 0x400);
        uint32_t s = f32_bits(std::sqrt(x));
        store16(0x244E80 + 2 * i, static_cast<uint16_t>((s >> 8) & 0x7FFF));
    }
}

void MathTest::SetUp() {
    math_fixture_write_constants();
    // One clear covers all the kRec records, which lie within 0x600 bytes of kRecA.
    test_guest_clear(kRecA, 0x1000);
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = kPcDouble;
}

void MathTest::put_vec(GuestVa va, std::initializer_list<float> v) {
    for (float x : v) {
        guest_store<float>(va, x);
        va += 4;
    }
}
