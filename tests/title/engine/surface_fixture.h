#pragma once
// Fixture of the surface and texture tests: the image fixture with the surface module open on a
// part of its own over a surface registry of 52-byte records, and the driver function table
// filled with recording fakes over a small pixel store.
//
// The fake driver (slot n at driver_entry(n)) logs every call as {slot, a, b, c} and answers
// through `driver(n)`, whose defaults behave like the driver where the tests need it:
// 4 create (type, attributes and format from the flags, no storage for a 0 size, depth 32 for a
// depth of 0), 12 sub-surface (pitch, depth, type, format copied), 15 lock (the level's size,
// pixels at kPixelStore + 0x1000 * level), 16 unlock (size back), 23 palette lock (palette word
// out), 28 mip level count (`mip_levels`), 9 format choice (`format_answer`), 6 surface to image
// (writes kReadPixelValue into a 32-bit image's pixels); all others answer 1.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/engine/stream_fixture.h"

namespace surface_test {
inline constexpr uint32_t kSurfacePartOffset = 0x1300;
inline constexpr GuestVa kSurfaceRegistry = 0x3348B8;
inline constexpr GuestVa kPixelStore = 0x02000000;
inline constexpr uint32_t kReadPixelValue = 0x11223344;

struct DriverCall {
    uint32_t slot, a, b, c;
    bool operator==(const DriverCall&) const = default;
};
std::ostream& operator<<(std::ostream& os, const DriverCall& c);

// What the fake format choice (slot 9) writes into the scratch record.
struct FormatAnswer {
    int32_t width = 0, height = 0, depth = 32;  // a width of 0 takes the image's size
    uint8_t type = 4, format = 0;
};
}  // namespace surface_test

class SurfaceTest : public ImageTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static GuestVa surface_part();
    static GuestVa driver_entry(uint32_t slot);
    // The answer of driver slot n to (a, b, c); tests replace it.
    static std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& driver(uint32_t slot);
    static std::vector<surface_test::DriverCall>& driver_calls();
    static std::vector<surface_test::DriverCall> calls_to(uint32_t slot);
    static uint32_t& mip_levels();
    static surface_test::FormatAnswer& format_answer();

    static GuestVa create_surface(int32_t w, int32_t h, int32_t depth, uint32_t flags);
};

namespace texture_test {
inline constexpr uint32_t kTexturePartOffset = 0x1400;
inline constexpr GuestVa kTextureRegistry = 0x3344BC, kDictRegistry = 0x3344D4;
// Test routines in free title code: a read callback and walk callbacks.
inline constexpr GuestVa kTestReadCallback = 0x1C7200, kWalkCallback = 0x1C7204;
}  // namespace texture_test

// The texture module open on a part of its own over registries of 96-byte textures and 24-byte
// dictionaries, on top of the surface fixture.
class TextureTest : public SurfaceTest {
protected:
    void SetUp() override;
    static GuestVa texture_part();
    // A new texture on a new 8 x 8 surface, named.
    static GuestVa make_texture(const std::string& name);
    static GuestVa name_at(const std::string& name);  // the name put in scratch memory
};
