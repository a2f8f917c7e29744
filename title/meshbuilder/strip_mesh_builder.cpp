// StripMeshBuilder: the engine's builder callback (list, data) -> mesh header or 0. It groups
// the triangles by material, strips each group with the host strip generator, and packs the
// groups into one header block. Its working blocks come from the engine's memory table and are
// all freed before it returns; the header comes from EngMeshHeaderAlloc and belongs to the
// engine from then on.
#include "title/engine/world/mesh_header_names.h"
#include "title/meshbuilder/strip_mesh_builder.h"

#include <algorithm>
#include <vector>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/meshbuilder/strip_index_sets.h"

GUEST_EXTERN(StripMeshBuilder, 0x162AC0)

namespace meshbuilder {
namespace {

// Fields of the records read.
enum : uint32_t { kMatTexture = 0, kMatAlpha = 7, kMatWord8 = 8 };
constexpr uint32_t kTexSurface = 0;
constexpr uint32_t kSurfFormat = 35;

struct StripMaterialKey {
    uint32_t texture = 0, surface = 0, word8 = 0;
    bool translucent = false;
};

StripMaterialKey StripMaterialKeyOf(GuestVa material) {
    StripMaterialKey k;
    if (material == 0) return k;
    k.texture = load32(material + kMatTexture);
    if (k.texture != 0) {
        k.surface = load32(k.texture + kTexSurface);
        // Formats 1, 3 and 5 carry alpha.
        const uint32_t format = load8(k.surface + kSurfFormat) & 0xF;
        k.translucent = format == 1 || format == 3 || format == 5;
    }
    k.translucent = k.translucent || load8(material + kMatAlpha) != 255;
    k.word8 = load32(material + kMatWord8);
    return k;
}

}  // namespace

int32_t StripMaterialOrder(GuestVa triangleA, GuestVa triangleB) {
    const GuestVa ma = load32(triangleA + 8), mb = load32(triangleB + 8);
    if (ma == mb) return 0;
    const StripMaterialKey a = StripMaterialKeyOf(ma), b = StripMaterialKeyOf(mb);
    int32_t keyA = 0, keyB = 0;
    auto bit = [&](uint32_t va, uint32_t vb, int32_t value) {
        if (va > vb) keyA |= value;
        if (vb > va) keyB |= value;
    };
    if (a.translucent) keyA |= 0x10;
    if (b.translucent) keyB |= 0x10;
    bit(a.surface, b.surface, 0x08);
    bit(a.word8, b.word8, 0x04);
    bit(a.texture, b.texture, 0x02);
    bit(ma, mb, 0x01);
    return keyA - keyB;
}

}  // namespace meshbuilder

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
        return meshbuilder::StripMaterialOrder(a, b) < 0;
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
