// Chunk headers and the typed reads and writes of chunk payloads. Stored data keeps the
// console's byte order; on this little-endian target the order steps change nothing, but they
// are called where the title calls them, so a routine hooked at one of them sees every call.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"

using namespace eng_stream;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::record_error;

// The type-flag table and its cases.
constexpr GuestVa kTypeFlagTable = 0x1B532E;
constexpr uint32_t kTypeFlagCases = 26;
constexpr GuestVa kFlagOne[] = {0x1B5296, 0x1B52A2, 0x1B52AB, 0x1B52B4, 0x1B52BD, 0x1B52C6, 0x1B52CF,
                                0x1B52E1, 0x1B52EA, 0x1B52F3, 0x1B52FC, 0x1B530E, 0x1B5317};
constexpr GuestVa kFlagZero[] = {0x1B5272, 0x1B527E, 0x1B528A, 0x1B52D8, 0x1B5305, 0x1B5320};

// Word arrays go through a buffer of this size in the frame.
constexpr uint32_t kPiece = 256;

// The identity order step over (buffer, bytes); its result is not used.
void keep_order(Routine& rt, GuestVa buffer, uint32_t bytes, GuestVa self) { call_cdecl(rt, gva::EngMemKeepOrder, self, {buffer, bytes}); }

// The read of a stored array: the count read must be the count asked for (0 included, which a
// reader never asks for when it has a record to fill).
bool read_whole(Routine& rt, GuestVa stream, GuestVa buffer, uint32_t bytes, GuestVa self) {
    const uint32_t n = call_cdecl(rt, gva::EngStreamRead, self, {stream, buffer, bytes});
    if (n == 0 || n != bytes) {
        record_error(rt, kErrReadFailed, self);
        return false;
    }
    return true;
}

// The two exact-read entries and the two byte-write entries share their code.
void read_exact(Routine& rt, GuestVa self) {
    frame_enter(8);
    if (!read_whole(rt, arg32(0), arg32(1), arg32(2), self)) return leave_with(0);
    keep_order(rt, arg32(1), arg32(2), self);
    leave_with(arg32(0));
}

void write_bytes(Routine& rt, GuestVa self) {
    frame_enter();
    const uint32_t r = call_cdecl(rt, gva::EngStreamWrite, self, {arg32(0), arg32(1), arg32(2)});
    leave_with(r != 0 ? arg32(0) : 0);
}
}  // namespace
}  // namespace guest

// (stream, type*, length*, version*, build*) -> 1, or 0 when 12 bytes cannot be read; each out
// may be 0.
GUEST_FUNCTION(EngStreamReadChunkHeader, 0x1B4CC0) {
    constexpr GuestVa self = gva::EngStreamReadChunkHeader;
    frame_enter(20);
    const GuestVa header = cpu.ebp - 20;
    if (call_cdecl(*this, gva::EngStreamRead, self, {arg32(0), header, kHeaderSize}) != kHeaderSize) {
        record_error(*this, kErrReadFailed, self);
        return leave_with(0);
    }
    keep_order(*this, header, kHeaderSize, self);
    if (arg32(1) != 0) store32(arg32(1), load32(header + 0));
    if (arg32(2) != 0) store32(arg32(2), load32(header + 4));
    const uint32_t packed = load32(header + 8);
    if (arg32(3) != 0) store32(arg32(3), unpack_version(packed));
    if (arg32(4) != 0) store32(arg32(4), unpack_build(packed));
    leave_with(1);
}

// (stream, type, length, version, build) -> stream, or 0.
GUEST_FUNCTION(EngStreamWriteChunkHeader, 0x1B4DB6) {
    constexpr GuestVa self = gva::EngStreamWriteChunkHeader;
    frame_enter(12);
    const GuestVa header = cpu.ebp - 12;
    store32(header + 0, arg32(1));
    store32(header + 4, arg32(2));
    store32(header + 8, pack_version(arg32(3), arg32(4)));
    keep_order(*this, header, kHeaderSize, self);
    leave_with(call_cdecl(*this, gva::EngStreamWrite, self, {arg32(0), header, kHeaderSize}));
}

// (stream, type, length*, version*) -> 1 with the stream after the found chunk's header, or 0.
// Other chunks are skipped whole, whatever their version; the found one must be of a version
// this engine reads.
GUEST_FUNCTION(EngStreamFindChunk, 0x1B4E1D) {
    constexpr GuestVa self = gva::EngStreamFindChunk;
    frame_enter(20);
    const GuestVa type = cpu.ebp - 12, length = cpu.ebp - 16, version = cpu.ebp - 20;
    uint32_t ok = call_cdecl(*this, gva::EngStreamReadChunkHeader, self, {arg32(0), type, length, version, 0});
    for (;;) {
        if (ok == 0) return leave_with(0);
        if (load32(type) == arg32(1)) {
            if (load32(version) < kVersionMin || load32(version) > kVersionMax) {
                record_error(*this, kErrBadVersion, self);
                return leave_with(0);
            }
            if (arg32(2) != 0) store32(arg32(2), load32(length));
            if (arg32(3) != 0) store32(arg32(3), load32(version));
            return leave_with(1);
        }
        if (call_cdecl(*this, gva::EngStreamSkip, self, {arg32(0), load32(length)}) == 0) return leave_with(0);
        ok = call_cdecl(*this, gva::EngStreamReadChunkHeader, self, {arg32(0), type, length, version, 0});
    }
}

// (buffer, bytes) -> buffer; the four identity steps of the byte-order conversions.
GUEST_FUNCTION(EngMemKeepOrder, 0x1B4F03, 0x1B4F0B, 0x1B4F13, 0x1B4F1B) {
    cpu.eax = stack_arg32(0);
    ret();
}

// (buffer, bytes) -> buffer; each whole 32-bit word loaded and stored back in the stored order
// (the same on this target); trailing bytes are left alone.
GUEST_FUNCTION(EngMemFixWordOrder, 0x1B4F23, 0x1B4F63) {
    frame_enter(8);
    GuestVa cursor = arg32(0);
    for (uint32_t count = arg32(1) >> 2; count != 0; --count, cursor += 4) store32(cursor, load32(cursor));
    leave_with(arg32(0));
}

// (stream, words, bytes) -> stream, or 0. Pieces of 256 bytes go through a buffer of the frame,
// so the caller's array is never converted in place.
GUEST_FUNCTION(EngStreamWriteWords, 0x1B4FA3) {
    constexpr GuestVa self = gva::EngStreamWriteWords;
    frame_enter(kPiece + 8);
    const GuestVa buffer = cpu.ebp - kPiece - 8, piece = cpu.ebp - 4;
    while (arg32(2) != 0) {
        store32(piece, arg32(2) >= kPiece ? kPiece : arg32(2));
        call_cdecl(*this, gva::CrtMemcpy, self, {buffer, arg32(1), load32(piece)});
        call_cdecl(*this, gva::EngMemFixWordOrder, self, {buffer, load32(piece)});
        keep_order(*this, buffer, load32(piece), self);
        if (call_cdecl(*this, gva::EngStreamWrite, self, {arg32(0), buffer, load32(piece)}) == 0) return leave_with(0);
        store32(cpu.ebp + 16, arg32(2) - load32(piece));
        store32(cpu.ebp + 12, arg32(1) + load32(piece));
    }
    leave_with(arg32(0));
}

// (stream, data, bytes) -> stream, or 0 when the write failed.
GUEST_FUNCTION(EngStreamWriteBytes, 0x1B506C) { write_bytes(*this, gva::EngStreamWriteBytes); }
GUEST_FUNCTION(EngStreamWriteBytesB, 0x1B5088) { write_bytes(*this, gva::EngStreamWriteBytesB); }

// (stream, buffer, bytes) -> stream, or 0 when fewer bytes than asked (or none) were read.
GUEST_FUNCTION(EngStreamReadExactB, 0x1B50A4) { read_exact(*this, gva::EngStreamReadExactB); }
GUEST_FUNCTION(EngStreamReadExact, 0x1B5178) { read_exact(*this, gva::EngStreamReadExact); }

// (stream, words, bytes) -> stream, or 0 when the array could not be read whole; converted in
// place after the read.
GUEST_FUNCTION(EngStreamReadWords, 0x1B5106) {
    constexpr GuestVa self = gva::EngStreamReadWords;
    frame_enter(8);
    if (!read_whole(*this, arg32(0), arg32(1), arg32(2), self)) return leave_with(0);
    keep_order(*this, arg32(1), arg32(2), self);
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {arg32(1), arg32(2)});
    leave_with(arg32(0));
}

// (stream, info out) -> stream, or 0: type, length, version, build and the type's flag.
GUEST_FUNCTION(EngStreamReadChunkInfo, 0x1B51DA) {
    constexpr GuestVa self = gva::EngStreamReadChunkInfo;
    frame_enter(16);
    const GuestVa type = cpu.ebp - 4, length = cpu.ebp - 8, version = cpu.ebp - 12, build = cpu.ebp - 16;
    if (call_cdecl(*this, gva::EngStreamReadChunkHeader, self, {arg32(0), type, length, version, build}) == 0)
        return leave_with(0);
    const GuestVa info = arg32(1);
    store32(info + 0, load32(type));
    store32(info + 4, load32(length));
    store32(info + 8, load32(version));
    store32(info + 12, load32(build));
    store32(info + 16, call_cdecl(*this, gva::EngChunkTypeFlag, self, {info}));
    leave_with(arg32(0));
}

// (info) -> the flag of the chunk type at info +0: 1 or 0 as the title's table answers for types
// 1..26, 0 for every other type.
GUEST_FUNCTION(EngChunkTypeFlag, 0x1B5240) {
    frame_enter(4);
    const uint32_t index = load32(arg32(0)) - 1;
    if (index >= kTypeFlagCases) return leave_with(0);
    const GuestVa entry = jump_table_entry(kTypeFlagTable, index);
    for (GuestVa c : kFlagOne)
        if (entry == c) return leave_with(1);
    for (GuestVa c : kFlagZero)
        if (entry == c) return leave_with(0);
    eng_steps::leave_to_unknown_case(*this, entry);
}
