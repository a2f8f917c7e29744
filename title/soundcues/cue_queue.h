#pragma once
// Steps the cue routines share over the cue lists and the request slots: an entry's cue id, the
// remainder of a draw, the first free slot and the first slot holding a cue of a list.
#include <cstdint>

#include "host/core/translated.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/soundcues_names.h"

namespace guest {
// The entry count of a cue list, sign-extended.
inline int32_t list_count(GuestVa list) { return load_s16(list + cues::kListCount); }

// The category of the requests made from a cue list, sign-extended.
inline uint32_t list_category(GuestVa list) {
    return static_cast<uint32_t>(static_cast<int32_t>(load_s16(list + cues::kListCategory)));
}

// The cue id of entry `index` of a cue list (no range test).
inline uint32_t list_cue(GuestVa list, uint32_t index) {
    return load32(load32(list + cues::kListEntries) + cues::kListEntryBytes * index + cues::kEntryCue);
}

// The signed remainder of a draw by a count the caller has found non-zero, taken wide so that
// no draw can overflow it.
inline int32_t draw_remainder(uint32_t draw, int32_t count) {
    return static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(draw)) % count);
}

// The lowest slot whose state is free, -1 when all fifteen are busy.
inline int32_t first_free_slot() {
    for (uint32_t k = 0; k < cues::kCueSlotCount; ++k)
        if (load_s32(cues::cue_slot(k) + cues::kSlotState) == cues::kSlotFree) return static_cast<int32_t>(k);
    return -1;
}

// The lowest slot whose state `takes` and whose cue id is the id of one of the list's entries
// 0..count-1, -1 for none.
template <class StateTest>
inline int32_t slot_with_cue_of_list(GuestVa list, StateTest takes) {
    for (uint32_t k = 0; k < cues::kCueSlotCount; ++k) {
        const GuestVa slot = cues::cue_slot(k);
        if (!takes(load_s32(slot + cues::kSlotState))) continue;
        for (int32_t e = 0; e < list_count(list); ++e)
            if (load32(slot + cues::kSlotCue) == list_cue(list, static_cast<uint32_t>(e))) return static_cast<int32_t>(k);
    }
    return -1;
}
}  // namespace guest
