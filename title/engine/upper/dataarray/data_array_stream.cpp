// The data-array chunk: a list's payload as the asset streams carry it.
//
// Payload: slot count, then each slot (free ones included) as {name length L (with the
// terminator, 0 for none), L name bytes, format, count, elements}. Integers are 4 raw bytes,
// floats one word each through the word-order conversion, strings {length S (with the
// terminator, 0 for a null element), S bytes}. A slot of any other format has no record: it
// fails both the write and the read.
//
// The chunk comes from asset files, so the read holds every count and length against the bytes
// the chunk has left, wants names and strings whole and ending in their zero, and wants the
// payload to end exactly at the chunk's end; a chunk that breaks any of this fails as a short
// read and leaves the list empty.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"

namespace guest::data_array {
using namespace ::eng_data_array;

namespace {
// Smallest stored slot: name length, format and count.
constexpr uint32_t kMinSlotRecord = 12;

uint32_t name_length(Routine& rt, GuestVa name, GuestVa self) {
    return name != 0 ? eng_steps::call_slot1(rt, eng::kStrLength, name, self) + 1 : 0;
}

// A word written from a local on the guest stack.
bool write_word(Routine& rt, GuestVa stream, uint32_t value, GuestVa self) {
    cpu.esp -= 4;
    const GuestVa local = cpu.esp;
    store32(local, value);
    const bool ok = call_cdecl(rt, gva::EngStreamWriteBytes, self, {stream, local, 4}) != 0;
    cpu.esp += 4;
    return ok;
}

// Writes {length, bytes} of a string or of a name (length 0 for none).
bool write_counted(Routine& rt, GuestVa stream, GuestVa string, GuestVa self) {
    const uint32_t length = name_length(rt, string, self);
    if (!write_word(rt, stream, length, self)) return false;
    return length == 0 || call_cdecl(rt, gva::EngStreamWrite, self, {stream, string, length}) != 0;
}

GuestVa array_stream_write(Routine& rt, GuestVa array, GuestVa stream, GuestVa self) {
    if (!write_counted(rt, stream, load32(array + kName), self)) return 0;
    if (!call_cdecl(rt, gva::EngStreamWriteBytes, self, {stream, array + kFormat, 4})) return 0;
    if (!call_cdecl(rt, gva::EngStreamWriteBytes, self, {stream, array + kCount, 4})) return 0;
    const uint32_t format = load32(array + kFormat);
    const GuestVa block = load32(array + kElements);
    const uint32_t count = load32(array + kCount);
    for (uint32_t i = 0; i < count && format >= kFormatInt && format <= kFormatString; ++i) {
        const GuestVa element = block + kElementSize * i;
        const bool ok = format == kFormatInt     ? call_cdecl(rt, gva::EngStreamWriteBytes, self, {stream, element, 4}) != 0
                        : format == kFormatFloat ? call_cdecl(rt, gva::EngStreamWriteWords, self, {stream, element, 4}) != 0
                                                 : write_counted(rt, stream, load32(element), self);
        if (!ok) return 0;
    }
    return format >= kFormatInt && format <= kFormatString ? stream : 0;
}

int32_t array_stream_size(Routine& rt, GuestVa array, GuestVa self) {
    uint32_t size = 4 + name_length(rt, load32(array + kName), self) + 8;
    const uint32_t format = load32(array + kFormat);
    const uint32_t count = load32(array + kCount);
    if (format == kFormatInt || format == kFormatFloat) size += kElementSize * count;
    if (format == kFormatString)
        for (uint32_t i = 0; i < count; ++i)
            size += 4 + name_length(rt, load32(load32(array + kElements) + 4 * i), self);
    return static_cast<int32_t>(size);
}

// The reader of one chunk: the stream, the bytes the chunk has left, the caller's address.
struct ChunkReader {
    Routine& rt;
    GuestVa stream;
    uint32_t left;
    GuestVa self;
    bool short_read = false;  // the chunk does not hold what its counts and lengths say

    // Marks the chunk as short; false.
    bool fail_short() {
        short_read = true;
        return false;
    }
    // A word into `to`, when the chunk still holds one.
    bool word(GuestVa to, GuestVa reader = gva::EngStreamReadExact) {
        if (left < 4) return fail_short();
        if (!call_cdecl(rt, reader, self, {stream, to, 4})) return false;
        left -= 4;
        return true;
    }
    // A word into a local on the guest stack; false at the end of the chunk.
    bool word_value(uint32_t& value) {
        cpu.esp -= 4;
        const bool ok = word(cpu.esp);
        value = load32(cpu.esp);
        cpu.esp += 4;
        return ok;
    }
    // A count of `unit`-byte records that the chunk can still hold.
    bool fits(uint32_t count, uint32_t unit) {
        return (static_cast<int32_t>(count) >= 0 && uint64_t{count} * unit <= left) || fail_short();
    }
    // A stored length L > 0 and its L bytes, read whole into a new block that ends in a zero;
    // the block goes to `*slot` as soon as it exists, so a failure leaves it for the release.
    bool counted(uint32_t length, GuestVa slot) {
        if (!fits(length, 1)) return false;
        const GuestVa block = eng_steps::mem_alloc(rt, length, self);
        if (block == 0) return false;
        store32(slot, block);
        if (call_cdecl(rt, gva::EngStreamRead, self, {stream, block, length}) != length) return fail_short();
        left -= length;
        return load8(block + length - 1) == 0 || fail_short();
    }
};

bool array_stream_read(Routine& rt, GuestVa array, ChunkReader& in) {
    uint32_t length = 0;
    if (!in.word_value(length)) return false;
    // Only 0 stands for no name; a negative length is as malformed as one beyond the chunk.
    if (length != 0 && !in.counted(length, array + kName)) return false;
    if (!in.word(array + kFormat) || !in.word(array + kCount)) return false;
    const uint32_t format = load32(array + kFormat);
    const uint32_t count = load32(array + kCount);
    if (format < kFormatInt || format > kFormatString) return false;
    if (!in.fits(count, kElementSize)) return false;
    const GuestVa block = eng_steps::mem_alloc(rt, kElementSize * count, in.self);
    if (block == 0) return false;
    for (uint32_t i = 0; i < kElementSize * count; ++i) store8(block + i, 0);
    store32(array + kElements, block);
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa element = block + kElementSize * i;
        if (format == kFormatInt && !in.word(element)) return false;
        if (format == kFormatFloat && !in.word(element, gva::EngStreamReadWords)) return false;
        if (format == kFormatString) {
            if (!in.word_value(length)) return false;
            if (static_cast<int32_t>(length) > 0 && !in.counted(length, element)) return false;
        }
    }
    return true;
}
}  // namespace

GuestVa list_stream_write(Routine& rt, GuestVa list, GuestVa stream, GuestVa self) {
    if (!call_cdecl(rt, gva::EngStreamWriteBytes, self, {stream, list + kSlotCount, 4})) return 0;
    const uint32_t slot_count = load32(list + kSlotCount);
    for (uint32_t i = 0; i < slot_count; ++i)
        if (!array_stream_write(rt, load32(list + kSlots) + kSlotSize * i, stream, self)) return 0;
    return stream;
}

int32_t list_stream_size(Routine& rt, GuestVa list, GuestVa self) {
    int32_t size = 4;
    const uint32_t slot_count = load32(list + kSlotCount);
    for (uint32_t i = 0; i < slot_count; ++i)
        size += array_stream_size(rt, load32(list + kSlots) + kSlotSize * i, self);
    return size;
}

GuestVa list_stream_read(Routine& rt, GuestVa list, GuestVa stream, uint32_t length, GuestVa self) {
    ChunkReader in{rt, stream, length, self};
    uint32_t slot_count = 0;
    bool ok = in.word_value(slot_count) && in.fits(slot_count, kMinSlotRecord);
    if (ok) {
        store32(list + kSlotCount, slot_count);
        const GuestVa slots = eng_steps::mem_alloc(rt, kSlotSize * slot_count, self);
        for (uint32_t i = 0; slots != 0 && i < kSlotSize * slot_count; ++i) store8(slots + i, 0);
        store32(list + kSlots, slots);
        ok = slots != 0 || slot_count == 0;
        if (!ok) store32(list + kSlotCount, 0);
        for (uint32_t i = 0; ok && i < slot_count; ++i) ok = array_stream_read(rt, slots + kSlotSize * i, in);
        ok = ok && (in.left == 0 || in.fail_short());
    }
    if (ok) return stream;
    list_destroy(rt, list, self);
    if (!in.short_read) return 0;
    cpu.esp -= 8;
    eng_steps::report_error(rt, cpu.esp, kModuleId, kErrShortRead, 0, 0, self);
    cpu.esp += 8;
    return 0;
}
}  // namespace guest::data_array
