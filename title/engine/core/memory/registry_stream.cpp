// Stream support of the extension registries: each extension may register read, write and size
// callbacks, and an object's extension data is written as one extension chunk (type 3) behind
// the object's own chunk, one inner chunk {id, length, version} per extension with data, in
// registry order. Readers hand each inner chunk to the extension that owns its id and skip the
// ones nobody claims. Callback A of every extension runs after an object's chunk was read;
// callback B runs on request.
//
// Entry words used here: +0 offset, +4 size, +8 id, +12 read, +16 write, +20 size callback,
// +24 callback A, +28 callback B, +48 next.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"

namespace guest {
namespace {
using eng_steps::leave_with;

constexpr uint32_t kRead = 12, kWrite = 16, kSize = 20, kCallbackA = 24, kCallbackB = 28, kNext = 48;
constexpr uint32_t kNoExtension = 0xFFFFFFFFu;

GuestVa find_entry(GuestVa registry, uint32_t id) {
    GuestVa e = load32(registry + 16);
    while (e != 0 && load32(e + 8) != id) e = load32(e + kNext);
    return e;
}

// callback(object, offset, size) through the entry's word at `slot`.
uint32_t call_object_callback(Routine& rt, GuestVa entry, uint32_t slot, GuestVa object, GuestVa return_va) {
    return call_cdecl_indirect(rt, load32(entry + slot), return_va, {object, load32(entry + 0), load32(entry + 4)});
}

// The three setters: store the callback(s) of the entry with that id, answer its offset or -1.
template <uint32_t... Slots>
void set_callbacks() {
    const GuestVa e = find_entry(stack_arg32(0), stack_arg32(1));
    if (e == 0) {
        cpu.eax = kNoExtension;
        ret();
        return;
    }
    uint32_t arg = 2;
    ((store32(e + Slots, stack_arg32(arg++))), ...);
    cpu.eax = load32(e + 0);
    ret();
}

// An inner chunk of `n` bytes after its header must fit in the `length` bytes left of the outer
// chunk; one that does not fails like a short read instead of reading on into the next object.
bool inner_chunk_fits(uint32_t length, uint32_t n) { return length >= 12 && n <= length - 12; }
}  // namespace
}  // namespace guest

// (registry, id, read, write, size) -> the extension's offset, or -1.
GUEST_FUNCTION(EngRegistryAddExtStream, 0x1BAC70) { set_callbacks<kRead, kWrite, kSize>(); }

// (registry, id, callback) -> offset, or -1.
GUEST_FUNCTION(EngRegistrySetExtCallbackA, 0x1BACCA) { set_callbacks<kCallbackA>(); }

// (registry, id, callback) -> offset, or -1.
GUEST_FUNCTION(EngRegistrySetExtCallbackB, 0x1BAD12) { set_callbacks<kCallbackB>(); }

// (registry, object) -> the body length of the object's extension chunk.
GUEST_FUNCTION(EngRegistryStreamSize, 0x1BAF3F) {
    constexpr GuestVa self = gva::EngRegistryStreamSize;
    frame_enter(4);
    store32(cpu.ebp - 4, 0);
    for (GuestVa e = load32(arg32(0) + 16); e != 0; e = load32(e + kNext)) {
        if (load32(e + kSize) == 0) continue;
        const int32_t n = static_cast<int32_t>(call_object_callback(*this, e, kSize, arg32(1), self));
        if (n > 0) store32(cpu.ebp - 4, load32(cpu.ebp - 4) + static_cast<uint32_t>(n) + 12);
    }
    leave_with(load32(cpu.ebp - 4));
}

// (registry, stream, object) -> registry, or 0.
GUEST_FUNCTION(EngRegistryStreamWrite, 0x1BAFA6) {
    constexpr GuestVa self = gva::EngRegistryStreamWrite;
    using namespace eng_stream;
    frame_enter(4);
    push32(arg32(2));
    push32(arg32(0));
    call(gva::EngRegistryStreamSize, self);
    pop_args(8);
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {arg32(1), kChunkExtension, cpu.eax, kChunkVersion, kChunkBuild}) == 0)
        return leave_with(0);
    for (GuestVa e = load32(arg32(0) + 16); e != 0; e = load32(e + kNext)) {
        if (load32(e + kSize) == 0 || load32(e + kWrite) == 0) continue;
        const uint32_t n = call_object_callback(*this, e, kSize, arg32(2), self);
        if (static_cast<int32_t>(n) <= 0) continue;
        store32(cpu.ebp - 4, n);
        if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {arg32(1), load32(e + 8), n, kChunkVersion, kChunkBuild}) == 0)
            return leave_with(0);
        if (call_cdecl_indirect(*this, load32(e + kWrite), self, {arg32(1), load32(cpu.ebp - 4), arg32(2), load32(e + 0), load32(e + 4)}) == 0)
            return leave_with(0);
    }
    leave_with(arg32(0));
}

// (registry, stream, object) -> registry, or 0.
GUEST_FUNCTION(EngRegistryStreamRead, 0x1BAD5A) {
    constexpr GuestVa self = gva::EngRegistryStreamRead;
    using namespace eng_stream;
    // ebp-8 error record, -12 remaining length, -16 version, -20 inner id, -24 inner length.
    frame_enter(24);
    const GuestVa length = cpu.ebp - 12, version = cpu.ebp - 16, id = cpu.ebp - 20, n = cpu.ebp - 24;
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(1), kChunkExtension, length, version}) == 0)
        return leave_with(0);
    while (load32(length) != 0) {
        if (call_cdecl(*this, gva::EngStreamReadChunkHeader, self, {arg32(1), id, n, 0, 0}) == 0) return leave_with(0);
        if (!inner_chunk_fits(load32(length), load32(n))) {
            eng_steps::record_error(*this, kErrReadFailed, self);
            return leave_with(0);
        }
        const GuestVa e = find_entry(arg32(0), load32(id));
        if (e != 0 && load32(e + kRead) != 0) {
            if (call_cdecl_indirect(*this, load32(e + kRead), self, {arg32(1), load32(n), arg32(2), load32(e + 0), load32(e + 4)}) == 0)
                return leave_with(0);
        } else if (call_cdecl(*this, gva::EngStreamSkip, self, {arg32(1), load32(n)}) == 0) {
            return leave_with(0);
        }
        store32(length, load32(length) - (load32(n) + 12));
    }
    for (GuestVa e = load32(arg32(0) + 16); e != 0; e = load32(e + kNext)) {
        if (load32(e + kCallbackA) == 0) continue;
        if (call_object_callback(*this, e, kCallbackA, arg32(2), self) == 0) return leave_with(0);
    }
    leave_with(arg32(0));
}

// (registry, stream) -> registry, or 0: the extension chunk passed over unread.
GUEST_FUNCTION(EngRegistryStreamSkip, 0x1BB090) {
    constexpr GuestVa self = gva::EngRegistryStreamSkip;
    using namespace eng_stream;
    frame_enter(16);
    const GuestVa length = cpu.ebp - 12, n = cpu.ebp - 16;
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(1), kChunkExtension, length, 0}) == 0) return leave_with(0);
    while (load32(length) != 0) {
        if (call_cdecl(*this, gva::EngStreamReadChunkHeader, self, {arg32(1), 0, n, 0, 0}) == 0) return leave_with(0);
        if (!inner_chunk_fits(load32(length), load32(n))) {
            eng_steps::record_error(*this, kErrReadFailed, self);
            return leave_with(0);
        }
        if (call_cdecl(*this, gva::EngStreamSkip, self, {arg32(1), load32(n)}) == 0) return leave_with(0);
        store32(length, load32(length) - (load32(n) + 12));
    }
    leave_with(arg32(0));
}

// (registry, id, object, argument) -> registry when callback B ran and answered non-zero, else 0.
GUEST_FUNCTION(EngRegistryCallExtCallbackB, 0x1BAED4) {
    constexpr GuestVa self = gva::EngRegistryCallExtCallbackB;
    frame_enter();
    const GuestVa e = find_entry(arg32(0), arg32(1));
    if (e == 0 || load32(e + kCallbackB) == 0) return leave_with(0);
    const uint32_t r = call_cdecl_indirect(*this, load32(e + kCallbackB), self, {arg32(2), load32(e + 0), load32(e + 4), arg32(3)});
    leave_with(r != 0 ? arg32(0) : 0);
}
