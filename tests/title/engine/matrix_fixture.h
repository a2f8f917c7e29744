#pragma once
// Fixture of the matrix and vector module tests: the engine fixture with the math core's one
// and zero, the angle factors, the matrix and vector modules opened on parts of their own, and
// the run-time's sine, cosine and two-argument arc tangent computed in double precision.
#include <array>
#include <cmath>
#include <cstdint>

#include "tests/support/guest_window.h"
#include "tests/title/engine/engine_fixture.h"
#include "title/console/crt/crt_names.h"

GUEST_EXTERN(EngMatrixModuleOpen, 0x1A42CE)
GUEST_EXTERN(EngVectorModuleOpen, 0x1B01A8)

namespace matrix_test {
inline constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;
inline constexpr GuestVa kAngleFactor = 0x231390, kDegreesToRadians = 0x231394, kHalfTurnLimit = 0x2324AC;
inline constexpr uint32_t kMatrixPart = 0x1100, kVectorPart = 0x1200;
inline constexpr GuestVa kMatrixPartVa = engine_test::kGlobals + kMatrixPart;
// Scratch matrices and vectors, 16-byte aligned.
inline constexpr GuestVa kM = engine_test::kScratch, kA = kM + 0x40, kB = kM + 0x80, kOut = kM + 0xC0;
inline constexpr GuestVa kV = kM + 0x100, kW = kM + 0x110, kX = kM + 0x120;

using Rows = std::array<std::array<float, 3>, 4>;
inline constexpr Rows kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

inline void put_matrix(GuestVa m, const Rows& rows, uint32_t flags, uint32_t pad = 0xA5A5A5A5) {
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 3; ++c) guest_store<float>(m + 16 * r + 4 * c, rows[r][c]);
        store32(m + 16 * r + 12, r == 0 ? flags : pad + r);
    }
}
inline Rows get_rows(GuestVa m) {
    Rows rows{};
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 3; ++c) rows[r][c] = guest_load<float>(m + 16 * r + 4 * c);
    return rows;
}
inline uint32_t flags(GuestVa m) { return load32(m + 12); }
inline std::array<uint32_t, 16> words(GuestVa m) {
    std::array<uint32_t, 16> w{};
    for (unsigned i = 0; i < 16; ++i) w[i] = load32(m + 4 * i);
    return w;
}
inline void put_vec(GuestVa v, float x, float y, float z) {
    guest_store<float>(v, x);
    guest_store<float>(v + 4, y);
    guest_store<float>(v + 8, z);
}
inline std::array<float, 3> get_vec(GuestVa v) {
    return {guest_load<float>(v), guest_load<float>(v + 4), guest_load<float>(v + 8)};
}
// Rotation by `deg` degrees about z as rows (c, s, 0), (-s, c, 0), (0, 0, 1).
inline Rows rotation_z(double deg, std::array<float, 3> pos = {0, 0, 0}) {
    const float c = static_cast<float>(std::cos(deg * M_PI / 180)), s = static_cast<float>(std::sin(deg * M_PI / 180));
    return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}, pos}};
}
// The bound of the reciprocal square-root estimate, with room for the float stores after it.
inline constexpr double kEstimate = 1.5 / 4096 + 1e-6;
}  // namespace matrix_test

class MatrixTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        using namespace matrix_test;
        guest_store<float>(kOne, 1.0f);
        guest_store<float>(kZero, 0.0f);
        guest_store<float>(kAngleFactor, 1.0f);
        guest_store<float>(kDegreesToRadians, static_cast<float>(M_PI / 180));
        guest_store<float>(kHalfTurnLimit, 1e-3f);
        test_guest_clear(kM, 0x200);
        ASSERT_EQ(call_guest(gva::EngMatrixModuleOpen, {engine_test::kGlobals, kMatrixPart, 24}), engine_test::kGlobals);
        ASSERT_EQ(call_guest(gva::EngVectorModuleOpen, {engine_test::kGlobals, kVectorPart, 16}), engine_test::kGlobals);
        events().clear();
    }
    // The run-time's routines of doubles on the stack, results on the x87 stack.
    ScopedFake sin_{gva::CrtSin, [] { fld(std::sin(loadf64(cpu.esp + 4))); ret(); }};
    ScopedFake cos_{gva::CrtCos, [] { fld(std::cos(loadf64(cpu.esp + 4))); ret(); }};
    ScopedFake atan2_{gva::CrtAtan2, [] { fld(std::atan2(loadf64(cpu.esp + 4), loadf64(cpu.esp + 12))); ret(); }};
};
