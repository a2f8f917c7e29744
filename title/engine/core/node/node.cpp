// The node module (id 0x403): the pool of nodes, their creation and teardown, the links of the
// hierarchy and the flag protocol that queues a changed tree's root on the dirty list, so that
// world matrices are recomputed lazily (on demand for one tree, at each view update for all).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngRegistrySetStaticSize, 0x1BA0A6)
GUEST_EXTERN(EngNodeSyncMatrices, 0x1C5462)
GUEST_EXTERN(EngNodeInit, 0x1AE9ED)
GUEST_EXTERN(EngNodeTeardown, 0x1AEC40)
GUEST_EXTERN(EngNodeTeardownQuick, 0x1AEDA6)
GUEST_EXTERN(EngNodeDestroySubtree, 0x1AED2D)
GUEST_EXTERN(EngNodeFree, 0x1AED7B)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)
GUEST_EXTERN(EngNodeSetSubtreeRoot, 0x1AE962)
GUEST_EXTERN(EngNodeCountSubtree, 0x1AF04C)

namespace guest {
namespace {
using namespace eng_node_steps;
constexpr uint32_t kEntriesPerBlock = 50, kAlignment = 16;

// An identity matrix whose flags word starts from 3 and gains the identity and type bits.
void init_identity(GuestVa m) {
    eng_matrix_steps::set_identity_cells(m);
    store32(m + eng_matrix::kFlags, 3);
    store32(m + eng_matrix::kFlags, load32(m + eng_matrix::kFlags) | eng_matrix::kKindBits);
}

// Every child of `node` gets parent 0 (teardown of a node that keeps its children).
void orphan_children(GuestVa node) {
    for (GuestVa child = load32(node + kFirstChild); child != 0; child = load32(child + kNextSibling))
        store32(child + kParent, 0);
}

// Registry wrappers: the node registry first, the wrapper's own `count` arguments behind it.
void forward_to_registry(Routine& rt, GuestVa routine, unsigned count, GuestVa self) {
    frame_enter();
    for (unsigned i = count; i-- > 0;) push32(arg32(i));
    push32(kRegistry);
    rt.call(routine, self);
    pop_args(4 + 4 * count);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (engine, part offset, part size) -> engine, or 0 when the pool cannot be made.
GUEST_FUNCTION(EngNodeModuleOpen, 0x1AE6A0) {
    constexpr GuestVa self = gva::EngNodeModuleOpen;
    frame_enter();
    store32(kPartOffset, arg32(1));
    const GuestVa list = call_cdecl(*this, gva::EngFreeListCreate, self, {load32(kRegistry), kEntriesPerBlock, kAlignment});
    store32(eng::kGlobals + load32(kPartOffset), list);
    if (list == 0) {
        cpu.eax = 0;
    } else {
        store32(kDirtyHead + 0, kDirtyHead);
        store32(kDirtyHead + 4, kDirtyHead);
        store32(kOpenCount, load32(kOpenCount) + 1);
        cpu.eax = arg32(0);
    }
    frame_leave();
    ret();
}

// (engine, part offset, part size) -> engine. Nodes still taken are not visited.
GUEST_FUNCTION(EngNodeModuleClose, 0x1AE70A) {
    frame_enter();
    const GuestVa part = eng::kGlobals + load32(kPartOffset);
    if (load32(part) != 0) {
        call_cdecl(*this, gva::EngFreeListDestroy, gva::EngNodeModuleClose, {load32(part)});
        store32(eng::kGlobals + load32(kPartOffset), 0);
    }
    store32(kOpenCount, load32(kOpenCount) - 1);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (node) -> non-zero, or 0 when an extension constructor failed. A lone root with identity
// matrices, not queued (the dirty links are not written).
GUEST_FUNCTION(EngNodeInit, 0x1AE9ED) {
    frame_enter();
    const GuestVa node = arg32(0);
    for (uint32_t i = 0; i < 4; ++i) store8(node + i, 0);
    store32(node + kParent, 0);
    store32(node + kObjects, node + kObjects);
    store32(node + kObjectsPrev, node + kObjects);
    init_identity(node + kModelling);
    init_identity(node + kWorld);
    store32(node + kFirstChild, 0);
    store32(node + kNextSibling, 0);
    store32(node + kRoot, node);
    call_cdecl(*this, gva::EngRegistryConstruct, gva::EngNodeInit, {kRegistry, arg32(0)});
    frame_leave();
    ret();
}

// () -> a new node, or 0 when the pool has none. A failing extension constructor still gives
// the node.
GUEST_FUNCTION(EngNodeCreate, 0x1AEBE1) {
    constexpr GuestVa self = gva::EngNodeCreate;
    const GuestVa node = eng_steps::call_slot1(*this, eng::kTakeHook, free_list(), self);
    if (node != 0) call_cdecl(*this, gva::EngNodeInit, self, {node});
    cpu.eax = node;
    ret();
}

// (node) -> 1: a node in the caller's storage.
GUEST_FUNCTION(EngNodeInitInPlace, 0x1AEC1A) {
    frame_enter();
    call_cdecl(*this, gva::EngNodeInit, gva::EngNodeInitInPlace, {arg32(0)});
    store8(arg32(0) + kFlags, flags(arg32(0)) | kInPlace);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (node): extension destructors, off its parent, off the dirty list; its children keep their
// subtrees and root fields and get parent 0. The object list is not touched.
GUEST_FUNCTION(EngNodeTeardown, 0x1AEC40) {
    constexpr GuestVa self = gva::EngNodeTeardown;
    frame_enter();
    call_cdecl(*this, gva::EngRegistryDestruct, self, {kRegistry, arg32(0)});
    if (load32(arg32(0) + kParent) != 0) call_cdecl(*this, gva::EngNodeRemoveChild, self, {arg32(0)});
    const GuestVa node = arg32(0);
    if (flags(node) & (kStale | kQueued)) unlink(node + kDirtyNext);
    orphan_children(node);
    frame_leave();
    ret();
}

// (node) -> 1; the node goes back to the pool.
GUEST_FUNCTION(EngNodeDestroy, 0x1AECD1) {
    constexpr GuestVa self = gva::EngNodeDestroy;
    frame_enter();
    call_cdecl(*this, gva::EngNodeTeardown, self, {arg32(0)});
    eng_steps::call_slot2(*this, eng::kReturnHook, free_list(), arg32(0), self);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (node) -> 1; a node in the caller's storage.
GUEST_FUNCTION(EngNodeDeinitInPlace, 0x1AED01) {
    frame_enter();
    call_cdecl(*this, gva::EngNodeTeardown, gva::EngNodeDeinitInPlace, {arg32(0)});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (root) -> 1; every node after all of its descendants.
GUEST_FUNCTION(EngNodeDestroyHierarchy, 0x1AED17) {
    frame_enter();
    call_cdecl(*this, gva::EngNodeDestroySubtree, gva::EngNodeDestroyHierarchy, {arg32(0)});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (node): children first, each child's sibling read before it goes.
GUEST_FUNCTION(EngNodeDestroySubtree, 0x1AED2D) {
    constexpr GuestVa self = gva::EngNodeDestroySubtree;
    frame_enter(4);
    if (arg32(0) != 0) {
        store32(cpu.ebp - 4, load32(arg32(0) + kFirstChild));
        while (load32(cpu.ebp - 4) != 0) {
            const GuestVa child = load32(cpu.ebp - 4);
            store32(cpu.ebp - 4, load32(child + kNextSibling));
            call_cdecl(*this, gva::EngNodeDestroySubtree, self, {child});
        }
        call_cdecl(*this, gva::EngNodeFree, self, {arg32(0)});
    }
    frame_leave();
    ret();
}

// (node) -> what the pool's return hook gives; links to other nodes are not repaired.
GUEST_FUNCTION(EngNodeFree, 0x1AED7B) {
    constexpr GuestVa self = gva::EngNodeFree;
    frame_enter();
    call_cdecl(*this, gva::EngNodeTeardownQuick, self, {arg32(0)});
    eng_steps::call_slot2(*this, eng::kReturnHook, free_list(), arg32(0), self);
    frame_leave();
    ret();
}

// (node): extension destructors, then off the dirty list.
GUEST_FUNCTION(EngNodeTeardownQuick, 0x1AEDA6) {
    frame_enter();
    call_cdecl(*this, gva::EngRegistryDestruct, gva::EngNodeTeardownQuick, {kRegistry, arg32(0)});
    if (flags(arg32(0)) & (kStale | kQueued)) unlink(arg32(0) + kDirtyNext);
    frame_leave();
    ret();
}

// (node) -> node. Flags the node and queues its root once, at the head of the dirty list.
GUEST_FUNCTION(EngNodeMarkDirty, 0x1AEDED) {
    const GuestVa node = stack_arg32(0);
    const GuestVa root = load32(node + kRoot);
    const uint32_t root_flags = flags(root);
    if ((root_flags & (kStale | kQueued)) == 0) {
        store32(root + kDirtyNext, load32(kDirtyHead));
        store32(root + kDirtyPrev, kDirtyHead);
        store32(load32(kDirtyHead) + 4, root + kDirtyNext);
        store32(kDirtyHead, root + kDirtyNext);
    }
    store8(root + kFlags, root_flags | kStale | kQueued);
    store8(node + kFlags, flags(node) | kChanged | kMoved);
    cpu.eax = node;
    ret();
}

// (node) -> the root's bits 0x03: non-zero while the tree is queued.
GUEST_FUNCTION(EngNodeIsDirty, 0x1AE9C9) {
    cpu.eax = flags(load32(stack_arg32(0) + kRoot)) & (kStale | kQueued);
    ret();
}

// (node) -> the root field.
GUEST_FUNCTION(EngNodeGetRoot, 0x1AEEB3) {
    cpu.eax = load32(stack_arg32(0) + kRoot);
    ret();
}

// (node) -> node + 80, the tree's world matrices brought up to date first while its root is
// stale. The root stays queued: its objects are told at the next view update.
GUEST_FUNCTION(EngNodeGetWorldMatrix, 0x1AEE82) {
    frame_enter();
    const GuestVa root = load32(arg32(0) + kRoot);
    if (flags(root) & kStale) call_cdecl(*this, gva::EngNodeSyncMatrices, gva::EngNodeGetWorldMatrix, {root});
    cpu.eax = arg32(0) + kWorld;
    frame_leave();
    ret();
}

// (node, root): the root field of the node and of all its descendants, pre-order.
GUEST_FUNCTION(EngNodeSetSubtreeRoot, 0x1AE962) {
    frame_enter(4);
    store32(arg32(0) + kRoot, arg32(1));
    store32(cpu.ebp - 4, load32(arg32(0) + kFirstChild));
    while (load32(cpu.ebp - 4) != 0) {
        call_cdecl(*this, gva::EngNodeSetSubtreeRoot, gva::EngNodeSetSubtreeRoot, {load32(cpu.ebp - 4), arg32(1)});
        store32(cpu.ebp - 4, load32(load32(cpu.ebp - 4) + kNextSibling));
    }
    frame_leave();
    ret();
}

// (parent, child) -> parent. The child (with its subtree) becomes the parent's first child; a
// queued root leaves the dirty list and the new tree is queued instead. A child that is the
// parent itself or one of its ancestors is refused (nothing changes): linking it would close a
// cycle that every walk of the tree would follow for ever.
GUEST_FUNCTION(EngNodeAddChild, 0x1AEEC1) {
    constexpr GuestVa self = gva::EngNodeAddChild;
    frame_enter();
    for (GuestVa up = arg32(0); up != 0; up = load32(up + kParent)) {
        if (up == arg32(1)) {
            cpu.eax = arg32(0);
            frame_leave();
            return ret();
        }
    }
    if (load32(arg32(1) + kParent) != 0) call_cdecl(*this, gva::EngNodeRemoveChild, self, {arg32(1)});
    const GuestVa parent = arg32(0), child = arg32(1);
    store32(child + kNextSibling, load32(parent + kFirstChild));
    store32(parent + kFirstChild, child);
    store32(child + kParent, parent);
    call_cdecl(*this, gva::EngNodeSetSubtreeRoot, self, {arg32(1), load32(arg32(0) + kRoot)});
    if (flags(arg32(1)) & (kStale | kQueued)) {
        unlink(arg32(1) + kDirtyNext);
        store8(arg32(1) + kFlags, flags(arg32(1)) & ~(kStale | kQueued));
    }
    call_cdecl(*this, gva::EngNodeMarkDirty, self, {arg32(1)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (node) -> node, for a node with a parent: it leaves its parent's children and becomes the
// queued root of its subtree.
GUEST_FUNCTION(EngNodeRemoveChild, 0x1AEF68) {
    constexpr GuestVa self = gva::EngNodeRemoveChild;
    frame_enter();
    const GuestVa node = arg32(0), parent = load32(node + kParent);
    if (load32(parent + kFirstChild) == node) {
        store32(parent + kFirstChild, load32(node + kNextSibling));
    } else {
        GuestVa before = load32(parent + kFirstChild);
        while (load32(before + kNextSibling) != node) before = load32(before + kNextSibling);
        store32(before + kNextSibling, load32(node + kNextSibling));
    }
    store32(node + kParent, 0);
    store32(node + kNextSibling, 0);
    call_cdecl(*this, gva::EngNodeSetSubtreeRoot, self, {arg32(0), arg32(0)});
    call_cdecl(*this, gva::EngNodeMarkDirty, self, {arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (node, callback, data) -> node; callback(child, data) until it returns 0. The next sibling is
// read first, so the callback may detach or destroy its child.
GUEST_FUNCTION(EngNodeForAllChildren, 0x1AF002) {
    frame_enter(4);
    GuestVa child = load32(arg32(0) + kFirstChild);
    while (child != 0) {
        store32(cpu.ebp - 4, load32(child + kNextSibling));
        if (call_cdecl_indirect(*this, arg32(1), gva::EngNodeForAllChildren, {child, arg32(2)}) == 0) break;
        child = load32(cpu.ebp - 4);
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (node, callback, data) -> node; callback(object, data) for each attached object, the most
// recently attached first, until it returns 0.
GUEST_FUNCTION(EngNodeForAllObjects, 0x1AF214) {
    frame_enter(4);
    GuestVa link = load32(arg32(0) + kObjects);
    while (link != arg32(0) + kObjects) {
        store32(cpu.ebp - 4, load32(link));
        if (call_cdecl_indirect(*this, arg32(1), gva::EngNodeForAllObjects, {link - kObjectLink, arg32(2)}) == 0) break;
        link = load32(cpu.ebp - 4);
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (node) -> the number of nodes in its subtree, itself included.
GUEST_FUNCTION(EngNodeCountSubtree, 0x1AF04C) {
    frame_enter(8);
    store32(cpu.ebp - 4, 1);
    store32(cpu.ebp - 8, load32(arg32(0) + kFirstChild));
    while (load32(cpu.ebp - 8) != 0) {
        const uint32_t n = call_cdecl(*this, gva::EngNodeCountSubtree, gva::EngNodeCountSubtree, {load32(cpu.ebp - 8)});
        store32(cpu.ebp - 4, load32(cpu.ebp - 4) + n);
        store32(cpu.ebp - 8, load32(load32(cpu.ebp - 8) + kNextSibling));
    }
    cpu.eax = load32(cpu.ebp - 4);
    frame_leave();
    ret();
}

// (size, id, constructor, destructor, copy) -> offset of the extension in a node, or -1.
GUEST_FUNCTION(EngNodeRegisterExtension, 0x1AF29C) {
    forward_to_registry(*this, gva::EngRegistryAddExtension, 5, gva::EngNodeRegisterExtension);
}

// (id) -> offset of the extension in a node, or -1.
GUEST_FUNCTION(EngNodeGetExtensionOffset, 0x1AF2CB) {
    forward_to_registry(*this, gva::EngRegistryGetExtOffset, 1, gva::EngNodeGetExtensionOffset);
}

// (size) -> 1, or 0; the size rounded up to a multiple of 16 (nodes are 16-byte aligned).
GUEST_FUNCTION(EngNodeSetStaticSize, 0x1AF271) {
    frame_enter();
    cpu.eax = call_cdecl(*this, gva::EngRegistrySetStaticSize, gva::EngNodeSetStaticSize, {kRegistry, (arg32(0) + 15) & ~15u});
    frame_leave();
    ret();
}
