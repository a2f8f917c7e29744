// The geometry chunk readers over asset bytes taken from the input: the first byte chooses the
// whole reader (after the geometry chunk's header is found, as its callers do) or the struct
// record alone. A geometry read is destroyed again, and afterwards (with the material module
// closed) every block the read took must be back, every texture reference given back.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/world_fuzz.h"

namespace {
using namespace engine_fuzz;
constexpr GuestVa kGlobals = eng::kGlobals;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr uint32_t kMaxInput = 1u << 20;
constexpr uint32_t kMaterialPart = 0x1200;

uint32_t callg(GuestVa routine, std::initializer_list<uint32_t> args) { return fuzz_call(routine, args); }

void setup_once() {
    static const bool done = [] {
        start();
        world_fuzz::install_fakes();
        return true;
    }();
    (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    const GuestVa s = world_fuzz::open_input(data, size, kScratch, kInput);
    const size_t blocks = g_live.size();
    world_fuzz::open_geometry_modules(kMaterialPart);
    callg(gva::EngGeometryModuleOpen, {kGlobals, kMaterialPart + 0x10, 4});
    const GuestVa record = kScratch + 0x100, length = kScratch + 0x140;
    const uint32_t ebp0 = cpu.ebp;
    if (data[0] & 1) {
        callg(gva::EngGeometryStreamReadStruct, {s, record, length});
    } else if (callg(gva::EngStreamFindChunk, {s, eng_world::kChunkGeometry, 0, 0}) != 0) {
        if (const GuestVa g = callg(gva::EngGeometryStreamRead, {s})) {
            FUZZ_CHECK(load32(g + eng_world::kGeoMeshHeader) != 0);
            callg(gva::EngGeometryDestroy, {g});
        }
    }
    FUZZ_CHECK(load32(kFuzzTexture + eng_texture::kRefCount) == 1);
    // Materials live in their module's freelist blocks, which go at its close.
    callg(gva::EngMaterialModuleClose, {kGlobals, kMaterialPart, 4});
    FUZZ_CHECK(g_live.size() == blocks);
    callg(gva::EngStreamClose, {s, 0});

    check_stack_guard();
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_heap_and_stack();
    return 0;
}
