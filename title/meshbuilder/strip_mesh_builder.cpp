// StripMeshBuilder: the engine's builder callback (list, data) -> mesh header or 0. It groups
// the triangles by material, strips each group with the host strip generator, and packs the
// groups into one header block. Its working blocks come from the engine's memory table and are
// all freed before it returns; the header comes from EngMeshHeaderAlloc and belongs to the
// engine from then on. Its triangles sort by the engine's material order.
//
// EngMeshTriangleList (12 bytes): +0 capacity, +4 triangle count, +8 address of the triangles.
// EngMeshTriangle (12 bytes): +0, +2, +4 the u16 corners, +8 the material (EngMaterial or 0).
// EngMeshHeader: +0 primitive kind (1 strips, 0 lists), +4 u16 mesh count, +6 u16 serial,
// +8 total index count, +12 0, then an EngMesh {first index, index count, material} of 12 bytes
// per mesh, then the u16 indices of all meshes; exactly 16 + 12 x meshes + 2 x total bytes.
#include <algorithm>
#include <vector>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/world/mesh_header_names.h"
#include "title/meshbuilder/strip_index_sets.h"

GUEST_EXTERN(StripMeshBuilder, 0x162AC0)

namespace guest {
namespace {
using eng_steps::mem_alloc;
using eng_steps::mem_free;

constexpr GuestVa kSelf = gva::StripMeshBuilder;
// A list whose corner buffer (6 bytes a triangle) would not fit the 32-bit address space.
constexpr uint32_t kMaxTriangles = 0xFFFFFFFFu / 12;

// Options of every generation this builder runs.
constexpr int32_t kCacheSize = 24;

uint32_t material_of(GuestVa triangle) { return load32(triangle + 8); }

uint32_t build_mesh_header(Routine& rt, GuestVa list, uint32_t data) {
    const uint32_t n = load32(list + 4);
    const GuestVa triangles = load32(list + 8);
    if (n == 0 || n > kMaxTriangles) return 0;

    const GuestVa order = mem_alloc(rt, n * 4, kSelf);
    if (order == 0) return 0;
    std::vector<uint32_t> sorted(n);
    for (uint32_t i = 0; i < n; ++i) sorted[i] = triangles + 12 * i;
    // Equal materials keep the list's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](uint32_t a, uint32_t b) {
        return eng_mesh::material_order(a, b) < 0;
    });
    for (uint32_t i = 0; i < n; ++i) store32(order + 4 * i, sorted[i]);

    uint32_t meshes = 1;
    for (uint32_t i = 1; i < n; ++i) {
        meshes += material_of(load32(order + 4 * i)) != material_of(load32(order + 4 * (i - 1)));
    }
    // The header counts meshes in 16 bits.
    if (meshes > 0xFFFF) {
        mem_free(rt, order, kSelf);
        return 0;
    }

    const GuestVa corners = mem_alloc(rt, n * 6, kSelf);
    const GuestVa runs = corners ? mem_alloc(rt, meshes * 12, kSelf) : 0;
    if (runs == 0) {
        mem_free(rt, corners, kSelf);
        mem_free(rt, order, kSelf);
        return 0;
    }
    GuestVa run = runs;
    store32(run + 0, corners);
    store32(run + 4, 0);
    store32(run + 8, material_of(load32(order)));
    for (uint32_t i = 0, position = 0; i < n; ++i, position += 3) {
        const GuestVa t = load32(order + 4 * i);
        if (material_of(t) != load32(run + 8)) {
            run += 12;
            store32(run + 0, corners + 2 * position);
            store32(run + 4, 0);
            store32(run + 8, material_of(t));
        }
        for (uint32_t c = 0; c < 3; ++c) store16(corners + 2 * (position + c), load16(t + 2 * c));
        store32(run + 4, load32(run + 4) + 3);
    }
    mem_free(rt, order, kSelf);

    meshbuilder::StripConfigureCacheSlots(kCacheSize);
    meshbuilder::StripConfigureJoining(true);
    meshbuilder::StripConfigureMinFaces(0);
    meshbuilder::StripConfigureListOutput(data != 0);

    // One result per mesh; with the options above each holds exactly one set.
    std::vector<meshbuilder::StripIndexSetArray> results(meshes);
    uint64_t total = 0;
    std::vector<uint16_t> group;
    for (uint32_t r = 0; r < meshes; ++r) {
        const GuestVa first = load32(runs + 12 * r);
        const uint32_t count = load32(runs + 12 * r + 4);
        group.resize(count);
        for (uint32_t i = 0; i < count; ++i) group[i] = load16(first + 2 * i);
        results[r] = meshbuilder::StripBuildIndexSets(group.data(), count);
        total += results[r].front().indices.size();
    }

    const uint64_t bytes = 16 + 12 * uint64_t(meshes) + 2 * total;
    GuestVa header = 0;
    if (bytes <= 0xFFFFFFFFu) {
        push32(uint32_t(bytes));
        rt.call(gva::EngMeshHeaderAlloc, kSelf);
        pop_args(4);
        header = cpu.eax;
    }
    if (header != 0) {
        // The engine's own serial counter: render nodes tell rebuilt headers by their serial,
        // so it must not repeat one of the engine's headers.
        rt.call(gva::EngMeshHeaderNextSerial, kSelf);
        const uint16_t serial = uint16_t(cpu.eax);
        store32(header + 0, data != 0 ? 0 : 1);
        store16(header + 4, uint16_t(meshes));
        store16(header + 6, serial);
        store32(header + 8, uint32_t(total));
        store32(header + 12, 0);
        GuestVa entry = header + 16, index = header + 16 + 12 * meshes;
        for (uint32_t r = 0; r < meshes; ++r, entry += 12) {
            const std::vector<uint16_t>& indices = results[r].front().indices;
            store32(entry + 0, index);
            store32(entry + 4, uint32_t(indices.size()));
            store32(entry + 8, load32(runs + 12 * r + 8));
            for (const uint16_t v : indices) {
                store16(index, v);
                index += 2;
            }
        }
    }
    mem_free(rt, corners, kSelf);
    mem_free(rt, runs, kSelf);
    return header;
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(StripMeshBuilder, 0x162AC0) {
    cpu.eax = build_mesh_header(*this, stack_arg32(0), stack_arg32(1));
    ret();
}
