#pragma once
// What the group module decides per member and frame before drawing: the member test against
// the current view (the member's sphere and the planar shadows up to four lights cast of it), the
// detail level and the fade.
//
// Routines the title has no address for sit at 0xFE124420 + 4n beside the module's others. The
// default level callback (0xFE124300) is named with the module core.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(EngGroupSetLevelDistance, 0x172E1D)  // (group, distance) -> group
GUEST_EXTERN(EngGroupSetLevelCallback, 0x172E3D)  // (group, callback, data) -> group
GUEST_EXTERN(EngGroupSetShadowSet, 0x173717)      // (group, shadow set) -> group
GUEST_EXTERN(EngGroupSetLevelView, 0xFE124420)      // (group, view or 0) -> group
GUEST_EXTERN(EngGroupGetLevelView, 0xFE124424)      // (group) -> view
GUEST_EXTERN(EngGroupGetLevelDistance, 0xFE124428)  // (group) -> st(0) distance
GUEST_EXTERN(EngGroupGetLevelCallback, 0xFE12442C)  // (group, out callback or 0, out data or 0) -> group
GUEST_EXTERN(EngGroupSetFadeCallback, 0xFE124430)   // (group, callback) -> group
GUEST_EXTERN(EngGroupGetFadeCallback, 0xFE124434)   // (group, out callback or 0) -> group
GUEST_EXTERN(EngGroupUpdateLevels, 0xFE124438)      // (group) -> group
GUEST_EXTERN(EngGroupUpdateFades, 0xFE12443C)       // (group) -> group
GUEST_EXTERN(EngGroupTestSphere, 0xFE124440)        // (view, sphere {x, y, z, r}) -> 0 out, 1 crossing, 2 in
GUEST_EXTERN(EngGroupGetShadowSet, 0xFE124444)      // (group) -> shadow set
GUEST_EXTERN(EngGroupRender, 0x1718B1)              // (group) -> group
GUEST_EXTERN(EngGroupRenderRootPose, 0xFE124448)    // (group) -> group

namespace eng_group_view {
// Title constants: 1.0 and 0.0 as the engine keeps them, the level scale's numerator, and the
// own-code and shadow-code tables (three words each, indexed by a sphere or disc result).
inline constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8, kLevelNumerator = 0x2313EC;
inline constexpr GuestVa kOwnCodes = 0x2FCDE4, kShadowCodes = 0x2FCDF0;

// Group header words.
inline constexpr uint32_t kMemberCount = 16, kLevelView = 72, kLevelDistance = 76, kLevelScale = 80,
                          kFadeCallback = 84, kLevelCallback = 88, kLevelData = 92, kMembers = 112,
                          kShadowSet = 116;
// Member words.
inline constexpr uint32_t kFlags = 0, kLevel = 8, kPrevLevel = 12, kFade = 16, kLevelRefresh = 20, kGroup = 24,
                          kNode = 32, kMemberSize = 252;
inline constexpr uint32_t kEnabled = 0x1, kVisible = 0x2, kCastsShadow = 0x4;
// The member's shadow record (member offsets).
inline constexpr uint32_t kLocalNormal = 60, kLocalPoint = 72, kProjections = 84, kWorldNormal = 132,
                          kWorldPoint = 144, kDirections = 156, kLightWords = 204, kShadowCount = 220,
                          kShadowMask = 224, kOwnCode = 228, kSetCopy = 232, kCentre = 236, kRadius = 248;
inline constexpr uint32_t kMaxShadows = 4;
// Shadow set.
inline constexpr uint32_t kSetLights = 0, kSetLightWords = 16, kSetGround = 32, kSetLightCount = 36, kSetSlot = 40;
// View: its node, and six 20-byte planes {normal, distance, unused}.
inline constexpr uint32_t kViewNode = 4, kViewPlanes = 152, kPlaneSize = 20, kPlaneDistance = 12;
// Matrix rows.
inline constexpr uint32_t kRowUp = 16, kRowAt = 32, kRowPos = 48;
}  // namespace eng_group_view

namespace guest::eng_group_view_steps {
// The member test: rewrites the member's shadow record for the current view and answers the
// number of shadows recorded plus the member's own code (0: nothing of it can be seen).
uint32_t test_member(Routine& rt, GuestVa member, GuestVa caller);
}  // namespace guest::eng_group_view_steps
