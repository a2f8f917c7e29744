// Rotating arrays of 3-vectors by a quaternion, and a quaternion's length.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/upper/quat/quat_consts.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(EngQuatLengthBody, 0x17AE4A)

// (out, in, count, q) -> out: v' = (w^2 - |u|^2) v + 2 (u.v) u + 2 w (u x v) for q = (u, w).
// The arrays must not overlap; a count below 1 rotates nothing.
GUEST_FUNCTION(EngQuatRotateVectors, 0x17AC6A) {
    frame_enter(0x24);
    const GuestVa d = cpu.ebp - 4, s = cpu.ebp - 8, i = cpu.ebp - 12;
    // Doubled vector part at ebp-0x18 (x, y, z), times w at ebp-0x24.
    const GuestVa twice = cpu.ebp - 0x18, twice_w = cpu.ebp - 0x24;
    fld_f32(arg32(3) + 12);
    fmul(loadf32(arg32(3) + 12));
    guest::mathsteps::dot(*this, guest::mathsteps::ArgRecord{3}, guest::mathsteps::ArgRecord{3}, 3);
    fsubp(1);
    fstp_f32(d);
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(arg32(3) + c);
        fadd(loadf32(arg32(3) + c));
        fstp_f32(twice + c);
    }
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(twice + c);
        fmul(loadf32(arg32(3) + 12));
        fstp_f32(twice_w + c);
    }
    cpu.ecx = arg32(1);
    cpu.edx = arg32(0);
    for (store32(i, 0); static_cast<int32_t>(load32(i)) < static_cast<int32_t>(arg32(2)); store32(i, load32(i) + 1)) {
        const GuestVa v = cpu.ecx, o = cpu.edx;
        guest::mathsteps::dot(*this, guest::mathsteps::AtRecord{twice}, guest::mathsteps::AtRecord{v}, 3);
        fstp_f32(s);
        guest::engquat::cross_terms(*this, o, twice_w, v);
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(s);
            fmul(loadf32(arg32(3) + c));
            fadd(loadf32(o + c));
            fstp_f32(o + c);
        }
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(d);
            fmul(loadf32(v + c));
            fadd(loadf32(o + c));
            fstp_f32(o + c);
        }
        cpu.ecx += 12;
        cpu.edx += 12;
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (q) -> st(0) = sqrt(((x x + y y) + z z) + w w)
GUEST_FUNCTION(EngQuatLength, 0x17AE40) {
    aligned_frame_enter();
    jump(gva::EngQuatLengthBody);
}
GUEST_FUNCTION(EngQuatLengthBody, 0x17AE4A) {
    frame_enter(8);
    const GuestVa radicand = cpu.ebp - 4, root = cpu.ebp - 8;
    const GuestVa q = aligned_arg32(0);
    fld_f32(q + 12);  // w w first, added last
    fmul(loadf32(q + 12));
    guest::mathsteps::dot(*this, guest::mathsteps::AtRecord{q}, guest::mathsteps::AtRecord{q}, 3);
    faddp(1);
    fstp_f32(radicand);
    storef32(root, guest::engquat::sqrt_single(radicand));
    fld_f32(root);
    aligned_frame_leave();
}
