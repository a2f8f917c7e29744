// The skin chunk readers over a payload taken from the input: byte 0 picks the form (standard,
// native or the legacy model form), byte 1 the geometry's vertex count, the rest is the chunk,
// told its own length. A read that fails must leave the geometry's skin word as it was and give
// back every block, record and vertex buffer it took; a read that succeeds must give a skin
// whose stored size is the chunk's length and whose destruction gives everything back.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/upper/skin/skin_names.h"

GUEST_EXTERN(EngFreeListCreate, 0x1B978C)

namespace {
using namespace engine_fuzz;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kBlock = kScratch, kGeometry = kScratch + 0x100, kModel = kScratch + 0x200;
constexpr uint32_t kWordAt = 0x70;
constexpr uint32_t kMaxInput = 1u << 16;
constexpr uint32_t kUnchanged = 0x5151;

unsigned g_buffers = 0;

// The library's vertex buffers as heap blocks: a handle word holding the data address.
void create_buffer() {
    const GuestVa handle = heap_alloc(4 + fuzz_arg(0));
    if (handle != 0) {
        store32(handle, handle + 4);
        ++g_buffers;
    }
    store32(fuzz_arg(4), handle);
    cpu.eax = handle == 0 ? 0x8007000E : 0;
    ret(20);
}
void lock_buffer() {
    store32(fuzz_arg(3), load32(fuzz_arg(0)) + fuzz_arg(1));
    cpu.eax = 0;
    ret(20);
}
void release_buffer() {
    heap_release(fuzz_arg(0));
    --g_buffers;
    cpu.eax = 0;
    ret(4);
}
void assign_shaders() {
    cpu.eax = fuzz_arg(2);
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(gva::GfxCreateVertexBuffer, create_buffer);
        dispatch_replace(gva::GfxVertexBufferLock, lock_buffer);
        dispatch_replace(gva::GfxResourceRelease, release_buffer);
        dispatch_replace(gva::EngSkinAssignShaders, assign_shaders);
        return true;
    }();
    (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 2 || size > kMaxInput) return 0;
    open_engine();
    g_buffers = 0;
    test_guest_clear(kScratch, 0x300);
    test_guest_clear(0x3BB700, 0x40);
    store32(eng_skin::kGeometryOffset, kWordAt);
    store32(eng_skin::kModelOffset, kWordAt);
    storef32(eng_skin::kWeightThreshold, 0.0f);
    store32(eng_skin::kFreeList, fuzz_call(gva::EngFreeListCreate, {eng_skin::kSkinSize, 20, 0}));
    // The freelist's first block is taken before the baseline.
    fuzz_call(gva::EngSkinDestroy, {fuzz_call(gva::EngSkinCreate, {0, 0, 0, 0, 0})});

    const unsigned form = data[0] % 3;
    store32(kGeometry + eng_skin::kGeomFlags, form == 1 ? eng_skin::kGeomFlagNative : 0);
    store32(kGeometry + eng_skin::kGeomVertexCount, data[1] & 15);
    store32(kGeometry + eng_skin::kGeomInstance, form == 1 ? kScratch + 0x280 : 0);
    store32(kGeometry + kWordAt, form == 2 ? 0 : kUnchanged);
    store32(kModel + eng_skin::kModelGeometry, kGeometry);
    const uint32_t n = static_cast<uint32_t>(size - 2);
    if (n) guest_write(kInput, data + 2, n);

    const GuestVa r = open_read(kBlock, kInput, n);
    const size_t baseline = g_live.size();
    const GuestVa routine = form == 2 ? gva::EngSkinModelStreamRead : gva::EngSkinGeometryStreamRead;
    const bool ok = fuzz_call(routine, {r, n, form == 2 ? kModel : kGeometry, kWordAt, 4}) == r;
    fuzz_call(gva::EngStreamClose, {r, 0});
    const GuestVa skin = load32(kGeometry + kWordAt);
    if (!ok) {
        FUZZ_CHECK(skin == (form == 2 ? 0 : kUnchanged));
    } else {
        FUZZ_CHECK(skin != 0 && skin != kUnchanged);
        // The legacy form stores 4 + 8b bytes more than the standard form it becomes.
        const uint32_t stored = form == 2 ? n - 4 - 8 * load32(skin + eng_skin::kBoneCount) : n;
        FUZZ_CHECK(fuzz_call(gva::EngSkinGeometryStreamSize, {kGeometry, kWordAt, 4}) == stored);
        fuzz_call(gva::EngSkinGeometryDestruct, {kGeometry, kWordAt, 4});
    }
    FUZZ_CHECK(g_buffers == 0);
    FUZZ_CHECK(g_live.size() == baseline);
    check_heap_and_stack();
    return 0;
}
