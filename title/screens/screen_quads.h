#pragma once
// The pool of 64 pre-built screen quads: each holds its texture, a shown flag, four finished
// vertices and an optional animation record; the layouts that size them; the screen clock.
#include <cstdint>

#include "host/core/translated.h"
#include "title/screens/screen_items.h"

namespace screens {
// ScreenQuad (124 bytes): +0 texture, +4 shown, vertices at +8 + 28 * k, +120 animation.
inline constexpr GuestVa kQuads = 0x34B5E8;
inline constexpr uint32_t kQuadCount = 64, kQuadBytes = 124;
inline constexpr uint32_t kQuadTexture = 0, kQuadShown = 4, kQuadVertices = 8, kQuadAnim = 120;
inline constexpr GuestVa quad(uint32_t i) { return kQuads + kQuadBytes * i; }
inline constexpr GuestVa quad_vertex(GuestVa q, uint32_t k) { return q + kQuadVertices + kVertexBytes * k; }
inline constexpr uint32_t kVertexZ = 8, kVertexW = 12;

// The index of the quad the next add fills, the layouts that size quads by index, the clock.
inline constexpr GuestVa kQuadFill = 0x34D4E8, kQuadLayoutTable = 0x34E074, kScreenClock = 0x34B510;
// ScreenQuadLayout (48 bytes): a texture name, then x, y, width and height.
inline constexpr uint32_t kLayoutBytes = 48, kLayoutX = 32, kLayoutY = 36, kLayoutWidth = 40, kLayoutHeight = 44;

// ScreenQuadAnim: mode (0 still, 1 scroll once, 2 blink, else scroll and wrap), start u and v,
// limit u and v, the steps (in blink mode +20 is the period) and the blink timer.
inline constexpr uint32_t kAnimMode = 0, kAnimStartU = 4, kAnimStartV = 8, kAnimLimitU = 12, kAnimLimitV = 16,
                          kAnimStepU = 20, kAnimStepV = 24, kAnimTimer = 28;
inline constexpr uint32_t kAnimStill = 0, kAnimScrollOnce = 1, kAnimBlink = 2;

inline constexpr uint32_t kW300 = 0x3B5A740E;  // 1/300, the w of every 2D vertex
}  // namespace screens
