/*
 * Keeps one record per 4096-byte page for a region of guest addresses above RAM, and serves
 * allocate, free and query requests from these records. Initialisation measures how much of the
 * region the host still holds as unused reservation and sets the tracker up over that part.
 * Allocate and free return 0 when the request is not the tracker's to answer, and 1 when it was,
 * with the outcome in *status. Their checks come before any record changes, so a refused request
 * leaves the records as they were.
 */
#include "host/core/ext_vma.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/platform/vm.h"
#include "host/platform/log.h"

namespace {

// Callers pass 64-bit sums, so rounding near 4 GB does not wrap. round_up(0x12345, 4096) is
// 0x13000.
uint64_t round_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

bool commit_host(uint8_t* p, uint32_t bytes) {
    if (vm_commit(p, bytes)) return true;
    LOG_ERROR(core, "guest_vmem: failed to commit %p (%u bytes, error %lu)", static_cast<void*>(p), bytes,
                 static_cast<unsigned long>(errno));
    return false;
}

}  // namespace

void ExtVma::setup(uint8_t* host_base, uint32_t ram_size, GuestVa start, GuestVa end) {
    std::unique_lock<std::shared_mutex> g(lock_);
    host_base_ = host_base;
    ram_size_ = ram_size;
    start_ = start;
    end_ = end;
    pages_.assign((end - start) / 4096, ExtVmaPage{});
    // Set last, because allocate, free and query test it before they take the lock.
    enabled_.store(true, std::memory_order_release);
}

void ExtVma::clear() {
    std::unique_lock<std::shared_mutex> g(lock_);
    enabled_.store(false, std::memory_order_release);
    pages_.clear();
    pages_.shrink_to_fit();
}

// Commits the pages of [first, last) that are not committed yet, run by run, so committed
// pages keep their contents.
bool ExtVma::commit_pages(GuestVa first, GuestVa last) {
    // For pages committed, reserved, reserved, committed, reserved this makes two host commits, of
    // two pages and of one. The records are left to the caller, which updates them only on
    // success; after a failure, earlier runs may already be committed on the host.
    GuestVa va = first;
    while (va < last) {
        if (page(va).state == kMemCommit) {
            va += 4096;
            continue;
        }
        const GuestVa run = va;
        while (va < last && page(va).state != kMemCommit) va += 4096;
        if (!commit_host(host_base_ + run, va - run)) return false;
    }
    return true;
}

int ExtVma::allocate(uint32_t* base, uint32_t* size, uint32_t type, uint32_t protect, uint32_t* status) {
    // Addresses below the RAM size belong to someone else, so *status is not touched.
    if (!enabled() || *base < ram_size_) return 0;
    std::unique_lock<std::shared_mutex> g(lock_);
    const uint32_t b = *base;
    // User addresses outside the tracked range are a conflict. Those at or past kUserSpaceEnd pass
    // this test and fail the range check below as an invalid parameter.
    if (b < start_ || (b >= end_ && b <= kUserSpaceEnd - 1)) {
        *status = kStatusConflictingAddresses;
        return 1;
    }
    *status = kStatusInvalidParameter;
    if (*size == 0 || !(type & (kMemCommit | kMemReserve))) return 1;
    const bool reserve = type & kMemReserve, commit = type & kMemCommit;
    // A reservation starts on a 64 KB step, a plain commit on a page. For base 0x50012345 and size
    // 0x1000, reserving covers 0x50010000 to 0x50014000, while committing covers 0x50012000 to
    // 0x50014000.
    const uint64_t first = reserve ? b & ~0xFFFFu : b & ~0xFFFu;
    const uint64_t last = round_up(uint64_t{b} + *size, 4096);
    // Checked in 64 bits, so a size that runs past 4 GB is refused instead of wrapping. Rounding
    // down can also bring first below start_.
    if (first < start_ || last > end_ || first >= last) return 1;
    const auto f = static_cast<GuestVa>(first), l = static_cast<GuestVa>(last);

    if (!reserve) {
        // Committing alone needs an earlier reservation, and the whole range must lie in the same
        // one. An allocation_base of 0 marks a free page.
        const uint32_t owner = page(f).allocation_base;
        for (GuestVa va = f; va < l; va += 4096)
            if (owner == 0 || page(va).allocation_base != owner) {
                *status = kStatusConflictingAddresses;
                return 1;
            }
        if (!commit_pages(f, l)) {
            *status = kStatusNoMemory;
            return 1;
        }
        // Pages that were already committed keep their contents but take the new protection.
        for (GuestVa va = f; va < l; va += 4096) {
            page(va).state = kMemCommit;
            page(va).protect = static_cast<uint16_t>(protect);
        }
    } else {
        // A single taken page refuses the whole reservation.
        for (GuestVa va = f; va < l; va += 4096)
            if (page(va).allocation_base != 0) {
                *status = kStatusConflictingAddresses;
                return 1;
            }
        if (commit && !commit_pages(f, l)) {
            *status = kStatusNoMemory;
            return 1;
        }
        // Every page stores f, the start of the reservation; later commits and frees recognise the
        // block by it. Without a commit the page protection is 0, while the requested one is still
        // kept in the last field.
        for (GuestVa va = f; va < l; va += 4096)
            page(va) = ExtVmaPage{f, static_cast<uint16_t>(commit ? kMemCommit : kMemReserve),
                                  static_cast<uint16_t>(commit ? protect : 0), protect};
    }
    *base = f;
    *size = l - f;
    *status = kStatusSuccess;
    return 1;
}

int ExtVma::free(uint32_t* base, uint32_t* size, uint32_t type, uint32_t* status) {
    if (!enabled() || *base < ram_size_) return 0;
    std::unique_lock<std::shared_mutex> g(lock_);
    *status = kStatusInvalidParameter;
    const uint32_t b = *base;
    if (b < start_ || b >= end_) return 1;
    const GuestVa first = b & ~0xFFFu;
    const uint32_t owner = page(first).allocation_base;
    if (owner == 0) return 1;
    GuestVa last = first;
    if (type == kMemRelease) {
        // A release takes the whole reservation: size must be 0 and the base its exact start. The
        // walk below stops at a neighbouring reservation, whose allocation_base differs.
        if (*size != 0 || b != owner) return 1;
        while (last < end_ && page(last).allocation_base == owner) last += 4096;
    } else if (type == kMemDecommit) {
        if (*size == 0) return 1;
        const uint64_t l = round_up(uint64_t{b} + *size, 4096);
        if (l > end_) return 1;
        // Every page is checked before the first is cleared, so a range that leaves the
        // reservation changes nothing.
        for (GuestVa va = first; va < l; va += 4096)
            if (page(va).allocation_base != owner) return 1;
        last = static_cast<GuestVa>(l);
    } else {
        return 1;
    }
    for (GuestVa va = first; va < last; va += 4096) {
        // Only committed pages are cleared, since a merely reserved page may have no host memory
        // behind it to write to. A decommitted page keeps its allocation_base, so it can be
        // committed again.
        ExtVmaPage& p = page(va);
        // The host pages stay committed; only their contents go.
        if (p.state == kMemCommit) std::memset(host_base_ + va, 0, 4096);
        if (type == kMemRelease)
            p = ExtVmaPage{};
        else if (p.state == kMemCommit)
            p.state = kMemReserve;
    }
    *base = first;
    *size = last - first;
    *status = kStatusSuccess;
    return 1;
}

int ExtVma::query(uint32_t base, GuestMemoryBasicInformation* info) {
    if (!enabled() || base < ram_size_ || base >= kUserSpaceEnd) return 0;
    // The gaps on either side of the tracked range are described as single reserved blocks without
    // looking at any page.
    if (base < start_) {
        *info = {ram_size_, ram_size_, 0, start_ - ram_size_, kMemReserve, 0, kMemPrivate};
        return 1;
    }
    if (base >= end_) {
        *info = {end_, end_, 0, kUserSpaceEnd - end_, kMemReserve, 0, kMemPrivate};
        return 1;
    }
    std::unique_lock<std::shared_mutex> g(lock_);
    const GuestVa first = base & ~0xFFFu;
    const ExtVmaPage p0 = page(first);
    // The run grows forward only, from the page asked about. In a uniform 16-page block, asking
    // about the third page reports 14 pages, 0xE000 bytes.
    GuestVa va = first;
    while (va < end_) {
        const ExtVmaPage& p = page(va);
        if (p.allocation_base != p0.allocation_base || p.state != p0.state || p.protect != p0.protect) break;
        va += 4096;
    }
    *info = {first, p0.allocation_base, p0.allocation_protect, va - first,
             p0.state ? p0.state : kMemFree, p0.protect, p0.state ? kMemPrivate : 0};
    return 1;
}

// ---------------------------------------------------------------------------------------

ExtVma& ext_vma() {
    // Deliberately not destroyed, so calls made while static objects are torn down still find it.
    static ExtVma* vma = new ExtVma;
    return *vma;
}

int ext_vma_init(uint8_t* host_base, uint32_t ram_size, GuestVa region_start) {
    ExtVma& v = ext_vma();
    // Only the presence of the variable counts, not its value. A repeated call changes nothing and
    // returns 1.
    if (v.enabled() || !std::getenv("ZUZAZE_EXT_VMA")) return v.enabled() ? 1 : 0;
    if (region_start >= kUserSpaceEnd) {
        LOG_INFO(core, "  Extended VMA: the mirrors reach 0x%llX, past user space; nothing above them to track",
                     static_cast<unsigned long long>(region_start));
        return 0;
    }
    // The region is already held as part of the guest window: measure how much of it, from
    // the start, is still an unused reservation.
    uint64_t extent = 0;
    const uint64_t want = kUserSpaceEnd - region_start;
    while (extent < want) {
        VmRegion r;
        if (!vm_query(host_base + region_start + extent, &r) || r.kind != VmKind::Reservation) break;
        // Jumps to the end of the host region found, so adjacent reservations add up. The first
        // piece of any other kind ends the measurement.
        extent = static_cast<uint64_t>(r.base + r.size - (host_base + region_start));
    }
    // The last host region may reach past user space.
    if (extent > want) extent = want;
    // Rounded down to 64 KB, the reservation step: 0x12345678 becomes 0x12340000. Less than one
    // step leaves nothing to track.
    const uint32_t size = static_cast<uint32_t>(extent & ~uint64_t{0xFFFF});
    if (size == 0) {
        LOG_ERROR(core, "Extended VMA: could not reserve host memory at %p (error %lu); the tracker stays off",
                     static_cast<void*>(host_base + region_start), 0ul);
        return 0;
    }
    const GuestVa end = region_start + size;
    v.setup(host_base, ram_size, region_start, end);
    LOG_INFO(core, "  Extended VMA: reserved %u MB at %p, guest 0x%08X..0x%08X%s", size >> 20,
                 static_cast<void*>(host_base + region_start), region_start, end,
                 end < kUserSpaceEnd ? " (the host has something above that)" : "");
    return 1;
}

int ext_vma_enabled() { return ext_vma().enabled() ? 1 : 0; }
int ext_vma_allocate(uint32_t* base, uint32_t* size, uint32_t type, uint32_t protect, uint32_t* status) {
    return ext_vma().allocate(base, size, type, protect, status);
}
int ext_vma_free(uint32_t* base, uint32_t* size, uint32_t type, uint32_t* status) {
    return ext_vma().free(base, size, type, status);
}
int ext_vma_query(uint32_t base, GuestMemoryBasicInformation* info) { return ext_vma().query(base, info); }

int guest_vmem(uint32_t from, uint32_t to) {
    ExtVma& v = ext_vma();
    if (!v.enabled() || to <= from) return 0;
    // from and to are offsets from the start of the tracked region, not guest addresses. The pages
    // are committed on the host without a change to their records.
    return commit_host(guest_memory_base + v.start() + from, to - from) ? 1 : 0;
}

void ext_vma_shutdown() {
    ExtVma& v = ext_vma();
    if (!v.enabled()) return;
    // Give the committed pages back; the range stays part of the reserved window.
    vm_decommit(guest_memory_base + v.start(), v.end() - v.start());
    v.clear();
}
