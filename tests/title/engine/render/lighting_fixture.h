#pragma once
// Fixture of the light routines and the colour pack: one array set laid out by hand (records 0
// to 4 for slots 0 to 4: lighting object, object-space vertices, lit vertices, light list,
// vertex steps; the steps absent until a test gives them), lights with nodes whose world
// matrices the test places, the title constants written at their addresses, and fakes for the
// engine routines around them:
// - EngPipelineArrayOpenForWrite returns the slot's record rewound and counts the opens per slot;
// - EngNodeGetWorldMatrix returns node + 80 and counts the reads;
// - EngTransformPoints / EngTransformVectors and EngVec3NormalizeFast do the arithmetic in double
//   and store singles (the normalise leaves its factor on the x87 stack, as the engine's does);
// - EngMatrixCreate hands out kInverse (0 while `create_fails`), EngMatrixInvert inverts in
//   double, EngMatrixDestroy counts;
// - FloatToIntTrunc truncates.
#include <array>
#include <cstdint>
#include <list>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/engine_fixture.h"
#include "title/engine/render/lighting_names.h"

namespace light_test {
using engine_test::kScratch;
inline constexpr GuestVa kSet = kScratch + 0x100, kSlotTable = kScratch + 0x80;
inline constexpr GuestVa kObject = kScratch + 0x400, kCoeffs = kObject + 144;
inline constexpr GuestVa kVertices = kScratch + 0x1000, kLit = kScratch + 0x2000;
inline constexpr GuestVa kLights = kScratch + 0x3000, kLightList = kScratch + 0x3800, kSteps = kScratch + 0x3900;
inline constexpr GuestVa kNodes = kScratch + 0x4000, kInverse = kScratch + 0x5000, kOut = kScratch + 0x6000;
inline constexpr uint32_t kVertexStride = 36, kOutStride = 24;

// The title constants the fixture places.
inline constexpr float kScale = 255.0f, kDirection = -1.0f, kByteFactor = 1.0f / 255.0f;

constexpr GuestVa record(uint32_t slot) { return kSet + 20 + 28 * slot; }
constexpr GuestVa light(unsigned i) { return kLights + 0x80 * i; }
constexpr GuestVa node(unsigned i) { return kNodes + 0x100 * i; }
constexpr GuestVa lit(unsigned i) { return kLit + 40 * i; }
constexpr GuestVa vertex(unsigned i) { return kVertices + kVertexStride * i; }

struct V3 {
    double x, y, z;
};
struct Colour {
    float r, g, b, a;
};
Colour lit_colour(unsigned i);
float f32_round(double v);
uint32_t bits_of(float f);
}  // namespace light_test

class LightTest : public EngineTest {
protected:
    void SetUp() override;

    // n vertices (position, normal) in slot 1 and n lit vertices of colour c in slot 2.
    static void set_vertices(const std::vector<std::array<light_test::V3, 2>>& v, light_test::Colour c = {});
    // The step list of slot 4.
    static void set_steps(const std::vector<uint8_t>& steps);
    // Light i: kind, colour, grey flag; node n (or none), radius, cone value.
    static GuestVa make_light(unsigned i, uint8_t kind, light_test::Colour c, bool grey = false, int node = -1,
                              float radius = 0, float cone = 0);
    // Node n's world matrix: rows right, up, at, position.
    static void place_node(unsigned n, const std::array<light_test::V3, 4>& rows);
    // The lighting object's matrix (identity flagged when `identity`), coefficients and words.
    static void set_object_matrix(const std::array<light_test::V3, 4>& rows, bool identity);
    static void set_coeffs(float ambient, float second, float diffuse);
    // routine (node 0x1234, kSet, light, inverse, scale, kCoeffs), the x87 stack checked.
    static void apply(GuestVa routine, GuestVa light, GuestVa inverse = 0, float scale = 1.0f);

    std::array<unsigned, 5> opens{};
    unsigned matrix_reads = 0, creates = 0, destroys = 0;
    bool create_fails = false;

private:
    std::list<ScopedFake> fakes_;
};
