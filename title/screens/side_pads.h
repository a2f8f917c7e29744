#pragma once
// The pads' sides as the side-selection and team-selection screens read them: each pad's side
// word in its ControllerSlot (i16: 0 or 1, negative for none) and the pad on each side.
#include <cstdint>

#include "host/core/translated.h"

namespace screens {
inline constexpr uint32_t kControllerSlotBytes = 904, kScreenPads = 4;
inline constexpr GuestVa kPadSideWord = 0x342D9C;
inline constexpr GuestVa controller_slot_word(GuestVa word, uint32_t pad) { return word + kControllerSlotBytes * pad; }
inline int32_t pad_side(uint32_t pad) { return load_s16(controller_slot_word(kPadSideWord, pad)); }

// The last pads (0..3 in order) whose side words are 0 and 1 (-1 for a side without one), and for
// a pad the one on the other side (-1 when it has none, or is on no side).
struct SidePads {
    int32_t p0 = -1, p1 = -1;
    int32_t other_of(uint32_t pad) const {
        const int32_t me = static_cast<int32_t>(pad);
        return me == p0 ? p1 : me == p1 ? p0 : -1;
    }
};
inline SidePads side_pads() {
    SidePads s;
    for (uint32_t pad = 0; pad < kScreenPads; ++pad) {
        if (pad_side(pad) == 0) s.p0 = static_cast<int32_t>(pad);
        if (pad_side(pad) == 1) s.p1 = static_cast<int32_t>(pad);
    }
    return s;
}
}  // namespace screens
