// The system library's file routines: stdcall, over the kernel's file exports. Handles are the
// kernel's; INVALID_HANDLE_VALUE (-1) reports a failed open, the last error says why.
#include <cstdint>
#include <cstring>

#include "host/core/guest_status.h"
#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"
#include "title/common/guest_bounds.h"
#include "title/console/system/system_names.h"
#include "title/console/system/system_state.h"

namespace guest::system {
namespace {

constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;
constexpr uint32_t kErrorHandleEof = 38, kErrorIoIncomplete = 996, kErrorFileNotFound = 2;
constexpr uint32_t kErrorAlreadyExists = 183;

// Win32 flags and the kernel's options they become.
constexpr uint32_t kFileFlagOverlapped = 0x40000000, kFileFlagNoBuffering = 0x20000000,
                   kFileFlagSequentialScan = 0x08000000;
constexpr uint32_t kOptionSequentialOnly = 0x4, kOptionNoBuffering = 0x8, kOptionSynchronousIo = 0x20,
                   kOptionNonDirectory = 0x40, kOptionDirectory = 0x1;
constexpr uint32_t kSynchronize = 0x00100000, kFileReadAttributes = 0x80, kFileListDirectory = 0x1;
constexpr uint32_t kShareReadWrite = 3;
constexpr uint32_t kFileAttributeNormal = 0x80;
// Win32 dispositions 1..5 (create new, create always, open existing, open always, truncate
// existing) as the kernel's.
constexpr uint32_t kDisposition[6] = {0, 2, 5, 1, 3, 4};
constexpr uint32_t kFileOpenedInformation = 1;
constexpr uint32_t kFileOpen = 1;

// Information classes and sizes.
constexpr uint32_t kFileStandardInformation = 5, kFilePositionInformation = 14, kFileEndOfFileInformation = 20,
                   kFileDirectoryInformation = 1;
constexpr uint32_t kStandardInfoSize = 24;

// Overlapped record: Internal (status), InternalHigh (bytes), Offset, OffsetHigh, hEvent.
constexpr uint32_t kOvStatus = 0, kOvBytes = 4, kOvOffset = 8, kOvEvent = 16;

// WIN32_FIND_DATAA.
constexpr uint32_t kFindDataSize = 0x140, kFindName = 44;

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

// File size by FileStandardInformation (end of file at +8), or -1 on failure.
int64_t file_size(uint32_t handle, GuestVa from) {
    const uint32_t esp0 = cpu.esp;
    const GuestVa info = system::push_local(kStandardInfoSize);
    const GuestVa iosb = system::push_local(8);
    push32(kFileStandardInformation);
    push32(kStandardInfoSize);
    push32(info);
    push32(iosb);
    push32(handle);
    kernel_call_export(KernelExport::NtQueryInformationFile, from);
    const int64_t size = failed(cpu.eax) ? -1 : static_cast<int64_t>(load64(info + 8));
    cpu.esp = esp0;
    return size;
}

// Position by FilePositionInformation, or -1.
int64_t file_position(uint32_t handle, GuestVa from) {
    const uint32_t esp0 = cpu.esp;
    const GuestVa info = system::push_local(8);
    const GuestVa iosb = system::push_local(8);
    push32(kFilePositionInformation);
    push32(8);
    push32(info);
    push32(iosb);
    push32(handle);
    kernel_call_export(KernelExport::NtQueryInformationFile, from);
    const int64_t at = failed(cpu.eax) ? -1 : static_cast<int64_t>(load64(info));
    cpu.esp = esp0;
    return at;
}

// Sets an 8-byte information record (position or end of file); the status.
uint32_t set_file_word64(uint32_t handle, uint32_t info_class, uint64_t value, GuestVa from) {
    const uint32_t esp0 = cpu.esp;
    const GuestVa info = system::push_local(8);
    store64(info, value);
    const GuestVa iosb = system::push_local(8);
    push32(info_class);
    push32(8);
    push32(info);
    push32(iosb);
    push32(handle);
    kernel_call_export(KernelExport::NtSetInformationFile, from);
    cpu.esp = esp0;
    return cpu.eax;
}

// ReadFileEx / WriteFileEx: the transfer at the overlapped record's offset, its completion
// routine queued for the thread's next alertable wait through the library's APC.
void transfer_with_completion(KernelExport ordinal, bool read, GuestVa from) {
    const uint32_t handle = stack_arg32(0), buffer = stack_arg32(1), length = stack_arg32(2);
    const GuestVa overlapped = stack_arg32(3), routine = stack_arg32(4);
    // A read that starts at or past the end of the file is refused: completing it with 0
    // bytes would read as an error to the title's loader.
    if (read) {
        const int64_t size = file_size(handle, from);
        const uint64_t offset = load64(overlapped + kOvOffset);
        if (size >= 0 && offset >= static_cast<uint64_t>(size)) {
            system::set_last_error(kErrorHandleEof);
            cpu.eax = 0;
            ret(20);
            return;
        }
    }
    store32(overlapped + kOvStatus, kStatusPending);
    push32(overlapped + kOvOffset);
    push32(length);
    push32(buffer);
    push32(overlapped);  // the I/O status block is the record's first two words
    push32(routine);     // APC context: the completion routine
    push32(gva::SysFileIoApc);
    push32(0);           // no event
    push32(handle);
    kernel_call_export(ordinal, from);
    if (failed(cpu.eax)) {
        system::set_error_from_status(cpu.eax, from);
        cpu.eax = 0;
    } else {
        cpu.eax = 1;
    }
    ret(20);
}
}  // namespace
}  // namespace guest::system

namespace guest::system {

GuestVa push_local(uint32_t n) {
    cpu.esp -= (n + 3) & ~3u;
    std::memset(guest_ptr(cpu.esp), 0, n);
    return cpu.esp;
}

GuestVa push_text(const char* text, uint32_t length) {
    const GuestVa at = push_local(length + 1);
    guest_write(at, text, length);
    return at;
}

GuestVa push_object_attributes(GuestVa path) {
    uint32_t length = bounds::string_length(path);
    if (length > 0xFFFE) length = 0xFFFE;
    const GuestVa name = push_local(8);
    store16(name, static_cast<uint16_t>(length));
    store16(name + 2, static_cast<uint16_t>(length + 1));
    store32(name + 4, path);
    const GuestVa attributes = push_local(12);
    store32(attributes + 4, name);
    store32(attributes + 8, 0x40);  // OBJ_CASE_INSENSITIVE
    return attributes;
}

uint32_t open_path(GuestVa path, uint32_t access, uint32_t disposition, uint32_t options, uint32_t* status,
                   GuestVa from) {
    const uint32_t esp0 = cpu.esp;
    const GuestVa handle = push_local(4);
    const GuestVa iosb = push_local(8);
    const GuestVa attributes = push_object_attributes(path);
    push32(options | kOptionSynchronousIo);
    push32(disposition);
    push32(kShareReadWrite);
    push32(0);  // file attributes
    push32(0);  // allocation size
    push32(iosb);
    push32(attributes);
    push32(access | kSynchronize);
    push32(handle);
    kernel_call_export(KernelExport::NtCreateFile, from);
    const uint32_t result = failed(cpu.eax) ? 0 : load32(handle);
    if (status) *status = cpu.eax;
    cpu.esp = esp0;
    return result;
}

int64_t transfer(KernelExport ordinal, uint32_t handle, GuestVa buffer, uint32_t n, bool at_start, GuestVa from) {
    const uint32_t esp0 = cpu.esp;
    const GuestVa offset = push_local(8);
    const GuestVa iosb = push_local(8);
    push32(at_start ? offset : 0);
    push32(n);
    push32(buffer);
    push32(iosb);
    push32(0);
    push32(0);
    push32(0);
    push32(handle);
    kernel_call_export(ordinal, from);
    const int64_t done = failed(cpu.eax) ? -1 : load32(iosb + 4);
    cpu.esp = esp0;
    return done;
}

uint32_t query_directory(uint32_t dir, GuestVa info, GuestVa mask, bool restart, GuestVa from) {
    const uint32_t esp0 = cpu.esp;
    const GuestVa iosb = push_local(8);
    push32(restart ? 1 : 0);
    push32(mask);
    push32(kFileDirectoryInformation);
    push32(kDirectoryEntryBytes);
    push32(info);
    push32(iosb);
    push32(0);
    push32(0);
    push32(0);
    push32(dir);
    kernel_call_export(KernelExport::NtQueryDirectoryFile, from);
    cpu.esp = esp0;
    return cpu.eax;
}

uint32_t dos_error(uint32_t status, GuestVa from) {
    const uint32_t eax = cpu.eax;
    cpu.esp -= 4;
    store32(cpu.esp, status);
    kernel_call_export(KernelExport::RtlNtStatusToDosError, from);
    const uint32_t error = cpu.eax;
    cpu.eax = eax;
    return error;
}

uint32_t set_error_from_status(uint32_t status, GuestVa from) {
    system::set_last_error(dos_error(status, from));
    return status;
}

}  // namespace guest::system

using namespace guest::system;

// HANDLE CreateFileA(path, access, share, security, disposition, flags, template)
GUEST_FUNCTION(SysCreateFile, 0xFE10041C) {
    const GuestVa path = stack_arg32(0);
    const uint32_t access = stack_arg32(1), share = stack_arg32(2), disposition = stack_arg32(4),
                   flags = stack_arg32(5);
    if (disposition < 1 || disposition > 5) {
        system::set_last_error(87);  // ERROR_INVALID_PARAMETER
        cpu.eax = kInvalidHandle;
        ret(28);
        return;
    }
    uint32_t options = kOptionNonDirectory;
    if (!(flags & kFileFlagOverlapped)) options |= kOptionSynchronousIo;
    if (flags & kFileFlagNoBuffering) options |= kOptionNoBuffering;
    if (flags & kFileFlagSequentialScan) options |= kOptionSequentialOnly;
    const uint32_t esp0 = cpu.esp;
    const GuestVa handle = system::push_local(4);
    const GuestVa iosb = system::push_local(8);
    const GuestVa attributes = system::push_object_attributes(path);
    push32(options);
    push32(kDisposition[disposition]);
    push32(share);
    push32((flags & 0xFFFF) ? flags & 0xFFFF : kFileAttributeNormal);
    push32(0);  // allocation size
    push32(iosb);
    push32(attributes);
    push32(access | kSynchronize | kFileReadAttributes);
    push32(handle);
    kernel_call_export(KernelExport::NtCreateFile, gva::SysCreateFile);
    const uint32_t status = cpu.eax;
    cpu.eax = failed(status) ? kInvalidHandle : load32(handle);
    if (failed(status))
        system::set_error_from_status(status, gva::SysCreateFile);
    else  // "always" dispositions that found the file say so
        system::set_last_error((disposition == 2 || disposition == 4) && load32(iosb + 4) == kFileOpenedInformation
                               ? kErrorAlreadyExists : 0);
    cpu.esp = esp0;
    ret(28);
}

// BOOL ReadFile(handle, buffer, count, bytes read, overlapped): synchronous, at the overlapped
// record's offset when one is given; a read at the end of the file succeeds with 0 bytes.
GUEST_FUNCTION(SysReadFile, 0xFE100420) {
    const uint32_t handle = stack_arg32(0), buffer = stack_arg32(1), count = stack_arg32(2);
    const GuestVa bytes = stack_arg32(3), overlapped = stack_arg32(4);
    if (bytes) store32(bytes, 0);
    const uint32_t esp0 = cpu.esp;
    const GuestVa iosb = overlapped ? overlapped : system::push_local(8);
    push32(overlapped ? overlapped + kOvOffset : 0);
    push32(count);
    push32(buffer);
    push32(iosb);
    push32(0);
    push32(0);
    push32(overlapped ? load32(overlapped + kOvEvent) : 0);
    push32(handle);
    kernel_call_export(KernelExport::NtReadFile, gva::SysReadFile);
    uint32_t status = cpu.eax;
    if (status == kStatusPending) {
        push32(0);
        push32(0);
        push32(0);
        push32(handle);
        kernel_call_export(KernelExport::NtWaitForSingleObjectEx, gva::SysReadFile);
        status = load32(iosb);
    }
    if (!failed(status) && bytes) store32(bytes, load32(iosb + 4));
    cpu.esp = esp0;
    if (status == kStatusEndOfFile && !overlapped) status = 0;
    cpu.eax = failed(status) ? (system::set_error_from_status(status, gva::SysReadFile), 0u) : 1u;
    ret(20);
}

// BOOL ReadFileEx(handle, buffer, count, overlapped, completion routine)
GUEST_FUNCTION(SysReadFileEx, 0xFE100424) { transfer_with_completion(KernelExport::NtReadFile, true, gva::SysReadFileEx); }

// BOOL WriteFileEx(handle, buffer, count, overlapped, completion routine)
GUEST_FUNCTION(SysWriteFileEx, 0xFE100428) { transfer_with_completion(KernelExport::NtWriteFile, false, gva::SysWriteFileEx); }

// The APC the kernel runs for ReadFileEx and WriteFileEx (routine, I/O status block = the
// overlapped record, reserved): calls the completion routine (error code, bytes, overlapped),
// which pops its 12 bytes.
GUEST_FUNCTION(SysFileIoApc, 0xFE100498) {
    const GuestVa routine = stack_arg32(0), overlapped = stack_arg32(1);
    const uint32_t status = load32(overlapped + kOvStatus);
    const uint32_t error = failed(status) ? system::dos_error(status, gva::SysFileIoApc) : 0;
    push32(overlapped);
    push32(load32(overlapped + kOvBytes));
    push32(error);
    call_indirect(routine, gva::SysFileIoApc);
    ret(12);
}

// BOOL GetOverlappedResult(handle, overlapped, bytes, wait)
GUEST_FUNCTION(SysGetOverlappedResult, 0xFE10042C) {
    const uint32_t handle = stack_arg32(0), overlapped = stack_arg32(1), bytes = stack_arg32(2), wait = stack_arg32(3);
    if (load32(overlapped + kOvStatus) == kStatusPending) {
        if (!wait) {
            system::set_last_error(kErrorIoIncomplete);
            cpu.eax = 0;
            ret(16);
            return;
        }
        const GuestVa event = load32(overlapped + kOvEvent);
        push32(0);
        push32(0);
        push32(0);
        push32(event ? event : handle);
        kernel_call_export(KernelExport::NtWaitForSingleObjectEx, gva::SysGetOverlappedResult);
    }
    const uint32_t status = load32(overlapped + kOvStatus);
    if (bytes) store32(bytes, load32(overlapped + kOvBytes));
    cpu.eax = failed(status) ? (system::set_error_from_status(status, gva::SysGetOverlappedResult), 0u) : 1u;
    ret(16);
}

// DWORD SetFilePointer(handle, low distance, address of the high part or 0, method): the new
// position's low word (the high word at the given address), or -1 with the last error set.
GUEST_FUNCTION(SysSetFilePointer, 0xFE100430) {
    const uint32_t handle = stack_arg32(0), low = stack_arg32(1), method = stack_arg32(3);
    const GuestVa high = stack_arg32(2);
    const int64_t distance =
        high ? static_cast<int64_t>((uint64_t{load32(high)} << 32) | low) : static_cast<int64_t>(static_cast<int32_t>(low));
    int64_t base = 0;
    if (method == 1) base = file_position(handle, gva::SysSetFilePointer);
    if (method == 2) base = file_size(handle, gva::SysSetFilePointer);
    const int64_t at = base + distance;
    cpu.eax = 0xFFFFFFFFu;
    if (base < 0 || method > 2 || at < 0) {
        system::set_last_error(base < 0 ? 6 : 131);  // ERROR_INVALID_HANDLE, ERROR_NEGATIVE_SEEK
    } else {
        const uint32_t status = set_file_word64(handle, kFilePositionInformation, static_cast<uint64_t>(at),
                                                gva::SysSetFilePointer);
        if (failed(status)) {
            system::set_error_from_status(status, gva::SysSetFilePointer);
        } else {
            cpu.eax = static_cast<uint32_t>(at);
            if (high) store32(high, static_cast<uint32_t>(static_cast<uint64_t>(at) >> 32));
            system::set_last_error(0);
        }
    }
    ret(16);
}

// BOOL SetEndOfFile(handle): the file ends at the current position.
GUEST_FUNCTION(SysSetEndOfFile, 0xFE100434) {
    const uint32_t handle = stack_arg32(0);
    const int64_t at = file_position(handle, gva::SysSetEndOfFile);
    uint32_t status = 0xC0000008;  // STATUS_INVALID_HANDLE
    if (at >= 0) status = set_file_word64(handle, kFileEndOfFileInformation, static_cast<uint64_t>(at), gva::SysSetEndOfFile);
    cpu.eax = failed(status) ? (system::set_error_from_status(status, gva::SysSetEndOfFile), 0u) : 1u;
    ret(4);
}

// DWORD GetFileSize(handle, address of the high word or 0): -1 on failure.
GUEST_FUNCTION(SysGetFileSize, 0xFE100438) {
    const int64_t size = file_size(stack_arg32(0), gva::SysGetFileSize);
    cpu.eax = size < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    if (size >= 0 && stack_arg32(1)) store32(stack_arg32(1), static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32));
    if (size < 0) system::set_last_error(6);
    ret(8);
}

// BOOL CloseHandle(handle)
GUEST_FUNCTION(SysCloseHandle, 0xFE10043C) {
    push32(stack_arg32(0));
    kernel_call_export(KernelExport::NtClose, gva::SysCloseHandle);
    cpu.eax = failed(cpu.eax) ? (system::set_error_from_status(cpu.eax, gva::SysCloseHandle), 0u) : 1u;
    ret(4);
}

// BOOL DeleteFileA(path)
GUEST_FUNCTION(SysDeleteFile, 0xFE100440) {
    const uint32_t esp0 = cpu.esp;
    const GuestVa attributes = system::push_object_attributes(stack_arg32(0));
    push32(attributes);
    kernel_call_export(KernelExport::NtDeleteFile, gva::SysDeleteFile);
    cpu.esp = esp0;
    cpu.eax = failed(cpu.eax) ? (system::set_error_from_status(cpu.eax, gva::SysDeleteFile), 0u) : 1u;
    ret(4);
}

// HANDLE FindFirstFileA(path, find data): the folder of path searched for its last element
// (wild cards allowed); the search handle (the open folder, closed with FindClose) or -1.
GUEST_FUNCTION(SysFindFirstFile, 0xFE100444) {
    const GuestVa path = stack_arg32(0), data = stack_arg32(1);
    const uint32_t length = bounds::string_length(path);
    uint32_t cut = length;
    while (cut > 0 && load8(path + cut - 1) != '\\') --cut;
    const uint32_t esp0 = cpu.esp;
    // The folder's path and the mask as texts of their own on the stack.
    const GuestVa folder = system::push_local(cut + 1);
    std::memcpy(guest_ptr(folder), guest_ptr(path), cut);
    guest_barrier();
    uint32_t status = 0;
    const uint32_t dir = system::open_path(folder, kFileListDirectory, kFileOpen, kOptionDirectory, &status,
                                           gva::SysFindFirstFile);
    if (dir) {
        const GuestVa mask = system::push_local(8);
        store16(mask, static_cast<uint16_t>(length - cut));
        store16(mask + 2, static_cast<uint16_t>(length - cut));
        store32(mask + 4, path + cut);
        const GuestVa info = system::push_local(system::kDirectoryEntryBytes);
        status = system::query_directory(dir, info, mask, true, gva::SysFindFirstFile);
        if (!failed(status)) {
            // FILE_DIRECTORY_INFORMATION: times at +8, end of file at +40, attributes at +56,
            // name length at +60, name at +64.
            std::memset(guest_ptr(data), 0, kFindDataSize);
            guest_barrier();
            store32(data, load32(info + 56));
            store64(data + 4, load64(info + 8));
            store64(data + 12, load64(info + 16));
            store64(data + 20, load64(info + 24));
            store32(data + 28, load32(info + 44));
            store32(data + 32, load32(info + 40));
            uint32_t n = load32(info + 60);
            if (n > 259) n = 259;
            std::memcpy(guest_ptr(data + kFindName), guest_ptr(info + 64), n);
            guest_barrier();
        } else {
            push32(dir);
            kernel_call_export(KernelExport::NtClose, gva::SysFindFirstFile);
        }
    }
    if (status == kStatusNoMoreFiles)  // nothing matched: not found
        system::set_last_error(kErrorFileNotFound);
    else if (failed(status))
        system::set_error_from_status(status, gva::SysFindFirstFile);
    cpu.eax = failed(status) ? kInvalidHandle : dir;
    cpu.esp = esp0;
    ret(8);
}

// BOOL FindClose(search handle)
GUEST_FUNCTION(SysFindClose, 0xFE10049C) {
    push32(stack_arg32(0));
    kernel_call_export(KernelExport::NtClose, gva::SysFindClose);
    cpu.eax = failed(cpu.eax) ? 0u : 1u;
    ret(4);
}
