#pragma once
// The nodes of the generic material pipeline that light and colour a mesh's vertices, and the
// node that hands a mesh to its material's pipeline: the lighting node with its light routines
// (ambient, directional, point, hard spot, spot with falloff), the colour-pack node and the
// material-pipeline node.
//
// Lighting node slots: 0 the lighting object (element 0), 1 the object-space vertices (position
// at +0, normal at +12), 2 the lit vertices (40 bytes, colour floats r, g, b, a at +16), 3 the
// light list (EngLight addresses), 4 optional vertex steps (bytes: the first is the index of the
// first vertex visited, each later one the distance to the next). Every light routine takes
// (node, set, light, inverse or 0, scale as its f32 pattern, surface coefficients) and adds to
// the lit vertices' colours only.
// Colour-pack node slots: 0 the lighting object, 1 the lit vertices, 2 the output vertices (packed
// colour at +16), 3 optional vertex steps.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(EngLightingNodeBody, 0x192630)         // (node, &run data) -> 1; aligned-stack entry
GUEST_EXTERN(EngLightingNodeBodyAligned, 0x19263A)  // its body
GUEST_EXTERN(EngLightApplyByKind, 0x1928CF)         // (node, set, light, inverse, scale, coeffs)
GUEST_EXTERN(EngLightApplyAmbient, 0x192A4D)        // kind 2
GUEST_EXTERN(EngLightApplyDirectional, 0x192CD1)    // kind 1
GUEST_EXTERN(EngLightApplyPoint, 0x1930F3)          // kind 128; aligned-stack entry
GUEST_EXTERN(EngLightApplyPointAligned, 0x1930FD)
GUEST_EXTERN(EngLightApplySpot, 0x19377B)  // kind 129; aligned-stack entry
GUEST_EXTERN(EngLightApplySpotAligned, 0x193785)
GUEST_EXTERN(EngLightApplySpotFalloff, 0x193F08)  // kind 130; aligned-stack entry
GUEST_EXTERN(EngLightApplySpotFalloffAligned, 0x193F12)
GUEST_EXTERN(EngColourPackNodeBody, 0x194760)        // (node, &run data) -> 1
GUEST_EXTERN(EngMaterialPipelineNodeBody, 0x195EA0)  // (node, &run data) -> 1

namespace eng_lighting {
// Node definitions (title data; word +4 is the body).
inline constexpr GuestVa kLightingNodeDef = 0x333CC8, kColourPackNodeDef = 0x333D80,
                         kMaterialPipelineNodeDef = 0x333F68;
// Title constants.
inline constexpr GuestVa kLightingScale = 0x2313B0, kOne = 0x2311C8, kZero = 0x2311D8, kDirectionFactor = 0x231228,
                         kByteToFactor = 0x2313BC;

// Slots.
inline constexpr uint32_t kSlotObject = 0, kSlotVertices = 1, kSlotLit = 2, kSlotLightList = 3, kSlotSteps = 4;
inline constexpr uint32_t kPackSlotObject = 0, kPackSlotLit = 1, kPackSlotOut = 2, kPackSlotSteps = 3;

// EngLightAccumVertex (40 bytes): colour floats r, g, b, a.
inline constexpr uint32_t kLitSize = 40, kLitRed = 16;
// Object-space vertices.
inline constexpr uint32_t kVertexPosition = 0, kVertexNormal = 12;
// EngSurfaceLightCoeffs.
inline constexpr uint32_t kCoeffAmbient = 0, kCoeffDiffuse = 8;
// Output vertices of the colour pack.
inline constexpr uint32_t kOutColour = 16;
// Light kinds.
inline constexpr uint8_t kKindDirectional = 1, kKindAmbient = 2, kKindPoint = 128, kKindSpot = 129,
                         kKindSpotFalloff = 130;
// Lighting-object format bit: modulate by the material colour.
inline constexpr uint32_t kFormatModulate = 0x40;
}  // namespace eng_lighting
