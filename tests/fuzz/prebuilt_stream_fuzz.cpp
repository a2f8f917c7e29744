// The pre-built data reader over a chunk taken from the input, for an owner whose mesh header
// has as many entries as the first byte says (0 to 3, 255 for none). The resource cache and
// the graphics library's vertex buffers are fakes over the checked heap, so a header whose
// index lists or vertex bytes pass the blocks they were given stops the run; an entry that reads
// must keep every list inside its data and is then freed with its buffer.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/world/prebuilt_names.h"

namespace {
using namespace engine_fuzz;
using namespace eng_prebuilt;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kOwner = kScratch + 0x100, kMeshHeader = kScratch + 0x200;
constexpr uint32_t kMaxInput = 1u << 20;

void fake_cache_free() {
    const GuestVa entry = fuzz_arg(0);
    heap_release(load32(entry + kEntryData + kHdrBuffer));
    if (load32(entry + 16) != 0) store32(load32(entry + 16), 0);
    heap_release(entry);
    cpu.eax = 1;
    ret();
}
void fake_create_buffer() {
    const GuestVa buffer = fuzz_arg(0) <= (1u << 22) ? heap_alloc(fuzz_arg(0)) : 0;
    if (buffer != 0) store32(fuzz_arg(4), buffer);
    cpu.eax = buffer != 0 ? 0 : 0x8007000E;
    ret();
}
void fake_lock() {
    store32(fuzz_arg(3), fuzz_arg(0) + fuzz_arg(1));
    cpu.eax = 0;
    ret();
}
void fake_shader() {
    cpu.eax = 0x5000;
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(gva::EngResCacheAlloc, fake_res_cache_alloc);
        dispatch_replace(gva::EngResCacheFree, fake_cache_free);
        dispatch_replace(gva::GfxCreateVertexBuffer, fake_create_buffer);
        dispatch_replace(gva::GfxVertexBufferLock, fake_lock);
        dispatch_replace(gva::EngVertexShaderGet, fake_shader);
        return true;
    }();
    (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    open_engine();
    place_stack_guard();
    test_guest_clear(kScratch, 0x1000);
    if (data[0] != 255) {
        store16(kMeshHeader + 4, data[0] & 3);
        store32(kOwner + kGeoMeshHeader, kMeshHeader);
    }
    const uint32_t n = static_cast<uint32_t>(size - 1);
    if (n) guest_write(kInput, data + 1, n);
    const GuestVa s = engine_fuzz::open_read(kScratch, kInput, n);
    const uint32_t ebp0 = cpu.ebp;
    const size_t blocks = g_live.size();
    if (fuzz_call(gva::EngGeometryPrebuiltStreamRead, {s, kOwner})) {
        const GuestVa entry = load32(kOwner + kGeoSlot), hdr = entry + kEntryData;
        FUZZ_CHECK(entry != 0);
        const uint64_t end = uint64_t{hdr} + load32(hdr + kHdrSize);
        for (uint32_t i = 0; i < load16(hdr + kHdrRecords); ++i) {
            const GuestVa rec = hdr + kHdrFixed + kRecSize * i;
            FUZZ_CHECK(load32(rec + kRecIndices) + 2ull * load32(rec + kRecIndexCount) <= end);
        }
        fuzz_call(gva::EngResCacheFree, {entry});
    }
    FUZZ_CHECK(load32(kOwner + kGeoSlot) == 0);
    FUZZ_CHECK(g_live.size() == blocks);
    fuzz_call(gva::EngStreamClose, {s, 0});
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_stack_guard();
    check_heap_and_stack();
    return 0;
}
