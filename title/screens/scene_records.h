#pragma once
// The match scene's records and statics: the set-up table, the ten render lists and their
// 20-byte entries, the models and the panel batch the passes read, the fields of the engine's
// model record they use.
#include <cstdint>

#include "host/core/translated.h"

namespace scene {
// SetupEntry: 44 records of 116 bytes for ids 1..44, addressed from an anchor A(id); the record
// spans A(id) - 0x18 .. A(id) + 0x5B.
inline constexpr GuestVa kSetupAnchorBase = 0x2BB000;
inline constexpr uint32_t kSetupBytes = 116, kSetupFirstId = 1, kSetupLastId = 44;
inline constexpr GuestVa setup_anchor(uint32_t id) { return kSetupAnchorBase + kSetupBytes * id; }
inline constexpr uint32_t kSetupColour0 = 0x0C, kSetupColour1 = 0x1C, kSetupColour2 = 0x2C, kSetupWord3C = 0x3C,
                          kSetupWord40 = 0x40, kSetupScaled44 = 0x44, kSetupWord50 = 0x50, kSetupWord54 = 0x54,
                          kSetupHalf58 = 0x58, kSetupHalf5A = 0x5A;
inline constexpr uint32_t kNoSetupText = 690;                    // the text id of an invalid set-up
inline constexpr GuestVa kScaleOne = 0x2311C8, kScaleFactor = 0x2BA150;

// RenderList pairs {pointer, count}, named by their pointer words.
inline constexpr uint32_t kListTotal = 10;
inline constexpr GuestVa kListFirst = 0x3B6A24;
inline constexpr GuestVa list_at(uint32_t n) { return kListFirst + 8 * n; }
inline constexpr GuestVa kList24 = 0x3B6A24, kList2C = 0x3B6A2C, kList34 = 0x3B6A34, kList3C = 0x3B6A3C,
                         kList44 = 0x3B6A44, kList4C = 0x3B6A4C, kList54 = 0x3B6A54, kList5C = 0x3B6A5C,
                         kList64 = 0x3B6A64, kList6C = 0x3B6A6C;
// RenderListEntry.
inline constexpr uint32_t kEntryBytes = 20, kEntryKind = 0, kEntryModel = 4, kEntryExtent = 8, kEntryTranslucent = 12;

// The scene group, its two single models, the model count and kind array of the list build.
inline constexpr GuestVa kSceneGroup = 0x3B69A0, kSingleModelA = 0x3B69B8, kSingleModelB = 0x3B69BC;
inline constexpr GuestVa kModelCount = 0x3B6A04, kKindArray = 0x3B6A74;
inline constexpr uint32_t kKindRecordBytes = 8;  // +0 kind, +4 model (0 for kind 0)
inline constexpr uint32_t kLastKind = 13;

// The scene built for a set-up: the scene group's root node and offset, the backdrop group and
// its node (its two models are the single models above), the texture dictionary's object slot.
inline constexpr GuestVa kSceneOffset = 0x3B69A8, kBackdropGroup = 0x3B69B4, kBackdropNode = 0x3B69C0;
inline constexpr uint32_t kSetupDictionarySlot = 17;
// SetupEntry words before the anchor: the group's and the dictionary's names, the backdrop's
// name, the group's mode, the two set-up callbacks.
inline constexpr int32_t kSetupGroupName = -0x18, kSetupDictionaryName = -0x14, kSetupBackdropName = -0x10,
                         kSetupGroupMode = -0x0C, kSetupFirstCallback = -0x08, kSetupSecondCallback = -0x04;
// The panel quads (120-byte records linked at +116).
inline constexpr GuestVa kPanelQuads = 0x3B6A80;
inline constexpr uint32_t kPanelQuadNext = 116;

// The scene's root node and the bounds: the box (+0 maxima, +12 minima), the bounds model and
// its texture's surface.
inline constexpr GuestVa kSceneRoot = 0x3B69A4;
inline constexpr GuestVa kBoundsBox = 0x3B6A08, kBoundsTexture = 0x3B6A78, kBoundsModel = 0x3B6A7C;
inline constexpr uint32_t kBoxMax = 0, kBoxMin = 12;
// JumboScreenTable: the count, then four entries {material, texture, own surface while another
// is attached}.
inline constexpr GuestVa kJumboCount = 0x3B69D0, kJumboEntries = 0x3B69D4;
inline constexpr uint32_t kJumboTotal = 4, kJumboEntryBytes = 12, kJumboMaterial = 0, kJumboTexture = 4,
                          kJumboOwnSurface = 8;

// The panel batch (the scrolling panels) and the mip-map biases of kinds 6 and 7.
inline constexpr GuestVa kPanelVertices = 0x3B6A84, kPanelVertexCount = 0x3B6A88, kPanelTexture = 0x3B6A8C,
                         kPanelFlag = 0x3B6A94;
inline constexpr GuestVa kMipBiasKind6 = 0x2BA154, kMipBiasKind7 = 0x2BA158;

// The panel quads and their vertices: a quad's two triangles and the corners of each (the
// first shared, the own and the second shared), its four corner vertices (bottom first and
// second, top first and second), its animation (image shown, image scrolled to, hold countdown,
// scroll step and steps); the 36-byte immediate vertex; the strip's image count and the spin
// counter of the second backdrop model.
inline constexpr uint32_t kPanelQuadBytes = 120, kQuadFirst = 0, kQuadSecond = 4, kQuadCornerAFirst = 8,
                          kQuadOwnFirst = 12, kQuadCornerBFirst = 16, kQuadCornerASecond = 20, kQuadOwnSecond = 24,
                          kQuadCornerBSecond = 28, kQuadCorners = 32, kQuadImage = 96, kQuadNextImage = 100,
                          kQuadHold = 104, kQuadStep = 108, kQuadSteps = 112;
inline constexpr uint32_t kPanelVertexBytes = 36, kVertexPosition = 0, kVertexNormal = 12, kVertexColour = 24,
                          kVertexU = 28, kVertexV = 32;
inline constexpr GuestVa kPanelImageCount = 0x3B6A90, kBackdropSpinCounter = 0x3B6A98;

// EngModel fields.
inline constexpr uint32_t kModelNode = 4, kModelGeometry = 24, kModelLocalSphere = 28, kModelRender = 72,
                          kModelFlags = 76;

// Game flags that gate the passes.
inline constexpr uint32_t kFlagScene = 0x10000000, kFlagLists = 0x40, kFlagBackdrop = 0x80, kFlagPanels = 0x100;
}  // namespace scene
