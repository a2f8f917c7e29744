// The model instancing node over a mesh header and index lists taken from the input (they come
// from data files): header flags, vertex count, mesh count, each mesh's index list, the morph
// targets and the lock word of a second run. The node must write no byte outside the block the
// cache gave it (a guard follows it), and every mesh it hands on must keep its vertex array
// inside the block's vertices, its triangle list inside the block's index area, and only
// indices below its own vertex count. After the first run the header is changed under the
// same serial, and the node runs again.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/guest_fuzz.h"
#include "title/engine/core/rescache/res_arena.h"
#include "title/engine/render/instancing_names.h"
#include "title/engine/render/instancing_records.h"

// Runs the node on fixed guest memory, with host fakes in place of the cache, pipeline array and
// matrix calls around it. setup_once installs the fakes once per process; each input then lays out
// a model and its geometry, and read_header and run_node follow twice. The allocation fake leaves
// the entry's place and size in g_entry and g_size, and the fake next node measures the mesh it
// receives against them. g_vertex_count and g_meshes must therefore match the header in guest
// memory before run_node is called.
GUEST_EXTERN(EngPipelineExecSetFromNode, 0x1B610C)
GUEST_EXTERN(EngPipelineArrayOpenForWrite, 0x1B63D7)
GUEST_EXTERN(EngPipelineArraySetExternal, 0x1B6166)
GUEST_EXTERN(EngPipelineArrayAllocate, 0x1B6274)
GUEST_EXTERN(EngPipelineArraysReleaseUnused, 0x1BF363)
GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)
GUEST_EXTERN(EngMatrixTransform, 0x1A5A4D)

namespace {
using namespace eng_instancing;
constexpr GuestVa kStackTop = 0x00300000;
// The objects from kModel up to kHeader share the page that is cleared for each input; the header,
// lists, arrays and cache entry lie outside it.
constexpr GuestVa kModel = 0x00400000, kGeometry = 0x00400100, kTargets = 0x00400200, kMatrix = 0x00400300;
constexpr GuestVa kPipeline = 0x00400400, kSet = 0x00400500, kNode = 0x00400600, kNextNode = 0x00400640;
constexpr GuestVa kNextDef = 0x00400680, kStorage = 0x00400800, kView = 0x00400C00;
constexpr GuestVa kHeader = 0x00401000, kLists = 0x00402000, kArrays = 0x00410000, kCache = 0x00500000;
constexpr GuestVa kNextBody = 0x1C8F80;  // the checking node, a host routine of this target
constexpr uint32_t kMaxVertices = 64, kMaxMeshes = 8, kMaxIndices = 48, kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

struct Reader {
    const uint8_t* p;
    size_t n;
    // Past the end of the input this gives 0, so a short input still makes a full run, with one
    // vertex and no meshes at worst.
    uint8_t byte() { return n ? (--n, *p++) : 0; }
};

GuestVa g_entry = 0;
uint32_t g_size = 0, g_vertex_count = 0, g_meshes = 0;
GuestVa record(uint32_t slot) { return kSet + 20 + 28 * slot; }

// The block follows a 24-byte entry head and holds 4 bytes, 28 per mesh, 36 per vertex, then the
// indices up to its end. With 2 meshes and 3 vertices, the vertices start at block + 60 and the
// indices at block + 168.
void check_handed_mesh() {
    const GuestVa block = g_entry + 24;
    const GuestVa vertices = block + 4 + 28 * g_meshes, indices = vertices + 36 * g_vertex_count;
    const GuestVa end = block + g_size;
    const GuestVa v = load32(record(kSlotVertices) + 4), ix = load32(record(kSlotIndices) + 4);
    const uint32_t vcount = load32(record(kSlotVertices) + 16), icount = load32(record(kSlotIndices) + 16);
    FUZZ_CHECK(vcount != 0 && icount != 0 && icount % 3 == 0);
    // The sums are 64-bit so that a huge count cannot wrap round and pass the bound.
    FUZZ_CHECK(v >= vertices && (v - vertices) % 36 == 0 && uint64_t{v} + 36ull * vcount <= indices);
    FUZZ_CHECK(ix >= indices && uint64_t{ix} + 2ull * icount <= end);
    for (uint32_t i = 0; i < icount; ++i) FUZZ_CHECK(load16(ix + 2 * i) < vcount);
    const GuestVa obj = load32(record(kSlotLightingObject) + 4);
    FUZZ_CHECK(load32(obj + kLoTriangles) == icount / 3 && load32(obj + kLoVertices) == vcount);
}

void setup_once() {
    static const bool done = [] {
        fuzz_guest_start(kStackTop);
        dispatch_replace(gva::EngResCacheAlloc, [] {
            g_size = fuzz_arg(2);
            g_entry = kCache;
            FUZZ_CHECK(g_size < 0x80000);
            // The entry starts as zeros with the guard right behind it, and the address in its
            // word at +16 is the home word that points back to it.
            for (uint32_t i = 0; i < 24 + g_size + kGuard; ++i) store8(kCache + i, i < 24 + g_size ? 0 : kGuardByte);
            store32(kCache + 8, g_size);
            store32(kCache + 16, fuzz_arg(1));
            store32(fuzz_arg(1), kCache);
            cpu.eax = kCache;
            ret();
        });
        dispatch_replace(gva::EngResCacheFree, [] {
            // Clearing the home word tells run_node that no entry is left whose guard it could
            // check.
            store32(load32(fuzz_arg(0) + 16), 0);
            cpu.eax = 1;
            ret();
        });
        dispatch_replace(gva::EngResCacheTouch, [] { cpu.eax = fuzz_arg(0), ret(); });
        dispatch_replace(gva::EngNodeGetWorldMatrix, [] { cpu.eax = kMatrix, ret(); });
        dispatch_replace(gva::EngMatrixTransform, [] { cpu.eax = fuzz_arg(0), ret(); });
        dispatch_replace(gva::EngPipelineExecSetFromNode, [] {
            store32(kPipeline + 16, 2);
            cpu.eax = kSet;
            ret();
        });
        dispatch_replace(gva::EngPipelineArrayOpenForWrite, [] { cpu.eax = record(fuzz_arg(1)), ret(); });
        dispatch_replace(gva::EngPipelineArrayAllocate, [] {
            // Each 28-byte record gets its own 0x100 bytes of storage: slot 2 gets kStorage +
            // 0x200.
            const GuestVa a = fuzz_arg(0), data = kStorage + 0x100 * ((a - record(0)) / 28);
            store32(a + 4, data), store32(a + 8, data), store32(a + 16, 0);
            cpu.eax = a;
            ret();
        });
        dispatch_replace(gva::EngPipelineArraySetExternal, [] {
            const GuestVa a = fuzz_arg(0);
            store32(a + 4, fuzz_arg(1)), store32(a + 8, fuzz_arg(1));
            store16(a + 2, static_cast<uint16_t>(fuzz_arg(2)));
            store32(a + 12, fuzz_arg(3)), store32(a + 16, fuzz_arg(3));
            cpu.eax = a;
            ret();
        });
        dispatch_replace(gva::EngPipelineArraysReleaseUnused, [] {
            store32(kPipeline + 16, 3);
            cpu.eax = kNextNode;
            ret();
        });
        dispatch_replace(gva::EngPipelineArraysFree, [] {
            store32(kPipeline + 16, 1);
            ret();
        });
        dispatch_replace(kNextBody, [] {
            check_handed_mesh();
            cpu.eax = 1;
            ret();
        });
        store32(kCurrentView, kView);
        store32(kPipelinePartOffset, 0x200);
        return true;
    }();
    (void)done;
}

void run_node() {
    store32(0x3F3020, kPipeline);
    store32(0x3F3028, 1);
    store32(0x3F3030, kModel);
    fuzz_call(gva::EngModelInstanceNodeBody, {kNode, 0x3F3030});
    FUZZ_CHECK(cpu.esp == kStackTop);
    // An entry exists only while a home word points to it. Without this test, a run that allocates
    // nothing would look for the guard at a size left over from an earlier input.
    if (load32(kGeometry + kGeoCacheHome) != 0 || load32(kModel + kModelCacheHome) != 0)
        for (uint32_t i = 0; i < kGuard; ++i) FUZZ_CHECK(load8(kCache + 24 + g_size + i) == kGuardByte);
}

// The header's meshes from the input; returns their count.
uint32_t read_header(Reader& in) {
    const uint8_t flags = in.byte();
    const uint32_t n = in.byte() % (kMaxMeshes + 1);
    store32(kHeader + kHeadFlags, (flags & 1 ? kHeadStrips : 0) | (flags & 2 ? kHeadUnindexed : 0));
    store16(kHeader + kHeadMeshCount, static_cast<uint16_t>(n));
    GuestVa list = kLists;
    uint32_t total = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t c = in.byte() % (kMaxIndices + 1);
        const GuestVa e = kHeader + kHeadEntries + kHeadEntrySize * k;
        store32(e + kEntryList, list);
        store32(e + kEntryCount, c);
        store32(e + kEntryMaterial, kArrays);
        // An index is one input byte, up to 255, while there are at most 64 vertices, so lists can
        // name vertices the geometry lacks.
        for (uint32_t i = 0; i < c; ++i, list += 2) store16(list, in.byte());
        total += c;
    }
    store32(kHeader + kHeadIndexTotal, total);
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > 4096) return 0;
    guest_cpu_reset();
    cpu.esp = kStackTop;
    test_guest_clear(kModel, 0x1000);
    // The node reaches kNextBody through these two words: the node's first word gives its
    // definition, whose word at +4 is the body.
    store32(kNextNode, kNextDef);
    store32(kNextDef + 4, kNextBody);
    Reader in{data, size};
    g_vertex_count = 1 + in.byte() % kMaxVertices;
    const uint32_t targets = 1 + in.byte() % 2;
    store32(kModel + kModelGeometry, kGeometry);
    // The byte is sign-extended, so 0xFF is stored as 0xFFFF, or -1, and negative morph values
    // occur too.
    store16(kModel + kModelMorph + kMorphA, static_cast<uint16_t>(static_cast<int8_t>(in.byte())));
    store16(kModel + kModelMorph + kMorphB, static_cast<uint16_t>(static_cast<int8_t>(in.byte())));
    store32(kGeometry + kGeoFormat, in.byte() & 0x3C);
    store32(kGeometry + kGeoVertexCount, g_vertex_count);
    store32(kGeometry + kGeoTargetCount, targets);
    store32(kGeometry + kGeoTargets, kTargets);
    store32(kGeometry + kGeoColours, kArrays);
    store32(kGeometry + kGeoTexCoords, kArrays);
    for (uint32_t t = 0; t < 2; ++t) {
        store32(kTargets + kTargetSize * t + kTargetPositions, kArrays);
        store32(kTargets + kTargetSize * t + kTargetNormals, kArrays);
    }
    store32(kGeometry + kGeoMeshHeader, kHeader);
    store16(kHeader + kHeadSerial, 7);
    // Read ahead of the header, whose length varies, so the lock stays the sixth byte of the
    // input.
    const uint16_t lock = in.byte();
    g_meshes = read_header(in);
    run_node();
    // Another header under the same serial, with the lock word of the input.
    g_meshes = read_header(in);
    store16(kHeader + kHeadSerial, 7);
    // If this run allocates nothing, g_entry and g_size still describe the first run's entry, so
    // its meshes are held to the block as sized for the first header.
    store16(kGeometry + kGeoLock, lock & 0xF);
    run_node();
    return 0;
}
