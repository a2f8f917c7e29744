// The movie reader: the movie list of an AVI file streamed through the file loader into one
// buffer used as a ring of records, one record per element of the list, handed out in file
// order; sound bytes are copied into the sound ring as their records are scanned, pictures are
// decoded in place. Only one asynchronous read is in flight (its request at 0x33E188); reads
// after the first are whole 2 KB sectors through the 64 KB auxiliary buffer, but for the bytes
// after the file's last whole sector, which a read of their own brings once nothing else is left;
// the first read goes straight into the buffer.
//
// The file is outside data, so the parse keeps every element inside its record and every record
// inside the buffer and the data that has arrived: an element whose size runs past its record,
// or a record that could never fit the buffer, ends the movie list there as though its last
// picture had been parsed (the total becomes the count parsed). So does the end of the file once
// its last block has arrived, after every complete record has been scanned. A record is scanned
// once, and only with a free record for its successor.
#include <cstdio>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/loader_names.h"
#include "title/files/table_calls.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
constexpr uint32_t kSector = 0x800;           // reads are whole sectors; the last 2 KB is the wrap margin
constexpr uint32_t kFirstReadMargin = 0x2000; // the first read leaves 8 KB of the buffer
constexpr uint32_t kElementHeader = 8;        // fourcc and size
constexpr uint32_t kListHeader = 12;          // and a list's type
constexpr uint32_t kReadPriority = 10;
constexpr uint32_t kNoRequest = 0xFFFFFFFFu;  // the blocking read's answer without a request
}  // namespace

namespace guest {
namespace {
// The element size + 8 rounded up to even, as a record length; past 32 bits it stays all ones,
// which no buffer holds.
uint32_t record_length(uint32_t size) {
    const uint64_t n = uint64_t{size} + (size & 1) + kElementHeader;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// A record must fit the buffer below its last 2 KB together with the header after it.
bool record_fits(GuestVa reader, uint32_t length) {
    return int64_t{length} + kElementHeader < int64_t{load32(reader + kReaderSize)} - kSector;
}

// Every picture the movie list holds has been parsed (or the list was ended early).
bool list_ended(GuestVa reader) { return load32(reader + kReaderPictures) >= load32(reader + kReaderTotalPictures); }

// No read is in flight or waits to be accounted, and none will be made: every byte of the file
// has been read.
bool file_drained(GuestVa reader) {
    return load32(reader + kReaderPending) == 0 && load32(kReaderRequest) == 0 &&
           int64_t{load32(reader + kReaderFileSize)} - load32(reader + kReaderPosition) <= 0;
}

// Ends the movie list at the pictures parsed so far; a damaged list says why.
void end_list(GuestVa reader, const char* why, uint32_t buffer_offset) {
    store32(reader + kReaderTotalPictures, load32(reader + kReaderPictures));
    if (why != nullptr) {
        std::fprintf(stderr, "  [MOVIE] %s (buffer offset 0x%X): the movie list ends after picture %u\n", why,
                     buffer_offset, load32(reader + kReaderPictures));
        std::fflush(stderr);
    }
}
}  // namespace
}  // namespace guest

// AviReaderSetFrameCount(total pictures)
GUEST_FUNCTION(AviReaderSetFrameCount, 0x086550) {
    store32(cpu.ecx + kReaderTotalPictures, stack_arg32(0));
    ret(4);
}

// AviReaderPollRead(): yields once; 1 when no read is outstanding, the finished one handed back.
GUEST_FUNCTION(AviReaderPollRead, 0x086570) {
    constexpr GuestVa self = gva::AviReaderPollRead;
    call_stdcall(*this, gva::SysSleep, self, {0, 1});
    uint32_t done = 1;
    if (load32(kReaderRequest) != 0)
        done = call_slot(*this, kReaderFuncs, loader::kFnIsDone, self, {load32(kReaderRequest)});
    if (done != 0 && load32(kReaderRequest) != 0) {
        call_slot(*this, kReaderFuncs, loader::kFnRelease, self, {load32(kReaderRequest)});
        store32(kReaderRequest, 0);
    }
    cpu.eax = done;
    ret();
}

// AviReaderWaitRead(): drives the loader until the outstanding read is done. After a failed file
// operation (the loader's error word) the read never finishes: it is cancelled and handed back,
// and the wait ends.
GUEST_FUNCTION(AviReaderWaitRead, 0x0865E5) {
    constexpr GuestVa self = gva::AviReaderWaitRead;
    const GuestVa reader = cpu.ecx;
    while ((call_thiscall(*this, gva::AviReaderPollRead, reader, self) & 0xFF) == 0) {
        if (call_cdecl(*this, gva::GetFileLoaderWord, self) != 0) {
            call_slot(*this, kReaderFuncs, loader::kFnCancel, self, {load32(kReaderRequest)});
            call_slot(*this, kReaderFuncs, loader::kFnRelease, self, {load32(kReaderRequest)});
            store32(kReaderRequest, 0);
            break;
        }
        call_stdcall(*this, gva::SysSleep, self, {0, 1});
        call_cdecl(*this, gva::RunFileRequests, self);
    }
    ret();
}

// AviReaderConstruct(): an empty ring, no buffers and no records; the reader's file-function
// table filled with the loader's plain files, no read outstanding. The reader.
GUEST_FUNCTION(AviReaderConstruct, 0x08660F) {
    const GuestVa reader = cpu.ecx;
    for (uint32_t f : {kRingData, kRingCapacity, kRingWrite, kRingRead}) store32(reader + kReaderRing + f, 0);
    for (uint32_t f : {kReaderBuffer, kReaderBufferAlloc, kReaderAux, kReaderAuxAlloc, kReaderFill, kReaderConsume,
                       kReaderSize, kReaderDirectRead, kReaderSpare, kReaderHead, kReaderRecords, kReaderFree})
        store32(reader + f, 0);
    call_cdecl(*this, gva::FillFileFuncTable, gva::AviReaderConstruct, {1, kReaderFuncs});
    store32(kReaderRequest, 0);
    cpu.eax = reader;
    ret();
}

// AviReaderDestruct(): buffers and records freed without waiting, then the ring's storage.
GUEST_FUNCTION(AviReaderDestruct, 0x0866B8) {
    const GuestVa reader = cpu.ecx;
    call_thiscall(*this, gva::AviReaderReset, reader, gva::AviReaderDestruct, {0});
    call_thiscall(*this, gva::ByteRingDestruct, reader + kReaderRing, gva::AviReaderDestruct);
    ret();
}

// AviReaderReset(wait): after the outstanding read when wait is set, the buffers and records
// freed and their fields cleared; the ring keeps its storage.
GUEST_FUNCTION(AviReaderReset, 0x086705) {
    constexpr GuestVa self = gva::AviReaderReset;
    const GuestVa reader = cpu.ecx;
    if (stack_arg32(0) != 0) call_thiscall(*this, gva::AviReaderWaitRead, reader, self);
    for (uint32_t f : {kReaderBufferAlloc, kReaderAuxAlloc, kReaderRecords})
        call_cdecl(*this, gva::CrtOperatorDelete, self, {load32(reader + f)});
    for (uint32_t f : {kReaderBuffer, kReaderBufferAlloc, kReaderAux, kReaderAuxAlloc, kReaderSize, kReaderConsume,
                       kReaderFill, kReaderDirectRead, kReaderSpare, kReaderHead, kReaderRecords, kReaderFree})
        store32(reader + f, 0);
    ret(4);
}

// AviReaderLastRecord(): the queue's last record, 0 when the queue is empty.
GUEST_FUNCTION(AviReaderLastRecord, 0x0867D8) {
    GuestVa record = load32(cpu.ecx + kReaderHead);
    if (record != 0) {
        while (call_thiscall(*this, gva::AviRecordNext, record, gva::AviReaderLastRecord) != 0)
            record = cpu.eax;
    }
    cpu.eax = record;
    ret();
}

// AviReaderInit(buffer size, has sound): the reader reset, the sound ring's 256 KB when the movie
// has sound, the buffer (the size in whole sectors), the auxiliary buffer and the 256 records,
// all free. 1 when the buffer exists.
GUEST_FUNCTION(AviReaderInit, 0x086810) {
    constexpr GuestVa self = gva::AviReaderInit;
    const GuestVa reader = cpu.ecx;
    call_thiscall(*this, gva::AviReaderReset, reader, self, {0});
    if ((stack_arg32(1) & 0xFF) != 0)
        call_thiscall(*this, gva::ByteRingAllocate, reader + kReaderRing, self, {kSoundRingBytes});
    store32(reader + kReaderSize, stack_arg32(0) & ~(kSector - 1));
    store32(reader + kReaderBufferAlloc, call_cdecl(*this, gva::CrtOperatorNew, self, {load32(reader + kReaderSize) + 32}));
    store32(reader + kReaderAuxAlloc, call_cdecl(*this, gva::CrtOperatorNew, self, {kAuxBytes + 32}));
    store32(reader + kReaderBuffer, (load32(reader + kReaderBufferAlloc) + 31) & ~31u);
    store32(reader + kReaderAux, (load32(reader + kReaderAuxAlloc) + 31) & ~31u);
    store32(reader + kReaderRecords, call_cdecl(*this, gva::CrtOperatorNew, self, {kRecordCount * kRecordBytes}));
    const GuestVa records = load32(reader + kReaderRecords);
    for (uint32_t i = 0; i + 1 < kRecordCount; ++i)
        store32(records + i * kRecordBytes + kRecordNext, records + (i + 1) * kRecordBytes);
    store32(records + (kRecordCount - 1) * kRecordBytes + kRecordNext, 0);
    store32(reader + kReaderFree, records);
    cpu.eax = load32(reader + kReaderBuffer) != 0 ? 1 : 0;
    ret(8);
}

// AviReaderStart(file, movie list offset): the file's size taken, the buffer filled from the
// movie list up to 8 KB before its end with one blocking read (accounted by the next
// ReadAviChunks as it arrived: straight in the buffer, only the bytes the file gave), and the
// first record started at its first element.
GUEST_FUNCTION(AviReaderStart, 0x086928) {
    constexpr GuestVa self = gva::AviReaderStart;
    const GuestVa reader = cpu.ecx, file = stack_arg32(0), offset = stack_arg32(1);
    call_slot(*this, kReaderFuncs, loader::kFnSeek, self, {file, 0, 2});
    store32(reader + kReaderFileSize, call_slot(*this, kReaderFuncs, loader::kFnTell, self, {file}));
    call_slot(*this, kReaderFuncs, loader::kFnSeek, self, {file, 0, 0});
    call_thiscall(*this, gva::AviReaderWaitRead, reader, self);
    store32(reader + kReaderPosition, offset);
    const int32_t first = static_cast<int32_t>((load32(reader + kReaderSize) - kFirstReadMargin) & ~(kSector - 1)) -
                          static_cast<int32_t>(offset);
    store32(reader + kReaderPending, first > 0 ? static_cast<uint32_t>(first) : 0);
    call_slot(*this, kReaderFuncs, loader::kFnSeek, self, {file, offset, 0});
    const uint32_t got = call_slot(*this, kReaderFuncs, loader::kFnRead, self,
                                          {load32(reader + kReaderBuffer), 1, load32(reader + kReaderPending), file});
    if (got == kNoRequest) store32(reader + kReaderPending, 0);
    else if (got < load32(reader + kReaderPending)) store32(reader + kReaderPending, got);
    store32(reader + kReaderDirectRead, 1);

    const GuestVa head = load32(reader + kReaderFree);
    store32(reader + kReaderFree, load32(head + kRecordNext));
    store32(reader + kReaderHead, head);
    store32(head + kRecordNext, 0);
    store32(head + kRecordStart, 0);
    store32(head + kRecordLength,
            guest::record_length(call_cdecl(*this, gva::ReadU32LE, self, {load32(reader + kReaderBuffer) + 4})));
    for (uint32_t f : {kRecordPictureData, kRecordSoundData, kRecordJunkSize, kRecordPictureSize, kRecordSoundSize})
        store32(head + f, 0);
    store32(reader + kReaderPictures, 0);
    store8(reader + kReaderSoundStarted, 0);
    ret(8);
}

// AviReaderFreeSpace(): the bytes the next read may fill behind fill without reaching the
// records in use (or the last 2 KB when the oldest of them starts the buffer). Signed.
GUEST_FUNCTION(AviReaderFreeSpace, 0x086A7D) {
    const GuestVa reader = cpu.ecx;
    const int32_t fill = load_s32(reader + kReaderFill), consume = load_s32(reader + kReaderConsume),
                  size = load_s32(reader + kReaderSize);
    int32_t n;
    if (fill < consume) n = consume - fill - static_cast<int32_t>(kSector);
    else if (consume != 0) n = size - fill;
    else n = size - fill - static_cast<int32_t>(kSector);
    cpu.eax = static_cast<uint32_t>(n);
    ret();
}

// ReadAviChunks(file, most bytes to request): once no read is in flight, accounts the one that
// finished, scans every record it completed (each with the next element's header in the buffer,
// or at the end of the file the record alone) and requests the next block.
GUEST_FUNCTION(ReadAviChunks, 0x086AD4) {
    constexpr GuestVa self = gva::ReadAviChunks;
    const GuestVa reader = cpu.ecx;
    auto field = [reader](uint32_t f) { return load32(reader + f); };
    if ((call_thiscall(*this, gva::AviReaderPollRead, reader, self) & 0xFF) == 0) {
        ret(8);
        return;
    }
    const int64_t size = field(kReaderSize);

    // The record's elements in turn; false at one that does not lie inside the record.
    auto scan = [&](GuestVa d) {
        store32(d + kRecordJunkSize, 0);
        store32(d + kRecordPictureSize, 0);
        store32(d + kRecordSoundSize, 0);
        const uint64_t length = load32(d + kRecordLength);
        uint64_t pos = 0;
        while (pos < length) {
            const GuestVa p = field(kReaderBuffer) + load32(d + kRecordStart) + static_cast<uint32_t>(pos);
            if (pos + kElementHeader > length) return false;
            const uint32_t code = call_cdecl(*this, gva::ReadU32LE, self, {p});
            const uint32_t n = call_cdecl(*this, gva::ReadU32LE, self, {p + 4});
            if (pos + kElementHeader + n > length) return false;
            if (code == kList) {
                if (pos + kListHeader > length) return false;
                pos += kListHeader;
            } else {
                pos += n + kElementHeader;
                if (code == kPictureDc || code == kPictureDb) {
                    store32(d + kRecordPictureData, p + kElementHeader);
                    store32(d + kRecordPictureSize, n);
                    store32(d + kRecordPictureNumber, field(kReaderPictures));
                    store32(reader + kReaderPictures, field(kReaderPictures) + 1);
                } else if (code == kSound) {
                    store32(d + kRecordSoundData, p + kElementHeader);
                    store32(d + kRecordSoundSize, n);
                    store32(d + kRecordSoundPosition, field(kReaderSoundBytes));
                    store32(reader + kReaderSoundBytes, field(kReaderSoundBytes) + n);
                    call_thiscall(*this, gva::ByteRingWrite, reader + kReaderRing, self, {p + kElementHeader, n});
                } else if (code == kJunk) {
                    store32(d + kRecordJunkSize, n);
                }
            }
            pos = (pos + 1) & ~uint64_t{1};
        }
        return true;
    };

    // Accounts the finished read and scans what is complete; false when the front of the
    // buffer is still in use and nothing more happens this step.
    auto account_and_parse = [&] {
        const uint32_t pending = field(kReaderPending);
        if (field(kReaderDirectRead) == 0 && pending <= kAuxBytes)
            call_cdecl(*this, gva::CrtMemcpy, self, {field(kReaderBuffer) + field(kReaderFill), field(kReaderAux), pending});
        store32(reader + kReaderDirectRead, 0);
        store32(reader + kReaderPosition, field(kReaderPosition) + pending);
        store32(reader + kReaderFill, field(kReaderFill) + pending);
        store32(reader + kReaderPending, 0);

        GuestVa d = call_thiscall(*this, gva::AviReaderLastRecord, reader, self);
        while (d != 0 && !guest::list_ended(reader)) {
            const uint32_t start = load32(d + kRecordStart);
            const int64_t end = int64_t{start} + load32(d + kRecordLength), fill = field(kReaderFill);
            const bool drained = guest::file_drained(reader);
            if (!guest::record_fits(reader, load32(d + kRecordLength))) {
                guest::end_list(reader, "a chunk larger than the movie buffer", start);
                break;
            }
            if (drained && end > fill) {  // the file ends inside this element
                guest::end_list(reader, nullptr, 0);
                break;
            }
            // A record reaching into the last 2 KB moves to the front, once the consumer has
            // released the records there.
            const int64_t left = fill - start;
            if (end >= size - kSector && left > 0) {
                const int64_t consume = field(kReaderConsume);
                if (consume > fill || consume <= left) return false;
                call_cdecl(*this, gva::CrtMemcpy, self,
                                  {field(kReaderBuffer), field(kReaderBuffer) + start, static_cast<uint32_t>(left)});
                store32(reader + kReaderFill, static_cast<uint32_t>(left));
                store32(d + kRecordStart, 0);
                break;
            }
            // The record and the header after it must have arrived; at the end of the file the
            // last record alone.
            if (drained ? end > fill : end + kElementHeader >= fill) break;
            const bool last = end + kElementHeader > fill;
            if (!last && field(kReaderFree) == 0) break;  // all 256 records wait: scan once one is released
            if (!scan(d)) {
                guest::end_list(reader, "a chunk that runs past its record", start);
                break;
            }
            if (guest::list_ended(reader)) break;
            if (last) {
                guest::end_list(reader, nullptr, 0);
                break;
            }
            const GuestVa n = field(kReaderFree);
            store32(reader + kReaderFree, load32(n + kRecordNext));
            store32(d + kRecordNext, n);
            store32(n + kRecordNext, 0);
            store32(n + kRecordStart, static_cast<uint32_t>(end));
            store32(n + kRecordLength, guest::record_length(call_cdecl(*this, 
                                           gva::ReadU32LE, self, {field(kReaderBuffer) + static_cast<uint32_t>(end) + 4})));
            for (uint32_t f : {kRecordPictureData, kRecordSoundData, kRecordJunkSize, kRecordPictureSize, kRecordSoundSize})
                store32(n + f, 0);
            d = n;
        }
        return true;
    };

    const bool waiting = field(kReaderPending) == 0 && static_cast<int64_t>(field(kReaderFill)) <= size - kSector &&
                         !guest::file_drained(reader);
    if (!waiting && !account_and_parse()) {
        ret(8);
        return;
    }

    // The next block: whole sectors, at most the bytes asked for, the free space and the rest of
    // the file; the file's last bytes short of a sector alone once they are all that is left and
    // fit. A read that could not be started is asked for again at the next step.
    int32_t n = static_cast<int32_t>((stack_arg32(1) + kSector - 1) & ~(kSector - 1));
    const int32_t room = static_cast<int32_t>(call_thiscall(*this, gva::AviReaderFreeSpace, reader, self));
    if (room < n) n = room;
    const int32_t rest = static_cast<int32_t>(field(kReaderFileSize) - field(kReaderPosition));
    if (rest < n) n = rest;
    if (n < 0) n = 0;
    if (n != rest || rest >= static_cast<int32_t>(kSector)) n &= ~static_cast<int32_t>(kSector - 1);
    if (n <= 0 || static_cast<int32_t>(field(kReaderPictures)) >= static_cast<int32_t>(field(kReaderTotalPictures))) {
        ret(8);
        return;
    }
    store32(kReaderRequest, call_slot(*this, kReaderFuncs, loader::kFnQueueRead, self,
                                             {field(kReaderAux), static_cast<uint32_t>(n), 1, stack_arg32(0),
                                              kReadPriority, 0, 0}));
    if (load32(kReaderRequest) != 0) store32(reader + kReaderPending, static_cast<uint32_t>(n));
    ret(8);
}

// AviReaderNextRecord(): the head record once it has been scanned: followed by another record
// (whatever it holds: the caller skips records without a picture), or the last one of a list
// that has ended when it holds anything. 0 while the head may still be incomplete. A head that
// holds nothing is handed out too: only the consumer's release moves the head, and the player
// releases only what it was handed, so holding back a record of an ignored kind would stop the
// movie there.
GUEST_FUNCTION(AviReaderNextRecord, 0x086F64) {
    const GuestVa reader = cpu.ecx, d = load32(reader + kReaderHead);
    uint32_t answer = 0;
    if (d != 0) {
        const bool holds = load32(d + kRecordPictureData) != 0 || load32(d + kRecordSoundData) != 0 ||
                           load32(d + kRecordJunkSize) != 0;
        if (load32(d + kRecordNext) != 0 || (holds && guest::list_ended(reader))) answer = d;
    }
    cpu.eax = answer;
    ret();
}

// AviReaderAudioAvailable(): the bytes in the sound ring.
GUEST_FUNCTION(AviReaderAudioAvailable, 0x086FBC) {
    constexpr GuestVa self = gva::AviReaderAudioAvailable;
    const GuestVa ring = cpu.ecx + kReaderRing;
    if ((call_thiscall(*this, gva::ByteRingIsEmpty, ring, self) & 0xFF) != 0) cpu.eax = 0;
    else call_thiscall(*this, gva::ByteRingUsed, ring, self);
    ret();
}

// AviReaderReadAudio(destination, ignored, count): 1 with count bytes taken from the sound ring
// (the sound-started byte set); 0 with the destination zero-filled when the ring holds fewer.
GUEST_FUNCTION(AviReaderReadAudio, 0x086FF5) {
    constexpr GuestVa self = gva::AviReaderReadAudio;
    const GuestVa reader = cpu.ecx, dst = stack_arg32(0), count = stack_arg32(2);
    const int32_t used = static_cast<int32_t>(call_thiscall(*this, gva::ByteRingUsed, reader + kReaderRing, self));
    if (used < static_cast<int32_t>(count)) {
        call_cdecl(*this, gva::CrtMemset, self, {dst, 0, count});
        cpu.eax = 0;
    } else {
        store8(reader + kReaderSoundStarted, 1);
        call_thiscall(*this, gva::ByteRingRead, reader + kReaderRing, self,
                             {dst, count, load8(reader + kReaderSoundStarted)});
        cpu.eax = 1;
    }
    ret(12);
}

// AviReaderReleaseRecord(): the head record back to the free list; the consume position moves
// past it, or to the front when the next record to be consumed starts there.
GUEST_FUNCTION(AviReaderReleaseRecord, 0x087058) {
    const GuestVa reader = cpu.ecx, d = load32(reader + kReaderHead);
    store32(reader + kReaderHead, load32(d + kRecordNext));
    store32(reader + kReaderConsume, load32(d + kRecordStart) + load32(d + kRecordLength));
    store32(d + kRecordNext, load32(reader + kReaderFree));
    store32(reader + kReaderFree, d);
    const GuestVa head = load32(reader + kReaderHead);
    if (head != 0 &&
        uint64_t{load32(head + kRecordLength)} + load32(reader + kReaderConsume) >= load32(reader + kReaderSize))
        store32(reader + kReaderConsume, 0);
    ret();
}

// AviRecordNext(), this = a record: its next link. The title carries this body at fifteen
// addresses.
GUEST_FUNCTION(AviRecordNext, 0x0870D0, 0x164390, 0x164590, 0x164710, 0x164890, 0x165C70, 0x16B2E0, 0x16BBD0, 0x16BC50, 0x16BC90, 0x16BCD0, 0x16D770, 0x16D870, 0x16D900, 0x16D940) {
    cpu.eax = load32(cpu.ecx);
    ret();
}

// ByteRingIsEmpty(), this = a ring: 1 when it holds no bytes.
GUEST_FUNCTION(ByteRingIsEmpty, 0x0870E0) {
    const GuestVa ring = cpu.ecx;
    const uint32_t free = call_thiscall(*this, gva::ByteRingFree, ring, gva::ByteRingIsEmpty);
    cpu.eax = free == load32(ring + kRingCapacity) - 1 ? 1 : 0;
    ret();
}
