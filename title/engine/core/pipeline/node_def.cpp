// Private copies of node definitions: a node of a locked pipeline that needs another array
// declaration, or one under another identifier, gets its own copy of its definition in one
// memory-table block (header, name, declarations, flags, outputs, then each output's name and
// words).
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngPipelineNodeDefClone, 0x1B6B71)
GUEST_EXTERN(EngPipelineDeclFind, 0x1B6FDB)

namespace guest {
namespace {
using namespace eng::pipe;
using pipe_steps::call_args;
using pipe_steps::leave_with;

uint32_t padded_length(Routine& rt, GuestVa text, GuestVa self) {
    return (call_args(rt, gva::CrtStrlen, self, text) + 1 + 3) & ~3u;
}

// Index of the first declaration of the entry's definition with that identifier, or -1.
uint32_t find_decl(Routine& rt, GuestVa entry, uint32_t id, GuestVa self) {
    return call_args(rt, gva::EngPipelineDeclFind, self, load32(entry + kNodeDef) + kDefDeclCount, id);
}
}  // namespace
}  // namespace guest

// (entry, identifier or 0) -> the entry's new private definition, or 0 (out of memory, the
// entry unchanged). A non-zero identifier becomes one more declaration {id, 0, 0}.
GUEST_FUNCTION(EngPipelineNodeDefClone, 0x1B6B71) {
    frame_enter(8);
    const GuestVa self = gva::EngPipelineNodeDefClone;
    const GuestVa entry = arg32(0);
    const uint32_t id = arg32(1);
    const GuestVa old = load32(entry + kNodeDef);
    const uint32_t n = load32(old + kDefDeclCount), m = load32(old + kDefOutCount);
    const uint32_t n2 = id != 0 ? n + 1 : n;
    uint32_t size = kDefHeader + padded_length(*this, load32(old + kDefName), self) + 12 * n2 + 4 * n2 + 12 * m;
    for (uint32_t k = 0; k < m; ++k)
        size += padded_length(*this, load32(load32(old + kDefOuts) + 12 * k), self) + 4 * n2;
    const GuestVa copy = eng_steps::mem_alloc(*this, size, self);
    if (copy == 0) {
        eng_steps::report_error(*this, cpu.ebp - 8, 1, eng::kErrOutOfMemory, 1, size, self);
        return leave_with(0);
    }
    GuestVa cursor = copy + kDefHeader;
    store32(copy + kDefName, cursor);
    call_args(*this, gva::CrtStrcpy, self, cursor, load32(old + kDefName));
    cursor += padded_length(*this, load32(old + kDefName), self);
    for (uint32_t w = kDefBody; w <= kDefControl; w += 4) store32(copy + w, load32(old + w));
    store32(copy + kDefDeclCount, n2);
    store32(copy + kDefDecls, cursor);
    for (uint32_t i = 0; i < 3 * n; ++i) store32(cursor + 4 * i, load32(load32(old + kDefDecls) + 4 * i));
    if (id != 0) {
        store32(cursor + 12 * n, id);
        store32(cursor + 12 * n + 4, 0);
        store32(cursor + 12 * n + 8, 0);
    }
    cursor += 12 * n2;
    store32(copy + kDefDeclFlags, cursor);
    for (uint32_t i = 0; i < n; ++i) store32(cursor + 4 * i, load32(load32(old + kDefDeclFlags) + 4 * i));
    if (id != 0) store32(cursor + 4 * n, 0);
    cursor += 4 * n2;
    store32(copy + kDefOutCount, m);
    store32(copy + kDefOuts, cursor);
    const GuestVa outs = cursor;
    cursor += 12 * m;
    for (uint32_t k = 0; k < m; ++k) {
        const GuestVa from = load32(old + kDefOuts) + 12 * k, to = outs + 12 * k;
        store32(to + 0, cursor);
        call_args(*this, gva::CrtStrcpy, self, cursor, load32(from + 0));
        cursor += padded_length(*this, load32(from + 0), self);
        store32(to + 4, cursor);
        for (uint32_t i = 0; i < n; ++i) store32(cursor + 4 * i, load32(load32(from + 4) + 4 * i));
        if (id != 0) store32(cursor + 4 * n, load32(from + 8));
        cursor += 4 * n2;
        store32(to + 8, load32(from + 8));
    }
    store32(copy + kDefPrivateSize, load32(old + kDefPrivateSize));
    store32(copy + kDefAllocated, 1);
    store32(copy + kDefUses, 0);
    if (load32(old + kDefUses) == 0 && load32(old + kDefAllocated) != 0) eng_steps::mem_free(*this, old, self);
    store32(entry + kNodeDef, copy);
    leave_with(copy);
}

// (declaration list: count, then the declarations' address; identifier) -> index or -1.
GUEST_FUNCTION(EngPipelineDeclFind, 0x1B6FDB) {
    frame_enter();
    const GuestVa list = arg32(0);
    for (uint32_t i = 0; i < load32(list + 0); ++i) {
        if (load32(load32(list + 4) + 12 * i) == arg32(1)) return leave_with(i);
    }
    leave_with(0xFFFFFFFF);
}

// (entry, identifier or 0) -> a private copy with the identifier added, or 0 when it is there.
GUEST_FUNCTION(EngPipelineNodeAddArrayDecl, 0x1B6B12) {
    frame_enter();
    const GuestVa self = gva::EngPipelineNodeAddArrayDecl;
    const GuestVa entry = arg32(0);
    if (entry == 0) return leave_with(0);
    if (arg32(1) != 0 && find_decl(*this, entry, arg32(1), self) != 0xFFFFFFFF) return leave_with(0);
    leave_with(call_args(*this, gva::EngPipelineNodeDefClone, self, entry, arg32(1)));
}

// (pipeline, entry, identifier) -> pipeline with the entry declaring the identifier (flag 2),
// or 0.
GUEST_FUNCTION(EngPipelineAddArrayDecl, 0x1B70FB) {
    frame_enter();
    const GuestVa self = gva::EngPipelineAddArrayDecl;
    const GuestVa pipeline = arg32(0), entry = arg32(1);
    const uint32_t id = arg32(2);
    if (pipeline == 0 || load32(pipeline + kLocked) == 0 || entry == 0 || load32(entry + kNodeDef) == 0 || id == 0)
        return leave_with(0);
    if (find_decl(*this, entry, id, self) != 0xFFFFFFFF) return leave_with(0);
    const GuestVa copy = call_args(*this, gva::EngPipelineNodeDefClone, self, entry, id);
    if (copy == 0) return leave_with(0);
    store32(load32(copy + kDefDeclFlags) + 4 * (load32(copy + kDefDeclCount) - 1), 2);
    leave_with(pipeline);
}

// (pipeline, entry, old identifier, new identifier) -> pipeline, or 0. The new identifier is
// not checked against the other declarations.
GUEST_FUNCTION(EngPipelineRenameArrayDecl, 0x1B71A8) {
    frame_enter();
    const GuestVa self = gva::EngPipelineRenameArrayDecl;
    const GuestVa pipeline = arg32(0), entry = arg32(1);
    if (pipeline == 0 || load32(pipeline + kLocked) == 0 || entry == 0 || load32(entry + kNodeDef) == 0 ||
        arg32(2) == 0 || arg32(3) == 0)
        return leave_with(0);
    const uint32_t index = find_decl(*this, entry, arg32(2), self);
    if (index == 0xFFFFFFFF) return leave_with(0);
    const GuestVa copy = call_args(*this, gva::EngPipelineNodeDefClone, self, entry, 0);
    if (copy == 0) return leave_with(0);
    store32(load32(copy + kDefDecls) + 12 * index, arg32(3));
    leave_with(pipeline);
}
