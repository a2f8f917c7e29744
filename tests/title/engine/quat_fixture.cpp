/*
 * Prepares guest memory for the quaternion tests and moves runs of floats between host and guest.
 * SetUp writes the constants and then installs the recording normaliser. TearDown removes that
 * fake before the base fixture goes down.
 */
#include "tests/title/engine/quat_fixture.h"

#include <memory>

#include "tests/support/guest_window.h"
#include "title/engine/core/vector/eng_float.h"

using namespace quat_test;

void QuatTest::SetUp() {
    EngineTest::SetUp();
    // Clearing has to come first, since both ranges contain the constants stored below.
    test_guest_clear(0x2311C0, 0x80);
    test_guest_clear(0x23F210, 0x10);
    const double pi = 3.14159265358979323846;
    guest_store<float>(kZero, 0.0f);
    guest_store<float>(kUnit, 1.0f);
    guest_store<float>(kHalf, 0.5f);
    guest_store<float>(kLimit, static_cast<float>(pi / 2));
    guest_store<float>(kReflect, static_cast<float>(pi));
    guest_store<float>(kToHalf, static_cast<float>(pi / 360));  // degrees to half radians
    guest_store<float>(kFromHalf, static_cast<float>(360 / pi));
    // A recording normaliser in place of the engine's: out = in / |in| in floats, (0, 0, 0) for a
    // zero vector, the length left on the x87 stack.
    normalise_ = std::make_unique<ScopedFake>(gva::EngVec3Normalize, [this] {
        const GuestVa out = load32(cpu.esp + 4), in = load32(cpu.esp + 8);
        normalise_calls.push_back({out, in, load32(out + 12)});
        log.push_back("normalise");
        // All three components are read before the first write, so out may be the same vector as
        // in.
        const float v[3] = {guest_load<float>(in), guest_load<float>(in + 4), guest_load<float>(in + 8)};
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Without the test for zero length, 0 / 0 would store NaN.
        for (int i = 0; i < 3; ++i) guest_store<float>(out + 4 * i, len == 0 ? 0.0f : v[i] / len);
        fld(len);
        ret();
    });
}

void QuatTest::TearDown() {
    normalise_.reset();
    EngineTest::TearDown();
}

void QuatTest::put(GuestVa va, std::initializer_list<float> v) {
    for (float x : v) {
        guest_store<float>(va, x);
        va += 4;
    }
}

std::vector<float> QuatTest::get(GuestVa va, unsigned n) {
    std::vector<float> v(n);
    for (unsigned i = 0; i < n; ++i) v[i] = guest_load<float>(va + 4 * i);
    return v;
}
