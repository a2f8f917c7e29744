// Archive files: a directory file listing named entries and a data file holding their bytes.
// Open archives are kept on a list, newest first, and entries are looked up by name. All file
// and heap access goes through the loader's own file-function table.
#include <cstring>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/loader_names.h"
#include "title/files/table_calls.h"

using namespace loader;

namespace guest {
namespace {
uint32_t string_length(Routine& rt, GuestVa s, GuestVa entry) { return call_cdecl(rt, gva::CrtStrlen, entry, {s}); }

// Whether every name of a relocated directory block lies in the block with a terminator before
// its end. The title trusts the file; the check runs after the relocation because a name may
// share bytes with the entry table, which the relocation changes.
bool names_fit(GuestVa block, uint32_t count, uint32_t bytes) {
    if (count == 0) return true;
    // A name has a terminator inside the block when it starts at or before the last one.
    const uint8_t* p = guest_ptr(block);
    uint32_t last_nul = bytes;
    for (uint32_t i = bytes; i-- > 0;)
        if (p[i] == 0) {
            last_nul = i;
            break;
        }
    guest_barrier();
    if (last_nul == bytes) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (load32(block + i * kDirEntryBytes + kDirName) - block > last_nul) return false;
    return true;
}

// The free of the directory file's failure paths: closes it, frees what is given.
void abandon_directory(Routine& rt, GuestVa dir_file, std::initializer_list<GuestVa> blocks, GuestVa entry) {
    if (dir_file != 0) call_own_slot(rt, kFnClose, entry, {dir_file});
    for (GuestVa b : blocks) call_own_slot(rt, kFnFree, entry, {b});
}
}  // namespace
}  // namespace guest

// OpenArchive(name): the open archive record, or 0 (no free record, or the archive cannot be
// read). Nothing stays allocated on failure.
GUEST_FUNCTION(OpenArchive, 0x07CDF0) {
    frame_enter(4);
    const GuestVa record = cpu.ebp - 4;
    store32(record, guest::call_cdecl(*this, gva::TakeArchiveRecord, gva::OpenArchive));
    if (load32(record) == 0) {
        return guest::answer(0);
    }
    if (guest::call_cdecl(*this, gva::ReadArchiveDirectory, gva::OpenArchive, {load32(record), arg32(0)}) == 0) {
        guest::call_cdecl(*this, gva::FreeArchiveRecord, gva::OpenArchive, {load32(record)});
        cpu.eax = 0;
    } else {
        cpu.eax = load32(record);
    }
    frame_leave();
    ret();
}

// ReadArchiveDirectory(record, name): keeps a copy of the name, reads the directory file (the
// name cut at the first delimiter, with the suffix) into a heap block with its name offsets
// made addresses, opens the data file (the name itself) and pushes the record on the list.
// Answers the record, or 0 with everything it allocated freed. Names that do not fit the
// title's 48-byte buffers and directories whose entries or names leave their block are
// refused.
GUEST_FUNCTION(ReadArchiveDirectory, 0x07D268) {
    frame_enter(60);
    const GuestVa dir_name = cpu.ebp - 48, dir_file = cpu.ebp - 52, bytes = cpu.ebp - 56, i = cpu.ebp - 60;
    auto fail = [] { guest::answer(0); };
    const GuestVa entry = gva::ReadArchiveDirectory;
    if (guest::string_length(*this, arg32(1), entry) >= kArchiveNameBytes) return fail();
    store32(arg32(0) + kArcName,
            guest::call_own_slot(*this, kFnAlloc, entry, {0, guest::string_length(*this, arg32(1), entry) + 1}));
    if (load32(arg32(0) + kArcName) == 0) return fail();
    guest::call_cdecl(*this, gva::CrtStrcpy, entry, {load32(arg32(0) + kArcName), arg32(1)});

    guest::call_cdecl(*this, gva::CrtStrcpy, entry, {dir_name, arg32(1)});
    guest::call_cdecl(*this, gva::CrtStrtok, entry, {dir_name, kDirDelimiters});
    if (guest::string_length(*this, dir_name, entry) + guest::string_length(*this, kDirSuffix, entry) >= kArchiveNameBytes) {
        guest::abandon_directory(*this, 0, {load32(arg32(0) + kArcName)}, entry);
        return fail();
    }
    guest::call_cdecl(*this, gva::CrtStrcat, entry, {dir_name, kDirSuffix});
    store32(dir_file, guest::call_own_slot(*this, kFnOpen, entry, {dir_name, kDirMode}));
    if (load32(dir_file) == 0) {
        guest::abandon_directory(*this, 0, {load32(arg32(0) + kArcName)}, entry);
        return fail();
    }

    store32(arg32(0) + kArcCount, guest::call_cdecl(*this, gva::TableReadU32, entry, {load32(dir_file)}));
    store32(bytes, guest::call_cdecl(*this, gva::TableReadU32, entry, {load32(dir_file)}));
    if (static_cast<uint64_t>(load32(arg32(0) + kArcCount)) * kDirEntryBytes > load32(bytes)) {
        guest::abandon_directory(*this, load32(dir_file), {load32(arg32(0) + kArcName)}, entry);
        return fail();
    }
    store32(arg32(0) + kArcBlock, guest::call_own_slot(*this, kFnAlloc, entry, {0, load32(bytes)}));
    if (load32(arg32(0) + kArcBlock) == 0) {
        guest::abandon_directory(*this, load32(dir_file), {load32(arg32(0) + kArcName)}, entry);
        return fail();
    }
    if (guest::call_cdecl(*this, gva::TableReadBytes, entry, {load32(dir_file), load32(arg32(0) + kArcBlock), load32(bytes)}) !=
        load32(bytes)) {
        guest::abandon_directory(*this, load32(dir_file), {load32(arg32(0) + kArcBlock), load32(arg32(0) + kArcName)}, entry);
        return fail();
    }
    guest::call_own_slot(*this, kFnClose, entry, {load32(dir_file)});

    for (store32(i, 0); load32(i) < load32(arg32(0) + kArcCount); store32(i, load32(i) + 1)) {
        const GuestVa e = load32(arg32(0) + kArcBlock) + load32(i) * kDirEntryBytes;
        store32(e + kDirName, load32(e + kDirName) + load32(arg32(0) + kArcBlock));
    }
    if (!guest::names_fit(load32(arg32(0) + kArcBlock), load32(arg32(0) + kArcCount), load32(bytes))) {
        store32(arg32(0) + kArcCount, 0);
        guest::abandon_directory(*this, 0, {load32(arg32(0) + kArcBlock), load32(arg32(0) + kArcName)}, entry);
        return fail();
    }

    store32(arg32(0) + kArcData, guest::call_own_slot(*this, kFnOpen, entry, {arg32(1), kDataMode}));
    if (load32(arg32(0) + kArcData) == 0) {
        guest::call_cdecl(*this, gva::CloseArchive, entry, {arg32(0)});
        return fail();
    }
    store32(arg32(0) + kArcNext, load32(kArchiveList));
    store32(kArchiveList, arg32(0));
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// CloseArchive(record): closes the data file, frees the directory, unlinks the record, frees
// its name copy and the record. 0.
GUEST_FUNCTION(CloseArchive, 0x07CE31) {
    frame_enter(4);
    const GuestVa link = cpu.ebp - 4;
    const GuestVa entry = gva::CloseArchive;
    if (load32(arg32(0) + kArcData) != 0) {
        guest::call_own_slot(*this, kFnClose, entry, {load32(arg32(0) + kArcData)});
        store32(arg32(0) + kArcData, 0);
    }
    store32(arg32(0) + kArcCount, 0);
    if (load32(arg32(0) + kArcBlock) != 0) guest::call_cdecl(*this, gva::FreeArchiveDirectory, entry, {arg32(0)});
    for (store32(link, kArchiveList); load32(load32(link)) != 0; store32(link, load32(load32(link)) + kArcNext)) {
        if (load32(load32(link)) == arg32(0)) {
            store32(load32(link), load32(arg32(0) + kArcNext));
            break;
        }
    }
    guest::call_own_slot(*this, kFnFree, entry, {load32(arg32(0) + kArcName)});
    guest::call_cdecl(*this, gva::FreeArchiveRecord, entry, {arg32(0)});
    cpu.eax = 0;
    frame_leave();
    ret();
}

// FreeArchiveDirectory(record)
GUEST_FUNCTION(FreeArchiveDirectory, 0x07D002) {
    frame_enter();
    guest::call_own_slot(*this, kFnFree, gva::FreeArchiveDirectory, {load32(arg32(0) + kArcBlock)});
    store32(arg32(0) + kArcBlock, 0);
    frame_leave();
    ret();
}

// FindOpenArchive(name): the newest open archive of that name (letter case ignored); 0 for a
// null or empty name.
GUEST_FUNCTION(FindOpenArchive, 0x07D021) {
    frame_enter(4);
    const GuestVa r = cpu.ebp - 4;
    cpu.eax = 0;
    if (arg32(0) != 0 && load8(arg32(0)) != 0) {
        for (store32(r, load32(kArchiveList)); load32(r) != 0; store32(r, load32(load32(r) + kArcNext))) {
            if (guest::call_cdecl(*this, gva::CrtStricmp, gva::FindOpenArchive, {load32(load32(r) + kArcName), arg32(0)}) == 0)
                break;
        }
        cpu.eax = load32(r);
    }
    frame_leave();
    ret();
}

// CompareNames(a, b): a[i] - b[i] as signed characters at the first difference or at the end
// of a.
GUEST_FUNCTION(CompareNames, 0x07D076) {
    frame_enter();
    GuestVa a = arg32(0), b = arg32(1);
    while (load8(a) != 0 && load8(a) == load8(b)) {
        ++a;
        ++b;
    }
    cpu.eax = static_cast<uint32_t>(load_s8(a) - load_s8(b));
    frame_leave();
    ret();
}

// FindArchiveEntry(address of an archive word, name): the entry in the archive the word holds;
// when it holds 0, the entry of the newest open archive that has the name, whose record is then
// stored in the word. 0 when none.
GUEST_FUNCTION(FindArchiveEntry, 0x07D0B8) {
    frame_enter(8);
    const GuestVa r = cpu.ebp - 4, found = cpu.ebp - 8;
    const GuestVa entry = gva::FindArchiveEntry;
    if (load32(arg32(0)) != 0) {
        return guest::answer(guest::call_cdecl(*this, gva::SearchArchiveDirectory, entry, {load32(arg32(0)), arg32(1)}));
    }
    store32(found, 0);
    for (store32(r, load32(kArchiveList)); load32(r) != 0; store32(r, load32(load32(r) + kArcNext))) {
        store32(found, guest::call_cdecl(*this, gva::SearchArchiveDirectory, entry, {load32(r), arg32(1)}));
        if (load32(found) != 0) {
            store32(arg32(0), load32(r));
            break;
        }
    }
    cpu.eax = load32(found);
    frame_leave();
    ret();
}

// SearchArchiveDirectory(record, name): the entry of that name (letter case ignored), or 0. A
// binary search narrows a sorted directory to a window of at most two entries, which is
// scanned; a full scan then finds names of unsorted directories.
GUEST_FUNCTION(SearchArchiveDirectory, 0x07D12C) {
    frame_enter(16);
    const GuestVa lo = cpu.ebp - 4, hi = cpu.ebp - 8, found = cpu.ebp - 12, i = cpu.ebp - 16;
    const GuestVa entry = gva::SearchArchiveDirectory;
    auto name_of = [](uint32_t index) {
        return load32(load32(arg32(0) + kArcBlock) + index * kDirEntryBytes + kDirName);
    };
    auto answer = [](uint32_t index) { guest::answer(load32(arg32(0) + kArcBlock) + index * kDirEntryBytes); };
    store32(lo, 0);
    store32(hi, load32(arg32(0) + kArcCount));
    store32(found, 0);
    while (load32(found) == 0 && load_s32(hi) - load_s32(lo) > 2) {
        const uint32_t mid = load32(lo) + (load_s32(hi) - load_s32(lo)) / 2;
        const int32_t c = static_cast<int32_t>(guest::call_cdecl(*this, gva::CrtStricmp, entry, {name_of(mid), arg32(1)}));
        if (c == 0) {
            store32(found, 1);
            store32(lo, mid);
        } else if (c > 0) {
            store32(hi, mid);
        } else {
            store32(lo, mid);
        }
    }
    for (store32(i, load32(lo)); load_s32(i) < load_s32(hi); store32(i, load32(i) + 1))
        if (guest::call_cdecl(*this, gva::CrtStricmp, entry, {name_of(load32(i)), arg32(1)}) == 0) return answer(load32(i));
    for (store32(i, 0); load32(i) < load32(arg32(0) + kArcCount); store32(i, load32(i) + 1))
        if (guest::call_cdecl(*this, gva::CrtStricmp, entry, {name_of(load32(i)), arg32(1)}) == 0) return answer(load32(i));
    cpu.eax = 0;
    frame_leave();
    ret();
}

// GetArchiveEntry(record, index): the entry record; 0 when the archive has no entries (the
// index is not checked against the count).
GUEST_FUNCTION(GetArchiveEntry, 0x07D46B) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kArcCount) == 0 ? 0 : load32(arg32(0) + kArcBlock) + arg32(1) * kDirEntryBytes;
    frame_leave();
    ret();
}

// GetArchiveEntryName(record, index): the entry's name; 0 when the archive has no entries.
GUEST_FUNCTION(GetArchiveEntryName, 0x07CFCE) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kArcCount) == 0
                  ? 0
                  : load32(load32(arg32(0) + kArcBlock) + arg32(1) * kDirEntryBytes + kDirName);
    frame_leave();
    ret();
}

// LoadArchiveEntryData(record, index, size address): a heap block (the table's allocation)
// with the entry's bytes, their count in the size word; 0 and size 0 when there is no entry or
// no block.
GUEST_FUNCTION(LoadArchiveEntryData, 0x07CEC8) {
    frame_enter(8);
    const GuestVa e = cpu.ebp - 4, block = cpu.ebp - 8;
    const GuestVa entry = gva::LoadArchiveEntryData;
    store32(e, guest::call_cdecl(*this, gva::GetArchiveEntry, entry, {arg32(0), arg32(1)}));
    if (load32(e) == 0) {
        store32(arg32(2), 0);
        return guest::answer(0);
    }
    store32(arg32(2), load32(load32(e) + kDirSize));
    store32(block, guest::call_own_slot(*this, kFnAlloc, entry, {0, load32(arg32(2))}));
    if (load32(block) == 0) {
        store32(arg32(2), 0);
        return guest::answer(0);
    }
    guest::call_own_slot(*this, kFnSeek, entry, {load32(arg32(0) + kArcData), load32(load32(e) + kDirOffset), 0});
    store32(arg32(2), guest::call_cdecl(*this, gva::TableReadBytes, entry,
                                       {load32(arg32(0) + kArcData), load32(block), load32(arg32(2))}));
    cpu.eax = load32(block);
    frame_leave();
    ret();
}

// LoadArchiveEntryByName(record, name, size address): LoadArchiveEntryData for the first entry
// of that name (letter case ignored, index order); 0 with the size word untouched when none.
GUEST_FUNCTION(LoadArchiveEntryByName, 0x07CF65) {
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    const GuestVa entry = gva::LoadArchiveEntryByName;
    for (store32(i, 0); load32(i) < load32(arg32(0) + kArcCount); store32(i, load32(i) + 1)) {
        const GuestVa name = load32(load32(arg32(0) + kArcBlock) + load32(i) * kDirEntryBytes + kDirName);
        if (guest::call_cdecl(*this, gva::CrtStricmp, entry, {name, arg32(1)}) == 0) {
            guest::call_cdecl(*this, gva::LoadArchiveEntryData, entry, {arg32(0), load32(i), arg32(2)});
            frame_leave();
            ret();
            return;
        }
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

namespace guest {
namespace {
// TableReadU16/U32: n bytes read as one element into a local buffer; 0 unless one element was
// read, else the little-endian value.
void read_table_value(Routine& rt, GuestVa entry, uint32_t n) {
    frame_enter(4);
    const GuestVa bytes = cpu.ebp - 4;
    if (call_own_slot(rt, kFnRead, entry, {bytes, n, 1, arg32(0)}) != 1) {
        cpu.eax = 0;
    } else {
        uint32_t v = 0;
        for (uint32_t k = n; k-- > 0;) v = v << 8 | load8(bytes + k);
        cpu.eax = v;
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(TableReadU16, 0x07D9C4) { guest::read_table_value(*this, gva::TableReadU16, 2); }
GUEST_FUNCTION(TableReadU32, 0x07DA1D) { guest::read_table_value(*this, gva::TableReadU32, 4); }

// TableReadBytes(file, buffer, n): the read slot's answer for n elements of one byte.
GUEST_FUNCTION(TableReadBytes, 0x07DA9F) {
    frame_enter();
    guest::call_own_slot(*this, kFnRead, gva::TableReadBytes, {arg32(1), 1, arg32(2), arg32(0)});
    frame_leave();
    ret();
}
