#pragma once
// What both pack readers share besides their routines: the checks that a name fits the buffer a
// routine copies it into, and the byte sum of the entry checksum.
#include <cstdint>

#include "host/core/translated.h"
#include "title/flow/file_names.h"

namespace guest {
// The length of the text at va, counting no further than limit.
inline uint32_t text_length_upto(GuestVa va, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && load8(va + n) != 0) ++n;
    return n;
}

// Whether prefix, the name and suffix (texts at those addresses) and a terminator fit in bytes.
inline bool pack_path_fits(GuestVa name, GuestVa prefix, GuestVa suffix, uint32_t bytes) {
    const uint64_t n = uint64_t{text_length_upto(prefix, bytes)} + text_length_upto(name, bytes) +
                       text_length_upto(suffix, bytes) + 1;
    return n <= bytes;
}

// Whether the name at va stays inside a buffer of bytes through the name fix-up: a rule can keep
// the whole name and append its suffix, so both suffixes and a terminator are counted.
inline bool pack_name_fits(GuestVa name, uint32_t bytes) {
    return pack_path_fits(name, titlefiles::kFixupRules[0][2], titlefiles::kFixupRules[1][2], bytes);
}

// The wrapping sum of length bytes from data, taken as unsigned.
inline uint32_t pack_byte_sum(GuestVa data, uint32_t length) {
    uint32_t sum = 0;
    while (length != 0) {
        // A run that would pass the top of the window wraps to address 0.
        const uint32_t run = data + length < data && data + length != 0 ? 0u - data : length;
        const uint8_t* p = guest_ptr(data);
        for (uint32_t i = 0; i < run; ++i) sum += p[i];
        data += run;
        length -= run;
    }
    guest_barrier();
    return sum;
}
}  // namespace guest
