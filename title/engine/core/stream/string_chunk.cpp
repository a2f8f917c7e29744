// Names in the engine's streams: a string chunk (type 2) holds the 8-bit characters with their
// terminator, padded to a multiple of 4; the readers also take the 16-bit kind (type 19), keeping
// the low byte of each unit. A reader fills the caller's buffer or allocates one of the chunk's
// length through the memory table.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"

using namespace eng_stream;

namespace guest {
namespace {
using eng_steps::leave_with;

// The title's string that stands in for a null string.
constexpr GuestVa kNullString = 0x240572;

// The body of both data readers: entered through the 64-byte aligned entry, arguments through
// ebx (buffer, stream, L). Each piece of at most `piece` bytes is read into the frame and
// narrowed by `step` bytes per character (1: copied, 2: the low byte of each unit).
void read_string_data(Routine& rt, uint32_t piece, uint32_t step, uint32_t frame, GuestVa self) {
    frame_enter(frame);
    const GuestVa allocated = cpu.ebp - 12, cursor = cpu.ebp - 16;
    const GuestVa local = cpu.ebp - frame;
    const GuestVa buffer_arg = cpu.ebx + 8, length_arg = cpu.ebx + 16;
    auto finish = [](uint32_t result) {
        cpu.eax = result;
        aligned_frame_leave();
    };
    store32(allocated, 0);
    if (load32(buffer_arg) == 0) {
        store32(buffer_arg, eng_steps::mem_alloc(rt, load32(length_arg), self));
        if (load32(buffer_arg) == 0) {
            eng_steps::record_error_with(rt, eng::kErrOutOfMemory, load32(length_arg), self);
            return finish(0);
        }
        store32(allocated, 1);
    }
    store32(cursor, load32(buffer_arg));
    while (load32(length_arg) != 0) {
        const uint32_t n = load32(length_arg) < piece ? load32(length_arg) : piece;
        if (call_cdecl(rt, gva::EngStreamRead, self, {aligned_arg32(1), local, n}) != n) {
            if (load32(allocated) != 0) eng_steps::mem_free(rt, load32(buffer_arg), self);
            return finish(0);
        }
        store32(length_arg, load32(length_arg) - n);
        const uint32_t chars = n / step;
        for (uint32_t i = 0; i < chars; ++i) store8(load32(cursor) + i, load8(local + step * i));
        store32(cursor, load32(cursor) + chars);
    }
    finish(load32(buffer_arg));
}
}  // namespace
}  // namespace guest

// (block) -> 1; a block a reader allocated goes back to the memory table.
GUEST_FUNCTION(EngStringFree, 0x1B3E10) {
    frame_enter();
    eng_steps::mem_free(*this, arg32(0), gva::EngStringFree);
    leave_with(1);
}

// (string or 0) -> the chunk's data length: the characters and the terminator rounded up to 4.
GUEST_FUNCTION(EngStreamStringSize, 0x1B3E27) {
    frame_enter();
    if (arg32(0) == 0) store32(cpu.ebp + 8, kNullString);
    const uint32_t length = eng_steps::call_slot1(*this, eng::kStrLength, arg32(0), gva::EngStreamStringSize);
    leave_with((length + 4) & ~3u);
}

// (string or 0, stream) -> the string written, or 0. The padding behind the terminator is
// written as zero bytes rather than read from whatever follows the string.
GUEST_FUNCTION(EngStreamWriteString, 0x1B3E4C) {
    constexpr GuestVa self = gva::EngStreamWriteString;
    frame_enter(12);
    const GuestVa zeros = cpu.ebp - 4, size = cpu.ebp - 8;
    if (arg32(0) == 0) store32(cpu.ebp + 8, kNullString);
    store32(size, call_cdecl(*this, gva::EngStreamStringSize, self, {arg32(0)}));
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {arg32(1), kChunkString, load32(size), kChunkVersion, kChunkBuild}) == 0)
        return leave_with(0);
    const uint32_t text = eng_steps::call_slot1(*this, eng::kStrLength, arg32(0), self) + 1;
    const uint32_t written = text < load32(size) ? text : load32(size);
    if (call_cdecl(*this, gva::EngStreamWrite, self, {arg32(1), arg32(0), written}) == 0) return leave_with(0);
    if (written < load32(size)) {
        store32(zeros, 0);
        if (call_cdecl(*this, gva::EngStreamWrite, self, {arg32(1), zeros, load32(size) - written}) == 0) return leave_with(0);
    }
    leave_with(arg32(0));
}

// (buffer or 0, stream) -> the buffer filled (or allocated), or 0. Chunks of other types before
// the string are skipped whole.
GUEST_FUNCTION(EngStreamReadString, 0x1B3EB3) {
    constexpr GuestVa self = gva::EngStreamReadString;
    frame_enter(20);
    const GuestVa type = cpu.ebp - 12, length = cpu.ebp - 16, version = cpu.ebp - 20;
    for (;;) {
        if (call_cdecl(*this, gva::EngStreamReadChunkHeader, self, {arg32(1), type, length, version, 0}) == 0)
            return leave_with(0);
        if (load32(version) < kVersionMin || load32(version) > kVersionMax) {
            eng_steps::record_error(*this, kErrBadVersion, self);
            return leave_with(0);
        }
        if (load32(type) == kChunkString)
            return leave_with(call_cdecl(*this, gva::EngStreamReadStringData, self, {arg32(0), arg32(1), load32(length)}));
        if (load32(type) == kChunkWideString)
            return leave_with(
                call_cdecl(*this, gva::EngStreamReadWideStringData, self, {arg32(0), arg32(1), load32(length)}));
        if (call_cdecl(*this, gva::EngStreamSkip, self, {arg32(1), load32(length)}) == 0) return leave_with(0);
    }
}

// (buffer or 0, stream, L) -> buffer, or 0: L bytes in pieces of 64.
GUEST_FUNCTION(EngStreamReadStringData, 0x1B3F91) {
    aligned_frame_enter(64);
    jump(gva::EngStreamReadStringDataBody);
}
GUEST_FUNCTION(EngStreamReadStringDataBody, 0x1B3F9B) {
    read_string_data(*this, 64, 1, 192, gva::EngStreamReadStringDataBody);
}

// (buffer or 0, stream, L) -> buffer, or 0: L bytes of 16-bit units in pieces of 128, L / 2
// characters kept.
GUEST_FUNCTION(EngStreamReadWideStringData, 0x1B40A1) {
    aligned_frame_enter(64);
    jump(gva::EngStreamReadWideStringDataBody);
}
GUEST_FUNCTION(EngStreamReadWideStringDataBody, 0x1B40AB) {
    read_string_data(*this, 128, 2, 256, gva::EngStreamReadWideStringDataBody);
}
