// Geometry chunks (type 0x0F): a struct chunk with the counts, the arrays and the morph targets,
// then the material list's chunk and the extension chunk (through which the mesh header and the
// native data travel). Triangles are stored as two words each, (a << 16 | b) and (c << 16 |
// material), so the halves of each word swap between the stored and the in-memory form.
#include <cstdint>
#include <utility>

#include "host/core/translated.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/geometry_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::geometry_is_native;
using eng_steps::leave_with;
using eng_steps::morph_target;
using eng_steps::write_header;


// Bytes of the colour, texture-coordinate and triangle arrays a geometry stores (none for a
// native geometry or one without vertices).
uint64_t stored_array_bytes(GuestVa g) {
    const uint64_t v = load32(g + kGeoVertCount);
    if (geometry_is_native(g) || v == 0) return 0;
    uint64_t n = 8 * v * load32(g + kGeoSetCount) + 8 * uint64_t{load32(g + kGeoTriCount)};
    if (load32(g + kGeoFormat) & kFmtColours) n += 4 * v;
    return n;
}

// The reader's frame: everything it works on lives there, so that its inner entries can take
// over at the triangle conversion, the triangle loop's test and its body.
constexpr uint32_t kReadFrame = 68;
inline GuestVa rd_geometry() { return cpu.ebp - 4; }
inline GuestVa rd_index() { return cpu.ebp - 8; }
inline GuestVa rd_length() { return cpu.ebp - 12; }
inline GuestVa rd_left() { return cpu.ebp - 16; }  // struct bytes not yet read
inline GuestVa rd_record() { return cpu.ebp - 44; }
inline GuestVa rd_morph() { return cpu.ebp - 68; }

// The reader's way out with 0: the new geometry released.
void read_fail(Routine& rt, GuestVa self) {
    call_cdecl(rt, gva::EngGeometryDestroy, self, {load32(rd_geometry())});
    leave_with(0);
}
// n more bytes of the struct chunk taken; false when the chunk does not hold them.
bool take(uint64_t n) {
    if (n > load32(rd_left())) return false;
    store32(rd_left(), load32(rd_left()) - static_cast<uint32_t>(n));
    return true;
}

// From the morph targets on: their records and arrays, the material list (its new materials
// getting the stored coefficients), the extension chunk, the mesh header.
void read_finish(Routine& rt, GuestVa self) {
    const GuestVa stream = arg32(0);
    for (store32(rd_index(), 0); load32(rd_index()) < load32(load32(rd_geometry()) + kGeoMorphCount);
         store32(rd_index(), load32(rd_index()) + 1)) {
        const GuestVa g = load32(rd_geometry()), t = morph_target(g, load32(rd_index())), rec = rd_morph();
        const uint32_t v = load32(g + kGeoVertCount);
        if (!take(kMorphRecordSize) ||
            call_cdecl(rt, gva::EngStreamRead, self, {stream, rec, kMorphRecordSize}) != kMorphRecordSize)
            return read_fail(rt, self);
        call_cdecl(rt, gva::EngMemFixWordOrder, self, {rec, kMorphRecordSize});
        for (uint32_t c = 0; c < 16; c += 4) store32(t + kMtSphere + c, load32(rec + c));
        const bool has_positions = load32(rec + kRecHasPositions) != 0, has_normals = load32(rec + kRecHasNormals) != 0;
        // Announced arrays the geometry does not have would be read into nothing.
        if ((has_positions && load32(t + kMtPositions) == 0) || (has_normals && load32(t + kMtNormals) == 0))
            return read_fail(rt, self);
        if (has_positions && has_normals) {
            if (!take(24 * uint64_t{v}) ||
                call_cdecl(rt, gva::EngStreamReadWords, self, {stream, load32(t + kMtPositions), 24 * v}) == 0)
                return read_fail(rt, self);
            continue;
        }
        for (const auto& [has, array] : {std::pair{has_positions, kMtPositions}, std::pair{has_normals, kMtNormals}})
            if (has && (!take(12 * uint64_t{v}) ||
                        call_cdecl(rt, gva::EngStreamReadWords, self, {stream, load32(t + array), 12 * v}) == 0))
                return read_fail(rt, self);
    }
    if (call_cdecl(rt, gva::EngStreamFindChunk, self, {stream, kChunkMaterialList, 0, 0}) == 0) return read_fail(rt, self);
    call_cdecl(rt, gva::EngMaterialSetDefaultCoefficients, self, {rd_record() + kRecCoefficients});
    const uint32_t list =
        call_cdecl(rt, gva::EngMaterialListStreamRead, self, {stream, load32(rd_geometry()) + kGeoMaterials});
    call_cdecl(rt, gva::EngMaterialSetDefaultCoefficients, self, {0});
    if (list == 0) return read_fail(rt, self);
    if (call_cdecl(rt, gva::EngRegistryStreamRead, self, {kGeometryRegistry, stream, load32(rd_geometry())}) == 0)
        return read_fail(rt, self);
    // A native geometry has no triangles: its mesh header must have come with its extensions.
    if (geometry_is_native(load32(rd_geometry())) && load32(load32(rd_geometry()) + kGeoMeshHeader) == 0)
        return read_fail(rt, self);
    if (call_cdecl(rt, gva::EngGeometryUnlock, self, {load32(rd_geometry())}) == 0) return read_fail(rt, self);
    leave_with(load32(rd_geometry()));
}

// Triangle i rewritten in place from its stored halves.
void rewrite_triangle() {
    const GuestVa tri = load32(load32(rd_geometry()) + kGeoTriangles) + kTriSize * load32(rd_index());
    const uint32_t w0 = load32(tri + 0), w1 = load32(tri + 4);
    store16(tri + 0, static_cast<uint16_t>(w0 >> 16));
    store16(tri + 2, static_cast<uint16_t>(w0));
    store16(tri + 4, static_cast<uint16_t>(w1 >> 16));
    store16(tri + kTriMaterial, static_cast<uint16_t>(w1));
}
void read_triangle_loop(Routine& rt, GuestVa self) {
    while (load_s32(rd_index()) < load_s32(load32(rd_geometry()) + kGeoTriCount)) {
        rewrite_triangle();
        store32(rd_index(), load32(rd_index()) + 1);
    }
    read_finish(rt, self);
}
void read_triangle_body(Routine& rt, GuestVa self) {
    rewrite_triangle();
    store32(rd_index(), load32(rd_index()) + 1);
    read_triangle_loop(rt, self);
}
void read_triangles(Routine& rt, GuestVa self) {
    const GuestVa g = load32(rd_geometry());
    call_cdecl(rt, gva::EngMemFixWordOrder, self, {load32(g + kGeoTriangles), kTriSize * load32(g + kGeoTriCount)});
    store32(rd_index(), 0);
    read_triangle_loop(rt, self);
}
}  // namespace
}  // namespace guest

// (geometry) -> its struct chunk's body length.
GUEST_FUNCTION(EngGeometryStreamGetStructSize, 0x17F8DE) {
    const GuestVa g = stack_arg32(0);
    const uint32_t v = load32(g + kGeoVertCount);
    uint32_t size = kGeoRecordSize + static_cast<uint32_t>(stored_array_bytes(g));
    for (uint32_t i = 0; i < load32(g + kGeoMorphCount); ++i) {
        size += kMorphRecordSize;
        if (geometry_is_native(g)) continue;
        if (load32(morph_target(g, i) + kMtPositions) != 0) size += 12 * v;
        if (load32(morph_target(g, i) + kMtNormals) != 0) size += 12 * v;
    }
    cpu.eax = size;
    ret();
}

// (geometry) -> its chunk's body length: struct, material-list and extension chunks.
GUEST_FUNCTION(EngGeometryStreamGetSize, 0x17F88D) {
    constexpr GuestVa self = gva::EngGeometryStreamGetSize;
    frame_enter(4);
    const GuestVa size = cpu.ebp - 4;
    store32(size, call_cdecl(*this, gva::EngGeometryStreamGetStructSize, self, {arg32(0)}) + eng_stream::kHeaderSize);
    store32(size, load32(size) + call_cdecl(*this, gva::EngMaterialListStreamGetSize, self, {arg32(0) + kGeoMaterials}) +
                      eng_stream::kHeaderSize);
    store32(size, load32(size) + call_cdecl(*this, gva::EngRegistryStreamSize, self, {kGeometryRegistry, arg32(0)}) +
                      eng_stream::kHeaderSize);
    leave_with(load32(size));
}

// (geometry, stream) -> geometry, or 0 at the first write that fails (what was written stays).
GUEST_FUNCTION(EngGeometryStreamWrite, 0x17F9CD) {
    constexpr GuestVa self = gva::EngGeometryStreamWrite;
    frame_enter(40);
    const GuestVa record = cpu.ebp - 28, pair = cpu.ebp - 36, i = cpu.ebp - 40;
    const GuestVa g = arg32(0), stream = arg32(1);
    if (write_header(*this, stream, kChunkGeometry, call_cdecl(*this, gva::EngGeometryStreamGetSize, self, {g}), self) == 0 ||
        write_header(*this, stream, eng_stream::kChunkStruct, call_cdecl(*this, gva::EngGeometryStreamGetStructSize, self, {g}),
                     self) == 0)
        return leave_with(0);
    store32(record + kRecFormat, load32(g + kGeoFormat) | (load32(g + kGeoSetCount) & 0xFF) << 16);
    store32(record + kRecTriangles, load32(g + kGeoTriCount));
    store32(record + kRecVertices, load32(g + kGeoVertCount));
    store32(record + kRecMorphTargets, load32(g + kGeoMorphCount));
    for (uint32_t c = 0; c < 12; c += 4) store32(record + kRecCoefficients + c, load32(g + kGeoCoefficients + c));
    call_cdecl(*this, gva::EngMemKeepOrder, self, {record, kRecCoefficients});
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {record + kRecCoefficients, 12});
    if (call_cdecl(*this, gva::EngStreamWrite, self, {stream, record, kGeoRecordSize}) == 0) return leave_with(0);
    const uint32_t v = load32(arg32(0) + kGeoVertCount);
    if (!geometry_is_native(arg32(0)) && v != 0) {
        if ((load32(arg32(0) + kGeoFormat) & kFmtColours) &&
            call_cdecl(*this, gva::EngStreamWrite, self, {arg32(1), load32(arg32(0) + kGeoColours), 4 * v}) == 0)
            return leave_with(0);
        for (uint32_t k = 0; k < load32(arg32(0) + kGeoSetCount); ++k) {
            const GuestVa set = load32(arg32(0) + kGeoSets + 4 * k);
            if (call_cdecl(*this, gva::EngStreamWriteWords, self, {arg32(1), set, 8 * v}) == 0) return leave_with(0);
        }
        for (store32(i, 0); load_s32(i) < load_s32(arg32(0) + kGeoTriCount); store32(i, load32(i) + 1)) {
            const GuestVa tri = load32(arg32(0) + kGeoTriangles) + kTriSize * load32(i);
            store32(pair + 0, static_cast<uint32_t>(load16(tri + 0)) << 16 | load16(tri + 2));
            store32(pair + 4, static_cast<uint32_t>(load16(tri + 4)) << 16 | load16(tri + kTriMaterial));
            call_cdecl(*this, gva::EngMemKeepOrder, self, {pair, 8});
            if (call_cdecl(*this, gva::EngStreamWrite, self, {arg32(1), pair, 8}) == 0) return leave_with(0);
        }
    }
    for (store32(i, 0); load32(i) < load32(arg32(0) + kGeoMorphCount); store32(i, load32(i) + 1)) {
        const GuestVa t = morph_target(arg32(0), load32(i)), rec = record;
        const bool native = geometry_is_native(arg32(0));
        for (uint32_t c = 0; c < 16; c += 4) store32(rec + c, load32(t + kMtSphere + c));
        store32(rec + kRecHasPositions, !native && load32(t + kMtPositions) != 0 ? 1 : 0);
        store32(rec + kRecHasNormals, !native && load32(t + kMtNormals) != 0 ? 1 : 0);
        call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec, kMorphRecordSize});
        if (call_cdecl(*this, gva::EngStreamWrite, self, {arg32(1), rec, kMorphRecordSize}) == 0) return leave_with(0);
        const GuestVa t2 = morph_target(arg32(0), load32(i));
        if (load32(rec + kRecHasPositions) &&
            call_cdecl(*this, gva::EngStreamWriteWords, self, {arg32(1), load32(t2 + kMtPositions), 12 * v}) == 0)
            return leave_with(0);
        if (load32(rec + kRecHasNormals) &&
            call_cdecl(*this, gva::EngStreamWriteWords, self, {arg32(1), load32(t2 + kMtNormals), 12 * v}) == 0)
            return leave_with(0);
    }
    if (call_cdecl(*this, gva::EngMaterialListStreamWrite, self, {arg32(0) + kGeoMaterials, arg32(1)}) == 0 ||
        call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kGeometryRegistry, arg32(1), arg32(0)}) == 0)
        return leave_with(0);
    leave_with(arg32(0));
}

// (stream standing after a geometry chunk's header) -> a new geometry, or 0 with nothing left
// behind. Refused besides the short reads: a struct chunk shorter than its counts need, a morph
// record announcing arrays the geometry has not, a native geometry whose extensions brought no
// mesh header.
GUEST_FUNCTION(EngGeometryStreamRead, 0x17FD9F) {
    constexpr GuestVa self = gva::EngGeometryStreamRead;
    frame_enter(kReadFrame);
    const GuestVa stream = arg32(0), record = rd_record();
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {stream, eng_stream::kChunkStruct, rd_length(), 0}) == 0 ||
        load32(rd_length()) < kGeoRecordSize)
        return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamRead, self, {stream, record, kGeoRecordSize}) != kGeoRecordSize) return leave_with(0);
    store32(rd_left(), load32(rd_length()) - kGeoRecordSize);
    call_cdecl(*this, gva::EngMemKeepOrder, self, {record, kRecCoefficients});
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {record + kRecCoefficients, 12});
    store32(rd_geometry(), call_cdecl(*this, gva::EngGeometryCreate, self, {load32(record + kRecVertices), load32(record + kRecTriangles),
                                        load32(record + kRecFormat)}));
    if (load32(rd_geometry()) == 0) return leave_with(0);
    const GuestVa g = load32(rd_geometry());
    for (uint32_t c = 0; c < 12; c += 4) store32(g + kGeoCoefficients + c, load32(record + kRecCoefficients + c));
    // The struct chunk must hold the arrays and one record per target before anything is grown.
    const int32_t targets = load_s32(record + kRecMorphTargets);
    const uint64_t records = kMorphRecordSize * uint64_t(targets > 1 ? targets : 1);
    if (stored_array_bytes(g) + records > load32(rd_left())) return read_fail(*this, self);
    if (targets > 1 &&
        call_cdecl(*this, gva::EngGeometryAddMorphTargets, self, {g, static_cast<uint32_t>(targets - 1)}) == 0xFFFFFFFFu)
        return read_fail(*this, self);
    const uint32_t v = load32(load32(rd_geometry()) + kGeoVertCount);
    if (geometry_is_native(load32(rd_geometry())) || v == 0) return read_finish(*this, self);
    take(stored_array_bytes(load32(rd_geometry())));
    const GuestVa colours = load32(load32(rd_geometry()) + kGeoColours);
    if ((load32(record + kRecFormat) & kFmtColours) &&
        call_cdecl(*this, gva::EngStreamRead, self, {stream, colours, 4 * v}) != 4 * v)
        return read_fail(*this, self);
    for (uint32_t k = 0; k < load32(load32(rd_geometry()) + kGeoSetCount); ++k) {
        const GuestVa set = load32(load32(rd_geometry()) + kGeoSets + 4 * k);
        if (call_cdecl(*this, gva::EngStreamReadWords, self, {stream, set, 8 * v}) == 0) return read_fail(*this, self);
    }
    const uint32_t t = load32(load32(rd_geometry()) + kGeoTriCount);
    if (t == 0) return read_finish(*this, self);
    if (call_cdecl(*this, gva::EngStreamRead, self, {stream, load32(load32(rd_geometry()) + kGeoTriangles), kTriSize * t}) !=
        kTriSize * t)
        return read_fail(*this, self);
    read_triangles(*this, self);
}
GUEST_FUNCTION(EngGeometryStreamReadTriangles, 0x17FFDB) { read_triangles(*this, gva::EngGeometryStreamRead); }
GUEST_FUNCTION(EngGeometryStreamReadTriangleTest, 0x180000) { read_triangle_loop(*this, gva::EngGeometryStreamRead); }
GUEST_FUNCTION(EngGeometryStreamReadTriangleBody, 0x180010) { read_triangle_body(*this, gva::EngGeometryStreamRead); }

// (stream, record, length out) -> record: the next struct chunk's first 28 bytes (a shorter
// chunk leaves the tail 0, a longer one is skipped to its end), its length with its header; 0
// when it is missing or short.
GUEST_FUNCTION(EngGeometryStreamReadStruct, 0x1802D0) {
    constexpr GuestVa self = gva::EngGeometryStreamReadStruct;
    frame_enter(4);
    const GuestVa length = cpu.ebp - 4, record = arg32(1);
    if (!eng_steps::read_struct_record(*this, arg32(0), record, kGeoRecordSize, length, self)) return leave_with(0);
    store32(arg32(2), load32(length) + eng_stream::kHeaderSize);
    call_cdecl(*this, gva::EngMemKeepOrder, self, {record, kRecCoefficients});
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {record + kRecCoefficients, 12});
    leave_with(record);
}
