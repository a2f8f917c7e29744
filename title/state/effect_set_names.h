#pragma once
// The effect set of a match scene (one of six stadium effects, chosen from the setup, started and
// stopped with the scene and switched now and then by a random draw), the line-segment font with
// its text objects, and the four screen vertices of a textured quad.
#include <cstdint>

#include "host/core/translated.h"

// The effect set and its random triggers (effect_sets.cpp).
GUEST_EXTERN(GetSetupEffectSet, 0x162440)       // () -> the effect set
GUEST_EXTERN(ChooseSetupEffectSet, 0x16244A)    // (default set): the set of the chosen setup
GUEST_EXTERN(StartSetupEffects, 0x1624D9)       // (): the set's effect started, the count cleared
GUEST_EXTERN(StopSetupEffects, 0x162596)        // (): the set's effect halted, set 0
GUEST_EXTERN(ResetTriggerState, 0x162631)       // (): set 0, count 0, period 4096
GUEST_EXTERN(EffectTriggerCycle, 0x162668)      // (): once a frame, a draw every period frames
GUEST_EXTERN(SetEffectTriggerPeriod, 0x162962)  // (frames) -> frames
GUEST_EXTERN(IsSetupEffectSetListed, 0x16296F)  // () -> 1 when the set is in the title's list

// The vector font and its text objects (vector_font.cpp).
GUEST_EXTERN(InitVectorFont, 0x1622AC)          // () -> 1: the glyph index built
GUEST_EXTERN(SetVectorGlyph, 0x1623D4)          // (character, segment list)
GUEST_EXTERN(CreateVectorText, 0x162216)        // (view, colour word address, size address) -> text or 0
GUEST_EXTERN(DrawVectorText, 0x161F20)          // (text, position address, string)
GUEST_EXTERN(DestroyVectorText, 0x1621F4)       // (text) -> 1: its vertex buffer freed

// A screen quad's four vertices (rect_vertices.cpp).
GUEST_EXTERN(FillRectVertices2D, 0x0EBCE0)      // (vertices, rectangle, corner A, corner B, colour bytes)

namespace guest::effect_sets {
inline constexpr GuestVa kSet = 0x3B9998, kCount = 0x3B999C, kPeriod = 0x3B99A0, kListedSets = 0x2FCD00;
}  // namespace guest::effect_sets

namespace guest::vector_font {
// The segment count and the segment list of each byte value.
inline constexpr GuestVa kCounts = 0x3B9198, kLists = 0x3B9598;
// A text object: scales, colour bytes, rhw, vertex buffer and its capacity in segments.
inline constexpr uint32_t kScaleX = 0, kScaleY = 4, kColour = 8, kRhw = 12, kBuffer = 16, kCapacity = 20,
                          kTextBytes = 24;
}  // namespace guest::vector_font
