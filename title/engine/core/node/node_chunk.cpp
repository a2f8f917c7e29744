// The node hierarchy chunk in which model groups store their trees: a struct chunk with the
// node count and one 56-byte record per node of a node list (matrix rows x, y, z and the
// parent's index in the list, -1 for none, then the matrix flags word, which readers ignore),
// followed by each node's extension chunk.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_chunk_steps.h"
#include "title/engine/world/model_names.h"

GUEST_EXTERN(EngMatrixNormalityError, 0x1A40C6)
GUEST_EXTERN(EngMatrixOrthogonalityError, 0x1A4010)
GUEST_EXTERN(EngMatrixDeterminant, 0x1A3F74)
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(EngNodeListStructSize, 0x1B55A0)

namespace guest {
namespace {
using namespace eng_node_steps;
constexpr uint32_t kListNodes = 0, kListCount = 4;
constexpr uint32_t kRecordSize = 56, kRecordParent = 48, kRecordFlags = 52, kRowBytes = 12;
// Title constants of the classification: the tolerance of the normality and orthogonality
// measures, and the least determinant of a proper rotation.
constexpr GuestVa kTolerance = 0x2324AC, kMinDeterminant = 0x23EEAC;

GuestVa list_node(GuestVa list, uint32_t i) { return load32(load32(list + kListNodes) + 4 * i); }
int32_t list_count(GuestVa list) { return static_cast<int32_t>(load32(list + kListCount)); }

// routine(m) leaves a measure in st(0); is it within `bound` as `accept` says (a NaN fails)?
bool measure_passes(Routine& rt, GuestVa routine, GuestVa m, GuestVa bound, unsigned accept, GuestVa self) {
    call_cdecl(rt, routine, self, {m});
    return (rt.fcomp(K(bound)) & accept) != 0;
}
}  // namespace
}  // namespace guest

// (id, read, write, size) -> offset of the extension in a node, or -1.
GUEST_FUNCTION(EngNodeRegisterExtStream, 0x1B53A0) {
    frame_enter();
    cpu.eax = call_cdecl(*this, gva::EngRegistryAddExtStream, gva::EngNodeRegisterExtStream, {kRegistry, arg32(0), arg32(1), arg32(2), arg32(3)});
    frame_leave();
    ret();
}

// (id, callback) -> offset of the extension in a node, or -1.
GUEST_FUNCTION(EngNodeSetExtCallbackA, 0x1B53CB) {
    frame_enter();
    cpu.eax = call_cdecl(*this, gva::EngRegistrySetExtCallbackA, gva::EngNodeSetExtCallbackA, {kRegistry, arg32(0), arg32(1)});
    frame_leave();
    ret();
}

// (list) -> the chunk's data length: the struct chunk with its header and every node's
// extension chunk with its header.
GUEST_FUNCTION(EngNodeListStreamGetSize, 0x1B5539) {
    constexpr GuestVa self = gva::EngNodeListStreamGetSize;
    frame_enter(4);
    store32(cpu.ebp - 4, call_cdecl(*this, gva::EngNodeListStructSize, self, {arg32(0)}) + eng_stream::kHeaderSize);
    for (int32_t i = 0; i < list_count(arg32(0)); ++i) {
        const uint32_t ext = call_cdecl(*this, gva::EngRegistryStreamSize, self, {kRegistry, list_node(arg32(0), i)});
        store32(cpu.ebp - 4, load32(cpu.ebp - 4) + ext + eng_stream::kHeaderSize);
    }
    cpu.eax = load32(cpu.ebp - 4);
    frame_leave();
    ret();
}

// (list) -> 4 + 56 x count.
GUEST_FUNCTION(EngNodeListStructSize, 0x1B55A0) {
    cpu.eax = 4 + load32(stack_arg32(0) + kListCount) * kRecordSize;
    ret();
}

// (list, stream) -> list, or 0 at the first step that fails (part of the chunk written). Every
// node's parent must be in the list.
GUEST_FUNCTION(EngNodeListStreamWrite, 0x1B55C3) {
    constexpr GuestVa self = gva::EngNodeListStreamWrite;
    frame_enter(80);  // [ebp-56] record, [ebp-60] count
    const GuestVa record = cpu.ebp - 56, count = cpu.ebp - 60;
    const auto fail = [] {
        cpu.eax = 0;
        frame_leave();
        ret();
    };
    using eng_stream::kChunkBuild, eng_stream::kChunkVersion;
    const uint32_t length = call_cdecl(*this, gva::EngNodeListStreamGetSize, self, {arg32(0)});
    if (!call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {arg32(1), eng_stream::kChunkHierarchy, length, kChunkVersion, kChunkBuild}))
        return fail();
    const uint32_t size = call_cdecl(*this, gva::EngNodeListStructSize, self, {arg32(0)});
    if (!call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {arg32(1), eng_stream::kChunkStruct, size, kChunkVersion, kChunkBuild}))
        return fail();
    store32(count, load32(arg32(0) + kListCount));
    call_cdecl(*this, gva::EngMemKeepOrder, self, {count, 4});
    if (!call_cdecl(*this, gva::EngStreamWrite, self, {arg32(1), count, 4})) return fail();
    for (int32_t i = 0; i < list_count(arg32(0)); ++i) {
        const GuestVa node = list_node(arg32(0), i);
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 3; ++c)
                store32(record + kRowBytes * r + 4 * c, load32(node + kModelling + 16 * r + 4 * c));
        if (load32(node + kParent) != 0) {
            if (!call_cdecl(*this, gva::EngNodeListFindIndex, self, {arg32(0), load32(node + kParent), record + kRecordParent}))
                return fail();
        } else {
            store32(record + kRecordParent, 0xFFFFFFFFu);
        }
        for (uint32_t r = 0; r < 4; ++r) call_cdecl(*this, gva::EngMemFixWordOrder, self, {record + kRowBytes * r, kRowBytes});
        store32(record + kRecordFlags, load32(list_node(arg32(0), i) + kModelling + eng_matrix::kFlags));
        call_cdecl(*this, gva::EngMemKeepOrder, self, {record, kRecordSize});
        if (!call_cdecl(*this, gva::EngStreamWrite, self, {arg32(1), record, kRecordSize})) return fail();
    }
    for (int32_t i = 0; i < list_count(arg32(0)); ++i)
        if (!call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kRegistry, arg32(1), list_node(arg32(0), i)})) return fail();
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (stream positioned after a hierarchy chunk's header, list) -> list, or 0. Every record makes
// a node (its matrix classified again) attached to the node its parent index names. A failure
// while reading records frees the array but leaves the nodes made so far. Refused as bad data:
// a count whose records do not fit the struct chunk or whose array would pass 32 bits, and a
// parent index that is not below the record's own (an unset entry, or the node itself).
GUEST_FUNCTION(EngNodeListStreamRead, 0x1B57E4) {
    constexpr GuestVa self = gva::EngNodeListStreamRead;
    frame_enter(100);  // [ebp-56] record, [ebp-60] count, [ebp-64] length, [ebp-68] version,
                       // [ebp-76] error record
    const GuestVa record = cpu.ebp - 56, count = cpu.ebp - 60, length = cpu.ebp - 64, version = cpu.ebp - 68;
    const auto fail = [] {
        cpu.eax = 0;
        frame_leave();
        ret();
    };
    const auto fail_freeing_array = [&] {
        eng_steps::mem_free(*this, load32(arg32(1) + kListNodes), self);
        fail();
    };
    if (!call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), eng_stream::kChunkStruct, length, version})) return fail();
    if (call_cdecl(*this, gva::EngStreamRead, self, {arg32(0), count, 4}) != 4) return fail();
    call_cdecl(*this, gva::EngMemKeepOrder, self, {count, 4});
    if (uint64_t{load32(count)} * kRecordSize + 4 > load32(length)) {
        eng_steps::report_error(*this, cpu.ebp - 76, 1, eng::kErrBadParameter, 0, 0, self);
        return fail();
    }
    store32(arg32(1) + kListCount, load32(count));
    const GuestVa array = eng_steps::mem_alloc(*this, load32(count) * 4, self);
    store32(arg32(1) + kListNodes, array);
    if (array == 0) {
        eng_steps::report_error(*this, cpu.ebp - 76, 1, eng::kErrOutOfMemory, 1, load32(count) * 4, self);
        return fail();
    }
    for (int32_t i = 0; i < static_cast<int32_t>(load32(count)); ++i) {
        if (call_cdecl(*this, gva::EngStreamRead, self, {arg32(0), record, kRecordSize}) != kRecordSize) return fail_freeing_array();
        call_cdecl(*this, gva::EngMemKeepOrder, self, {record, kRecordSize});
        for (uint32_t r = 0; r < 4; ++r) call_cdecl(*this, gva::EngMemFixWordOrder, self, {record + kRowBytes * r, kRowBytes});
        const int32_t parent = static_cast<int32_t>(load32(record + kRecordParent));
        if (parent >= i) {
            eng_steps::report_error(*this, cpu.ebp - 76, 1, eng::kErrBadParameter, 0, 0, self);
            return fail_freeing_array();
        }
        const GuestVa node = call_cdecl(*this, gva::EngNodeCreate, self, {});
        if (node == 0) return fail_freeing_array();
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 3; ++c)
                store32(node + kModelling + 16 * r + 4 * c, load32(record + kRowBytes * r + 4 * c));
        const GuestVa m = node + kModelling;
        const bool proper =
            measure_passes(*this, gva::EngMatrixNormalityError, m, kTolerance, kBelow | kEqual, self) &&
            measure_passes(*this, gva::EngMatrixOrthogonalityError, m, kTolerance, kBelow | kEqual, self) &&
            measure_passes(*this, gva::EngMatrixDeterminant, m, kMinDeterminant, kAbove | kEqual, self);
        eng_matrix_steps::and_flags(m, proper ? ~eng_matrix::kFlagIdentity : ~eng_matrix::kKindBits);
        store32(load32(arg32(1) + kListNodes) + 4 * i, node);
        if (parent >= 0)
            call_cdecl(*this, gva::EngNodeAddChild, self, {load32(load32(arg32(1) + kListNodes) + 4 * parent), node});
    }
    for (int32_t i = 0; i < static_cast<int32_t>(load32(count)); ++i)
        if (!call_cdecl(*this, gva::EngRegistryStreamRead, self, {kRegistry, arg32(0), list_node(arg32(1), i)})) return fail();
    cpu.eax = arg32(1);
    frame_leave();
    ret();
}
