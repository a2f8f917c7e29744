#pragma once
#include <cstdint>

#include "host/core/guest_types.h"

// The scan-out address of a display-mode frame buffer: a physical address (1..0x3FFFFFF)
// becomes its guest address in the contiguous window at 0x80000000; any other value is kept.
GuestVa av_frame_buffer_address(uint32_t frame_buffer);
