#pragma once
// What both pack readers share besides their routines: the checks that a name fits the buffer a
// routine copies it into, and the byte sum of the entry checksum.
#include <cstdint>

#include "host/core/translated.h"
#include "title/flow/file_names.h"
#include "title/state/name_wrap.h"

namespace guest {
// Whether the name at va stays inside a buffer of bytes through the name fix-up: a rule can keep
// the whole name and append its suffix, so both suffixes and a terminator are counted.
inline bool pack_name_fits(GuestVa name, uint32_t bytes) {
    return wrapped_name_fits(name, titlefiles::kFixupRules[0][2], titlefiles::kFixupRules[1][2], bytes);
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
