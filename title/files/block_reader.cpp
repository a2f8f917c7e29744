// The loader's reads: element size x count bytes of a LoaderFile into a caller's buffer, either
// straight from the disc into the buffer or through the file's one-block cache in 32 KB blocks.
// System reads complete through FileReadDone during the issuing thread's alertable waits; the
// read in flight always belongs to the head of the request queue.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/file_requests.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace guest {
namespace {
// read time += now - start tick
void add_read_time(Routine& rt, GuestVa entry) {
    rt.call(gva::SysGetTickCount, entry);
    store32(kReadTime, load32(kReadTime) + (cpu.eax - load32(kReadStart)));
}

// Clamps the position of a read to the size and flags the end of the file.
void note_end_of_file(GuestVa f) {
    if (load32(f + kFilePosition) >= load32(f + kFileLength)) {
        store32(f + kFilePosition, load32(f + kFileLength));
        store32(f + kFileFlags, load32(f + kFileFlags) | kFileAtEnd);
    }
}

// Copies n bytes of the cache at the block offset to the fill address.
void copy_from_cache(Routine& rt, GuestVa f, uint32_t n, GuestVa entry) {
    push32(n);
    push32(f + kFileCache + load32(f + kFileBlockOffset));
    push32(load32(f + kFileReadCursor));
    rt.call(gva::CrtMemcpy, entry);
    pop_args(12);
}

// The system read of length bytes at the overlapped record's offset into buffer, completed by
// FileReadDone. Answers the system's acceptance.
uint32_t issue_read(Routine& rt, GuestVa f, GuestVa buffer, uint32_t length, GuestVa entry) {
    push32(gva::FileReadDone);
    push32(f + kFileOverlapped);
    push32(length);
    push32(buffer);
    push32(load32(f + kFileHandle));
    rt.call(gva::SysReadFileEx, entry);
    return cpu.eax;
}
}  // namespace
}  // namespace guest

// StartFileRead(buffer, elementSize, elementCount, file): 0 when the read finished at once (at
// the end of the file, from the cache, or refused), 1 while a system read is pending.
GUEST_FUNCTION(StartFileRead, 0x07AD2B) {
    frame_enter();
    const GuestVa f = arg32(3);
    if ((load32(f + kFileFlags) & kFileAtEnd) != 0) {
        store32(f + kFileDelivered, 0);
        store32(f + kFileTransferred, 0);
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    store32(kReadCount, load32(kReadCount) + 1);
    call(gva::SysGetTickCount, gva::StartFileRead);
    store32(kReadStart, cpu.eax);
    store32(f + kFileRequested, arg32(1) * arg32(2));
    store32(f + kFileDelivered, 0);
    store32(f + kFileReadCursor, arg32(0));
    store32(f + kFileDestination, load32(f + kFileReadCursor));
    if ((load32(f + kFileFlags) & kFileDirect) != 0 && load32(f + kFilePosition) % kSectorBytes == 0 &&
        load32(f + kFileRequested) % kSectorBytes == 0 && (arg32(0) & 3) == 0) {
        store16(f + kFileReadMode, load16(f + kFileReadMode) | 1);
        store32(f + kFileBlockOffset, 0xFFFFFFFFu);
        store32(f + kFileCachedBlock, 0xFFFFFFFFu);  // the cache is given up
        store32(f + kFileOverlapped + kOverlappedOffset, load32(f + kFilePosition));
        if (guest::issue_read(*this, f, arg32(0), load32(f + kFileRequested), gva::StartFileRead) != 0) {
            cpu.eax = 1;
        } else {
            store32(f + kFileTransferred, 0);
            store32(kLoaderError, 1);
            cpu.eax = 0;
        }
    } else {
        store32(f + kFileBlockIndex, load32(f + kFilePosition) / kBlockBytes);
        store32(f + kFileBlockOffset, load32(f + kFilePosition) % kBlockBytes);
        store16(f + kFileReadMode, load16(f + kFileReadMode) & ~1u);
        store32(f + kFileOverlapped + kOverlappedOffsetHigh, 0);
        store32(f + kFileOverlapped + kOverlappedEvent, 0);
        push32(f);
        call(gva::ContinueBlockRead, gva::StartFileRead);
        pop_args(4);
    }
    frame_leave();
    ret();
}

// ContinueBlockRead(file): serves what the cached block holds, then asks for the next block.
// 0 when the read is finished (served whole, stopped, or the next block refused), 1 while a
// block read is pending.
GUEST_FUNCTION(ContinueBlockRead, 0x07AEE5) {
    frame_enter(8);
    const GuestVa f = arg32(0), remaining = cpu.ebp - 4, available = cpu.ebp - 8;
    if (load32(f + kFileReadCursor) == 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    if (load32(f + kFileCachedBlock) != 0xFFFFFFFFu && load32(f + kFileCachedBlock) == load32(f + kFileBlockIndex)) {
        store32(remaining, load32(f + kFileRequested) - load32(f + kFileDelivered));
        store32(available, load32(f + kFileBlockValid) - load32(f + kFileBlockOffset));
        // The size word caps what is served: a copy of an archive entry shares its blocks with
        // the data that follows the entry.
        const uint32_t left = load32(f + kFilePosition) < load32(f + kFileLength)
                                  ? load32(f + kFileLength) - load32(f + kFilePosition)
                                  : 0;
        if (load32(available) > left) {
            // Only what the size word leaves is served, and the read ends with it.
            store32(available, left);
            if (load_s32(remaining) > load_s32(available)) store32(remaining, load32(available));
        }
        if (load_s32(remaining) <= load_s32(available)) {
            guest::copy_from_cache(*this, f, load32(remaining), gva::ContinueBlockRead);
            store32(f + kFileDelivered, load32(f + kFileDelivered) + load32(remaining));
            store32(f + kFilePosition, load32(f + kFilePosition) + load32(remaining));
            guest::note_end_of_file(f);
            store32(f + kFileTransferred, load32(f + kFileDelivered));
            guest::add_read_time(*this, gva::ContinueBlockRead);
            cpu.eax = 0;
            frame_leave();
            ret();
            return;
        }
        guest::copy_from_cache(*this, f, load32(available), gva::ContinueBlockRead);
        store32(f + kFileReadCursor, load32(f + kFileReadCursor) + load32(available));
        store32(f + kFilePosition, load32(f + kFilePosition) + load32(available));
        store32(f + kFileDelivered, load32(f + kFileDelivered) + load32(available));
        guest::note_end_of_file(f);
        store32(f + kFileBlockIndex, load32(f + kFileBlockIndex) + 1);
        store32(f + kFileBlockOffset, 0);
    }
    // The next block, its length cut at the end of the file (a start beyond the end compares
    // as a huge unsigned length and asks for a whole block) and rounded up to whole sectors.
    const uint32_t block_start = load32(f + kFileBlockIndex) * kBlockBytes;
    uint32_t length = load32(f + kFileLength) - block_start;
    if (length > kBlockBytes) length = kBlockBytes;
    store16(f + kFileRoundUp, 0);
    if (length % kSectorBytes != 0) {
        store16(f + kFileRoundUp, static_cast<uint16_t>(kSectorBytes - length % kSectorBytes));
        length += load16(f + kFileRoundUp);
    }
    store32(f + kFileOverlapped + kOverlappedOffset, block_start);
    if (guest::issue_read(*this, f, f + kFileCache, length, gva::ContinueBlockRead) != 0) {
        cpu.eax = 1;
    } else {
        // Refused, as the system refuses the block beyond the end of the file: the read ends
        // with what it delivered. (The title's code reports 0 bytes transferred here, so a read
        // asking past the end would seem to have read nothing.)
        store32(f + kFileTransferred, load32(f + kFileDelivered));
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// FileReadDone(errorCode, bytesTransferred, overlapped): the completion routine of every loader
// read; pops its three arguments. A completion that finds no request at the head (the group was
// flushed while the read was in flight) is dropped.
GUEST_FUNCTION(FileReadDone, 0x07B223) {
    frame_enter(8);
    const GuestVa request = cpu.ebp - 4, file = cpu.ebp - 8;
    call(gva::GetQueueHead, gva::FileReadDone);
    store32(request, cpu.eax);
    if (load32(request) == 0) {
        frame_leave();
        ret(12);
        return;
    }
    store32(file, load32(load32(request) + kReqFile));
    const GuestVa f = load32(file), r = load32(request);
    bool complete = true;
    if (load32(f + kFileReadCursor) == 0) {
        // Stopped: the request completes with nothing more copied.
        push32(r);
        call(gva::RemoveQueuedRequest, gva::FileReadDone);
        pop_args(4);
        guest::finish_request(*this, r, gva::FileReadDone);
        frame_leave();
        ret(12);
        return;
    }
    if (arg32(0) != 0 || arg32(1) == 0) {
        // A disc read error stops the loader; the block is asked for again.
        store32(f + kFileTransferred, 0);
        store32(kLoaderError, 1);
        push32(f);
        call(gva::ContinueBlockRead, gva::FileReadDone);
        pop_args(4);
        if (cpu.eax == 0) guest::add_read_time(*this, gva::FileReadDone);
        frame_leave();
        ret(12);
        return;
    }
    if ((load16(f + kFileReadMode) & 1) != 0) {
        store32(f + kFileDelivered, arg32(1));
        store32(f + kFileTransferred, load32(f + kFileDelivered));
        store32(f + kFilePosition, load32(f + kFilePosition) + arg32(1));
        guest::note_end_of_file(f);
    } else if ((load32(f + kFileFlags) & kFileAtEnd) == 0 && load32(f + kFileDelivered) != load32(f + kFileRequested)) {
        store32(f + kFileBlockValid, arg32(1));
        store32(f + kFileCachedBlock, load32(f + kFileBlockIndex));
        store16(f + kFileRoundUp, 0);
        push32(f);
        call(gva::ContinueBlockRead, gva::FileReadDone);
        pop_args(4);
        complete = cpu.eax == 0;
    }
    if (complete) {
        store32(r + kReqTransferred, load32(f + kFileDelivered));
        call(gva::PopQueueHead, gva::FileReadDone);
        guest::finish_request(*this, r, gva::FileReadDone);
        guest::add_read_time(*this, gva::FileReadDone);
    }
    frame_leave();
    ret(12);
}

GUEST_FUNCTION(GetFileBytesDone, 0x07B120) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kFileDelivered);
    frame_leave();
    ret();
}

// StopFileRead(file): no further bytes are delivered; a read in flight still completes.
GUEST_FUNCTION(StopFileRead, 0x07B14C) {
    frame_enter();
    store32(arg32(0) + kFileReadCursor, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ResetReadStats, 0x07B4C3) {
    frame_enter();
    store32(kReadCount, 0);
    store32(kReadTime, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ResetReadStatsIfAny, 0x07B4DC) {
    frame_enter();
    if (load32(kReadCount) != 0) {
        store32(kReadCount, 0);
        store32(kReadTime, 0);
    }
    frame_leave();
    ret();
}
