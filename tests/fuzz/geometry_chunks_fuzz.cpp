// The geometry chunk readers over asset bytes taken from the input: the first byte chooses the
// whole reader (after the geometry chunk's header is found, as its callers do) or the struct
// record alone. The mesh header module is faked over the guarded heap (build lists and headers
// are blocks of their own), so a build list or header the geometry code forgets shows as a live
// block; extension chunks are skipped whole. A geometry read is destroyed again, and afterwards
// (with the material module closed) every block the read took must be back, every texture
// reference given back.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)

namespace {
using namespace engine_fuzz;
constexpr GuestVa kGlobals = eng::kGlobals;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kTexture = kFuzzTexture;
constexpr uint32_t kMaxInput = 1u << 20;

uint32_t callg(GuestVa routine, std::initializer_list<uint32_t> args) { return fuzz_call(routine, args); }

void answer_one() {
    cpu.eax = 1;
    ret();
}

// Mesh header module: a build list is a block {count, vertex count seen}; every material handed
// to it must be 0 or a live material.
void fake_list_create() {
    const GuestVa list = heap_alloc(8);
    if (list != 0) store32(list, 0);
    cpu.eax = list;
    ret();
}
void fake_list_add() {
    const GuestVa m = stack_arg32(1);
    FUZZ_CHECK(m == 0 || static_cast<int16_t>(load16(m + eng_world::kMatRefCount)) >= 1);
    store32(stack_arg32(0), load32(stack_arg32(0)) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}
void fake_list_destroy() {
    heap_release(stack_arg32(0));
    cpu.eax = 1;
    ret();
}
void fake_build() {
    const GuestVa list = stack_arg32(0);
    cpu.eax = eng_world::kMeshHeaderEmpty;
    if (load32(list) != 0) cpu.eax = heap_alloc(16);
    if (cpu.eax != 0) heap_release(list);
    ret();
}
void fake_header_destroy() {
    if (stack_arg32(0) != eng_world::kMeshHeaderEmpty) heap_release(stack_arg32(0));
    cpu.eax = 1;
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(gva::EngRegistryStreamRead, skip_extension_chunk);
        dispatch_replace(gva::EngTextureStreamRead, fake_texture_read);
        dispatch_replace(gva::EngTextureDestroy, fake_texture_destroy);
        dispatch_replace(gva::EngResCacheFree, answer_one);
        dispatch_replace(gva::EngMeshBuildListCreate, fake_list_create);
        dispatch_replace(gva::EngMeshBuildListAddTriangle, fake_list_add);
        dispatch_replace(gva::EngMeshBuildListDestroy, fake_list_destroy);
        dispatch_replace(gva::EngGeometryBuildMeshes, fake_build);
        dispatch_replace(gva::EngMeshHeaderDestroy, fake_header_destroy);
        return true;
    }();
    (void)done;
}

// Blocks the material module's freelist took at its open (its header and first block).
size_t g_material_blocks = 0;

void open_world_engine() {
    open_engine();
    place_stack_guard();
    test_guest_clear(kScratch, 0x2000);
    store32(kTexture + eng_texture::kRefCount, 1);
    place_registry(eng_world::kMaterialRegistry, 64);
    place_registry(eng_world::kGeometryRegistry, 112);
    for (uint32_t i = 0; i < 3; ++i) storef32(eng_world::kMatDefaults + 4 * i, 1.0f);
    const size_t before = g_live.size();
    FUZZ_CHECK(callg(gva::EngMaterialModuleOpen, {kGlobals, 0x1200, 4}) != 0);
    g_material_blocks = g_live.size() - before;
    callg(gva::EngGeometryModuleOpen, {kGlobals, 0x1210, 4});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    open_world_engine();
    if (size > 1) guest_write(kInput, data + 1, static_cast<uint32_t>(size - 1));
    const GuestVa s = engine_fuzz::open_read(kScratch, kInput, static_cast<uint32_t>(size - 1));
    const GuestVa record = kScratch + 0x100, length = kScratch + 0x140;
    const uint32_t ebp0 = cpu.ebp;
    const size_t blocks = g_live.size();
    if (data[0] & 1) {
        callg(gva::EngGeometryStreamReadStruct, {s, record, length});
    } else if (callg(gva::EngStreamFindChunk, {s, eng_world::kChunkGeometry, 0, 0}) != 0) {
        if (const GuestVa g = callg(gva::EngGeometryStreamRead, {s})) {
            FUZZ_CHECK(load32(g + eng_world::kGeoMeshHeader) != 0);
            callg(gva::EngGeometryDestroy, {g});
        }
    }
    FUZZ_CHECK(load32(kTexture + eng_texture::kRefCount) == 1);
    // Materials live in their module's freelist blocks, which go at its close.
    callg(gva::EngMaterialModuleClose, {kGlobals, 0x1200, 4});
    FUZZ_CHECK(g_live.size() == blocks - g_material_blocks);
    callg(gva::EngStreamClose, {s, 0});

    check_stack_guard();
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_heap_and_stack();
    return 0;
}
