// Resource objects: the header words, the object pool and its host records, references and
// release, contiguous memory.
#include <cstdio>
#include <memory>

#include "host/kernel/kernel_call.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

namespace {


// The pool grows by one page of objects at a time.
constexpr uint32_t kChunkBytes = 0x1000;
constexpr uint32_t kChunkObjects = kChunkBytes / kObjectBytes;

// Slot i in both arrays describes the guest object at base + i * kObjectBytes. The guest page
// holds only header words; size, parent and allocation stay on the host side.
struct Chunk {
    GuestVa base = 0;
    Resource records[kChunkObjects];
    bool used[kChunkObjects] = {};
};

// Chunks sit behind unique_ptr, so a Resource* from record_of stays valid when the vector grows.
// The free list holds guest addresses, not indices.
struct Pool {
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<GuestVa> free;
};
Pool g_pool;

// Finds a record by address range and accepts only the exact start of an object. A free slot's
// record is returned too, so callers that care must look at `used`.
Resource* record_of(GuestVa object, bool* used = nullptr) {
    for (const auto& c : g_pool.chunks) {
        if (object < c->base || object >= c->base + kChunkBytes || (object - c->base) % kObjectBytes) continue;
        const uint32_t i = (object - c->base) / kObjectBytes;
        if (used) *used = c->used[i];
        return &c->records[i];
    }
    return nullptr;
}

bool pool_grow() {
    const GuestVa base = contiguous_alloc(kChunkBytes, gva::GfxCreateTexture);
    if (!base) return false;
    auto c = std::make_unique<Chunk>();
    c->base = base;
    g_pool.chunks.push_back(std::move(c));
    // Pushed from the last slot down, because object_new takes from the back: the lowest address
    // is handed out first.
    for (uint32_t i = kChunkObjects; i-- > 0;) g_pool.free.push_back(base + i * kObjectBytes);
    return true;
}

void set_used(GuestVa object, bool used) {
    for (const auto& c : g_pool.chunks)
        if (object >= c->base && object < c->base + kChunkBytes) c->used[(object - c->base) / kObjectBytes] = used;
}

}  // namespace

// Only non-linear formats carry their size here, as powers of two. If format 6 is one, 256 x 128
// with one level gives 0x07810621: 8 in bits 20-23, 7 in bits 24-27.
uint32_t texture_format_word(uint32_t format, uint32_t levels, uint32_t width, uint32_t height) {
    uint32_t word = 1u | 2u << 4 | (format & 0xFF) << 8 | (levels & 0xF) << 16;
    if (format_info(format).layout != Layout::Linear) word |= log2_of(width) << 20 | log2_of(height) << 24;
    return word;
}

// Sides are stored less one, so 4096 still fits in 12 bits, and the pitch counts 64-byte units
// less one. 640 x 480 with pitch 2560 gives 0x271DF27F.
uint32_t linear_size_word(uint32_t width, uint32_t height, uint32_t pitch) {
    return ((width - 1) & 0xFFF) | ((height - 1) & 0xFFF) << 12 | ((pitch / 64 - 1) & 0xFF) << 24;
}

// The object starts with one reference, and a lock word of 0 makes resource_block return without
// waiting.
void header_fill(GuestVa header, ResourceType type, uint32_t data, uint32_t format_word, uint32_t size_word) {
    store32(header + kHdrCommon, common_word(type, 1));
    store32(header + kHdrData, data);
    store32(header + kHdrLock, 0);
    store32(header + kHdrFormat, format_word);
    store32(header + kHdrSize, size_word);
}

GuestVa contiguous_alloc(uint32_t bytes, GuestVa caller) {
    push32(bytes);
    kernel_call_export(KernelExport::MmAllocateContiguousMemory, caller);
    return cpu.eax;
}

void contiguous_free(GuestVa va, GuestVa caller) {
    push32(va);
    kernel_call_export(KernelExport::MmFreeContiguousMemory, caller);
}

// Null for a free slot as well as for a header outside the pool, such as one filled in the title's
// own memory.
Resource* resource_of(GuestVa object) {
    bool used = false;
    Resource* r = record_of(object, &used);
    return used ? r : nullptr;
}

GuestVa object_new(const Resource& r, uint32_t data, uint32_t format_word, uint32_t size_word) {
    if (g_pool.free.empty() && !pool_grow()) return 0;
    const GuestVa object = g_pool.free.back();
    g_pool.free.pop_back();
    *record_of(object) = r;
    set_used(object, true);
    // Slots are reused, so words left by the previous object are cleared before the header goes
    // in.
    for (uint32_t i = 0; i < kObjectBytes; i += 4) store32(object + i, 0);
    header_fill(object, r.type, data, format_word, size_word);
    return object;
}

// The header gets the physical address, while the record keeps the address contiguous_free needs.
// If no object can be had, the memory is given back here.
GuestVa object_with_data(Resource r, uint32_t format_word, uint32_t size_word, GuestVa caller) {
    r.allocation = contiguous_alloc(r.bytes, caller);
    if (!r.allocation) return 0;
    const GuestVa object = object_new(r, physical_of(r.allocation), format_word, size_word);
    if (!object) contiguous_free(r.allocation, caller);
    return object;
}

uint32_t resource_add_ref(GuestVa object) {
    const uint32_t common = load32(object);
    const uint32_t refs = ((common & kRefMask) + 1) & kRefMask;
    store32(object, (common & ~kRefMask) | refs);
    return refs;
}

uint32_t resource_release(GuestVa object) {
    const uint32_t common = load32(object);
    const uint32_t refs = common & kRefMask;
    if (refs == 0) return 0;  // already gone: nothing to drop
    store32(object, common - 1);
    if (refs > 1) return refs - 1;
    Resource* r = resource_of(object);
    if (!r) return 0;  // a header the title filled owns nothing
    // The memory may go to another resource at once: the GPU must be done with it.
    resource_block(object);
    // Copied first, since the slot is open to reuse once it is on the free list.
    const Resource gone = *r;
    set_used(object, false);
    g_pool.free.push_back(object);
    if (gone.allocation) contiguous_free(gone.allocation, gva::GfxResourceRelease);
    // Drops the reference GfxGetSurfaceLevel took; if the texture was already released elsewhere,
    // this frees it.
    if (gone.parent) resource_release(gone.parent);
    return 0;
}

// Frees everything regardless of reference counts and without waiting on fences. Level surfaces
// have no allocation of their own, so a texture's memory is freed once.
void pool_reset(GuestVa caller) {
    for (const auto& c : g_pool.chunks) {
        for (uint32_t i = 0; i < kChunkObjects; ++i)
            if (c->used[i] && c->records[i].allocation) contiguous_free(c->records[i].allocation, caller);
        contiguous_free(c->base, caller);
    }
    g_pool = Pool{};
}

}  // namespace guest::gfx
