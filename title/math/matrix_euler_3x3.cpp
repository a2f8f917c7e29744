// The Euler-angle rotations of the 3x3 part of a matrix, for the 21 axis orders
// (title/math/matrix_euler.h): out[i][j] = sum over k of in[k][j] R[i][k], j = 0..2, out[i][3] = 0,
// then row 3 = (0, 0, 0, 1). in's column 3 and row 3 are never read.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/matrix_euler.h"

// Binds each guest address to the rotation for one axis order, over one, two or three angles. An
// entry picks its order from mathsteps::euler and hands it, with the return addresses of its
// CosSinFast calls, through rotate_3x3 to the shared mathsteps::euler_rotate. No arithmetic on the
// matrix happens here, so entries differ only in order and addresses.
GUEST_EXTERN(CosSinFast, 0x067C68)

namespace guest {
namespace {
// returns must have exactly three slots, one per possible angle in call order; orders with fewer
// angles fill the tail with 0.
void rotate_3x3(Routine& rt, const mathsteps::EulerOrder& o, const GuestVa (&returns)[3]) {
    // The 3 limits the work to columns 0-2, which is why column 3 of the input plays no part.
    mathsteps::euler_rotate(rt, o, 3, gva::CosSinFast, returns);
}
// The three-angle routines call CosSinFast at fixed distances from their entry.
void rotate_3x3_3(Routine& rt, const mathsteps::EulerOrder& o, GuestVa entry) {
    // The calls lie 0x17 bytes apart: for entry 0x063E22 this gives 0x063E3B, 0x063E52 and
    // 0x063E69.
    rotate_3x3(rt, o, {entry + 0x19, entry + 0x30, entry + 0x47});
}
}  // namespace
}  // namespace guest

using namespace guest::mathsteps::euler;

GUEST_FUNCTION(Mat4EulerRotateX3x3, 0x063B2E) { rotate_3x3(*this, kX, {0x063B47, 0, 0}); }
// The shorter orders spell their addresses out, yet follow the same spacing: 0x063C52 + 0x19 =
// 0x063C6B and + 0x30 = 0x063C82.
GUEST_FUNCTION(Mat4EulerRotateXY3x3, 0x063C52) { rotate_3x3(*this, kXY, {0x063C6B, 0x063C82, 0}); }
// The gva constant must be this routine's own entry, since all three return addresses are derived
// from it.
GUEST_FUNCTION(Mat4EulerRotateXYX3x3, 0x063E22) { rotate_3x3_3(*this, kXYX, gva::Mat4EulerRotateXYX3x3); }
GUEST_FUNCTION(Mat4EulerRotateXYZ3x3, 0x064083) { rotate_3x3_3(*this, kXYZ, gva::Mat4EulerRotateXYZ3x3); }
GUEST_FUNCTION(Mat4EulerRotateXZ3x3, 0x0642E0) { rotate_3x3(*this, kXZ, {0x0642F9, 0x064310, 0}); }
GUEST_FUNCTION(Mat4EulerRotateXZX3x3, 0x0644AA) { rotate_3x3_3(*this, kXZX, gva::Mat4EulerRotateXZX3x3); }
GUEST_FUNCTION(Mat4EulerRotateXZY3x3, 0x064709) { rotate_3x3_3(*this, kXZY, gva::Mat4EulerRotateXZY3x3); }
GUEST_FUNCTION(Mat4EulerRotateY3x3, 0x064968) { rotate_3x3(*this, kY, {0x064981, 0, 0}); }
GUEST_FUNCTION(Mat4EulerRotateYX3x3, 0x064A91) { rotate_3x3(*this, kYX, {0x064AAA, 0x064AC1, 0}); }
GUEST_FUNCTION(Mat4EulerRotateYXY3x3, 0x064C5C) { rotate_3x3_3(*this, kYXY, gva::Mat4EulerRotateYXY3x3); }
GUEST_FUNCTION(Mat4EulerRotateYXZ3x3, 0x064EBD) { rotate_3x3_3(*this, kYXZ, gva::Mat4EulerRotateYXZ3x3); }
GUEST_FUNCTION(Mat4EulerRotateYZ3x3, 0x06511C) { rotate_3x3(*this, kYZ, {0x065135, 0x06514C, 0}); }
GUEST_FUNCTION(Mat4EulerRotateYZX3x3, 0x0652EB) { rotate_3x3_3(*this, kYZX, gva::Mat4EulerRotateYZX3x3); }
GUEST_FUNCTION(Mat4EulerRotateYZY3x3, 0x065548) { rotate_3x3_3(*this, kYZY, gva::Mat4EulerRotateYZY3x3); }
GUEST_FUNCTION(Mat4EulerRotateZ3x3, 0x0657A7) { rotate_3x3(*this, kZ, {0x0657C0, 0, 0}); }
GUEST_FUNCTION(Mat4EulerRotateZX3x3, 0x0658CA) { rotate_3x3(*this, kZX, {0x0658E3, 0x0658FA, 0}); }
GUEST_FUNCTION(Mat4EulerRotateZXY3x3, 0x065A93) { rotate_3x3_3(*this, kZXY, gva::Mat4EulerRotateZXY3x3); }
GUEST_FUNCTION(Mat4EulerRotateZXZ3x3, 0x065CF0) { rotate_3x3_3(*this, kZXZ, gva::Mat4EulerRotateZXZ3x3); }
GUEST_FUNCTION(Mat4EulerRotateZY3x3, 0x065F51) { rotate_3x3(*this, kZY, {0x065F6A, 0x065F81, 0}); }
GUEST_FUNCTION(Mat4EulerRotateZYX3x3, 0x066120) { rotate_3x3_3(*this, kZYX, gva::Mat4EulerRotateZYX3x3); }
GUEST_FUNCTION(Mat4EulerRotateZYZ3x3, 0x06637F) { rotate_3x3_3(*this, kZYZ, gva::Mat4EulerRotateZYZ3x3); }
