// The world library's shared fuzz set-up, in a file of its own: its names header cannot be
// included beside the world stream's (both name some of the mesh routines).
#include "tests/fuzz/world_stream_fuzz_setup.h"

#include "tests/fuzz/world_fuzz.h"

namespace world_stream_fuzz {
void install_world_fakes() { world_fuzz::install_fakes(); }
GuestVa open_input(const uint8_t* data, size_t size, GuestVa scratch, GuestVa input) {
    return world_fuzz::open_input(data, size, scratch, input);
}
void open_material_module(uint32_t part) { world_fuzz::open_geometry_modules(part); }
}  // namespace world_stream_fuzz
