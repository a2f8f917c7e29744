#pragma once
// Fixture of the driver's surface tests: the driver fixture with the title's case tables of
// surface creation, destruction, lock, unlock, swizzle, context clear and surface drawing
// placed at their addresses (as tables the tests may permute), the format tables of creation,
// and a library store behind the recording library fake: textures, palettes and surfaces made
// by the library live in guest memory, and their locks answer a pitch and an address.
//
// Placement by type (0..5) as the tests put it:
//   format decision: depth bits, depth format, display, error, texture usage 0, usage 1
//   creation:        texture 0, depth buffer, frame buffer, error, texture 0, texture 1
//   destruction:     release, depth buffer, nothing, error, release, release
//   lock and unlock: A, C, C, error, B, A
//   context clear:   memory, depth, colour, error, memory, colour
#include <cstdint>
#include <map>
#include <vector>

#include "tests/title/engine/driver_fixture.h"

namespace drvsurf_test {
inline constexpr GuestVa kSurf = 0x00400000;  // surfaces the tests build, 0x100 apart
inline GuestVa surface_at(unsigned i) { return kSurf + 0x100 * i; }

// The library's device surfaces and the mode the driver's statics describe.
inline constexpr uint32_t kDeviceColour = 0x00C0FFEE, kDeviceDepth = 0x00DE9700;
inline constexpr uint32_t kModeWidth = 640, kModeHeight = 480;

// Creation tables as placed: library format = kLibFormatBase + 16 x usage + code; depth byte
// by code (kDepthByCode); flag byte = code for usage 0, 0x80 | code for usage 1. Depth formats:
// kLibDepthBase + code.
inline constexpr uint32_t kLibFormatBase = 0x40, kLibDepthBase = 0x70;
inline constexpr uint8_t kDepthByCode[11] = {0, 16, 16, 16, 16, 32, 32, 8, 16, 32, 16};

// Case bodies in placement order (see above).
extern const GuestVa kFormatBodies[6], kCreateBodies[6], kDestroyBodies[6], kLockBodies[6], kUnlockBodies[6],
    kClearBodies[6];

// One object of the library store.
struct LibObject {
    uint32_t kind = 0;  // 1 texture, 2 palette, 3 depth surface, 4 device surface
    uint32_t width = 0, height = 0, format = 0, levels = 1, bytes_per_pixel = 4;
    uint32_t pitch_pad = 0;      // bytes added to each row's pitch
    std::vector<GuestVa> level;  // pixels (or entries) of each level
    int references = 1;
};
}  // namespace drvsurf_test

class DriverSurfaceTest : public DriverTest {
protected:
    void SetUp() override;

    // The store: objects by handle, made by the fakes of the library's creation routines.
    std::map<uint32_t, drvsurf_test::LibObject> objects;
    // Bytes per pixel the store gives a library texture format (palettised 11 gives 1; 4 else).
    std::map<uint32_t, uint32_t> format_bytes;
    // Row pitch padding given to every texture made from now on.
    uint32_t pitch_pad = 0;
    // Makes the next texture creation fail with this result (0: succeed).
    uint32_t fail_texture = 0;
    uint32_t add_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t format);
    uint32_t add_surface(uint32_t width, uint32_t height, uint32_t bytes_per_pixel, uint32_t handle = 0);
    uint32_t pitch_of(uint32_t handle, uint32_t level) const;

    // A surface record made as EngSurfaceCreate would, then driver function 4 with the flags.
    static uint32_t create(GuestVa s, int32_t width, int32_t height, uint32_t flags, int32_t depth = 0);
    static GuestVa ext(GuestVa s) { return s + driver_test::kExtOffset; }
    // A sub-surface record of `parent` at (x, y), width by height, set up by driver function 12.
    static void make_sub(GuestVa sub, GuestVa parent, int16_t x, int16_t y, int32_t width, int32_t height);
    // The engine's driver function table given the driver's own surface routines (create,
    // destroy, sub-surface, lock, unlock, palette lock and unlock, level count), so that the
    // engine's surface calls reach them.
    static void use_driver_table();
    // Driver functions 15 and 16: the pixel pointer (0 when refused) and the unlock's result.
    static GuestVa lock(GuestVa s, uint32_t level, uint32_t mode);
    static uint32_t unlock(GuestVa s);

private:
    GuestVa next_memory_ = 0x03000000;
    uint32_t next_handle_ = 0x00A00000;
    GuestVa take(uint32_t bytes);
};
