#pragma once
// Fixture of the effect-system tests: the math fixture's constants with the effect code's own
// (values chosen here: 2,048 angle units a turn, draws scaled to about ±1, a percentage bound
// of 100, a sine table of 128 entries a quarter turn), both pools chained by InitEffectSystem
// with the free-list heads the title image gives them, empty effect lists and no current group.
// The engine's point transform, normalisation and length are host stand-ins at their addresses
// (a row-vector transform that reads a point before writing it; a zero vector normalises to
// zero). Groups and particles are built with the pool routines themselves.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/math/math_fixture.h"  // kPcSingle, kPcDouble
#include "title/effects/effects_names.h"

namespace effects_test {
inline constexpr GuestVa kStackTop = 0x00300000;
// Scratch records (templates, vectors, matrices) and the guest code addresses of test routines.
inline constexpr GuestVa kScratch = 0x00400000;
inline constexpr GuestVa kRoutines = 0x150000;
// The constants the fixture adds to the math fixture's.
inline constexpr GuestVa kAngleScale = 0x231A40, kDrawScale = 0x231A44, kRandScale = 0x231A48,
                         kPercentBound = 0x23122C, kSineDivisor = 0x231A4C;
inline constexpr GuestVa kAngleFactor1 = 0x2313F0, kAngleFactor2 = 0x2313EC, kHelixScale = 0x2313F4,
                         kHelixAxis = 0x264190;
// From the math fixture: the zero, the one (c1) and the full turn.
inline constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8, kTurn = 0x231220;

using Vec3 = std::array<float, 3>;

// x87 arithmetic results under a precision control: rounded to single or kept as doubles.
struct Fpu {
    bool single;
    double r(double v) const { return single ? static_cast<double>(static_cast<float>(v)) : v; }
    static double f(double v) { return static_cast<double>(static_cast<float>(v)); }  // a float store
};
}  // namespace effects_test

// Writes the math fixture's constants and the effect code's (also for benchmarks and fuzzing).
void effects_fixture_write_constants();

class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override;

    static void put_vec(GuestVa va, const effects_test::Vec3& v);
    static effects_test::Vec3 get_vec(GuestVa va);
    static float f(GuestVa va) { return guest_load<float>(va); }
    static uint32_t fw(float v) { return f32_bits(v); }
    // Sine table entry i as InitEffectSystem wrote it.
    static float table(uint32_t i) { return guest_load<float>(effects::kSineTable + 4 * i); }
    // The sine and cosine of an integer angle from the table, as SinCosInt gives them.
    static std::pair<float, float> sin_cos(uint32_t angle);

    // A group record from the pool with the given flags, linked into its list; its other fields
    // are cleared as the loaders clear them.
    static GuestVa new_group(uint32_t flags, uint32_t texture = 0);
    // `n` particles taken into `group` (made current) from a template whose first word is
    // `tag`, so a particle's +0 tells where it came from; the kind byte is `kind`.
    static void take(GuestVa group, uint32_t n, uint32_t tag = 0, uint8_t kind = 0);
    // The chain of a group, first particle first, and the free list.
    static std::vector<GuestVa> chain(GuestVa group);
    static std::vector<GuestVa> free_list();

    // A test routine at a guest code address, reached like a title routine (ScopedFake).
    GuestVa routine(std::function<void()> body);
    // A kind-function table with one entry per pair (young, old) of routines.
    static void put_kind_table(GuestVa table, std::initializer_list<std::array<GuestVa, 2>> entries);

    std::vector<std::unique_ptr<ScopedFake>> fakes;
    GuestVa next_routine = effects_test::kRoutines;
};
