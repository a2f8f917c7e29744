// The positioned lights of the lighting node: the point light (kind 128) and the spot lights
// with a hard cone (129) and with angular falloff (130). Each carries the light's position (and
// a spot's axis) into object space once, then lights every visited vertex that faces the light
// and lies inside its radius (and cone), fading linearly to zero at the radius.
#include <cmath>

#include "title/engine/core/vector/eng_float.h"
#include "title/engine/render/light_steps.h"
#include "title/engine/world/geometry_names.h"
#include "title/math/x87_steps.h"

using namespace eng_lighting;

namespace guest {
namespace {
using light_steps::VertexWalk;
using mathsteps::AtRecord;

enum class Cone { None, Hard, Falloff };

// The frame of the positioned routines: light position and axis in object space, then the
// per-call and per-vertex singles.
struct Frame {
    GuestVa p, d, l, r, r2, invr, k, d2, dist, a;
    explicit Frame(GuestVa ebp)
        : p(ebp - 12),
          d(ebp - 24),
          l(ebp - 36),
          r(ebp - 40),
          r2(ebp - 44),
          invr(ebp - 48),
          k(ebp - 52),
          d2(ebp - 56),
          dist(ebp - 60),
          a(ebp - 64) {}
};
constexpr uint32_t kFrameBytes = 80;

void transform(Routine& rt, GuestVa routine, GuestVa v, GuestVa inverse, GuestVa self) {
    push32(inverse);
    push32(1);
    push32(v);
    push32(v);
    rt.call(routine, self);
    pop_args(16);
}

// The body of all three routines; arguments through ebx.
void apply_positioned(Routine& rt, Cone cone, GuestVa self) {
    using namespace light_steps;
    frame_enter(kFrameBytes);
    const Frame f(cpu.ebp);
    const GuestVa light = aligned_arg32(2), inverse = aligned_arg32(3);
    VertexWalk w = open_walk(rt, aligned_arg32(0), aligned_arg32(1), true, self);
    // A light without a node has no place: it adds nothing, as a directional light without one.
    if (load32(light + eng_world::kLightNode) == 0) return aligned_frame_leave();
    copy_row(f.p, light_world_matrix(rt, light, self) + 48);
    if (cone != Cone::None) copy_row(f.d, light_world_matrix(rt, light, self) + 32);
    if (inverse != 0) {
        rt.fld(aligned_argf32(4));
        rt.fmul(loadf32(light + eng_world::kLightRadius));
        rt.fstp_f32(f.r);
        rt.fld_f32(kOne);
        rt.fdiv(loadf32(f.r));
        rt.fstp_f32(f.invr);
        rt.fld_f32(f.r);
        rt.fmul(loadf32(f.r));
        rt.fstp_f32(f.r2);
        transform(rt, gva::EngTransformPoints, f.p, inverse, self);
        if (cone != Cone::None) {
            transform(rt, gva::EngTransformVectors, f.d, inverse, self);
            push32(f.d);
            push32(f.d);
            rt.call(gva::EngVec3NormalizeFast, self);
            pop_args(8);
            rt.fpop();
        }
    } else {
        rt.fld_f32(kOne);
        rt.fdiv(loadf32(light + eng_world::kLightRadius));
        rt.fstp_f32(f.invr);
        rt.fld_f32(light + eng_world::kLightRadius);
        rt.fmul(loadf32(light + eng_world::kLightRadius));
        rt.fstp_f32(f.r2);
    }
    light_factor(rt, light, aligned_arg32(5) + kCoeffDiffuse, f.k);
    const bool grey = is_grey(light);

    w.each([&](GuestVa vtx, GuestVa outp) {
        mathsteps::add_components(rt, AtRecord{f.l}, AtRecord{f.p}, AtRecord{vtx + kVertexPosition}, 3, true);
        mathsteps::dot(rt, AtRecord{vtx + kVertexNormal}, AtRecord{f.l}, 3);  // nl
        if (rt.fcom(K(kZero)) != kAbove) return rt.fpop();
        mathsteps::dot(rt, AtRecord{f.l}, AtRecord{f.l}, 3);  // d2
        if (rt.fcom(loadf32(f.r2)) != kBelow) return rt.fpop(), rt.fpop();
        rt.fstp_f32(f.d2);
        // The square root is taken in single precision (the scalar SSE root).
        storef32(f.dist, std::sqrt(static_cast<float>(loadf32(f.d2))));
        if (cone != Cone::None) {
            mathsteps::dot(rt, AtRecord{f.d}, AtRecord{f.l}, 3);  // a
            rt.fld_f32(light + eng_world::kLightCone);
            rt.fmul(loadf32(f.dist));
            if (rt.fcomp(rt.st(1)) != kAbove) return rt.fpop(), rt.fpop();
            rt.fstp_f32(f.a);
        }
        rt.fld_f32(f.dist);
        if (rt.fcomp(K(kZero)) == kAbove) {
            rt.fld_f32(kOne);
            rt.fdiv(loadf32(f.dist));
        } else {
            rt.fldz();
        }
        rt.fsub(loadf32(f.invr));
        rt.fxch(1);
        rt.fmul(loadf32(f.k));
        rt.fmulp(1);  // t = (nl k) (invd - invr)
        if (cone == Cone::Falloff) {
            rt.fld_f32(light + eng_world::kLightCone);
            rt.fmul(loadf32(f.dist));
            rt.fadd(loadf32(f.dist));  // e
            if (rt.fcom(K(kZero)) == kAbove) {
                rt.fld_f32(f.a);
                rt.fadd(loadf32(f.dist));
                rt.fdivrp(1);  // s = (a + dist) / e
                rt.fmul(rt.st(0));
                rt.fsubr(K(kOne));
                rt.fmulp(1);  // t (one - s s)
            } else {
                rt.fpop();
            }
        }
        accumulate(rt, light, grey, outp);
        rt.fpop();
    });
    aligned_frame_leave();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngLightApplyPoint, 0x1930F3) {
    aligned_frame_enter();
    jump(gva::EngLightApplyPointAligned);
}
// (node, set, light, inverse, scale, coeffs).
GUEST_FUNCTION(EngLightApplyPointAligned, 0x1930FD) {
    apply_positioned(*this, Cone::None, gva::EngLightApplyPointAligned);
}

GUEST_FUNCTION(EngLightApplySpot, 0x19377B) {
    aligned_frame_enter();
    jump(gva::EngLightApplySpotAligned);
}
// (node, set, light, inverse, scale, coeffs): a vertex lights only inside the cone
// c dist > L . D, c being minus the cosine of the half-angle.
GUEST_FUNCTION(EngLightApplySpotAligned, 0x193785) {
    apply_positioned(*this, Cone::Hard, gva::EngLightApplySpotAligned);
}

GUEST_FUNCTION(EngLightApplySpotFalloff, 0x193F08) {
    aligned_frame_enter();
    jump(gva::EngLightApplySpotFalloffAligned);
}
// (node, set, light, inverse, scale, coeffs): the hard spot's contribution times 1 - s s, s
// going from 0 on the axis to 1 on the edge of the cone.
GUEST_FUNCTION(EngLightApplySpotFalloffAligned, 0x193F12) {
    apply_positioned(*this, Cone::Falloff, gva::EngLightApplySpotFalloffAligned);
}
