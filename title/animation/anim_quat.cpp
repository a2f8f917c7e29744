// The animation code's quaternion routines: normalising in place, and the interpolation on the
// shorter arc (spherical, linear when the two are nearly parallel), which returns its weighted
// sum unnormalised.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/common/guest_inline_calls.h"
#include "title/math/sin_fast_steps.h"
#include "title/math/sqrt_fast.h"

GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(SinFast, 0x068240)

using namespace anim;
using guest::anim_frame::leave;

namespace guest {
namespace {
constexpr uint32_t kXyzw[4] = {0, 4, 8, 12};

// ((a.x b.x + a.y b.y) + a.z b.z) + a.w b.w pushed.
void push_dot(Routine& rt, GuestVa a, GuestVa b) {
    rt.fld_f32(a);
    rt.fmul(loadf32(b));
    for (uint32_t i = 4; i < 16; i += 4) {
        rt.fld_f32(a + i);
        rt.fmul(loadf32(b + i));
        rt.faddp(1);
    }
}
// fn(st(0)) with st(0) passed as a float argument (sub esp, 4; fstp [esp]); its result pushed.
void call_on_st0(Routine& rt, GuestVa fn, GuestVa self) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.call(fn, self);
    pop_args(4);
}
// SinFast(st(0)) the same way, its steps run in place while the table holds it.
void sin_fast_on_st0(Routine& rt, GuestVa self) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.call_inline<guest::SinFast, 1, sin_fast_steps>(gva::SinFast, self);
    pop_args(4);
}
}  // namespace
}  // namespace guest

// QuatNormalize(q): q scaled by InvSqrtFast of its squared length (a zero quaternion stays zero).
GUEST_FUNCTION(QuatNormalize, 0x0189BF) {
    frame_enter(4);
    const GuestVa r = cpu.ebp - 4;
    guest::push_dot(*this, arg32(0), arg32(0));
    guest::call_on_st0(*this, gva::InvSqrtFast, gva::QuatNormalize);
    fstp_f32(r);
    for (uint32_t i : guest::kXyzw) {
        fld_f32(r);
        fmul(loadf32(arg32(0) + i));
        fstp_f32(arg32(0) + i);
    }
    leave();
}

// AnimQuatSlerp(a, b, t, out): out = k0 a + k1 b', b' being b or -b (whichever is on the shorter
// arc; a copy, so out may be a or b), k0 and k1 the spherical weights or, from the near-parallel
// threshold on (or for an unordered dot), 1 - t and t.
GUEST_FUNCTION(AnimQuatSlerp, 0x018A44) {
    constexpr GuestVa self = gva::AnimQuatSlerp;
    frame_enter(36);
    const GuestVa b2 = cpu.ebp - 16, c = cpu.ebp - 20, omega = cpu.ebp - 24, s = cpu.ebp - 28, k0 = cpu.ebp - 32,
                  k1 = cpu.ebp - 36;
    guest::push_dot(*this, arg32(0), arg32(1));
    fstp_f32(c);
    fld_f32(c);
    if (fcomp(K(kZero)) == kBelow) {
        fld_f32(c);
        fchs();
        fstp_f32(c);
        for (uint32_t i : guest::kXyzw) {
            fld_f32(arg32(1) + i);
            fchs();
            fstp_f32(b2 + i);
        }
    } else {
        for (uint32_t i : guest::kXyzw) store32(b2 + i, load32(arg32(1) + i));
    }
    fld_f32(c);
    if (fcomp(K(kNearParallel)) == kBelow) {
        push32(load32(c));
        call(gva::ACosFast, self);
        pop_args(4);
        fstp_f32(omega);
        call_cdecl_inline<guest::SinFast, 1, sin_fast_steps>(*this, gva::SinFast, self, {load32(omega)});
        fdivr(K(kUnit));
        fstp_f32(s);
        fld_f32(kUnit);
        fsub(argf32(2));
        fmul(loadf32(omega));
        guest::sin_fast_on_st0(*this, self);
        fmul(loadf32(s));
        fstp_f32(k0);
        fld_f32(arg_addr(2));
        fmul(loadf32(omega));
        guest::sin_fast_on_st0(*this, self);
        fmul(loadf32(s));
        fstp_f32(k1);
    } else {
        fld_f32(kUnit);
        fsub(argf32(2));
        fstp_f32(k0);
        store32(k1, arg32(2));
    }
    for (uint32_t i : guest::kXyzw) {
        fld_f32(k0);
        fmul(loadf32(arg32(0) + i));
        fld_f32(k1);
        fmul(loadf32(b2 + i));
        faddp(1);
        fstp_f32(arg32(3) + i);
    }
    leave();
}
