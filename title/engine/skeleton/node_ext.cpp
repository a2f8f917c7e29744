// The skeleton module's extension of every engine node: its id and kept skeleton, their copy
// and release with the node, and the stream form that stores the kept skeleton's node layout.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/skeleton/eng_skeleton.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/skeleton/stream_words.h"

namespace guest {
namespace {
using namespace skeleton_steps;

// A skeleton whose layout the node stores and copies: one of its own, not a sub-skeleton.
GuestVa own_skeleton(GuestVa node) {
    const GuestVa s = load32(node_ext(node) + kExtSkeleton);
    return s != 0 && !(load32(s + kFlags) & kFlagSub) ? s : 0;
}

bool write_word(Routine& rt, GuestVa stream, uint32_t value, GuestVa self) {
    return write_field(rt, stream, gva::EngStreamWriteBytes, value, self);
}
bool read_word(Routine& rt, GuestVa stream, uint32_t& value, GuestVa self) {
    return read_field(rt, stream, gva::EngStreamReadExact, value, self);
}

// Releases a partly read skeleton's blocks (0 for the ones not taken).
void release_read(Routine& rt, GuestVa s, GuestVa self) {
    for (const GuestVa block : {load32(s + kMatrixBlock), load32(s + kNodeInfo)})
        if (block != 0) eng_steps::mem_free(rt, block, self);
    eng_steps::mem_free(rt, s, self);
}

// The skeleton of the body after its count n: flags, stride and node records. 0 when a read
// fails (false) or a block is refused (true); every block taken is then given back.
bool read_skeleton(Routine& rt, GuestVa stream, GuestVa node, int32_t n, GuestVa& out, GuestVa self) {
    out = 0;
    uint32_t flags = 0, stride = 0;
    if (!read_word(rt, stream, flags, self) || !read_word(rt, stream, stride, self)) return false;
    // Every key frame begins with its link and time; a stride below them, or arrays that do not
    // fit the address space, describe no skeleton. Only a skeleton of its own is stored, so a
    // body that calls itself a sub-skeleton (arrays of a parent it has none of) is refused.
    const uint64_t bytes = kHeaderSize + 3ull * static_cast<uint32_t>(n) * stride;
    if (static_cast<int32_t>(stride) < 8 || bytes > 0xFFFFFFFFull || (flags & kFlagSub)) return false;
    const GuestVa s = eng_steps::mem_alloc(rt, static_cast<uint32_t>(bytes), self);
    if (s == 0) return true;
    // Cleared to its last byte and no further: a stride need not be a multiple of 4.
    for (uint32_t i = 0; i < bytes; ++i) store8(s + i, 0);
    store32(s + kFlags, flags);
    store32(s + kAttachNode, node);
    store32(s + kNodeCount, static_cast<uint32_t>(n));
    store32(s + kKeyFrameSize, stride);
    store32(s + kKeyStride, stride);
    store32(s + kParentSkeleton, s);
    store32(s + kStartNode, 0);
    const uint64_t matrix_bytes = uint64_t{kMatrixSize} * static_cast<uint32_t>(n) + 15;
    const uint64_t info_bytes = uint64_t{kNodeSize} * static_cast<uint32_t>(n);
    if (!(flags & kFlagNoMatrices)) {
        const GuestVa block = matrix_bytes > 0xFFFFFFFFull ? 0 : eng_steps::mem_alloc(rt, uint32_t(matrix_bytes), self);
        store32(s + kMatrixBlock, block);
        store32(s + kMatrices, (block + 15) & ~15u);
        if (block == 0) {
            release_read(rt, s, self);
            return true;
        }
    }
    store32(s + kNodeInfo, info_bytes > 0xFFFFFFFFull ? 0 : eng_steps::mem_alloc(rt, uint32_t(info_bytes), self));
    if (load32(s + kNodeInfo) == 0) {
        release_read(rt, s, self);
        return true;
    }
    for (int32_t i = 0; i < n; ++i) {
        const GuestVa rec = node_info(s, static_cast<uint32_t>(i));
        uint32_t id = 0, index = 0, node_flags = 0;
        if (!read_word(rt, stream, id, self) || !read_word(rt, stream, index, self) ||
            !read_word(rt, stream, node_flags, self)) {
            release_read(rt, s, self);
            return false;
        }
        store32(rec + kNodeId, id);
        store32(rec + kNodeIndex, index);
        store32(rec + kNodeFlags, node_flags);
        store32(rec + kLinkedNode, 0);
    }
    out = s;
    return true;
}
}  // namespace
}  // namespace guest

// (node, offset, size) -> node: no id, no skeleton.
GUEST_FUNCTION(EngSkeletonNodeExtInit, 0xFE111E34) {
    using namespace guest::skeleton_steps;
    const GuestVa ext = node_ext(stack_arg32(0));
    store32(ext + kExtSkeleton, 0);
    store32(ext + kExtSkeletonId, 0xFFFFFFFF);
    cpu.eax = stack_arg32(0);
    ret();
}

// (node, offset, size) -> node. A kept skeleton loses its links to nodes; it is destroyed only
// with the node it is attached at.
GUEST_FUNCTION(EngSkeletonNodeExtRelease, 0xFE111E38) {
    using namespace guest::skeleton_steps;
    const GuestVa node = stack_arg32(0);
    const GuestVa ext = node_ext(node);
    if (const GuestVa s = load32(ext + kExtSkeleton)) {
        const uint32_t n = load32(s + kNodeCount);
        for (uint32_t i = 0; i < n; ++i) store32(node_info(s, i) + kLinkedNode, 0);
        if (load32(s + kAttachNode) == node)
            call_cdecl(*this, gva::EngSkeletonDestroy, gva::EngSkeletonNodeExtRelease, {s});
        store32(ext + kExtSkeleton, 0);
    }
    store32(ext + kExtSkeletonId, 0xFFFFFFFF);
    cpu.eax = node;
    ret();
}

// (destination, source, offset, size) -> destination: the id, and a new skeleton of the source
// skeleton's layout attached at the destination. Without one the destination keeps none.
GUEST_FUNCTION(EngSkeletonNodeExtCopy, 0xFE111E3C) {
    using namespace guest::skeleton_steps;
    const GuestVa dst = stack_arg32(0), src = stack_arg32(1);
    store32(node_ext(dst) + kExtSkeletonId, load32(node_ext(src) + kExtSkeletonId));
    if (const GuestVa s = guest::own_skeleton(src)) {
        const GuestVa copy = call_cdecl(*this, gva::EngSkeletonCreateCopy, gva::EngSkeletonNodeExtCopy, {s, load32(s + kFlags), load32(s + kKeyStride)});
        if (copy != 0) {
            store32(node_ext(dst) + kExtSkeleton, copy);
            store32(copy + kAttachNode, dst);
        }
    }
    cpu.eax = dst;
    ret();
}

// (stream, length, node, offset, size) -> stream, or 0 when a read fails or the body is not one
// this module wrote. A refused block leaves the node without a skeleton and is no failure.
GUEST_FUNCTION(EngSkeletonNodeExtStreamRead, 0xFE111E40) {
    using namespace guest::skeleton_steps;
    constexpr GuestVa self = gva::EngSkeletonNodeExtStreamRead;
    const GuestVa stream = stack_arg32(0), node = stack_arg32(2);
    const GuestVa ext = node_ext(node);
    const auto body = [&] {
        uint32_t version = 0, id = 0, n = 0;
        if (!guest::read_word(*this, stream, version, self) || version != kBodyVersion) return false;
        if (!guest::read_word(*this, stream, id, self)) return false;
        store32(ext + kExtSkeletonId, id);
        if (!guest::read_word(*this, stream, n, self)) return false;
        if (static_cast<int32_t>(n) <= 0) return true;
        GuestVa s = 0;
        if (!guest::read_skeleton(*this, stream, node, static_cast<int32_t>(n), s, self)) return false;
        store32(ext + kExtSkeleton, s);
        return true;
    };
    cpu.eax = body() ? stream : 0;
    ret();
}

// (stream, length, node, offset, size) -> stream, or 0 when a write fails.
GUEST_FUNCTION(EngSkeletonNodeExtStreamWrite, 0xFE111E44) {
    using namespace guest::skeleton_steps;
    constexpr GuestVa self = gva::EngSkeletonNodeExtStreamWrite;
    const GuestVa stream = stack_arg32(0), node = stack_arg32(2);
    const GuestVa s = guest::own_skeleton(node);
    const uint32_t n = s != 0 ? load32(s + kNodeCount) : 0;
    bool ok = guest::write_word(*this, stream, kBodyVersion, self) &&
              guest::write_word(*this, stream, load32(node_ext(node) + kExtSkeletonId), self) &&
              guest::write_word(*this, stream, n, self);
    if (ok && s != 0) {
        ok = guest::write_word(*this, stream, load32(s + kFlags), self) &&
             guest::write_word(*this, stream, load32(s + kKeyStride), self);
        for (uint32_t i = 0; ok && i < n; ++i) {
            const GuestVa rec = node_info(s, i);
            ok = guest::write_word(*this, stream, load32(rec + kNodeId), self) &&
                 guest::write_word(*this, stream, load32(rec + kNodeIndex), self) &&
                 guest::write_word(*this, stream, load32(rec + kNodeFlags), self);
        }
    }
    cpu.eax = ok ? stream : 0;
    ret();
}

// (node, offset, size) -> the body's length: 12, plus 8 + 12 n with a skeleton of n nodes.
GUEST_FUNCTION(EngSkeletonNodeExtStreamSize, 0xFE111E48) {
    using namespace guest::skeleton_steps;
    const GuestVa s = guest::own_skeleton(stack_arg32(0));
    cpu.eax = 12 + (s != 0 ? 8 + 12 * load32(s + kNodeCount) : 0);
    ret();
}
