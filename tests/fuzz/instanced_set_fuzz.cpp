// The instanced mesh set build over a mesh header read from the input by the mesh header chunk
// reader, as the title's geometries bring them from their data files. The first byte's bit 0
// makes the fill callback refuse, bits 1-2 give the owner's material list 0 to 3 entries, and
// the next two bytes the vertex count. The resource cache is a fake over the checked heap, so a
// set that writes past the bytes it sized stops the run; a set that builds must hold every mesh
// record and index list inside its entry, each list 16-byte aligned, a copy of the header's, with
// its lowest index and range; a refused fill must leave no entry behind.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/world/instanced_names.h"
#include "title/engine/world/mesh_header_names.h"

namespace {
using namespace engine_fuzz;
using namespace eng_inst;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kOwner = kScratch + 0x100, kList = kScratch + 0x200, kArray = kScratch + 0x210,
                  kCallbacks = kScratch + 0x300, kSlot = kScratch + 0x340, kMaterials = kScratch + 0x400;
constexpr uint32_t kMaxInput = 1u << 20;

bool g_fill_refuses = false;

// The entry's end: its block in the checked heap.
uint64_t entry_end(GuestVa entry) {
    const auto it = g_live.find(entry);
    FUZZ_CHECK(it != g_live.end());
    return uint64_t{entry} + it->second;
}
// The cache's free: the release callback, then the slot cleared and the block given back.
void fake_cache_free() {
    guest::HostRoutine rt;
    const GuestVa entry = fuzz_arg(0);
    call_cdecl(rt, load32(entry + 20), 0, {entry});
    if (load32(entry + 16) != 0) store32(load32(entry + 16), 0);
    heap_release(entry);
    cpu.eax = 1;
    ret();
}
void fake_release() {
    cpu.eax = 0;
    ret();
}
// (client, set, reuse): the set's records lie in the entry when the fill sees them.
void fake_fill() {
    const GuestVa set = fuzz_arg(1), entry = load32(kSlot);
    FUZZ_CHECK(set == entry + kEntryData && load32(set + kSetEnd) <= entry_end(entry));
    cpu.eax = g_fill_refuses ? 0 : 1;
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(gva::EngResCacheAlloc, fake_res_cache_alloc);
        dispatch_replace(gva::EngResCacheFree, fake_cache_free);
        dispatch_replace(gva::GfxResourceRelease, fake_release);
        dispatch_replace(gva::EngModelFillInstance, fake_fill);
        return true;
    }();
    (void)done;
}

// Every mesh of the set: its record and list in the entry, the list aligned and a copy of the
// header's, its lowest index and range as the list gives them.
void check_set(GuestVa entry, GuestVa header) {
    const GuestVa set = entry + kEntryData;
    const uint32_t n = load16(header + eng_mesh::kHeadMeshCount);
    const uint64_t end = entry_end(entry);
    FUZZ_CHECK(load16(set + kSetMeshCount) == n && set + kSetHead + uint64_t{kMeshSize} * n <= end);
    for (uint32_t i = 0; i < n; ++i) {
        const GuestVa rec = header + eng_mesh::kHeadSize + eng_mesh::kRecSize * i, mesh = set + kSetHead + kMeshSize * i;
        const GuestVa from = load32(rec + eng_mesh::kRecIndices), to = load32(mesh + kMeshIndices);
        const uint32_t count = load32(rec + eng_mesh::kRecCount);
        FUZZ_CHECK(load32(mesh + kMeshCount) == count && to % 16 == 0);
        FUZZ_CHECK(to >= set + kSetHead + kMeshSize * n && to + 2ull * count <= end);
        uint32_t lo = 0xFFFF, hi = 0;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t v = load16(from + 2 * k);
            FUZZ_CHECK(load16(to + 2 * k) == v);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        FUZZ_CHECK(load32(mesh + kMeshMin) == (count ? lo : 0) && load32(mesh + kMeshRange) == (count ? hi - lo + 1 : 0));
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 3 || size > kMaxInput) return 0;
    open_engine();
    place_stack_guard();
    test_guest_clear(kScratch, 0x1000);
    store32(eng_mesh::kPartOffset, 0x1300);
    store16(eng::kGlobals + 0x1300, 1);
    g_fill_refuses = (data[0] & 1) != 0;
    const uint32_t materials = (data[0] >> 1) & 3;
    store32(kList, kArray);
    store32(kList + 4, materials);
    store32(kList + 8, materials);
    for (uint32_t i = 0; i < materials; ++i) store32(kArray + 4 * i, kMaterials + 0x40 * i);
    store32(kCallbacks + kCbFill, gva::EngModelFillInstance);
    const uint32_t vertices = data[1] | uint32_t{data[2]} << 8;

    const uint32_t n = static_cast<uint32_t>(size - 3);
    if (n) guest_write(kInput, data + 3, n);
    const GuestVa s = engine_fuzz::open_read(kScratch, kInput, n);
    const size_t blocks = g_live.size();
    const uint32_t ebp0 = cpu.ebp;
    if (const GuestVa h = fuzz_call(gva::EngMeshHeaderStreamRead, {s, kOwner, kList})) {
        const GuestVa entry = fuzz_call(gva::EngInstancedMeshSetBuild, {kOwner, kOwner, kSlot, h, vertices, kCallbacks});
        if (g_fill_refuses) FUZZ_CHECK(entry == 0);
        FUZZ_CHECK(load32(kSlot) == entry);
        if (entry != 0) {
            FUZZ_CHECK(load32(entry + kEntryData + kSetVertices) == vertices);
            check_set(entry, h);
            fuzz_call(gva::EngResCacheFree, {entry});
        }
        fuzz_call(gva::EngMeshHeaderDestroy, {h});
    }
    FUZZ_CHECK(g_live.size() == blocks);
    fuzz_call(gva::EngStreamClose, {s, 0});
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_stack_guard();
    check_heap_and_stack();
    return 0;
}
