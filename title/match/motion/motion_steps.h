#pragma once
// Steps the player motion routines share: a player's position copied, the option block's records
// and their words, the motion flag masks, an entry re-targeted to an option's point, the arrival test of the two motion roots, an entry parked where its
// player stands or handed to a role with no motion, the case of a side-mode switch, and the case
// block a title switch table names when only the order of the blocks is known.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/task_candidate.h"
#include "title/math/math_names.h"

namespace guest::motion {
// The arrival radius of the motion roots: 7.2000003 (one step above the float nearest to 7.2), as
// the guest's immediate.
inline constexpr uint32_t kArrivalRadiusBits = 0x40E66667;
// The match situation in which every motion entry stands where its player is.
inline constexpr uint32_t kSituationParked = 5;
inline constexpr uint32_t kRefresh60 = 60;

// point = a copy of the position of the player of `index`.
inline void copy_player_position(Routine& rt, GuestVa point, uint32_t index, GuestVa self) {
    const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {index});
    const GuestVa position = call_cdecl(rt, gva::PlayerPositionAddr, self, {player});
    call_cdecl(rt, gva::Vec3Copy, self, {point, position});
}

// The words of an option record as the motion code reads the candidate table's slots.
inline constexpr uint32_t kOptionWeight = task_candidate::kScore, kOptionKind = task_candidate::kKind,
                          kOptionPoint = task_candidate::kTarget, kOptionFlags = task_candidate::kFlagBits;

// Record k (1..64) of the option block, whose address the match core keeps.
inline GuestVa option_record(uint32_t k) {
    return task_candidate::slot_at(load32(task_candidate::kTableAddress), k - 1);
}

// Motion flag mask n as the title holds it now.
inline uint32_t flag_mask(uint32_t n) { return load32(motion_fields::flag_mask_at(n)); }

// The entry's player stands strictly within the arrival radius of the entry's target point.
inline bool reached_target(Routine& rt, GuestVa entry, GuestVa self) {
    using namespace motion_fields;
    return call_cdecl(rt, gva::PlayerWithinXZ, self,
                      {load32(entry + kEntryPlayer), entry + kEntryTarget, kArrivalRadiusBits}) != 0;
}

// length (a float local) = the length of to_target (a Vec3 local) = the entry's target point less
// its player's position.
void measure_to_target(Routine& rt, GuestVa entry, GuestVa to_target, GuestVa length, GuestVa self);
// The entry's target point becomes a copy of point, measured from the player as above: within the
// arrival distance the entry has reached it (no heading), else it heads for it, not arrived.
void retarget(Routine& rt, GuestVa entry, GuestVa point, GuestVa to_target, GuestVa length, GuestVa self);

// The entry stands where its player is: kind 31, no heading, flag mask and hold 0, the player's
// position as the target, arrived; then the match core's entry step.
inline void park_in_place(Routine& rt, GuestVa entry, GuestVa self) {
    using namespace motion_fields;
    store32(entry + kEntryKind, kKindZonePoint);
    store32(entry + kEntryHeading, player_record::kNoAngleBits);
    store32(entry + kEntryFlags, 0);
    store32(entry + kEntryHold, 0);
    copy_player_position(rt, entry + kEntryTarget, load32(entry + kEntryPlayer), self);
    store32(entry + kEntryArrived, 1);
    call_cdecl(rt, gva::SideEntryStep, self, {entry});
}

// The entry goes to `role` with no motion of its own: kind 0, hold 0, flag mask 0.
inline void hand_over(GuestVa entry, uint32_t role) {
    using namespace motion_fields;
    store32(entry + kEntryRole, role);
    store32(entry + kEntryKind, 0);
    store32(entry + kEntryHold, 0);
    store32(entry + kEntryFlags, 0);
}

// The case of a side-mode switch: modes 0..3 their own, a mode above 3 (read as unsigned) mode
// 3's, where the guest would return or scale a value it never set.
inline uint32_t side_mode_case(uint32_t mode) { return mode > 3 ? 3 : mode; }

// The case block, counted from 0 in code order, that the entry of a switch table names, for a
// switch whose case blocks the title lays out in a known order at addresses of its own: the
// entry's rank among the table's distinct entries that lie within the routine's code [code,
// code_end). An entry outside the code is no case of the routine: -1, and the caller follows it
// as an indirect jump.
inline int32_t case_in_code_order(GuestVa table, uint32_t entries, GuestVa entry, GuestVa code, GuestVa code_end) {
    if (entry < code || entry >= code_end) return -1;
    int32_t rank = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const GuestVa other = jump_table_entry(table, i);
        if (other < code || other >= entry) continue;
        bool repeated = false;
        for (uint32_t j = 0; j < i; ++j) repeated = repeated || jump_table_entry(table, j) == other;
        if (!repeated) ++rank;
    }
    return rank;
}
}  // namespace guest::motion
