// Engine objects on nodes, and the immediate 3D batch: title code hands over a few vertex
// records, the current transform pipeline processes them, and primitives are rendered through
// the current pipeline of the primitive's slot. The pipeline words and the batch record live in
// the default-pipelines module's part. Which primitive type selects which slot is fixed by jump
// tables in the title image, read here at every call.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngPipelineGetArena, 0x1B6102)
GUEST_EXTERN(EngArenaAlloc, 0x1C588A)
GUEST_EXTERN(EngArenaFree, 0x1C5540)

namespace guest {
namespace {
using pipe_steps::call_args;
using pipe_steps::leave_with;

constexpr GuestVa kPartOffset = 0x3F3040;
// EngDefaultPipelines.
constexpr uint32_t kDefaultTransform = 0x00, kDefaultPrimitive = 0x04, kCurrentTransform = 0x1C,
                   kCurrentPrimitive = 0x20, kDriverTransform = 0x38, kDriverPrimitive = 0x3C, kBatch = 0x54;
constexpr uint32_t kTriangleSlot = 0x20, kLineSlot = 0x2C;
// EngIm3DBatch; the render record starts at +12.
constexpr uint32_t kBatchCount = 0, kBatchVertices = 4, kBatchVertexSize = 8, kBatchFlags = 12, kBatchArg = 16,
                   kBatchPipeline = 44, kBatchType = 48, kBatchIndices = 52, kBatchIndexCount = 56, kBatchBytes = 60,
                   kRenderRecord = 12;
constexpr uint32_t kVertexBytes = 36, kTransformFlags = 0x18;
// Errors (class 1).
constexpr uint32_t kErrNoBatch = 35, kErrBadType = 37, kErrTooManyVertices = 50;
// The node's attached-object list head.
constexpr uint32_t kObjectNode = 4, kObjectNext = 8, kObjectPrev = 12, kNodeObjects = 144;

GuestVa part() { return eng::kGlobals + load32(kPartOffset); }
GuestVa batch() { return part() + kBatch; }
bool batch_open() { return load32(batch() + kBatchVertices) != 0; }

void unlink(GuestVa object) {
    store32(load32(object + kObjectPrev), load32(object + kObjectNext));
    store32(load32(object + kObjectNext) + 4, load32(object + kObjectPrev));
}

void report(Routine& rt, uint32_t code, GuestVa self) { eng_steps::report_error(rt, cpu.ebp - 8, 1, code, 0, 0, self); }
void report_type(Routine& rt, uint32_t type, GuestVa self) {
    eng_steps::report_error(rt, cpu.ebp - 8, 1, kErrBadType, 1, type, self);
}

// A jump table of the title image: entry type - 1 is one of `cases`, which selects the slot
// of the same position. -1 for a type outside the table.
template <size_t N>
int32_t table_slot(GuestVa table, uint32_t type, const GuestVa (&cases)[N], const uint32_t (&slots)[N]) {
    if (type - 1 > N - 1) return -1;
    const GuestVa entry = load32(table + 4 * (type - 1));
    for (size_t i = 0; i < N; ++i)
        if (cases[i] == entry) return static_cast<int32_t>(slots[i]);
    return -1;  // the title's tables hold only these cases
}

// Runs the render record through its pipeline: 0 without one, else 1 when the run succeeded.
uint32_t render(Routine& rt, GuestVa self) {
    const GuestVa pipeline = load32(batch() + kBatchPipeline);
    if (pipeline == 0) return 0;
    return call_args(rt, gva::EngPipelineExecute, self, pipeline, batch() + kRenderRecord, 0) != 0 ? 1 : 0;
}

void start_render(uint32_t pipeline, uint32_t type, GuestVa indices, uint32_t count) {
    store32(batch() + kBatchPipeline, pipeline);
    store32(batch() + kBatchType, type);
    store32(batch() + kBatchIndices, indices);
    store32(batch() + kBatchIndexCount, count);
}

// The single triangle and line: an index list of their own from the arena for one run.
uint32_t render_one(Routine& rt, uint32_t slot, uint32_t type, const uint32_t* index, uint32_t count, GuestVa self) {
    rt.call(gva::EngPipelineGetArena, self);
    const GuestVa arena = cpu.eax;
    if (!batch_open()) {
        report(rt, kErrNoBatch, self);
        return 0;
    }
    start_render(load32(part() + slot), type, 0, count);
    const GuestVa list = call_args(rt, gva::EngArenaAlloc, self, arena, 2 * count);
    store32(batch() + kBatchIndices, list);
    if (list == 0) return 0;
    for (uint32_t i = 0; i < count; ++i) store16(list + 2 * i, static_cast<uint16_t>(index[i]));
    const uint32_t r = render(rt, self);
    call_args(rt, gva::EngArenaFree, self, arena, list);
    return r;
}
}  // namespace
}  // namespace guest

// (object, node or 0) -> the node, or 0 when detaching. The object leaves its old node's list
// and heads the new node's, which is marked dirty.
GUEST_FUNCTION(EngObjectSetNode, 0x1B0BD0) {
    frame_enter();
    const GuestVa object = arg32(0), node = arg32(1);
    if (load32(object + kObjectNode) != 0) unlink(object);
    store32(object + kObjectNode, node);
    if (node == 0) return leave_with(0);
    const GuestVa first = load32(node + kNodeObjects);
    store32(object + kObjectNext, first);
    store32(object + kObjectPrev, node + kNodeObjects);
    store32(first + 4, object + kObjectNext);
    store32(node + kNodeObjects, object + kObjectNext);
    leave_with(call_args(*this, gva::EngNodeMarkDirty, gva::EngObjectSetNode, node));
}

// (object): off its node's list, for destruction; the node word stays.
GUEST_FUNCTION(EngObjectUnlinkFromNode, 0x1B0C6A) {
    frame_enter();
    if (load32(arg32(0) + kObjectNode) != 0) unlink(arg32(0));
    frame_leave();
    ret();
}

// (vertices, count, transform argument, flags) -> vertices when the transform pipeline ran, or
// 0. The batch is open afterwards either way. A count of 0x10000 or more is refused: the
// batch keeps 16 bits of it.
GUEST_FUNCTION(EngIm3DTransform, 0x1B0CB0) {
    frame_enter(8);
    const GuestVa self = gva::EngIm3DTransform;
    if (arg32(1) >= 0x10000) {
        report(*this, kErrTooManyVertices, self);
        return leave_with(0);
    }
    const GuestVa b = batch();
    store16(b + kBatchCount, static_cast<uint16_t>(arg32(1)));
    store32(b + kBatchVertices, arg32(0));
    store32(b + kBatchVertexSize, kVertexBytes);
    store32(b + kBatchArg, arg32(2));
    store32(b + kBatchFlags, arg32(3) | kTransformFlags);
    const GuestVa pipeline = load32(part() + kCurrentTransform);
    const uint32_t r = pipeline != 0 ? call_args(*this, gva::EngPipelineExecute, self, pipeline, b, 1) : 0;
    leave_with(r != 0 ? arg32(0) : 0);
}

// () -> 1 with the open batch closed and cleared, else 0.
GUEST_FUNCTION(EngIm3DEnd, 0x1B0D74) {
    frame_enter();
    if (!batch_open()) return leave_with(0);
    call_args(*this, gva::CrtMemset, gva::EngIm3DEnd, batch(), 0, kBatchBytes);
    leave_with(1);
}

// (type, indices, count) -> 1 when the slot's pipeline rendered the list, else 0. Triangle and
// line lists render whole primitives only.
GUEST_FUNCTION(EngIm3DRenderIndexedPrimitive, 0x1B0DB8) {
    frame_enter(8);
    const GuestVa self = gva::EngIm3DRenderIndexedPrimitive;
    if (!batch_open()) {
        report(*this, kErrNoBatch, self);
        return leave_with(0);
    }
    start_render(0, arg32(0), arg32(1), arg32(2));
    static constexpr GuestVa kCases[] = {0x1B0E33, 0x1B0E60, 0x1B0E73, 0x1B0E86, 0x1B0EB4};
    static constexpr uint32_t kSlots[] = {0x20, 0x24, 0x28, 0x2C, 0x30};
    const int32_t slot = table_slot(0x1B0F3F, arg32(0), kCases, kSlots);
    if (slot < 0) {
        report_type(*this, arg32(0), self);
        return leave_with(0);
    }
    store32(batch() + kBatchPipeline, load32(part() + static_cast<uint32_t>(slot)));
    const int32_t count = load_s32(batch() + kBatchIndexCount);
    if (static_cast<uint32_t>(slot) == kTriangleSlot) store32(batch() + kBatchIndexCount, static_cast<uint32_t>(count - count % 3));
    if (static_cast<uint32_t>(slot) == kLineSlot) store32(batch() + kBatchIndexCount, static_cast<uint32_t>(count - count % 2));
    leave_with(render(*this, self));
}

// (type) -> 1 when the slot's pipeline rendered the batch's vertices, else 0.
GUEST_FUNCTION(EngIm3DRenderPrimitive, 0x1B0F53) {
    frame_enter(8);
    const GuestVa self = gva::EngIm3DRenderPrimitive;
    if (!batch_open()) {
        report(*this, kErrNoBatch, self);
        return leave_with(0);
    }
    start_render(0, arg32(0), 0, load16(batch() + kBatchCount));
    static constexpr GuestVa kCases[] = {0x1B0FDD, 0x1B0FF1, 0x1B1005, 0x1B1019, 0x1B102D};
    static constexpr uint32_t kSlots[] = {0x20, 0x24, 0x28, 0x2C, 0x30};
    const int32_t slot = table_slot(0x1B10B9, arg32(0), kCases, kSlots);
    if (slot < 0) {
        report_type(*this, arg32(0), self);
        return leave_with(0);
    }
    store32(batch() + kBatchPipeline, load32(part() + static_cast<uint32_t>(slot)));
    leave_with(render(*this, self));
}

// (i0, i1, i2) -> 1 when the triangle-list pipeline rendered the triangle, else 0.
GUEST_FUNCTION(EngIm3DRenderTriangle, 0x1B10CD) {
    frame_enter(8);
    const uint32_t index[] = {arg32(0), arg32(1), arg32(2)};
    leave_with(render_one(*this, kTriangleSlot, 3, index, 3, gva::EngIm3DRenderTriangle));
}

// (i0, i1) -> 1 when the line-list pipeline rendered the line, else 0.
GUEST_FUNCTION(EngIm3DRenderLine, 0x1B11F0) {
    frame_enter(8);
    const uint32_t index[] = {arg32(0), arg32(1)};
    leave_with(render_one(*this, kLineSlot, 1, index, 2, gva::EngIm3DRenderLine));
}

GUEST_FUNCTION(EngIm3DGetTransformPipeline, 0x1B1305) {
    frame_enter();
    leave_with(load32(part() + kCurrentTransform));
}

// (type) -> the slot's current pipeline, or 0.
GUEST_FUNCTION(EngIm3DGetPrimitivePipeline, 0x1B1315) {
    frame_enter(8);
    static constexpr GuestVa kCases[] = {0x1B1341, 0x1B1351, 0x1B1362, 0x1B1373, 0x1B1383, 0x1B1394};
    static constexpr uint32_t kSlots[] = {0x20, 0x24, 0x28, 0x2C, 0x30, 0x34};
    const int32_t slot = table_slot(0x1B13D6, arg32(0), kCases, kSlots);
    if (slot < 0) {
        report_type(*this, arg32(0), gva::EngIm3DGetPrimitivePipeline);
        return leave_with(0);
    }
    leave_with(load32(part() + static_cast<uint32_t>(slot)));
}

// (pipeline or 0) -> the current transform pipeline: the given one, else the driver's, else
// the default.
GUEST_FUNCTION(EngIm3DSetTransformPipeline, 0x1B13EE) {
    frame_enter();
    const GuestVa p = part();
    if (arg32(0) != 0)
        store32(p + kCurrentTransform, arg32(0));
    else
        store32(p + kCurrentTransform, load32(p + kDriverTransform) != 0 ? load32(p + kDriverTransform)
                                                                         : load32(p + kDefaultTransform));
    leave_with(load32(p + kCurrentTransform));
}

// (pipeline or 0, type) -> the slot's new pipeline: the given one, else the driver's for the
// slot, else its default; 0 for a bad type.
GUEST_FUNCTION(EngIm3DSetPrimitivePipeline, 0x1B1453) {
    frame_enter(8);
    const GuestVa p = part(), pipeline = arg32(0);
    static constexpr GuestVa kSetCases[] = {0x1B1486, 0x1B149C, 0x1B14B3, 0x1B14CA, 0x1B14E0, 0x1B14F7};
    static constexpr GuestVa kRestoreCases[] = {0x1B1560, 0x1B15B1, 0x1B1600, 0x1B1650, 0x1B16A1, 0x1B16ED};
    static constexpr uint32_t kSlots[] = {0x20, 0x24, 0x28, 0x2C, 0x30, 0x34};
    const int32_t found = pipeline != 0 ? table_slot(0x1B176A, arg32(1), kSetCases, kSlots)
                                        : table_slot(0x1B1782, arg32(1), kRestoreCases, kSlots);
    if (found < 0) {
        report_type(*this, arg32(1), gva::EngIm3DSetPrimitivePipeline);
        return leave_with(0);
    }
    const uint32_t slot = static_cast<uint32_t>(found);
    if (pipeline != 0) {
        store32(p + slot, pipeline);
        return leave_with(pipeline);
    }
    const uint32_t n = slot - kCurrentPrimitive;
    const GuestVa driver = load32(p + kDriverPrimitive + n);
    store32(p + slot, driver != 0 ? driver : load32(p + kDefaultPrimitive + n));
    leave_with(load32(p + slot));
}

GUEST_FUNCTION(EngIm3DGetDefaultTransformPipeline, 0x1B179A) {
    frame_enter();
    leave_with(load32(part() + kDefaultTransform));
}

// (n, 1..5) -> a default primitive pipeline word, or 0.
GUEST_FUNCTION(EngIm3DGetDefaultPrimitivePipeline, 0x1B17AA) {
    frame_enter(8);
    static constexpr GuestVa kCases[] = {0x1B17CF, 0x1B17DC, 0x1B17EA, 0x1B17F8, 0x1B1805};
    static constexpr uint32_t kWords[] = {0x04, 0x0C, 0x08, 0x10, 0x14};
    const int32_t word = table_slot(0x1B1843, arg32(0), kCases, kWords);
    if (word < 0) {
        report_type(*this, arg32(0), gva::EngIm3DGetDefaultPrimitivePipeline);
        return leave_with(0);
    }
    leave_with(load32(part() + static_cast<uint32_t>(word)));
}

GUEST_FUNCTION(EngIm3DGetBatchRecord, 0x1B1857) {
    frame_enter();
    leave_with(batch());
}
