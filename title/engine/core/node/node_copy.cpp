// Copies of whole node trees. While a copy is made, every source node's root field holds its
// copy, so the caller can hang copies of the source's attached objects on the matching copied
// nodes before it restores the source's root fields.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngNodeDestroySubtree, 0x1AED2D)
GUEST_EXTERN(EngNodeSetSubtreeRoot, 0x1AE962)
GUEST_EXTERN(EngNodeCloneSubtree, 0x1AE791)

namespace guest {
namespace {
using namespace eng_node_steps;
}  // namespace
}  // namespace guest

// (source, root of the copy or 0 at the top) -> the copy of source with its subtree, or 0 when
// the pool ran out (everything this level built is back in the pool). The copy's children come
// in reverse order; extensions are constructed and copied bottom-up.
GUEST_FUNCTION(EngNodeCloneSubtree, 0x1AE791) {
    constexpr GuestVa self = gva::EngNodeCloneSubtree;
    frame_enter(8);  // [ebp-4] the copy, [ebp-8] the source child being copied
    const GuestVa fresh = eng_steps::call_slot1(*this, eng::kTakeHook, free_list(), self);
    store32(cpu.ebp - 4, fresh);
    if (fresh == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    if (arg32(1) == 0) store32(cpu.ebp + 12, fresh);
    const GuestVa source = arg32(0);
    for (uint32_t i = 0; i < 4; ++i) store8(fresh + i, load8(source + i));
    store32(fresh + kParent, 0);
    store32(fresh + kObjects, fresh + kObjects);
    store32(fresh + kObjectsPrev, fresh + kObjects);
    for (uint32_t i = 0; i < kMatrixSize; i += 4) store32(fresh + kModelling + i, load32(source + kModelling + i));
    store32(fresh + kFirstChild, 0);
    store32(fresh + kNextSibling, 0);
    store32(fresh + kRoot, arg32(1));
    store32(source + kRoot, fresh);

    store32(cpu.ebp - 8, load32(arg32(0) + kFirstChild));
    while (load32(cpu.ebp - 8) != 0) {
        const GuestVa copy = call_cdecl(*this, gva::EngNodeCloneSubtree, self, {load32(cpu.ebp - 8), arg32(1)});
        const GuestVa node = load32(cpu.ebp - 4);
        if (copy == 0) {
            // The child copies made so far are complete and never queued; this node has no
            // extension constructed yet and was never queued either.
            GuestVa child = load32(node + kFirstChild);
            while (child != 0) {
                const GuestVa next = load32(child + kNextSibling);
                call_cdecl(*this, gva::EngNodeDestroySubtree, self, {child});
                child = next;
            }
            eng_steps::call_slot2(*this, eng::kReturnHook, free_list(), load32(cpu.ebp - 4), self);
            cpu.eax = 0;
            frame_leave();
            return ret();
        }
        store32(copy + kNextSibling, load32(node + kFirstChild));
        store32(node + kFirstChild, copy);
        store32(copy + kParent, node);
        store32(cpu.ebp - 8, load32(load32(cpu.ebp - 8) + kNextSibling));
    }
    call_cdecl(*this, gva::EngRegistryConstruct, self, {kRegistry, load32(cpu.ebp - 4)});
    call_cdecl(*this, gva::EngRegistryCopy, self, {kRegistry, load32(cpu.ebp - 4), arg32(0)});
    cpu.eax = load32(cpu.ebp - 4);
    frame_leave();
    ret();
}

// (source) -> the top copy, queued with bits 0x0F, or 0 with the source's root fields restored.
// After success each source node's root field names its copy until EngNodeRestoreRoots.
GUEST_FUNCTION(EngNodeCloneHierarchy, 0x1AE753) {
    constexpr GuestVa self = gva::EngNodeCloneHierarchy;
    frame_enter(4);
    const GuestVa copy = call_cdecl(*this, gva::EngNodeCloneSubtree, self, {arg32(0), 0});
    store32(cpu.ebp - 4, copy);
    if (copy != 0) {
        store8(copy + kFlags, flags(copy) & ~(kStale | kQueued));
        call_cdecl(*this, gva::EngNodeMarkDirty, self, {copy});
    } else {
        call_cdecl(*this, gva::EngNodeRestoreRoots, self, {arg32(0)});
    }
    cpu.eax = load32(cpu.ebp - 4);
    frame_leave();
    ret();
}

// (node): the root fields of node's subtree name the true root again (its parent's root, or
// the node itself).
GUEST_FUNCTION(EngNodeRestoreRoots, 0x1AE920) {
    frame_enter();
    const GuestVa node = arg32(0), parent = load32(node + kParent);
    const GuestVa root = parent != 0 ? load32(parent + kRoot) : node;
    call_cdecl(*this, gva::EngNodeSetSubtreeRoot, gva::EngNodeRestoreRoots, {node, root});
    frame_leave();
    ret();
}

// (source) -> the top copy, or 0; the source's root fields are restored either way.
GUEST_FUNCTION(EngNodeCopyHierarchy, 0x1AE9A3) {
    constexpr GuestVa self = gva::EngNodeCopyHierarchy;
    frame_enter(4);
    store32(cpu.ebp - 4, call_cdecl(*this, gva::EngNodeCloneHierarchy, self, {arg32(0)}));
    call_cdecl(*this, gva::EngNodeRestoreRoots, self, {arg32(0)});
    cpu.eax = load32(cpu.ebp - 4);
    frame_leave();
    ret();
}
