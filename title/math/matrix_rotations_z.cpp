// The third rotation method set of the title's matrix library, whose first angle turns about
// z: for the axis orders ZX, ZXY, ZXZ, ZY, ZYX and ZYZ a builder and a rotator in the shape of
// title/math/rotation_set.h, with their entries taking the angles from a float array.
//
// c1, s1, c2, s2, c3, s3 are the cosines and sines of the angles a1, a2, a3; the three-angle
// orders name their products cc = c3 c1, sc = s3 c1, cs = c3 s1, ss = s3 s1 (cs and sc the other
// way round from the second set). The two-angle rotators form k1, k2 before the alias test and
// k3, k4 between rows 1 and 2.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/float_array_entry.h"
#include "title/math/rotation_set.h"

namespace guest {
namespace {
using mathsteps::float_array_entry;
using namespace rotation_set;

constexpr Local kCC = kU1, kSC = kU2, kCS = kU3, kSS = kU4;

// k1 = c1 c2, k2 = s1 c2, k3 = c1 s2, k4 = s1 s2.
constexpr Temp kTwoAngleTemps[4] = {{kT1, mul(kC1, kC2), kBeforeAlias},
                                    {kT2, mul(kS1, kC2), kBeforeAlias},
                                    {kT3, mul(kC1, kS2), 3},
                                    {kT4, mul(kS1, kS2), 3}};

constexpr Order kZX = {2,
                       {{copy(kC1), neg(kS1), zero()},
                        {mul(kC2, kS1), mul(kC2, kC1), neg(kS2)},
                        {mul(kS2, kS1), mul(kS2, kC1), copy(kC2)}},
                       {{2, {add(0, kC1), sub(1, kS1)}},
                        {3, {add(0, kT2), add(1, kT1), sub(2, kS2)}},
                        {3, {add(0, kT4), add(1, kT3), add(2, kC2)}}},
                       Eax::kOut,
                       2,
                       4,
                       {kTwoAngleTemps[0], kTwoAngleTemps[1], kTwoAngleTemps[2], kTwoAngleTemps[3]}};
constexpr Order kZY = {2,
                       {{mul(kC2, kC1), neg_mul(kC2, kS1), copy(kS2)},
                        {copy(kS1), copy(kC1), zero()},
                        {neg_mul(kS2, kC1), mul(kS2, kS1), copy(kC2)}},
                       {{3, {add(0, kT1), sub(1, kT2), add(2, kS2)}},
                        {2, {add(0, kS1), add(1, kC1)}},
                        {3, {add_neg(0, kT3), add(1, kT4), add(2, kC2)}}},
                       Eax::kOut,
                       2,
                       4,
                       {kTwoAngleTemps[0], kTwoAngleTemps[1], kTwoAngleTemps[2], kTwoAngleTemps[3]}};
constexpr Order kZXY = {3,
                        {{plus(kCC, kSS, kS2), mul_minus(kSC, kS2, kCS), mul(kS3, kC2)},
                         {mul(kS1, kC2), mul(kC1, kC2), neg(kS2)},
                         {mul_minus(kCS, kS2, kSC), plus(kSS, kCC, kS2), mul(kC3, kC2)}},
                        {},
                        Eax::kIn};
constexpr Order kZYX = {3,
                        {{mul(kC2, kC1), neg_mul(kC2, kS1), copy(kS2)},
                         {plus(kCS, kS2, kSC), minus(kCC, kS2, kSS), neg_mul(kS3, kC2)},
                         {minus(kSS, kS2, kCC), plus(kSC, kS2, kCS), mul(kC3, kC2)}},
                        {},
                        Eax::kOut};
constexpr Order kZXZ = {3,
                        {{minus(kCC, kSS, kC2), neg_minus(kCS, kSC, kC2), mul(kS3, kS2)},
                         {plus(kSC, kCS, kC2), mul_minus(kCC, kC2, kSS), mul_neg(kC3, kS2)},
                         {mul(kS1, kS2), mul(kC1, kS2), copy(kC2)}},
                        {}};
constexpr Order kZYZ = {3,
                        {{mul_minus(kCC, kC2, kSS), mul_neg_minus(kCS, kC2, kSC), mul(kC3, kS2)},
                         {plus(kCS, kSC, kC2), minus(kCC, kSS, kC2), mul(kS3, kS2)},
                         {mul_neg(kC1, kS2), mul(kS1, kS2), copy(kC2)}},
                        {}};

}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat4RotateZX, 0x05BC07) { rotate(*this, kZX, {0x05BC1E, 0x05BC32, 0}); }
GUEST_FUNCTION(Mat4RotationZX, 0x05BFE5) { build(*this, kZX, {0x05BFFC, 0x05C010, 0}); }
GUEST_FUNCTION(Mat4RotateZXY, 0x05C0E7) { rotate(*this, kZXY, {0x05C0FE, 0x05C112, 0x05C126}); }
GUEST_FUNCTION(Mat4RotationZXY, 0x05C5C0) { build(*this, kZXY, {0x05C5D7, 0x05C5EB, 0x05C5FF}); }
GUEST_FUNCTION(Mat4RotateZXZ, 0x05C70F) { rotate(*this, kZXZ, {0x05C726, 0x05C73A, 0x05C74E}); }
GUEST_FUNCTION(Mat4RotationZXZ, 0x05CBEC) { build(*this, kZXZ, {0x05CC03, 0x05CC17, 0x05CC2B}); }
GUEST_FUNCTION(Mat4RotateZY, 0x05CD38) { rotate(*this, kZY, {0x05CD4F, 0x05CD63, 0}); }
GUEST_FUNCTION(Mat4RotationZY, 0x05D129) { build(*this, kZY, {0x05D140, 0x05D154, 0}); }
GUEST_FUNCTION(Mat4RotateZYX, 0x05D22B) { rotate(*this, kZYX, {0x05D242, 0x05D256, 0x05D26A}); }
GUEST_FUNCTION(Mat4RotationZYX, 0x05D70F) { build(*this, kZYX, {0x05D726, 0x05D73A, 0x05D74E}); }
GUEST_FUNCTION(Mat4RotateZYZ, 0x05D860) { rotate(*this, kZYZ, {0x05D877, 0x05D88B, 0x05D89F}); }
GUEST_FUNCTION(Mat4RotationZYZ, 0x05DD3B) { build(*this, kZYZ, {0x05DD52, 0x05DD66, 0x05DD7A}); }

// The entries: (out, in, angles) for the rotators, (m, angles) for the builders.
GUEST_FUNCTION(Mat4RotateZXV, 0x05BBE5) { float_array_entry(*this, gva::Mat4RotateZX, 0x05BC02, 2, 2); }
GUEST_FUNCTION(Mat4RotationZXV, 0x05BFC7) { float_array_entry(*this, gva::Mat4RotationZX, 0x05BFE0, 1, 2); }
GUEST_FUNCTION(Mat4RotateZXYV, 0x05C0BE) { float_array_entry(*this, gva::Mat4RotateZXY, 0x05C0E2, 2, 3); }
GUEST_FUNCTION(Mat4RotationZXYV, 0x05C59B) { float_array_entry(*this, gva::Mat4RotationZXY, 0x05C5BB, 1, 3); }
GUEST_FUNCTION(Mat4RotateZXZV, 0x05C6E6) { float_array_entry(*this, gva::Mat4RotateZXZ, 0x05C70A, 2, 3); }
GUEST_FUNCTION(Mat4RotationZXZV, 0x05CBC7) { float_array_entry(*this, gva::Mat4RotationZXZ, 0x05CBE7, 1, 3); }
GUEST_FUNCTION(Mat4RotateZYV, 0x05CD16) { float_array_entry(*this, gva::Mat4RotateZY, 0x05CD33, 2, 2); }
GUEST_FUNCTION(Mat4RotationZYV, 0x05D10B) { float_array_entry(*this, gva::Mat4RotationZY, 0x05D124, 1, 2); }
GUEST_FUNCTION(Mat4RotateZYXV, 0x05D202) { float_array_entry(*this, gva::Mat4RotateZYX, 0x05D226, 2, 3); }
GUEST_FUNCTION(Mat4RotationZYXV, 0x05D6EA) { float_array_entry(*this, gva::Mat4RotationZYX, 0x05D70A, 1, 3); }
GUEST_FUNCTION(Mat4RotateZYZV, 0x05D837) { float_array_entry(*this, gva::Mat4RotateZYZ, 0x05D85B, 2, 3); }
GUEST_FUNCTION(Mat4RotationZYZV, 0x05DD16) { float_array_entry(*this, gva::Mat4RotationZYZ, 0x05DD36, 1, 3); }
