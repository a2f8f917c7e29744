#pragma once
// Steps the camera-record routines share: a record's word set and read for an index the pool
// has, and the builders' calls of the setters (count, frames and kind first, then the points,
// passed as their 32-bit patterns).
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/records/camera_record.h"
#include "title/camera/records/records_names.h"
#include "title/common/guest_conventions.h"

namespace guest::record_steps {
using namespace ::camera_record;

// (index, value): the record's word at `field` = value; nothing for an index the pool lacks.
inline void set_field(uint32_t field) {
    frame_enter();
    if (in_pool(arg32(0))) store32(record_at(arg32(0)) + field, arg32(1));
    frame_leave();
    ret();
}

// The frames per segment of a total spread over `segments` segments (a signed quotient, truncated
// toward zero), 1 where it would be 0: the update divides by it.
inline uint32_t frames_per_segment(uint32_t total, int32_t segments) {
    const int32_t frames = static_cast<int32_t>(total) / segments;
    return frames == 0 ? 1 : static_cast<uint32_t>(frames);
}

// The point count, frames per segment and kind of record i, in that order.
inline void begin_path(Routine& rt, uint32_t i, uint32_t count, uint32_t frames, uint32_t kind, GuestVa self) {
    call_cdecl(rt, gva::SetCameraRecordPointCount, self, {i, count});
    call_cdecl(rt, gva::SetCameraRecordStepFrames, self, {i, frames});
    call_cdecl(rt, gva::SetCameraRecordKind, self, {i, kind});
}
// Point j of list 1 or 2 of record i = the three words (x, y, z).
inline void set_point(Routine& rt, uint32_t i, uint32_t list, uint32_t j, uint32_t x, uint32_t y, uint32_t z,
                      GuestVa self) {
    call_cdecl(rt, gva::SetCameraRecordPoint, self, {i, list, j, x, y, z});
}
// Point j = the three words at p.
inline void set_point_at(Routine& rt, uint32_t i, uint32_t list, uint32_t j, GuestVa p, GuestVa self) {
    set_point(rt, i, list, j, load32(p), load32(p + 4), load32(p + 8), self);
}
// Points 0 to 3 of a list = the points at a, a, b, c (each read again for its call).
inline void set_four(Routine& rt, uint32_t i, uint32_t list, GuestVa a, GuestVa b, GuestVa c, GuestVa self) {
    set_point_at(rt, i, list, 0, a, self);
    set_point_at(rt, i, list, 1, a, self);
    set_point_at(rt, i, list, 2, b, self);
    set_point_at(rt, i, list, 3, c, self);
}
}  // namespace guest::record_steps
