// The global lights of the lighting node: ambient (kind 2) and directional (kind 1).
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/render/light_steps.h"
#include "title/engine/world/geometry_names.h"
#include "title/math/x87_steps.h"

using namespace eng_lighting;

// (node, set, light, inverse, scale, coeffs): every visited vertex gets the light's colour times
// the ambient coefficient and the lighting scale.
GUEST_FUNCTION(EngLightApplyAmbient, 0x192A4D) {
    using namespace guest::light_steps;
    constexpr GuestVa self = gva::EngLightApplyAmbient;
    frame_enter(4);
    const GuestVa k = cpu.ebp - 4;
    VertexWalk w = open_walk(*this, arg32(0), arg32(1), false, self);
    const GuestVa light = arg32(2);
    light_factor(*this, light, arg32(5) + kCoeffAmbient, k);
    const bool grey = is_grey(light);
    fld_f32(k);
    w.each([&](GuestVa, GuestVa outp) { accumulate(*this, light, grey, outp); });
    fpop();
    frame_leave();
    ret();
}

// (node, set, light, inverse, scale, coeffs): vertices whose normal points along the light's
// direction (its node's at row times the direction factor, carried into object space) get the
// colour times the diffuse coefficient, the lighting scale and the cosine.
GUEST_FUNCTION(EngLightApplyDirectional, 0x192CD1) {
    using namespace guest::light_steps;
    using guest::mathsteps::AtRecord;
    constexpr GuestVa self = gva::EngLightApplyDirectional;
    frame_enter(16);
    const GuestVa dir = cpu.ebp - 12, k = cpu.ebp - 16;
    VertexWalk w = open_walk(*this, arg32(0), arg32(1), true, self);
    const GuestVa light = arg32(2);
    if (load32(light + eng_world::kLightNode) == 0) {
        frame_leave();
        return ret();
    }
    copy_row(dir, light_world_matrix(*this, light, self) + 32);
    if (arg32(3) != 0) {
        push32(arg32(3));
        push32(1);
        push32(dir);
        push32(dir);
        call(gva::EngTransformVectors, self);
        pop_args(16);
        push32(dir);
        push32(dir);
        call(gva::EngVec3NormalizeFast, self);
        pop_args(8);
        fpop();
    }
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(dir + i);
        fmul(K(kDirectionFactor));
        fstp_f32(dir + i);
    }
    light_factor(*this, light, arg32(5) + kCoeffDiffuse, k);
    const bool grey = is_grey(light);
    w.each([&](GuestVa vtx, GuestVa outp) {
        guest::mathsteps::dot(*this, AtRecord{vtx + kVertexNormal}, AtRecord{dir}, 3);
        if (fcom(K(kZero)) == kAbove) {
            fmul(loadf32(k));
            accumulate(*this, light, grey, outp);
        }
        fpop();
    });
    frame_leave();
    ret();
}
