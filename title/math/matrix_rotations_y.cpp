// The second rotation method set of the title's matrix library, whose first angle turns about
// y: for the axis orders YX, YXY, YXZ, YZ, YZX and YZY a builder and a rotator in the shape of
// title/math/rotation_set.h, with their entries taking the angles from a float array; and the
// single-axis rotation about z in both forms.
//
// c1, s1, c2, s2, c3, s3 are the cosines and sines of the angles a1, a2, a3; the three-angle
// orders name their products cc = c1 c3, cs = c1 s3, sc = s1 c3, ss = s1 s3. The two-angle
// rotators keep temporaries of their own, formed before and after the alias test.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/float_array_entry.h"
#include "title/math/rotation_set.h"

namespace guest {
namespace {
using mathsteps::float_array_entry;
using namespace rotation_set;

constexpr Local kCC = kU1, kCS = kU2, kSC = kU3, kSS = kU4;

constexpr Order kYX = {2,
                       {{copy(kC1), zero(), copy(kS1)},
                        {mul(kS2, kS1), copy(kC2), neg_mul(kS2, kC1)},
                        {neg_mul(kC2, kS1), copy(kS2), mul(kC2, kC1)}},
                       {{2, {add(0, kC1), add(2, kS1)}},
                        {3, {add(0, kT1), add(1, kC2), sub(2, kT2)}},
                        {3, {add(0, kT4), add(1, kS2), add(2, kT3)}}},
                       Eax::kLastWord,
                       2,
                       4,
                       {{kT2, mul(kC1, kS2), kBeforeAlias},
                        {kT1, mul(kS1, kS2), kBeforeAlias},
                        {kT3, mul(kC1, kC2), 1},
                        {kT4, mul_neg(kS1, kC2), 1}}};
constexpr Order kYZ = {2,
                       {{mul(kC1, kC2), neg(kS2), mul(kS1, kC2)},
                        {mul(kC1, kS2), copy(kC2), mul(kS1, kS2)},
                        {neg(kS1), zero(), copy(kC1)}},
                       {{3, {add(0, kT1), sub(1, kS2), add(2, kT2)}},
                        {3, {add(0, kT3), add(1, kC2), add(2, kT4)}},
                        {2, {add_neg(0, kS1), add(2, kC1)}}},
                       Eax::kLastWord,
                       1,
                       4,
                       {{kT1, mul(kC2, kC1), kBeforeAlias},
                        {kT2, mul(kC2, kS1), kBeforeAlias},
                        {kT3, mul(kS2, kC1), 1},
                        {kT4, mul(kS2, kS1), 1}}};
constexpr Order kYXY = {3,
                        {{minus(kCC, kC2, kSS), mul(kS2, kS3), plus(kSC, kC2, kCS)},
                         {mul(kS1, kS2), copy(kC2), neg_mul(kS2, kC1)},
                         {neg_minus(kCS, kC2, kSC), mul(kS2, kC3), mul_minus(kC2, kCC, kSS)}},
                        {}};
constexpr Order kYZX = {3,
                        {{mul(kC2, kC1), neg(kS2), mul(kC2, kS1)},
                         {plus(kSS, kS2, kCC), mul(kC2, kC3), mul_minus(kS2, kSC, kCS)},
                         {mul_minus(kS2, kCS, kSC), mul(kC2, kS3), plus(kCC, kS2, kSS)}},
                        {},
                        Eax::kIn};
constexpr Order kYXZ = {3,
                        {{minus(kCC, kS2, kSS), neg_mul(kC2, kS3), plus(kSC, kS2, kCS)},
                         {plus(kCS, kS2, kSC), mul(kC2, kC3), minus(kSS, kS2, kCC)},
                         {neg_mul(kC2, kS1), copy(kS2), mul(kC2, kC1)}},
                        {}};
constexpr Order kYZY = {3,
                        {{mul_minus(kC2, kCC, kSS), neg_mul(kC3, kS2), plus(kCS, kC2, kSC)},
                         {mul(kS2, kC1), copy(kC2), mul(kS2, kS1)},
                         {mul_neg_minus(kC2, kCS, kSC), mul(kS2, kS3), minus(kCC, kC2, kSS)}},
                        {}};
constexpr Order kZ = {1, {{copy(kC1), neg(kS1), zero()}, {copy(kS1), copy(kC1), zero()}, {zero(), zero(), one()}}, {}};

}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat4RotateYX, 0x059686) { rotate(*this, kYX, {0x05969D, 0x0596B1, 0}); }
GUEST_FUNCTION(Mat4RotationYX, 0x059A74) { build(*this, kYX, {0x059A8B, 0x059A9F, 0}); }
GUEST_FUNCTION(Mat4RotateYXY, 0x059B76) { rotate(*this, kYXY, {0x059B8D, 0x059BA1, 0x059BB5}); }
GUEST_FUNCTION(Mat4RotationYXY, 0x05A057) { build(*this, kYXY, {0x05A06E, 0x05A082, 0x05A096}); }
GUEST_FUNCTION(Mat4RotateYXZ, 0x05A1AA) { rotate(*this, kYXZ, {0x05A1C1, 0x05A1D5, 0x05A1E9}); }
GUEST_FUNCTION(Mat4RotationYXZ, 0x05A685) { build(*this, kYXZ, {0x05A69C, 0x05A6B0, 0x05A6C4}); }
GUEST_FUNCTION(Mat4RotateYZ, 0x05A7CF) { rotate(*this, kYZ, {0x05A7E6, 0x05A7FA, 0}); }
GUEST_FUNCTION(Mat4RotationYZ, 0x05ABC0) { build(*this, kYZ, {0x05ABD7, 0x05ABEB, 0}); }
GUEST_FUNCTION(Mat4RotateYZX, 0x05ACC2) { rotate(*this, kYZX, {0x05ACD9, 0x05ACED, 0x05AD01}); }
GUEST_FUNCTION(Mat4RotationYZX, 0x05B1A2) { build(*this, kYZX, {0x05B1B9, 0x05B1CD, 0x05B1E1}); }
GUEST_FUNCTION(Mat4RotateYZY, 0x05B2F1) { rotate(*this, kYZY, {0x05B308, 0x05B31C, 0x05B330}); }
GUEST_FUNCTION(Mat4RotationYZY, 0x05B7CC) { build(*this, kYZY, {0x05B7E3, 0x05B7F7, 0x05B80B}); }

// The entries: (out, in, angles) for the rotators, (m, angles) for the builders.
GUEST_FUNCTION(Mat4RotateYXV, 0x059664) { float_array_entry(*this, gva::Mat4RotateYX, 0x059681, 2, 2); }
GUEST_FUNCTION(Mat4RotationYXV, 0x059A56) { float_array_entry(*this, gva::Mat4RotationYX, 0x059A6F, 1, 2); }
GUEST_FUNCTION(Mat4RotateYXYV, 0x059B4D) { float_array_entry(*this, gva::Mat4RotateYXY, 0x059B71, 2, 3); }
GUEST_FUNCTION(Mat4RotationYXYV, 0x05A032) { float_array_entry(*this, gva::Mat4RotationYXY, 0x05A052, 1, 3); }
GUEST_FUNCTION(Mat4RotateYXZV, 0x05A181) { float_array_entry(*this, gva::Mat4RotateYXZ, 0x05A1A5, 2, 3); }
GUEST_FUNCTION(Mat4RotationYXZV, 0x05A660) { float_array_entry(*this, gva::Mat4RotationYXZ, 0x05A680, 1, 3); }
GUEST_FUNCTION(Mat4RotateYZV, 0x05A7AD) { float_array_entry(*this, gva::Mat4RotateYZ, 0x05A7CA, 2, 2); }
GUEST_FUNCTION(Mat4RotationYZV, 0x05ABA2) { float_array_entry(*this, gva::Mat4RotationYZ, 0x05ABBB, 1, 2); }
GUEST_FUNCTION(Mat4RotateYZXV, 0x05AC99) { float_array_entry(*this, gva::Mat4RotateYZX, 0x05ACBD, 2, 3); }
GUEST_FUNCTION(Mat4RotationYZXV, 0x05B17D) { float_array_entry(*this, gva::Mat4RotationYZX, 0x05B19D, 1, 3); }
GUEST_FUNCTION(Mat4RotateYZYV, 0x05B2C8) { float_array_entry(*this, gva::Mat4RotateYZY, 0x05B2EC, 2, 3); }
GUEST_FUNCTION(Mat4RotationYZYV, 0x05B7A7) { float_array_entry(*this, gva::Mat4RotationYZY, 0x05B7C7, 1, 3); }

// (out, in, angle): out[0][j] = c in[0][j] - s in[1][j], out[1][j] = s in[0][j] + c in[1][j];
// in place from the saved row 0, rows 2 and 3 left alone; apart, rows 2 and 3 copied after.
GUEST_FUNCTION(Mat4RotateZ, 0x05B8F4) { rotate_axis(*this, {0, 1, false, {2, 3}, {2, 2}}, 0x05B90B); }
// Rotation about z, (m, angle): c, -s, 0 / s, c, 0 / 0, 0, 1, c and s copied as words.
GUEST_FUNCTION(Mat4RotationZ, 0x05BB2A) { build(*this, kZ, {0x05BB41}); }
