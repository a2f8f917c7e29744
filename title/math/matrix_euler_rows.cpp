// The Euler-angle rotations of rows 0-2 of a matrix over all four columns, for the 21 axis
// orders (title/math/matrix_euler.h): out[i][j] = sum over k of R[i][k] in[k][j], j = 0..3,
// then row 3 = (0, 0, 0, 1). in's row 3 is never read.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/matrix_euler.h"

// Binds a second family of guest addresses to Euler rotations that carry the fourth column along
// with the 3x3 part. Each entry supplies an axis order and the return addresses of its CosSinFast
// calls; rotate_rows3 derives those addresses for three-angle orders, and rotate_rows passes
// everything to mathsteps::euler_rotate, which does the work.
GUEST_EXTERN(CosSinFast, 0x067C68)

namespace guest {
namespace {
// Slots of returns run in the order of the CosSinFast calls, and a 0 marks a slot whose angle the
// order does not have.
void rotate_rows(Routine& rt, const mathsteps::EulerOrder& o, const GuestVa (&returns)[3]) {
    // The 4 takes in column 3, so a translation held there is rotated too.
    mathsteps::euler_rotate(rt, o, 4, gva::CosSinFast, returns);
}
// The three-angle routines call CosSinFast at fixed distances from their entry.
void rotate_rows3(Routine& rt, const mathsteps::EulerOrder& o, GuestVa entry) {
    // Worked through for entry 0x0603EE: 0x060407, 0x06041E and 0x060435, one for each angle.
    rotate_rows(rt, o, {entry + 0x19, entry + 0x30, entry + 0x47});
}
}  // namespace
}  // namespace guest

using namespace guest::mathsteps::euler;

// With one angle only the first slot counts: 0x060090 + 0x19 = 0x0600A9.
GUEST_FUNCTION(Mat4EulerRotateX, 0x060090) { rotate_rows(*this, kX, {0x0600A9, 0, 0}); }
GUEST_FUNCTION(Mat4EulerRotateXY, 0x0601D6) { rotate_rows(*this, kXY, {0x0601EF, 0x060206, 0}); }
GUEST_FUNCTION(Mat4EulerRotateXYX, 0x0603EE) { rotate_rows3(*this, kXYX, gva::Mat4EulerRotateXYX); }
GUEST_FUNCTION(Mat4EulerRotateXYZ, 0x0606A0) { rotate_rows3(*this, kXYZ, gva::Mat4EulerRotateXYZ); }
GUEST_FUNCTION(Mat4EulerRotateXZ, 0x06094E) { rotate_rows(*this, kXZ, {0x060967, 0x06097E, 0}); }
GUEST_FUNCTION(Mat4EulerRotateXZX, 0x060B5E) { rotate_rows3(*this, kXZX, gva::Mat4EulerRotateXZX); }
GUEST_FUNCTION(Mat4EulerRotateXZY, 0x060E0E) { rotate_rows3(*this, kXZY, gva::Mat4EulerRotateXZY); }
GUEST_FUNCTION(Mat4EulerRotateY, 0x0610BE) { rotate_rows(*this, kY, {0x0610D7, 0, 0}); }
GUEST_FUNCTION(Mat4EulerRotateYX, 0x06120B) { rotate_rows(*this, kYX, {0x061224, 0x06123B, 0}); }
GUEST_FUNCTION(Mat4EulerRotateYXY, 0x06141C) { rotate_rows3(*this, kYXY, gva::Mat4EulerRotateYXY); }
GUEST_FUNCTION(Mat4EulerRotateYXZ, 0x0616CE) { rotate_rows3(*this, kYXZ, gva::Mat4EulerRotateYXZ); }
GUEST_FUNCTION(Mat4EulerRotateYZ, 0x06197E) { rotate_rows(*this, kYZ, {0x061997, 0x0619AE, 0}); }
GUEST_FUNCTION(Mat4EulerRotateYZX, 0x061B95) { rotate_rows3(*this, kYZX, gva::Mat4EulerRotateYZX); }
GUEST_FUNCTION(Mat4EulerRotateYZY, 0x061E43) { rotate_rows3(*this, kYZY, gva::Mat4EulerRotateYZY); }
GUEST_FUNCTION(Mat4EulerRotateZ, 0x0620F3) { rotate_rows(*this, kZ, {0x06210C, 0, 0}); }
GUEST_FUNCTION(Mat4EulerRotateZX, 0x062238) { rotate_rows(*this, kZX, {0x062251, 0x062268, 0}); }
GUEST_FUNCTION(Mat4EulerRotateZXY, 0x062447) { rotate_rows3(*this, kZXY, gva::Mat4EulerRotateZXY); }
GUEST_FUNCTION(Mat4EulerRotateZXZ, 0x0626F5) { rotate_rows3(*this, kZXZ, gva::Mat4EulerRotateZXZ); }
GUEST_FUNCTION(Mat4EulerRotateZY, 0x0629A7) { rotate_rows(*this, kZY, {0x0629C0, 0x0629D7, 0}); }
GUEST_FUNCTION(Mat4EulerRotateZYX, 0x062BBE) { rotate_rows3(*this, kZYX, gva::Mat4EulerRotateZYX); }
// Moving an entry address moves its return addresses with it; here 0x062E6E yields 0x062E87,
// 0x062E9E and 0x062EB5.
GUEST_FUNCTION(Mat4EulerRotateZYZ, 0x062E6E) { rotate_rows3(*this, kZYZ, gva::Mat4EulerRotateZYZ); }
