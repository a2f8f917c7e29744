#pragma once
// The billboard field: a generated model of upright strips standing on the textured quads of a
// source model (the crowd in the stands), whose textures cycle through frame sequences cut as
// horizontal slices from the source textures. Module 0x125.
//
// `EngBillboardField` (88 + 4 x (textures + sequences) bytes): the descriptor's words at
// +0x00..+0x38 (slice count, variant count, rows per unit, span scale, sequence count and index,
// texture count and set index, period, height, up direction, reserved, phase), +0x3C the source
// model while building, +0x40 the generated model, +0x44 the source textures (one reference
// each), +0x48 the frame sequences, +0x50 the slice sets, +0x54 the 64 materials, +0x58 the two
// pointer arrays.
// `EngBillboardFrameSeq`: +0 frame count (1..16), +4 per frame four slice indexes.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"

// The title's operations (billboard_field.cpp).
GUEST_EXTERN(EngBillboardFieldCreate, 0x1779EC)         // (model, desc, textures, sequences) -> field or 0
GUEST_EXTERN(EngBillboardFieldDestroy, 0x178512)        // (field) -> 1
GUEST_EXTERN(EngBillboardFieldSelf, 0x178592)           // (field) -> field
GUEST_EXTERN(EngBillboardFieldRender, 0x1785CB)         // (field) -> field
GUEST_EXTERN(EngBillboardFieldSetPhase, 0x1785DF)       // (field, phase) -> field
GUEST_EXTERN(EngBillboardFieldAdvancePhase, 0x1785F0)   // (field, step) -> field
GUEST_EXTERN(EngBillboardFieldSetTextureSet, 0x17862E)  // (field, index) -> field
// Routines the title reaches through its data or not at all: no title address is known.
GUEST_EXTERN(EngBillboardFieldAttach, 0xFE12E100)         // () -> 1 or 0
GUEST_EXTERN(EngBillboardFieldModuleOpen, 0xFE12E104)     // (instance, offset, size) -> instance
GUEST_EXTERN(EngBillboardFieldModuleClose, 0xFE12E108)    // (instance, offset, size) -> instance
GUEST_EXTERN(EngQuadCompareMaterial, 0xFE12E10C)          // (quad a, quad b) -> material a - material b
GUEST_EXTERN(EngBillboardFieldGetTextures, 0xFE12E110)    // (field) -> texture array
GUEST_EXTERN(EngBillboardFieldGetTextureSet, 0xFE12E114)  // (field) -> texture set index

// Routines of other modules the field reaches (surfaces, images and textures by their own
// modules' headers).

namespace eng_billboard {
inline constexpr uint32_t kModuleId = 0x125;
// Descriptor and field words.
inline constexpr uint32_t kSliceCount = 0x00, kVariantCount = 0x04, kRowsPerUnit = 0x08, kSpanScale = 0x0C,
                          kSequenceCount = 0x10, kSequenceIndex = 0x14, kTextureCount = 0x18,
                          kTextureSetIndex = 0x1C, kPeriod = 0x20, kHeight = 0x24, kUpDir = 0x28, kReserved = 0x34,
                          kPhase = 0x38, kDescSize = 0x3C;
inline constexpr uint32_t kSourceModel = 0x3C, kModel = 0x40, kTextures = 0x44, kSequences = 0x48,
                          kSliceSets = 0x50, kMaterials = 0x54, kArrays = 0x58;
inline constexpr uint32_t kRecordWords = 22;  // 88 bytes before the arrays
// The descriptor words Create copies, in its order.
inline constexpr uint32_t kCopiedWords[15] = {0x18, 0x1C, 0x10, 0x14, 0x24, 0x28, 0x2C, 0x30,
                                              0x34, 0x20, 0x38, 0x00, 0x04, 0x08, 0x0C};
// Frame sequences.
inline constexpr uint32_t kFrameCount = 0, kFrames = 4, kFrameSize = 16, kMaxFrames = 16;
inline constexpr uint32_t kGroups = 16, kSlots = 4, kMaterialCount = 64;
// Module statics.
inline constexpr GuestVa kOpenCount = 0x3BA860, kPartOffset = 0x3BA864, kSortTriangles = 0x3BA868;
// Title constants: the frame window [K1, K2) (K2 is also U, the unit), the divisor of the group
// step, the repeat rounding H, the default colour, the slice-name format.
inline constexpr GuestVa kZero = 0x2311D8, kUnit = 0x2311C8, kStepDivisor = 0x232034, kHalf = 0x23120C;
inline constexpr GuestVa kDefaultColour = 0x2FD458, kSliceNameFormat = 0x2FD44C;
// The render state saved and set around the draw (graphics library numbering), and its value.
inline constexpr uint32_t kDrawState = 61, kDrawStateValue = 128;

// EngTexture, EngSurface and EngImage words the field uses.
inline constexpr uint32_t kTexSurface = 0x00, kTexName = 0x10, kTexRefs = 0x50, kTexFilter = 0x54,
                          kTexAddressU = 0x58, kTexAddressV = 0x5C;
inline constexpr uint32_t kSurfWidth = 0x0C, kSurfHeight = 0x10, kSurfDepth = 0x14, kSurfFormatA = 0x20,
                          kSurfFormatB = 0x21;
inline constexpr uint32_t kImageHeight = 0x08, kImageStride = 0x10, kImagePixels = 0x14;
inline constexpr uint32_t kNamePrefix = 25, kNameBuffer = 64;
// The quad record of the pairing (32 bytes): first, partner, (c0, c1, c2), (c3, c2, c1).
inline constexpr uint32_t kQuadSize = 32, kQuadFirst = 0, kQuadPartner = 4, kQuadA = 8, kQuadB = 20;
// The strip geometry's format: one set, colours.
inline constexpr uint32_t kStripFormat = 0x0E;
}  // namespace eng_billboard
