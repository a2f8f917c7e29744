// The submit stage, last of the triangle pipelines: the batch's texture states from its
// render-state record, then its screen vertices and index list to the device's immediate
// drawing as one triangle list.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngDraw2DPrimitive, 0x1AFB0A)
GUEST_EXTERN(EngSubmitNodeBody, 0x1BEE70)

namespace guest {
namespace {
constexpr GuestVa kNodeDefD = 0x334D28;
constexpr uint32_t kTriangleList = 3;
constexpr uint32_t kRsState12Flag = 8;
// Render states of the device record.
constexpr uint32_t kStateTexture = 1, kStateAddress = 2, kStateAddressU = 3, kStateAddressV = 4, kStateFilter = 9,
                   kStateFlag12 = 12;

inline void set_state(Routine& rt, uint32_t state, uint32_t value) {
    call_cdecl(rt, gva::EngSetRenderState, gva::EngSubmitNodeBody, {state, value});
}
}  // namespace
}  // namespace guest

// (stage, run data (not read)) -> 1
GUEST_FUNCTION(EngSubmitNodeBody, 0x1BEE70) {
    using namespace guest;
    using namespace pipeline_steps;
    using namespace stage_steps;
    constexpr GuestVa self = gva::EngSubmitNodeBody;
    frame_enter();
    const GuestVa set = take_array_set();
    // Without the set, its vertices or its batch there is nothing to draw or pass on.
    if (set == 0 || !slots_served(set, {0, 2})) return pipe_steps::leave_with(1);
    const GuestVa vertices = open_array_for_read(set, 0);
    const GuestVa indices = open_array_for_read(set, 1);
    const GuestVa batch = load32(open_array_for_read(set, 2) + kArrCursor);
    const GuestVa rs = render_state(open_array_for_read(set, 3));

    const uint32_t texture = load32(rs + kRsTexture);
    if (texture != 0) {
        set_state(*this, kStateTexture, texture);
        set_state(*this, kStateFilter, load32(rs + kRsFilterMode));
        const uint32_t mode_u = load32(rs + kRsModeU), mode_v = load32(rs + kRsModeV);
        if (mode_u != mode_v) {
            set_state(*this, kStateAddressU, mode_u);
            set_state(*this, kStateAddressV, mode_v);
        } else {
            set_state(*this, kStateAddress, mode_u);
        }
    } else {
        set_state(*this, kStateTexture, 0);
    }
    set_state(*this, kStateFlag12, (load32(rs + kRsFlags) & kRsState12Flag) != 0 ? 1 : 0);

    const uint32_t count = load32(batch + kBatchVertexCount);
    if (indices != 0 && load32(indices + kArrCapacity) != 0) {
        call_cdecl(*this, gva::EngDraw2DIndexedPrimitive, self,
                   {kTriangleList, load32(vertices + kArrCursor), count, load32(indices + kArrCursor),
                    load32(indices + kArrUsed)});
    } else {
        call_cdecl(*this, gva::EngDraw2DPrimitive, self, {kTriangleList, load32(vertices + kArrCursor), count});
    }
    forward_to_output(*this, arg32(0), 0, self);
    pipe_steps::leave_with(1);
}

// () -> definition D, the submit node's static definition in the title's data.
GUEST_FUNCTION(EngGetPipelineNodeDefD, 0x1BF1C0) {
    cpu.eax = guest::kNodeDefD;
    ret();
}
