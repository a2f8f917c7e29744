// The nine units' save lists: the table of saves found on each unit with the header read for
// each, and the look-ups the save and load screens use. A look-up answers nothing for a unit
// that is not present or not listed, an index out of range or key 0, and never reads outside
// the table.
#include <cstdint>

#include "host/core/translated.h"
#include "title/files/storage_names.h"
#include "title/files/table_calls.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleFree, 0x073E11)

using namespace storage;

namespace guest {
namespace {
GuestVa list_of_arg(unsigned n) { return unit_list(arg32(n) & 0xFF); }
bool list_usable(GuestVa list) {
    return load32(list + kListPresent) != 0 && load32(list + kListListed) != 0 && load32(list + kListTable) != 0;
}
// Whether index names an entry of the table: a count of -1 (the unit waits to be listed) holds
// none, whatever table is still there.
bool index_listed(GuestVa list, uint32_t index) {
    const int32_t count = static_cast<int32_t>(load32(list + kListCount));
    return count >= 0 && index < static_cast<uint32_t>(count);
}
GuestVa entry_header(GuestVa list, uint32_t i) {
    return load32(load32(list + kListTable) + saves::kListEntryBytes * i + saves::kEntryHeader);
}

// The index of the first entry whose header holds key, or -1.
int32_t find_key(GuestVa list, uint32_t key) {
    if (!list_usable(list) || key == 0) return -1;
    for (int32_t i = 0; i < static_cast<int32_t>(load32(list + kListCount)); ++i) {
        const GuestVa h = entry_header(list, static_cast<uint32_t>(i));
        if (h != 0 && load32(h + kHdrKey) == key) return i;
    }
    return -1;
}
}  // namespace
}  // namespace guest

// (unit, key) -> the header of the first save with that key, or 0.
GUEST_FUNCTION(FindUnitSave, 0x080943) {
    frame_enter();
    const int32_t i = find_key(list_of_arg(0), arg32(1));
    answer(i < 0 ? 0 : entry_header(list_of_arg(0), static_cast<uint32_t>(i)));
}

// (unit, key) -> the index of that save, or -1.
GUEST_FUNCTION(FindUnitSaveIndex, 0x080BA9) {
    frame_enter();
    answer(static_cast<uint32_t>(find_key(list_of_arg(0), arg32(1))));
}

// (unit, index) -> the header of entry index (0 while it has none), or 0.
GUEST_FUNCTION(GetUnitSave, 0x0809ED) {
    frame_enter();
    const GuestVa list = list_of_arg(0);
    if (!list_usable(list) || !index_listed(list, arg32(1))) return answer(0);
    answer(entry_header(list, arg32(1)));
}

// (unit, index, entryOut) -> as GetUnitSave, after storing the entry's address at entryOut.
GUEST_FUNCTION(CopyUnitSave, 0x080A96) {
    frame_enter();
    const GuestVa list = list_of_arg(0);
    if (!list_usable(list) || !index_listed(list, arg32(1))) return answer(0);
    store32(arg32(2), load32(list + kListTable) + saves::kListEntryBytes * arg32(1));
    answer(entry_header(list, arg32(1)));
}

// (unit) -> the number of entries; 0 while the unit waits to be listed.
GUEST_FUNCTION(CountUnitSaves, 0x080B53) {
    frame_enter();
    const int32_t count = static_cast<int32_t>(load32(list_of_arg(0) + kListCount));
    answer(count < 0 ? 0 : static_cast<uint32_t>(count));
}

// (list): frees the entries' headers and the table; the count stays.
GUEST_FUNCTION(FreeUnitSaveTable, 0x080FB5) {
    frame_enter();
    const GuestVa list = arg32(0);
    if (load32(list + kListTable) != 0) {
        for (int32_t i = 0; i < static_cast<int32_t>(load32(list + kListCount)); ++i) {
            const GuestVa h = entry_header(list, static_cast<uint32_t>(i));
            if (h != 0) call_cdecl(*this, gva::TitleFree, gva::FreeUnitSaveTable, {h});
        }
        call_cdecl(*this, gva::TitleFree, gva::FreeUnitSaveTable, {load32(list + kListTable)});
        store32(list + kListTable, 0);
    }
    frame_leave();
    ret();
}

// (unit) -> the unit's free space at its last refresh in kilobytes.
GUEST_FUNCTION(GetUnitFreeKB, 0x080250) {
    frame_enter();
    answer(static_cast<uint32_t>(static_cast<int32_t>(load32(unit_list(arg32(0)) + kListFreeBytes)) / 1024));
}

// (unit): the next screen step refreshes the unit.
GUEST_FUNCTION(InvalidateUnitSaveList, 0x080864) {
    frame_enter();
    store32(list_of_arg(0) + kListCurrent, 0);
    frame_leave();
    ret();
}
