// The group's skinned instance callback over a geometry laid out from the input: format flags,
// vertex count, which arrays are present, mesh count and the arrays' contents (positions,
// normals, colours, both texture sets, bone indices and weights) taken from the input. The
// callback must refuse a geometry missing an array it needs, write no byte outside the vertex
// buffer it created (a guard follows it), and touch no mesh record beyond the header's end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/fuzz/guest_fuzz.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/upper/group/group_skinned_names.h"

GUEST_EXTERN(EngGeometryGetSkin, 0xFE124380)

namespace {
using namespace eng_group_skinned;
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kModel = 0x00400000, kGeometry = 0x00400100, kMorph = 0x00400200, kSkin = 0x00400300,
                  kHeader = 0x00400400, kArrays = 0x00500000, kBuffer = 0x00700000;
constexpr uint32_t kMaxVertices = 256, kMaxMeshes = 8, kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

uint32_t g_length = 0;
bool g_created = false;

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    void fill(GuestVa va, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i) store8(va + i, byte());
    }
};

void setup_once() {
    static const bool done = [] {
        fuzz_guest_start(kStackTop);
        storef32(kNormalScale11, 1023.0f);
        storef32(kNormalScale10, 511.0f);
        storef32(kWeightScale, 255.0f);
        storef32(kWeightBias, 0.5f);
        store32(kShaderA, 0x5A);
        store32(kShaderB, 0x5B);
        dispatch_replace(gva::EngGeometryGetSkin, [] {
            cpu.eax = load32(kGeometry + 0x10);  // where this target keeps the skin pointer
            ret();
        });
        dispatch_replace(gva::GfxCreateVertexBuffer, [] {
            g_length = fuzz_arg(0);
            g_created = true;
            for (uint32_t i = 0; i < g_length + kGuard; ++i) store8(kBuffer + i, i < g_length ? 0 : kGuardByte);
            store32(fuzz_arg(4), 0xB0F);
            cpu.eax = 0;
            ret(20);
        });
        dispatch_replace(gva::GfxVertexBufferLock, [] {
            store32(fuzz_arg(3), kBuffer);
            cpu.eax = 0;
            ret(20);
        });
        return true;
    }();
    (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    Reader in{data, size};
    const uint32_t flags = in.byte() & 0x9C;
    const uint32_t present = in.byte();
    const uint32_t count = in.byte() % (kMaxVertices + 1);
    const uint32_t meshes = in.byte() % (kMaxMeshes + 1);
    std::memset(guest_memory_base + kModel, 0, 0x1000);
    store32(kModel + kModelGeometry, kGeometry);
    store32(kGeometry + kGeomFlags, flags);
    store32(kGeometry + 0x10, present & 0x01 ? kSkin : 0);
    store32(kGeometry + kGeomMorph, present & 0x02 ? kMorph : 0);
    // Each array has room for kMaxVertices elements of its kind.
    const GuestVa positions = kArrays, normals = kArrays + 0x1000, colours = kArrays + 0x2000, tex1 = kArrays + 0x3000,
                  tex2 = kArrays + 0x4000, indices = kArrays + 0x5000, weights = kArrays + 0x6000;
    store32(kMorph + kMorphPositions, present & 0x04 ? positions : 0);
    store32(kMorph + kMorphNormals, present & 0x08 ? normals : 0);
    store32(kGeometry + kGeomColours, present & 0x10 ? colours : 0);
    store32(kGeometry + kGeomTex1, present & 0x20 ? tex1 : 0);
    store32(kGeometry + kGeomTex2, present & 0x40 ? tex2 : 0);
    store32(kSkin + kSkinIndices, present & 0x80 ? indices : 0);
    store32(kSkin + kSkinWeights, weights);
    in.fill(positions, 12 * count);
    in.fill(normals, 12 * count);
    in.fill(colours, 4 * count);
    in.fill(tex1, 8 * count);
    in.fill(tex2, 8 * count);
    in.fill(indices, 4 * count);
    in.fill(weights, 16 * count);
    store32(kHeader + kHdrVertexCount, count);
    store32(kHeader + kHdrFirstMesh, kHeader + 40);
    store32(kHeader + kHdrMeshEnd, kHeader + 40 + kMeshSize * meshes);
    const GuestVa after_meshes = kHeader + 40 + kMeshSize * meshes;
    for (uint32_t i = 0; i < kMeshSize; ++i) store8(after_meshes + i, kGuardByte);

    g_created = false;
    const uint32_t result = fuzz_call(gva::EngGroupInstanceSkinned, {kModel, kHeader, 0});
    const bool complete = (present & 0x83) == 0x83 && (present & 0x04) && (!(flags & 0x10) || (present & 0x08)) &&
                          (!(flags & 0x08) || (present & 0x10)) && (!(flags & 0x84) || (present & 0x20)) &&
                          (!(flags & 0x80) || (present & 0x40));
    FUZZ_CHECK(result == (complete ? 1u : 0u));
    FUZZ_CHECK(g_created == complete);
    if (complete) {
        const uint32_t stride = load32(kHeader + kHdrStride);
        FUZZ_CHECK(stride >= kMinStride && g_length == stride * count);
        for (uint32_t i = 0; i < kGuard; ++i) FUZZ_CHECK(load8(kBuffer + g_length + i) == kGuardByte);
    }
    for (uint32_t i = 0; i < kMeshSize; ++i) FUZZ_CHECK(load8(after_meshes + i) == kGuardByte);
    return 0;
}
