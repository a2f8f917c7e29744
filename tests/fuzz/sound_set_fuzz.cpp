// SndSetLoadFile over generated sound-set files (the input is the file). The stream functions,
// the whole-file read, the heaps and the set's neighbours are host routines over the input. A
// set that loads is destroyed again; either way no block may stay allocated, and no byte
// reader may read outside the image. Any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guest_fuzz.h"
#include "tests/support/guest_window.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kName = 0x00310000, kImage = 0x00400000, kHeap = 0x01000000;
constexpr uint32_t kImageLimit = 0x00100000, kHeapLimit = 0x00400000;
constexpr uint32_t kStream = 0x5E;
// Stream routines of the fuzz, at title addresses nothing else uses.
constexpr GuestVa kOpen = 0x0D3000, kClose = 0x0D3004, kLength = 0x0D3008;

const uint8_t* g_file = nullptr;
uint32_t g_file_size = 0;
int g_live_blocks = 0;
GuestVa g_heap_next = kHeap;
GuestFn g_read_u8 = nullptr;

void ret_eax(uint32_t v) {
    cpu.eax = v;
    ret();
}
void fake_length() { ret_eax(g_file_size); }
void fake_open() { ret_eax(kStream); }
void fake_close() {
    FUZZ_CHECK(fuzz_arg(0) == kStream);
    ret_eax(0);
}
void fake_file_read() {
    FUZZ_CHECK(fuzz_arg(0) == kImage && fuzz_arg(1) == g_file_size && fuzz_arg(3) == kStream);
    std::memcpy(guest_memory_base + kImage, g_file, g_file_size);
    ret_eax(1);
}
void fake_image_alloc() { ret_eax(fuzz_arg(1) <= kImageLimit ? kImage : 0); }
void fake_image_free() {
    FUZZ_CHECK(fuzz_arg(0) == kImage);
    ret();
}
GuestVa allocate(uint32_t size) {
    if (size > kHeapLimit || g_heap_next + size > kHeap + 4 * kHeapLimit) return 0;
    const GuestVa b = g_heap_next;
    std::memset(guest_memory_base + b, 0, size);
    g_heap_next += (size + 15) & ~15u;
    ++g_live_blocks;
    return b;
}
void fake_alloc() { ret_eax(allocate(fuzz_arg(1))); }
void fake_realloc() {
    const GuestVa old = fuzz_arg(1);
    const GuestVa b = allocate(fuzz_arg(2));
    if (b != 0 && old != 0) {
        std::memcpy(guest_memory_base + b, guest_memory_base + old, std::min<uint32_t>(fuzz_arg(2), b - old));
        --g_live_blocks;
    }
    ret_eax(b);
}
void fake_free() {
    if (fuzz_arg(0) != 0) --g_live_blocks;
    ret_eax(0);
}
void fake_memory_use() {
    store32(fuzz_arg(0), 0);
    store32(fuzz_arg(1), 0);
    ret();
}
void fake_nothing() { ret_eax(0); }
// The byte reader, checked: every byte it reads lies in the image.
void checked_read_u8() {
    const GuestVa cursor = fuzz_arg(0), before = load32(cursor);
    g_read_u8();
    if (load32(cursor) != before) FUZZ_CHECK(before >= kImage && before < kImage + g_file_size);
}

void set_up() {
    fuzz_guest_start(kStackTop);
    g_read_u8 = dispatch_lookup(gva::SndReadU8);
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {kOpen, fake_open},
        {kClose, fake_close},
        {kLength, fake_length},
        {gva::SndFileRead, fake_file_read},
        {gva::TitleAlloc, fake_image_alloc},
        {gva::TitleFree, fake_image_free},
        {gva::SndAlloc, fake_alloc},
        {gva::SndReallocTagged, fake_realloc},
        {gva::SndFree, fake_free},
        {gva::GetPhysicalMemoryUse, fake_memory_use},
        {gva::EmptyStub, fake_nothing},
        {gva::SndSetAttach, fake_nothing},
        {gva::SndSetDetach, fake_nothing},
        {gva::TaskWait, fake_nothing},
        {gva::SndReadU8, checked_read_u8},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
    store32(kStreamFuncs + kStreamOpen, kOpen);
    store32(kStreamFuncs + kStreamClose, kClose);
    store32(kStreamFuncs + kStreamLength, kLength);
    storef32(kScaleDivisor, 256.0f);
    std::memcpy(guest_memory_base + kName, "s", 2);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size > kImageLimit) return 0;
    g_file = data;
    g_file_size = static_cast<uint32_t>(size);
    g_heap_next = kHeap;
    g_live_blocks = 0;
    std::memset(guest_memory_base + kImage + size, 0x41, 64);  // a string running on past the end
    const GuestVa set = fuzz_call(gva::SndSetLoadFile, {0x00500000, kName});
    if (set != 0) {
        FUZZ_CHECK(size >= 4);
        fuzz_call(gva::SndSetDestroy, {set});
    }
    FUZZ_CHECK(g_live_blocks == 0);
    return 0;
}
