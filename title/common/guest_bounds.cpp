/*
 * Limits come from the guest region lookup, and the string scan takes its byte cap from them.
 */
#include "title/common/guest_bounds.h"

#include <cstring>

#include "host/core/guest_memory.h"
#include "host/kernel/rtl_guest.h"

namespace guest::bounds {

uint32_t room(GuestVa va) {
    const uint64_t end = rtl::guest_region_end(va);
    const uint64_t limit = end ? end : uint64_t{1} << 32;
    const uint64_t n = limit - va;
    // Only va 0 with no region end gives 2^32, which would truncate to 0.
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

uint32_t string_length(GuestVa va) {
    const uint32_t n = room(va);
    const void* p = guest_memory_base + va;
    const void* z = std::memchr(p, 0, n);
    // Without a terminator the result equals room(va), so va plus the length may lie just past the
    // region.
    return z ? static_cast<uint32_t>(static_cast<const uint8_t*>(z) - static_cast<const uint8_t*>(p)) : n;
}

}  // namespace guest::bounds
