// TgaImageRead over files taken from the input: the engine's stream layer opens the file by name
// through its file table, whose run-time routines serve the input's bytes; the image module
// makes the images over the checked heap, which the title heap's work buffers come from too.
// After each input the file must be closed, no work buffer live, every block's guard intact and
// the guest stack balanced; an image that comes back must hold its pixel block (and palette)
// whole in one live block, and is destroyed. Any breach aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/core/image/image_names.h"

GUEST_EXTERN(TgaImageRead, 0x0EBF10)
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)
GUEST_EXTERN(EngFileFuncsSetDefaults, 0x1AF98A)

namespace {
using namespace engine_fuzz;
constexpr GuestVa kName = 0x00400000;
constexpr uint32_t kHandle = 0x7000;
constexpr uint32_t kMaxInput = 1u << 20;
// The stream layer's five tables: the file-by-name case of each (type 2, the table's second).
constexpr GuestVa kTables[5] = {0x1B033F, 0x1B06BC, 0x1B08EA, 0x1B0A4E, 0x1B0B5D};
constexpr GuestVa kFileNameCases[5] = {0x1B02CB, 0x1B0566, 0x1B06F7, 0x1B0933, 0x1B0A95};

const uint8_t* g_data = nullptr;
uint32_t g_size = 0, g_position = 0;
bool g_open = false;
std::set<GuestVa> g_buffers;

void answer(uint32_t v) {
    cpu.eax = v;
    ret();
}

// FILE* fopen(name, mode): the input, once at a time.
void fake_fopen() {
    FUZZ_CHECK(!g_open);
    g_open = true;
    g_position = 0;
    answer(kHandle);
}
// size_t fread(buffer, size, count, file): whole elements from the position.
void fake_fread() {
    FUZZ_CHECK(g_open && fuzz_arg(3) == kHandle);
    const uint32_t size = fuzz_arg(1);
    if (size == 0) return answer(0);
    const uint64_t want = uint64_t{size} * fuzz_arg(2);
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(want, g_size - g_position)) / size * size;
    if (n != 0) guest_write(fuzz_arg(0), g_data + g_position, n);
    g_position += n;
    answer(n / size);
}
void fake_feof() { answer(g_position >= g_size ? 1 : 0); }
void fake_fclose() {
    FUZZ_CHECK(g_open && fuzz_arg(0) == kHandle);
    g_open = false;
    answer(0);
}
void fake_printf() { ret(); }

// The title heap over the checked heap.
void fake_title_alloc() {
    const GuestVa block = heap_alloc(fuzz_arg(1));
    if (block != 0) g_buffers.insert(block);
    answer(block);
}
void fake_title_free() {
    FUZZ_CHECK(g_buffers.erase(fuzz_arg(0)) == 1);
    heap_release(fuzz_arg(0));
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(gva::CrtFopen, fake_fopen);
        dispatch_replace(gva::CrtFread, fake_fread);
        dispatch_replace(gva::CrtFeof, fake_feof);
        dispatch_replace(gva::CrtFclose, fake_fclose);
        dispatch_replace(gva::CrtPrintf, fake_printf);
        dispatch_replace(gva::TitleAlloc, fake_title_alloc);
        dispatch_replace(gva::TitleFree, fake_title_free);
        return true;
    }();
    (void)done;
}

// The image's pixel block (stride x height bytes, then the palette of 256 entries for 8 bits)
// inside one live block.
void check_image(GuestVa image) {
    using namespace eng_image;
    const uint32_t depth = load32(image + kDepth), stride = load32(image + kStride), height = load32(image + kHeight);
    FUZZ_CHECK(depth == 32 || depth == 8);
    const uint64_t pixel_bytes = uint64_t{stride} * height;
    const GuestVa pixels = load32(image + kPixels);
    const auto it = g_live.find(pixels);
    FUZZ_CHECK(it != g_live.end());
    FUZZ_CHECK(pixel_bytes + (depth == 8 ? 256 * 4 : 0) <= it->second);
    if (depth == 8) FUZZ_CHECK(load32(image + kPalette) == pixels + pixel_bytes);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > kMaxInput) return 0;
    open_engine();
    place_stack_guard();
    for (unsigned t = 0; t < 5; ++t) store32(kTables[t] + 4, kFileNameCases[t]);
    fuzz_call(gva::EngFileFuncsSetDefaults, {});
    place_registry(eng_image::kRegistry, 28);
    FUZZ_CHECK(fuzz_call(gva::EngImageModuleOpen, {eng::kGlobals, 0x1200, 544}) != 0);
    g_data = data;
    g_size = static_cast<uint32_t>(size);
    g_open = false;
    g_buffers.clear();
    for (uint32_t i = 0; i < 6; ++i) store8(kName + i, static_cast<uint8_t>("t.tga"[i]));

    const uint32_t ebp0 = cpu.ebp;
    const GuestVa image = fuzz_call(gva::TgaImageRead, {kName});
    FUZZ_CHECK(!g_open);
    FUZZ_CHECK(g_buffers.empty());
    check_heap_and_stack();
    if (image != 0) {
        check_image(image);
        fuzz_call(gva::EngImageDestroy, {image});
    }
    check_stack_guard();
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_heap_and_stack();
    return 0;
}
