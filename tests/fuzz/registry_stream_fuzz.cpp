// The extension chunk reader and skipper over a stream of the input's bytes, for a registry of
// two extensions: one whose read callback skips exactly the inner chunk it is given, and one
// with no read callback. Read and skip must agree, neither may consume more than the input,
// and when they succeed both end at the same place, right behind the extension chunk.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"

GUEST_EXTERN(EngRegistryAddExtension, 0x1BA134)
GUEST_EXTERN(EngRegistryAddExtStream, 0x1BAC70)
GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)
GUEST_EXTERN(EngRegistryStreamSkip, 0x1BB090)

namespace {
using namespace engine_fuzz;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kBlock = kScratch, kObject = kScratch + 0x100, kRegistry = kScratch + 0x200;
constexpr GuestVa kReadCallback = 0x1C7000;
constexpr uint32_t kMaxInput = 1u << 16;

// (stream, n, object, offset, size): consumes the n bytes.
void read_callback() {
    guest::HostRoutine rt;
    cpu.eax = call_cdecl(rt, gva::EngStreamSkip, 0, {fuzz_arg(0), fuzz_arg(1)});
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(kReadCallback, read_callback);
        return true;
    }();
    (void)done;
}

// The position a memory stream has reached.
uint32_t position(GuestVa stream) { return load32(stream + eng_stream::kPosition); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > kMaxInput) return 0;
    open_engine();
    test_guest_clear(kScratch, 0x300);
    place_registry(kRegistry, 16);
    FUZZ_CHECK(fuzz_call(gva::EngRegistryAddExtension, {kRegistry, 4, 0x501, 0, 0, 0}) == 16);
    FUZZ_CHECK(fuzz_call(gva::EngRegistryAddExtension, {kRegistry, 4, 0x502, 0, 0, 0}) == 20);
    FUZZ_CHECK(fuzz_call(gva::EngRegistryAddExtStream, {kRegistry, 0x501, kReadCallback, 0, 0}) == 16);
    if (size) guest_write(kInput, data, size);
    const uint32_t n = static_cast<uint32_t>(size);

    const GuestVa r = open_read(kBlock, kInput, n);
    const bool read = fuzz_call(gva::EngRegistryStreamRead, {kRegistry, r, kObject}) == kRegistry;
    const uint32_t read_end = position(r);
    fuzz_call(gva::EngStreamClose, {r, 0});
    const GuestVa s = open_read(kBlock, kInput, n);
    const bool skipped = fuzz_call(gva::EngRegistryStreamSkip, {kRegistry, s}) == kRegistry;
    const uint32_t skip_end = position(s);
    fuzz_call(gva::EngStreamClose, {s, 0});

    FUZZ_CHECK(read == skipped);
    FUZZ_CHECK(read_end <= n && skip_end <= n);
    if (read) FUZZ_CHECK(read_end == skip_end);
    check_heap_and_stack();
    return 0;
}
