// The layer between the storage worker's cases and the save files: the save descriptor table,
// the folder and data-file names formed from it, folder look-up and creation, and whole-file
// writes, reads and listings that wait (a frame at a time) until the units' input and output
// have settled. Without a descriptor table every folder and file routine answers 0.
//
// The names are formed in local buffers; a descriptor name that would not fit them (or has no
// terminator within its 128 bytes) fails the routine with 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/save_units.h"
#include "title/files/storage_names.h"
#include "title/files/table_calls.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleFree, 0x073E11)
GUEST_EXTERN(TaskWait, 0x12BD95)

using namespace storage;

namespace guest {
namespace {
constexpr uint32_t kFolderNameBytes = 260, kFileNameBytes = 64;
constexpr uint32_t kIoDone = 1;

bool have_table() { return load32(kDescCount) != 0; }
GuestVa descriptor(uint32_t index) { return load32(kDescTable) + kDescBytes * index; }

// Whether the folder name of the descriptor fits a name buffer: the format and the whole name
// (which bound what the one-text format can make) and a terminator.
bool folder_name_fits(GuestVa desc) {
    const uint32_t name = text_length_within(desc + kDescName, kDescNameBytes);
    return name < kDescNameBytes && text_length_within(kFolderFormat, kFolderNameBytes) + name < kFolderNameBytes;
}

// The folder name of desc into the local buffer at out; false when it would not fit.
bool folder_name(Routine& rt, GuestVa desc, uint32_t key, GuestVa out, GuestVa entry) {
    if (!folder_name_fits(desc)) return false;
    call_cdecl(rt, gva::FormatSaveFolderName, entry, {desc, key, out});
    return true;
}

// A whole-file operation on data file fileNo (argument 3) of the save: the name formed, the
// units quiet before and after; 1 when it finished well.
void data_file_op(Routine& rt, GuestVa entry, GuestVa routine, bool read_length) {
    frame_enter(kFileNameBytes + 4);
    const GuestVa name = cpu.ebp - kFileNameBytes, length = name - 4;
    if (!have_table() || text_length_within(kFileFormat, kFileNameBytes) + 11 >= kFileNameBytes) return answer(0);
    call_cdecl(rt, gva::FormatSaveFileName, entry, {descriptor(arg32(1)), arg32(2), arg32(3), name});
    call_cdecl(rt, gva::WaitSaveIoQuiet, entry);
    const uint32_t r = read_length ? call_cdecl(rt, routine, entry, {arg32(0), name, arg32(4), length, arg32(5)})
                                   : call_cdecl(rt, routine, entry, {arg32(0), name, arg32(4), arg32(5)});
    if (r == 0) return answer(0);
    call_cdecl(rt, gva::WaitSaveIoQuiet, entry);
    answer(call_cdecl(rt, gva::GetSaveIoState, entry) == kIoDone ? 1 : 0);
}
}  // namespace
}  // namespace guest

// () -> the default descriptor, made the table of one.
GUEST_FUNCTION(InitSaveDescriptors, 0x07FCE6) {
    frame_enter();
    answer(call_cdecl(*this, gva::SetSaveDescriptors, gva::InitSaveDescriptors, {kDefaultDesc, 1}));
}

GUEST_FUNCTION(ClearSaveDescriptors, 0x07FD00) {
    frame_enter();
    store32(kDescTable, 0);
    store32(kDescCount, 0);
    call_cdecl(*this, gva::StorageEmptyRoutine, gva::ClearSaveDescriptors);
    frame_leave();
    ret();
}

GUEST_FUNCTION(StorageEmptyRoutine, 0x07FD1E) { ret(); }

// (table, count) -> table.
GUEST_FUNCTION(SetSaveDescriptors, 0x07FD28) {
    frame_enter();
    store32(kDescTable, arg32(0));
    store32(kDescCount, arg32(1));
    answer(arg32(0));
}

// (tableOut, countOut).
GUEST_FUNCTION(GetSaveDescriptors, 0x07FD3E) {
    frame_enter();
    if (arg32(0) != 0) store32(arg32(0), load32(kDescTable));
    if (arg32(1) != 0) store32(arg32(1), load32(kDescCount));
    frame_leave();
    ret();
}

// (text): the default descriptor's name, at most 19 characters of text.
GUEST_FUNCTION(SetSaveDescName, 0x07FCD0) {
    frame_enter();
    copy_into_field(*this, kDefaultDesc + kDescName, arg32(0), kNameField, gva::SetSaveDescName);
    answer(kDefaultDesc + kDescName);
}

// (descriptor, key, out) -> the characters written: the folder name of the descriptor.
GUEST_FUNCTION(FormatSaveFolderName, 0x07FC8B) {
    frame_enter();
    answer(call_cdecl(*this, gva::CrtSprintf, gva::FormatSaveFolderName, {arg32(2), kFolderFormat, arg32(0) + kDescName}));
}

GUEST_FUNCTION(FormatSaveFolderNameWrap, 0x07FCA8) {
    frame_enter();
    answer(call_cdecl(*this, gva::FormatSaveFolderName, gva::FormatSaveFolderNameWrap, {arg32(0), arg32(1), arg32(2)}));
}

// (descriptor, key, fileNo, out) -> the characters written: the name of data file fileNo.
GUEST_FUNCTION(FormatSaveFileName, 0x07FBE8) {
    frame_enter();
    answer(call_cdecl(*this, gva::CrtSprintf, gva::FormatSaveFileName, {arg32(3), kFileFormat, arg32(2)}));
}

// (unit, descriptor, key) -> 1 when the unit holds no folder of the descriptor's name.
GUEST_FUNCTION(IsSaveFolderMissing, 0x07FC02) {
    frame_enter(kFolderNameBytes);
    const GuestVa name = cpu.ebp - kFolderNameBytes;
    if (!folder_name(*this, arg32(1), arg32(2), name, gva::IsSaveFolderMissing)) return answer(0);
    answer(call_cdecl(*this, gva::FindSaveFolder, gva::IsSaveFolderMissing, {arg32(0), name}) == 0 ? 1 : 0);
}

// (unit, descriptor, key) -> CreateSaveFolder's answer for the descriptor's folder.
GUEST_FUNCTION(CreateDescSaveFolder, 0x07FC35) {
    frame_enter(kFolderNameBytes);
    const GuestVa name = cpu.ebp - kFolderNameBytes;
    if (!folder_name(*this, arg32(1), arg32(2), name, gva::CreateDescSaveFolder)) return answer(0);
    answer(call_cdecl(*this, gva::CreateSaveFolder, gva::CreateDescSaveFolder, {arg32(0), name}));
}

// (unit, descIndex, key) -> 1 when the save's folder is on the unit.
GUEST_FUNCTION(SaveFolderExists, 0x07FD64) {
    frame_enter();
    if (!have_table() || !folder_name_fits(descriptor(arg32(1)))) return answer(0);
    answer(call_cdecl(*this, gva::IsSaveFolderMissing, gva::SaveFolderExists, {arg32(0), descriptor(arg32(1)), arg32(2)}) == 0
               ? 1
               : 0);
}

// (unit, descIndex, key) -> 1 when the save's folder exists or was made.
GUEST_FUNCTION(OpenSaveFolder, 0x07FDEA) {
    frame_enter(kFolderNameBytes);
    const GuestVa name = cpu.ebp - kFolderNameBytes;
    if (!have_table()) return answer(0);
    const GuestVa desc = descriptor(arg32(1));
    if (!folder_name_fits(desc)) return answer(0);
    if (call_cdecl(*this, gva::IsSaveFolderMissing, gva::OpenSaveFolder, {arg32(0), desc, arg32(2)}) == 0)
        return answer(call_cdecl(*this, gva::CheckSaveFolder, gva::OpenSaveFolder, {arg32(0), arg32(1), arg32(2)}));
    folder_name(*this, desc, arg32(2), name, gva::OpenSaveFolder);
    answer(call_cdecl(*this, gva::CreateSaveFolder, gva::OpenSaveFolder, {arg32(0), name}));
}

// (unit, descIndex, key) -> 1 with a table, whatever the folder look-up answers.
GUEST_FUNCTION(CheckSaveFolder, 0x07FF8C) {
    frame_enter();
    if (!have_table()) return answer(0);
    call_cdecl(*this, gva::IsSaveFolderMissing, gva::CheckSaveFolder, {arg32(0), descriptor(arg32(1)), arg32(2)});
    answer(1);
}

GUEST_FUNCTION(CloseSaveFolder, 0x07FF1E) {
    frame_enter();
    if (!have_table()) return answer(0);
    call_cdecl(*this, gva::IsSaveFolderMissing, gva::CloseSaveFolder, {arg32(0), descriptor(arg32(1)), arg32(2)});
    answer(1);
}

// (unit, descIndex, key, fileNo, buffer, size) -> 1 when the write finished well.
GUEST_FUNCTION(WriteSaveDataFile, 0x07FFFA) {
    guest::data_file_op(*this, gva::WriteSaveDataFile, gva::WriteSaveFile, false);
}

// (unit, descIndex, key, fileNo, buffer, size) -> 1 when the file was read into buffer.
GUEST_FUNCTION(ReadSaveDataFile, 0x08008C) {
    guest::data_file_op(*this, gva::ReadSaveDataFile, gva::ReadSaveFile, true);
}

// (unit, descIndex, key, fileNo, bufferOut, sizeOut) -> 1 when the file was read into a new block.
GUEST_FUNCTION(ReadSaveDataFileAlloc, 0x080122) {
    guest::data_file_op(*this, gva::ReadSaveDataFileAlloc, gva::ReadSaveFileAlloc, false);
}

// (unit, descIndex, key, tableOut, countOut) -> 1 with the unit's saves in a new table; a failed
// listing leaves the table pointer and the count 0.
GUEST_FUNCTION(ListSaveFolders, 0x0801A1) {
    frame_enter(kFolderNameBytes);
    const GuestVa name = cpu.ebp - kFolderNameBytes;
    if (!have_table()) return answer(0);
    const GuestVa desc = descriptor(arg32(1));
    if (!folder_name_fits(desc)) return answer(0);
    call_cdecl(*this, gva::FormatSaveFolderNameWrap, gva::ListSaveFolders, {desc, arg32(2), name});
    call_cdecl(*this, gva::WaitSaveIoQuiet, gva::ListSaveFolders);
    if (call_cdecl(*this, gva::ListUnitSaves, gva::ListSaveFolders, {arg32(0), name, 0, arg32(3), arg32(4)}) == 0)
        return answer(0);
    call_cdecl(*this, gva::WaitSaveIoQuiet, gva::ListSaveFolders);
    if (call_cdecl(*this, gva::GetSaveIoState, gva::ListSaveFolders) == 1) return answer(1);
    if (load32(arg32(3)) != 0) {
        call_cdecl(*this, gva::TitleFree, gva::ListSaveFolders, {load32(arg32(3))});
        store32(arg32(3), 0);
        store32(arg32(4), 0);
    }
    answer(0);
}

// (unit, descIndex, key, buffer, size) -> 1 when the folder is there and file 0 was written.
GUEST_FUNCTION(WriteSaveHeaderFile, 0x07FEA8) {
    frame_enter();
    uint32_t r = call_cdecl(*this, gva::OpenSaveFolder, gva::WriteSaveHeaderFile, {arg32(0), arg32(1), arg32(2)});
    if (r == 1)
        r = call_cdecl(*this, gva::WriteSaveDataFile, gva::WriteSaveHeaderFile, {arg32(0), arg32(1), arg32(2), 0, arg32(3), arg32(4)});
    if (r == 1) r = call_cdecl(*this, gva::CloseSaveFolder, gva::WriteSaveHeaderFile, {arg32(0), arg32(1), arg32(2)});
    answer(r);
}

GUEST_FUNCTION(GetSaveAreaBytes, 0x07FBDE) {
    cpu.eax = kSaveAreaBytes;
    ret();
}

// (descIndex, -, -) -> the bytes one save needs, 0 without a table.
GUEST_FUNCTION(GetSaveAreaSize, 0x07FDAC) {
    frame_enter();
    if (!have_table()) return answer(0);
    answer(call_cdecl(*this, gva::GetSaveAreaBytes, gva::GetSaveAreaSize, {arg32(0), arg32(1), arg32(2)}));
}

// () -> the kilobytes one save needs.
GUEST_FUNCTION(GetSaveSizeKB, 0x08026D) {
    frame_enter();
    const uint32_t bytes = call_cdecl(*this, gva::GetSaveAreaSize, gva::GetSaveSizeKB, {0, 8, 0x264A24});
    answer(static_cast<uint32_t>(static_cast<int32_t>(bytes) / 1024));
}

// () -> TaskWait's answer: one frame.
GUEST_FUNCTION(StorageWaitFrame, 0x07FBBA) {
    frame_enter();
    answer(call_cdecl(*this, gva::TaskWait, gva::StorageWaitFrame, {1}));
}

// () -> 0 once no unit has a save read or write in flight.
GUEST_FUNCTION(WaitSaveIoQuiet, 0x07FBC9) {
    frame_enter();
    for (;;) {
        call_stdcall(*this, gva::SysSleep, gva::WaitSaveIoQuiet, {1, 1});
        uint32_t pending = 0;
        for (uint32_t unit = 0; unit < saves::kUnitCount; ++unit)
            if (const uint32_t p = load32(saves::unit_record(unit) + saves::kUnitPendingIo)) pending = p;
        if (pending == 0) break;
        call_cdecl(*this, gva::StorageWaitFrame, gva::WaitSaveIoQuiet);
    }
    answer(0);
}
