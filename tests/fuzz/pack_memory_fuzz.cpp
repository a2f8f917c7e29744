// PackLoadInMemory over generated pack files: the input is the whole file, which the faked
// whole-file loader hands over in a bounded heap block with a guard behind it, with its length.
// A pack that parses must have every payload inside the loaded file behind its directory, find
// each named entry by both lookups inside it, and free with nothing left; one that does not
// must leave nothing allocated. Any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "tests/fuzz/pack_fuzz.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/file_names.h"

using namespace titlefiles;
using namespace packfuzz;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kName = 0x00310000, kNameCopy = 0x00310100, kOut = 0x00310400;
constexpr uint32_t kMaxNames = 64, kMaxName = 100, kMaxInput = 1u << 22;

const uint8_t* g_data = nullptr;
size_t g_size = 0;
GuestVa g_file = 0;

void fake_load_file() {
    FUZZ_CHECK(text(fuzz_arg(0)) == "p.pak");
    g_file = allocate(g_size);
    if (g_size != 0) std::memcpy(guest_memory_base + g_file, g_data, g_size);
    store32(fuzz_arg(1), static_cast<uint32_t>(g_size));
    cpu.eax = g_file;
    ret();
}
void fake_release_file() {
    FUZZ_CHECK(fuzz_arg(0) == g_file);
    release(g_file);
    ret();
}
void set_up() {
    fuzz_guest_start(kStackTop);
    dispatch_replace(gva::TitleAlloc, fake_title_alloc);
    dispatch_replace(gva::TitleFree, fake_title_free);
    dispatch_replace(gva::LoadFileBuffer, fake_load_file);
    dispatch_replace(gva::ReleaseFileBuffer, fake_release_file);
    dispatch_replace(gva::WrapString, fake_name_builder);
    place_fixup_rules();
    std::memcpy(guest_memory_base + kName, "p", 2);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size > kMaxInput) return 0;
    g_data = data;
    g_size = size;
    reset_heap();

    const GuestVa pack = fuzz_call(gva::PackLoadInMemory, {kName});
    if (pack == 0) {
        FUZZ_CHECK(g_live.empty());
        return 0;
    }
    const uint32_t count = load32(pack + kPackCount);
    const GuestVa dir = load32(pack + kPackDirectory), ptrs = load32(pack + kPackData);
    const uint64_t end = uint64_t{g_file} + size;
    FUZZ_CHECK(load32(pack + kPackBuffer) == g_file && uint64_t{4} + uint64_t{count} * kEntryBytes <= size);
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa p = load32(ptrs + 4 * i);
        const uint32_t length = load32(dir + i * kEntryBytes + kEntryStored) - load32(dir + i * kEntryBytes + kEntryPadding);
        FUZZ_CHECK(p >= g_file + 4 + count * kEntryBytes && uint64_t{p} + length <= end);
    }
    for (uint32_t i = 0; i < count && i < kMaxNames; ++i) {
        const GuestVa name = dir + i * kEntryBytes + kEntryName;
        uint32_t n = 0;
        while (n < kMaxName && load8(name + n) != 0) ++n;
        if (n == kMaxName) continue;
        std::memcpy(guest_memory_base + kNameCopy, guest_memory_base + name, n + 1);
        const GuestVa got = fuzz_call(gva::PackGetEntry, {pack, kNameCopy, kOut});
        FUZZ_CHECK(got != 0 && got >= g_file && got <= end);
        if (fuzz_call(gva::PackFindEntry, {pack, kNameCopy, kOut}) != 0)
            FUZZ_CHECK(load32(kOut) >= g_file && uint64_t{load32(kOut)} + load32(kOut + 4) <= end);
    }
    FUZZ_CHECK(fuzz_call(gva::PackFree, {pack}) == 1);
    FUZZ_CHECK(g_live.empty());
    return 0;
}
