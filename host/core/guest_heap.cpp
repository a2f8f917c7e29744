#include "host/core/guest_heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"

namespace {

uint64_t round_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

}  // namespace

void GuestHeap::configure(GuestVa start, GuestVa end, bool reclaim, uint32_t max_rows) {
    std::unique_lock<std::shared_mutex> g(lock_);
    rows_.clear();
    rows_.reserve(max_rows < 4096 ? max_rows : 4096);
    max_rows_ = max_rows;
    start_ = start;
    end_ = end;
    bump_ = start;
    reclaim_ = reclaim;
    histogram_done_ = false;
    allocs_ = frees_ = matched_ = 0;
    stacks_out_ = 0;
    for (auto& p : pages_) p.store(0, std::memory_order_relaxed);
}

// Inserts a row at pos (the rows from pos move one up), or reuses an emptied row right at
// that position or just before it, which keeps the table sorted without moving anything.
int GuestHeap::insert_row(size_t pos, GuestHeapBlock row) {
    if (pos < rows_.size() && empty_row(pos)) {
        rows_[pos] = row;
        return static_cast<int>(pos);
    }
    if (pos > 0 && pos - 1 < rows_.size() && empty_row(pos - 1)) {
        rows_[pos - 1] = row;
        return static_cast<int>(pos - 1);
    }
    if (rows_.size() >= max_rows_) return -1;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(pos), row);
    return static_cast<int>(pos);
}

GuestVa GuestHeap::reuse_freed(uint64_t n, uint64_t alignment) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const GuestHeapBlock r = rows_[i];
        if (!r.freed || r.size == 0 || r.size < n) continue;
        if (!reclaim_) {
            if (r.va % alignment != 0) continue;
            rows_[i].freed = 0;
            std::memset(guest_ptr(r.va), 0, n);
            return r.va;
        }
        const uint64_t pos = round_up(r.va, alignment);
        const uint64_t end = uint64_t{r.va} + r.size;
        if (pos + n > end) continue;
        size_t row = i;
        if (pos > r.va) {
            // The head gap keeps a freed row of its own just before the chosen block.
            const int placed = insert_row(i, GuestHeapBlock{r.va, static_cast<uint32_t>(pos - r.va), 1, 0});
            if (placed < 0) continue;
            if (placed == static_cast<int>(i)) row = i + 1;
        }
        const uint64_t tail = end - pos - n;
        uint64_t size = n;
        if (tail > 0 &&
            insert_row(row + 1, GuestHeapBlock{static_cast<GuestVa>(pos + n), static_cast<uint32_t>(tail), 1, 0}) < 0)
            size += tail;
        rows_[row] = GuestHeapBlock{static_cast<GuestVa>(pos), static_cast<uint32_t>(size), 0, 0};
        std::memset(guest_ptr(static_cast<GuestVa>(pos)), 0, n);
        return static_cast<GuestVa>(pos);
    }
    return 0;
}

void GuestHeap::out_of_memory(uint64_t n) {
    const uint32_t size = end_ - start_;
    std::fprintf(stderr, "xbox_HeapAlloc: out of memory (requested %llu, used %u/%u)\n",
                 static_cast<unsigned long long>(n), static_cast<uint32_t>(bump_ - start_), size);
    if (histogram_done_) return;
    histogram_done_ = true;
    struct Bucket { uint32_t size; uint32_t count; };
    std::vector<Bucket> buckets;
    for (const GuestHeapBlock& r : rows_) {
        if (r.freed || r.size == 0) continue;
        bool found = false;
        for (Bucket& b : buckets)
            if (b.size == r.size) { b.count++; found = true; break; }
        if (!found && buckets.size() < 256) buckets.push_back({r.size, 1});
    }
    for (const Bucket& b : buckets) {
        const uint64_t total = uint64_t{b.size} * b.count;
        if (total >= (1u << 20))
            std::fprintf(stderr, "  [HEAP] %d live blocks of %u bytes (%u KB)\n", static_cast<int>(b.count), b.size,
                         static_cast<uint32_t>(total / 1024));
    }
    std::fflush(stderr);
}

GuestVa GuestHeap::alloc_locked(uint32_t size, uint32_t alignment) {
    const uint64_t align = alignment < 4 ? 4 : alignment;
    uint64_t n = size < 16 ? 16 : size;
    if (reclaim_) n = round_up(n, 16);
    if (GuestVa va = reuse_freed(n, align)) return va;

    const uint64_t pos = round_up(bump_, align);
    if (pos + n > end_) {
        out_of_memory(n);
        return 0;
    }
    bump_ = pos + n;
    std::memset(guest_ptr(static_cast<GuestVa>(pos)), 0, n);
    if (rows_.size() < max_rows_)
        rows_.push_back(GuestHeapBlock{static_cast<GuestVa>(pos), static_cast<uint32_t>(n), 0, 0});
    allocs_++;
    if (allocs_ <= 32 || allocs_ % 512 == 0) {
        std::fprintf(stderr, "  [HEAP] #%d: size=%u align=%u \xE2\x86\x92 0x%08X..0x%08X (used %u/%u)\n",
                     static_cast<int>(allocs_), static_cast<uint32_t>(n), static_cast<uint32_t>(align),
                     static_cast<uint32_t>(pos), static_cast<uint32_t>(pos + n), static_cast<uint32_t>(bump_ - start_),
                     end_ - start_);
        std::fflush(stderr);
    }
    return static_cast<GuestVa>(pos);
}

GuestVa GuestHeap::alloc(uint32_t size, uint32_t alignment) {
    std::unique_lock<std::shared_mutex> g(lock_);
    return alloc_locked(size, alignment);
}

int GuestHeap::find_block(GuestVa va) const {
    // Binary search for the last non-empty row starting at or below va. Emptied rows carry no
    // address, so a probe that lands on one moves right to the next row that does.
    int lo = 0, hi = static_cast<int>(rows_.size()) - 1, best = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        int m = mid;
        while (m <= hi && empty_row(static_cast<size_t>(m))) ++m;
        if (m > hi) {
            hi = mid - 1;
            continue;
        }
        if (rows_[m].va <= va) {
            best = m;
            lo = m + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (best < 0) return -1;
    const GuestHeapBlock& r = rows_[static_cast<size_t>(best)];
    return uint64_t{va} < uint64_t{r.va} + r.size ? best : -1;
}

void GuestHeap::clear_pages(const GuestHeapBlock& merged, size_t row) {
    if (merged.va >= kPhysicalMapLimit) return;
    uint32_t first = merged.va / 4096;
    const uint64_t end = uint64_t{merged.va} + merged.size;
    uint32_t last = static_cast<uint32_t>((end - 1) / 4096);
    auto live_neighbour = [&](int step) -> const GuestHeapBlock* {
        for (int64_t i = static_cast<int64_t>(row) + step; i >= 0 && i < static_cast<int64_t>(rows_.size()); i += step) {
            const GuestHeapBlock& r = rows_[static_cast<size_t>(i)];
            if (r.size == 0) continue;
            return r.freed ? nullptr : &r;
        }
        return nullptr;
    };
    if (const GuestHeapBlock* p = live_neighbour(-1); p && (uint64_t{p->va} + p->size - 1) / 4096 == first) first++;
    if (const GuestHeapBlock* n = live_neighbour(+1); n && n->va / 4096 == last) {
        if (last == 0) return;
        last--;
    }
    for (uint32_t p = first; p <= last && p < kPhysicalMapLimit / 4096; ++p) pages_[p].store(0, std::memory_order_relaxed);
}

void GuestHeap::free(GuestVa va) {
    std::unique_lock<std::shared_mutex> g(lock_);
    frees_++;
    if (frees_ <= 8)
        std::fprintf(stderr, "  [HEAP] free #%d va=0x%08X blocks=%d\n", static_cast<int>(frees_), va,
                     static_cast<int>(rows_.size()));
    if (va == 0) return;
    const int found = find_block(va);
    if (found < 0 || rows_[found].va != va || rows_[found].freed) return;
    size_t i = static_cast<size_t>(found);
    rows_[i].freed = 1;
    rows_[i].physical_taken = 0;
    matched_++;
    if (matched_ % 512 == 0)
        std::fprintf(stderr, "  [HEAP] frees=%d matched=%d blocks=%d\n", static_cast<int>(frees_),
                     static_cast<int>(matched_), static_cast<int>(rows_.size()));

    auto neighbour = [&](size_t from, int step) -> int64_t {
        int64_t j = static_cast<int64_t>(from) + step;
        if (reclaim_)
            while (j >= 0 && j < static_cast<int64_t>(rows_.size()) && empty_row(static_cast<size_t>(j))) j += step;
        return j >= 0 && j < static_cast<int64_t>(rows_.size()) ? j : -1;
    };
    const int64_t next = neighbour(i, +1);
    if (next >= 0) {
        GuestHeapBlock& n = rows_[static_cast<size_t>(next)];
        if (n.freed && n.size && uint64_t{n.va} == uint64_t{rows_[i].va} + rows_[i].size) {
            rows_[i].size += n.size;
            n = GuestHeapBlock{0, 0, 1, 0};
        }
    }
    const int64_t prev = neighbour(i, -1);
    if (prev >= 0) {
        GuestHeapBlock& p = rows_[static_cast<size_t>(prev)];
        if (p.freed && p.size && uint64_t{p.va} + p.size == rows_[i].va) {
            p.size += rows_[i].size;
            rows_[i] = GuestHeapBlock{0, 0, 1, 0};
            i = static_cast<size_t>(prev);
        }
    }
    clear_pages(rows_[i], i);
}

uint32_t GuestHeap::block_remaining(GuestVa va) {
    std::shared_lock<std::shared_mutex> g(lock_);
    const int i = find_block(va);
    if (i < 0 || rows_[i].freed) return 0;
    return static_cast<uint32_t>(uint64_t{rows_[i].va} + rows_[i].size - va);
}

GuestVa GuestHeap::stack_alloc() {
    std::unique_lock<std::shared_mutex> g(lock_);
    if (stacks_out_ >= kGuestStackPoolMax) return 0;
    const GuestVa va = alloc_locked(kGuestStackSize, 16);
    if (!va) return 0;
    stacks_out_++;
    return va + kGuestStackTopOffset;
}

void GuestHeap::stack_free(GuestVa esp) {
    if (esp == 0) return;
    free(esp - kGuestStackTopOffset);
    std::unique_lock<std::shared_mutex> g(lock_);
    if (stacks_out_ > 0) stacks_out_--;
}

bool GuestHeap::page_marked(GuestVa va) const {
    return va < kPhysicalMapLimit && pages_[va / 4096].load(std::memory_order_relaxed) != 0;
}

void GuestHeap::note_physical(GuestVa va) {
    if (va < start_ || va >= end_ || va >= kPhysicalMapLimit) return;
    pages_[va / 4096].store(1, std::memory_order_relaxed);
    std::unique_lock<std::shared_mutex> g(lock_);
    const int i = find_block(va);
    if (i >= 0 && !rows_[i].freed) rows_[i].physical_taken = 1;
}

bool GuestHeap::given_as_physical(GuestVa va) {
    if (!page_marked(va)) return false;
    std::shared_lock<std::shared_mutex> g(lock_);
    const int i = find_block(va);
    return i < 0 || (!rows_[i].freed && rows_[i].physical_taken);
}

// ---------------------------------------------------------------------------------------

GuestHeap& guest_heap() {
    static GuestHeap* heap = new GuestHeap;  // lives for the process, like the guest memory
    return *heap;
}

int heap_reclaim_enabled() {
    static const int on = [] {
        const char* v = std::getenv("ZUZAZE_HEAP_RECLAIM");
        return v && std::strcmp(v, "0") != 0 ? 1 : 0;
    }();
    return on;
}

GuestVa xbox_HeapAlloc(uint32_t size, uint32_t alignment) { return guest_heap().alloc_locked(size, alignment); }
GuestVa heap_alloc(uint32_t size, uint32_t alignment) { return guest_heap().alloc(size, alignment); }
void heap_free(GuestVa va) { guest_heap().free(va); }
uint32_t heap_block_remaining(GuestVa va) { return guest_heap().block_remaining(va); }
int heap_find_block(GuestVa va) { return guest_heap().find_block(va); }
GuestVa guest_stack_alloc() { return guest_heap().stack_alloc(); }
void guest_stack_free(GuestVa esp) { guest_heap().stack_free(esp); }
void heap_note_physical(GuestVa va) { guest_heap().note_physical(va); }
int heap_address_given_as_physical(GuestVa va) { return guest_heap().given_as_physical(va) ? 1 : 0; }

namespace {

constexpr uint8_t kOriginImage = 1;
constexpr uint8_t kOriginContig = 2;
std::atomic<uint8_t> g_physical_origin[kPhysicalMapLimit / 64];

}  // namespace

void physical_note_contig(GuestVa va) {
    if (va >= kContigWindowVa && va < kContigWindowVa + kContigWindowSize)
        g_physical_origin[(va - kContigWindowVa) / 64].store(kOriginContig, std::memory_order_relaxed);
}

void physical_note_image(GuestVa va) {
    const GuestMemory& m = guest_memory_state();
    if (va >= m.image_lo && va < m.image_hi && va < kPhysicalMapLimit)
        g_physical_origin[va / 64].store(kOriginImage, std::memory_order_relaxed);
}

int physical_is_from_contig(uint32_t physical) {
    return physical < kPhysicalMapLimit &&
           g_physical_origin[physical / 64].load(std::memory_order_relaxed) == kOriginContig;
}

int physical_is_from_image(uint32_t physical) {
    return physical < kPhysicalMapLimit &&
           g_physical_origin[physical / 64].load(std::memory_order_relaxed) == kOriginImage;
}

GuestVa extra_ram_alloc(uint32_t size, uint32_t alignment) {
    // Nothing sets RAM above 64 MB, so there is no extra RAM to hand out.
    static std::mutex lock;
    static uint64_t bump = kPhysicalMapLimit;
    std::lock_guard<std::mutex> g(lock);
    const uint64_t a = alignment < 4 ? 4 : alignment;
    const uint64_t pos = round_up(bump, a);
    if (guest_ram_size <= kPhysicalMapLimit || pos + (size ? size : 1) > guest_ram_size) return 0;
    bump = pos + (size ? size : 1);
    return static_cast<GuestVa>(pos);
}
