#pragma once
// The texts the name builders put around a name. Each pair is its own one-byte text in the
// title's zero-filled data (so each is empty, and a wrapped name equals the name): the wrapping
// routines copy theirs, the allocating twins measure a pair of their own.
#include <cstdint>

#include "host/core/translated.h"

namespace name_wrap {
inline constexpr GuestVa kAllocPrefix = 0x3B913C, kAllocSuffix = 0x3B913D;        // AllocWrappedString
inline constexpr GuestVa kWrapPrefix = 0x3B913E, kWrapSuffix = 0x3B913F;          // WrapString
inline constexpr GuestVa kEmptyText = 0x3B9140;                                    // GetEmptyText
inline constexpr GuestVa kAllocEngPrefix = 0x3B9141, kAllocEngSuffix = 0x3B9142;  // AllocWrappedStringEng
inline constexpr GuestVa kEngPrefix = 0x3B9143, kEngSuffix = 0x3B9144;            // BuildNamePath
}  // namespace name_wrap

namespace guest {
// The length of the text at va, counting no further than limit.
inline uint32_t text_length_upto(GuestVa va, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && load8(va + n) != 0) ++n;
    return n;
}

// Whether prefix, the name and suffix (texts at those addresses) and a terminator fit in bytes.
inline bool wrapped_name_fits(GuestVa name, GuestVa prefix, GuestVa suffix, uint32_t bytes) {
    const uint64_t n = uint64_t{text_length_upto(prefix, bytes)} + text_length_upto(name, bytes) +
                       text_length_upto(suffix, bytes) + 1;
    return n <= bytes;
}
}  // namespace guest
