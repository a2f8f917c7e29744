#pragma once
// What the world stream fuzz target takes from the world library's shared fuzz set-up
// (world_fuzz.h): its fakes, the input stream, and the material module with its defaults.
#include <cstddef>
#include <cstdint>

#include "host/core/guest_types.h"

namespace world_stream_fuzz {
void install_world_fakes();
GuestVa open_input(const uint8_t* data, size_t size, GuestVa scratch, GuestVa input);
void open_material_module(uint32_t part);
}  // namespace world_stream_fuzz
