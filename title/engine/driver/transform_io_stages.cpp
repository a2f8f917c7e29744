// The first and last stages of the immediate batch's transform pipelines. The input stage
// turns the batch into the run's arrays: the caller's vertices, a batch info with the
// modelling matrix and its product with the view matrix, and a render-state block from the
// defaults. The output stage hands what the run left in its slots to the batch's primitive
// record and marks it external, so the storage stays in the arena until its next reset.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngMatrixTransform, 0x1A5A4D)
GUEST_EXTERN(EngPipelineExecSetFromNode, 0x1B610C)
GUEST_EXTERN(EngPipelineArraySetExternal, 0x1B6166)

namespace guest {
namespace {
using namespace pipeline_steps;

// EngIm3DRecord and its primitive record.
constexpr uint32_t kRecCount = 0, kRecVertices = 4, kRecStride = 8, kRecPrimitive = 12, kRecFlags = 12, kRecMatrix = 16;
constexpr uint32_t kPrimVertexCount = 8, kPrimBytes = 48;
constexpr uint32_t kPrimSlotFields[] = {12, 16, 20, 24, 28};
constexpr uint32_t kInfoSlot = 3;
// EngPrimInfo.
constexpr uint32_t kInfoBytes = 208, kInfoFlags = 0, kInfoRecord = 4, kInfoModel = 16, kInfoModelFlags = 28,
                   kInfoCombined = 80, kInfoVertexCount = 176;
constexpr uint32_t kBlockBytes = 48, kMatrixBytes = 64;
constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kViewMatrix = 32;
constexpr uint32_t kCombineAfter = 2;

void copy_words(GuestVa to, GuestVa from, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) store32(to + i, load32(from + i));
}

// The run stops here: its arrays released, the result 0.
void stop_run(Routine& rt, GuestVa self) {
    const GuestVa pipeline = load32(kEngCurrentPipeline);
    store32(pipeline + kPipelineSetState, kSetTaken);
    call_cdecl(rt, gva::EngPipelineArraysFree, self, {load32(pipeline + kPipelineArraySet)});
    cpu.eax = 0;
}
}  // namespace
}  // namespace guest

// (stage, run words) -> 1; 0 when the info or the block gets no arena storage.
GUEST_FUNCTION(EngTransformInputNodeBody, 0x1C64E0) {
    frame_enter();
    const GuestVa self = gva::EngTransformInputNodeBody;
    const GuestVa stage = arg32(0), d = load32(arg32(1));
    const uint32_t flags = load32(d + kRecFlags);
    const GuestVa matrix = load32(d + kRecMatrix);
    const GuestVa set = call_cdecl(*this, gva::EngPipelineExecSetFromNode, self, {stage});
    const GuestVa vertices = call_cdecl(*this, gva::EngPipelineArrayOpenForWrite, self, {set, 0, stage});
    GuestVa info_array = call_cdecl(*this, gva::EngPipelineArrayOpenForWrite, self, {set, 1, stage});
    GuestVa block_array = call_cdecl(*this, gva::EngPipelineArrayOpenForWrite, self, {set, 2, stage});
    info_array = call_cdecl(*this, gva::EngPipelineArrayAllocate, self, {info_array, 1, kInfoBytes});
    block_array = call_cdecl(*this, gva::EngPipelineArrayAllocate, self, {block_array, 1, kBlockBytes});
    call_cdecl(*this, gva::EngPipelineArraySetExternal, self,
               {vertices, load32(d + kRecVertices), load32(d + kRecStride), load16(d + kRecCount)});
    const GuestVa info = load32(info_array + kArrayCursor), block = load32(block_array + kArrayCursor);
    if (info == 0 || block == 0) {
        stop_run(*this, self);
        frame_leave();
        return ret();
    }
    store32(info + kInfoFlags, (flags & 1) != 0 ? 0x104 : 0x100);
    store32(info + kInfoRecord, d);
    const GuestVa view = load32(eng::kCurrentView) + kViewMatrix;
    if (matrix == 0) {
        copy_words(info + kInfoCombined, view, kMatrixBytes);
        for (uint32_t row = 0; row < 4; ++row)
            for (uint32_t col = 0; col < 3; ++col) store32(info + kInfoModel + 16 * row + 4 * col, row == col ? kOneBits : 0);
        store32(info + kInfoModelFlags, load32(info + kInfoModelFlags) | 0x20003);
    } else {
        copy_words(info + kInfoCombined, matrix, kMatrixBytes);
        call_cdecl(*this, gva::EngMatrixTransform, self, {info + kInfoCombined, view, kCombineAfter});
        copy_words(info + kInfoModel, matrix, kMatrixBytes);
    }
    for (uint32_t i = 0; i < 3; ++i) store32(info + 144 + 4 * i, kOneBits);
    store32(info + 156, 0);
    store32(info + 160, 0xFFFFFFFF);
    for (uint32_t w = 164; w <= 172; w += 4) store32(info + w, 0);
    store32(info + kInfoVertexCount, load16(d + kRecCount));
    store32(info + 180, 0);
    store32(info + 184, 0);
    store32(info_array + kArrayUsed, load32(info_array + kArrayUsed) + 1);
    copy_words(block, eng::kGlobals + load32(eng::pipe::kPartOffset) + eng::pipe::kPartDefaults, kBlockBytes);
    if ((flags & 2) == 0) store32(block, load32(block) | 8);
    store32(block_array + kArrayUsed, load32(block_array + kArrayUsed) + 1);
    forward_to_output(*this, stage, 0, self);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (stage, run words) -> 1. The last stage: the run's arrays become the batch's primitive
// record and stay in the arena.
GUEST_FUNCTION(EngTransformOutputNodeBody, 0x1C6860) {
    frame_enter();
    const GuestVa self = gva::EngTransformOutputNodeBody;
    const GuestVa r = load32(arg32(1)) + kRecPrimitive;
    const GuestVa set = take_array_set();
    call_cdecl(*this, gva::CrtMemset, self, {r, 0, kPrimBytes});
    for (uint32_t slot = 0; set != 0 && slot < 5; ++slot) {
        const GuestVa array = open_array_for_read(set, slot);
        if (array == 0) continue;
        store32(r + kPrimSlotFields[slot], load32(array + kArrayCursor));
        store16(array, static_cast<uint16_t>(load16(array) | eng::pipe::kArrExternal));
        if (slot == kInfoSlot) store32(r + kPrimVertexCount, load32(load32(array + kArrayData) + kInfoVertexCount));
    }
    if (set != 0) call_cdecl(*this, gva::EngPipelineArraysFree, self, {set});
    cpu.eax = 1;
    frame_leave();
    ret();
}
