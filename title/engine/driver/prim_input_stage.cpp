// The first stage of the primitive pipelines: the primitive record of the run becomes the
// pipeline's arrays (vertices, optional camera-space and screen vertices, the batch info, a
// render-state block, the optional index list), the info gets the primitive count for the
// type, and the run goes on through exit 0 with an index list or exit 1 without.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngPipelineExecSetFromNode, 0x1B610C)
GUEST_EXTERN(EngPipelineArraySetExternal, 0x1B6166)
GUEST_EXTERN(EngRenderStateBlockCreate, 0x1C951A)
GUEST_EXTERN(EngRenderStateBlockDestroy, 0x1C95E2)

namespace guest {
namespace {
using namespace pipeline_steps;

// EngPrimitiveRecord.
constexpr uint32_t kVertexCount = 8, kVertices = 12, kCameraVertices = 16, kScreenVertices = 20, kInfo = 24,
                   kStateBlock = 28, kType = 36, kIndices = 40, kCount = 44;
constexpr uint32_t kInfoType = 168, kInfoPrimitives = 172;
constexpr uint32_t kBlockBytes = 48, kVertexAlpha = 8;
// The title's table of count bodies, by type - 1.
constexpr GuestVa kCountTable = 0x1C6EF7;

// The primitive count of n elements for the case body the title's table gives the type;
// false for a type outside the table.
bool primitive_count(uint32_t type, uint32_t n, uint32_t* count) {
    if (type - 1 > 5) return false;
    switch (load32(kCountTable + 4 * (type - 1))) {
    case 0x1C6C77: *count = n - 2; return true;
    case 0x1C6C85: *count = n / 3; return true;
    case 0x1C6C99: *count = n; return true;
    case 0x1C6CA4: *count = n >> 1; return true;
    case 0x1C6CB1: *count = n - 1; return true;
    case 0x1C6CBF: *count = n - 2; return true;
    default: return false;  // the title's table holds only these bodies
    }
}

GuestVa open_for_write(Routine& rt, GuestVa set, uint32_t slot, GuestVa stage, GuestVa self) {
    return call_cdecl(rt, gva::EngPipelineArrayOpenForWrite, self, {set, slot, stage});
}
void set_external(Routine& rt, GuestVa array, GuestVa data, uint32_t size, uint32_t count, GuestVa self) {
    call_cdecl(rt, gva::EngPipelineArraySetExternal, self, {array, data, size, count});
}
void copy_block(GuestVa to, GuestVa from) {
    for (uint32_t i = 0; i < kBlockBytes; i += 4) store32(to + i, load32(from + i));
}
}  // namespace
}  // namespace guest

// (stage, run words) -> 1, or 0 for a type outside 1..6 or when slot 4 gets no storage.
GUEST_FUNCTION(EngPrimInputNodeBody, 0x1C6B30) {
    frame_enter();
    const GuestVa self = gva::EngPrimInputNodeBody;
    const GuestVa stage = arg32(0), r = load32(arg32(1));
    if (load32(r + kVertices) == 0) {
        cpu.eax = 1;
        frame_leave();
        return ret();
    }
    const GuestVa snapshot = call_cdecl(*this, gva::EngRenderStateBlockCreate, self, {1});
    // Without a snapshot (device not started, no memory) the primitive takes the defaults.
    const GuestVa states = snapshot != 0 ? snapshot : eng::kGlobals + load32(eng::pipe::kPartOffset) + eng::pipe::kPartDefaults;
    const GuestVa set = call_cdecl(*this, gva::EngPipelineExecSetFromNode, self, {stage});
    set_external(*this, open_for_write(*this, set, 0, stage, self), load32(r + kVertices), 36, load32(r + kVertexCount),
                 self);
    if (load32(r + kCameraVertices) != 0)
        set_external(*this, open_for_write(*this, set, 1, stage, self), load32(r + kCameraVertices), 40,
                     load32(r + kVertexCount), self);
    if (load32(r + kScreenVertices) != 0)
        set_external(*this, open_for_write(*this, set, 2, stage, self), load32(r + kScreenVertices), 28,
                     load32(r + kVertexCount), self);
    set_external(*this, open_for_write(*this, set, 3, stage, self), load32(r + kInfo), 208, 1, self);

    uint32_t count = 0;
    auto finish = [&](uint32_t result) {
        if (snapshot != 0) call_cdecl(*this, gva::EngRenderStateBlockDestroy, self, {snapshot});
        cpu.eax = result;
        frame_leave();
        ret();
    };
    if (!primitive_count(load32(r + kType), load32(r + kCount), &count)) return finish(0);
    store32(load32(r + kInfo) + kInfoPrimitives, count);
    store32(load32(r + kInfo) + kInfoType, load32(r + kType));

    const GuestVa block_array = open_for_write(*this, set, 4, stage, self);
    const GuestVa caller_block = load32(r + kStateBlock);
    if (caller_block != 0) {
        set_external(*this, block_array, caller_block, kBlockBytes, 1, self);
        const bool alpha = (load32(caller_block) & kVertexAlpha) != 0;
        copy_block(caller_block, states);
        if (!alpha) store32(caller_block, load32(caller_block) & ~kVertexAlpha);
    } else {
        call_cdecl(*this, gva::EngPipelineArrayAllocate, self, {block_array, 1, kBlockBytes});
        const GuestVa own = load32(block_array + kArrayData);
        if (own == 0) {
            // No storage for the block: the run stops here with its arrays released.
            const GuestVa pipeline = load32(kEngCurrentPipeline);
            store32(pipeline + kPipelineSetState, kSetTaken);
            call_cdecl(*this, gva::EngPipelineArraysFree, self, {load32(pipeline + kPipelineArraySet)});
            return finish(0);
        }
        copy_block(own, states);
        store32(block_array + kArrayUsed, load32(block_array + kArrayUsed) + 1);
    }
    if (snapshot != 0) call_cdecl(*this, gva::EngRenderStateBlockDestroy, self, {snapshot});

    uint32_t exit = 1;
    if (load32(r + kIndices) != 0) {
        set_external(*this, open_for_write(*this, set, 5, stage, self), load32(r + kIndices), 2, load32(r + kCount),
                     self);
        exit = 0;
    }
    forward_to_output(*this, stage, exit, self);
    cpu.eax = 1;
    frame_leave();
    ret();
}
