#pragma once
// What the fuzz targets over the world library's geometry and model readers share: the mesh
// header module faked over the guarded heap (build lists and headers are blocks of their own, so
// one that the geometry code forgets shows as a live block, and every material handed to a build
// list must be 0 or a live material), the texture fakes, extension chunks skipped whole, and the
// material module with the geometry registry.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)

namespace world_fuzz {
using namespace engine_fuzz;

inline void answer_one() {
    cpu.eax = 1;
    ret();
}
// A build list is a block {count}.
inline void fake_list_create() {
    const GuestVa list = heap_alloc(8);
    if (list != 0) store32(list, 0);
    cpu.eax = list;
    ret();
}
inline void fake_list_add() {
    const GuestVa m = fuzz_arg(1);
    FUZZ_CHECK(m == 0 || static_cast<int16_t>(load16(m + eng_world::kMatRefCount)) >= 1);
    store32(fuzz_arg(0), load32(fuzz_arg(0)) + 1);
    cpu.eax = fuzz_arg(0);
    ret();
}
inline void fake_list_destroy() {
    heap_release(fuzz_arg(0));
    cpu.eax = 1;
    ret();
}
// The build consumes the list: the shared empty header for no triangles, else a block.
inline void fake_build() {
    const GuestVa list = fuzz_arg(0);
    cpu.eax = eng_world::kMeshHeaderEmpty;
    if (load32(list) != 0) cpu.eax = heap_alloc(16);
    if (cpu.eax != 0) heap_release(list);
    ret();
}
inline void fake_header_destroy() {
    if (fuzz_arg(0) != eng_world::kMeshHeaderEmpty) heap_release(fuzz_arg(0));
    cpu.eax = 1;
    ret();
}

// Once per process.
inline void install_fakes() {
    dispatch_replace(gva::EngRegistryStreamRead, skip_extension_chunk);
    dispatch_replace(gva::EngTextureStreamRead, fake_texture_read);
    dispatch_replace(gva::EngTextureDestroy, fake_texture_destroy);
    dispatch_replace(gva::EngResCacheFree, answer_one);
    dispatch_replace(gva::EngMeshBuildListCreate, fake_list_create);
    dispatch_replace(gva::EngMeshBuildListAddTriangle, fake_list_add);
    dispatch_replace(gva::EngMeshBuildListDestroy, fake_list_destroy);
    dispatch_replace(gva::EngGeometryBuildMeshes, fake_build);
    dispatch_replace(gva::EngMeshHeaderDestroy, fake_header_destroy);
}

// Per input: a fresh engine with the stack's guard, and a memory stream over the input after
// its first byte (which the targets use to choose a reader), its record at `scratch`.
inline GuestVa open_input(const uint8_t* data, size_t size, GuestVa scratch, GuestVa input) {
    open_engine();
    place_stack_guard();
    test_guest_clear(scratch, 0x2000);
    if (size > 1) guest_write(input, data + 1, static_cast<uint32_t>(size - 1));
    return engine_fuzz::open_read(scratch, input, static_cast<uint32_t>(size - 1));
}

// Per input, after open_engine: the texture's count, the material module on `material_part`,
// the geometry registry and the material defaults.
inline void open_geometry_modules(uint32_t material_part) {
    store32(kFuzzTexture + eng_texture::kRefCount, 1);
    place_registry(eng_world::kMaterialRegistry, 64);
    place_registry(eng_world::kGeometryRegistry, 112);
    for (uint32_t i = 0; i < 3; ++i) storef32(eng_world::kMatDefaults + 4 * i, 1.0f);
    FUZZ_CHECK(fuzz_call(gva::EngMaterialModuleOpen, {eng::kGlobals, material_part, 4}) != 0);
}
}  // namespace world_fuzz
