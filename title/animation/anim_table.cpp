// The animation table: 740 records binding a registered name (a copy in the table's growable
// name pool) to the bank slot and index where the animation lives, looked up by id.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/animation/anim_table.h"
#include "title/console/crt/crt_names.h"

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleRealloc, 0x073DD0)

using namespace anim;
using guest::anim_frame::leave;
using guest::anim_frame::leave_with;
using guest::anim_table::empty_header;
using guest::anim_table::empty_record;

namespace guest {
namespace {
constexpr uint32_t kPoolKind = 4;

uint32_t header(uint32_t field) { return load32(kHeader + field); }
using anim_table::record_at;

// The bytes left in the pool after its cursor (0 without a pool).
uint32_t pool_room() {
    if (header(kHeaderPoolBase) == 0) return 0;
    const int64_t room = int64_t{header(kHeaderPoolBase)} + header(kHeaderPoolSize) - header(kHeaderPoolCursor);
    return room > 0 ? static_cast<uint32_t>(room) : 0;
}
bool pool_has_room(uint32_t n) { return header(kHeaderPoolBase) != 0 && pool_room() >= n; }
}  // namespace
}  // namespace guest

// AnimBankInit(): every slot free with its number, every record empty, no names and no pool.
GUEST_FUNCTION(AnimBankInit, 0x01111B) {
    frame_enter();
    for (uint32_t s = 0; s < kSlotTotal; ++s) {
        const GuestVa slot = kSlots + kSlotBytes * s;
        store32(slot + kSlotName, 0);
        store32(slot + kSlotBank, 0);
        store32(slot + kSlotNumber, s);
    }
    for (uint32_t i = 0; i < kRecordTotal; ++i) empty_record(i);
    empty_header();
    leave();
}

// AnimFindName(name): the first registered record whose name equals name regardless of case,
// or -1. The overflow record lies beyond the count and is never found.
GUEST_FUNCTION(AnimFindName, 0x0111D9) {
    constexpr GuestVa self = gva::AnimFindName;
    frame_enter();
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(kHeader + kHeaderCount); ++i) {
        if (call_cdecl(*this, gva::CrtStricmp, self, {arg32(0), load32(guest::record_at(i) + kRecordName)}) == 0)
            return leave_with(i);
    }
    leave_with(0xFFFFFFFFu);
}

// AnimRegisterName(name): the id of the name; a new name is copied to the pool's cursor into
// the next record (the overflow record once the table is full), not loaded. A new name the pool
// has no room for first reserves the bytes it lacks; when the heap refuses them, -1 and nothing
// is registered.
GUEST_FUNCTION(AnimRegisterName, 0x011279) {
    constexpr GuestVa self = gva::AnimRegisterName;
    frame_enter();
    const uint32_t found = call_cdecl(*this, gva::AnimFindName, self, {arg32(0)});
    if (static_cast<int32_t>(found) >= 0) return leave_with(found);
    const uint32_t need = call_cdecl(*this, gva::CrtStrlen, self, {arg32(0)}) + 1;
    if (!guest::pool_has_room(need)) {
        call_cdecl(*this, gva::AnimNamePoolReserve, self, {need - guest::pool_room()});
        if (!guest::pool_has_room(need)) return leave_with(0xFFFFFFFFu);
    }
    const uint32_t id = load32(kHeader + kHeaderCount);
    const GuestVa r = guest::record_at(id);
    store32(r + kRecordName, load32(kHeader + kHeaderPoolCursor));
    store32(kHeader + kHeaderPoolCursor,
            load32(kHeader + kHeaderPoolCursor) + call_cdecl(*this, gva::CrtStrlen, self, {arg32(0)}) + 1);
    call_cdecl(*this, gva::CrtStrcpy, self, {load32(r + kRecordName), arg32(0)});
    store16(r + kRecordSlot, 0xFFFF);
    store16(r + kRecordIndex, 0xFFFF);
    store32(kHeader + kHeaderCount, load32(kHeader + kHeaderCount) + 1);
    if (load_s32(kHeader + kHeaderCount) > static_cast<int32_t>(kRecordCountLimit))
        store32(kHeader + kHeaderCount, kRecordCountLimit);
    leave_with(id);
}

// AnimNamePoolReserve(n): n more bytes of pool. The pool may move; the registered names and the
// cursor move with it. When the heap refuses, the pool stays as it was.
GUEST_FUNCTION(AnimNamePoolReserve, 0x011344) {
    constexpr GuestVa self = gva::AnimNamePoolReserve;
    frame_enter();
    if (load32(kHeader + kHeaderPoolBase) == 0) {
        const GuestVa base = call_cdecl(*this, gva::TitleAlloc, self, {0, arg32(0), guest::kPoolKind, 0, 0, 0});
        if (base == 0) return leave();
        store32(kHeader + kHeaderPoolBase, base);
        store32(kHeader + kHeaderPoolSize, load32(kHeader + kHeaderPoolSize) + arg32(0));
        store32(kHeader + kHeaderPoolCursor, load32(kHeader + kHeaderPoolBase));
        return leave();
    }
    const GuestVa old = load32(kHeader + kHeaderPoolBase);
    const GuestVa moved = call_cdecl(*this, gva::TitleRealloc, self,
                                            {old, 0, arg32(0) + load32(kHeader + kHeaderPoolSize), guest::kPoolKind, 0, 0, 0});
    if (moved == 0) return leave();
    store32(kHeader + kHeaderPoolBase, moved);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(kHeader + kHeaderCount); ++i) {
        const GuestVa r = guest::record_at(i);
        store32(r + kRecordName, load32(r + kRecordName) + (moved - old));
    }
    store32(kHeader + kHeaderPoolSize, load32(kHeader + kHeaderPoolSize) + arg32(0));
    store32(kHeader + kHeaderPoolCursor, load32(kHeader + kHeaderPoolCursor) + (moved - old));
    leave();
}

// AnimGet(id): the AnimEntry of a loaded animation, or 0 (title/animation/anim_table.h).
GUEST_FUNCTION(AnimGet, 0x012B00) { guest::anim_get_steps(*this); }

// AnimGetFrameCount(id): the frame count of a loaded animation, or 0.
GUEST_FUNCTION(AnimGetFrameCount, 0x0110F4) {
    frame_enter();
    const GuestVa e = call_cdecl(*this, gva::AnimGet, gva::AnimGetFrameCount, {arg32(0)});
    leave_with(e != 0 ? load32(e + kEntryFrames) : 0);
}

// AnimGetName(id): the name of a loaded animation's entry, or 0.
GUEST_FUNCTION(AnimGetName, 0x012AD3) {
    frame_enter();
    const GuestVa e = call_cdecl(*this, gva::AnimGet, gva::AnimGetName, {arg32(0)});
    leave_with(e != 0 ? load32(e + kEntryName) : 0);
}
