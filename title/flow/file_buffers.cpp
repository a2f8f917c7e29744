// The whole-file loader: a file read in one request into one buffer, which is state object B's
// large block while that block is free and big enough (so big files need no heap block of their
// own) and a title-heap block otherwise. The read is asynchronous: the calling task waits a
// frame at a time until the loader's completion has run, so the other tasks go on meanwhile.
// Only one such read is in flight; a second one fails at once.
#include <cstdint>

#include "host/core/translated.h"
#include "title/files/loader_names.h"
#include "title/files/table_calls.h"
#include "title/flow/file_names.h"
#include "title/state/replay_names.h"

using namespace titlefiles;

namespace guest {
namespace {
constexpr uint32_t kAllocKind = 6, kAllocLine = 194;
constexpr uint32_t kNoLength = 0xFFFFFFFFu;
constexpr uint32_t kQueueArgument = 0;
}  // namespace
}  // namespace guest

// () -> 1 after taking the read flag, 0 when a read holds it.
GUEST_FUNCTION(LoaderBusyTryTake, 0x075030) {
    cpu.eax = 0;
    if (load32(kBusyFlag) == 0) {
        store32(kBusyFlag, 1);
        cpu.eax = 1;
    }
    ret();
}

GUEST_FUNCTION(LoaderBusyClear, 0x075051) {
    store32(kBusyFlag, 0);
    ret();
}

// (count): the loader's completion of the read, with the bytes it transferred.
GUEST_FUNCTION(LoaderReadDone, 0x075060) {
    store32(kReadCount, stack_arg32(0));
    store32(kBusyFlag, 0);
    ret();
}

GUEST_FUNCTION(LoaderBusyGet, 0x075077) {
    cpu.eax = load32(kBusyFlag);
    ret();
}

// (buffer, size, count, handleRef) -> 1 when size x count bytes arrived, else 0. Waits a frame
// at a time while the read is in flight.
GUEST_FUNCTION(LoaderReadWait, 0x074F85) {
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4;
    if (call_cdecl(*this, gva::LoaderBusyTryTake, gva::LoaderReadWait) == 0) return answer(0);
    store32(kReadRequest, call_cdecl(*this, gva::QueueRead, gva::LoaderReadWait,
                                    {arg32(0), arg32(1), arg32(2), load32(arg32(3)), kQueueArgument,
                                     gva::LoaderReadDone, 0}));
    if (load32(kReadRequest) == 0) {
        call_cdecl(*this, gva::LoaderBusyClear, gva::LoaderReadWait);
        return answer(0);
    }
    while (call_cdecl(*this, gva::LoaderBusyGet, gva::LoaderReadWait) != 0) call_cdecl(*this, gva::TaskWait, gva::LoaderReadWait, {1});
    store32(result, arg32(1) * arg32(2) == load32(kReadCount) ? 1 : 0);
    call_cdecl(*this, gva::ReleaseRequest, gva::LoaderReadWait, {load32(kReadRequest)});
    store32(kReadRequest, 0);
    store32(kReadCount, kNoLength);
    answer(load32(result));
}

// (size) -> state object B's block, lent, when it exists, is free and holds size bytes;
// otherwise a title-heap block, or 0. The block is lent only while it exists: a zero-length
// file would otherwise mark a missing block lent, and nothing would ever give it back.
GUEST_FUNCTION(AllocFileBuffer, 0x074F12) {
    frame_enter(4);
    const GuestVa buffer = cpu.ebp - 4;
    store32(buffer, 0);
    if (call_cdecl(*this, gva::StateBBlockCapacity, gva::AllocFileBuffer) >= arg32(0) &&
        call_cdecl(*this, gva::StateBGetWord0, gva::AllocFileBuffer) == 0 &&
        call_cdecl(*this, gva::StateBGetBlock, gva::AllocFileBuffer) != 0) {
        call_cdecl(*this, gva::StateBSetWord0, gva::AllocFileBuffer, {1});
        if (call_cdecl(*this, gva::StateBGetWord0, gva::AllocFileBuffer) == 1)
            store32(buffer, call_cdecl(*this, gva::StateBGetBlock, gva::AllocFileBuffer));
    }
    if (load32(buffer) == 0)
        store32(buffer, call_cdecl(*this, gva::TitleAlloc, gva::AllocFileBuffer, {0, arg32(0), kAllocKind, 0, 0, kAllocLine}));
    answer(load32(buffer));
}

// (buffer): the lent block goes back to state object B, which is reset because what it held is
// gone; the block while not lent is left alone; any other buffer is freed.
GUEST_FUNCTION(FreeFileBuffer, 0x074E02) {
    frame_enter();
    if (arg32(0) == call_cdecl(*this, gva::StateBGetBlock, gva::FreeFileBuffer)) {
        if (call_cdecl(*this, gva::StateBGetWord0, gva::FreeFileBuffer) == 1) {
            call_cdecl(*this, gva::StateBReset, gva::FreeFileBuffer);
            call_cdecl(*this, gva::StateBSetWord0, gva::FreeFileBuffer, {0});
        }
    } else {
        call_cdecl(*this, gva::TitleFree, gva::FreeFileBuffer, {arg32(0)});
    }
    frame_leave();
    ret();
}

// (name, sizeOut, handleRef) -> the whole file in a buffer, or 0. *sizeOut keeps the length
// learnt before a later step failed.
GUEST_FUNCTION(LoadWholeFile, 0x074E3F) {
    frame_enter(8);
    const GuestVa buffer = cpu.ebp - 4, result = cpu.ebp - 8;
    store32(result, 0);
    if (call_cdecl(*this, gva::LoaderOpenStream, gva::LoadWholeFile, {arg32(0), kWholeFileMode, arg32(2)}) == 0)
        return answer(0);
    if (call_cdecl(*this, gva::LoaderSeekStream, gva::LoadWholeFile, {arg32(2), 0, 2}) == 0) {
        store32(arg32(1), call_cdecl(*this, gva::LoaderTellStream, gva::LoadWholeFile, {arg32(2)}));
        if (load32(arg32(1)) != kNoLength &&
            call_cdecl(*this, gva::LoaderSeekStream, gva::LoadWholeFile, {arg32(2), 0, 0}) == 0) {
            store32(buffer, call_cdecl(*this, gva::AllocFileBuffer, gva::LoadWholeFile, {load32(arg32(1))}));
            if (load32(buffer) != 0) {
                if (call_cdecl(*this, gva::LoaderReadWait, gva::LoadWholeFile,
                              {load32(buffer), load32(arg32(1)), 1, arg32(2)}) == 1)
                    store32(result, load32(buffer));
                else
                    call_cdecl(*this, gva::FreeFileBuffer, gva::LoadWholeFile, {load32(buffer)});
            }
        }
    }
    call_cdecl(*this, gva::LoaderCloseStream, gva::LoadWholeFile, {arg32(2)});
    answer(load32(result));
}

// (name, sizeOut) -> the whole file in a buffer the caller gives back with ReleaseFileBuffer,
// or 0. The load holds one open-file record while it runs.
GUEST_FUNCTION(LoadFileBuffer, 0x075555) {
    frame_enter(8);
    const GuestVa file = cpu.ebp - 4, buffer = cpu.ebp - 8;
    store32(file, call_cdecl(*this, gva::TitleFileTake, gva::LoadFileBuffer));
    if (load32(file) == 0) return answer(0);
    store32(buffer, call_cdecl(*this, gva::LoadWholeFile, gva::LoadFileBuffer, {arg32(0), arg32(1), load32(file) + kFileHandle}));
    call_cdecl(*this, gva::TitleFileRelease, gva::LoadFileBuffer, {load32(file)});
    answer(load32(buffer));
}

// (buffer).
GUEST_FUNCTION(ReleaseFileBuffer, 0x07559D) {
    frame_enter();
    call_cdecl(*this, gva::FreeFileBuffer, gva::ReleaseFileBuffer, {arg32(0)});
    frame_leave();
    ret();
}
