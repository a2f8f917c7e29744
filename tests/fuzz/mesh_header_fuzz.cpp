// The mesh header chunk reader over bytes taken from the input. The first byte's bit 0 makes
// the owner native (no indices stored) and bits 1-2 give the owner's material list 0 to 3
// entries. A header that reads must keep every record's index list inside its own block and
// name only materials of the list (or 0); it is then destroyed, and every block's guard checked.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/world/mesh_header_names.h"

namespace {
using namespace engine_fuzz;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kOwner = kScratch + 0x100, kList = kScratch + 0x200, kArray = kScratch + 0x210;
constexpr GuestVa kMaterials = kScratch + 0x400;
constexpr uint32_t kMaxInput = 1u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start();
    if (size < 1 || size > kMaxInput) return 0;
    open_engine();
    place_stack_guard();
    test_guest_clear(kScratch, 0x1000);
    store32(eng_mesh::kPartOffset, 0x1300);
    store16(eng::kGlobals + 0x1300, 1);
    store32(kOwner + eng_mesh::kOwnerFlags, (data[0] & 1) ? eng_mesh::kOwnerNative : 0);
    const uint32_t materials = (data[0] >> 1) & 3;
    store32(kList, kArray);
    store32(kList + 4, materials);
    store32(kList + 8, materials);
    for (uint32_t i = 0; i < materials; ++i) store32(kArray + 4 * i, kMaterials + 0x40 * i);

    const uint32_t n = static_cast<uint32_t>(size - 1);
    if (n) guest_write(kInput, data + 1, n);
    const GuestVa s = engine_fuzz::open_read(kScratch, kInput, n);
    const uint32_t ebp0 = cpu.ebp;
    if (const GuestVa h = fuzz_call(gva::EngMeshHeaderStreamRead, {s, kOwner, kList})) {
        const auto it = g_live.find(h);
        FUZZ_CHECK(it != g_live.end());
        const uint64_t end = uint64_t{h} + it->second;
        const uint32_t meshes = load16(h + eng_mesh::kHeadMeshCount);
        FUZZ_CHECK(eng_mesh::kHeadSize + uint64_t{eng_mesh::kRecSize} * meshes <= it->second);
        for (uint32_t i = 0; i < meshes; ++i) {
            const GuestVa rec = h + eng_mesh::kHeadSize + eng_mesh::kRecSize * i;
            const GuestVa m = load32(rec + eng_mesh::kRecMaterial);
            FUZZ_CHECK(m == 0 || (m >= kMaterials && m < kMaterials + 0x40 * materials));
            if ((data[0] & 1) == 0)
                FUZZ_CHECK(load32(rec + eng_mesh::kRecIndices) + 2ull * load32(rec + eng_mesh::kRecCount) <= end);
        }
        fuzz_call(gva::EngMeshHeaderDestroy, {h});
    }
    fuzz_call(gva::EngStreamClose, {s, 0});
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_stack_guard();
    check_heap_and_stack();
    return 0;
}
