/*
 * Serves a request from freed blocks first, lowest address first, and only then by moving bump_ up
 * towards end_. A recorded block has a row in blocks_, that row's iterator in starts_ and, while
 * freed, an entry in free_; the three must change together under lock_. free() merges touching
 * free blocks, and with reclaim on reuse_freed() and carve() split them again. configure() has to
 * come first, since with start_ and end_ both 0 every request fails. The page marks and the origin
 * map are atomics beside the table, so they can be read without the lock.
 */
#include "host/core/guest_heap.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/platform/log.h"

namespace {

// Works by division, so a may be any nonzero value, not just a power of two: round_up(25, 12) is
// 36. The 64-bit arithmetic keeps an address near 4 GB from wrapping to a low one.
uint64_t round_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

}  // namespace

void GuestHeap::configure(GuestVa start, GuestVa end, bool reclaim, uint32_t max_rows) {
    std::unique_lock<std::shared_mutex> g(lock_);
    blocks_.clear();
    starts_.clear();
    free_.clear();
    row_count_ = 0;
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

// Expands the compact map back into table order: each block, then one {0, 0, 1, 0} entry per
// emptied row after it. Takes no lock, so the caller must keep writers out.
std::vector<GuestHeapBlock> GuestHeap::rows() const {
    std::vector<GuestHeapBlock> out;
    out.reserve(row_count_);
    for (const auto& [va, r] : blocks_) {
        out.push_back(GuestHeapBlock{va, r.size, r.freed, r.physical_taken});
        out.insert(out.end(), r.empties_after, GuestHeapBlock{0, 0, 1, 0});
    }
    return out;
}

// starts_ can hold map iterators because a std::map iterator stays valid while other elements come
// and go. hint is the element the new one goes in front of. row_count_ is left to the caller,
// since the row may be a reused one.
GuestHeap::RowMap::iterator GuestHeap::add_row(RowMap::iterator hint, GuestVa va, const Row& row) {
    const auto it = blocks_.emplace_hint(hint, va, row);
    starts_.insert(va, it);
    return it;
}

// The start index goes first, because erasing the map node destroys the key it is looked up by.
// row_count_ stays as it is: the merge has already added the row to its neighbour's empties_after.
void GuestHeap::remove_row(RowMap::iterator it) {
    starts_.erase(it->first);
    blocks_.erase(it);
}

// upper_bound gives the first block that starts beyond va, so only the one before it can contain
// va. The end is computed in 64 bits so that a block reaching 4 GB does not wrap. Freed blocks
// match too; callers that want live ones test freed.
GuestHeap::RowMap::iterator GuestHeap::containing(GuestVa va) {
    auto it = blocks_.upper_bound(va);
    if (it == blocks_.begin()) return blocks_.end();
    --it;
    return uint64_t{va} < uint64_t{it->first} + it->second.size ? it : blocks_.end();
}

GuestHeap::RowMap::const_iterator GuestHeap::containing(GuestVa va) const {
    auto it = blocks_.upper_bound(va);
    if (it == blocks_.begin()) return blocks_.end();
    --it;
    return uint64_t{va} < uint64_t{it->first} + it->second.size ? it : blocks_.end();
}

// The reclaim carve of the freed block at it: the block becomes {pos, n, live}, a head gap
// before pos and a tail after pos + n stay freed in rows of their own. A new row reuses an
// emptied row next to the block when there is one (the head the last emptied row before the
// block, the tail the first after it), else it is inserted while the table has room. With no
// room the head makes the block unusable (0) and the tail stays with the block.
GuestVa GuestHeap::carve(RowMap::iterator it, uint64_t pos, uint64_t n) {
    const GuestVa va = it->first;
    // A copy, because the row itself is overwritten below when a head gap takes its place.
    const Row block = it->second;
    const uint64_t end = uint64_t{va} + block.size;
    bool head_reuses = false;
    if (pos > va) {
        head_reuses = it != blocks_.begin() && std::prev(it)->second.empties_after > 0;
        // Nothing has been changed yet at this point, so the caller can go on to the next free
        // block.
        if (!head_reuses && row_count_ >= max_rows_) return 0;
    }
    // The freed block's entry in the free index becomes the head gap, or else the tail, or
    // goes (no other free block lies between them, so each keeps its place in the index).
    bool entry_used = false;
    auto chosen = it;
    if (pos > va) {
        if (head_reuses) std::prev(it)->second.empties_after--;
        else row_count_++;
        it->second = Row{static_cast<uint32_t>(pos - va), 1, 0, 0};
        free_.assign(va, va, static_cast<uint32_t>(pos - va));
        entry_used = true;
        chosen = add_row(std::next(it), static_cast<GuestVa>(pos), Row{});
    }
    const uint64_t tail = end - pos - n;
    Row live{static_cast<uint32_t>(n), 0, 0, block.empties_after};
    if (tail > 0) {
        const bool tail_reuses = block.empties_after > 0;
        if (tail_reuses || row_count_ < max_rows_) {
            if (!tail_reuses) row_count_++;
            // The tail takes the first emptied row, so the rest now follow the tail and none
            // follow the live block. With three emptied rows after the block, the tail gets 2 and
            // the live block 0.
            const uint32_t after = tail_reuses ? block.empties_after - 1 : block.empties_after;
            live.empties_after = 0;
            add_row(std::next(chosen), static_cast<GuestVa>(pos + n), Row{static_cast<uint32_t>(tail), 1, 0, after});
            if (entry_used) free_.insert(static_cast<GuestVa>(pos + n), static_cast<uint32_t>(tail));
            else free_.assign(va, static_cast<GuestVa>(pos + n), static_cast<uint32_t>(tail));
            entry_used = true;
        } else {
            // Without a row for it the tail would be lost, so the live block grows by it and a
            // later free gives it back.
            live.size += static_cast<uint32_t>(tail);
        }
    }
    // Exact fit with no head gap: nothing free is left, so the entry must go or the live block
    // would be handed out again.
    if (!entry_used) free_.erase(va);
    chosen->second = live;
    return static_cast<GuestVa>(pos);
}

GuestVa GuestHeap::reuse_freed(uint64_t n, uint64_t alignment) {
    // Rounding can carry n past 32 bits: with reclaim on, a size of 0xFFFFFFF8 becomes
    // 0x100000000, which the cast below would turn into 0.
    if (n > UINT32_MAX) return 0;
    // The freed blocks of at least n bytes in address order: the first that fits wins, as a
    // scan of the rows in order would find it.
    uint32_t va = 0, size = 0;
    // The search resumes one past the rejected block; from is 64 bits wide so that this step
    // cannot wrap to 0 and start over.
    for (uint64_t from = 0; free_.first_fit(static_cast<uint32_t>(n), from, &va, &size); from = uint64_t{va} + 1) {
        // Dereferenced without a check because each entry of the free index has a row with the
        // same start.
        const auto it = *starts_.find(va);
        if (!reclaim_) {
            if (va % alignment != 0) continue;
            it->second.freed = 0;
            free_.erase(va);
            // Without reclaim the whole block is given out and keeps its full size in the table,
            // even when n is much smaller.
            std::memset(guest_ptr(va), 0, n);
            return va;
        }
        // For 0x40 bytes aligned to 0x40 in a free block at 0x1010 of size 0x100, pos is 0x1040.
        // carve() then leaves a head of 0x30 bytes at 0x1010 and a tail of 0x90 at 0x1080.
        const uint64_t pos = round_up(va, alignment);
        if (pos + n > uint64_t{va} + size) continue;
        if (!carve(it, pos, n)) continue;
        std::memset(guest_ptr(static_cast<GuestVa>(pos)), 0, n);
        return static_cast<GuestVa>(pos);
    }
    return 0;
}

void GuestHeap::out_of_memory(uint64_t n) {
    const uint32_t size = end_ - start_;
    LOG_INFO(core, "xbox_HeapAlloc: out of memory (requested %llu, used %u/%u)",
                 static_cast<unsigned long long>(n), static_cast<uint32_t>(bump_ - start_), size);
    // The histogram walks the whole table, so it is logged once per configure(); later failures
    // log only the line above.
    if (histogram_done_) return;
    histogram_done_ = true;
    struct Bucket { uint32_t size; uint32_t count; };
    std::vector<Bucket> buckets;
    for (const auto& [va, r] : blocks_) {
        if (r.freed) continue;
        bool found = false;
        for (Bucket& b : buckets)
            if (b.size == r.size) { b.count++; found = true; break; }
        // Past 256 distinct sizes new ones are left out, which bounds the linear search for each
        // block.
        if (!found && buckets.size() < 256) buckets.push_back({r.size, 1});
    }
    for (const Bucket& b : buckets) {
        const uint64_t total = uint64_t{b.size} * b.count;
        if (total >= (1u << 20))
            LOG_INFO(core, "[HEAP] %d live blocks of %u bytes (%u KB)", static_cast<int>(b.count), b.size,
                         static_cast<uint32_t>(total / 1024));
    }
}

// Sizes below 16 become 16 and alignments below 4 become 4. With reclaim, sizes also go up to a
// multiple of 16, so 20 takes 32 bytes.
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
    // The new row goes after every row there is (the emptied ones included).
    if (row_count_ < max_rows_) {
        add_row(blocks_.end(), static_cast<GuestVa>(pos), Row{static_cast<uint32_t>(n), 0, 0, 0});
        row_count_++;
    }
    // Counts only blocks taken from fresh space; a reused block has returned above.
    allocs_++;
    if (allocs_ <= 32 || allocs_ % 512 == 0) {
        LOG_INFO(core, "[HEAP] #%d: size=%u align=%u \xE2\x86\x92 0x%08X..0x%08X (used %u/%u)",
                     static_cast<int>(allocs_), static_cast<uint32_t>(n), static_cast<uint32_t>(align),
                     static_cast<uint32_t>(pos), static_cast<uint32_t>(pos + n), static_cast<uint32_t>(bump_ - start_),
                     end_ - start_);
    }
    return static_cast<GuestVa>(pos);
}

GuestVa GuestHeap::alloc(uint32_t size, uint32_t alignment) {
    std::unique_lock<std::shared_mutex> g(lock_);
    return alloc_locked(size, alignment);
}

bool GuestHeap::find_block(GuestVa va, GuestHeapBlock* out) const {
    const auto it = containing(va);
    if (it == blocks_.end()) return false;
    *out = GuestHeapBlock{it->first, it->second.size, it->second.freed, it->second.physical_taken};
    return true;
}

// Clears the physical marks of a freed, merged block, sparing an edge page that the adjacent live
// block also touches. For 0x1800..0x3800 with live blocks touching both ends, pages 1 and 3 keep
// their marks and only page 2 is cleared.
void GuestHeap::clear_pages(RowMap::iterator merged) {
    const GuestVa va = merged->first;
    if (va >= kPhysicalMapLimit) return;
    uint32_t first = va / 4096;
    const uint64_t end = uint64_t{va} + merged->second.size;
    uint32_t last = static_cast<uint32_t>((end - 1) / 4096);
    if (merged != blocks_.begin()) {
        const auto p = std::prev(merged);
        if (!p->second.freed && (uint64_t{p->first} + p->second.size - 1) / 4096 == first) first++;
    }
    if (const auto n = std::next(merged); n != blocks_.end() && !n->second.freed && n->first / 4096 == last) {
        // Stepping below page 0 would wrap last to 0xFFFFFFFF and make the loop clear every page
        // from first up.
        if (last == 0) return;
        last--;
    }
    for (uint32_t p = first; p <= last && p < kPhysicalMapLimit / 4096; ++p) pages_[p].store(0, std::memory_order_relaxed);
}

void GuestHeap::free(GuestVa va) {
    std::unique_lock<std::shared_mutex> g(lock_);
    frees_++;
    if (frees_ <= 8)
        LOG_INFO(core, "[HEAP] free #%d va=0x%08X blocks=%d", static_cast<int>(frees_), va,
                     static_cast<int>(row_count_));
    if (va == 0) return;
    const auto* start = starts_.find(va);
    // Only the exact start of a live block counts. Interior addresses, second frees and the starts
    // of absorbed blocks end here without effect.
    if (!start || (*start)->second.freed) return;
    auto it = *start;
    it->second.freed = 1;
    it->second.physical_taken = 0;
    matched_++;
    if (matched_ % 512 == 0)
        LOG_INFO(core, "[HEAP] frees=%d matched=%d blocks=%d", static_cast<int>(frees_),
                     static_cast<int>(matched_), static_cast<int>(row_count_));

    // Neighbours: with reclaim the next and previous blocks; without it only the rows right
    // next to this one, so an emptied row between two blocks keeps them apart.
    // The free index keeps one entry for the merged block: the next block's entry moves down
    // to this address, or the previous block's grows, or a new one is made.
    Row& b = it->second;
    bool indexed = false;
    if (auto n = std::next(it); n != blocks_.end() && (reclaim_ || b.empties_after == 0) && n->second.freed &&
                                uint64_t{n->first} == uint64_t{va} + b.size) {
        b.size += n->second.size;
        // The absorbed row stays in the table as an emptied one, followed by those it already had.
        b.empties_after += 1 + n->second.empties_after;
        free_.assign(n->first, va, b.size);
        indexed = true;
        remove_row(n);
    }
    if (it != blocks_.begin()) {
        auto p = std::prev(it);
        if ((reclaim_ || p->second.empties_after == 0) && p->second.freed &&
            uint64_t{p->first} + p->second.size == va) {
            p->second.size += b.size;
            p->second.empties_after += 1 + b.empties_after;
            // The merge with the next block has made an entry at va; the previous block's entry
            // now covers that range, and two entries would offer the same bytes twice.
            if (indexed) free_.erase(va);
            free_.assign(p->first, p->first, p->second.size);
            indexed = true;
            remove_row(it);
            it = p;
        }
    }
    if (!indexed) free_.insert(it->first, it->second.size);
    clear_pages(it);
}

// For a block at 0x1000 of size 0x40, va 0x1010 gives 0x30. Freed and unrecorded addresses give 0.
uint32_t GuestHeap::block_remaining(GuestVa va) {
    std::shared_lock<std::shared_mutex> g(lock_);
    const auto it = containing(va);
    if (it == blocks_.end() || it->second.freed) return 0;
    return static_cast<uint32_t>(uint64_t{it->first} + it->second.size - va);
}

GuestVa GuestHeap::stack_alloc() {
    std::unique_lock<std::shared_mutex> g(lock_);
    if (stacks_out_ >= kGuestStackPoolMax) return 0;
    // alloc_locked, because lock_ is already held here and a std::shared_mutex must not be locked
    // again by its owner.
    const GuestVa va = alloc_locked(kGuestStackSize, 16);
    if (!va) return 0;
    stacks_out_++;
    return va + kGuestStackTopOffset;
}

void GuestHeap::stack_free(GuestVa esp) {
    if (esp == 0) return;
    // free() takes the lock itself, so it has to run before the lock is taken for the counter.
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
    if (const auto it = containing(va); it != blocks_.end() && !it->second.freed) it->second.physical_taken = 1;
}

// The page mark is a cheap first filter that needs no lock. On a marked page the block decides: a
// live block needs its own flag, a freed one gives false, and an address with no row counts as
// given.
bool GuestHeap::given_as_physical(GuestVa va) {
    if (!page_marked(va)) return false;
    std::shared_lock<std::shared_mutex> g(lock_);
    const auto it = containing(va);
    return it == blocks_.end() || (!it->second.freed && it->second.physical_taken);
}

// ---------------------------------------------------------------------------------------

GuestHeap& guest_heap() {
    static GuestHeap* heap = new GuestHeap;  // lives for the process, like the guest memory
    return *heap;
}

// Read once and kept for the process. Unset or exactly "0" means off; any other value, even an
// empty one, means on.
int heap_reclaim_enabled() {
    static const int on = [] {
        const char* v = std::getenv("ZUZAZE_HEAP_RECLAIM");
        return v && std::strcmp(v, "0") != 0 ? 1 : 0;
    }();
    return on;
}

// Takes no lock: the caller must hold guest_heap().lock() exclusively. heap_alloc() is the variant
// that locks for itself.
GuestVa xbox_HeapAlloc(uint32_t size, uint32_t alignment) { return guest_heap().alloc_locked(size, alignment); }
GuestVa heap_alloc(uint32_t size, uint32_t alignment) { return guest_heap().alloc(size, alignment); }
void heap_free(GuestVa va) { guest_heap().free(va); }
uint32_t heap_block_remaining(GuestVa va) { return guest_heap().block_remaining(va); }
bool heap_find_block(GuestVa va, GuestHeapBlock* out) { return guest_heap().find_block(va, out); }
GuestVa guest_stack_alloc() { return guest_heap().stack_alloc(); }
void guest_stack_free(GuestVa esp) { guest_heap().stack_free(esp); }
void heap_note_physical(GuestVa va) { guest_heap().note_physical(va); }
int heap_address_given_as_physical(GuestVa va) { return guest_heap().given_as_physical(va) ? 1 : 0; }

namespace {

constexpr uint8_t kOriginImage = 1;
constexpr uint8_t kOriginContig = 2;
// One byte per 64-byte granule of physical address, 0 where nothing was noted. Both origins share
// the array, so the latest note for a granule wins.
std::atomic<uint8_t> g_physical_origin[kPhysicalMapLimit / 64];

}  // namespace

void physical_note_contig(GuestVa va) {
    // Offset 0x1234 in the window marks granule 0x48, so physical 0x1200 to 0x123F all report this
    // origin.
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
    // A size of 0 still takes one byte, so two calls never return the same address. A failed call
    // leaves bump unchanged.
    if (guest_ram_size <= kPhysicalMapLimit || pos + (size ? size : 1) > guest_ram_size) return 0;
    bump = pos + (size ? size : 1);
    return static_cast<GuestVa>(pos);
}
