#pragma once
// The set-up's direction rig and detail level, one code for the official's group and the sides':
// four nodes at rotated copies of the current set-up's direction vector under one root, a node at
// the origin, and the member's detail level by its depth in front of the camera against three
// ascending thresholds. The routines of both give their own entries and keep the root themselves.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::setup_steps {
// The frame bytes below ebp that a routine calling build_direction_rig reserves: with the count
// converted as a 32-bit or as a 64-bit integer for the angle step.
inline constexpr uint32_t kRigFrameBytes = 120, kRigFrameBytesWide = 128;
// (group, rig, mode, setup id) of the calling routine: the rig built and hung on the group, whose
// level callback becomes `level_callback`; the root, or 0 when a node or the set-up entry is
// missing (the nodes made destroyed, the group's settings left as they were).
GuestVa build_direction_rig(Routine& rt, GuestVa self, GuestVa group, GuestVa rig, uint32_t mode, uint32_t setup,
                            GuestVa level_callback, bool wide_count);
// The group member's detail level 0..3: the first threshold of the three at `thresholds` its
// depth lies below, 3 when none (a NaN depth too).
uint32_t select_detail_level(Routine& rt, GuestVa self, GuestVa group, uint32_t index, GuestVa thresholds);
}  // namespace guest::setup_steps
