// The mesh header's stream form, the body of extension chunk 0x50E: the head {flags, mesh count,
// total index count}, then per mesh {index count, material index in the owner's list} and, for
// an owner without native data, the indices as 32-bit words.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/mesh_header_names.h"
#include "title/engine/world/mesh_header_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_mesh;

namespace guest {
namespace {
using eng_steps::leave_with;

// The read block's size, 16 x (meshes + 1) plus 2 x total without native data; 0 when it does
// not fit 32 bits.
uint32_t read_block_bytes(uint32_t meshes, uint32_t total, bool native) {
    uint64_t bytes = 16ull * (meshes + 1ull);
    if (!native) bytes += 2ull * total;
    return bytes <= 0xFFFFFFFFull ? static_cast<uint32_t>(bytes) : 0;
}
}  // namespace
}  // namespace guest

// (header, owner, stream, material list) -> stream, or 0 at the first write that fails. A
// material missing from the list is stored as index 0.
GUEST_FUNCTION(EngMeshHeaderStreamWrite, 0x18BB7C) {
    constexpr GuestVa self = gva::EngMeshHeaderStreamWrite;
    frame_enter(4 * kIndexPiece + 32);
    const GuestVa h = arg32(0), stream = arg32(2);
    const GuestVa head = cpu.ebp - 12, entry = cpu.ebp - 20, record = cpu.ebp - 24, left = cpu.ebp - 28,
                  buffer = cpu.ebp - 28 - 4 * kIndexPiece;
    store32(head + 0, load32(h + kHeadFlags));
    store32(head + 4, load16(h + kHeadMeshCount));
    store32(head + 8, load32(h + kHeadTotal));
    if (call_cdecl(*this, gva::EngStreamWriteBytes, self, {stream, head, 12}) == 0) return leave_with(0);
    store32(record, h + kHeadSize);
    for (store32(left, load16(h + kHeadMeshCount)); load32(left) != 0; store32(left, load32(left) - 1)) {
        const GuestVa rec = load32(record);
        const int32_t index =
            static_cast<int32_t>(call_cdecl(*this, gva::EngMaterialListFind, self, {arg32(3), load32(rec + kRecMaterial)}));
        store32(entry + 0, load32(rec + kRecCount));
        store32(entry + 4, index < 0 ? 0 : static_cast<uint32_t>(index));
        if (call_cdecl(*this, gva::EngStreamWriteBytes, self, {stream, entry, 8}) == 0) return leave_with(0);
        if (!eng_steps::mesh_owner_native(arg32(1))) {
            const uint32_t count = load32(rec + kRecCount);
            for (uint32_t done = 0; done < count;) {
                const uint32_t piece = count - done < kIndexPiece ? count - done : kIndexPiece;
                for (uint32_t k = 0; k < piece; ++k)
                    store32(buffer + 4 * k, load16(load32(rec + kRecIndices) + 2 * (done + k)));
                if (call_cdecl(*this, gva::EngStreamWriteBytes, self, {stream, buffer, 4 * piece}) == 0)
                    return leave_with(0);
                done += piece;
            }
        }
        store32(record, load32(record) + kRecSize);
    }
    leave_with(stream);
}

// (stream, owner, material list) -> a new header block, or 0 on a short read, a failed
// allocation or a head the block cannot hold (more than 65535 meshes, a size beyond 32 bits,
// mesh counts beyond the total). A material index outside the list gives material 0.
GUEST_FUNCTION(EngMeshHeaderStreamRead, 0x18BD26) {
    constexpr GuestVa self = gva::EngMeshHeaderStreamRead;
    frame_enter(4 * kIndexPiece + 40);
    const GuestVa stream = arg32(0), list = arg32(2);
    const GuestVa head = cpu.ebp - 12, entry = cpu.ebp - 20, block = cpu.ebp - 24, record = cpu.ebp - 28,
                  out = cpu.ebp - 32, left = cpu.ebp - 36, buffer = cpu.ebp - 36 - 4 * kIndexPiece;
    if (call_cdecl(*this, gva::EngStreamReadExact, self, {stream, head, 12}) == 0) return leave_with(0);
    const bool native = eng_steps::mesh_owner_native(arg32(1));
    const uint32_t meshes = load32(head + 4), total = load32(head + 8);
    if (meshes > 0xFFFF) return leave_with(0);
    const uint32_t bytes = read_block_bytes(meshes, total, native);
    if (bytes == 0) return leave_with(0);
    store32(block, call_cdecl(*this, gva::EngMeshHeaderAlloc, self, {bytes}));
    if (load32(block) == 0) return leave_with(0);
    const GuestVa h = load32(block);
    store32(h + kHeadFlags, load32(head + 0));
    store16(h + kHeadMeshCount, static_cast<uint16_t>(meshes));
    store16(h + kHeadSerial, static_cast<uint16_t>(call_cdecl(*this, gva::EngMeshHeaderNextSerial, self, {})));
    store32(h + kHeadTotal, total);
    store32(h + kHeadRecordOffset, 0);

    auto fail = [&] {
        call_cdecl(*this, gva::EngMeshHeaderFree, self, {load32(block)});
        leave_with(0);
    };
    store32(record, h + kHeadSize);
    store32(out, h + kHeadSize + kRecSize * meshes);
    uint32_t room = total;
    for (store32(left, meshes); load32(left) != 0; store32(left, load32(left) - 1)) {
        if (call_cdecl(*this, gva::EngStreamReadExact, self, {stream, entry, 8}) == 0) return fail();
        const uint32_t count = load32(entry + 0), index = load32(entry + 4);
        if (count > room) return fail();
        room -= count;
        const GuestVa rec = load32(record);
        store32(rec + kRecCount, count);
        store32(rec + kRecMaterial, index < load32(list + eng_world::kListCount)
                                        ? call_cdecl(*this, gva::EngMaterialListGet, self, {list, index})
                                        : 0);
        store32(rec + kRecIndices, load32(out));
        if (!native) {
            for (uint32_t done = 0; done < count;) {
                const uint32_t piece = count - done < kIndexPiece ? count - done : kIndexPiece;
                if (call_cdecl(*this, gva::EngStreamReadExact, self, {stream, buffer, 4 * piece}) == 0) return fail();
                for (uint32_t k = 0; k < piece; ++k)
                    store16(load32(out) + 2 * k, static_cast<uint16_t>(load32(buffer + 4 * k)));
                store32(out, load32(out) + 2 * piece);
                done += piece;
            }
        }
        store32(record, load32(record) + kRecSize);
    }
    leave_with(load32(block));
}

GUEST_FUNCTION(EngMeshHeaderStreamGetSize, 0x18BF83) {
    const GuestVa h = stack_arg32(0);
    uint32_t size = 12 + 8 * load16(h + kHeadMeshCount);
    if (!eng_steps::mesh_owner_native(stack_arg32(1))) size += 4 * load32(h + kHeadTotal);
    cpu.eax = size;
    ret();
}
