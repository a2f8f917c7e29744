// A skeleton on the engine's node tree: the skeleton and id that every node's extension keeps,
// and the links from skeleton nodes to the engine nodes they drive, made by matching ids.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/skeleton/eng_skeleton.h"

namespace guest {
namespace {
using namespace skeleton_steps;

// Every skeleton node whose id is `id` now drives `node` (a later match overwrites an earlier).
void link_matching(GuestVa skeleton, uint32_t id, GuestVa node) {
    const int32_t n = static_cast<int32_t>(load32(skeleton + kNodeCount));
    for (int32_t i = 0; i < n; ++i)
        if (load32(node_info(skeleton, i) + kNodeId) == id) store32(node_info(skeleton, i) + kLinkedNode, node);
}

// The rest of a tree walker's visit: the node is marked dirty and the walker runs on each of
// its children with the same data word.
void mark_and_descend(Routine& rt, GuestVa walker, GuestVa node, uint32_t data) {
    push32(node);
    rt.call(gva::EngNodeMarkDirty, walker);
    pop_args(4);
    push32(data);
    push32(walker);
    push32(node);
    rt.call(gva::EngNodeForAllChildren, walker);
    pop_args(12);
}
}  // namespace

uint32_t EngObjectSetSkeletonId(GuestVa node, int32_t id) {
    store32(node_ext(node) + kExtSkeletonId, id);
    return 1;
}

int32_t EngObjectGetSkeletonId(GuestVa node) { return static_cast<int32_t>(load32(node_ext(node) + kExtSkeletonId)); }

GuestVa EngSkeletonAttachNodes(Routine& rt, GuestVa skeleton) {
    const GuestVa node = load32(skeleton + kAttachNode);
    if (node == 0) return skeleton;
    push32(skeleton);
    push32(node);
    rt.call(gva::EngSkeletonAttachNodeTree, kHostCaller);
    pop_args(8);
    return skeleton;
}

GuestVa EngSkeletonAttachNode(Routine& rt, GuestVa skeleton, int32_t index) {
    const GuestVa node = load32(skeleton + kAttachNode);
    if (node == 0) return skeleton;
    cpu.esp -= 8;  // the pair record {skeleton, id}
    const GuestVa pair = cpu.esp;
    store32(pair, skeleton);
    store32(pair + 4, load32(node_info(skeleton, index) + kNodeId));
    push32(pair);
    push32(node);
    rt.call(gva::EngSkeletonAttachNodeById, kHostCaller);
    pop_args(8);
    cpu.esp += 8;
    return skeleton;
}

GuestVa EngSkeletonDetachNode(GuestVa skeleton, int32_t index) {
    store32(node_info(skeleton, index) + kLinkedNode, 0);
    return skeleton;
}
}  // namespace guest

// (node, skeleton) -> 1. Links both ways; the skeleton the node held before loses its attach
// node, while a node that the new skeleton hung on before keeps naming it.
GUEST_FUNCTION(EngObjectSetSkeleton, 0x19E5CE) {
    using namespace skeleton_steps;
    frame_enter();
    const GuestVa ext = node_ext(arg32(0));
    if (const GuestVa old = load32(ext + kExtSkeleton)) store32(old + kAttachNode, 0);
    store32(ext + kExtSkeleton, arg32(1));
    if (arg32(1) != 0) store32(arg32(1) + kAttachNode, arg32(0));
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (node) -> the skeleton kept at the node, 0 none.
GUEST_FUNCTION(EngObjectGetSkeleton, 0x19E615) {
    cpu.eax = load32(skeleton_steps::node_ext(stack_arg32(0)) + eng_skeleton::kExtSkeleton);
    ret();
}

// (skeleton) -> skeleton, with no skeleton node linked any more. Nothing is marked dirty.
GUEST_FUNCTION(EngSkeletonDetachNodes, 0x19E488) {
    using namespace skeleton_steps;
    const GuestVa s = stack_arg32(0);
    const int32_t n = static_cast<int32_t>(load32(s + kNodeCount));
    for (int32_t i = 0; i < n; ++i) store32(node_info(s, i) + kLinkedNode, 0);
    cpu.eax = s;
    ret();
}

// Tree walker (node, skeleton) -> node: links every skeleton node whose id is the node's, marks
// the node dirty and visits its children, each node before its children.
GUEST_FUNCTION(EngSkeletonAttachNodeTree, 0xFE111E04) {
    using namespace skeleton_steps;
    frame_enter();
    const GuestVa node = arg32(0);
    link_matching(arg32(1), load32(node_ext(node) + kExtSkeletonId), node);
    mark_and_descend(*this, gva::EngSkeletonAttachNodeTree, node, arg32(1));
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// Tree walker (node, pair {skeleton, id}) -> node: as above for the one id of the pair.
GUEST_FUNCTION(EngSkeletonAttachNodeById, 0xFE111E08) {
    using namespace skeleton_steps;
    frame_enter();
    const GuestVa node = arg32(0), pair = arg32(1);
    const uint32_t id = load32(pair + 4);
    if (load32(node_ext(node) + kExtSkeletonId) == id) link_matching(load32(pair), id, node);
    mark_and_descend(*this, gva::EngSkeletonAttachNodeById, node, arg32(1));
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
