#pragma once
// The skeleton module (engine module id 0x11E): the skeleton record and its 16-byte node
// records, the interpolation-scheme registry, the node extension that hangs a skeleton on an
// engine node, and the routines that title code and the module's other parts call directly.
//
// An EngSkeleton is one block: a 92-byte header, then three key-frame arrays of nodeCount key
// frames each (current, from, to). Title code reads and writes its fields directly, so the
// offsets bind. Nodes are stored depth first; the parent of every node follows from the PUSH
// and POP flags alone (see EngSkeletonCreateSub and EngSkeletonUpdateMatrices).
//
// The module's callbacks that have no guest address of their own (stored in guest records and
// called through them) sit at 0xFE111E00 + 4n, the module id in the address:
//   +0x00 EngStdKeyFrameToMatrix, +0x04 EngSkeletonAttachNodeTree, +0x08 EngSkeletonAttachNodeById,
//   +0x0C..+0x18 the standard key frame's interpolate, blend, add and subtract,
//   +0x1C..+0x24 the standard key frame's stream read, write and size.
//
// The routines declared below have no guest address: host code calls them directly, with
// C++ arguments and results. They run on the calling thread's guest context, and the guest
// routines they call see a return address of 0, as for any call from the host.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/node/eng_node.h"

GUEST_EXTERN(EngSkeletonAttachNodeTree, 0xFE111E04)
GUEST_EXTERN(EngSkeletonAttachNodeById, 0xFE111E08)

namespace eng_skeleton {
inline constexpr int32_t kModuleId = 0x11E;

// EngSkeleton.
inline constexpr GuestVa kFlags = 0, kNodeCount = 4, kAnimation = 8, kCurrentTime = 12, kNextKeyFrame = 16;
inline constexpr GuestVa kTimeCallback = 20, kTimeCallbackData = 24, kTimeCallbackTime = 28;
inline constexpr GuestVa kLoopCallback = 32, kLoopCallbackData = 36;
inline constexpr GuestVa kMatrices = 40, kMatrixBlock = 44, kNodeInfo = 48, kAttachNode = 52;
inline constexpr GuestVa kKeyStride = 56, kKeyFrameSize = 60;
inline constexpr GuestVa kKeyToMatrix = 64, kBlendKeys = 68, kInterpolateKeys = 72, kAddKeys = 76;
inline constexpr GuestVa kParentSkeleton = 80, kStartNode = 84, kParentNode = 88;
inline constexpr GuestVa kCurrentKeys = 92;
inline constexpr uint32_t kHeaderSize = 92;

// skeletonFlags.
inline constexpr uint32_t kFlagSub = 0x1;         // matrix and node arrays are the parent's
inline constexpr uint32_t kFlagNoMatrices = 0x2;  // no matrix array of its own
inline constexpr uint32_t kFlagNodeLocal = 0x1000, kFlagNodeWorld = 0x2000, kFlagNoAncestors = 0x4000;

// EngSkeletonNode: 16 bytes in the nodeInfo array.
inline constexpr GuestVa kNodeId = 0, kNodeIndex = 4, kNodeFlags = 8, kLinkedNode = 12;
inline constexpr uint32_t kNodeSize = 16;
inline constexpr uint32_t kPop = 0x1;   // the node has no children
inline constexpr uint32_t kPush = 0x2;  // the node has a later sibling

inline constexpr uint32_t kMatrixSize = 64;
// PUSH nesting that the update and the parent search keep track of.
inline constexpr uint32_t kStackDepth = 32;

// EngSkeletonNodeExt: 8 bytes inside every EngNode, at the offset kept in this static.
inline constexpr GuestVa kNodeExtOffset = 0x3F2FB0;
inline constexpr GuestVa kExtSkeletonId = 0, kExtSkeleton = 4;

// EngNode fields used here.
inline constexpr GuestVa kNodeFlagsByte = 3, kNodeParent = 4, kNodeLink = 8, kNodeModelling = 16, kNodeWorld = 80,
                         kNodeRoot = 160;
inline constexpr uint8_t kRootWorldStale = 1, kRootQueued = 2, kNodeObjectsStale = 8;

// EngInterpScheme: 40 bytes.
inline constexpr GuestVa kSchemeTypeId = 0, kSchemeKeyFrameSize = 4, kSchemeKeyToMatrix = 8;
inline constexpr uint32_t kSchemeSize = 40, kSchemeCapacity = 16;
// Error codes of the registry (class kModuleId).
inline constexpr uint32_t kErrSchemeDuplicate = 0, kErrSchemeFull = 1, kErrSchemeMissing = 2;

// EngAnimation: 20 bytes.
inline constexpr GuestVa kAnimScheme = 0, kAnimKeyFrameCount = 4, kAnimUserWord = 8, kAnimDuration = 12,
                         kAnimKeyFrames = 16;
// Every key frame of every scheme begins with these two.
inline constexpr GuestVa kKeyPrevFrame = 0, kKeyTime = 4;

// The return address that the calls of the host-called routines push.
inline constexpr GuestVa kHostCaller = 0;
}  // namespace eng_skeleton

namespace guest {
// Skeleton objects. Each answers 0 when an allocation fails, having freed what it took.
GuestVa EngSkeletonCreate(Routine& rt, int32_t node_count, GuestVa node_flags, GuestVa node_ids,
                          uint32_t skeleton_flags, int32_t key_stride);
// key_stride -1 takes the parent's key stride and key-frame size. Answers 0 as well for a start
// node outside the parent or a subtree that does not close before the parent's last node.
GuestVa EngSkeletonCreateSub(Routine& rt, GuestVa parent, int32_t start_node, uint32_t skeleton_flags,
                             int32_t key_stride);

// The scheme registry: 1 / entry address on success, 0 with the module's error recorded.
uint32_t EngInterpSchemeRegister(Routine& rt, GuestVa scheme);
GuestVa EngInterpSchemeFind(Routine& rt, int32_t type_id);
// Empties the registry (the module's close).
void EngInterpSchemeClear();

// Node ids and links.
uint32_t EngObjectSetSkeletonId(GuestVa node, int32_t id);
int32_t EngObjectGetSkeletonId(GuestVa node);
// Both do nothing on a skeleton that hangs on no node.
GuestVa EngSkeletonAttachNodes(Routine& rt, GuestVa skeleton);
GuestVa EngSkeletonAttachNode(Routine& rt, GuestVa skeleton, int32_t index);
GuestVa EngSkeletonDetachNode(GuestVa skeleton, int32_t index);

// The animation player. Each answers 1; the time routines change nothing for an animation
// whose duration is not above 0. EngSkeletonSetAnimation answers 0, leaving the skeleton as it
// was, for an animation with fewer than two key frames per node or key frames larger than the
// skeleton's key stride. EngSkeletonAddTimeStd serves skeletons whose key frames are 36 bytes.
uint32_t EngSkeletonSetAnimation(Routine& rt, GuestVa skeleton, GuestVa animation);
uint32_t EngSkeletonAddTime(Routine& rt, GuestVa skeleton, float delta);
uint32_t EngSkeletonAddTimeStd(Routine& rt, GuestVa skeleton, float delta);
uint32_t EngSkeletonSubTime(Routine& rt, GuestVa skeleton, float delta);
uint32_t EngSkeletonSetTime(Routine& rt, GuestVa skeleton, float time);
GuestVa EngSkeletonSetTimeCallback(GuestVa skeleton, GuestVa callback, float time, uint32_t data);
GuestVa EngSkeletonSetLoopCallback(GuestVa skeleton, GuestVa callback, uint32_t data);

// Pose combination through the output skeleton's scheme callbacks; each answers 1.
uint32_t EngSkeletonBlend(Routine& rt, GuestVa out, GuestVa a, GuestVa b, float alpha);
uint32_t EngSkeletonAdd(Routine& rt, GuestVa out, GuestVa a, GuestVa b);
uint32_t EngSkeletonBlendSub(Routine& rt, GuestVa out, GuestVa a, GuestVa b, float alpha);
uint32_t EngSkeletonAddSub(Routine& rt, GuestVa out, GuestVa a, GuestVa b);
uint32_t EngSkeletonCopyKeys(Routine& rt, GuestVa dst, GuestVa src);

namespace skeleton_steps {
using namespace ::eng_skeleton;
inline GuestVa node_info(GuestVa skeleton, uint32_t i) { return load32(skeleton + kNodeInfo) + kNodeSize * i; }
inline GuestVa node_ext(GuestVa node) { return node + load32(kNodeExtOffset); }
// Key frame i of a skeleton's current keys, addressed with its key-frame size.
inline GuestVa current_key(GuestVa skeleton, uint32_t i) {
    return skeleton + kCurrentKeys + load32(skeleton + kKeyFrameSize) * i;
}
// memcpy(dst, src, bytes) of the run-time library.
void copy_bytes(Routine& rt, GuestVa dst, GuestVa src, uint32_t bytes);
}  // namespace skeleton_steps
}  // namespace guest
