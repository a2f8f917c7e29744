#pragma once
// The NV2A register aperture and the guest ranges the graphics emulation may touch.
//
// The aperture is plain guest memory at 0xFD000000..0xFDFFFFFF: the title's graphics library
// writes registers there and host threads poll them. Every register access goes through
// nv2a_reg_ptr so the layout can swap in its own mapping in one place. Registers shared
// with title threads (DMA_PUT, DMA_GET, interrupt status) are read and written atomically.
#include <atomic>
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/core/memory_map.h"
#include "host/gpu/nv2a_register_map.h"

// Host pointer of the 32-bit register at `offset` inside the aperture, or null when no guest
// window (and so no aperture) exists or the offset lies outside it. The one place the GPU
// turns a register offset into memory: it follows the memory layout's aperture mapping.
uint32_t* nv2a_reg_ptr(uint32_t offset);

// Atomic access to one aperture register; reads answer 0 and writes do nothing without an
// aperture.
uint32_t nv2a_reg_load(uint32_t offset);
void nv2a_reg_store(uint32_t offset, uint32_t value);
uint32_t nv2a_reg_and(uint32_t offset, uint32_t mask);  // returns the old value
uint32_t nv2a_reg_or(uint32_t offset, uint32_t bits);   // returns the old value

// Where the title's own image and its main stack lie, for the render-target checks. The memory
// layout fills it; until then everything is 0 (nothing protected).
struct GpuGuestLayout {
    GuestVa image_start = 0, image_end = 0;
    GuestVa stack_start = 0, stack_end = 0;
};
GpuGuestLayout& gpu_guest_layout();

// The one check for every guest range the GPU reads or writes (surfaces, textures, palettes,
// reports, scan-out, vertex arrays): [va, va + bytes) must lie inside guest RAM, the
// contiguous window or its tiled alias. An empty range is accepted when va itself is valid.
bool gpu_guest_range_ok(GuestVa va, uint64_t bytes);

// The stricter test for a range the GPU writes as a render target: the range must pass
// gpu_guest_range_ok and must not overlap the title image or the main stack.
bool gpu_surface_range_ok(GuestVa va, uint64_t bytes);

// Atomic view of a 4-aligned guest word (words shared with title threads).
inline std::atomic_ref<uint32_t> guest_word_atomic(uint32_t* host) { return std::atomic_ref<uint32_t>(*host); }
