#pragma once
// The animation table's empty states, shared by its set-up and its shutdown.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_records.h"

namespace guest::anim_table {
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
