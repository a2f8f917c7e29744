// The storage worker's operation cases: read or prepare a save's header, write it, write or
// read one data block, list a unit's saves. Each works on the request block, runs to its end in
// the worker task and ends the request with its result.
//
// Headers and directory slots come from files on a unit, so they are checked before use: a
// header whose name has no terminator reads as failed, and a slot whose block does not lie inside
// its data file is refused (read 7, write 8) without copying.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/save_units.h"
#include "title/files/storage_names.h"
#include "title/files/table_calls.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)

using namespace storage;

namespace guest {
namespace {
constexpr uint32_t kReadOk = 10, kWritten = 11, kEntryRead = 12, kReadFailed = 7, kWriteFailed = 8;
constexpr uint32_t kLoaded = 1, kLoadFailed = 2;
constexpr uint32_t kAllocKind = 4;

// The directory InitSaveHeader lays out: four slots of their own files, then twelve slots of
// 592 bytes, four to a file of 2,368 bytes.
constexpr uint32_t kOwnFileSizes[4] = {288, 18008, 3892, 12000};
constexpr uint32_t kSharedSlots = 12, kSharedSlotBytes = 592, kSlotsPerFile = 4, kFirstSharedFile = 5;

// InitSaveHeader's frame: the header, the running slot number and the shared-slot counter.
constexpr uint32_t kFrameHeader = 12, kFrameSlot = 8, kFrameK = 4, kFrameBytes = 12;

uint32_t op_unit() { return load8(kOpUnit); }
GuestVa op_header() { return load32(kOpHeader); }
void end_request(uint32_t result) {
    store32(kOpState, 0);
    store32(kOpCode, 0);
    store32(kOpResult, result);
}
// Whether the header holds a terminated name.
bool name_terminated(GuestVa header) { return text_length_within(header + kHdrName, kNameField) < kNameField; }
// The header of file 0 read into the request's header; a header without a terminated name
// counts as not read.
bool read_header(Routine& rt, GuestVa entry) {
    return call_cdecl(rt, gva::ReadSaveDataFile, entry, {op_unit(), 0, load32(kOpKey), 0, op_header(), kHeaderBytes}) == 1 &&
           name_terminated(op_header());
}
// The unit list's copy of the save, brought up to the header just written.
void copy_to_list(Routine& rt, GuestVa entry) {
    const GuestVa h = call_cdecl(rt, gva::FindUnitSave, entry, {op_unit(), load32(kOpKey)});
    if (h != 0) call_cdecl(rt, gva::CrtMemcpy, entry, {h, op_header(), kHeaderBytes});
}
// Writes the save's folder (made when missing) with its header as file 0 and, for a data
// file number other than 0, that file from buf; true when every step answered 1.
bool write_save(Routine& rt, GuestVa entry, uint32_t file_no, GuestVa buf, uint32_t len) {
    const uint32_t unit = op_unit(), key = load32(kOpKey);
    bool ok = call_cdecl(rt, gva::OpenSaveFolder, entry, {unit, 0, key}) == 1;
    ok = ok && call_cdecl(rt, gva::WriteSaveDataFile, entry, {unit, 0, key, 0, op_header(), kHeaderBytes}) == 1;
    if (file_no != 0) ok = ok && call_cdecl(rt, gva::WriteSaveDataFile, entry, {unit, 0, key, file_no, buf, len}) == 1;
    return ok && call_cdecl(rt, gva::CloseSaveFolder, entry, {unit, 0, key}) == 1;
}
// Whether the slot's block lies inside a file of length bytes and its stated file size.
bool slot_fits(GuestVa slot, uint32_t length) {
    const uint64_t end = uint64_t{load32(slot + kSlotOffset)} + load32(slot + kSlotSize);
    return end <= length && end <= load32(slot + kSlotFileSize);
}

// The shared slots' loop from the given point, on InitSaveHeader's frame; ends the routine.
enum class LoopAt { Body, Middle, Step };
void shared_slot_loop(LoopAt at) {
    const GuestVa k = cpu.ebp - kFrameK, s = cpu.ebp - kFrameSlot, hdr = cpu.ebp - kFrameHeader;
    for (;;) {
        const GuestVa slot = header_slot(load32(hdr), load32(s));
        if (at == LoopAt::Body) {
            store8(slot + kSlotTag, 0);
            store32(slot + kSlotOffset, (load32(k) % kSlotsPerFile) * kSharedSlotBytes);
            store32(slot + kSlotSize, kSharedSlotBytes);
        }
        if (at != LoopAt::Step) {
            store32(slot + kSlotFileNo, load32(k) / kSlotsPerFile + kFirstSharedFile);
            store32(slot + kSlotFileSize, kSlotsPerFile * kSharedSlotBytes);
            store32(s, load32(s) + 1);
        }
        store32(k, load32(k) + 1);
        if (load32(k) >= kSharedSlots) break;
        at = LoopAt::Body;
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// A fresh header for the request: name, size, format, unit, a non-zero random key, and the
// directory of the sixteen slots.
GUEST_FUNCTION(InitSaveHeader, 0x0817B5) {
    frame_enter(kFrameBytes);
    const GuestVa hdr = cpu.ebp - kFrameHeader, s = cpu.ebp - kFrameSlot, k = cpu.ebp - kFrameK;
    store32(hdr, op_header());
    if (load32(hdr) == 0) {
        frame_leave();
        ret();
        return;
    }
    call_cdecl(*this, gva::CrtMemset, gva::InitSaveHeader, {load32(hdr), 0, kHeaderBytes});
    call_cdecl(*this, gva::CrtStrcpy, gva::InitSaveHeader, {load32(hdr) + kHdrName, kSaveNameBuffer});
    store32(load32(hdr) + kHdrSize, kHeaderBytes);
    store32(load32(hdr) + kHdrFormat, kHeaderFormat);
    store8(load32(hdr) + kHdrUnit, static_cast<uint8_t>(op_unit()));
    do {
        store32(load32(hdr) + kHdrKey, call_cdecl(*this, gva::CrtRand, gva::InitSaveHeader));
    } while (load32(load32(hdr) + kHdrKey) == 0);
    store32(s, 0);
    for (const uint32_t size : kOwnFileSizes) {
        const GuestVa slot = header_slot(load32(hdr), load32(s));
        store8(slot + kSlotTag, 0);
        store32(slot + kSlotOffset, 0);
        store32(slot + kSlotSize, size);
        store32(slot + kSlotFileNo, load32(s) + 1);
        store32(slot + kSlotFileSize, size);
        store32(s, load32(s) + 1);
    }
    store32(k, 0);
    shared_slot_loop(LoopAt::Body);
}

// The shared slots' loop entered at its step and test, and at the middle of its body.
GUEST_FUNCTION(InitSaveHeaderTailA, 0x081AB3) { guest::shared_slot_loop(guest::LoopAt::Step); }
GUEST_FUNCTION(InitSaveHeaderTailB, 0x081B00) { guest::shared_slot_loop(guest::LoopAt::Middle); }

// Reads the save's header (file 0): 10 and loadState 1, or 7 and loadState 2.
GUEST_FUNCTION(StorageReadHeaderCase, 0x081B55) {
    frame_enter();
    bool ok = false;
    if (call_cdecl(*this, gva::SaveFolderExists, gva::StorageReadHeaderCase, {op_unit(), 0, load32(kOpKey)}) == 1)
        ok = read_header(*this, gva::StorageReadHeaderCase);
    store32(kOpState, 0);
    store32(kOpCode, 0);
    if (ok) {
        store32(kOpResult, kReadOk);
        store32(op_header() + kHdrLoadState, kLoaded);
        store8(op_header() + kHdrUnit, static_cast<uint8_t>(op_unit()));
    } else {
        store32(kOpResult, kReadFailed);
        store32(op_header() + kHdrLoadState, kLoadFailed);
    }
    store32(kOpKey, load32(op_header() + kHdrKey));
    frame_leave();
    ret();
}

// Reads the save's header, or prepares a fresh one when the save has no folder: 10 when read or
// when a new save (key 0) was prepared, 7 otherwise.
GUEST_FUNCTION(StorageOpenHeaderCase, 0x081669) {
    frame_enter();
    bool ok = true;
    if (call_cdecl(*this, gva::SaveFolderExists, gva::StorageOpenHeaderCase, {op_unit(), 0, load32(kOpKey)}) == 1) {
        ok = read_header(*this, gva::StorageOpenHeaderCase);
    } else {
        if (load32(kOpKey) != 0) ok = false;
        call_cdecl(*this, gva::InitSaveHeader, gva::StorageOpenHeaderCase);
    }
    store32(kOpState, 0);
    store32(kOpCode, 0);
    if (ok) {
        store32(kOpResult, kReadOk);
        store32(op_header() + kHdrLoadState, kLoaded);
        store8(op_header() + kHdrUnit, static_cast<uint8_t>(op_unit()));
        store32(kOpKey, load32(op_header() + kHdrKey));
    } else {
        store32(kOpResult, kReadFailed);
        store32(op_header() + kHdrLoadState, kLoadFailed);
    }
    frame_leave();
    ret();
}

// Writes the header as file 0 of the save's folder: 11, or 8.
GUEST_FUNCTION(StorageWriteHeaderCase, 0x081C9D) {
    frame_enter();
    const GuestVa entry = gva::StorageWriteHeaderCase;
    const bool ok = write_save(*this, entry, 0, 0, 0);
    if (ok) copy_to_list(*this, entry);
    end_request(ok ? kWritten : kWriteFailed);
    frame_leave();
    ret();
}

// Writes one data block into its data file (read first, or a zeroed file of the slot's file
// size when there is none yet), with the header: 11, or 8.
GUEST_FUNCTION(StorageWriteEntryCase, 0x081E80) {
    frame_enter(8);
    const GuestVa entry = gva::StorageWriteEntryCase;
    const GuestVa buf = cpu.ebp - 4, len = cpu.ebp - 8;
    const GuestVa slot = load32(kOpEntry);
    store32(buf, 0);
    if (call_cdecl(*this, gva::ReadSaveDataFileAlloc, entry,
                  {op_unit(), 0, load32(kOpKey), load32(slot + kSlotFileNo), buf, len}) != 1) {
        store32(len, load32(slot + kSlotFileSize));
        store32(buf, call_cdecl(*this, gva::TitleAlloc, entry, {0, load32(len), kAllocKind, 0, 0, 0}));
        if (load32(buf) != 0) call_cdecl(*this, gva::CrtMemset, entry, {load32(buf), 0, load32(len)});
    }
    bool done = false;
    if (load32(buf) != 0) {
        if (slot_fits(slot, load32(len))) {
            call_cdecl(*this, gva::CrtMemcpy, entry,
                      {load32(buf) + load32(slot + kSlotOffset), load32(kOpData), load32(slot + kSlotSize)});
            done = write_save(*this, entry, load32(slot + kSlotFileNo), load32(buf), load32(len));
        }
        call_cdecl(*this, gva::TitleFree, entry, {load32(buf)});
    }
    if (done) copy_to_list(*this, entry);
    end_request(done ? kWritten : kWriteFailed);
    frame_leave();
    ret();
}

// Reads one data block from its data file into the caller's buffer: 12, or 7.
GUEST_FUNCTION(StorageReadEntryCase, 0x08219E) {
    frame_enter(8);
    const GuestVa entry = gva::StorageReadEntryCase;
    const GuestVa buf = cpu.ebp - 4, len = cpu.ebp - 8;
    const GuestVa slot = load32(kOpEntry);
    bool ok = call_cdecl(*this, gva::ReadSaveDataFileAlloc, entry,
                        {op_unit(), 0, load32(kOpKey), load32(slot + kSlotFileNo), buf, len}) == 1;
    if (ok) {
        ok = slot_fits(slot, load32(len));
        if (ok)
            call_cdecl(*this, gva::CrtMemcpy, entry,
                      {load32(kOpData), load32(buf) + load32(slot + kSlotOffset), load32(slot + kSlotSize)});
        call_cdecl(*this, gva::TitleFree, entry, {load32(buf)});
    }
    end_request(ok ? kEntryRead : kReadFailed);
    frame_leave();
    ret();
}

// Lists the unit's saves into its list: 12, or 7 (also in the list's listResult).
GUEST_FUNCTION(StorageListUnitCase, 0x08229B) {
    frame_enter();
    const GuestVa list = unit_list(op_unit());
    const uint32_t r = call_cdecl(*this, gva::ListSaveFolders, gva::StorageListUnitCase,
                                 {op_unit(), 0, 0, list + kListTable, list + kListCount});
    const uint32_t result = r != 0 ? kEntryRead : kReadFailed;
    end_request(result);
    store32(list + kListResult, result);
    frame_leave();
    ret();
}
