#pragma once
// Bus addresses: what the GPU, the audio processor and the USB controllers are handed, turned
// into the guest address of the same bytes by one rule.
//
// The kernel's physical-address conversion hands a contiguous-window address 0x80000000 + p out
// as p and any other address (RAM, the title image loaded at its own address, the stack, the
// heap) as itself, so below 64 MB one number may name RAM or the window's copy. The memory
// classes tell them apart, asked in this order (the first that applies wins):
//   1. a heap block handed out as itself                      -> the address
//   2. a title-image granule handed out as itself              -> the address
//   3. a window granule handed out without its base            -> 0x80000000 + the address
//   4. a page the contiguous arena has handed out              -> 0x80000000 + the address
//      (the graphics library turns window addresses into offsets itself, without the kernel)
//   5. the title's code, below the arena's high water          -> 0x80000000 + the address
//   6. the rest of the image                                   -> the address
//   7. the main stack                                          -> the address
//   8. at or above the arena's high water (mirrors, the window,
//      apertures, anything out of range)                       -> the address
//   9. otherwise (below the high water)                        -> 0x80000000 + the address
// Device-specific steps (the audio processor's 28-bit mask, the USB controller's 0 -> 0) are
// the devices' own, in front of this rule.
#include <cstdint>

#include "host/core/guest_types.h"

enum class BusClass : uint8_t {
    kHeapPhysical,
    kImageGranule,
    kContigGranule,
    kContigPage,
    kCode,
    kImage,
    kStack,
    kAboveHighWater,
    kBelowHighWater,
};

struct BusResolution {
    GuestVa guest;
    BusClass why;
};

BusResolution bus_resolve(uint32_t bus);
inline GuestVa bus_to_guest(uint32_t bus) { return bus_resolve(bus).guest; }

// What the rule asks of the guest memory; tests replace it (null: the guest's own).
struct BusMemoryQueries {
    int (*heap_physical)(uint32_t a);  // a heap page handed out as itself
    int (*identity)(uint32_t a);       // a title-image address handed out as itself
    int (*contiguous)(uint32_t a);     // a contiguous-window address handed out without its base
    int (*contig_page)(uint32_t a);    // a page of the contiguous arena in use
    uint32_t (*contig_high_water)();
    GuestVa (*code_lo)();
    GuestVa (*code_hi)();
    GuestVa (*image_lo)();
    GuestVa (*image_hi)();
    GuestVa (*stack_lo)();
    GuestVa (*stack_hi)();
};
void bus_memory_queries_override(const BusMemoryQueries* q);
