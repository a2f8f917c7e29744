#pragma once
// The arrow flash of the front-end rows: the press handlers set LeftArrowTimer[0] or
// RightArrowTimer[0] to a number of frames, and the drawing shows one arrow alone while its
// timer runs, counting it down (the left timer first when both run), else both arrows.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
inline constexpr GuestVa kLeftArrowTimer = 0x34AF2C, kRightArrowTimer = 0x34AF3C;

// draw(left) alone, draw(right) alone, or draw(left) then draw(right).
template <class Arrow, class Draw>
void draw_flashing_arrows(const Draw& draw, Arrow left, Arrow right) {
    if (load32(kLeftArrowTimer) != 0) {
        store32(kLeftArrowTimer, load32(kLeftArrowTimer) - 1);
        draw(left);
    } else if (load32(kRightArrowTimer) != 0) {
        store32(kRightArrowTimer, load32(kRightArrowTimer) - 1);
        draw(right);
    } else {
        draw(left);
        draw(right);
    }
}
}  // namespace guest
