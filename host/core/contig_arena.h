#pragma once
// The contiguous arena: physically contiguous guest memory inside the 64 MB contiguous window
// at guest 0x80000000. The page at window offset p stands for physical address p and guest VA
// 0x80000000 + p. Page 0 is never handed out; the last 32 pages are never used.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "host/core/guest_types.h"

inline constexpr uint32_t kContigPages = 16384;
inline constexpr uint32_t kContigUsablePages = 16352;

class ContigArena {
public:
    // Forgets every block; page 0 starts in use.
    void reset(bool reclaim, bool avoid_image, GuestVa image_lo, GuestVa image_hi);

    GuestVa alloc(uint32_t size, uint32_t alignment, uint32_t lowest, uint32_t highest);
    int free(GuestVa va);
    void claim(GuestVa va, uint32_t size);
    uint32_t block_remaining(GuestVa va);
    uint32_t high_water() const { return high_water_.load(std::memory_order_relaxed); }
    const std::atomic<uint8_t>* page_map() const { return map_; }
    uint32_t pages_in_use() const { return in_use_; }

private:
    void lock();
    void unlock() { lock_.store(0, std::memory_order_release); }
    bool busy(uint32_t page, bool avoid) const;
    void take(uint32_t first, uint32_t pages);
    void log_event(const char* what, GuestVa va, uint32_t pages);

    std::atomic<int> lock_{0};
    std::atomic<uint8_t> map_[kContigPages] = {};
    uint32_t length_[kContigPages] = {};
    uint32_t hint_ = 1;
    uint32_t in_use_ = 0, peak_ = 0;
    std::atomic<uint32_t> high_water_{0x1000};
    uint32_t allocs_ = 0, frees_ = 0;
    uint32_t rejected_frees_ = 0;
    bool reclaim_ = false, avoid_image_ = false;
    uint32_t image_first_ = 0, image_end_ = 0;  // avoided pages [first, end)
    bool log_started_ = false;
    std::chrono::steady_clock::time_point log_start_;
    uint32_t events_ = 0, logged_in_use_ = 0;
};

// The process arena, reset by the memory layout.
ContigArena& contig_arena();

GuestVa contig_alloc(uint32_t size, uint32_t alignment, uint32_t lowest, uint32_t highest);
GuestVa contig_alloc_any(uint32_t size, uint32_t alignment);
int contig_free(GuestVa va);
void contig_claim(GuestVa va, uint32_t size);
uint32_t contig_block_remaining(GuestVa va);
uint32_t contig_high_water();
const std::atomic<uint8_t>* contig_page_map();
