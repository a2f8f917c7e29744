// Save folders and save files on a storage unit. Every save file is a 28-byte prefix (payload
// length + 24, a 20-byte signature of the payload, the CRC-32 of the first 24 bytes) before
// its payload. A write goes out asynchronously in one piece, whole allocation units, into a
// file already sized for it; its completion routine, run in the thread's next alertable wait,
// reports the outcome in SaveIoState. Reads are synchronous and check the CRC and the
// signature. One transfer at a time: its buffer, overlapped record and byte count are globals.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/save_names.h"
#include "title/files/save_units.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)

using namespace saves;

namespace {
constexpr uint32_t kWideNameChars = 132;
constexpr uint32_t kFindRecordBytes = 320;
constexpr uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
constexpr uint32_t kCreateAlways = 2, kOpenExisting = 3, kOverlappedUnbuffered = 0x60000000u;
}  // namespace

namespace guest {
namespace {
uint32_t unit_index(Routine& rt, uint32_t value, GuestVa from) {
    return call_cdecl(rt, gva::StorageUnitIndex, from, {value});
}

// Whether the unit is mounted and has a save folder selected.
bool folder_selected(Routine& rt, uint32_t unit, GuestVa from) {
    return call_cdecl(rt, gva::IsUnitMounted, from, {unit}) != 0 && load8(unit_record(unit) + kUnitFolder) != 0;
}

// The selected folder's path followed by the file name, into a 260-byte buffer; false (and
// nothing built) when it would not fit.
bool file_path(Routine& rt, uint32_t unit, GuestVa file_name, GuestVa out, GuestVa from) {
    const GuestVa folder = unit_record(unit) + kUnitFolder;
    if (text_length_within(folder, kFolderBytes) + call_cdecl(rt, gva::CrtStrlen, from, {file_name}) >= kFolderBytes)
        return false;
    call_stdcall(rt, gva::SysStrCopy, from, {out, folder});
    call_stdcall(rt, gva::SysStrAppend, from, {out, file_name});
    return true;
}

void close_unit_file(Routine& rt, uint32_t unit, GuestVa from) {
    const GuestVa handle = unit_record(unit) + kUnitFileHandle;
    call_stdcall(rt, gva::SysCloseHandle, from, {load32(handle)});
    store32(handle, kInvalidHandle);
}

// Returns from a framed routine with eax = result.
void leave_with(uint32_t result) {
    cpu.eax = result;
    frame_leave();
    ret();
}

// ReadSaveFile and ReadSaveFileAlloc: the prefix read and checked, the payload read into the
// caller's buffer (of `capacity` bytes) or into a block allocated for it, its signature checked.
void read_save_file(Routine& rt, bool allocate, GuestVa entry) {
    frame_enter(kFolderBytes + kPrefixBytes + kPrefixSigned);
    const GuestVa path = cpu.ebp - kFolderBytes, prefix = path - kPrefixBytes, crc = prefix + kPrefixSigned,
                  check = prefix - kPrefixSigned;
    const uint32_t unit = unit_index(rt, arg32(0), entry);
    if (!folder_selected(rt, unit, entry) || !file_path(rt, unit, arg32(1), path, entry)) return leave_with(0);
    const GuestVa handle = unit_record(unit) + kUnitFileHandle;
    store32(handle, call_stdcall(rt, gva::SysCreateFile, entry, {path, kGenericRead, 0, 0, kOpenExisting, 0, 0}));
    if (load32(handle) == kInvalidHandle) return leave_with(0);

    auto refuse = [&] {
        close_unit_file(rt, unit, entry);
        leave_with(0);
    };
    if (call_cdecl(rt, gva::ReadUnitFileExact, entry, {unit, prefix, kPrefixSigned}) == 0 ||
        call_cdecl(rt, gva::ReadUnitFileExact, entry, {unit, crc, 4}) == 0)
        return refuse();
    if (call_cdecl(rt, gva::Crc32, entry, {prefix, kPrefixSigned}) != load32(crc)) return refuse();
    // A length below the prefix's own would make the payload size wrap.
    if (load32(prefix) < kPrefixSigned) return refuse();
    const uint32_t payload = load32(prefix) - kPrefixSigned;
    store32(arg32(3), payload);
    GuestVa buffer;
    if (allocate) {
        buffer = call_cdecl(rt, gva::TitleAlloc, entry, {0, payload, 4, 0, 0, 0});
        store32(arg32(2), buffer);
        if (buffer == 0) return refuse();
    } else {
        buffer = arg32(2);
        if (buffer == 0 || payload > arg32(4)) return refuse();
    }
    if (call_cdecl(rt, gva::ReadUnitFileExact, entry, {unit, buffer, payload}) == 0) return refuse();
    close_unit_file(rt, unit, entry);

    if (call_cdecl(rt, gva::ComputeSaveSignature, entry, {check, buffer, payload}) == 0) return leave_with(0);
    if (call_cdecl(rt, gva::SaveSignaturesEqual, entry, {check, prefix}) == 0) return leave_with(0);
    store32(kTransferUnit, unit);
    store32(unit_record(unit) + kUnitPendingIo, 0);
    store32(kSaveIoState, kIoIdle);
    leave_with(1);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(GetSaveIoState, 0x07E8BC) {
    frame_enter();
    leave_with(load32(kSaveIoState));
}

// Creates (or opens) the save of a name and selects its folder. Names of 132 characters or
// more do not fit the wide name and are refused; a folder path that does not fit the unit's
// field selects no folder.
GUEST_FUNCTION(CreateSaveFolder, 0x07F168) {
    frame_enter(2 * kWideNameChars + kFolderBytes);
    const GuestVa wide = cpu.ebp - 2 * kWideNameChars, folder = wide - kFolderBytes;
    const uint32_t unit = unit_index(*this, arg32(0), gva::CreateSaveFolder);
    const GuestVa rec = unit_record(unit);
    if (call_cdecl(*this, gva::CrtStrlen, gva::CreateSaveFolder, {arg32(1)}) >= kWideNameChars) return leave_with(0);
    for (uint32_t i = 0;; ++i) {
        const int8_t c = load_s8(arg32(1) + i);
        store16(wide + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(c)));
        if (c == 0) break;
    }
    store8(folder, 0);
    const uint32_t r = call_stdcall(*this, gva::SysCreateSaveGame, gva::CreateSaveFolder,
                                    {rec + kUnitRoot, wide, 1, 0, folder, kFolderBytes});
    if (text_length_within(folder, kFolderBytes) < kFolderBytes)
        call_stdcall(*this, gva::SysStrCopy, gva::CreateSaveFolder, {rec + kUnitFolder, folder});
    else
        store8(rec + kUnitFolder, 0);
    leave_with(r == 0 ? 1 : 0);
}

// Selects the folder of the save whose formatted name equals name; an unknown name keeps the
// folder selected before.
GUEST_FUNCTION(FindSaveFolder, 0x07F23A) {
    frame_enter(kSearchRecordBytes + 2 * kFolderBytes);
    const GuestVa record = cpu.ebp - kSearchRecordBytes, folder = record - kFolderBytes, text = folder - kFolderBytes;
    const uint32_t unit = unit_index(*this, arg32(0), gva::FindSaveFolder);
    const GuestVa rec = unit_record(unit);
    if (call_cdecl(*this, gva::IsUnitMounted, gva::FindSaveFolder, {unit}) == 0) return leave_with(0);
    store32(rec + kUnitSearch,
            call_stdcall(*this, gva::SysFindFirstSaveGame, gva::FindSaveFolder, {rec + kUnitRoot, record}));
    if (load32(rec + kUnitSearch) == kInvalidHandle) return leave_with(0);
    uint32_t found = 0;
    for (;;) {
        const bool fits = text_length_within(record + kRecordFolder, kFolderBytes) < kFolderBytes;
        if (fits) call_stdcall(*this, gva::SysStrCopy, gva::FindSaveFolder, {folder, record + kRecordFolder});
        call_cdecl(*this, gva::SysStrFormat, gva::FindSaveFolder, {text, kFindNameFormat, record + kRecordName});
        if (call_cdecl(*this, gva::CrtStrcmp, gva::FindSaveFolder, {text, arg32(1)}) == 0) {
            if (!fits) {
                store8(rec + kUnitFolder, 0);
                break;
            }
            found = 1;
            call_stdcall(*this, gva::SysStrCopy, gva::FindSaveFolder, {rec + kUnitFolder, folder});
        }
        if (call_stdcall(*this, gva::SysFindNextSaveGame, gva::FindSaveFolder, {load32(rec + kUnitSearch), record}) ==
                0 ||
            found == 1)
            break;
    }
    call_stdcall(*this, gva::SysFindSaveGameClose, gva::FindSaveFolder, {load32(rec + kUnitSearch)});
    store32(rec + kUnitSearch, kInvalidHandle);
    leave_with(found);
}

GUEST_FUNCTION(SaveFolderHasFile, 0x07F964) {
    frame_enter(kFolderBytes + kFindRecordBytes);
    const GuestVa path = cpu.ebp - kFolderBytes, find = path - kFindRecordBytes;
    const uint32_t unit = unit_index(*this, arg32(0), gva::SaveFolderHasFile);
    if (!folder_selected(*this, unit, gva::SaveFolderHasFile) ||
        !file_path(*this, unit, arg32(1), path, gva::SaveFolderHasFile))
        return leave_with(0);
    const uint32_t h = call_stdcall(*this, gva::SysFindFirstFile, gva::SaveFolderHasFile, {path, find});
    if (h == kInvalidHandle) return leave_with(0);
    call_stdcall(*this, gva::SysCloseHandle, gva::SaveFolderHasFile, {h});
    leave_with(1);
}

// Starts the write of a save file: the prefix and payload in one buffer of whole allocation
// units, the file created and sized to it first. A write that cannot start leaves no file and
// no buffer behind.
GUEST_FUNCTION(WriteSaveFile, 0x07EBAF) {
    frame_enter(kFolderBytes + kPrefixBytes);
    const GuestVa path = cpu.ebp - kFolderBytes, prefix = path - kPrefixBytes;
    const uint32_t unit = unit_index(*this, arg32(0), gva::WriteSaveFile);
    const GuestVa rec = unit_record(unit);
    if (!folder_selected(*this, unit, gva::WriteSaveFile)) return leave_with(0);
    const uint32_t c = call_stdcall(*this, gva::SysGetAllocationUnitSize, gva::WriteSaveFile, {rec + kUnitRoot});
    const uint32_t size = arg32(3);
    // A unit size of 0, or a payload whose rounded size does not fit 32 bits, cannot be written.
    if (c == 0 || size > 0xFFFFFFFFu - kPrefixBytes) return leave_with(0);
    const uint64_t rounded = (uint64_t{(size + kPrefixBytes) / c} + 1) * c;
    if (rounded > 0xFFFFFFFFu || !file_path(*this, unit, arg32(1), path, gva::WriteSaveFile)) return leave_with(0);
    const uint32_t w = static_cast<uint32_t>(rounded);

    const GuestVa buffer = call_cdecl(*this, gva::TitleAlloc, gva::WriteSaveFile, {0, w, 4, 0, 0, 0});
    store32(kWriteBuffer, buffer);
    store32(kWriteBufferSize, w);
    if (buffer == 0) return leave_with(0);
    const GuestVa handle = rec + kUnitFileHandle;
    store32(handle, call_stdcall(*this, gva::SysCreateFile, gva::WriteSaveFile,
                                 {path, kGenericWrite, 0, 0, kCreateAlways, kOverlappedUnbuffered, 0}));
    call_stdcall(*this, gva::SysGetLastError, gva::WriteSaveFile, {});
    auto give_up = [&](bool remove_file) {
        if (remove_file) {
            close_unit_file(*this, unit, gva::WriteSaveFile);
            call_stdcall(*this, gva::SysDeleteFile, gva::WriteSaveFile, {path});
        }
        call_cdecl(*this, gva::TitleFree, gva::WriteSaveFile, {buffer});
        leave_with(0);
    };
    if (load32(handle) == kInvalidHandle) return give_up(false);

    call_stdcall(*this, gva::SysSetFilePointer, gva::WriteSaveFile, {load32(handle), w, 0, 0});
    call_stdcall(*this, gva::SysSetEndOfFile, gva::WriteSaveFile, {load32(handle)});
    call_stdcall(*this, gva::SysSetFilePointer, gva::WriteSaveFile, {load32(handle), 0, 0, 0});

    store32(prefix, size + kPrefixSigned);
    if (call_cdecl(*this, gva::ComputeSaveSignature, gva::WriteSaveFile, {prefix, arg32(2), size}) == 0)
        return give_up(true);
    store32(prefix + kPrefixSigned, call_cdecl(*this, gva::Crc32, gva::WriteSaveFile, {prefix, kPrefixSigned}));
    call_cdecl(*this, gva::CrtMemcpy, gva::WriteSaveFile, {buffer, prefix, kPrefixBytes});
    call_cdecl(*this, gva::CrtMemcpy, gva::WriteSaveFile, {buffer + kPrefixBytes, arg32(2), size});
    store32(kWriteOffsetLow, 0);
    store32(kWriteOffsetHigh, 0);
    if (call_cdecl(*this, gva::BeginSaveFileWrite, gva::WriteSaveFile, {unit}) != 0) return leave_with(1);
    give_up(true);
}

GUEST_FUNCTION(BeginSaveFileWrite, 0x07EE41) {
    frame_enter(4);
    const GuestVa transferred = cpu.ebp - 4;
    const uint32_t unit = arg32(0);
    const GuestVa rec = unit_record(unit);
    const uint32_t r = call_stdcall(*this, gva::SysWriteFileEx, gva::BeginSaveFileWrite,
                                    {load32(rec + kUnitFileHandle), load32(kWriteBuffer), load32(kWriteBufferSize),
                                     kWriteOverlapped, gva::SaveFileWriteDone});
    call_stdcall(*this, gva::SysGetOverlappedResult, gva::BeginSaveFileWrite,
                 {load32(rec + kUnitFileHandle), kWriteOverlapped, transferred, 0});
    if (r == 0) {
        store32(kTransferUnit, unit);
        store32(rec + kUnitPendingIo, 0);
        store32(kSaveIoState, kIoFailed);
    } else {
        store32(rec + kUnitPendingIo, kPendingWrite);
        store32(kTransferUnit, unit);
        store32(kBytesExpected, load32(kWriteBufferSize));
        store32(kSaveIoState, kIoInFlight);
    }
    leave_with(r);
}

// The completion routine of the save write, run during the thread's alertable wait.
GUEST_FUNCTION(SaveFileWriteDone, 0x07EEFB) {
    frame_enter();
    const uint32_t unit = load32(kTransferUnit);
    store32(kSaveIoState, arg32(0) == 0 && arg32(1) == load32(kBytesExpected) ? kIoIdle : kIoFailed);
    call_cdecl(*this, gva::TitleFree, gva::SaveFileWriteDone, {load32(kWriteBuffer)});
    store32(unit_record(unit) + kUnitPendingIo, 0);
    close_unit_file(*this, unit, gva::SaveFileWriteDone);
    refresh_unit_space(*this, unit, kDoneTotalFormat, kDoneFreeFormat, gva::SaveFileWriteDone);
    frame_leave();
    ret(12);
}

GUEST_FUNCTION(ComputeSaveSignature, 0x07F10A) {
    frame_enter();
    const uint32_t ctx = call_stdcall(*this, gva::SysSignatureBegin, gva::ComputeSaveSignature, {0});
    if (ctx == kInvalidHandle) return leave_with(0);
    if (call_stdcall(*this, gva::SysSignatureAdd, gva::ComputeSaveSignature, {ctx, arg32(1), arg32(2)}) != 0)
        return leave_with(0);
    leave_with(call_stdcall(*this, gva::SysSignatureEnd, gva::ComputeSaveSignature, {ctx, arg32(0) + 4}) == 0 ? 1 : 0);
}

GUEST_FUNCTION(ReadSaveFile, 0x07F38C) { read_save_file(*this, false, gva::ReadSaveFile); }

GUEST_FUNCTION(ReadUnitFileExact, 0x07F624) {
    frame_enter(4);
    const GuestVa read = cpu.ebp - 4;
    const uint32_t count = arg32(2);
    const uint32_t r = call_stdcall(*this, gva::SysReadFile, gva::ReadUnitFileExact,
                                    {load32(unit_record(arg32(0)) + kUnitFileHandle), arg32(1), count, read, 0});
    leave_with(r != 0 && load32(read) == count ? 1 : 0);
}

GUEST_FUNCTION(SaveSignaturesEqual, 0x07F675) {
    frame_enter();
    uint32_t equal = 1;
    for (uint32_t i = 0; i < kSignatureBytes; ++i)
        if (load8(arg32(0) + 4 + i) != load8(arg32(1) + 4 + i)) {
            equal = 0;
            break;
        }
    leave_with(equal);
}

GUEST_FUNCTION(ReadSaveFileAlloc, 0x07F6B8) { read_save_file(*this, true, gva::ReadSaveFileAlloc); }
