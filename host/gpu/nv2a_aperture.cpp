/*
 * Turns register offsets into host memory and decides which guest ranges the emulated GPU may use.
 * The register operations resolve their address through nv2a_reg_ptr and treat null as a missing
 * register. The surface test first applies the general range test, then compares physical
 * addresses with the image and stack bounds in the shared layout object.
 */
#include "host/gpu/nv2a_aperture.h"

#include "host/core/memory_layout.h"

#include "host/core/guest_memory.h"

uint32_t* nv2a_reg_ptr(uint32_t offset) {
    // The atomic operations need a 4-aligned word.
    if (offset & 3) return nullptr;
    // With the real layout the aperture may be missing (its commit failed): ask the layout.
    if (memory_layout_ready()) return reinterpret_cast<uint32_t*>(nv2a_register_ptr(offset));
    // Subtracting 4 keeps the whole word inside the aperture.
    if (!guest_memory_base || offset > nv2a::kApertureSize - 4) return nullptr;
    return reinterpret_cast<uint32_t*>(guest_ptr(nv2a::kApertureBase + offset));
}

uint32_t nv2a_reg_load(uint32_t offset) {
    uint32_t* p = nv2a_reg_ptr(offset);
    return p ? guest_word_atomic(p).load(std::memory_order_acquire) : 0;
}

void nv2a_reg_store(uint32_t offset, uint32_t value) {
    if (uint32_t* p = nv2a_reg_ptr(offset)) guest_word_atomic(p).store(value, std::memory_order_release);
}

uint32_t nv2a_reg_and(uint32_t offset, uint32_t mask) {
    uint32_t* p = nv2a_reg_ptr(offset);
    return p ? guest_word_atomic(p).fetch_and(mask, std::memory_order_acq_rel) : 0;
}

uint32_t nv2a_reg_or(uint32_t offset, uint32_t bits) {
    uint32_t* p = nv2a_reg_ptr(offset);
    return p ? guest_word_atomic(p).fetch_or(bits, std::memory_order_acq_rel) : 0;
}

GpuGuestLayout& gpu_guest_layout() {
    static GpuGuestLayout layout;
    return layout;
}

namespace {
bool inside(uint64_t start, uint64_t end, uint64_t lo, uint64_t hi) { return start >= lo && end <= hi; }
// Testing lo < hi makes an unset area, 0 to 0, overlap nothing.
bool overlaps(uint64_t start, uint64_t end, uint64_t lo, uint64_t hi) { return lo < hi && start < hi && end > lo; }
}  // namespace

bool gpu_guest_range_ok(GuestVa va, uint64_t bytes) {
    if (!guest_memory_base) return false;
    // The 64-bit sum keeps a range near the top of the address space from wrapping.
    const uint64_t start = va, end = start + bytes;
    return inside(start, end, 0, kGuestRamSize) || inside(start, end, kContigWindowVa, kContigWindowEnd) ||
           inside(start, end, kTiledAliasVa, kTiledAliasEnd);
}

bool gpu_surface_range_ok(GuestVa va, uint64_t bytes) {
    if (!gpu_guest_range_ok(va, bytes)) return false;
    if (bytes == 0) return true;
    const GpuGuestLayout& l = gpu_guest_layout();
    // The same physical byte is visible at a and at a | 0x80000000: compare physical spans.
    const uint64_t phys = va & (kGuestRamSize - 1);
    // For example, 0x80010000 is compared as 0x10000.
    const uint64_t start = (va >= kContigWindowVa) ? phys : va, end = start + bytes;
    return !overlaps(start, end, l.image_start, l.image_end) && !overlaps(start, end, l.stack_start, l.stack_end);
}
