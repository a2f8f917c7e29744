#pragma once
// The skeleton module's attachment to the engine (module registry, node extension and its
// stream form), the animation objects it hands out from its freelist, and their chunk and files.
//
// Animation chunk (type 27): version 0x100, the scheme's type id, the key-frame count and the
// user word as raw words, the duration as a word, then the key frames in the scheme's stored
// form. Node extension body (inner chunk 0x11E): version 0x100, the node's skeleton id, the
// skeleton's node count (0 for none or a sub-skeleton) and, with a skeleton, its flags, key
// stride and (id, index, flags) of each node; all raw words.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(EngSkeletonModuleAttach, 0xFE111E28)        // () -> 1 or 0
GUEST_EXTERN(EngSkeletonModuleOpen, 0xFE111E2C)          // (instance, offset, size) -> instance or 0
GUEST_EXTERN(EngSkeletonModuleClose, 0xFE111E30)         // (instance, offset, size) -> instance
GUEST_EXTERN(EngSkeletonNodeExtInit, 0xFE111E34)         // (node, offset, size) -> node
GUEST_EXTERN(EngSkeletonNodeExtRelease, 0xFE111E38)      // (node, offset, size) -> node
GUEST_EXTERN(EngSkeletonNodeExtCopy, 0xFE111E3C)         // (destination, source, offset, size) -> destination
GUEST_EXTERN(EngSkeletonNodeExtStreamRead, 0xFE111E40)   // (stream, length, node, offset, size) -> stream or 0
GUEST_EXTERN(EngSkeletonNodeExtStreamWrite, 0xFE111E44)  // (stream, length, node, offset, size) -> stream or 0
GUEST_EXTERN(EngSkeletonNodeExtStreamSize, 0xFE111E48)   // (node, offset, size) -> body bytes
GUEST_EXTERN(EngSkeletonDestroy, 0x19E022)  // (skeleton) -> 0
GUEST_EXTERN(EngSkeletonCreateCopy, 0x19E323)  // (skeleton, flags, key stride) -> its layout copied, or 0

namespace eng_skeleton {
// The animation freelist, 0 while the module is closed; beside the node-extension offset.
inline constexpr GuestVa kAnimFreeList = 0x3F2FB4;
inline constexpr uint32_t kAnimSize = 20, kAnimPerBlock = 20;
inline constexpr uint32_t kChunkAnimation = 27;
inline constexpr uint32_t kBodyVersion = 0x100;
inline constexpr uint32_t kAnimHeaderBytes = 20;
// Slots of EngInterpScheme after the key-frame size.
inline constexpr GuestVa kSchemeBlendKeys = 12, kSchemeInterpolateKeys = 16, kSchemeAddKeys = 20,
                         kSchemeSubKeys = 24, kSchemeStreamReadKeys = 28, kSchemeStreamWriteKeys = 32,
                         kSchemeStreamKeysSize = 36;
}  // namespace eng_skeleton

namespace guest {
// Animation objects. Create answers 0 for an unregistered scheme, an empty freelist or a
// negative or overflowing key-frame array; its keyFrames is 0 when the key memory is refused.
GuestVa EngAnimationCreate(Routine& rt, int32_t type_id, int32_t key_frame_count, uint32_t user_word, float duration);
void EngAnimationDestroy(Routine& rt, GuestVa animation);
int32_t EngAnimationStreamGetSize(Routine& rt, GuestVa animation);
uint32_t EngAnimationStreamWrite(Routine& rt, GuestVa animation, GuestVa stream);
// The stream stands at the chunk's body. A failure after the object was taken gives it back.
GuestVa EngAnimationStreamRead(Routine& rt, GuestVa stream);
// Both always close the stream they opened.
GuestVa EngAnimationRead(Routine& rt, GuestVa name);
uint32_t EngAnimationWrite(Routine& rt, GuestVa animation, GuestVa name);
uint32_t EngAnimationMakeRelative(Routine& rt, GuestVa animation, int32_t node_count, float time);
}  // namespace guest
