// The second stage of the primitive pipelines: the primitive leaves it as an index list in
// list form, so later stages see only triangle lists or line lists. Without indices the list
// is made from the primitive count; strips, fans and polylines with indices are rewritten. A
// primitive too short for one triangle or line gets an empty list, and when the arena has no
// storage for the list the run stops without it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngPipelineArrayAdopt, 0x1B61ED)
GUEST_EXTERN(EngArenaAlloc, 0x1C588A)

namespace guest {
namespace {
using namespace pipeline_steps;

constexpr uint32_t kInfoType = 168, kInfoCount = 172;
constexpr uint32_t kLineList = 1, kPolyline = 2, kTriangleList = 3, kStrip = 4, kFan = 5;
enum class Form { kList, kStrip, kFan, kPolyline };

// Vertex j of primitive k, as position in the source sequence.
uint32_t source_position(Form form, uint32_t k, uint32_t j) {
    switch (form) {
    case Form::kStrip: return j == 2 ? k + 2 : (j == 0) == ((k & 1) == 0) ? k : k + 1;
    case Form::kFan: return j == 0 ? 0 : k + j;
    case Form::kPolyline: return k + j;
    case Form::kList: break;
    }
    return 0;
}

// Ends the run here: the set released as the conventions do, the run flag cleared by the
// caller through the result 0.
uint32_t stop_run(Routine& rt, GuestVa self) {
    const GuestVa pipeline = load32(kEngCurrentPipeline);
    if (load_s32(pipeline + kPipelineSetState) > kSetReleased) {
        store32(pipeline + kPipelineSetState, kSetTaken);
        call_cdecl(rt, gva::EngPipelineArraysFree, self, {load32(pipeline + kPipelineArraySet)});
    }
    return 0;
}

// The stage body of both pipelines: `per` indices per primitive, the list type and the two
// forms it rewrites into it.
uint32_t index_stage(Routine& rt, uint32_t per, uint32_t list_type, uint32_t type_a, Form form_a, uint32_t type_b,
                     Form form_b, GuestVa self) {
    const GuestVa stage = arg32(0), arena = load32(arg32(1) + 4);
    const GuestVa set = take_array_set();
    const GuestVa info_array = call_cdecl(rt, gva::EngPipelineArrayOpenForWrite, self, {set, 0, stage});
    const GuestVa info = load32(info_array + kArrayData);
    GuestVa list = open_array_for_read(set, 1);
    const bool present = list != 0 && load32(list + kArrayUsed) != 0;
    const uint32_t type = load32(info + kInfoType);
    Form form;
    if (type == list_type)
        form = Form::kList;
    else if (type == type_a)
        form = form_a;
    else if (type == type_b)
        form = form_b;
    else {
        forward_to_output(rt, stage, 0, self);
        return 0;
    }
    if (present && form == Form::kList) {
        forward_to_output(rt, stage, 0, self);
        return 1;
    }
    // Primitives: from the count, or from the indices there (per - 1 fewer for the joined forms).
    int32_t count = present ? static_cast<int32_t>(load32(list + kArrayUsed)) : load_s32(info + kInfoCount);
    if (present) count -= form == Form::kFan || form == Form::kStrip ? 2 : 1;
    const uint32_t primitives = count > 0 ? static_cast<uint32_t>(count) : 0;
    const uint32_t n = per * primitives;
    if (!present) list = call_cdecl(rt, gva::EngPipelineArrayOpenForWrite, self, {set, 1, stage});
    if (n == 0) {
        store32(list + kArrayUsed, 0);
    } else if (!present) {
        call_cdecl(rt, gva::EngPipelineArrayAllocate, self, {list, n, 2});
        const GuestVa to = load32(list + kArrayData);
        if (to == 0) return stop_run(rt, self);
        for (uint32_t k = 0; k < primitives; ++k)
            for (uint32_t j = 0; j < per; ++j)
                store16(to + 2 * (per * k + j), static_cast<uint16_t>(form == Form::kList ? per * k + j : source_position(form, k, j)));
        store32(list + kArrayUsed, n);
    } else {
        const GuestVa to = call_cdecl(rt, gva::EngArenaAlloc, self, {arena, 2 * n});
        if (to == 0) return stop_run(rt, self);
        const GuestVa from = load32(list + kArrayData);
        for (uint32_t k = 0; k < primitives; ++k)
            for (uint32_t j = 0; j < per; ++j) store16(to + 2 * (per * k + j), load16(from + 2 * source_position(form, k, j)));
        call_cdecl(rt, gva::EngPipelineArrayAdopt, self, {list, to, 2, n});
        store32(list + kArrayUsed, n);
    }
    store32(info + kInfoType, list_type);
    forward_to_output(rt, stage, 0, self);
    return 1;
}
}  // namespace
}  // namespace guest

// (stage, run words) -> 1, or 0 for a primitive type of the line pipeline.
GUEST_FUNCTION(EngTriIndexNodeBody, 0x1C6F30) {
    frame_enter();
    const uint32_t r =
        index_stage(*this, 3, kTriangleList, kStrip, Form::kStrip, kFan, Form::kFan, gva::EngTriIndexNodeBody);
    cpu.eax = r;
    frame_leave();
    ret();
}

// (stage, run words) -> 1, or 0 for a primitive type of the triangle pipeline.
GUEST_FUNCTION(EngLineIndexNodeBody, 0x1C7620) {
    frame_enter();
    const uint32_t r = index_stage(*this, 2, kLineList, kPolyline, Form::kPolyline, 0xFFFFFFFF, Form::kPolyline,
                                   gva::EngLineIndexNodeBody);
    cpu.eax = r;
    frame_leave();
    ret();
}
