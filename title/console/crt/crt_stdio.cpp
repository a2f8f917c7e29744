// The C run-time's stdio over the system library's files: cdecl. A FILE is a 16-byte record
// from the run-time's heap (the file handle, the state flags); streams are unbuffered and
// binary, which is how the engine's file functions use them until its loader replaces them.
#include <cstdint>
#include <cstring>

#include "host/core/translated.h"
#include "title/common/guest_bounds.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"

namespace guest::crt {
namespace {
constexpr uint32_t kFileHandle = 0, kFileFlags = 4, kFileRecordSize = 16;
constexpr uint32_t kFlagEof = 1, kFlagError = 2, kFlagAppend = 4;

constexpr uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
constexpr uint32_t kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;
constexpr uint32_t kEof = 0xFFFFFFFFu;

// ReadFile(handle, buffer, n): the bytes read (0 at the end or on failure).
uint32_t read_bytes(Routine& rt, GuestVa file, GuestVa buffer, uint32_t n, GuestVa from) {
    const uint32_t esp0 = cpu.esp;
    cpu.esp -= 4;
    const GuestVa done = cpu.esp;
    store32(done, 0);
    push32(0);
    push32(done);
    push32(n);
    push32(buffer);
    push32(load32(file + kFileHandle));
    rt.call(gva::SysReadFile, from);
    const uint32_t got = cpu.eax ? load32(done) : 0;
    if (!cpu.eax) store32(file + kFileFlags, load32(file + kFileFlags) | kFlagError);
    if (got < n) store32(file + kFileFlags, load32(file + kFileFlags) | kFlagEof);
    cpu.esp = esp0;
    return got;
}

// Moves the file pointer (SetFilePointer); the new position or -1.
uint32_t seek(Routine& rt, GuestVa file, uint32_t offset, uint32_t origin, GuestVa from) {
    push32(origin);
    push32(0);
    push32(offset);
    push32(load32(file + kFileHandle));
    rt.call(gva::SysSetFilePointer, from);
    return cpu.eax;
}

// Writes n bytes at the current position (at the end in append mode); the bytes written.
uint32_t write_bytes(Routine& rt, GuestVa file, GuestVa buffer, uint32_t n, GuestVa from) {
    if (!n) return 0;
    if (load32(file + kFileFlags) & kFlagAppend) seek(rt, file, 0, 2, from);
    const int64_t done = system::transfer(KernelExport::NtWriteFile, load32(file + kFileHandle), buffer, n, false, from);
    const uint32_t put = done < 0 ? 0 : static_cast<uint32_t>(done);
    if (put < n) store32(file + kFileFlags, load32(file + kFileFlags) | kFlagError);
    return put;
}

uint32_t multiply_or_zero(uint32_t size, uint32_t count) {
    const uint64_t n = uint64_t{size} * count;
    return n > 0x7FFFFFFF ? 0 : static_cast<uint32_t>(n);
}
}  // namespace
}  // namespace guest::crt

using namespace guest::crt;

// FILE* fopen(const char* path, const char* mode): "r", "w", "a", each with "+" and "b"; 0
// when the file cannot be opened or the mode is not one of these.
GUEST_FUNCTION(CrtFopen, 0x1DDD2A) {
    const GuestVa path = stack_arg32(0), mode = stack_arg32(1);
    const uint8_t kind = load8(mode);
    bool plus = false;
    for (GuestVa m = mode + 1; uint8_t c = load8(m); ++m) plus |= c == '+';
    uint32_t access = 0, disposition = 0, flags = 0;
    if (kind == 'r') access = kGenericRead | (plus ? kGenericWrite : 0), disposition = kOpenExisting;
    if (kind == 'w') access = kGenericWrite | (plus ? kGenericRead : 0), disposition = kCreateAlways;
    if (kind == 'a') access = kGenericWrite | (plus ? kGenericRead : 0), disposition = kOpenAlways, flags = kFlagAppend;
    cpu.eax = 0;
    if (disposition) {
        push32(0);
        push32(0x80);  // FILE_ATTRIBUTE_NORMAL
        push32(disposition);
        push32(0);
        push32(kShareRead);
        push32(access);
        push32(path);
        call(gva::SysCreateFile, gva::CrtFopen);
        const uint32_t handle = cpu.eax;
        cpu.eax = 0;
        if (handle != kInvalidHandle) {
            push32(kFileRecordSize);
            call(gva::CrtMalloc, gva::CrtFopen);
            pop_args(4);
            if (cpu.eax) {
                store32(cpu.eax + kFileHandle, handle);
                store32(cpu.eax + kFileFlags, flags);
            } else {
                push32(handle);
                call(gva::SysCloseHandle, gva::CrtFopen);
                cpu.eax = 0;
            }
        }
    }
    ret();
}

// int fclose(FILE* f): 0, or EOF when the handle would not close.
GUEST_FUNCTION(CrtFclose, 0x1DDC7D) {
    const GuestVa file = stack_arg32(0);
    push32(load32(file + kFileHandle));
    call(gva::SysCloseHandle, gva::CrtFclose);
    const uint32_t closed = cpu.eax;
    push32(file);
    call(gva::CrtFree, gva::CrtFclose);
    pop_args(4);
    cpu.eax = closed ? 0 : kEof;
    ret();
}

// size_t fread(void* buffer, size_t size, size_t count, FILE* f): whole items read.
GUEST_FUNCTION(CrtFread, 0x1DDBE5) {
    const uint32_t size = stack_arg32(1);
    const uint32_t n = multiply_or_zero(size, stack_arg32(2));
    const uint32_t got = n ? read_bytes(*this, stack_arg32(3), stack_arg32(0), n, gva::CrtFread) : 0;
    cpu.eax = size ? got / size : 0;
    ret();
}

// size_t fwrite(const void* buffer, size_t size, size_t count, FILE* f): whole items written.
GUEST_FUNCTION(CrtFwrite, 0x1DDAA1) {
    const uint32_t size = stack_arg32(1);
    const uint32_t n = multiply_or_zero(size, stack_arg32(2));
    const uint32_t put = write_bytes(*this, stack_arg32(3), stack_arg32(0), n, gva::CrtFwrite);
    cpu.eax = size ? put / size : 0;
    ret();
}

// char* fgets(char* buffer, int n, FILE* f): up to n - 1 bytes, through the first line feed;
// 0 when nothing was read.
GUEST_FUNCTION(CrtFgets, 0x1DD904) {
    const GuestVa buffer = stack_arg32(0), file = stack_arg32(2);
    int32_t n = static_cast<int32_t>(stack_arg32(1));
    if (n > 0 && static_cast<uint32_t>(n) > bounds::room(buffer)) n = static_cast<int32_t>(bounds::room(buffer));
    int32_t count = 0;
    while (count < n - 1 && read_bytes(*this, file, buffer + count, 1, gva::CrtFgets) == 1)
        if (load8(buffer + count++) == '\n') break;
    if (n > 0 && count < n) store8(buffer + count, 0);
    cpu.eax = count ? buffer : 0;
    ret();
}

// int fputs(const char* text, FILE* f): non-negative, or EOF.
GUEST_FUNCTION(CrtFputs, 0x1DD88D) {
    const GuestVa text = stack_arg32(0);
    const uint32_t n = bounds::string_length(text);
    cpu.eax = write_bytes(*this, stack_arg32(1), text, n, gva::CrtFputs) == n ? 0 : kEof;
    ret();
}

// int feof(FILE* f): non-zero once a read met the end of the file.
GUEST_FUNCTION(CrtFeof, 0x1DD877) {
    cpu.eax = load32(stack_arg32(0) + kFileFlags) & kFlagEof;
    ret();
}

// int fseek(FILE* f, long offset, int origin): 0, or -1; clears the end-of-file state.
GUEST_FUNCTION(CrtFseek, 0x1DD82E) {
    const GuestVa file = stack_arg32(0);
    const uint32_t origin = stack_arg32(2);
    cpu.eax = 0xFFFFFFFFu;
    if (origin <= 2 && seek(*this, file, stack_arg32(1), origin, gva::CrtFseek) != 0xFFFFFFFFu) {
        store32(file + kFileFlags, load32(file + kFileFlags) & ~kFlagEof);
        cpu.eax = 0;
    }
    ret();
}

// int fflush(FILE* f): 0 (streams are unbuffered).
GUEST_FUNCTION(CrtFflush, 0x1DD746) {
    cpu.eax = 0;
    ret();
}

// long ftell(FILE* f): the position, or -1.
GUEST_FUNCTION(CrtFtell, 0x1DD5A5) {
    cpu.eax = seek(*this, stack_arg32(0), 0, 1, gva::CrtFtell);
    ret();
}
