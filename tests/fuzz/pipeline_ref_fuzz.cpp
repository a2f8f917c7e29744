// The pipeline-reference readers of worlds and sectors over a stream of the input's bytes: the
// first input word is the chunk length the registry would pass, the rest is the stream. A read
// that succeeds has consumed exactly the chunk's length; none reads past the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/world/world_pipeline_names.h"

namespace {
using namespace engine_fuzz;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kBlock = kScratch, kObject = kScratch + 0x100;
constexpr uint32_t kMaxInput = 1u << 12;

uint32_t position(GuestVa stream) { return load32(stream + eng_stream::kPosition); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (start(), true);
    (void)started;
    if (size < 4 || size > kMaxInput) return 0;
    uint32_t length;
    std::memcpy(&length, data, 4);
    length %= 64;
    open_engine();
    test_guest_clear(kScratch, 0x200);
    const uint32_t n = static_cast<uint32_t>(size - 4);
    if (n) guest_write(kInput, data + 4, n);
    for (GuestVa reader : {gva::EngWorldPipelineStreamRead, gva::EngSectorPipelineStreamRead}) {
        const GuestVa s = open_read(kBlock, kInput, n);
        const uint32_t r = fuzz_call(reader, {s, length, kObject, 0, 0});
        FUZZ_CHECK(r == 0 || r == s);
        FUZZ_CHECK(position(s) <= n);
        if (r != 0) FUZZ_CHECK(position(s) == length);
        fuzz_call(gva::EngStreamClose, {s, 0});
    }
    check_heap_and_stack();
    return 0;
}
