// Packs loaded whole with the whole-file loader and parsed in memory: every entry's checksum is
// checked at load (one bad entry discards the pack), payloads are used in place, and lookups
// answer pointers into the buffer. Payloads are found by walking the stored lengths from the end
// of the directory; the directory's payload offsets are not read.
//
// The parse trusts the counts and lengths, so a loaded pack is first checked against the length
// of the file: its directory and payloads must lie inside it and no padding may exceed its
// entry's stored length.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/flow/file_names.h"
#include "title/flow/pack_common.h"

using namespace titlefiles;

namespace guest {
namespace {
constexpr uint32_t kPathBytes = 256, kNameBytes = 128;
constexpr uint32_t kAllocKind = 4, kRecordLine = 495, kDirLine = 511, kDataLine = 521;

// Whether the pack of length bytes at buffer holds its count, directory and payloads.
bool pack_fits(GuestVa buffer, uint32_t length) {
    if (length < 4) return false;
    const uint64_t count = load32(buffer);
    uint64_t cursor = 4 + count * kEntryBytes;
    if (cursor > length) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const GuestVa dir = buffer + 4 + static_cast<uint32_t>(i) * kEntryBytes;
        const uint32_t stored = load32(dir + kEntryStored);
        if (load32(dir + kEntryPadding) > stored) return false;
        cursor += stored;
        if (cursor > length) return false;
    }
    return true;
}

// Index of the first directory entry whose name compares equal to name with compare, or -1.
int32_t find_entry(Routine& rt, GuestVa pack, GuestVa name, GuestVa compare, GuestVa entry) {
    for (uint32_t i = 0; i < load32(pack + kPackCount); ++i) {
        const GuestVa dir = load32(pack + kPackDirectory) + i * kEntryBytes;
        if (call_cdecl(rt, compare, entry, {dir + kEntryName, name}) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

uint32_t payload_length(GuestVa pack, uint32_t i) {
    const GuestVa dir = load32(pack + kPackDirectory) + i * kEntryBytes;
    return load32(dir + kEntryStored) - load32(dir + kEntryPadding);
}
}  // namespace
}  // namespace guest

// (name) -> the pack loaded whole and parsed, or 0 with nothing left allocated or lent.
GUEST_FUNCTION(PackLoadInMemory, 0x0747A1) {
    frame_enter(kPathBytes + 12);
    const GuestVa path = cpu.ebp - kPathBytes, length = path - 4, buffer = path - 8, record = path - 12;
    if (arg32(0) == 0 || !wrapped_name_fits(arg32(0), kWrapPrefix, kWrapSuffix, kPathBytes)) return answer(0);
    call_cdecl(*this, gva::WrapString, gva::PackLoadInMemory, {path, arg32(0)});
    store32(buffer, call_cdecl(*this, gva::LoadFileBuffer, gva::PackLoadInMemory, {path, length}));
    if (load32(buffer) == 0) return answer(0);
    store32(record, 0);
    if (pack_fits(load32(buffer), load32(length)))
        store32(record, call_cdecl(*this, gva::PackParse, gva::PackLoadInMemory, {load32(buffer)}));
    if (load32(record) == 0) {
        call_cdecl(*this, gva::ReleaseFileBuffer, gva::PackLoadInMemory, {load32(buffer)});
        return answer(0);
    }
    answer(load32(record));
}

// (buffer) -> a record over the whole pack in buffer, every entry's checksum checked, or 0.
GUEST_FUNCTION(PackParse, 0x074814) {
    frame_enter(8);
    const GuestVa record = cpu.ebp - 4, cursor = cpu.ebp - 8;
    store32(record, call_cdecl(*this, gva::TitleAlloc, gva::PackParse, {0, kPackRecordBytes, kAllocKind, 0, 0, kRecordLine}));
    if (load32(record) == 0) return answer(0);
    const GuestVa pack = load32(record);
    store32(pack + kPackBuffer, arg32(0));
    store32(pack + kPackCount, load32(arg32(0)));
    store32(cursor, arg32(0) + 4);
    store32(pack + kPackDirectory, call_cdecl(*this, gva::TitleAlloc, gva::PackParse,
                                             {0, load32(pack + kPackCount) * kEntryBytes, kAllocKind, 0, 0, kDirLine}));
    if (load32(pack + kPackDirectory) == 0) {
        call_cdecl(*this, gva::TitleFree, gva::PackParse, {pack});
        return answer(0);
    }
    store32(pack + kPackData, call_cdecl(*this, gva::TitleAlloc, gva::PackParse,
                                        {0, load32(pack + kPackCount) * 4, kAllocKind, 0, 0, kDataLine}));
    if (load32(pack + kPackData) == 0) {
        call_cdecl(*this, gva::TitleFree, gva::PackParse, {load32(pack + kPackDirectory)});
        call_cdecl(*this, gva::TitleFree, gva::PackParse, {pack});
        return answer(0);
    }
    for (uint32_t i = 0; i < load32(pack + kPackCount); ++i) {
        const GuestVa to = load32(pack + kPackDirectory) + i * kEntryBytes;
        for (uint32_t w = 0; w < kEntryBytes; w += 4) store32(to + w, load32(load32(cursor) + w));
        store32(cursor, load32(cursor) + kEntryBytes);
    }
    for (uint32_t i = 0; i < load32(pack + kPackCount); ++i) {
        store32(load32(pack + kPackData) + 4 * i, load32(cursor));
        store32(cursor, load32(cursor) + load32(load32(pack + kPackDirectory) + i * kEntryBytes + kEntryStored));
    }
    for (uint32_t i = 0; i < load32(pack + kPackCount); ++i) {
        const uint32_t sum = call_cdecl(*this, gva::PackChecksum, gva::PackParse,
                                       {load32(load32(pack + kPackData) + 4 * i), payload_length(pack, i)});
        if (sum == load32(load32(pack + kPackDirectory) + i * kEntryBytes + kEntryChecksum)) continue;
        call_cdecl(*this, gva::TitleFree, gva::PackParse, {load32(pack + kPackData)});
        call_cdecl(*this, gva::TitleFree, gva::PackParse, {load32(pack + kPackDirectory)});
        call_cdecl(*this, gva::TitleFree, gva::PackParse, {pack});
        return answer(0);
    }
    answer(pack);
}

// (pack, name, out) -> 1 with out[0] the payload and out[1] its length for the first entry whose
// name matches the fixed-up name in any letter case; 0 with out unwritten otherwise.
GUEST_FUNCTION(PackFindEntry, 0x074B3B) {
    frame_enter(kNameBytes);
    const GuestVa name = cpu.ebp - kNameBytes;
    if (arg32(0) == 0 || arg32(1) == 0 || arg32(2) == 0 || !pack_name_fits(arg32(1), kNameBytes)) return answer(0);
    call_cdecl(*this, gva::CrtStrcpy, gva::PackFindEntry, {name, arg32(1)});
    call_cdecl(*this, gva::PackNameFixup, gva::PackFindEntry, {name});
    const int32_t i = find_entry(*this, arg32(0), name, gva::CrtStricmp, gva::PackFindEntry);
    if (i < 0) return answer(0);
    store32(arg32(2), load32(load32(arg32(0) + kPackData) + 4 * static_cast<uint32_t>(i)));
    store32(arg32(2) + 4, payload_length(arg32(0), static_cast<uint32_t>(i)));
    answer(1);
}

// (pack, name, sizeOut) -> the payload of the first entry named exactly name (no fix-up), its
// length in *sizeOut; 0 with *sizeOut unwritten otherwise.
GUEST_FUNCTION(PackGetEntry, 0x074A8C) {
    frame_enter();
    if (arg32(0) == 0 || arg32(1) == 0 || arg32(2) == 0) return answer(0);
    const int32_t i = find_entry(*this, arg32(0), arg32(1), gva::CrtStrcmp, gva::PackGetEntry);
    if (i < 0) return answer(0);
    store32(arg32(2), payload_length(arg32(0), static_cast<uint32_t>(i)));
    answer(load32(load32(arg32(0) + kPackData) + 4 * static_cast<uint32_t>(i)));
}

// (pack) -> 1; gives back the data pointers, the directory, the buffer and the record.
GUEST_FUNCTION(PackFree, 0x074C23) {
    frame_enter();
    if (arg32(0) != 0) {
        if (load32(arg32(0) + kPackData) != 0) call_cdecl(*this, gva::TitleFree, gva::PackFree, {load32(arg32(0) + kPackData)});
        if (load32(arg32(0) + kPackDirectory) != 0)
            call_cdecl(*this, gva::TitleFree, gva::PackFree, {load32(arg32(0) + kPackDirectory)});
        if (load32(arg32(0) + kPackBuffer) != 0)
            call_cdecl(*this, gva::ReleaseFileBuffer, gva::PackFree, {load32(arg32(0) + kPackBuffer)});
        call_cdecl(*this, gva::TitleFree, gva::PackFree, {arg32(0)});
    }
    answer(1);
}
