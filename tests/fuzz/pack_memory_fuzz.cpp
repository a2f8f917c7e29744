// PackLoadInMemory over generated pack files: the input is the whole file, which the faked
// whole-file loader hands over in a bounded heap block with a guard behind it, with its length.
// A pack that parses must have every payload inside the loaded file behind its directory, find
// each named entry by both lookups inside it, and free with nothing left; one that does not
// must leave nothing allocated. Any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/crt/crt_names.h"
#include "title/flow/file_names.h"

using namespace titlefiles;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kName = 0x00310000, kNameCopy = 0x00310100, kOut = 0x00310400;
constexpr GuestVa kHeap = 0x01000000, kHeapEnd = 0x03000000;
constexpr uint32_t kGuard = 16, kMaxNames = 64, kMaxName = 100, kMaxInput = 1u << 22;
constexpr uint8_t kGuardByte = 0xA5;

const uint8_t* g_data = nullptr;
size_t g_size = 0;
GuestVa g_next = kHeap, g_file = 0;
std::map<GuestVa, uint32_t> g_live;

std::string text(GuestVa va) {
    std::string s;
    for (uint8_t c; (c = load8(va)) != 0 && s.size() < 4096; ++va) s += static_cast<char>(c);
    return s;
}
bool intact(GuestVa at, uint32_t n) {
    for (uint32_t i = 0; i < kGuard; ++i)
        if (load8(at + n + i) != kGuardByte) return false;
    return true;
}
GuestVa allocate(uint64_t n) {
    const uint64_t start = (uint64_t{g_next} + 15) & ~uint64_t{15};
    if (start + n + kGuard > kHeapEnd) return 0;
    const GuestVa at = static_cast<GuestVa>(start);
    for (uint32_t i = 0; i < kGuard; ++i) store8(at + static_cast<uint32_t>(n) + i, kGuardByte);
    g_live[at] = static_cast<uint32_t>(n);
    g_next = static_cast<GuestVa>(start + n + kGuard);
    return at;
}
void release(GuestVa at) {
    const auto it = g_live.find(at);
    FUZZ_CHECK(it != g_live.end() && intact(it->first, it->second));
    g_live.erase(it);
}

void fake_alloc() {
    cpu.eax = allocate(fuzz_arg(1));
    ret();
}
void fake_free() {
    release(fuzz_arg(0));
    ret();
}
void fake_load_file() {
    FUZZ_CHECK(text(fuzz_arg(0)) == "p.pak");
    g_file = allocate(g_size);
    std::memcpy(guest_memory_base + g_file, g_data, g_size);
    store32(fuzz_arg(1), static_cast<uint32_t>(g_size));
    cpu.eax = g_file;
    ret();
}
void fake_release_file() {
    FUZZ_CHECK(fuzz_arg(0) == g_file);
    release(g_file);
    ret();
}
void fake_wrap() {
    const std::string name = text(fuzz_arg(1)) + ".pak";
    std::memcpy(guest_memory_base + fuzz_arg(0), name.c_str(), name.size() + 1);
    ret();
}

void set_up() {
    fuzz_guest_start(kStackTop);
    dispatch_replace(gva::TitleAlloc, fake_alloc);
    dispatch_replace(gva::TitleFree, fake_free);
    dispatch_replace(gva::LoadFileBuffer, fake_load_file);
    dispatch_replace(gva::ReleaseFileBuffer, fake_release_file);
    dispatch_replace(gva::WrapString, fake_wrap);
    std::memcpy(guest_memory_base + 0x263F24, ".tga", 5);
    std::memcpy(guest_memory_base + 0x263F2C, ".", 2);
    std::memcpy(guest_memory_base + 0x263F30, ".dds", 5);
    std::memcpy(guest_memory_base + 0x263F38, "_hi", 4);
    std::memcpy(guest_memory_base + 0x263F40, "_", 2);
    std::memcpy(guest_memory_base + 0x263F44, ".lo", 4);
    std::memcpy(guest_memory_base + kName, "p", 2);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size > kMaxInput) return 0;
    g_data = data;
    g_size = size;
    g_next = kHeap;
    g_live.clear();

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
