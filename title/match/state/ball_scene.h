#pragma once
// Steps the ball's scene code shares: the identity written into an engine matrix in place (the
// ball and shadow nodes' modelling matrices, the orbit frames without a ball node). The engine's
// matrix keeps its flag word in the fourth float of row 0; the bits 0x20003 mark an identity.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::ball_scene {
inline constexpr uint32_t kIdentityFlags = 0x20003;
// A node's modelling matrix lies at +0x10 of the node.
inline constexpr uint32_t kNodeMatrix = 0x10;

// 1.0 on the diagonal of rows 0-2, 0 in the other x, y, z cells of rows 0-3, the flag word ORed
// with the identity bits; the fourth floats of rows 1-3 are left as they are.
inline void write_identity(GuestVa m) {
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t col = 0; col < 3; ++col) storef32(m + 16 * row + 4 * col, row == col ? 1.0f : 0.0f);
    store32(m + 12, load32(m + 12) | kIdentityFlags);
}
}  // namespace guest::ball_scene
