#pragma once
// Every routine of the console's system-services library that the title calls, by its guest
// address. Title code and tests include this header and call through gva::Name; the routines
// themselves are defined in this folder. Binding a synthetic address to a real one changes its
// line here and the routine's declaration. The fiber routines (0x1D009A, 0x1D0126, 0x1D0139,
// 0x1D017F) are served by the host's fiber hooks and named there.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/kernel_exports.h"

// At the title's own addresses.
GUEST_EXTERN(SysSleep, 0x1CE9E9)  // sleep (milliseconds, alertable flag)
GUEST_EXTERN(SysLaunchQuery, 0x1CFE7A)  // launch query (type word, 3,072-byte buffer)
GUEST_EXTERN(SysLaunch, 0x1CFF42)  // launch (path, data)

// No piece of the title gives these an address: they sit in the runtime's synthetic range.
GUEST_EXTERN(SysGetTickCount, 0xFE100400)  // tick count
GUEST_EXTERN(SysGetProcessHeap, 0xFE100404)  // process heap getter
GUEST_EXTERN(SysHeapAlloc, 0xFE100408)  // heap allocate
GUEST_EXTERN(SysHeapReAlloc, 0xFE10040C)  // heap reallocate
GUEST_EXTERN(SysHeapFree, 0xFE100410)  // heap free
GUEST_EXTERN(SysGlobalMemoryStatus, 0xFE100414)  // memory status
GUEST_EXTERN(SysOutputDebugString, 0xFE100418)  // debug output
GUEST_EXTERN(SysCreateFile, 0xFE10041C)  // file create or open
GUEST_EXTERN(SysReadFile, 0xFE100420)  // synchronous read
GUEST_EXTERN(SysReadFileEx, 0xFE100424)  // read with a completion routine
GUEST_EXTERN(SysWriteFileEx, 0xFE100428)  // write with a completion routine
GUEST_EXTERN(SysGetOverlappedResult, 0xFE10042C)  // overlapped result
GUEST_EXTERN(SysSetFilePointer, 0xFE100430)  // file pointer
GUEST_EXTERN(SysSetEndOfFile, 0xFE100434)  // end of file
GUEST_EXTERN(SysGetFileSize, 0xFE100438)  // file size
GUEST_EXTERN(SysCloseHandle, 0xFE10043C)  // handle close
GUEST_EXTERN(SysDeleteFile, 0xFE100440)  // delete
GUEST_EXTERN(SysFindFirstFile, 0xFE100444)  // find-first file
GUEST_EXTERN(SysGetLastError, 0xFE100448)  // last error
GUEST_EXTERN(SysCreateEvent, 0xFE10044C)  // event create
GUEST_EXTERN(SysResetEvent, 0xFE100450)  // event reset
GUEST_EXTERN(SysWaitForMultipleObjects, 0xFE100454)  // wait for multiple objects
GUEST_EXTERN(SysFindFirstSaveGame, 0xFE100458)  // save search first
GUEST_EXTERN(SysFindNextSaveGame, 0xFE10045C)  // save search next
GUEST_EXTERN(SysFindSaveGameClose, 0xFE100460)  // save search close
GUEST_EXTERN(SysCreateSaveGame, 0xFE100464)  // create save
GUEST_EXTERN(SysSignatureBegin, 0xFE100468)  // save signature begin
GUEST_EXTERN(SysSignatureAdd, 0xFE10046C)  // save signature add data
GUEST_EXTERN(SysSignatureEnd, 0xFE100470)  // save signature finish (20 bytes)
GUEST_EXTERN(SysGetDiskFreeSpace, 0xFE100474)  // free space
GUEST_EXTERN(SysGetAllocationUnitSize, 0xFE100478)  // allocation-unit size
GUEST_EXTERN(SysGetMemoryUnitName, 0xFE10047C)  // memory-unit name
GUEST_EXTERN(SysGetAudioFlags, 0xFE100480)  // audio flags
GUEST_EXTERN(SysGetVideoStandard, 0xFE100484)  // video standard
GUEST_EXTERN(SysGetVideoFlags, 0xFE100488)  // video flags
GUEST_EXTERN(SysStrCopy, 0xFE10048C)  // the library's string copy
GUEST_EXTERN(SysStrAppend, 0xFE100490)  // the library's string append
GUEST_EXTERN(SysStrFormat, 0xFE100494)  // the library's formatted print
GUEST_EXTERN(SysFileIoApc, 0xFE100498)  // the library's APC that runs a file completion routine
GUEST_EXTERN(SysFindClose, 0xFE10049C)  // find close
GUEST_EXTERN(SysGetLanguage, 0xFE1004A0)  // console language

// ---- For the rest of the title, the host and the tests -------------------------------------------
// The title's word that holds the process heap handle, and the handle the C run-time's start-up
// puts there.
inline constexpr GuestVa kProcessHeapWordVa = 0x3F723C;
inline constexpr uint32_t kProcessHeapHandle = 0x00480001;

// The fiber routines. Their guest addresses belong to the host's fiber hooks
// (host/core/fibers.cpp), which run them under their WrappedRoutine slots; the main thread's
// start installs them there.
//
// A fiber is a 16-byte record from the guest heap: the saved esp, the start routine, the
// parameter and the base of the fiber's own stack (0 for a converted thread). The thread's
// current fiber is the word the hooks read (guest_current_fiber_slot).
inline constexpr uint32_t kSysFiberSavedEsp = 0, kSysFiberStart = 4, kSysFiberParam = 8, kSysFiberStack = 12;
inline constexpr uint32_t kSysFiberRecordSize = 16;
// The stack of a fiber created with stack size 0.
inline constexpr uint32_t kSysFiberDefaultStack = 0x4000;

namespace guest::system {
// Puts the five fiber routines under the hooks' slots.
void fibers_install();
// The routines (stdcall, called by the hooks on the guest stack they were called with).
void convert_thread_to_fiber();  // (parameter): the thread's fiber record
void create_fiber();             // (stack size, start routine, parameter): a record or 0
void delete_fiber();             // (fiber)
void switch_to_fiber();          // (fiber)
void fiber_startup();            // runs the current fiber's start routine with its parameter

// Reads or writes (NtReadFile / NtWriteFile ordinal) n bytes synchronously, at the start of
// the file or at its current position; the bytes moved, or -1. The C run-time's streams write
// through it.
int64_t transfer(KernelExport ordinal, uint32_t handle, GuestVa buffer, uint32_t n, bool at_start, GuestVa from);

// The save-signature key of a setting's text: 2 to 128 hexadecimal digits, two to a byte. True
// with the bytes in key (the rest of its 64 bytes zero); false, with key unchanged, for any
// other text.
inline constexpr uint32_t kSignatureKeyBytes = 64;
bool parse_signature_key(const char* text, uint8_t key[kSignatureKeyBytes]);
}  // namespace guest::system
