// The pre-built data chunk of geometries and world sectors (extension 0x510): the header of a
// resource-cache entry with its index lists, and the vertex bytes of its graphics-library vertex
// buffer. Also the world stream module's open count.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/prebuilt_names.h"
#include "title/engine/world/world_steps.h"

using namespace eng_prebuilt;

namespace guest {
namespace {
using eng_steps::leave_with;

uint32_t align16(uint32_t va) { return (va + kIndexAlign - 1) & ~(kIndexAlign - 1); }

// The vertex bytes of a header, or false when they do not fit 32 bits.
bool vertex_bytes(GuestVa hdr, uint32_t& bytes) {
    const uint64_t n = uint64_t{load32(hdr + kHdrVertices)} * load32(hdr + kHdrStride);
    bytes = static_cast<uint32_t>(n);
    return n <= 0xFFFFFFFFu;
}

// The owner's first mesh entry, or 0 when it has no mesh header.
GuestVa mesh_entries(GuestVa owner, uint32_t header_word) {
    const GuestVa header = load32(owner + header_word);
    return header != 0 ? header + kMeshEntries : 0;
}

// The owner's pre-built data read into its slot: the owner, or 0.
uint32_t read_into(Routine& rt, GuestVa owner, uint32_t slot, uint32_t header_word, GuestVa self) {
    const uint32_t entry = call_cdecl(rt, gva::EngPrebuiltStreamRead, self, {arg32(0), owner, owner + slot, mesh_entries(owner, header_word)});
    return entry != 0 ? owner : 0;
}

// The flags of the world holding the sector (0 when none does).
uint32_t sector_flags(Routine& rt, GuestVa sector, GuestVa self) {
    const GuestVa world = call_cdecl(rt, gva::EngWorldSectorGetWorld, self, {sector});
    return world != 0 ? load32(world + kOwnerFlags) : 0;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngWorldStreamModuleClose, 0x191856) {
    store32(kOpenCount, load32(kOpenCount) - 1);
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngWorldStreamModuleOpen, 0x19186B) {
    store32(kOpenCount, load32(kOpenCount) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngReturnOne, 0x191D00) {
    cpu.eax = 1;
    ret();
}

// (flags, entry) -> the extension's stream size: the chunk with its header, or 0 without
// pre-built data.
GUEST_FUNCTION(EngPrebuiltStreamGetSize, 0x191C1C) {
    const GuestVa entry = stack_arg32(1);
    cpu.eax = 0;
    if ((stack_arg32(0) & kNative) != 0 && entry != 0) {
        const GuestVa hdr = entry + kEntryData;
        cpu.eax = load32(hdr + kHdrSize) + load32(hdr + kHdrVertices) * load32(hdr + kHdrStride) + 16;
    }
    ret();
}

// (stream, flags, entry) -> stream after the struct chunk {tag, header, vertex bytes}; without
// pre-built data (flag clear or no entry) nothing is written. 0 when a write fails.
GUEST_FUNCTION(EngPrebuiltStreamWrite, 0x19189F) {
    constexpr GuestVa self = gva::EngPrebuiltStreamWrite;
    frame_enter(4);
    const GuestVa stream = arg32(0), entry = arg32(2), data = cpu.ebp - 4;
    if ((arg32(1) & kNative) == 0 || entry == 0) return leave_with(stream);
    const GuestVa hdr = entry + kEntryData;
    const uint32_t vbytes = load32(hdr + kHdrVertices) * load32(hdr + kHdrStride);
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {stream, eng_stream::kChunkStruct, load32(hdr + kHdrSize) + vbytes + 4, eng_stream::kChunkVersion,
                     eng_stream::kChunkBuild}) == 0)
        return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamWrite, self, {stream, kFormatTag, 4}) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamWrite, self, {stream, hdr, load32(hdr + kHdrSize)}) == 0) return leave_with(0);
    store32(data, 0);
    call_cdecl(*this, gva::GfxVertexBufferLock, self, {load32(hdr + kHdrBuffer), 0, vbytes, data, 0});
    leave_with(call_cdecl(*this, gva::EngStreamWrite, self, {stream, load32(data), vbytes}) != 0 ? stream : 0);
}

// (stream, owner, slot, first mesh entry or 0) -> a new cache entry holding the chunk's header,
// its records pointing at 16-byte aligned index lists, the owner's mesh words and the format's
// vertex shader, and a new vertex buffer with the chunk's vertex bytes; 0 on a bad chunk or a
// short read. A header that cannot hold its fixed words, its records or its index lists, that
// overruns its chunk, or whose vertex bytes overflow, is refused; a failure after the entry
// exists frees it with its handle cleared. Records beyond the owner's mesh entries get
// material 0.
GUEST_FUNCTION(EngPrebuiltStreamRead, 0x1919C1) {
    constexpr GuestVa self = gva::EngPrebuiltStreamRead;
    frame_enter(20);
    const GuestVa stream = arg32(0), word = cpu.ebp - 4, version = cpu.ebp - 8, entry_slot = cpu.ebp - 12,
                  data = cpu.ebp - 16, length = cpu.ebp - 20;
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {stream, eng_stream::kChunkStruct, length, version}) == 0)
        return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamReadExact, self, {stream, word, 4}) == 0 || load32(word) != kAcceptedTag)
        return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamReadExact, self, {stream, word, 4}) == 0) return leave_with(0);
    const uint32_t size = load32(word);
    // The header lies inside its chunk, after the tag.
    if (size < kHdrFixed || load32(length) < 4 || size > load32(length) - 4) return leave_with(0);
    store32(entry_slot,
            call_cdecl(*this, gva::EngResCacheAlloc, self, {arg32(1), arg32(2), size, gva::EngInstancedMeshSetRelease}));
    if (load32(entry_slot) == 0) return leave_with(0);
    const GuestVa entry = load32(entry_slot), hdr = entry + kEntryData;
    auto fail = [&] {
        store32(hdr + kHdrBuffer, 0);
        call_cdecl(*this, gva::EngResCacheFree, self, {entry});
        leave_with(0);
    };
    store32(hdr + kHdrSize, size);
    if (call_cdecl(*this, gva::EngStreamReadExact, self, {stream, hdr + 4, size - 4}) == 0) return fail();
    const uint32_t n = load16(hdr + kHdrRecords);
    if (kHdrFixed + kRecSize * n > size) return fail();

    store32(hdr + kHdrFirst, hdr + kHdrFixed);
    const uint32_t shader = call_cdecl(*this, gva::EngVertexShaderGet, self, {load32(hdr + kHdrFormat)});
    const GuestVa entries = arg32(3);
    const uint32_t owned = entries != 0 ? load16(entries - kMeshEntries + 4) : 0;
    uint64_t cursor = align16(hdr + kHdrFixed + kRecSize * n);
    for (uint32_t i = 0; i < n; ++i) {
        const GuestVa rec = hdr + kHdrFixed + kRecSize * i;
        store32(rec + kRecMaterial, i < owned ? load32(entries + kMeshEntrySize * i + kMeshEntryWord) : 0);
        const uint64_t end = cursor + 2ull * load32(rec + kRecIndexCount);
        if (end > uint64_t{hdr} + size) return fail();
        store32(rec + kRecIndices, static_cast<uint32_t>(cursor));
        cursor = (end + kIndexAlign - 1) & ~uint64_t{kIndexAlign - 1};
        store32(rec + kRecShader, shader);
    }
    store32(hdr + kHdrEnd, hdr + kHdrFixed + kRecSize * n);

    uint32_t vbytes = 0;
    if (!vertex_bytes(hdr, vbytes)) return fail();
    if (call_cdecl(*this, gva::GfxCreateVertexBuffer, self, {vbytes, 0, 0, 0, hdr + kHdrBuffer}) != 0) return fail();
    store32(data, 0);
    call_cdecl(*this, gva::GfxVertexBufferLock, self, {load32(hdr + kHdrBuffer), 0, vbytes, data, 0});
    if (call_cdecl(*this, gva::EngStreamReadExact, self, {stream, load32(data), vbytes}) == 0) {
        // The buffer is the entry's now: its release callback gives it back.
        call_cdecl(*this, gva::EngResCacheFree, self, {entry});
        return leave_with(0);
    }
    leave_with(entry);
}

GUEST_FUNCTION(EngGeometryPrebuiltStreamWrite, 0x191880) {
    frame_enter();
    const GuestVa g = arg32(1);
    leave_with(call_cdecl(*this, gva::EngPrebuiltStreamWrite, gva::EngGeometryPrebuiltStreamWrite, {arg32(0), load32(g + kOwnerFlags), load32(g + kGeoSlot)}));
}

GUEST_FUNCTION(EngGeometryPrebuiltStreamRead, 0x191990) {
    frame_enter();
    leave_with(guest::read_into(*this, arg32(1), kGeoSlot, kGeoMeshHeader, gva::EngGeometryPrebuiltStreamRead));
}

GUEST_FUNCTION(EngGeometryPrebuiltStreamGetSize, 0x191C01) {
    frame_enter();
    const GuestVa g = arg32(0);
    leave_with(call_cdecl(*this, gva::EngPrebuiltStreamGetSize, gva::EngGeometryPrebuiltStreamGetSize, {load32(g + kOwnerFlags), load32(g + kGeoSlot)}));
}

GUEST_FUNCTION(EngWorldSectorPrebuiltStreamWrite, 0x191C64) {
    constexpr GuestVa self = gva::EngWorldSectorPrebuiltStreamWrite;
    frame_enter();
    const GuestVa s = arg32(1);
    leave_with(call_cdecl(*this, gva::EngPrebuiltStreamWrite, self, {arg32(0), guest::sector_flags(*this, s, self), load32(s + kSectorSlot)}));
}

GUEST_FUNCTION(EngWorldSectorPrebuiltStreamRead, 0x191C95) {
    frame_enter();
    leave_with(
        guest::read_into(*this, arg32(1), kSectorSlot, kSectorMeshHeader, gva::EngWorldSectorPrebuiltStreamRead));
}

GUEST_FUNCTION(EngWorldSectorPrebuiltStreamGetSize, 0x191CC9) {
    constexpr GuestVa self = gva::EngWorldSectorPrebuiltStreamGetSize;
    frame_enter();
    const GuestVa s = arg32(0);
    leave_with(call_cdecl(*this, gva::EngPrebuiltStreamGetSize, self, {guest::sector_flags(*this, s, self), load32(s + kSectorSlot)}));
}
