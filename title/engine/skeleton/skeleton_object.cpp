// Skeletons, sub-skeletons and copies: their creation, destruction and the two lookups.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/skeleton/eng_skeleton.h"

namespace guest {
namespace {
using namespace skeleton_steps;
constexpr uint32_t kMinusOne = 0xBF800000;  // -1.0f: no time callback time

// What a new skeleton or sub-skeleton starts with: its flags and node count, no animation.
void start_header(GuestVa s, uint32_t flags, uint32_t node_count) {
    store32(s + kFlags, flags);
    store32(s + kNodeCount, node_count);
    store32(s + kAnimation, 0);
    store32(s + kNextKeyFrame, 0);
    store32(s + kCurrentTime, 0);
}

// The callbacks a new skeleton or sub-skeleton starts without.
void clear_callbacks(GuestVa s) {
    store32(s + kTimeCallback, 0);
    store32(s + kTimeCallbackTime, kMinusOne);
    store32(s + kTimeCallbackData, 0);
    store32(s + kLoopCallback, 0);
    store32(s + kLoopCallbackData, 0);
}

uint32_t node_flags(GuestVa skeleton, int32_t i) { return load32(node_info(skeleton, i) + kNodeFlags); }

// Index of the parent of `node` in the skeleton's hierarchy, -1 for a top-level node: the
// current parent is saved at every PUSH and taken back at every POP. A PUSH nested deeper than
// the stack is not saved; a POP with nothing saved goes back to the top level.
int32_t parent_index(GuestVa skeleton, int32_t node) {
    int32_t saved[kStackDepth];
    uint32_t depth = 0;
    int32_t current = -1;
    for (int32_t i = 0; i < node; ++i) {
        const uint32_t f = node_flags(skeleton, i);
        if ((f & kPush) && depth < kStackDepth) saved[depth++] = current;
        current = (f & kPop) ? (depth != 0 ? saved[--depth] : -1) : i;
    }
    return current;
}

// Nodes in the subtree of `start`: the node itself and, unless it is a leaf (POP), every node
// up to the one that closes its branch. 0 when the branch does not close inside the array.
int32_t subtree_size(GuestVa skeleton, int32_t start) {
    const int32_t n = static_cast<int32_t>(load32(skeleton + kNodeCount));
    int32_t count = 1;
    if (node_flags(skeleton, start) & kPop) return count;
    int32_t depth = 1;
    for (int32_t cursor = start + 1; depth != 0; ++cursor, ++count) {
        if (cursor >= n) return 0;
        const uint32_t f = node_flags(skeleton, cursor);
        if (f & kPush) ++depth;
        if (f & kPop) --depth;
    }
    return count;
}
}  // namespace

GuestVa EngSkeletonCreate(Routine& rt, int32_t node_count, GuestVa node_flags_array, GuestVa node_ids,
                          uint32_t skeleton_flags, int32_t key_stride) {
    const uint32_t n = static_cast<uint32_t>(node_count);
    const GuestVa s = eng_steps::mem_alloc(rt, kHeaderSize + 3 * n * static_cast<uint32_t>(key_stride), kHostCaller);
    if (s == 0) return 0;
    start_header(s, skeleton_flags, n);
    store32(s + kAttachNode, 0);
    clear_callbacks(s);

    GuestVa block = 0, matrices = 0;
    if (!(skeleton_flags & kFlagNoMatrices)) {
        block = eng_steps::mem_alloc(rt, n * kMatrixSize + 15, kHostCaller);
        if (block == 0) {
            eng_steps::mem_free(rt, s, kHostCaller);
            return 0;
        }
        matrices = (block + 15) & ~15u;
    }
    store32(s + kMatrixBlock, block);
    store32(s + kMatrices, matrices);

    // An empty array may come back as 0 from an allocator; only a refused non-empty one fails.
    const GuestVa info = eng_steps::mem_alloc(rt, n * kNodeSize, kHostCaller);
    if (info == 0 && n != 0) {
        if (block != 0) eng_steps::mem_free(rt, block, kHostCaller);
        eng_steps::mem_free(rt, s, kHostCaller);
        return 0;
    }
    store32(s + kNodeInfo, info);
    for (int32_t i = 0; i < node_count; ++i) {
        const GuestVa e = info + kNodeSize * i;
        store32(e + kLinkedNode, 0);
        if (node_ids != 0) store32(e + kNodeId, load32(node_ids + 4 * i));
        store32(e + kNodeIndex, i);
        if (node_flags_array != 0) store32(e + kNodeFlags, load32(node_flags_array + 4 * i));
    }

    store32(s + kKeyStride, key_stride);
    store32(s + kKeyFrameSize, key_stride);
    store32(s + kKeyToMatrix, 0);
    store32(s + kBlendKeys, 0);
    store32(s + kInterpolateKeys, 0);
    store32(s + kAddKeys, 0);
    store32(s + kParentSkeleton, s);
    store32(s + kStartNode, 0);
    return s;
}

GuestVa EngSkeletonCreateSub(Routine& rt, GuestVa parent, int32_t start_node, uint32_t skeleton_flags,
                             int32_t key_stride) {
    if (start_node < 0 || start_node >= static_cast<int32_t>(load32(parent + kNodeCount))) return 0;
    const int32_t count = subtree_size(parent, start_node);
    if (count == 0) return 0;

    int32_t frame_size = key_stride;
    if (key_stride == -1) {
        key_stride = static_cast<int32_t>(load32(parent + kKeyStride));
        frame_size = static_cast<int32_t>(load32(parent + kKeyFrameSize));
    }
    const GuestVa s = eng_steps::mem_alloc(rt, kHeaderSize + 3 * count * key_stride, kHostCaller);
    if (s == 0) return 0;
    start_header(s, skeleton_flags | kFlagSub, count);
    store32(s + kParentNode, start_node == 0 ? -1 : parent_index(parent, start_node));
    store32(s + kAttachNode, load32(node_info(parent, start_node) + kLinkedNode));
    clear_callbacks(s);
    store32(s + kMatrices, load32(parent + kMatrices) + kMatrixSize * start_node);
    store32(s + kMatrixBlock, 0);
    store32(s + kNodeInfo, node_info(parent, start_node));
    store32(s + kKeyFrameSize, frame_size);
    store32(s + kKeyStride, key_stride);
    store32(s + kParentSkeleton, parent);
    store32(s + kStartNode, start_node);
    return s;
}
}  // namespace guest

// (skeleton, skeletonFlags, keyStride) -> a full skeleton with the same node records (ids,
// indexes, flags; no links), or 0.
GUEST_FUNCTION(EngSkeletonCreateCopy, 0x19E323) {
    using namespace skeleton_steps;
    frame_enter();
    const GuestVa src = arg32(0);
    const int32_t n = static_cast<int32_t>(load32(src + kNodeCount));
    const GuestVa s = EngSkeletonCreate(*this, n, 0, 0, arg32(1), static_cast<int32_t>(arg32(2)));
    if (s != 0) {
        for (int32_t i = 0; i < n; ++i) {
            const GuestVa to = node_info(s, i), from = node_info(src, i);
            store32(to + kNodeFlags, load32(from + kNodeFlags));
            store32(to + kNodeIndex, load32(from + kNodeIndex));
            store32(to + kNodeId, load32(from + kNodeId));
        }
    }
    cpu.eax = s;
    frame_leave();
    ret();
}

// (skeleton) -> 0. Frees what the skeleton owns and empties the extension of the node it hung
// on, whether or not that still names it.
GUEST_FUNCTION(EngSkeletonDestroy, 0x19E022) {
    using namespace skeleton_steps;
    constexpr GuestVa self = gva::EngSkeletonDestroy;
    frame_enter();
    const GuestVa s = arg32(0);
    const GuestVa node = load32(s + kAttachNode);
    const uint32_t flags = load32(s + kFlags);
    if (!(flags & kFlagSub)) {
        if (!(flags & kFlagNoMatrices)) eng_steps::mem_free(*this, load32(s + kMatrixBlock), self);
        eng_steps::mem_free(*this, load32(s + kNodeInfo), self);
    }
    store32(s + kMatrixBlock, 0);
    store32(s + kMatrices, 0);
    store32(s + kNodeInfo, 0);
    eng_steps::mem_free(*this, s, self);
    if (node != 0) store32(node_ext(node) + kExtSkeleton, 0);
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (skeleton) -> its bone-matrix array.
GUEST_FUNCTION(EngSkeletonGetMatrices, 0x19E5B3) {
    cpu.eax = load32(stack_arg32(0) + eng_skeleton::kMatrices);
    ret();
}

// (skeleton, id) -> index of the first node with that id, -1 when none has it.
GUEST_FUNCTION(EngSkeletonIdToIndex, 0x19FE51) {
    using namespace skeleton_steps;
    const GuestVa s = stack_arg32(0);
    const uint32_t id = stack_arg32(1);
    const int32_t n = static_cast<int32_t>(load32(s + kNodeCount));
    cpu.eax = 0xFFFFFFFF;
    for (int32_t i = 0; i < n; ++i) {
        if (load32(node_info(s, i) + kNodeId) == id) {
            cpu.eax = i;
            break;
        }
    }
    ret();
}
