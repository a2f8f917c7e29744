// PackOpenSlot and PackLoadEntry over generated pack files read through the loader-backed file
// functions: the input is the pack file. The loader's front doors serve the input; the title
// heap is a bump heap that counts live blocks and puts a guard behind each. A pack that opens
// must load each named entry into a live block of the length it reports, with the guard intact,
// and close with nothing left; one that does not must leave nothing allocated, open or taken.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/files/loader_names.h"
#include "title/flow/file_names.h"

GUEST_EXTERN(InstallTitleFileFuncs, 0x075090)

using namespace titlefiles;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kName = 0x00310000, kNameCopy = 0x00310100, kSizeOut = 0x00310400;
constexpr GuestVa kHeap = 0x01000000, kHeapEnd = 0x03000000;
constexpr uint32_t kHandle = 0x51, kGuard = 16, kMaxNames = 64, kMaxName = 200;
constexpr uint8_t kGuardByte = 0xA5;

const uint8_t* g_data = nullptr;
size_t g_size = 0, g_at = 0;
int g_open = 0;
GuestVa g_next = kHeap;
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

void fake_open() {
    cpu.eax = text(fuzz_arg(0)) == "p.pak" && g_open == 0 ? kHandle : 0;
    if (cpu.eax != 0) g_open++, g_at = 0;
    ret();
}
void fake_close() {
    FUZZ_CHECK(fuzz_arg(0) == kHandle && g_open == 1);
    --g_open;
    cpu.eax = 1;
    ret();
}
void fake_read() {
    const GuestVa buffer = fuzz_arg(0);
    const uint32_t size = fuzz_arg(1), count = fuzz_arg(2);
    FUZZ_CHECK(fuzz_arg(3) == kHandle && size != 0);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(uint64_t{size} * count, g_size - g_at));
    for (size_t i = 0; i < n; ++i) store8(buffer + static_cast<uint32_t>(i), g_data[g_at + i]);
    g_at += n;
    cpu.eax = static_cast<uint32_t>(n / size);
    ret();
}
void fake_seek() {
    FUZZ_CHECK(fuzz_arg(0) == kHandle && fuzz_arg(2) == 0);
    cpu.eax = fuzz_arg(1) <= g_size ? 1 : 0;
    if (cpu.eax != 0) g_at = fuzz_arg(1);
    ret();
}
void allocate(uint64_t n) {
    const uint64_t start = (uint64_t{g_next} + 15) & ~uint64_t{15};
    cpu.eax = 0;
    if (start + n + kGuard <= kHeapEnd) {
        cpu.eax = static_cast<GuestVa>(start);
        std::memset(guest_memory_base + start, 0, n);
        for (uint32_t i = 0; i < kGuard; ++i) store8(cpu.eax + static_cast<uint32_t>(n) + i, kGuardByte);
        g_live[cpu.eax] = static_cast<uint32_t>(n);
        g_next = static_cast<GuestVa>(start + n + kGuard);
    }
    ret();
}
void fake_alloc() { allocate(fuzz_arg(1)); }
void fake_calloc() { allocate(uint64_t{fuzz_arg(1)} * fuzz_arg(2)); }
void fake_free() {
    const auto it = g_live.find(fuzz_arg(0));
    FUZZ_CHECK(it != g_live.end() && intact(it->first, it->second));
    g_live.erase(it);
    ret();
}
void fake_name_path() {
    const std::string name = text(fuzz_arg(1)) + ".pak";
    std::memcpy(guest_memory_base + fuzz_arg(0), name.c_str(), name.size() + 1);
    ret();
}

void set_up() {
    fuzz_guest_start(kStackTop);
    dispatch_replace(gva::LoaderOpen, fake_open);
    dispatch_replace(gva::LoaderClose, fake_close);
    dispatch_replace(gva::LoaderRead, fake_read);
    dispatch_replace(gva::LoaderSeek, fake_seek);
    dispatch_replace(gva::TitleAlloc, fake_alloc);
    dispatch_replace(gva::TitleCalloc, fake_calloc);
    dispatch_replace(gva::TitleFree, fake_free);
    dispatch_replace(gva::BuildNamePath, fake_name_path);
    std::memcpy(guest_memory_base + 0x263F24, ".tga", 5);
    std::memcpy(guest_memory_base + 0x263F2C, ".", 2);
    std::memcpy(guest_memory_base + 0x263F30, ".dds", 5);
    std::memcpy(guest_memory_base + 0x263F38, "_hi", 4);
    std::memcpy(guest_memory_base + 0x263F40, "_", 2);
    std::memcpy(guest_memory_base + 0x263F44, ".lo", 4);
    std::memcpy(guest_memory_base + kPackMode, "rb", 3);
    std::memcpy(guest_memory_base + kName, "p", 2);
    fuzz_call(gva::InstallTitleFileFuncs, {});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    g_data = data;
    g_size = size;
    g_next = kHeap;
    g_live.clear();
    std::memset(guest_memory_base + kPackSlots, 0, kPackSlotCount * kPackSlotBytes);
    std::memset(guest_memory_base + kFileTable, 0, kFileCount * kFileBytes);

    const uint32_t slot = fuzz_call(gva::PackOpenSlot, {kName});
    if (slot == 0) {
        FUZZ_CHECK(g_live.empty() && g_open == 0 && load32(kPackSlots + kPackSlotBytes) == 0);
        return 0;
    }
    FUZZ_CHECK(slot == 1);
    const GuestVa pack = kPackSlots + kPackSlotBytes + kSlotRecord;
    const uint32_t count = load32(pack + kPackCount);
    const GuestVa dir = load32(pack + kPackDirectory);
    FUZZ_CHECK(uint64_t{4} + uint64_t{count} * kEntryBytes <= size);
    for (uint32_t i = 0; i < count && i < kMaxNames; ++i) {
        const GuestVa name = dir + i * kEntryBytes + kEntryName;
        uint32_t n = 0;
        while (n < kMaxName && load8(name + n) != 0) ++n;
        if (n == kMaxName) continue;
        std::memcpy(guest_memory_base + kNameCopy, guest_memory_base + name, n + 1);
        store32(kSizeOut, 0xDEADBEEF);
        const GuestVa got = fuzz_call(gva::PackLoadEntry, {slot, kNameCopy, kSizeOut});
        if (got == 0) continue;
        const auto it = g_live.find(got);
        FUZZ_CHECK(it != g_live.end() && intact(it->first, it->second));
        if (load32(kSizeOut) != 0xDEADBEEF) FUZZ_CHECK(load32(kSizeOut) == it->second);
    }
    fuzz_call(gva::PackCloseSlot, {slot});
    FUZZ_CHECK(g_live.empty() && g_open == 0 && load32(kPackSlots + kPackSlotBytes) == 0);
    return 0;
}
