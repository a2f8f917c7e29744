// The matrix library's entry points that take every argument by address: the title calls them
// through function pointers. Each reads what the routine behind it takes by value (an angle or a
// factor, a two- or three-float vector, a look-direction frame) through the addresses it was
// given and calls that routine; the look-direction forms first copy the frame's direction and up
// vectors into their own frame with Vec3Set and, for the products, build the basis in a local
// matrix L and multiply it into the second matrix as (out, L, m). Every scalar, vector and frame
// is read before the first callee that could write out runs. eax is what the last callee left.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/math_names.h"

// The routines behind the entries, under the names of the families that build them.
GUEST_EXTERN(Mat3Rotate, 0x04D645)
GUEST_EXTERN(Mat3SetRotation, 0x04D7D4)
GUEST_EXTERN(Mat3ShearX, 0x04D966)
GUEST_EXTERN(Mat3SetShearX, 0x04D9F0)
GUEST_EXTERN(Mat3ShearY, 0x04DA4D)
GUEST_EXTERN(Mat3SetShearY, 0x04DAD6)
GUEST_EXTERN(Mat3Translate, 0x04DB33)
GUEST_EXTERN(Mat3SetTranslation, 0x04DBFA)
GUEST_EXTERN(Mat4Mul3x4KeepRow3, 0x046516)
GUEST_EXTERN(Mat4Mul3x4ClearRow3, 0x0469BA)
GUEST_EXTERN(Mat4Mul3x3, 0x047218)
GUEST_EXTERN(Mat4LookDirColumns, 0x052767)
GUEST_EXTERN(Mat4RotateX180, 0x0527C1)
GUEST_EXTERN(Mat4RotationX180, 0x052894)
GUEST_EXTERN(Mat4RotateY180, 0x052938)
GUEST_EXTERN(Mat4RotationY180, 0x052A0B)
GUEST_EXTERN(Mat4RotateZ180, 0x052AAF)
GUEST_EXTERN(Mat4RotationZ180, 0x052B82)
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)
GUEST_EXTERN(Mat4ReflectXYZ, 0x0565C9)
GUEST_EXTERN(Mat4ReflectionXYZ, 0x0566A4)
GUEST_EXTERN(Mat4ReflectZ, 0x056748)
GUEST_EXTERN(Mat4ReflectionZ, 0x056813)
GUEST_EXTERN(Mat4ReflectY, 0x0568B7)
GUEST_EXTERN(Mat4ReflectionY, 0x056982)
GUEST_EXTERN(Mat4ReflectX, 0x056A26)
GUEST_EXTERN(Mat4ReflectionX, 0x056AF1)
GUEST_EXTERN(Mat4MulLookDirRoll, 0x056B95)
GUEST_EXTERN(Mat4LookDirRoll, 0x056BCB)
GUEST_EXTERN(Mat4RotateX, 0x056DC5)
GUEST_EXTERN(Mat4RotationX, 0x056FFE)
GUEST_EXTERN(Mat4RotateXYZVec, 0x057BEF)
GUEST_EXTERN(Mat4RotateY, 0x059363)
GUEST_EXTERN(Mat4RotateZ, 0x05B8F4)
GUEST_EXTERN(Mat4TranslateColumnV, 0x05EEFB)
GUEST_EXTERN(Mat4TranslationColumnV, 0x05F053)
GUEST_EXTERN(Vec3Set, 0x06E2CF)

namespace guest {
namespace {
constexpr uint32_t kOneWord = 0x3F800000u;
constexpr unsigned kNoScalar = ~0u;

// (args...): the arguments pushed from the last, the one at `scalar` as the word it points to.
void forward(Routine& rt, GuestVa callee, GuestVa return_va, unsigned args, unsigned scalar = kNoScalar) {
    frame_enter();
    for (unsigned i = args; i-- > 0;) push32(i == scalar ? load32(arg32(i)) : arg32(i));
    rt.call(callee, return_va);
    pop_args(4 * args);
    frame_leave();
    ret();
}

// (args..., p): `floats` words at p copied to ebp - 16 up, then the callee called with the other
// arguments and the copy's address in p's place.
void forward_vector_copy(Routine& rt, GuestVa callee, GuestVa return_va, unsigned args, unsigned floats) {
    frame_enter(16);
    const GuestVa copy = cpu.ebp - 16;
    for (unsigned n = 0; n < floats; ++n) {
        cpu.eax = load32(arg32(args - 1) + 4 * n);
        store32(copy + 4 * n, cpu.eax);
    }
    push32(copy);
    for (unsigned i = args - 1; i-- > 0;) push32(arg32(i));
    rt.call(callee, return_va);
    frame_leave();
    ret();
}

// A look-direction form: the builder (and the product, when there is one) with the return
// addresses of its four or three calls.
enum class LookDirKind : uint8_t { kBuild, kProduct, kAppend };
struct LookDir {
    LookDirKind kind;
    GuestVa builder, product;
    bool roll;
    GuestVa returns[4];
};
constexpr LookDir build(GuestVa builder, bool roll, GuestVa r0, GuestVa r1, GuestVa r2) {
    return {LookDirKind::kBuild, builder, 0, roll, {r0, r1, r2, 0}};
}
constexpr LookDir product(GuestVa builder, GuestVa product, bool roll, GuestVa r0, GuestVa r1, GuestVa r2, GuestVa r3) {
    return {LookDirKind::kProduct, builder, product, roll, {r0, r1, r2, r3}};
}
// (m, frame) or (out, m, frame): Vec3Set(dir copy, frame + 0..8), Vec3Set(up copy, frame + 12..20),
// then builder(m or L, dir copy, up copy[, frame + 24]) and product(out, L, m); or, appending,
// builder(out, m, dir copy, up copy, frame + 24).
void look_dir(Routine& rt, const LookDir& d) {
    const unsigned frame_arg = d.kind == LookDirKind::kBuild ? 1 : 2;
    const bool local_l = d.kind == LookDirKind::kProduct;
    frame_enter(local_l ? 96 : 32);
    const GuestVa dir = cpu.ebp - 32, up = cpu.ebp - 16, l = cpu.ebp - 96;
    for (unsigned v = 0; v < 2; ++v) {
        for (unsigned n = 3; n-- > 0;) push32(load32(arg32(frame_arg) + 12 * v + 4 * n));
        push32(v == 0 ? dir : up);
        rt.call(gva::Vec3Set, d.returns[v]);
        pop_args(16);
    }
    if (d.roll) push32(load32(arg32(frame_arg) + 24));
    push32(up);
    push32(dir);
    if (d.kind == LookDirKind::kAppend) push32(arg32(1));
    push32(local_l ? l : arg32(0));
    rt.call(d.builder, d.returns[2]);
    pop_args(4 * (3 + d.roll + (d.kind == LookDirKind::kAppend)));
    if (local_l) {
        push32(arg32(1));
        push32(l);
        push32(arg32(0));
        rt.call(d.product, d.returns[3]);
        pop_args(12);
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// The first set.
GUEST_FUNCTION(Mat4RotateZ3x3Ref, 0x05F59E) { forward(*this, gva::Mat3Rotate, 0x05F5B4, 3, 2); }
GUEST_FUNCTION(Mat4RotationZ3x3Ref, 0x05F5B9) { forward(*this, gva::Mat3SetRotation, 0x05F5CB, 2, 1); }
GUEST_FUNCTION(Mat4MulShearYByX3x3Ref, 0x05F5D0) { forward(*this, gva::Mat3ShearX, 0x05F5E6, 3, 2); }
GUEST_FUNCTION(Mat4ShearYByX3x3Ref, 0x05F5EB) { forward(*this, gva::Mat3SetShearX, 0x05F5FD, 2, 1); }
GUEST_FUNCTION(Mat4MulShearXByY3x3Ref, 0x05F602) { forward(*this, gva::Mat3ShearY, 0x05F618, 3, 2); }
GUEST_FUNCTION(Mat4ShearXByY3x3Ref, 0x05F61D) { forward(*this, gva::Mat3SetShearY, 0x05F62F, 2, 1); }
GUEST_FUNCTION(Mat4MulLookDirColumns3x3, 0x05FCF8) {
    look_dir(*this, product(gva::Mat4LookDirColumns, gva::Mat4Mul3x3, false, 0x05FD1B, 0x05FD3C, 0x05FD50, 0x05FD64));
}
GUEST_FUNCTION(Mat4LookDirColumnsFrame, 0x05FD6B) {
    look_dir(*this, build(gva::Mat4LookDirColumns, false, 0x05FD8E, 0x05FDAF, 0x05FDC3));
}
GUEST_FUNCTION(Mat4RotateX180Entry, 0x05FDCA) { forward(*this, gva::Mat4RotateX180, 0x05FDDA, 2); }
GUEST_FUNCTION(Mat4RotationX180Entry, 0x05FDDF) { forward(*this, gva::Mat4RotationX180, 0x05FDEB, 1); }
GUEST_FUNCTION(Mat4RotateY180Entry, 0x05FDF0) { forward(*this, gva::Mat4RotateY180, 0x05FE00, 2); }
GUEST_FUNCTION(Mat4RotationY180Entry, 0x05FE05) { forward(*this, gva::Mat4RotationY180, 0x05FE11, 1); }
GUEST_FUNCTION(Mat4RotateZ180Entry, 0x05FE16) { forward(*this, gva::Mat4RotateZ180, 0x05FE26, 2); }
GUEST_FUNCTION(Mat4RotationZ180Entry, 0x05FE2B) { forward(*this, gva::Mat4RotationZ180, 0x05FE37, 1); }

// (m): pushes m and the return address of the call the compiler folded in, then writes the
// nine words of the 3x3 identity itself (its own ebp saved as that body did); +12, +28, +44 and
// row 3 untouched.
GUEST_FUNCTION(Mat4Identity3x3, 0x05FE3C) {
    frame_enter();
    push32(arg32(0));
    push32(0x05FE48);
    push32(cpu.ebp);
    cpu.eax = load32(cpu.esp + 8);
    for (const uint32_t off : {0u, 4u, 8u, 16u, 20u, 24u, 32u, 36u, 40u})
        store32(cpu.eax + off, off % 20 == 0 ? kOneWord : 0u);
    pop_args(12);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Mat4IdentityEntry, 0x05FE4D) { forward(*this, gva::Mat4Identity, 0x05FE59, 1); }
GUEST_FUNCTION(Mat4MulLookDirColumnsKeepRow3, 0x05FE5E) {
    look_dir(*this, product(gva::Mat4LookDirColumns, gva::Mat4Mul3x4KeepRow3, false, 0x05FE81, 0x05FEA2, 0x05FEB6, 0x05FECA));
}
GUEST_FUNCTION(Mat4LookDirRowsFrame, 0x05FED1) {
    look_dir(*this, build(gva::Mat4LookDirRows, false, 0x05FEF4, 0x05FF15, 0x05FF29));
}
GUEST_FUNCTION(Mat4MulLookDirColumnsClearRow3, 0x05FF30) {
    look_dir(*this, product(gva::Mat4LookDirColumns, gva::Mat4Mul3x4ClearRow3, false, 0x05FF53, 0x05FF74, 0x05FF88, 0x05FF9C));
}
GUEST_FUNCTION(Mat4MulLookDirRowsClearRow3, 0x05FFA3) {
    look_dir(*this, product(gva::Mat4LookDirRows, gva::Mat4Mul3x4ClearRow3, false, 0x05FFC6, 0x05FFE7, 0x05FFFB, 0x06000F));
}
GUEST_FUNCTION(Mat4MulLookDirRollClearRow3, 0x060016) {
    look_dir(*this, product(gva::Mat4LookDirRoll, gva::Mat4Mul3x4ClearRow3, true, 0x060039, 0x06005A, 0x060075, 0x060089));
}

// The second set.
GUEST_FUNCTION(Mat4MulLookDirRows3x3, 0x0637D0) {
    look_dir(*this, product(gva::Mat4LookDirRows, gva::Mat4Mul3x3, false, 0x0637F3, 0x063814, 0x063828, 0x06383C));
}
GUEST_FUNCTION(Mat4MulLookDirRowsKeepRow3, 0x063843) {
    look_dir(*this, product(gva::Mat4LookDirRows, gva::Mat4Mul3x4KeepRow3, false, 0x063866, 0x063887, 0x06389B, 0x0638AF));
}
GUEST_FUNCTION(Mat4ReflectXYZEntry, 0x0638B6) { forward(*this, gva::Mat4ReflectXYZ, 0x0638C6, 2); }
GUEST_FUNCTION(Mat4ReflectionXYZEntry, 0x0638CB) { forward(*this, gva::Mat4ReflectionXYZ, 0x0638D7, 1); }
GUEST_FUNCTION(Mat4ReflectZEntry, 0x0638DC) { forward(*this, gva::Mat4ReflectZ, 0x0638EC, 2); }
GUEST_FUNCTION(Mat4ReflectionZEntry, 0x0638F1) { forward(*this, gva::Mat4ReflectionZ, 0x0638FD, 1); }
GUEST_FUNCTION(Mat4ReflectYEntry, 0x063902) { forward(*this, gva::Mat4ReflectY, 0x063912, 2); }
GUEST_FUNCTION(Mat4ReflectionYEntry, 0x063917) { forward(*this, gva::Mat4ReflectionY, 0x063923, 1); }
GUEST_FUNCTION(Mat4ReflectXEntry, 0x063928) { forward(*this, gva::Mat4ReflectX, 0x063938, 2); }
GUEST_FUNCTION(Mat4ReflectionXEntry, 0x06393D) { forward(*this, gva::Mat4ReflectionX, 0x063949, 1); }
// (out, m, frame): Mat4MulLookDirRoll(out, m, dir copy, up copy, frame + 24), out = m L.
GUEST_FUNCTION(Mat4AppendLookDirRollFrame, 0x06394E) {
    look_dir(*this, {LookDirKind::kAppend, gva::Mat4MulLookDirRoll, 0, true, {0x063971, 0x063992, 0x0639B1, 0}});
}
GUEST_FUNCTION(Mat4LookDirRollFrame, 0x0639B8) {
    look_dir(*this, build(gva::Mat4LookDirRoll, true, 0x0639DB, 0x0639FC, 0x063A17));
}
GUEST_FUNCTION(Mat4RotateXRef, 0x063A1E) { forward(*this, gva::Mat4RotateX, 0x063A34, 3, 2); }
GUEST_FUNCTION(Mat4RotationXRef, 0x063A39) { forward(*this, gva::Mat4RotationX, 0x063A4B, 2, 1); }
GUEST_FUNCTION(Mat4RotateYRef, 0x063A50) { forward(*this, gva::Mat4RotateY, 0x063A66, 3, 2); }
GUEST_FUNCTION(Mat4RotationYRef, 0x063A6B) { forward(*this, gva::Mat4RotationY, 0x063A7D, 2, 1); }
GUEST_FUNCTION(Mat4RotateZRef, 0x063A82) { forward(*this, gva::Mat4RotateZ, 0x063A98, 3, 2); }
GUEST_FUNCTION(Mat4RotationZRef, 0x063A9D) { forward(*this, gva::Mat4RotationZ, 0x063AAF, 2, 1); }
GUEST_FUNCTION(Mat4MulLookDirRoll3x3, 0x063AB4) {
    look_dir(*this, product(gva::Mat4LookDirRoll, gva::Mat4Mul3x3, true, 0x063AD7, 0x063AF8, 0x063B13, 0x063B27));
}
GUEST_FUNCTION(Mat4MulTranslation2DRefEntry, 0x066BA0) {
    forward_vector_copy(*this, gva::Mat3Translate, 0x066BC8, 3, 2);
}
GUEST_FUNCTION(Mat4Translation2DRefEntry, 0x066BCF) { forward_vector_copy(*this, gva::Mat3SetTranslation, 0x066BF3, 2, 2); }
GUEST_FUNCTION(Mat4MulTranslationRefEntry, 0x066BFA) {
    forward_vector_copy(*this, gva::Mat4TranslateColumnV, 0x066C2B, 3, 3);
}
GUEST_FUNCTION(Mat4TranslationRefEntry, 0x066C32) {
    forward_vector_copy(*this, gva::Mat4TranslationColumnV, 0x066C5F, 2, 3);
}
GUEST_FUNCTION(Mat4RotateXYZRefEntry, 0x066C66) { forward_vector_copy(*this, gva::Mat4RotateXYZVec, 0x066C97, 3, 3); }
