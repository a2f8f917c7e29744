// The data-array chunk reader over a payload taken from the input, told the input's length as
// its chunk length. A read that fails must leave the list empty and every block it took given
// back; a read that succeeds must give a list whose size matches what its write produces, and
// whose destruction gives back every block. The engine's memory table is served by the guarded
// heap of the engine's fuzz targets.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/upper/dataarray/data_array_names.h"

namespace {
using namespace engine_fuzz;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kBlock = kScratch, kBlockOut = kScratch + 0x10, kObject = kScratch + 0x100;
constexpr uint32_t kListAt = 0x10;
constexpr uint32_t kMaxInput = 1u << 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start();
    if (size > kMaxInput) return 0;
    open_engine();
    test_guest_clear(kScratch, 0x200);
    store32(eng_data_array::kGeometryOffset, kListAt);
    if (size) guest_write(kInput, data, size);
    const uint32_t n = static_cast<uint32_t>(size);
    const GuestVa list = kObject + kListAt;

    const GuestVa r = open_read(kBlock, kInput, n);
    const size_t baseline = g_live.size();
    fuzz_call(gva::EngGeometryDataArraysConstruct, {kObject, kListAt, 8});
    const bool ok = fuzz_call(gva::EngGeometryDataArraysStreamRead, {r, n, kObject, kListAt, 8}) == r;
    fuzz_call(gva::EngStreamClose, {r, 0});
    if (!ok) {
        FUZZ_CHECK(load32(list) == 0 && load32(list + 4) == 0);
        FUZZ_CHECK(g_live.size() == baseline);
    } else {
        const uint32_t expected = fuzz_call(gva::EngGeometryDataArraysStreamSize, {kObject, kListAt, 8});
        const GuestVa w = fuzz_call(gva::EngStreamOpen, {eng_stream::kTypeMemory, eng_stream::kModeWrite, 0});
        FUZZ_CHECK(fuzz_call(gva::EngGeometryDataArraysStreamWrite, {w, expected, kObject, kListAt, 8}) == w);
        FUZZ_CHECK(fuzz_call(gva::EngStreamClose, {w, kBlockOut}) == 1);
        FUZZ_CHECK(load32(kBlockOut + 4) == expected);
        fuzz_call(load32(eng::kMemFree), {load32(kBlockOut)});
        fuzz_call(gva::EngGeometryDataArraysDestruct, {kObject, kListAt, 8});
        FUZZ_CHECK(g_live.size() == baseline);
    }
    check_heap_and_stack();
    return 0;
}
