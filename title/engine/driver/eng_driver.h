#pragma once
// The call steps the graphics driver's routines repeat.
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/driver/driver_statics.h"

namespace guest::driver_steps {
using namespace ::eng_driver;
using eng_steps::leave_with;

// The driver's extension of a surface.
inline GuestVa ext_of(GuestVa surface) { return surface + load32(kSurfaceExtOffset); }

// Library render state `state` = value through the calling file's copy (cdecl, 8 bytes).
inline void lib_state(Routine& rt, GuestVa copy, int32_t state, uint32_t value, GuestVa return_va) {
    call_cdecl(rt, copy, return_va, {static_cast<uint32_t>(state), value});
}
// Texture-stage state `state` of `stage` = value through the calling file's copy (12 bytes).
inline void stage_state(Routine& rt, GuestVa copy, uint32_t stage, int32_t state, uint32_t value, GuestVa return_va) {
    call_cdecl(rt, copy, return_va, {stage, static_cast<uint32_t>(state), value});
}

// {1, code} built at `record` and handed to EngErrorSet, without EngErrorCode.
inline void record_error(Routine& rt, GuestVa record, uint32_t code, GuestVa return_va) {
    store32(record, 1);
    store32(record + 4, code);
    call_cdecl(rt, gva::EngErrorSet, return_va, {record});
}
// {1, EngErrorCode(code)}: the same through EngErrorCode.
inline void report_code(Routine& rt, GuestVa record, uint32_t code, GuestVa return_va) {
    eng_steps::report_error(rt, record, 1, code, 0, 0, return_va);
}

// A side of one level: the word at `va` shifted right by the level (sar, count masked), 0
// becoming 1.
inline int32_t level_side(GuestVa va, uint32_t level) {
    const int32_t v = load_s32(va) >> (level & 31);
    return v == 0 ? 1 : v;
}

// Row and pixel offsets of a window: pitch x y + x x bytes per pixel, with bytes per pixel the
// pitch over the parent's width (signed; a width of 0 gives 0 rather than a division trap).
inline uint32_t window_offset(GuestVa surface, int32_t pitch, int32_t parent_width) {
    const int32_t bpp = parent_width != 0 && !(pitch == INT32_MIN && parent_width == -1) ? pitch / parent_width : 0;
    const uint32_t y = static_cast<uint32_t>(static_cast<int32_t>(load_s16(surface + kSurfY)));
    const uint32_t x = static_cast<uint32_t>(static_cast<int32_t>(load_s16(surface + kSurfX)));
    return static_cast<uint32_t>(pitch) * y + x * static_cast<uint32_t>(bpp);
}
}  // namespace guest::driver_steps
