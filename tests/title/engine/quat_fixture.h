#pragma once
// Fixture of the quaternion tests: the engine fixture with the seven title constants of the
// quaternion routines, a recording normaliser at EngVec3Normalize, and a host model of the x87
// that rounds every operation to single under single precision control and keeps doubles
// otherwise (stores always round to single).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"

GUEST_EXTERN(EngQuatFromMatrix, 0x17A350)
GUEST_EXTERN(EngQuatFromMatrixW, 0x17A439)
GUEST_EXTERN(EngQuatFromMatrixX, 0x17A4F1)
GUEST_EXTERN(EngQuatFromMatrixY, 0x17A5B7)
GUEST_EXTERN(EngQuatFromMatrixZ, 0x17A67D)
GUEST_EXTERN(EngQuatRotate, 0x17A743)
GUEST_EXTERN(EngQuatFromAxisAngle, 0x17AA31)
GUEST_EXTERN(EngQuatToAxisAngle, 0x17AAB5)
GUEST_EXTERN(EngQuatRotateVectors, 0x17AC6A)
GUEST_EXTERN(EngQuatLength, 0x17AE40)

namespace quat_test {
inline constexpr GuestVa kZero = 0x2311D8, kUnit = 0x2311C8, kHalf = 0x23120C, kLimit = 0x2311F0,
                         kReflect = 0x23121C, kToHalf = 0x23F214, kFromHalf = 0x23F218;
inline constexpr GuestVa kQ = engine_test::kScratch, kAxis = kQ + 0x20, kOut = kQ + 0x40, kMat = kQ + 0x100,
                         kIn = kQ + 0x1000, kVecOut = kQ + 0x4000;
inline constexpr uint16_t kPcSingle = 0x007F, kPcDouble = 0x027F;
inline constexpr uint16_t kPcs[2] = {kPcSingle, kPcDouble};

// The x87 under a precision control: op results rounded to single or kept as doubles.
struct X87 {
    bool single;
    double r(double v) const { return single ? static_cast<double>(static_cast<float>(v)) : v; }
    double add(double a, double b) const { return r(a + b); }
    double sub(double a, double b) const { return r(a - b); }
    double mul(double a, double b) const { return r(a * b); }
    double div(double a, double b) const { return r(a / b); }
    // ((a0 b0 + a1 b1) + a2 b2)
    double dot3(const float* a, const float* b) const {
        return add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2]));
    }
};
inline float st(double v) { return static_cast<float>(v); }
}  // namespace quat_test

class QuatTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static void put(GuestVa va, std::initializer_list<float> v);
    static std::vector<float> get(GuestVa va, unsigned n);
    static uint32_t bits(GuestVa va) { return load32(va); }
    static uint32_t fbits(float v) { return f32_bits(v); }
    // Takes the recording normaliser away: calls reach the engine's own.
    void use_engine_normaliser() { normalise_.reset(); }

    // Calls of EngVec3Normalize in order, with the out word's scalar part as it was at the call.
    struct NormaliseCall {
        GuestVa out, in;
        uint32_t w_bits;
    };
    std::vector<NormaliseCall> normalise_calls;
    std::vector<std::string> log;  // "sin", "cos", "normalise" in call order

private:
    std::unique_ptr<ScopedFake> normalise_;
};
