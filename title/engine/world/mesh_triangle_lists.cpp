// The triangle-list mesh builder: one indexed triangle list per material, each reordered in
// passes so that no two triangles of one pass share a vertex.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/mesh_header_names.h"
#include "title/engine/world/mesh_header_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_mesh;

namespace guest {
namespace {
using eng_steps::leave_with;

// Takes the address of the pointer array itself, not of the frame slot holding it. Entry i is the
// address of a build triangle, whose material is read at +8.
GuestVa sorted_material(GuestVa pointers, uint32_t i) { return load32(load32(pointers + 4 * i) + kTriMaterial); }
}  // namespace
}  // namespace guest

// (build list, data) -> a header of flags 0 with one triangle list per material in sort order,
// or 0 with {2, 0x80000013} when the pointer array or the header cannot be had.
GUEST_FUNCTION(EngMeshBuildTriangleLists, 0x18B059) {
    constexpr GuestVa self = gva::EngMeshBuildTriangleLists;
    frame_enter(32);
    const GuestVa list = arg32(0);
    // These names are addresses of guest frame slots, so a value is reached with load32(slot) and
    // a field behind it needs a second load.
    const GuestVa pointers = cpu.ebp - 12, header = cpu.ebp - 16, meshes = cpu.ebp - 20, record = cpu.ebp - 24,
                  out = cpu.ebp - 28, i = cpu.ebp - 32;
    const uint32_t n = load32(list + kListCount);
    store32(pointers, eng_steps::mem_alloc(*this, 4 * n, self));
    if (load32(pointers) == 0) {
        eng_steps::world_error(*this, cpu.ebp - 8, eng::kErrOutOfMemory, 4 * n, self);
        return leave_with(0);
    }
    // Only pointers get sorted, so the owner's build list keeps its order.
    for (store32(i, 0); load32(i) < n; store32(i, load32(i) + 1))
        store32(load32(pointers) + 4 * load32(i), load32(list + kListArray) + kTriSize * load32(i));
    // The sort makes equal materials adjacent, which the run counting and record filling below
    // depend on. The order within one material is up to the sort.
    call_cdecl(*this, gva::CrtQsort, self, {load32(pointers), n, 4, gva::EngMeshCompareMaterials});

    store32(meshes, 1);
    // Entry 0 is read without a count test, so the list must hold at least one triangle.
    GuestVa run = sorted_material(load32(pointers), 0);
    for (uint32_t k = 1; k < n; ++k) {
        // Each change of material starts another mesh: sorted materials A, A, B give 2.
        if (sorted_material(load32(pointers), k) != run) {
            run = sorted_material(load32(pointers), k);
            store32(meshes, load32(meshes) + 1);
        }
    }
    // Head, records and 6 bytes of indices per triangle share one block: 3 triangles in 2 meshes
    // need 16 + 24 + 18 = 58 bytes.
    const uint32_t bytes = kHeadSize + kRecSize * load32(meshes) + 6 * n;
    store32(header, call_cdecl(*this, gva::EngMeshHeaderAlloc, self, {bytes}));
    if (load32(header) == 0) {
        eng_steps::mem_free(*this, load32(pointers), self);
        eng_steps::world_error(*this, cpu.ebp - 8, eng::kErrOutOfMemory, bytes, self);
        return leave_with(0);
    }
    const GuestVa h = load32(header);
    store32(h + kHeadFlags, kFlagsTriangleList);
    // Starts at the record opened below and grows with each further one, ending equal to the run
    // count that sized the block.
    store16(h + kHeadMeshCount, 1);
    store16(h + kHeadSerial, static_cast<uint16_t>(call_cdecl(*this, gva::EngMeshHeaderNextSerial, self, {})));
    store32(h + kHeadTotal, 3 * n);
    store32(h + kHeadRecordOffset, 0);

    store32(record, h + kHeadSize);
    // Indices start behind the last record, which is why the runs had to be counted first.
    store32(out, h + kHeadSize + kRecSize * load32(meshes));
    store32(load32(record) + kRecIndices, load32(out));
    store32(load32(record) + kRecCount, 0);
    store32(load32(record) + kRecMaterial, sorted_material(load32(pointers), 0));
    for (store32(i, 0); load32(i) < n; store32(i, load32(i) + 1)) {
        const GuestVa tri = load32(load32(pointers) + 4 * load32(i));
        // A new material opens the next record at the current output position, so the index lists
        // follow each other without gaps.
        if (load32(tri + kTriMaterial) != load32(load32(record) + kRecMaterial)) {
            store32(record, load32(record) + kRecSize);
            store32(load32(record) + kRecCount, 0);
            store32(load32(record) + kRecMaterial, load32(tri + kTriMaterial));
            store32(load32(record) + kRecIndices, load32(out));
            store16(h + kHeadMeshCount, static_cast<uint16_t>(load16(h + kHeadMeshCount) + 1));
        }
        store16(load32(out) + 0, load16(tri + 0));
        store16(load32(out) + 2, load16(tri + 2));
        store16(load32(out) + 4, load16(tri + 4));
        store32(out, load32(out) + 6);
        // Counts indices, not triangles.
        store32(load32(record) + kRecCount, load32(load32(record) + kRecCount) + 3);
    }
    // Runs last because the reordering needs each record's final count and index list.
    call_cdecl(*this, gva::EngMeshHeaderForAllMeshes, self, {h, gva::EngMeshReorderTriangles, 0});
    eng_steps::mem_free(*this, load32(pointers), self);
    leave_with(load32(header));
}

// (record, header, data) -> record, its triangles reordered in passes: each pass takes, in
// order, every remaining triangle that shares no vertex with one taken in the same pass. Without
// scratch memory the mesh keeps its order.
GUEST_FUNCTION(EngMeshReorderTriangles, 0x18B362) {
    constexpr GuestVa self = gva::EngMeshReorderTriangles;
    frame_enter(16);
    const GuestVa rec = arg32(0), bits = cpu.ebp - 4, copy = cpu.ebp - 8, out = cpu.ebp - 12, taken = cpu.ebp - 16;
    const uint32_t count = load32(rec + kRecCount), n = count / 3;
    uint32_t all = 0;
    // The OR of all indices is never below the largest one, so it bounds the bitmap: 5 and 10 give
    // 15.
    for (uint32_t k = 0; k < count; ++k) all |= load16(load32(rec + kRecIndices) + 2 * k);
    // One bit per vertex in whole words: a bound of 40 gives 8 bytes.
    const uint32_t bit_bytes = 4 * (all / 32 + 1);
    store32(bits, eng_steps::mem_alloc(*this, bit_bytes, self));
    store32(copy, eng_steps::mem_alloc(*this, 2 * count, self));
    if (load32(bits) == 0 || load32(copy) == 0) {
        if (load32(bits) != 0) eng_steps::mem_free(*this, load32(bits), self);
        if (load32(copy) != 0) eng_steps::mem_free(*this, load32(copy), self);
        return leave_with(rec);
    }
    // Output overwrites the record's own index list, so triangles are read from this copy.
    call_cdecl(*this, gva::CrtMemcpy, self, {load32(copy), load32(rec + kRecIndices), 2 * count});
    store32(out, load32(rec + kRecIndices));
    for (store32(taken, 0); load32(taken) < n;) {
        const uint32_t before = load32(taken);
        // Clearing the bits starts a new pass. Triangles (0,1,2), (2,1,3), (4,5,6) come out as
        // first and third, then second.
        for (uint32_t w = 0; w < bit_bytes; w += 4) store32(load32(bits) + w, 0);
        for (uint32_t t = 0; t < n; ++t) {
            const GuestVa tri = load32(copy) + 6 * t;
            const uint16_t v[3] = {load16(tri + 0), load16(tri + 2), load16(tri + 4)};
            if (v[0] == kTakenIndex && v[1] == kTakenIndex && v[2] == kTakenIndex) continue;
            bool used = false;
            // All three vertices are tested before any is marked, so a triangle that repeats a
            // vertex, such as (4,4,5), can still be taken.
            for (uint16_t x : v) used = used || (load32(load32(bits) + 4 * (x / 32)) >> (x % 32) & 1) != 0;
            if (used) continue;
            // Vertex 37 is bit 5 of word 1.
            for (uint16_t x : v) store32(load32(bits) + 4 * (x / 32), load32(load32(bits) + 4 * (x / 32)) | 1u << (x % 32));
            for (unsigned c = 0; c < 3; ++c) {
                store16(load32(out) + 2 * c, v[c]);
                // Marking the copy makes later passes skip this triangle.
                store16(tri + 2 * c, kTakenIndex);
            }
            store32(out, load32(out) + 6);
            store32(taken, load32(taken) + 1);
        }
        // Only a triangle of three 0xFFFF indices (beyond any vertex count) is never taken:
        // such triangles end the mesh as they were.
        if (load32(taken) == before) {
            // The slots behind the taken triangles still hold indices from the old order, so they
            // are overwritten.
            for (uint32_t k = 3 * load32(taken); k < 3 * n; ++k) store16(load32(rec + kRecIndices) + 2 * k, kTakenIndex);
            break;
        }
    }
    eng_steps::mem_free(*this, load32(copy), self);
    eng_steps::mem_free(*this, load32(bits), self);
    leave_with(rec);
}
