// The push-buffer ring, DMA_PUT, fences and the waits on the walker.
#include <cstdio>

#include "host/core/gpu_fence_wait.h"
#include "host/core/guest_atomic.h"
#include "host/gpu/nv2a_register_map.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

namespace {

constexpr uint32_t kJumpWordBytes = 4;
constexpr uint32_t kFenceWords = 4;
constexpr GuestVa kDmaGetVa = nv2a::kApertureBase + nv2a::kUserDmaGet;
constexpr GuestVa kDmaPutVa = nv2a::kApertureBase + nv2a::kUserDmaPut;

uint64_t g_wait_limit_ms = kGpuWaitLimitMs;

// Bytes pushed but not yet passed by the walker, from DMA_GET. A GET outside the ring (the
// walker resynced elsewhere) says nothing: the last count holds.
void refresh_passed() {
    Device& d = device();
    const uint32_t get = guest_load_acquire32(kDmaGetVa) & 0x0FFFFFFCu;
    if (get < d.pb_base || get >= d.pb_end) return;
    const uint32_t size = d.pb_end - d.pb_base;
    const uint32_t outstanding = (d.put - get + size) % size;
    const uint64_t passed = d.pushed - outstanding;
    if (passed > d.passed) d.passed = passed;
}

// Moves `completed` past every pending fence whose words the walker has passed, and the
// completion word with it (never backwards: the executor may have written it already).
void advance_fences() {
    Device& d = device();
    refresh_passed();
    bool moved = false;
    while (d.pending_count && d.pending[d.pending_head].end <= d.passed) {
        d.completed = d.pending[d.pending_head].fence;
        d.pending_head = (d.pending_head + 1) % d.pending_slots;
        --d.pending_count;
        moved = true;
    }
    if (!moved) return;
    const GuestVa word = d.object + kDevCompletionWord;
    if (static_cast<int32_t>(d.completed - guest_load_acquire32(word)) > 0) guest_store_release32(word, d.completed);
}

struct RoomWait {
    uint32_t bytes;
};

bool room_for(void* context) {
    const Device& d = device();
    refresh_passed();
    // Strictly less than the ring: a full ring would look empty (put = get).
    return d.pushed - d.passed + static_cast<const RoomWait*>(context)->bytes < d.pb_end - d.pb_base;
}

bool fence_reached(void* context) { return fence_passed(*static_cast<uint32_t*>(context)); }

// Words written while there is no device go to a scratch block the GPU never reads.
PbWriter scratch_writer(uint32_t bytes) {
    static GuestVa block = 0;
    static uint32_t size = 0;
    if (bytes > size) {
        if (block) contiguous_free(block, gva::GfxCreateDevice);
        size = bytes > 0x10000 ? bytes : 0x10000;
        block = contiguous_alloc(size, gva::GfxCreateDevice);
        std::fprintf(stderr, "  [GFX] push-buffer words without a device go nowhere\n");
        std::fflush(stderr);
    }
    PbWriter w;
    w.at = block;
    w.end = block ? block + bytes : 0;
    return w;
}

}  // namespace

uint64_t& wait_limit_ms() { return g_wait_limit_ms; }

PbWriter pb_begin(uint32_t words) {
    Device& d = device();
    const uint32_t bytes = words * 4;
    if (!d.object) return scratch_writer(bytes);
    if (d.put + bytes + kJumpWordBytes > d.pb_end) {
        // The jump and the rest of the ring behind it count as pushed. Fewer bytes than the
        // ring holds are ever outstanding, so put = get always means an empty ring.
        RoomWait tail{d.pb_end - d.put};
        gpu_wait_until(room_for, &tail, kDmaGetVa, d.put, g_wait_limit_ms);
        store32(contiguous_of(d.put), d.pb_base | 1);
        d.pushed += tail.bytes;
        d.put = d.pb_base;
    }
    RoomWait need{bytes + kJumpWordBytes};
    gpu_wait_until(room_for, &need, kDmaGetVa, d.put, g_wait_limit_ms);
    PbWriter w;
    w.at = contiguous_of(d.put);
    w.end = w.at + bytes;
    return w;
}

void pb_end(const PbWriter& w) {
    Device& d = device();
    if (!d.object) return;
    const uint32_t put = physical_of(w.at);
    if (w.at > w.end || put < d.put) {
        std::fprintf(stderr, "  [GFX] push-buffer reservation overrun at 0x%08X (end 0x%08X)\n", w.at, w.end);
        std::fflush(stderr);
    }
    d.pushed += put - d.put;
    d.put = put;
    // The walker reads the words up to the put position once it sees it.
    guest_store_release32(kDmaPutVa, put);
}

uint32_t fence_insert() {
    Device& d = device();
    if (!d.object) return 0;
    const uint32_t fence = d.issued + 1;
    PbWriter w = pb_begin(kFenceWords);
    w.one(0x1D6C, physical_of(d.object + kDevCompletionWord));
    w.one(0x1D70, fence);
    pb_end(w);
    d.issued = fence;
    const uint32_t slot = (d.pending_head + d.pending_count) % d.pending_slots;
    if (d.pending_count == d.pending_slots) {
        // Every pending fence still holds words of the ring, so this cannot happen; drop the
        // oldest rather than lose track of the newest.
        d.pending_head = (d.pending_head + 1) % d.pending_slots;
        --d.pending_count;
    }
    d.pending[slot] = {fence, d.pushed};
    ++d.pending_count;
    // The poller's fence mirror reads the issued value from its own thread.
    guest_store_release32(d.object + kDevIssuedFence, fence);
    return fence;
}

bool fence_passed(uint32_t f) {
    advance_fences();
    return static_cast<int32_t>(device().completed - f) >= 0;
}

void fence_wait(uint32_t f) {
    Device& d = device();
    if (!d.object) return;
    if (static_cast<int32_t>(f - d.issued) > 0) fence_insert();
    gpu_wait_until(fence_reached, &f, d.object + kDevCompletionWord, f, g_wait_limit_ms);
}

void gpu_idle() {
    if (device().object) fence_wait(fence_insert());
}

void resource_block(GuestVa object) {
    const uint32_t f = load32(object + kHdrLock);
    if (f) fence_wait(f);
}

}  // namespace guest::gfx
