#pragma once
// The engine's transform hierarchy: the node record, the dirty list of queued roots and the steps
// the node routines share.
//
// Node (164 bytes before extensions): +0 type (0), +1/+2 header bytes, +3 flags, +4 parent,
// +8/+12 dirty-list link (next, previous; meaningful while the node is a queued root), +16
// modelling matrix relative to the parent (flags word +28), +80 world matrix (flags word +92),
// +144/+148 head of the circular list of attached objects (each linked through its +8, the
// object being the link - 8, its node-sync routine at +16), +152 first child, +156 next
// sibling, +160 root of the tree (during a hierarchy copy: the node's copy).
//
// Flags: 0x01 (root) a world matrix of the tree is stale; 0x02 (root) queued on the dirty list;
// 0x04 the modelling matrix changed, so the world matrices from here down are recomputed;
// 0x08 changed since its objects were last told; 0x10 storage owned by the caller.
// A root is on the dirty list exactly when (flags & 3) != 0.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"

GUEST_EXTERN(EngNodeMarkDirty, 0x1AEDED)
GUEST_EXTERN(EngNodeCreate, 0x1AEBE1)          // () -> node or 0
GUEST_EXTERN(EngNodeDestroy, 0x1AECD1)         // (node) -> 1
GUEST_EXTERN(EngNodeGetWorldMatrix, 0x1AEE82)  // (node) -> node + 80

GUEST_EXTERN(EngNodeCloneHierarchy, 0x1AE753)        // (root) -> copy or 0
GUEST_EXTERN(EngNodeDestroyHierarchy, 0x1AED17)      // (root) -> 1
GUEST_EXTERN(EngNodeForAllChildren, 0x1AF002)
GUEST_EXTERN(EngNodeIsDirty, 0x1AE9C9)         // (node) -> the root's queued bits
GUEST_EXTERN(EngNodeListCreate, 0x1B53EE)            // (list, root) -> list or 0
GUEST_EXTERN(EngNodeListDestroy, 0x1B5519)           // (list)
GUEST_EXTERN(EngNodeListFindIndex, 0x1B54D1)         // (list, node, index out) -> 1 or 0
GUEST_EXTERN(EngNodeListStreamGetSize, 0x1B5539)     // (list) -> body length
GUEST_EXTERN(EngNodeListStreamRead, 0x1B57E4)        // (stream, list) -> list or 0
GUEST_EXTERN(EngNodeListStreamWrite, 0x1B55C3)       // (list, stream) -> list or 0
GUEST_EXTERN(EngNodeRegisterExtStream, 0x1B53A0)
GUEST_EXTERN(EngNodeRegisterExtension, 0x1AF29C)
GUEST_EXTERN(EngNodeRestoreRoots, 0x1AE920)          // (node) -> node
GUEST_EXTERN(EngNodeRotate, 0x1AF113)

namespace eng_node {
inline constexpr uint32_t kFlags = 3, kParent = 4, kDirtyNext = 8, kDirtyPrev = 12, kModelling = 16, kWorld = 80,
                          kObjects = 144, kObjectsPrev = 148, kFirstChild = 152, kNextSibling = 156, kRoot = 160;
inline constexpr uint32_t kStale = 0x01, kQueued = 0x02, kChanged = 0x04, kMoved = 0x08, kInPlace = 0x10;
inline constexpr uint32_t kMatrixSize = 64;
// An attached object: its list link and its node-sync routine.
inline constexpr uint32_t kObjectLink = 8, kObjectSync = 16;

inline constexpr GuestVa kRegistry = 0x3348A0;
inline constexpr GuestVa kDirtyHead = eng::kGlobals + 0xBC;  // next, then previous at +4
inline constexpr GuestVa kPartOffset = 0x3BD858, kOpenCount = 0x3BD85C;
}  // namespace eng_node

namespace guest::eng_node_steps {
using namespace ::eng_node;

inline GuestVa free_list() { return load32(eng::kGlobals + load32(kPartOffset)); }
inline uint32_t flags(GuestVa node) { return load8(node + kFlags); }
inline bool has_objects(GuestVa node) { return load32(node + kObjects) != node + kObjects; }

// Takes a queued root's link out of the dirty list (or any circular list it is in).
inline void unlink(GuestVa link) {
    const GuestVa next = load32(link + 0), prev = load32(link + 4);
    store32(prev + 0, next);
    store32(next + 4, prev);
}
}  // namespace guest::eng_node_steps
