// Material and material-list chunks. A list stores each material once: a later entry holding
// the same material refers back to the nearest earlier entry, and reading restores the sharing.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/world_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::read_struct_record;
using eng_steps::write_header;

// The nearest entry below i holding the same material as entry i, or -1.
int32_t earlier_entry(GuestVa list, int32_t i) {
    const GuestVa array = load32(list + kListArray);
    for (int32_t j = i - 1; j >= 0; --j)
        if (load32(array + 4 * static_cast<uint32_t>(j)) == load32(array + 4 * static_cast<uint32_t>(i))) return j;
    return -1;
}

// The stored record of the material readers: the struct chunk's first 28 bytes.
bool read_material_record(Routine& rt, GuestVa stream, GuestVa record, GuestVa length, GuestVa self) {
    return read_struct_record(rt, stream, record, kMatRecordSize, length, self);
}
}  // namespace
}  // namespace guest

// (stream, record, size out) -> record, or 0: the stored material without making one; a short
// record without coefficients gets 1.0 x 3.
GUEST_FUNCTION(EngMaterialStreamReadStruct, 0x182E3C) {
    constexpr GuestVa self = gva::EngMaterialStreamReadStruct;
    frame_enter(4);
    const GuestVa length = cpu.ebp - 4, record = arg32(1);
    if (!read_material_record(*this, arg32(0), record, length, self)) return leave_with(0);
    store32(arg32(2), load32(length) + eng_stream::kHeaderSize);
    if (load32(length) <= kMatRecordShort) {
        storef32(record + kRecAmbient, 1.0f);
        storef32(record + kRecSecond, 1.0f);
        storef32(record + kRecDiffuse, 1.0f);
    }
    leave_with(record);
}

// (stream) -> a new material from a material chunk's body, or 0 with nothing left behind.
GUEST_FUNCTION(EngMaterialStreamRead, 0x182F01) {
    constexpr GuestVa self = gva::EngMaterialStreamRead;
    frame_enter(40);
    const GuestVa record = cpu.ebp - 40, length = cpu.ebp - 12;
    if (!read_material_record(*this, arg32(0), record, length, self)) return leave_with(0);
    const GuestVa m = call_cdecl(*this, gva::EngMaterialCreate, self, {});
    if (m == 0) return leave_with(0);
    store32(m + kMatColour, load32(record + kRecColour));
    const GuestVa from = load32(length) > kMatRecordShort ? record + kRecAmbient : kMatDefaults;
    store32(m + kMatAmbient, load32(from + 0));
    store32(m + kMatSecond, load32(from + 4));
    store32(m + kMatDiffuse, load32(from + 8));
    store32(m + kMatTexture, 0);
    if (load32(record + kRecTextureFlag) != 0) {
        if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), eng_stream::kChunkTexture, 0, 0}) == 0) {
            call_cdecl(*this, gva::EngMaterialDestroy, self, {m});
            return leave_with(0);
        }
        // The texture arrives holding the reference the material keeps.
        store32(m + kMatTexture, call_cdecl(*this, gva::EngTextureStreamRead, self, {arg32(0)}));
    }
    if (call_cdecl(*this, gva::EngRegistryStreamRead, self, {kMaterialRegistry, arg32(0), m}) == 0) {
        call_cdecl(*this, gva::EngMaterialDestroy, self, {m});
        return leave_with(0);
    }
    leave_with(m);
}

// (material) -> its chunk's body length: struct chunk, texture chunk when it has one, extension
// chunk.
GUEST_FUNCTION(EngMaterialStreamGetSize, 0x1830F5) {
    constexpr GuestVa self = gva::EngMaterialStreamGetSize;
    frame_enter(4);
    const GuestVa size = cpu.ebp - 4, m = arg32(0);
    store32(size, eng_stream::kHeaderSize + kMatRecordSize);
    if (load32(m + kMatTexture) != 0)
        store32(size, load32(size) + call_cdecl(*this, gva::EngTextureStreamGetSize, self, {load32(m + kMatTexture)}) +
                          eng_stream::kHeaderSize);
    store32(size, load32(size) + call_cdecl(*this, gva::EngRegistryStreamSize, self, {kMaterialRegistry, m}) +
                      eng_stream::kHeaderSize);
    leave_with(load32(size));
}

// (material, stream) -> material, or 0 at the first write that fails.
GUEST_FUNCTION(EngMaterialStreamWrite, 0x183142) {
    constexpr GuestVa self = gva::EngMaterialStreamWrite;
    frame_enter(28);
    const GuestVa record = cpu.ebp - 28, m = arg32(0), stream = arg32(1);
    if (write_header(*this, stream, kChunkMaterial, call_cdecl(*this, gva::EngMaterialStreamGetSize, self, {m}), self) == 0 ||
        write_header(*this, stream, eng_stream::kChunkStruct, kMatRecordSize, self) == 0)
        return leave_with(0);
    store32(record + 0, 0);
    store32(record + kRecColour, load32(m + kMatColour));
    store32(record + kRecReserved, 0);
    store32(record + kRecTextureFlag, load32(m + kMatTexture) != 0 ? 1 : 0);
    store32(record + kRecAmbient, load32(m + kMatAmbient));
    store32(record + kRecSecond, load32(m + kMatSecond));
    store32(record + kRecDiffuse, load32(m + kMatDiffuse));
    if (call_cdecl(*this, gva::EngStreamWrite, self, {stream, record, kMatRecordSize}) == 0) return leave_with(0);
    if (load32(m + kMatTexture) != 0 &&
        call_cdecl(*this, gva::EngTextureStreamWrite, self, {load32(m + kMatTexture), stream}) == 0)
        return leave_with(0);
    if (call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kMaterialRegistry, stream, m}) == 0) return leave_with(0);
    leave_with(m);
}

// (list) -> its chunk's body length: the struct chunk and each material once.
GUEST_FUNCTION(EngMaterialListStreamGetSize, 0x18E46C) {
    constexpr GuestVa self = gva::EngMaterialListStreamGetSize;
    frame_enter(4);
    const GuestVa size = cpu.ebp - 4, list = arg32(0);
    store32(size, call_cdecl(*this, gva::EngMaterialListStructSize, self, {list}) + eng_stream::kHeaderSize);
    for (int32_t i = 0; i < load_s32(list + kListCount); ++i) {
        if (earlier_entry(list, i) >= 0) continue;
        const GuestVa m = load32(load32(list + kListArray) + 4 * static_cast<uint32_t>(i));
        store32(size, load32(size) + call_cdecl(*this, gva::EngMaterialStreamGetSize, self, {m}) + eng_stream::kHeaderSize);
    }
    leave_with(load32(size));
}

GUEST_FUNCTION(EngMaterialListStructSize, 0x18E509) {
    cpu.eax = 4 + 4 * load32(stack_arg32(0) + kListCount);
    ret();
}

// (list, stream) -> list, or 0 at the first write that fails.
GUEST_FUNCTION(EngMaterialListStreamWrite, 0x18E52A) {
    constexpr GuestVa self = gva::EngMaterialListStreamWrite;
    frame_enter(4);
    const GuestVa word = cpu.ebp - 4, list = arg32(0), stream = arg32(1);
    if (write_header(*this, stream, kChunkMaterialList, call_cdecl(*this, gva::EngMaterialListStreamGetSize, self, {list}), self) ==
            0 ||
        write_header(*this, stream, eng_stream::kChunkStruct, call_cdecl(*this, gva::EngMaterialListStructSize, self, {list}),
                     self) == 0)
        return leave_with(0);
    store32(word, load32(list + kListCount));
    if (call_cdecl(*this, gva::EngStreamWriteBytes, self, {stream, word, 4}) == 0) return leave_with(0);
    for (int32_t i = 0; i < load_s32(list + kListCount); ++i) {
        store32(word, static_cast<uint32_t>(earlier_entry(list, i)));
        if (call_cdecl(*this, gva::EngStreamWriteBytes, self, {stream, word, 4}) == 0) return leave_with(0);
    }
    for (int32_t i = 0; i < load_s32(list + kListCount); ++i) {
        if (earlier_entry(list, i) >= 0) continue;
        const GuestVa m = load32(load32(list + kListArray) + 4 * static_cast<uint32_t>(i));
        if (call_cdecl(*this, gva::EngMaterialStreamWrite, self, {m, stream}) == 0) return leave_with(0);
    }
    leave_with(list);
}

// (stream, list) -> the list filled from a material-list chunk's body, or 0. A damaged list (a
// count its struct chunk does not hold, a reference to no earlier entry, a material that cannot
// be read) leaves the list released.
GUEST_FUNCTION(EngMaterialListStreamRead, 0x18E69B) {
    constexpr GuestVa self = gva::EngMaterialListStreamRead;
    frame_enter(28);
    const GuestVa length = cpu.ebp - 12, count = cpu.ebp - 16, refs = cpu.ebp - 20, i = cpu.ebp - 24,
                  m = cpu.ebp - 28;
    const GuestVa stream = arg32(0), list = arg32(1);
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {stream, eng_stream::kChunkStruct, length, 0}) == 0)
        return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamReadExact, self, {stream, count, 4}) == 0) return leave_with(0);
    call_cdecl(*this, gva::EngMaterialListInit, self, {list});
    const uint64_t bytes = 4 * static_cast<uint64_t>(load32(count));
    if (bytes > 0x7FFFFFFFu || load32(length) != 4 + bytes) return leave_with(0);
    if (load32(count) == 0) return leave_with(list);
    auto fail = [&] {
        call_cdecl(*this, gva::EngMaterialListDeinit, self, {list});
        leave_with(0);
    };
    if (call_cdecl(*this, gva::EngMaterialListReserve, self, {list, load32(count)}) == 0) return fail();
    store32(refs, eng_steps::mem_alloc(*this, 4 * load32(count), self));
    if (load32(refs) == 0) return fail();
    auto fail_freeing = [&] {
        eng_steps::mem_free(*this, load32(refs), self);
        fail();
    };
    if (call_cdecl(*this, gva::EngStreamReadExact, self, {stream, load32(refs), 4 * load32(count)}) == 0)
        return fail_freeing();
    for (store32(i, 0); load32(i) < load32(count); store32(i, load32(i) + 1)) {
        const int32_t r = load_s32(load32(refs) + 4 * load32(i));
        if (r >= 0) {
            if (r >= load_s32(i)) return fail_freeing();
            store32(m, call_cdecl(*this, gva::EngMaterialListGet, self, {list, static_cast<uint32_t>(r)}));
            eng_steps::material_add_ref(load32(m), 1);
        } else {
            if (call_cdecl(*this, gva::EngStreamFindChunk, self, {stream, kChunkMaterial, 0, 0}) == 0) return fail_freeing();
            store32(m, call_cdecl(*this, gva::EngMaterialStreamRead, self, {stream}));
            if (load32(m) == 0) return fail_freeing();
        }
        call_cdecl(*this, gva::EngMaterialListAppend, self, {list, load32(m)});
        call_cdecl(*this, gva::EngMaterialDestroy, self, {load32(m)});
    }
    eng_steps::mem_free(*this, load32(refs), self);
    leave_with(list);
}
