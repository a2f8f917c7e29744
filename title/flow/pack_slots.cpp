// Pack files read through the engine's file table: a pack opens into one of 19 slots with its
// directory read once, and each entry is read from the file on its first request, checked
// against its stored checksum and kept until it is unloaded or the slot closes. The entry-name
// fix-up and the checksum are shared with the in-memory reader.
//
// Counts and names are outside data: an entry count whose directory does not fit 32 bits is
// refused, and so are names that could outgrow the routines' name buffers.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/files/table_calls.h"
#include "title/flow/file_names.h"
#include "title/flow/pack_common.h"

using namespace titlefiles;

namespace guest {
namespace {
constexpr uint32_t kPathBytes = 260, kUnloadNameBytes = 128;
constexpr uint32_t kDirKind = 4, kDirLine = 159, kDataLine = 167, kPayloadKind = 6, kPayloadLine = 257;
constexpr uint32_t kSlotOpen = 1, kSlotClose = 2, kSlotRead = 3, kSlotSeek = 8;

GuestVa slot_record(uint32_t slot) { return kPackSlots + slot * kPackSlotBytes; }

// The engine file table's function in slot, called with args on behalf of entry; eax.
uint32_t file_func(Routine& rt, uint32_t slot, GuestVa entry, std::initializer_list<uint32_t> args) {
    const GuestVa table = call_cdecl(rt, gva::EngGetFileFuncs, entry);
    return call_slot(rt, table, 4 * slot, entry, args);
}

// Index of the first directory entry whose name equals the name at name (C strcmp), or -1.
int32_t find_by_name(Routine& rt, GuestVa record, GuestVa name, GuestVa entry) {
    for (uint32_t i = 0; i < load32(record + kPackCount); ++i) {
        const GuestVa dir = load32(record + kPackDirectory) + i * kEntryBytes;
        if (call_cdecl(rt, gva::CrtStrcmp, entry, {dir + kEntryName, name}) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}
}  // namespace
}  // namespace guest

// (slot) -> 1 for slots 1 to 19 (a signed test), else 0.
GUEST_FUNCTION(PackSlotValid, 0x0741D4) {
    const int32_t slot = static_cast<int32_t>(stack_arg32(0));
    cpu.eax = slot >= 1 && slot < static_cast<int32_t>(kPackSlotCount) ? 1 : 0;
    ret();
}

// () -> the lowest free slot, cleared and marked taken; 0 when all 19 are taken.
GUEST_FUNCTION(PackTakeSlot, 0x07411D) {
    frame_enter();
    for (uint32_t slot = 1; slot < kPackSlotCount; ++slot) {
        if (load32(slot_record(slot) + kSlotNumber) != 0) continue;
        call_cdecl(*this, gva::CrtMemset, gva::PackTakeSlot, {slot_record(slot), 0, kPackSlotBytes});
        store32(slot_record(slot) + kSlotNumber, slot);
        return answer(slot);
    }
    answer(0);
}

// (slot): zeroes a valid slot's record.
GUEST_FUNCTION(PackClearSlot, 0x074196) {
    frame_enter();
    if (call_cdecl(*this, gva::PackSlotValid, gva::PackClearSlot, {arg32(0)}) != 0)
        call_cdecl(*this, gva::CrtMemset, gva::PackClearSlot, {slot_record(arg32(0)), 0, kPackSlotBytes});
    frame_leave();
    ret();
}

// (name) -> the slot the pack opened into, with its directory read, or 0.
GUEST_FUNCTION(PackOpenSlot, 0x073F00) {
    frame_enter(kPathBytes + 8);
    const GuestVa path = cpu.ebp - kPathBytes, slot = path - 4, record = path - 8;
    if (arg32(0) == 0 || !wrapped_name_fits(arg32(0), kNamePathPrefix, kNamePathSuffix, kPathBytes)) return answer(0);
    store32(slot, call_cdecl(*this, gva::PackTakeSlot, gva::PackOpenSlot));
    if (load32(slot) == 0) return answer(0);
    store32(record, slot_record(load32(slot)));
    call_cdecl(*this, gva::BuildNamePath, gva::PackOpenSlot, {path, arg32(0)});
    const uint32_t handle = file_func(*this, kSlotOpen, gva::PackOpenSlot, {path, kPackMode});
    if (handle == 0) {
        call_cdecl(*this, gva::PackClearSlot, gva::PackOpenSlot, {load32(slot)});
        return answer(0);
    }
    store32(load32(record) + kSlotNumber, load32(slot));
    store32(load32(record) + kSlotHandle, handle);
    const GuestVa pack = load32(record) + kSlotRecord;
    bool ok = file_func(*this, kSlotRead, gva::PackOpenSlot, {pack + kPackCount, 4, 1, handle}) == 1;
    const uint64_t dir_bytes = uint64_t{load32(pack + kPackCount)} * kEntryBytes;
    ok = ok && dir_bytes <= 0xFFFFFFFFu;
    if (ok) {
        store32(pack + kPackDirectory, call_cdecl(*this, gva::TitleAlloc, gva::PackOpenSlot,
                                                 {0, static_cast<uint32_t>(dir_bytes), kDirKind, 0, 0, kDirLine}));
        store32(pack + kPackData, call_cdecl(*this, gva::TitleCalloc, gva::PackOpenSlot,
                                            {0, load32(pack + kPackCount), 4, kDirKind, 0, 0, kDataLine}));
        ok = load32(pack + kPackDirectory) != 0 && load32(pack + kPackData) != 0 &&
             file_func(*this, kSlotRead, gva::PackOpenSlot,
                       {load32(pack + kPackDirectory), kEntryBytes, load32(pack + kPackCount), handle}) ==
                 load32(pack + kPackCount);
    }
    if (!ok) {
        call_cdecl(*this, gva::PackCloseSlot, gva::PackOpenSlot, {load32(slot)});
        return answer(0);
    }
    answer(load32(slot));
}

// (slot, name, sizeOut) -> the entry's payload, read and checked on its first request, or 0.
// *sizeOut is written only when the payload is read from the file. A payload of no bytes is not
// read (a read of no items reports none) and loads when its checksum is that of no bytes.
GUEST_FUNCTION(PackLoadEntry, 0x074201) {
    frame_enter(kPathBytes + 8);
    const GuestVa name = cpu.ebp - kPathBytes, found = name - 4, block = name - 8;
    if (call_cdecl(*this, gva::PackSlotValid, gva::PackLoadEntry, {arg32(0)}) == 0 || arg32(1) == 0 || arg32(2) == 0 ||
        !pack_name_fits(arg32(1), kPathBytes))
        return answer(0);
    call_cdecl(*this, gva::CrtStrcpy, gva::PackLoadEntry, {name, arg32(1)});
    call_cdecl(*this, gva::PackNameFixup, gva::PackLoadEntry, {name});
    const GuestVa pack = slot_record(arg32(0)) + kSlotRecord;
    store32(found, static_cast<uint32_t>(find_by_name(*this, pack, name, gva::PackLoadEntry)));
    if (static_cast<int32_t>(load32(found)) < 0) return answer(0);
    const GuestVa data_word = load32(pack + kPackData) + 4 * load32(found);
    if (load32(data_word) != 0) return answer(load32(data_word));

    const GuestVa dir = load32(pack + kPackDirectory) + load32(found) * kEntryBytes;
    store32(arg32(2), load32(dir + kEntryStored) - load32(dir + kEntryPadding));
    store32(block, call_cdecl(*this, gva::TitleAlloc, gva::PackLoadEntry, {0, load32(arg32(2)), kPayloadKind, 0, 0, kPayloadLine}));
    if (load32(block) == 0) return answer(0);
    const uint32_t handle = load32(slot_record(arg32(0)) + kSlotHandle);
    const uint32_t length = load32(dir + kEntryStored) - load32(dir + kEntryPadding);
    bool ok = length == 0 ||
              (file_func(*this, kSlotSeek, gva::PackLoadEntry, {handle, load32(dir + kEntryOffset), 0}) == 0 &&
               file_func(*this, kSlotRead, gva::PackLoadEntry, {load32(block), length, 1, handle}) == 1);
    ok = ok && call_cdecl(*this, gva::PackChecksum, gva::PackLoadEntry, {load32(block), length}) == load32(dir + kEntryChecksum);
    if (!ok) {
        call_cdecl(*this, gva::TitleFree, gva::PackLoadEntry, {load32(block)});
        return answer(0);
    }
    store32(data_word, load32(block));
    answer(load32(block));
}

// (slot, name): frees the named entry's payload when it is loaded.
GUEST_FUNCTION(PackUnloadEntry, 0x0744D2) {
    frame_enter(kUnloadNameBytes);
    const GuestVa name = cpu.ebp - kUnloadNameBytes;
    if (call_cdecl(*this, gva::PackSlotValid, gva::PackUnloadEntry, {arg32(0)}) != 0 && arg32(1) != 0 &&
        pack_name_fits(arg32(1), kUnloadNameBytes)) {
        call_cdecl(*this, gva::CrtStrcpy, gva::PackUnloadEntry, {name, arg32(1)});
        call_cdecl(*this, gva::PackNameFixup, gva::PackUnloadEntry, {name});
        const GuestVa pack = slot_record(arg32(0)) + kSlotRecord;
        const int32_t i = find_by_name(*this, pack, name, gva::PackUnloadEntry);
        const GuestVa data_word = load32(pack + kPackData) + 4 * static_cast<uint32_t>(i);
        if (i >= 0 && load32(data_word) != 0) {
            call_cdecl(*this, gva::TitleFree, gva::PackUnloadEntry, {load32(data_word)});
            store32(data_word, 0);
        }
    }
    frame_leave();
    ret();
}

// (slot, data): frees the payload whose pointer is data.
GUEST_FUNCTION(PackUnloadData, 0x0745D9) {
    frame_enter();
    if (call_cdecl(*this, gva::PackSlotValid, gva::PackUnloadData, {arg32(0)}) != 0 && arg32(1) != 0) {
        const GuestVa pack = slot_record(arg32(0)) + kSlotRecord;
        for (uint32_t i = 0; i < load32(pack + kPackCount); ++i) {
            const GuestVa data_word = load32(pack + kPackData) + 4 * i;
            if (load32(data_word) != arg32(1)) continue;
            call_cdecl(*this, gva::TitleFree, gva::PackUnloadData, {load32(data_word)});
            store32(data_word, 0);
            break;
        }
    }
    frame_leave();
    ret();
}

// (slot) -> 1 when the slot was open and its file closed without error, else 0. Frees every
// loaded payload, the directory and the data pointers; a close error still frees the slot.
GUEST_FUNCTION(PackCloseSlot, 0x07468A) {
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4;
    store32(result, 0);
    if (call_cdecl(*this, gva::PackSlotValid, gva::PackCloseSlot, {arg32(0)}) == 0 ||
        load32(slot_record(arg32(0)) + kSlotNumber) != arg32(0))
        return answer(0);
    store32(result, 1);
    const GuestVa record = slot_record(arg32(0)), pack = record + kSlotRecord;
    if (load32(record + kSlotHandle) != 0) {
        if (load32(pack + kPackData) != 0) {
            for (uint32_t i = 0; i < load32(pack + kPackCount); ++i) {
                const uint32_t data = load32(load32(pack + kPackData) + 4 * i);
                if (data != 0) call_cdecl(*this, gva::TitleFree, gva::PackCloseSlot, {data});
            }
            call_cdecl(*this, gva::TitleFree, gva::PackCloseSlot, {load32(pack + kPackData)});
        }
        if (load32(pack + kPackDirectory) != 0)
            call_cdecl(*this, gva::TitleFree, gva::PackCloseSlot, {load32(pack + kPackDirectory)});
        if (file_func(*this, kSlotClose, gva::PackCloseSlot, {load32(record + kSlotHandle)}) != 0) store32(result, 0);
    }
    call_cdecl(*this, gva::PackClearSlot, gva::PackCloseSlot, {arg32(0)});
    answer(load32(result));
}

// (name): applies the two fix-up rules in order. A rule whose substring occurs in the name
// ends the name at its first delimiter after a non-delimiter (strtok) and appends its suffix.
GUEST_FUNCTION(PackNameFixup, 0x07445F) {
    frame_enter();
    for (const auto& rule : kFixupRules) {
        if (call_cdecl(*this, gva::CrtStrstr, gva::PackNameFixup, {arg32(0), rule[0]}) == 0) continue;
        call_cdecl(*this, gva::CrtStrtok, gva::PackNameFixup, {arg32(0), rule[1]});
        call_cdecl(*this, gva::CrtStrcat, gva::PackNameFixup, {arg32(0), rule[2]});
    }
    frame_leave();
    ret();
}

// (data, length) -> the one's complement of the wrapping sum of the bytes.
GUEST_FUNCTION(PackChecksum, 0x074C90) {
    const GuestVa data = stack_arg32(0);
    const uint32_t length = stack_arg32(1);
    cpu.eax = ~pack_byte_sum(data, length);
    ret();
}
