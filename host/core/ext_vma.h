#pragma once
// Extended VMA: guest virtual memory that the title reserves or commits at explicit addresses
// above the RAM mirrors, backed by real host memory inside the guest window and tracked page
// by page the way the console kernel's virtual-memory services did. On only with
// ZUZAZE_EXT_VMA; the kernel's virtual-memory exports offer it every request at or above the
// RAM size first and take the heap path when it does not handle one.
#include "host/core/guest_status.h"
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "host/core/guest_types.h"

inline constexpr uint32_t kMemCommit = 0x1000;
inline constexpr uint32_t kMemReserve = 0x2000;
inline constexpr uint32_t kMemDecommit = 0x4000;
inline constexpr uint32_t kMemRelease = 0x8000;
inline constexpr uint32_t kMemFree = 0x10000;
inline constexpr uint32_t kMemPrivate = 0x20000;


// The console's basic-information record of a memory query (seven 32-bit fields).
struct GuestMemoryBasicInformation {
    uint32_t base_address;
    uint32_t allocation_base;
    uint32_t allocation_protect;
    uint32_t region_size;
    uint32_t state;
    uint32_t protect;
    uint32_t type;
};

struct ExtVmaPage {
    uint32_t allocation_base = 0;  // first VA of the reservation; 0 = free
    uint16_t state = 0;            // 0 free, 0x1000 committed, 0x2000 reserved
    uint16_t protect = 0;
    uint32_t allocation_protect = 0;
};

// One tracked region [start, end) of a guest window at host_base. The process has one
// (ext_vma()); tests build their own.
class ExtVma {
public:
    // Starts tracking; the region must lie in the reserved guest window.
    void setup(uint8_t* host_base, uint32_t ram_size, GuestVa start, GuestVa end);
    void clear();
    bool enabled() const { return enabled_.load(std::memory_order_acquire); }
    GuestVa start() const { return start_; }
    GuestVa end() const { return end_; }

    int allocate(uint32_t* base, uint32_t* size, uint32_t type, uint32_t protect, uint32_t* status);
    int free(uint32_t* base, uint32_t* size, uint32_t type, uint32_t* status);
    int query(uint32_t base, GuestMemoryBasicInformation* info);

private:
    ExtVmaPage& page(GuestVa va) { return pages_[(va - start_) / 4096]; }
    bool commit_pages(GuestVa first, GuestVa last);

    std::atomic<bool> enabled_{false};
    uint8_t* host_base_ = nullptr;
    uint32_t ram_size_ = 0;
    GuestVa start_ = 0, end_ = 0;
    std::vector<ExtVmaPage> pages_;
    std::shared_mutex lock_;
};

ExtVma& ext_vma();

// Called once by the memory layout with the region start (29 x RAM size). Returns 1 when on.
int ext_vma_init(uint8_t* host_base, uint32_t ram_size, GuestVa region_start);
int ext_vma_enabled();
int ext_vma_allocate(uint32_t* base, uint32_t* size, uint32_t type, uint32_t protect, uint32_t* status);
int ext_vma_free(uint32_t* base, uint32_t* size, uint32_t type, uint32_t* status);
int ext_vma_query(uint32_t base, GuestMemoryBasicInformation* info);
// Commits host memory read-write for the region offsets [from, to). 0 on failure.
int guest_vmem(uint32_t from, uint32_t to);
void ext_vma_shutdown();
