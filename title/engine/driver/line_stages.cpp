// The last two stages of the line pipeline: the line transform hands the current view's
// screen geometry to the line clipping routine of its projection kind, which clips, projects
// and goes on itself; the line draw applies the primitive's render states and draws the lines
// through the engine's 2D entries.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/driver/render_state_block.h"

GUEST_EXTERN(EngDraw2DPrimitive, 0x1AFB0A)

namespace guest {
namespace {
using namespace pipeline_steps;

// EngClipParams and the clipping routines by projection (0 parallel, 1 perspective).
constexpr GuestVa kClipParams = 0x3F2FE0, kClipRoutines = 0x3354B8;
constexpr uint32_t kViewProjection = 0x14, kViewSurface = 0x60, kViewNear = 0x80, kViewFar = 0x84,
                   kViewZScale = 0x8C, kViewZShift = 0x90;
constexpr uint32_t kSurfaceWidth = 12, kSurfaceHeight = 16, kSurfaceX = 28, kSurfaceY = 30;
constexpr uint32_t kInfoLines = 172, kInfoVertices = 176;
constexpr uint32_t kLineList = 1;
}  // namespace
}  // namespace guest

// (stage, run words) -> what the line clipping routine returns.
GUEST_FUNCTION(EngLineTransformNodeBody, 0x1C8DDE) {
    frame_enter();
    const GuestVa self = gva::EngLineTransformNodeBody;
    const GuestVa view = load32(eng::kCurrentView), surface = load32(view + kViewSurface);
    const uint32_t entry = load32(view + kViewProjection) == 1 ? 1 : 0;
    const GuestVa routine = load32(kClipRoutines + 4 * entry);
    store32(kClipParams + 0, load32(view + kViewZScale));
    store32(kClipParams + 4, load32(view + kViewZShift));
    store32(kClipParams + 8, load32(view + kViewNear));
    store32(kClipParams + 12, load32(view + kViewFar));
    fild32(surface + kSurfaceWidth);
    fstp_f32(kClipParams + 16);
    fild32(surface + kSurfaceHeight);
    fstp_f32(kClipParams + 20);
    fild16(surface + kSurfaceX);
    fstp_f32(kClipParams + 24);
    fild16(surface + kSurfaceY);
    fstp_f32(kClipParams + 28);
    call(gva::EngGetNearScreenZ, self);
    fstp_f32(kClipParams + 32);
    call(gva::EngGetFarScreenZ, self);
    fstp_f32(kClipParams + 36);
    const GuestVa set = take_array_set();
    push32(set);
    push32(arg32(0));
    call_indirect(routine, self);
    pop_args(8);
    frame_leave();
    ret();
}

// (stage, run words) -> 1. Draws the lines with the primitive's render states, or the
// defaults when it carries none.
GUEST_FUNCTION(EngLineDrawNodeBody, 0x1C8F20) {
    frame_enter();
    const GuestVa self = gva::EngLineDrawNodeBody;
    const GuestVa stage = arg32(0);
    const GuestVa set = take_array_set();
    const GuestVa vertex_array = set ? open_array_for_read(set, 0) : 0;
    const GuestVa index_array = set ? open_array_for_read(set, 1) : 0;
    const GuestVa info_array = set ? open_array_for_read(set, 2) : 0;
    const GuestVa block_array = set ? open_array_for_read(set, 3) : 0;
    if (vertex_array != 0 && info_array != 0) {
        const GuestVa vertices = load32(vertex_array + kArrayData), info = load32(info_array + kArrayData);
        const GuestVa block = block_array != 0 && load32(block_array + kArrayData) != 0
                                  ? load32(block_array + kArrayData)
                                  : eng::kGlobals + load32(eng::pipe::kPartOffset) + eng::pipe::kPartDefaults;
        eng_steps::apply_render_state_block(*this, block, self);
        if (index_array != 0 && load32(index_array + kArrayUsed) != 0)
            call_cdecl(*this, gva::EngDraw2DIndexedPrimitive, self,
                       {kLineList, vertices, load32(info + kInfoVertices), load32(index_array + kArrayData),
                        2 * load32(info + kInfoLines)});
        else
            call_cdecl(*this, gva::EngDraw2DPrimitive, self, {kLineList, vertices, load32(info + kInfoVertices)});
    }
    forward_to_output(*this, stage, 0, self);
    cpu.eax = 1;
    frame_leave();
    ret();
}
