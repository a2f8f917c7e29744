#pragma once
// The animation table's empty states, shared by its set-up and its shutdown, and the steps of
// AnimGet, which the track evaluation runs in place of its call (call_cdecl_inline) while no hook
// or fake sits at the address; its GUEST_FUNCTION runs the same helper.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_records.h"

namespace guest {
void AnimGet();
}  // namespace guest

namespace guest::anim_table {
inline GuestVa record_at(uint32_t id) { return anim::kRecords + anim::kRecordBytes * id; }

// Record id with no name and no place.
inline void empty_record(uint32_t id) {
    const GuestVa r = anim::kRecords + anim::kRecordBytes * id;
    store32(r + anim::kRecordName, 0);
    store16(r + anim::kRecordSlot, 0xFFFF);
    store16(r + anim::kRecordIndex, 0xFFFF);
}
// No names and no pool.
inline void empty_header() {
    for (uint32_t field : {anim::kHeaderCount, anim::kHeaderPoolSize, anim::kHeaderPoolBase, anim::kHeaderPoolCursor})
        store32(anim::kHeader + field, 0);
}
}  // namespace guest::anim_table

namespace guest {
// AnimGet(id): the AnimEntry of a loaded animation, or 0. The id is not range-tested.
inline void anim_get_steps(Routine& rt) {
    using namespace anim;
    KnownFrame& f = rt.known_frame;
    f.enter();
    const GuestVa r = anim_table::record_at(f.arg32(0));
    const int32_t slot = load_s16(r + kRecordSlot);
    GuestVa entry = 0;
    if (slot >= 0) {
        const GuestVa bank = load32(kSlots + kSlotBytes * static_cast<uint32_t>(slot) + kSlotBank);
        if (bank != 0) entry = load32(bank + kBankEntries) + kEntryBytes * static_cast<uint32_t>(load_s16(r + kRecordIndex));
    }
    cpu.eax = entry;
    f.leave();
    ret();
}
}  // namespace guest
