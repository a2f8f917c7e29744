// Component-wise routines on four-float records that open the title's quaternion module. The
// calling convention and frames are those of the vector module; components are handled in
// the order x, y, z, w, each stored before the next is read.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(InvSqrtFast, 0x066F20)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec4Normalize, 0x06D7E1)  // defined below

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;  // a sum of squares equal to it takes the special case
constexpr GuestVa kOne = 0x2311C8;   // w's factor in that case
constexpr uint32_t kXyzw[4] = {0, 4, 8, 12};

using mathsteps::ArgRecord;

void add_body(Routine& rt) { mathsteps::add_components(rt, ArgRecord{0}, ArgRecord{1}, ArgRecord{2}, 4, false); }
void sub_body(Routine& rt) { mathsteps::add_components(rt, ArgRecord{0}, ArgRecord{1}, ArgRecord{2}, 4, true); }
void copy_body() {
    for (uint32_t i : kXyzw) store32(arg32(0) + i, load32(arg32(1) + i));
}
void normalize_out(Routine& rt, GuestVa return_va) {
    push32(arg32(0));
    rt.call(gva::Vec4Normalize, return_va);
    pop_args(4);
}
// ((v.x v.x + v.y v.y) + v.z v.z) + v.w v.w of the record in argument slot 0, in st(0).
void sum_of_squares(Routine& rt) { mathsteps::dot(rt, ArgRecord{0}, ArgRecord{0}, 4); }
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec4Add, 0x06CB90) {
    frame_enter();
    add_body(*this);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec4AddNormalize, 0x06CBDA) {
    frame_enter();
    add_body(*this);
    normalize_out(*this, 0x06CC2B);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec4Copy, 0x06CDE9) {
    frame_enter();
    copy_body();
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec4CopyNormalize, 0x06CE1C) {
    frame_enter();
    copy_body();
    normalize_out(*this, 0x06CE56);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec4Dot, 0x06CEEA) {
    frame_enter();
    mathsteps::dot(*this, ArgRecord{0}, ArgRecord{1}, 4);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec4Length, 0x06D1D2) {
    frame_enter();
    sum_of_squares(*this);
    mathsteps::call_st0(*this, gva::SqrtFast, 0x06D212);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec4Normalize, 0x06D7E1) {
    frame_enter(4);
    const GuestVa d = cpu.ebp - 4;
    sum_of_squares(*this);
    fst_f32(d);
    if (fcomp(K(kZero)) & kEqual) {
        for (uint32_t i : kXyzw) {
            fld_f32(arg32(0) + i);
            fmul(K(i == 12 ? kOne : kZero));
            fstp_f32(arg32(0) + i);
        }
    } else {
        push32(load32(d));
        call(gva::InvSqrtFast, 0x06D832);
        pop_args(4);
        fstp_f32(d);
        mathsteps::scale_by(*this, d, ArgRecord{0}, 4);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec4Scale, 0x06DA1F) {
    frame_enter();
    for (uint32_t i : kXyzw) {
        fld_f32(arg_addr(2));
        fmul(loadf32(arg32(1) + i));
        fstp_f32(arg32(0) + i);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec4Sub, 0x06E039) {
    frame_enter();
    sub_body(*this);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec4SubNormalize, 0x06E083) {
    frame_enter();
    sub_body(*this);
    normalize_out(*this, 0x06E0D4);
    frame_leave();
    ret();
}
