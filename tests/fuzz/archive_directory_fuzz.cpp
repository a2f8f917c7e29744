// OpenArchive over generated directory files: the first input byte chooses the archive name's
// length (names past 47 characters included) and whether the data file exists, the rest is the
// directory file. The loader's file and heap routines are replaced by host ones over the input
// that count open files and live blocks. An archive that opens must hold entries and names
// inside its block, find each of its names and close with nothing left; one that does not must
// leave nothing allocated, open or on the list. Any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guest_fuzz.h"
#include "tests/support/guest_window.h"
#include "title/common/common_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

using namespace loader;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kName = 0x00310000, kPools = 0x01000000, kHeap = 0x02000000;
constexpr uint32_t kHeapLimit = 0x00800000;
constexpr uint32_t kDirHandle = 0x1D, kDataHandle = 0xDA;

const uint8_t* g_dir = nullptr;
size_t g_dir_size = 0, g_dir_at = 0;
bool g_data_exists = false;
int g_open_files = 0, g_live_blocks = 0;
GuestVa g_heap_next = kPools;  // the pools first, then each input's blocks from kHeap
std::string g_dir_name, g_data_name;

std::string text(GuestVa va) {
    std::string s;
    for (uint8_t c; (c = load8(va)) != 0 && s.size() < 4096; ++va) s += static_cast<char>(c);
    return s;
}

void fake_open() {
    const std::string name = text(fuzz_arg(0));
    cpu.eax = name == g_dir_name ? kDirHandle : name == g_data_name && g_data_exists ? kDataHandle : 0;
    if (cpu.eax == kDirHandle) g_dir_at = 0;
    if (cpu.eax != 0) ++g_open_files;
    ret();
}
void fake_close() {
    FUZZ_CHECK(fuzz_arg(0) == kDirHandle || fuzz_arg(0) == kDataHandle);
    --g_open_files;
    cpu.eax = 1;
    ret();
}
void fake_read() {
    const GuestVa buffer = fuzz_arg(0);
    const uint32_t size = fuzz_arg(1), count = fuzz_arg(2);
    cpu.eax = 0;
    if (fuzz_arg(3) == kDirHandle && size != 0) {
        const uint64_t want = uint64_t{size} * count;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(want, g_dir_size - g_dir_at));
        for (size_t i = 0; i < n; ++i) store8(buffer + static_cast<uint32_t>(i), g_dir[g_dir_at + i]);
        g_dir_at += n;
        cpu.eax = static_cast<uint32_t>(n / size);
    }
    ret();
}
void fake_seek() {
    cpu.eax = 1;
    ret();
}
void fake_alloc() {
    const uint32_t size = fuzz_arg(1);
    cpu.eax = 0;
    if (size <= kHeapLimit && g_heap_next + size < kHeap + 4 * kHeapLimit) {
        cpu.eax = g_heap_next;
        std::memset(guest_memory_base + g_heap_next, 0, size);
        g_heap_next += (size + 15) & ~15u;
        ++g_live_blocks;
    }
    ret();
}
void fake_free() {
    --g_live_blocks;
    ret();
}
void fake_mark() { ret(); }

void set_up() {
    fuzz_guest_start(kStackTop);
    dispatch_replace(gva::LoaderOpen, fake_open);
    dispatch_replace(gva::LoaderClose, fake_close);
    dispatch_replace(gva::LoaderRead, fake_read);
    dispatch_replace(gva::LoaderSeek, fake_seek);
    dispatch_replace(gva::SndAlloc, fake_alloc);
    dispatch_replace(gva::SndFree, fake_free);
    dispatch_replace(gva::SetOnceFlag, fake_mark);
    dispatch_replace(gva::EmptyStub, fake_mark);
    std::memcpy(guest_memory_base + kDirDelimiters, ".", 2);
    std::memcpy(guest_memory_base + kDirSuffix, ".dir", 5);
    std::memcpy(guest_memory_base + kDirMode, "r", 2);
    std::memcpy(guest_memory_base + kDataMode, "r", 2);
    fuzz_call(gva::FillFileFuncTable, {1, kOwnFuncs});
    fuzz_call(gva::SizeLoaderPools, {0x2});
    g_live_blocks = 0;
}

uint32_t records_in_use() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < kArchiveCount; ++i) n += load32(load32(kArchiveBase) + i * kArchiveSize + kArcFlags) & 1;
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size == 0) return 0;
    const uint32_t name_length = 1 + (data[0] >> 2);  // 1 .. 64 characters before ".arc"
    g_data_exists = (data[0] & 1) == 0;
    g_dir = data + 1;
    g_dir_size = size - 1;
    g_heap_next = kHeap;
    g_data_name = std::string(name_length, 'a') + ".arc";
    g_dir_name = std::string(name_length, 'a') + ".dir";
    std::memcpy(guest_memory_base + kName, g_data_name.c_str(), g_data_name.size() + 1);

    const GuestVa a = fuzz_call(gva::OpenArchive, {kName});
    if (a == 0) {
        FUZZ_CHECK(g_live_blocks == 0 && g_open_files == 0 && records_in_use() == 0 && load32(kArchiveList) == 0);
        return 0;
    }
    FUZZ_CHECK(g_data_name.size() <= 47 && g_data_exists);
    const uint32_t count = load32(a + kArcCount), block = load32(a + kArcBlock);
    uint32_t bytes = 0;  // the block size the directory gave
    if (g_dir_size >= 8) std::memcpy(&bytes, g_dir + 4, 4);
    FUZZ_CHECK(uint64_t{count} * kDirEntryBytes <= bytes);
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa name = load32(block + i * kDirEntryBytes + kDirName);
        FUZZ_CHECK(name >= block && name < block + bytes);
        GuestVa end = name;
        while (end < block + bytes && load8(end) != 0) ++end;
        FUZZ_CHECK(end < block + bytes);
        const GuestVa found = fuzz_call(gva::SearchArchiveDirectory, {a, name});
        FUZZ_CHECK(found != 0 && found >= block && found < block + count * kDirEntryBytes);
    }
    fuzz_call(gva::CloseArchive, {a});
    FUZZ_CHECK(g_live_blocks == 0 && g_open_files == 0 && records_in_use() == 0 && load32(kArchiveList) == 0);
    return 0;
}
