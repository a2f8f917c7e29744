/*
 * Prepares guest memory and the processor state for the effect tests and gives them helpers to
 * build and read effect groups. SetUp writes the constants first, resets the cpu, puts host
 * versions of three vector routines in place and ends by running the guest's InitEffectSystem on
 * prepared pool heads. The helpers then go through the guest's own pool routines and walk its
 * linked lists directly in memory.
 */
#include "tests/title/effects/effects_fixture.h"

#include <cmath>

#include "tests/support/guest_window.h"
#include "tests/title/math/math_fixture.h"
#include "title/engine/core/vector/eng_float.h"

GUEST_EXTERN(EngVec3Length, 0x1AFF4C)

using namespace effects;
using namespace effects_test;

void effects_fixture_write_constants() {
    math_fixture_write_constants();
    // A full turn is 2048 steps, so this factor turns radians into steps: half pi gives 512.
    guest_store<float>(kAngleScale, static_cast<float>(2048.0 / (2 * M_PI)));
    guest_store<float>(kDrawScale, 1.0f / 16384.0f);
    guest_store<float>(kRandScale, 1.0f / 32768.0f);
    guest_store<float>(kPercentBound, 100.0f);
    guest_store<float>(kSineDivisor, 128.0f);  // with 0.5 and pi: entry i is the sine of i pi / 256
    // The program commands' two random-angle factors and helix scale, the helix axis.
    guest_store<float>(kAngleFactor1, 0.5f);
    guest_store<float>(kAngleFactor2, 8.0f);
    guest_store<float>(kHelixScale, 2048.0f);
    for (uint32_t c = 0; c < 3; ++c) guest_store<float>(kHelixAxis + 4 * c, c == 1 ? 1.0f : 0.0f);
}

namespace {
// Works in double so that squaring and adding floats loses as little as possible before the result
// is rounded.
double length3(GuestVa v) {
    const double x = guest_load<float>(v), y = guest_load<float>(v + 4), z = guest_load<float>(v + 8);
    return std::sqrt(x * x + y * y + z * z);
}
}  // namespace

void EffectsTest::SetUp() {
    effects_fixture_write_constants();
    guest_cpu_reset();
    cpu.esp = kStackTop;
    // Arithmetic on the x87 stack depends on the control word, so it is set to the same precision
    // for each test.
    cpu.x87_control = kPcDouble;
    test_guest_clear(kScratch, 0x10000);
    // The image data the routines read: the emitter's case tables, the default kind functions.
    test_guest_clear(kShapeCases, 4 * (kShapeCount + kModeCount));
    test_guest_clear(kDefaultKindFuncs, 0x40);
    // The engine's vector routines (the real ones run through the vector module of an opened
    // engine).
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngTransformPoints, [] {
        const GuestVa out = load32(cpu.esp + 4), in = load32(cpu.esp + 8), m = load32(cpu.esp + 16);
        const uint32_t n = load32(cpu.esp + 12);
        for (uint32_t i = 0; i < n; ++i) {
            // The three inputs are read before the output is written, so a point may be
            // transformed in place. Rows start 16 bytes apart, and the fourth row is added as the
            // translation.
            const double x = guest_load<float>(in + 12 * i), y = guest_load<float>(in + 12 * i + 4),
                         z = guest_load<float>(in + 12 * i + 8);
            for (uint32_t c = 0; c < 3; ++c) {
                const double v = x * guest_load<float>(m + 4 * c) + y * guest_load<float>(m + 16 + 4 * c) +
                                 z * guest_load<float>(m + 32 + 4 * c) + guest_load<float>(m + 48 + 4 * c);
                guest_store<float>(out + 12 * i + 4 * c, static_cast<float>(v));
            }
        }
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngVec3Normalize, [] {
        const GuestVa out = load32(cpu.esp + 4), in = load32(cpu.esp + 8);
        const double len = length3(in);
        const double x = guest_load<float>(in), y = guest_load<float>(in + 4), z = guest_load<float>(in + 8);
        // A zero vector gives a zero result and length 0 instead of a division by zero.
        const double k = len > 0 ? 1.0 / len : 0.0;
        guest_store<float>(out, static_cast<float>(x * k));
        guest_store<float>(out + 4, static_cast<float>(y * k));
        guest_store<float>(out + 8, static_cast<float>(z * k));
        // The length goes back on the x87 stack, as a C function returns a float.
        fld(len);
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngVec3Length, [] {
        fld(length3(load32(cpu.esp + 4)));
        ret();
    }));
    // The pools as the title image leaves them: heads on the first records, no list, no group.
    store32(kChildFreeHead, kChildRecords);
    store32(kGroupFreeHead, kGroupRecords);
    for (GuestVa va : {kList0, kList1, kDefList, kCurrentGroup, kSeed}) store32(va, 0);
    // Runs last because it works on the heads and lists stored just above.
    call_guest_v(gva::InitEffectSystem, {});
}

void EffectsTest::put_vec(GuestVa va, const Vec3& v) {
    for (uint32_t c = 0; c < 3; ++c) guest_store<float>(va + 4 * c, v[c]);
}

Vec3 EffectsTest::get_vec(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }

// The record is cleared before its fields are set, since a reused one may hold old data, and
// linked only once its flags and texture are in place.
GuestVa EffectsTest::new_group(uint32_t flags, uint32_t texture) {
    const GuestVa g = call_guest(gva::TakeGroupObject, {kGroupBytes});
    EXPECT_NE(g, 0u);
    test_guest_clear(g, kGroupBytes);
    store16(g + kGroupFlags, static_cast<uint16_t>(flags));
    store32(g + kGroupTexture, texture);
    call_guest_v(gva::LinkEffectGroup, {g});
    return g;
}

// The group is passed through kCurrentGroup, not as an argument. The tag goes in the template's
// first word.
void EffectsTest::take(GuestVa group, uint32_t n, uint32_t tag, uint8_t kind) {
    const GuestVa tmpl = kScratch + 0xF000;
    test_guest_clear(tmpl, kChildBytes);
    store32(tmpl, tag);
    store32(kCurrentGroup, group);
    call_guest_v(gva::TakePoolObjects, {tmpl, kind, n});
}

// The size limit ends the walk after kChildCount + 1 records, so a list that loops gives an
// overlong result instead of hanging the test.
std::vector<GuestVa> EffectsTest::chain(GuestVa group) {
    std::vector<GuestVa> out;
    for (GuestVa c = load32(group + kGroupFirst); c != 0 && out.size() <= kChildCount; c = load32(c + kChildNext))
        out.push_back(c);
    return out;
}

std::vector<GuestVa> EffectsTest::free_list() {
    std::vector<GuestVa> out;
    for (GuestVa c = load32(kChildFreeHead); c != 0 && out.size() <= kChildCount; c = load32(c + kChildNext))
        out.push_back(c);
    return out;
}

// Addresses are handed out 0x10 apart, so each body gets its own. The fake is kept in `fakes`,
// which holds it after this returns.
GuestVa EffectsTest::routine(std::function<void()> body) {
    const GuestVa va = next_routine;
    next_routine += 0x10;
    fakes.emplace_back(std::make_unique<ScopedFake>(va, std::move(body)));
    return va;
}

void EffectsTest::put_kind_table(GuestVa table, std::initializer_list<std::array<GuestVa, 2>> entries) {
    GuestVa e = table;
    for (const auto& pair : entries) {
        store32(e + kKindFuncYoung, pair[0]);
        store32(e + kKindFuncOld, pair[1]);
        store32(e + 8, 0);
        e += kKindFuncBytes;
    }
}

// Bits 2 to 8 pick one of 128 entries in a quarter turn, 0x200 adds a quarter and 0x400 a half;
// other bits are ignored. For 0x604, k is 1: the quarter step gives table(126) and -table(1), the
// half turn then -table(126) and table(1).
std::pair<float, float> EffectsTest::sin_cos(uint32_t angle) {
    const uint32_t k = (angle & 0x1FC) >> 2;
    float s = table(k), c = table(127 - k);
    if (angle & 0x200) {
        const float old = s;
        s = c;
        c = -old;
    }
    if (angle & 0x400) {
        s = -s;
        c = -c;
    }
    return {s, c};
}
