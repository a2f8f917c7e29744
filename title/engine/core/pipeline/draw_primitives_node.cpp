// The draw node of the graphics driver's immediate pipelines: the batch's source vertices go to
// the graphics library untransformed, under the batch's matrix as the library's transform and a
// fixed device state, drawn straight from guest memory, indexed when the stage has indices.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/eng_driver.h"

// This file's copies of the library-state dispatch.
GUEST_EXTERN(EngDrawNodeSetRenderState, 0x1CD593)
GUEST_EXTERN(EngDrawNodeSetTextureStageState, 0x1CD856)

namespace guest {
namespace {
constexpr GuestVa kPrimitiveTypes = 0x335660;  // library primitive type by primitive code
constexpr GuestVa kDrawNodeDef = 0x335700;

// EngVertexBatch fields.
constexpr uint32_t kBatchDrawMatrix = 16, kBatchPrimitiveCode = 168, kBatchVertexCount = 176;
constexpr uint32_t kSourceVertexBytes = 36;
constexpr uint32_t kVertexFormat = 338;  // position, normal, diffuse, one texture coordinate
constexpr uint32_t kWorldTransform = 6;
constexpr uint32_t kOneFloat = 0x3F800000;
}  // namespace
}  // namespace guest

// (stage, run data (not read)) -> 1
GUEST_FUNCTION(EngPipelineNodeDrawPrimitives, 0x1CD250) {
    using namespace pipeline_steps;
    using namespace driver_steps;
    constexpr GuestVa self = gva::EngPipelineNodeDrawPrimitives;
    frame_enter(64);
    const GuestVa matrix = cpu.ebp - 64;
    const GuestVa set = take_array_set();
    const GuestVa vertices_array = set ? open_array_for_read(set, 0) : 0;
    const GuestVa indices_array = set ? open_array_for_read(set, 1) : 0;
    const GuestVa batch_array = set ? open_array_for_read(set, 2) : 0;
    // Without the set or its vertices and batch there is nothing to draw, and nothing to pass on.
    if (vertices_array == 0 || batch_array == 0) {
        cpu.eax = 1;
        frame_leave();
        return ret();
    }
    const GuestVa vertices = load32(vertices_array + kArrayCursor);
    const GuestVa batch = load32(batch_array + kArrayCursor);

    // Only x, y, z of each row are taken; the fourth column is always (0, 0, 0, 1).
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 3; ++c) store32(matrix + 16 * r + 4 * c, load32(batch + kBatchDrawMatrix + 16 * r + 4 * c));
        store32(matrix + 16 * r + 12, r == 3 ? kOneFloat : 0);
    }
    call_stdcall(*this, gva::GfxSetTransform, self, {kWorldTransform, matrix});

    lib_state(*this, gva::EngDrawNodeSetRenderState, 93, 0, self);  // lighting off
    call_cdecl(*this, gva::EngDriverSetVertexShader, self, {kVertexFormat});
    call_cdecl(*this, gva::EngDriverSetPixelShader, self, {0});
    // Stage 0 modulates the texture with the vertex colour, in colour and alpha.
    constexpr uint32_t kStage0[][2] = {{12, 4}, {14, 0}, {15, 2}, {16, 4}, {18, 0}, {19, 2}};
    for (const auto& s : kStage0)
        stage_state(*this, gva::EngDrawNodeSetTextureStageState, 0, static_cast<int32_t>(s[0]), s[1], self);

    const uint32_t type = load32(kPrimitiveTypes + 4 * load32(batch + kBatchPrimitiveCode));
    if (indices_array != 0 && load32(indices_array + kArrayUsed) != 0) {
        call_stdcall(*this, gva::GfxDrawIndexedVertices, self, {type, load32(indices_array + kArrayUsed), load32(indices_array + kArrayCursor), vertices, kSourceVertexBytes});
    } else {
        call_stdcall(*this, gva::GfxDrawVertices, self, {type, load32(batch + kBatchVertexCount), vertices, kSourceVertexBytes});
    }

    forward_to_output(*this, arg32(0), 0, self);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// () -> the draw node's definition, which the driver inserts after its own batch stage.
GUEST_FUNCTION(EngGetPipelineNodeDefE, 0x1CD95A) {
    cpu.eax = kDrawNodeDef;
    ret();
}
