// Bringing queued node trees up to date: all of them once per view update (world matrices that
// are stale, then every attached object told through its node-sync routine), or one tree's
// world matrices alone when a world matrix is asked for. A parent's world matrix is always
// finished before its children's: depth first, pre-order, siblings from the first child on.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/fx/fx_effect_draw_steps.h"

GUEST_EXTERN(EngNodeForAllObjects, 0x1AF214)
GUEST_EXTERN(EngNodeSyncRoot, 0x1C527F)
GUEST_EXTERN(EngNodeNotifyObject, 0x1C5343)
GUEST_EXTERN(EngNodeSyncChildren, 0x1C5358)
GUEST_EXTERN(EngNodeNotifyChildren, 0x1C5401)
GUEST_EXTERN(EngNodeSyncChildMatrices, 0x1C54B7)

namespace guest {
namespace {
using namespace eng_node_steps;

void copy_modelling_to_world(GuestVa node) { eng_matrix_steps::copy64(node + kWorld, node + kModelling); }

// world = modelling × parent's world
void recompute_world(Routine& rt, GuestVa node, GuestVa self) {
    call_cdecl(rt, gva::EngMatrixMultiply, self, {node + kWorld, node + kModelling, load32(node + kParent) + kWorld});
}

void notify_objects(Routine& rt, GuestVa node, GuestVa self) {
    if (has_objects(node)) call_cdecl(rt, gva::EngNodeForAllObjects, self, {node, gva::EngNodeNotifyObject, 0});
}

void clear_flags(GuestVa node, uint32_t bits) { store8(node + kFlags, flags(node) & ~bits); }
}  // namespace
}  // namespace guest

// () -> 1. Every queued tree is brought up to date and its objects told. The list is taken off
// its head before the walk (onto a head in this frame), so a root that an object's routine
// queues meanwhile lands on the emptied list and is seen at the next update.
GUEST_FUNCTION(EngNodeSyncAll, 0x1C5220) {
    frame_enter(8);  // [ebp-8] next, [ebp-4] previous: the head of the detached list
    const GuestVa walk = cpu.ebp - 8;
    if (load32(kDirtyHead) == kDirtyHead) {
        store32(walk + 0, walk);
        store32(walk + 4, walk);
    } else {
        store32(walk + 0, load32(kDirtyHead + 0));
        store32(walk + 4, load32(kDirtyHead + 4));
        store32(load32(walk + 0) + 4, walk);
        store32(load32(walk + 4) + 0, walk);
    }
    store32(kDirtyHead + 0, kDirtyHead);
    store32(kDirtyHead + 4, kDirtyHead);
    GuestVa link = load32(walk);
    while (link != walk) {
        call_cdecl(*this, gva::EngNodeSyncRoot, gva::EngNodeSyncAll, {link - kDirtyNext});
        link = load32(link);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (root): a stale tree's world matrices and every object of the tree; a tree brought up to date
// on demand only has its objects told. The root's low four bits end clear.
GUEST_FUNCTION(EngNodeSyncRoot, 0x1C527F) {
    constexpr GuestVa self = gva::EngNodeSyncRoot;
    frame_enter(4);
    const GuestVa root = arg32(0);
    const uint32_t f = flags(root);
    store32(cpu.ebp - 4, f);
    if (f & kStale) {
        if (f & kChanged) copy_modelling_to_world(root);
        notify_objects(*this, arg32(0), self);
        call_cdecl(*this, gva::EngNodeSyncChildren, self, {load32(arg32(0) + kFirstChild), load32(cpu.ebp - 4) & kChanged});
    } else {
        notify_objects(*this, root, self);
        call_cdecl(*this, gva::EngNodeNotifyChildren, self, {load32(arg32(0) + kFirstChild)});
    }
    store8(arg32(0) + kFlags, flags(arg32(0)) & 0xF0);
    frame_leave();
    ret();
}

// (object, data) -> object: the object's node-sync routine (object +16) with the object.
GUEST_FUNCTION(EngNodeNotifyObject, 0x1C5343) {
    frame_enter();
    call_cdecl_indirect(*this, load32(arg32(0) + kObjectSync), gva::EngNodeNotifyObject, {arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (first node of a sibling chain, inherited flags): world matrices where a change is inherited,
// then the node's objects (which still see its bits 0x0C), then its subtree.
GUEST_FUNCTION(EngNodeSyncChildren, 0x1C5358) {
    constexpr GuestVa self = gva::EngNodeSyncChildren;
    frame_enter(4);
    GuestVa node = arg32(0);
    while (node != 0) {
        const uint32_t g = arg32(1) | flags(node);
        store32(cpu.ebp - 4, g);
        if (g & kChanged) recompute_world(*this, node, self);
        notify_objects(*this, node, self);
        clear_flags(node, kChanged | kMoved);
        call_cdecl(*this, gva::EngNodeSyncChildren, self, {load32(node + kFirstChild), load32(cpu.ebp - 4)});
        node = load32(node + kNextSibling);
    }
    frame_leave();
    ret();
}

// (first node of a sibling chain): objects told and bit 0x08 cleared, no matrix work.
GUEST_FUNCTION(EngNodeNotifyChildren, 0x1C5401) {
    constexpr GuestVa self = gva::EngNodeNotifyChildren;
    frame_enter();
    GuestVa node = arg32(0);
    while (node != 0) {
        notify_objects(*this, node, self);
        clear_flags(node, kMoved);
        call_cdecl(*this, gva::EngNodeNotifyChildren, self, {load32(node + kFirstChild)});
        node = load32(node + kNextSibling);
    }
    frame_leave();
    ret();
}

// (root): the tree's stale world matrices only; the root stays queued (0x02 and 0x08 kept) so
// its objects are told at the next EngNodeSyncAll.
GUEST_FUNCTION(EngNodeSyncMatrices, 0x1C5462) {
    frame_enter();
    const GuestVa root = arg32(0);
    const uint32_t f = flags(root);
    if (f & kChanged) copy_modelling_to_world(root);
    call_cdecl(*this, gva::EngNodeSyncChildMatrices, gva::EngNodeSyncMatrices, {load32(root + kFirstChild), f});
    clear_flags(arg32(0), kStale | kChanged);
    frame_leave();
    ret();
}

// (first node of a sibling chain, inherited flags): world matrices where a change is inherited;
// objects and bit 0x08 are left for the next EngNodeSyncAll.
GUEST_FUNCTION(EngNodeSyncChildMatrices, 0x1C54B7) {
    constexpr GuestVa self = gva::EngNodeSyncChildMatrices;
    frame_enter(4);
    GuestVa node = arg32(0);
    while (node != 0) {
        const uint32_t g = arg32(1) | flags(node);
        store32(cpu.ebp - 4, g);
        if (g & kChanged) {
            recompute_world(*this, node, self);
            clear_flags(node, kChanged);
        }
        call_cdecl(*this, gva::EngNodeSyncChildMatrices, self, {load32(node + kFirstChild), load32(cpu.ebp - 4)});
        node = load32(node + kNextSibling);
    }
    frame_leave();
    ret();
}
