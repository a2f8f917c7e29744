// The first rotation method set of the title's matrix library: for the axis orders XY, XYX, XYZ,
// XZ, XZX and XZY a builder that writes R (the first angle's rotation rightmost) and a rotator
// that multiplies a matrix by it from the left (the shape of title/math/rotation_set.h), with
// their entries taking the angles from a float array; and the rotation about the y axis.
//
// The three-angle orders name the four products u1 = cc ca, u2 = sc ca, u3 = cc sa, u4 = sc sa,
// where ca, sa, cb, sb, cc, sc are the cosines and sines of the angles a, b, c.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/float_array_entry.h"
#include "title/math/rotation_set.h"

namespace guest {
namespace {
using mathsteps::float_array_entry;
using namespace rotation_set;

constexpr Local kCa = kC1, kSa = kS1, kCb = kC2, kSb = kS2, kCc = kC3, kSc = kS3;

constexpr Order kXY = {2,
                       {{copy(kCb), mul(kSb, kSa), mul(kSb, kCa)},
                        {zero(), copy(kCa), neg(kSa)},
                        {neg(kSb), mul(kCb, kSa), mul(kCb, kCa)}},
                       {{}, {2, {{1, copy(kCa)}, {2, copy(kSa), true}}}, {}}};
constexpr Order kXYX = {3,
                        {{copy(kCb), mul(kSb, kSa), mul(kSb, kCa)},
                         {mul(kSb, kSc), minus(kU1, kCb, kU4), neg_minus(kU3, kCb, kU2)},
                         {mul_neg(kSb, kCc), plus(kU2, kCb, kU3), mul_minus(kCb, kU1, kU4)}},
                        {}};
constexpr Order kXYZ = {3,
                        {{mul(kCc, kCb), mul_minus(kSb, kU3, kU2), plus(kU4, kSb, kU1)},
                         {mul(kSc, kCb), plus(kU1, kSb, kU4), mul_minus(kSb, kU2, kU3)},
                         {neg(kSb), mul(kCb, kSa), mul(kCb, kCa)}},
                        {}};
constexpr Order kXZ = {2,
                       {{copy(kCb), mul_neg(kSb, kCa), mul(kSb, kSa)},
                        {copy(kSb), mul(kCb, kCa), mul_neg(kCb, kSa)},
                        {zero(), copy(kSa), copy(kCa)}},
                       {{3, {{0, copy(kCb)}, {1, mul(kSb, kCa), true}, {2, mul(kSb, kSa)}}},
                        {3, {{0, copy(kSb)}, {1, mul(kCb, kCa)}, {2, mul(kCb, kSa), true}}},
                        {2, {{1, copy(kSa)}, {2, copy(kCa)}}}}};
constexpr Order kXZX = {3,
                        {{copy(kCb), mul_neg(kSb, kCa), mul(kSb, kSa)},
                         {mul(kSb, kCc), mul_minus(kCb, kU1, kU4), mul_neg_minus(kCb, kU3, kU2)},
                         {mul(kSb, kSc), plus(kU3, kCb, kU2), minus(kU1, kCb, kU4)}},
                        {}};
constexpr Order kXZY = {3,
                        {{mul(kCb, kCc), minus(kU4, kSb, kU1), plus(kU2, kSb, kU3)},
                         {copy(kSb), mul(kCb, kCa), mul_neg(kCb, kSa)},
                         {mul_neg(kCb, kSc), plus(kU3, kSb, kU2), minus(kU1, kSb, kU4)}},
                        {}};
constexpr Order kY = {1, {{copy(kCa), zero(), copy(kSa)}, {zero(), one(), zero()}, {neg(kSa), zero(), copy(kCa)}}, {}};

}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat4RotateXY, 0x0570DB) { rotate(*this, kXY, {0x0570F2, 0x057106, 0}); }
GUEST_FUNCTION(Mat4RotationXY, 0x0574D9) { build(*this, kXY, {0x0574F0, 0x057504, 0}); }
GUEST_FUNCTION(Mat4RotateXYX, 0x0575DB) { rotate(*this, kXYX, {0x0575F2, 0x057606, 0x05761A}); }
GUEST_FUNCTION(Mat4RotationXYX, 0x057AC5) { build(*this, kXYX, {0x057ADC, 0x057AF0, 0x057B04}); }
GUEST_FUNCTION(Mat4RotateXYZ, 0x057C18) { rotate(*this, kXYZ, {0x057C2F, 0x057C43, 0x057C57}); }
GUEST_FUNCTION(Mat4RotationXYZ, 0x0580F1) { build(*this, kXYZ, {0x058108, 0x05811C, 0x058130}); }
GUEST_FUNCTION(Mat4RotateXZ, 0x058239) { rotate(*this, kXZ, {0x058250, 0x058264, 0}); }
GUEST_FUNCTION(Mat4RotationXZ, 0x058627) { build(*this, kXZ, {0x05863E, 0x058652, 0}); }
GUEST_FUNCTION(Mat4RotateXZX, 0x058729) { rotate(*this, kXZX, {0x058740, 0x058754, 0x058768}); }
GUEST_FUNCTION(Mat4RotationXZX, 0x058C0D) { build(*this, kXZX, {0x058C24, 0x058C38, 0x058C4C}); }
GUEST_FUNCTION(Mat4RotateXZY, 0x058D5E) { rotate(*this, kXZY, {0x058D75, 0x058D89, 0x058D9D}); }
GUEST_FUNCTION(Mat4RotationXZY, 0x05923B) { build(*this, kXZY, {0x059252, 0x059266, 0x05927A}); }
// (out, in, angle): out[0][j] = in[2][j] s + in[0][j] c, out[2][j] = in[2][j] c - in[0][j] s;
// rows 1 and 3 copied apart, left alone in place, where row 0 is saved first.
GUEST_FUNCTION(Mat4RotateY, 0x059363) { rotate_axis(*this, {0, 2, true, {1, 3}, {1, 2}}, 0x05937A); }
// Rotation about y, (m, angle): c, 0, s / 0, 1, 0 / -s, 0, c, c and s copied as words.
GUEST_FUNCTION(Mat4RotationY, 0x0595A9) { build(*this, kY, {0x0595C0}); }

// The entries: (out, in, angles) for the rotators, (out, angles) for the builders.
GUEST_FUNCTION(Mat4RotateXYVec, 0x0570B9) { float_array_entry(*this, gva::Mat4RotateXY, 0x0570D6, 2, 2); }
GUEST_FUNCTION(Mat4RotationXYVec, 0x0574BB) { float_array_entry(*this, gva::Mat4RotationXY, 0x0574D4, 1, 2); }
GUEST_FUNCTION(Mat4RotateXYXVec, 0x0575B2) { float_array_entry(*this, gva::Mat4RotateXYX, 0x0575D6, 2, 3); }
GUEST_FUNCTION(Mat4RotationXYXVec, 0x057AA0) { float_array_entry(*this, gva::Mat4RotationXYX, 0x057AC0, 1, 3); }
GUEST_FUNCTION(Mat4RotateXYZVec, 0x057BEF) { float_array_entry(*this, gva::Mat4RotateXYZ, 0x057C13, 2, 3); }
GUEST_FUNCTION(Mat4RotationXYZVec, 0x0580CC) { float_array_entry(*this, gva::Mat4RotationXYZ, 0x0580EC, 1, 3); }
GUEST_FUNCTION(Mat4RotateXZVec, 0x058217) { float_array_entry(*this, gva::Mat4RotateXZ, 0x058234, 2, 2); }
GUEST_FUNCTION(Mat4RotationXZVec, 0x058609) { float_array_entry(*this, gva::Mat4RotationXZ, 0x058622, 1, 2); }
GUEST_FUNCTION(Mat4RotateXZXVec, 0x058700) { float_array_entry(*this, gva::Mat4RotateXZX, 0x058724, 2, 3); }
GUEST_FUNCTION(Mat4RotationXZXVec, 0x058BE8) { float_array_entry(*this, gva::Mat4RotationXZX, 0x058C08, 1, 3); }
GUEST_FUNCTION(Mat4RotateXZYVec, 0x058D35) { float_array_entry(*this, gva::Mat4RotateXZY, 0x058D59, 2, 3); }
GUEST_FUNCTION(Mat4RotationXZYVec, 0x059216) { float_array_entry(*this, gva::Mat4RotationXZY, 0x059236, 1, 3); }
