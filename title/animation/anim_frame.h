#pragma once
// What the animation routines share: calls in the title's conventions, the end of a routine
// with a standard frame, and the way to a model's part records.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_records.h"
#include "title/common/guest_conventions.h"

namespace guest::anim_frame {
// eax = value, the frame left, returned (cdecl).
inline void leave_with(uint32_t value) {
    cpu.eax = value;
    frame_leave();
    ret();
}
inline void leave() {
    frame_leave();
    ret();
}
}  // namespace guest::anim_frame

namespace guest::anim_model {
inline uint32_t part_count(GuestVa model) { return load32(model + anim::kMdlPartCount); }
inline GuestVa part_record(GuestVa model, uint32_t part) { return load32(model + anim::kMdlParts) + anim::kPartBytes * part; }
// n words copied in ascending order.
inline void copy_words(GuestVa to, GuestVa from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) store32(to + 4 * i, load32(from + 4 * i));
}
}  // namespace guest::anim_model
