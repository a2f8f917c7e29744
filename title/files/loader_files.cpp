// Files opened by the loader: the existence test, open, close, seek and the position and
// end-of-file queries of a LoaderFile.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/file_names.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
// The existence test's path buffer.
constexpr uint32_t kExistsPath = 48;
// The system library's find-data record.
constexpr uint32_t kFindData = 320;
constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;
// Create-file words: reading (overlapped, no buffering, sequential scan), and writing.
constexpr uint32_t kGenericRead = 0x80000000u, kOpenExisting = 3, kReadFlags = 0x68000000u;
constexpr uint32_t kGenericWrite = 0x40000000u, kCreateAlways = 2;
}  // namespace

namespace guest {
namespace {
bool mode_has(Routine& rt, uint8_t c, GuestVa entry) {
    if (arg32(1) == 0) return false;
    push32(c);
    push32(arg32(1));
    rt.call(gva::CrtStrchr, entry);
    pop_args(8);
    return cpu.eax != 0;
}
}  // namespace
}  // namespace guest

// FileExistsNow(name): 1 when the normalised name is found, else 0. A normalised name longer
// than the 48-byte path buffer is not found (refused, never cut).
GUEST_FUNCTION(FileExistsNow, 0x07AA6F) {
    frame_enter(kFileNameWork + kExistsPath + kFindData);
    const GuestVa work = cpu.ebp - kFileNameWork, path = work - kExistsPath, find = path - kFindData;
    cpu.eax = 0;
    if (guest::normalise_file_name(*this, work, arg32(0), gva::FileExistsNow) != 0) {
        push32(work);
        call(gva::CrtStrlen, gva::FileExistsNow);
        pop_args(4);
        if (cpu.eax < kExistsPath) {
            push32(work);
            push32(path);
            call(gva::CrtStrcpy, gva::FileExistsNow);
            pop_args(8);
            push32(find);
            push32(path);
            call(gva::SysFindFirstFile, gva::FileExistsNow);
            if (cpu.eax == kInvalidHandle) {
                cpu.eax = 0;
            } else {
                push32(cpu.eax);
                call(gva::SysCloseHandle, gva::FileExistsNow);
                cpu.eax = 1;
            }
        } else {
            cpu.eax = 0;
        }
    }
    frame_leave();
    ret();
}

// OpenLoaderFile(name, mode): a LoaderFile open on the named file, for writing (created empty)
// when the mode holds "w", else for overlapped reading; "u" allows direct reads. 0 when no
// record is free, the name does not fit or the system refuses; no record or handle is kept then.
GUEST_FUNCTION(OpenLoaderFile, 0x07AAE4) {
    frame_enter(kFileNameWork + 4);
    const GuestVa path = cpu.ebp - kFileNameWork, file = path - 4;
    auto fail = [&] {
        push32(load32(file));
        call(gva::FreeLoaderFile, gva::OpenLoaderFile);
        pop_args(4);
        cpu.eax = 0;
        frame_leave();
        ret();
    };
    call(gva::TakeLoaderFile, gva::OpenLoaderFile);
    store32(file, cpu.eax);
    if (load32(file) == 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    if (guest::normalise_file_name(*this, path, arg32(0), gva::OpenLoaderFile) == 0) return fail();
    push32(0);
    if (guest::mode_has(*this, 'w', gva::OpenLoaderFile)) {
        push32(0);
        push32(kCreateAlways);
        push32(0);
        push32(0);
        push32(kGenericWrite);
    } else {
        push32(kReadFlags);
        push32(kOpenExisting);
        push32(0);
        push32(0);
        push32(kGenericRead);
    }
    push32(path);
    call(gva::SysCreateFile, gva::OpenLoaderFile);
    const GuestVa f = load32(file);
    store32(f + kFileHandle, cpu.eax);
    if (load32(f + kFileHandle) == kInvalidHandle) return fail();
    store32(f + kFileFlags, (load32(f + kFileFlags) | kFileOpen | kFileHandleOpen) & ~kFileOpenCleared);
    if (guest::mode_has(*this, 'u', gva::OpenLoaderFile))
        store32(f + kFileFlags, load32(f + kFileFlags) | kFileDirect);
    else
        store32(f + kFileFlags, load32(f + kFileFlags) & ~kFileDirect);
    store32(f + kFileBlockValid, 0);
    store32(f + kFileTransferred, 0);
    store32(f + kFileCachedBlock, 0xFFFFFFFFu);
    store32(f + kFilePosition, 0);
    push32(0);
    push32(load32(f + kFileHandle));
    call(gva::SysGetFileSize, gva::OpenLoaderFile);
    store32(load32(file) + kFileLength, cpu.eax);
    cpu.eax = load32(file);
    frame_leave();
    ret();
}

// CloseLoaderFile(file): closes the handle and frees the record of an open file; a record
// without an open handle is left alone.
GUEST_FUNCTION(CloseLoaderFile, 0x07ACE6) {
    frame_enter();
    if ((load32(arg32(0) + kFileFlags) & (kFileOpen | kFileHandleOpen)) == (kFileOpen | kFileHandleOpen)) {
        push32(load32(arg32(0) + kFileHandle));
        call(gva::SysCloseHandle, gva::CloseLoaderFile);
        store32(arg32(0) + kFileFlags, load32(arg32(0) + kFileFlags) & ~kFileHandleOpen);
        push32(arg32(0));
        call(gva::FreeLoaderFile, gva::CloseLoaderFile);
        pop_args(4);
    }
    frame_leave();
    ret();
}

// SeekLoaderFile(file, offset, origin): origin 0 from the start, 1 from the position, 2 back
// from the end; other origins keep the position. The result is clamped to 0..size, and the
// end-of-file flag tells whether it reached the size. Answers 1.
GUEST_FUNCTION(SeekLoaderFile, 0x07B16C) {
    frame_enter();
    const GuestVa f = arg32(0);
    switch (load16(arg_addr(2))) {
        case 0: store32(f + kFilePosition, arg32(1)); break;
        case 1: store32(f + kFilePosition, load32(f + kFilePosition) + arg32(1)); break;
        case 2: store32(f + kFilePosition, load32(f + kFileLength) - arg32(1)); break;
        default: break;
    }
    store32(f + kFileFlags, load32(f + kFileFlags) & ~kFileAtEnd);
    if (load_s32(f + kFilePosition) < 0) {
        store32(f + kFilePosition, 0);
    } else if (load32(f + kFilePosition) >= load32(f + kFileLength)) {
        store32(f + kFilePosition, load32(f + kFileLength));
        store32(f + kFileFlags, load32(f + kFileFlags) | kFileAtEnd);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetFilePosition, 0x07B208) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kFilePosition);
    frame_leave();
    ret();
}

GUEST_FUNCTION(IsFileAtEnd, 0x07B213) {
    frame_enter();
    cpu.eax = (load32(arg32(0) + kFileFlags) >> 3) & 1;
    frame_leave();
    ret();
}
