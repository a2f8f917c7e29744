#pragma once
// The pose probe of the animation events that make a body part arrive somewhere: the player's
// skeleton is posed on trial at a time of an animation of his set to learn where its bones will
// be, and the bone matrices are put back as they were. One fetch of the matrices and one store
// around one or two poses; after each pose the caller reads the bones it wants from the array.
// Beside it the terms of the approach these events share: frame counts of the animation data at
// the current refresh rate, and the flight term under the title's gravity.
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/common/guest_conventions.h"
#include "title/match/player_record.h"

namespace guest::pose_probe {
// The running channel plays mirrored: 1 or 0.
inline uint32_t mirrored(GuestVa channel) { return (load32(channel + anim::kChFlags) & anim::kChMirrored) != 0 ? 1 : 0; }
// The record's model, its flag word, a part record's bone index and mirror partner.
inline GuestVa model_of(GuestVa record) { return load32(record + player_record::kModel); }
inline uint32_t model_flags(GuestVa record) { return load32(model_of(record) + anim::kMdlFlags); }
inline GuestVa part_record(GuestVa record, uint32_t part) {
    return load32(model_of(record) + anim::kMdlParts) + anim::kPartBytes * part;
}
inline uint32_t bone_of(GuestVa record, uint32_t part) { return load32(part_record(record, part) + anim::kPrNode); }
inline uint32_t partner_of(GuestVa record, uint32_t part) { return load32(part_record(record, part) + anim::kPrPartner); }
// Row 3 (the position) of bone i's matrix.
inline GuestVa row3(GuestVa matrices, uint32_t bone) { return matrices + anim::kMatrixBytes * bone + 48; }

// The f32 bits of the time of a contact frame f (1-based): f - 1, through the word at scratch.
inline uint32_t frame_time(Routine& rt, uint32_t frame, GuestVa scratch) {
    store32(scratch, frame - 1);
    rt.fild32(scratch);
    rt.fstp_f32(scratch);
    return load32(scratch);
}
inline constexpr uint32_t kTimeZero = 0;

// The matrices fetched, then for each time the model posed at it, the skeleton rebuilt and
// read(k, matrices) for the k-th pose, then the matrices stored back (pose_probe.cpp).
using ReadPose = std::function<void(uint32_t k, GuestVa matrices)>;
void run(Routine& rt, GuestVa record, GuestVa set, uint32_t anim_index, uint32_t mirror,
         std::initializer_list<uint32_t> times, const ReadPose& read, GuestVa self);
}  // namespace guest::pose_probe

namespace guest::approach {
// T = count (an i32 of the animation data) times the rate scale, truncated to whole frames by the
// C run-time's conversion and back to f32 (through the word at scratch).
void whole_frames(Routine& rt, GuestVa count_va, GuestVa t, GuestVa scratch, GuestVa self);
// T = (f32) count times the rate scale, not whole.
void rate_frames(Routine& rt, GuestVa count_va, GuestVa t, GuestVa self);
// a = G times the frame step, rounded at its store.
void gravity_step(Routine& rt, GuestVa a, GuestVa self);
// st(0) = a x the frame step (asked again) x H x T, left to right.
void flight_term(Routine& rt, GuestVa a, GuestVa t, GuestVa self);
}  // namespace guest::approach
