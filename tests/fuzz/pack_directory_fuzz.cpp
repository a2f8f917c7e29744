// PackOpenSlot and PackLoadEntry over generated pack files read through the loader-backed file
// functions: the input is the pack file. The loader's front doors serve the input; the title
// heap is a bump heap that counts live blocks and puts a guard behind each. A pack that opens
// must load each named entry into a live block of the length it reports, with the guard intact,
// and close with nothing left; one that does not must leave nothing allocated, open or taken.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "tests/fuzz/pack_fuzz.h"
#include "title/files/loader_names.h"
#include "title/flow/file_names.h"

GUEST_EXTERN(InstallLoaderFileFuncs, 0x075090)

using namespace titlefiles;
using namespace packfuzz;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kName = 0x00310000, kNameCopy = 0x00310100, kSizeOut = 0x00310400;
constexpr uint32_t kHandle = 0x51, kMaxNames = 64, kMaxName = 200;

const uint8_t* g_data = nullptr;
size_t g_size = 0, g_at = 0;
int g_open = 0;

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
void fake_calloc() {
    cpu.eax = allocate(uint64_t{fuzz_arg(1)} * fuzz_arg(2));
    ret();
}

void set_up() {
    fuzz_guest_start(kStackTop);
    dispatch_replace(gva::LoaderOpen, fake_open);
    dispatch_replace(gva::LoaderClose, fake_close);
    dispatch_replace(gva::LoaderRead, fake_read);
    dispatch_replace(gva::LoaderSeek, fake_seek);
    dispatch_replace(gva::TitleAlloc, fake_title_alloc);
    dispatch_replace(gva::TitleCalloc, fake_calloc);
    dispatch_replace(gva::TitleFree, fake_title_free);
    dispatch_replace(gva::BuildNamePath, fake_name_builder);
    place_fixup_rules();
    std::memcpy(guest_memory_base + kPackMode, "rb", 3);
    std::memcpy(guest_memory_base + kName, "p", 2);
    fuzz_call(gva::InstallLoaderFileFuncs, {});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    g_data = data;
    g_size = size;
    reset_heap();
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
