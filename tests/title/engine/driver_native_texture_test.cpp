// The native texture chunk: its size, and textures written and read back through a byte stream
// of the test, with surfaces and library objects of the library store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/title/engine/driver_native_fixture.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/driver/driver_statics.h"

using namespace drvsurf_test;
using namespace eng_driver;
using Bytes = std::vector<uint8_t>;

class DriverNativeTest : public DriverNativeFixture {};

TEST_F(DriverNativeTest, SizesOfTheChunk) {
    const GuestVa t = make_texture(64, 64, 0x8204, "a");  // 16 bits, 7 levels
    EXPECT_EQ(size_of(t), 11050u);
    Bytes written;
    ASSERT_EQ(write(t, written), 1u);
    EXPECT_EQ(written.size(), 11050u);
    uint32_t length;
    std::memcpy(&length, written.data() + 4, 4);
    EXPECT_EQ(length, 11038u);

    const GuestVa native = make_texture(256, 256, 0x504, "n");
    store8(ext(surface_of(native)) + kExtNative, 12);
    EXPECT_EQ(size_of(native), 84u + 16 + 4 + 32768);
    store8(ext(surface_of(native)) + kExtNative, 15);
    EXPECT_EQ(size_of(native), 84u + 16 + 4 + 65536);

    store32(native, 0);  // no surface: 84 bytes, and nothing to write
    EXPECT_EQ(size_of(native), 84u);
    EXPECT_EQ(write(native, written), 0u);
}

// Textures of every kind come back as they went: names, modes, format, flag byte, palette and
// every level's bytes; the automatic-level bit is restored and no levels are made while reading.
TEST_F(DriverNativeTest, RoundTrips) {
    struct Case {
        const char* what;
        uint32_t w, h, flags, palette_bytes;
        uint8_t native;
    };
    const Case cases[] = {
        {"engine format with levels", 16, 8, 0x9504, 0, 0},
        {"native format", 16, 16, 0x8504, 0, 12},
        {"4-bit palette", 8, 8, 0x4104, 128, 0},
        {"8-bit palette", 8, 8, 0x2104, 1024, 0},
        {"both palette bits", 8, 8, 0x6104, 128, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GuestVa t = make_texture(c.w, c.h, c.flags, "grass", "mask");
        const GuestVa s = surface_of(t);
        store32(t + 84, 6);
        store32(t + 88, 2);
        store32(t + 92, 3);
        if (c.native) store8(ext(s) + kExtNative, c.native);
        store8(ext(s) + kExtFormatFlags, 0x5A);
        fill_pattern(s, 0x10);
        Bytes written;
        ASSERT_EQ(write(t, written), 1u);
        EXPECT_EQ(written.size(), size_of(t));
        builds = 0;
        GuestVa back = 0;
        ASSERT_EQ(read(written, back), 1u);
        EXPECT_EQ(builds, 0u);
        const GuestVa s2 = surface_of(back);
        ASSERT_NE(s2, s);
        EXPECT_EQ(get_string(back + 16), "grass");
        EXPECT_EQ(get_string(back + 48), "mask");
        EXPECT_EQ(load32(back + 84), 6u);
        EXPECT_EQ(load32(back + 88), 2u);
        EXPECT_EQ(load32(back + 92), 3u);
        EXPECT_EQ(load8(s2 + kSurfFormat), load8(s + kSurfFormat));
        EXPECT_EQ(load8(s2 + kSurfType), 4u);
        EXPECT_EQ(load8(s2 + kSurfAttributes), 0u);
        EXPECT_EQ(load8(ext(s2) + kExtNative), c.native);
        EXPECT_EQ(load8(ext(s2) + kExtFormatFlags), 0x5A);
        EXPECT_EQ(store_bytes(s2), store_bytes(s));
        if (c.palette_bytes) {
            EXPECT_EQ(palette_bytes(s2, c.palette_bytes), palette_bytes(s, c.palette_bytes));
            EXPECT_EQ(written.size(), size_of(t));
        }
        EXPECT_EQ(load8(s2 + kSurfLockFlags), 0u);
    }
}

TEST_F(DriverNativeTest, VersionsAndPlatform) {
    const GuestVa t = make_texture(4, 4, 0x504, "v");
    Bytes good;
    ASSERT_EQ(write(t, good), 1u);
    for (uint32_t version : {0x30FFFu, 0x32001u, 0x31000u, 0x32000u}) {
        Bytes b = good;
        const uint32_t packed = eng_stream::pack_version(version, 0xFFFF);
        std::memcpy(b.data() + 8, &packed, 4);
        GuestVa back = 0;
        EXPECT_EQ(read(b, back), version >= 0x31000 && version <= 0x32000 ? 1u : 0u) << std::hex << version;
    }
    Bytes b = good;
    b[12] = 4;  // platform id
    GuestVa back = 0;
    const uint32_t made = surfaces_made();
    EXPECT_EQ(read(b, back), 0u);
    EXPECT_EQ(consumed(), 12u + 72);
    EXPECT_EQ(surfaces_made(), made);
}

// Damaged chunks are refused without writing past a level, and leave nothing made behind.
TEST_F(DriverNativeTest, DamagedChunksLeaveNothingBehind) {
    const GuestVa t = make_texture(8, 8, 0x2104, "d");
    Bytes good;
    ASSERT_EQ(write(t, good), 1u);
    const size_t level_at = 12 + 72 + 16 + 1024;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes too_long = good;
    too_long[level_at] = 65;  // 65 bytes for a 64-byte level
    too_long.push_back(0);
    Bytes too_many = good;
    too_many[12 + 72 + 13] = 2;  // two levels on a surface of one
    std::vector<Case> cases = {
        {"short palette", Bytes(good.begin(), good.begin() + level_at - 1)},
        {"short level", Bytes(good.begin(), good.end() - 1)},
        {"no byte count", Bytes(good.begin(), good.begin() + level_at + 2)},
        {"level count above the surface's", too_many},
        {"byte count above the level's size", too_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t made = surfaces_made();
        const size_t released = released_objects();
        GuestVa back = 0x12345678;
        EXPECT_EQ(read(c.bytes, back), 0u);
        EXPECT_EQ(back, 0x12345678u);
        EXPECT_EQ(surfaces_made() - made, surfaces_destroyed_since(made));
        EXPECT_GT(released_objects(), released);  // its texture and palette went back
        EXPECT_TRUE(levels_untouched_past_their_size());
    }
}

// Chunks that describe no texture of its own: frame and depth buffers share the device's
// surfaces, a native format has no palette, a size of 0 has no library texture.
TEST_F(DriverNativeTest, ChunksOfNoTextureOfItsOwnAreRefused) {
    const GuestVa t = make_texture(8, 8, 0x2104, "x");
    Bytes good;
    ASSERT_EQ(write(t, good), 1u);
    const size_t sh = 12 + 72;
    auto with = [&](size_t at, uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    const Bytes cases[] = {with(sh + 14, 2), with(sh + 14, 1), with(sh + 14, 0x84), with(sh + 15, 12),
                           with(sh + 8, 0)};
    auto live = [&] {
        size_t n = 0;
        for (const auto& [handle, o] : objects) n += o.references > 0;
        return n;
    };
    for (const Bytes& b : cases) {
        const uint32_t made = surfaces_made();
        const size_t before = live();
        GuestVa back = 0;
        EXPECT_EQ(read(b, back), 0u);
        EXPECT_EQ(back, 0u);
        EXPECT_EQ(surfaces_made() - made, surfaces_destroyed_since(made));
        EXPECT_EQ(live(), before);
    }
    GuestVa back = 0;
    ASSERT_EQ(read(with(sh + 0, 0x84), back), 1u);  // bits 0-7 of the format word stay out of the type
    EXPECT_EQ(load8(surface_of(back) + kSurfType), 4u);
    EXPECT_EQ(load8(surface_of(back) + kSurfAttributes), 0u);
}

TEST_F(DriverNativeTest, ALockWithoutPixelsIsRefused) {
    const GuestVa t = make_texture(8, 8, 0x504, "l");
    Bytes good;
    ASSERT_EQ(write(t, good), 1u);
    refuse_locks = true;
    GuestVa back = 0;
    const uint32_t made = surfaces_made();
    EXPECT_EQ(read(good, back), 0u);
    EXPECT_EQ(surfaces_made(), made + 1);
    EXPECT_EQ(surfaces_destroyed_since(made), 1u);
}
