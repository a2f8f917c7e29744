// The lighting node: adds, in object space, the contribution of every light gathered for the
// object to its lit vertices, then hands the run on.
#include <cmath>

#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/fx/fx_effect_draw_steps.h"
#include "title/engine/render/instancing_records.h"
#include "title/engine/render/lighting_names.h"
#include "title/engine/world/world_names.h"
#include "title/math/x87_steps.h"

using namespace eng_lighting;

// () -> the lighting node's definition.
GUEST_FUNCTION(EngGetLightingNodeDefinition, 0x19474B) {
    cpu.eax = kLightingNodeDef;
    ret();
}

GUEST_FUNCTION(EngLightingNodeBody, 0x192630) {
    aligned_frame_enter();
    jump(gva::EngLightingNodeBodyAligned);
}

// (node, &run data) -> 1.
GUEST_FUNCTION(EngLightingNodeBodyAligned, 0x19263A) {
    using namespace eng::pipe;
    using namespace eng_instancing;
    constexpr GuestVa self = gva::EngLightingNodeBodyAligned;
    frame_enter(16);
    const GuestVa scale_word = cpu.ebp - 4;
    const GuestVa node = aligned_arg32(0);
    // Without the arrays the node before it handed on there is nothing to light.
    const GuestVa set = pipeline_steps::take_array_set();
    const GuestVa object = set != 0 ? load32(pipeline_steps::open_array_for_read(set, kSlotObject) + kArrCursor) : 0;
    if (object != 0 && load32(object + kLoLightsOff) == 0) {
        const GuestVa list = pipeline_steps::open_array_for_read(set, kSlotLightList);
        const uint32_t count = load32(list + kArrUsed);
        if (count != 0) {
            GuestVa inverse = 0;
            bool lit = true;
            if (load32(object + kLoObjectMatrix + kMatrixFlags) & 0x20000) {
                storef32(scale_word, 1.0f);
            } else {
                call(gva::EngMatrixCreate, self);
                inverse = cpu.eax;
                // A matrix the freelist could not give (the allocator has recorded why) leaves the
                // object unlit for this run rather than inverting into address 0.
                lit = inverse != 0;
                if (lit) {
                    push32(object + kLoObjectMatrix);
                    push32(inverse);
                    call(gva::EngMatrixInvert, self);
                    pop_args(8);
                    // The length of row 2: (x x + y y) + z z, its root taken in single precision.
                    const guest::mathsteps::AtRecord row2{inverse + 32};
                    guest::mathsteps::dot(*this, row2, row2, 3);
                    fstp_f32(scale_word);
                    storef32(scale_word, std::sqrt(static_cast<float>(loadf32(scale_word))));
                }
            }
            for (uint32_t i = 0; lit && i < count; ++i) {
                push32(object + kLoSurface);
                push32(load32(scale_word));
                push32(inverse);
                push32(load32(load32(list + kArrCursor)));
                push32(set);
                push32(node);
                call(gva::EngLightApplyByKind, self);
                pop_args(24);
                store32(list + kArrCursor, load32(list + kArrCursor) + load16(list + kArrStride));
            }
            if (inverse != 0) {
                push32(inverse);
                call(gva::EngMatrixDestroy, self);
                pop_args(4);
            }
        }
    }
    pipeline_steps::forward_to_output(*this, node, 0, self);
    cpu.eax = 1;
    aligned_frame_leave();
}

// (node, set, light, inverse, scale, coeffs): the routine of the light's kind, with the same
// arguments; kinds without one add nothing.
GUEST_FUNCTION(EngLightApplyByKind, 0x1928CF) {
    constexpr GuestVa self = gva::EngLightApplyByKind;
    GuestVa routine = 0;
    switch (load8(stack_arg32(2) + eng_world::kLightType)) {
        case kKindDirectional:
            routine = gva::EngLightApplyDirectional;
            break;
        case kKindAmbient:
            routine = gva::EngLightApplyAmbient;
            break;
        case kKindPoint:
            routine = gva::EngLightApplyPoint;
            break;
        case kKindSpot:
            routine = gva::EngLightApplySpot;
            break;
        case kKindSpotFalloff:
            routine = gva::EngLightApplySpotFalloff;
            break;
        default:
            return ret();
    }
    uint32_t args[6];
    for (unsigned i = 0; i < 6; ++i) args[i] = stack_arg32(i);
    for (unsigned i = 6; i-- > 0;) push32(args[i]);
    call(routine, self);
    pop_args(24);
    ret();
}
