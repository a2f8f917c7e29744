/*
 * Hands out runs of 4 KB pages by first fit, using one in-use byte per page and a length that is
 * set only at a block's first page. Allocating, freeing, claiming and measuring a block each take
 * the spin lock, and the private helpers that test, take and log pages expect it to be held
 * already. The high-water mark and the page map are atomics that can be read without the lock. The
 * mark rises with allocations and falls back only on a reset.
 */
#include "host/core/contig_arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/platform/log.h"

namespace {

// Works for any nonzero a, not just powers of two. The 64-bit type lets 0xFFFFFFFF round up to
// 0x100000000 instead of wrapping to 0.
uint64_t round_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

}  // namespace

void ContigArena::reset(bool reclaim, bool avoid_image, GuestVa image_lo, GuestVa image_hi) {
    lock();
    for (auto& m : map_) m.store(0, std::memory_order_relaxed);
    std::memset(length_, 0, sizeof length_);
    // Page 0 is in use but has no length, so it can be neither freed nor measured as a block.
    map_[0].store(1, std::memory_order_relaxed);
    hint_ = 1;
    in_use_ = 1;
    peak_ = 1;
    high_water_.store(0x1000, std::memory_order_relaxed);
    allocs_ = frees_ = rejected_frees_ = 0;
    reclaim_ = reclaim;
    avoid_image_ = avoid_image;
    // The start rounds down and the end up, so partly covered pages count: 0x10000 to 0x2A100
    // gives pages 16 to 42, with 43 as the end.
    image_first_ = image_lo / 4096;
    image_end_ = static_cast<uint32_t>(round_up(image_hi, 4096) / 4096);
    log_started_ = false;
    events_ = logged_in_use_ = 0;
    unlock();
}

// Not recursive: a thread that already holds the lock would spin here for good.
void ContigArena::lock() {
    int expected = 0;
    while (!lock_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        // A failed exchange stores the value it saw in expected. Left at 1, the next try would
        // swap 1 for 1 and enter a held lock.
        expected = 0;
        std::this_thread::yield();
    }
}

bool ContigArena::busy(uint32_t page, bool avoid) const {
    return map_[page].load(std::memory_order_relaxed) != 0 || (avoid && page >= image_first_ && page < image_end_);
}

// The caller has checked that the pages are free. Afterwards hint_ again has no free page below
// it, which is what lets alloc start its search there.
void ContigArena::take(uint32_t first, uint32_t pages) {
    for (uint32_t p = first; p < first + pages; ++p) map_[p].store(1, std::memory_order_relaxed);
    length_[first] = pages;
    in_use_ += pages;
    if (in_use_ > peak_) peak_ = in_use_;
    while (hint_ < kContigPages && map_[hint_].load(std::memory_order_relaxed)) hint_++;
    allocs_++;
}

void ContigArena::log_event(const char* what, GuestVa va, uint32_t pages) {
    const auto now = std::chrono::steady_clock::now();
    if (!log_started_) {
        log_started_ = true;
        log_start_ = now;
    }
    events_++;
    const uint32_t diff = in_use_ > logged_in_use_ ? in_use_ - logged_in_use_ : logged_in_use_ - in_use_;
    // Past the first 16 events, a line appears only when use has moved by 512 pages (2 MB) since
    // the last one, or at each 1024th event.
    if (events_ > 16 && diff < 512 && events_ % 1024 != 0) return;
    logged_in_use_ = in_use_;
    const double t = std::chrono::duration<double>(now - log_start_).count();
    LOG_INFO(core, "[CONTIG] t=%.1fs %s 0x%08X %u KB: in use %u KB, peak %u KB, high-water %u KB (allocs=%u frees=%u)",
                 t, what, va, pages * 4, in_use_ * 4, peak_ * 4, high_water() / 1024, allocs_, frees_);
}

// Returns the address of a zeroed block, or 0 when nothing fits. The bounds are physical
// addresses, and highest is inclusive.
GuestVa ContigArena::alloc(uint32_t size, uint32_t alignment, uint32_t lowest, uint32_t highest) {
    uint64_t align = alignment < 4096 ? 4096 : alignment;
    // Other alignments go up to the next power of two, so 0x3000 becomes 0x4000. In 64 bits the
    // doubling passes even 0xFFFFFFFF and ends, and the result is then capped.
    if (align & (align - 1)) {
        uint64_t p = 1;
        while (p < align) p <<= 1;
        align = p > 0x80000000ull ? 0x80000000ull : p;
    }
    const uint64_t align_pages = align / 4096;
    const uint64_t pages = (uint64_t{size ? size : 1} + 4095) / 4096;
    // The limit is an exclusive page number: highest 0xFFFF gives 16, so page 15 is the last one
    // allowed.
    const uint64_t limit = highest > 0x3FE0FFE ? kContigUsablePages : (uint64_t{highest} + 1) / 4096;

    lock();
    // Avoiding the image is only a preference: the second pass accepts its pages when the first
    // finds no room.
    const int passes = avoid_image_ ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const bool avoid = avoid_image_ && pass == 0;
        uint64_t h = round_up(std::max<uint64_t>(hint_, round_up(lowest, 4096) / 4096), align_pages);
        while (h + pages <= limit) {
            // Leave the window's 15-16 MB band free whenever the request allows higher pages.
            if (limit > 4096 && h < 4096 && h + pages > 3840) {
                h = round_up(4096, align_pages);
                continue;
            }
            uint64_t p = h;
            while (p < h + pages && !busy(static_cast<uint32_t>(p), avoid)) ++p;
            if (p == h + pages) {
                const auto first = static_cast<uint32_t>(h);
                take(first, static_cast<uint32_t>(pages));
                const uint32_t end = (first + static_cast<uint32_t>(pages)) * 4096;
                if (end > high_water()) high_water_.store(end, std::memory_order_relaxed);
                const GuestVa va = kContigWindowVa + first * 4096;
                log_event("alloc", va, static_cast<uint32_t>(pages));
                unlock();
                // The pages are already marked as taken, so clearing them after the unlock keeps
                // other threads from spinning during a long memset.
                std::memset(guest_ptr(va), 0, pages * 4096);
                return va;
            }
            while (p < limit && busy(static_cast<uint32_t>(p), avoid)) ++p;
            // The whole busy run is skipped at once. With pages 10 to 19 busy and an alignment of
            // 8 pages, a 4-page try at 8 moves on to 24.
            h = round_up(p, align_pages);
        }
    }
    // The largest free run tells a fragmented arena from a full one. It ignores the bounds of the
    // request.
    uint32_t largest = 0, run = 0;
    for (uint32_t p = 0; p < kContigUsablePages; ++p) {
        run = map_[p].load(std::memory_order_relaxed) ? 0 : run + 1;
        if (run > largest) largest = run;
    }
    LOG_INFO(core, "[CONTIG] arena exhausted (%u requested, align %u, phys 0x%08X..0x%08X; %u of %u KB in use, "
                 "largest free run %u KB)",
                 size ? size : 1, static_cast<uint32_t>(align), lowest, highest, in_use_ * 4, kContigUsablePages * 4,
                 largest * 4);
    unlock();
    return 0;
}

int ContigArena::free(GuestVa va) {
    if (va < kContigWindowVa || va - kContigWindowVa >= kContigWindowSize) return 0;
    // Without reclaiming, a free of any address in the window reports success and changes nothing.
    if (!reclaim_) return 1;
    const uint32_t off = va - kContigWindowVa;
    const uint32_t page = off / 4096;
    lock();
    if (off % 4096 == 0 && length_[page] != 0 && map_[page].load(std::memory_order_relaxed)) {
        const uint32_t pages = length_[page];
        for (uint32_t p = page; p < page + pages; ++p) map_[p].store(0, std::memory_order_relaxed);
        length_[page] = 0;
        in_use_ -= pages;
        // Keeps the rule that no free page lies below the hint.
        if (page < hint_) hint_ = page;
        frees_++;
        log_event("free", va, pages);
        unlock();
        return 1;
    }
    const bool report = rejected_frees_ < 8;
    rejected_frees_++;
    unlock();
    if (report) LOG_INFO(core, "[CONTIG] free of 0x%08X: not the start of a block, ignored", va);
    return 0;
}

// Marks a range as used without clearing it or moving the high water. A range that ends past the
// window's last page is ignored as a whole.
void ContigArena::claim(GuestVa va, uint32_t size) {
    if (va < kContigWindowVa || size == 0) return;
    const uint64_t off = va - kContigWindowVa;
    const uint64_t first = off / 4096;
    const uint64_t end = round_up(off + size, 4096) / 4096;
    if (end > kContigPages) return;
    lock();
    uint64_t p = first;
    while (p < end) {
        if (map_[p].load(std::memory_order_relaxed)) {
            ++p;
            continue;
        }
        // Pages already in use keep their block, and each free run between them becomes a block of
        // its own: claiming pages 5 to 9 with 7 taken makes 5-6 and 8-9.
        const uint64_t start = p;
        while (p < end && !map_[p].load(std::memory_order_relaxed)) ++p;
        take(static_cast<uint32_t>(start), static_cast<uint32_t>(p - start));
        log_event("claim", kContigWindowVa + static_cast<uint32_t>(start) * 4096, static_cast<uint32_t>(p - start));
    }
    unlock();
}

// Counts the bytes from va to the end of its block, 0 for a free page. In a 3-page block at page
// 10, offset 0xB800 gives 0xD000 - 0xB800 = 0x1800.
uint32_t ContigArena::block_remaining(GuestVa va) {
    if (va < kContigWindowVa || va - kContigWindowVa >= kContigWindowSize) return 0;
    const uint32_t off = va - kContigWindowVa;
    const uint32_t page = off / 4096;
    lock();
    uint32_t result = 0;
    if (map_[page].load(std::memory_order_relaxed)) {
        // Walk back to the block's first page; page 0 starts no block, so the walk ends there.
        uint32_t p = page;
        while (p > 0 && length_[p] == 0) --p;
        const uint64_t end = (uint64_t{p} + length_[p]) * 4096;
        if (length_[p] != 0 && end > off) result = static_cast<uint32_t>(end - off);
    }
    unlock();
    return result;
}

// ---------------------------------------------------------------------------------------

ContigArena& contig_arena() {
    // Built once on first use and never destroyed, so threads still running at exit can use it.
    // Until another reset, frees reclaim nothing.
    static ContigArena* arena = [] {
        auto* a = new ContigArena;
        a->reset(false, false, 0, 0);
        return a;
    }();
    return *arena;
}

GuestVa contig_alloc(uint32_t size, uint32_t alignment, uint32_t lowest, uint32_t highest) {
    return contig_arena().alloc(size, alignment, lowest, highest);
}
GuestVa contig_alloc_any(uint32_t size, uint32_t alignment) { return contig_alloc(size, alignment, 0, 0xFFFFFFFF); }
int contig_free(GuestVa va) { return contig_arena().free(va); }
void contig_claim(GuestVa va, uint32_t size) { contig_arena().claim(va, size); }
uint32_t contig_block_remaining(GuestVa va) { return contig_arena().block_remaining(va); }
uint32_t contig_high_water() { return contig_arena().high_water(); }
const std::atomic<uint8_t>* contig_page_map() { return contig_arena().page_map(); }
