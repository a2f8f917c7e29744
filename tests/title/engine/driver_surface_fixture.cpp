#include "tests/title/engine/driver_surface_fixture.h"

#include <algorithm>
#include <utility>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "title/engine/driver/driver_statics.h"

GUEST_EXTERN(EngDriverSurfaceCreate, 0x1AAAA8)
GUEST_EXTERN(EngDriverSubSurface, 0x1AB0B1)
GUEST_EXTERN(EngDriverSurfaceLock, 0x1A9536)
GUEST_EXTERN(EngDriverSurfaceUnlock, 0x1A9EC0)
GUEST_EXTERN(EngDriverSurfaceDestroy, 0x1AAE48)
GUEST_EXTERN(EngDriverPaletteLock, 0x1AA5AC)
GUEST_EXTERN(EngDriverPaletteUnlock, 0x1AA698)
GUEST_EXTERN(EngDriverSurfaceMipCount, 0x1AAF5C)

using namespace drvsurf_test;
using namespace eng_driver;
using driver_test::kExtOffset;

// In all six arrays the index is the surface type, and a repeated address means that those types
// share one body. Creation of types 0 and 4, for example, both go to 0x1AAB7F.
const GuestVa drvsurf_test::kFormatBodies[6] = {0x1AA83A, 0x1AA95D, 0x1AA89A, 0x1AA9D0, 0x1AA7C6, 0x1AA784};
const GuestVa drvsurf_test::kCreateBodies[6] = {0x1AAB7F, 0x1AABB1, 0x1AAC05, 0x1AAC18, 0x1AAB7F, 0x1AAB4C};
const GuestVa drvsurf_test::kDestroyBodies[6] = {0x1AAEBB, 0x1AAE9D, 0x1AAF0C, 0x1AAF0E, 0x1AAEBB, 0x1AAEBB};
const GuestVa drvsurf_test::kLockBodies[6] = {0x1A958D, 0x1A9908, 0x1A9908, 0x1A99EC, 0x1A964E, 0x1A958D};
const GuestVa drvsurf_test::kUnlockBodies[6] = {0x1A9F01, 0x1AA111, 0x1AA111, 0x1AA16E, 0x1A9F54, 0x1A9F01};
const GuestVa drvsurf_test::kClearBodies[6] = {0x1C3853, 0x1C37EE, 0x1C3784, 0x1C3AB3, 0x1C3853, 0x1C3784};

namespace {
// Taking the array by reference fixes its length at six, so a table of another size does not
// compile.
void words(GuestVa va, const GuestVa (&w)[6]) {
    for (unsigned i = 0; i < 6; ++i) store32(va + 4 * i, w[i]);
}
// A depth dispatch: byte index (depth - 4) into four bodies: 8, 16 and 32 bits, error.
void depth_tables(GuestVa bodies, GuestVa index, GuestVa one, GuestVa two, GuestVa four, GuestVa error) {
    // The four addresses fill 16 bytes and the 29 index bytes cover depths 4 to 32. Depth 16
    // writes 1 at index + 12 and so reaches the second body; depth 24 gets 3, the error body.
    store32(bodies + 0, one);
    store32(bodies + 4, two);
    store32(bodies + 8, four);
    store32(bodies + 12, error);
    for (uint32_t d = 4; d <= 32; ++d) store8(index + d - 4, d == 8 ? 0 : d == 16 ? 1 : d == 32 ? 2 : 3);
}
}  // namespace

// The base setup comes first because everything after it writes guest memory or registers answers
// on the library fake.
void DriverSurfaceTest::SetUp() {
    DriverTest::SetUp();
    words(0x1AAA12, kFormatBodies);
    words(0x1AAC5E, kCreateBodies);
    words(0x1AAF44, kDestroyBodies);
    words(0x1A9A2E, kLockBodies);
    words(0x1AA1A4, kUnlockBodies);
    words(0x1C3AE9, kClearBodies);
    // Display formats 17..30: 0x500, 0x600, 0x200, 0x100 in turn, 30 the error entry.
    const GuestVa display[5] = {0x1AA8E0, 0x1AA8E9, 0x1AA8F2, 0x1AA8FB, 0x1AA904};
    for (unsigned i = 0; i < 5; ++i) store32(0x1AAA2A + 4 * i, display[i]);
    // The remainder makes the four formats repeat: 17 gives entry 0, 20 entry 3 and 21 entry 0
    // again.
    for (unsigned f = 17; f <= 30; ++f) store8(0x1AAA3E + f - 17, f == 30 ? 4 : (f - 17) % 4);
    depth_tables(0x1A9DF0, 0x1A9E00, 0x1A9AD8, 0x1A9BCF, 0x1A9CCC, 0x1A9DC3);
    depth_tables(0x1AA57F, 0x1AA58F, 0x1AA24E, 0x1AA34C, 0x1AA453, 0x1AA552);
    depth_tables(0x1C3B01, 0x1C3B11, 0x1C395A, 0x1C3989, 0x1C3A05, 0x1C3A74);
    for (uint32_t usage = 0; usage < 2; ++usage)
        for (uint32_t code = 0; code < 11; ++code) {
            // Usage picks the row and code the entry. Usage 1 with code 3 gets library format 0x40
            // + 16 + 3 = 0x53, depth 16 and flag byte 0x83.
            const GuestVa e = kTextureFormatTable + kTextureFormatRowBytes * usage + kTextureFormatEntryBytes * code;
            store32(e, kLibFormatBase + 16 * usage + code);
            store8(e + 4, kDepthByCode[code]);
            store8(e + 5, static_cast<uint8_t>(usage ? 0x80 | code : code));
        }
    for (uint32_t code = 0; code < 16; ++code) store32(kDepthFormatTable + 4 * code, kLibDepthBase + code);

    store32(kColourSurface, kDeviceColour);
    store32(kDepthSurface, kDeviceDepth);
    store32(kMode + 0, kModeWidth);
    store32(kMode + 4, kModeHeight);
    store32(kDepthBits, 32);
    store32(kModeDepth, 32);
    store32(kModeFormat, 17);
    // The store must know this format's size, or a palettised texture would get the default four
    // bytes per pixel and too wide a pitch.
    format_bytes[11] = 1;
    // The two device surfaces are entered under their fixed handles, so sharing or releasing them
    // can be checked like any other object.
    add_surface(kModeWidth, kModeHeight, 4, kDeviceColour);
    add_surface(kModeWidth, kModeHeight, 4, kDeviceDepth);

    gfx->answer("GfxCreateTexture", [this](const GfxCall& c) -> uint32_t {
        // The failure is used up by the call that reports it: exchange returns the code and resets
        // it to 0, so the following creation succeeds. Nothing is written to the handle's address
        // on failure.
        if (fail_texture != 0) return std::exchange(fail_texture, 0);
        store32(c.args[6], add_texture(c.args[0], c.args[1], c.args[2], c.args[4]));
        return 0;
    });
    gfx->answer("GfxCreatePalette", [this](const GfxCall& c) -> uint32_t {
        const uint32_t h = next_handle_++;
        LibObject& o = objects[h];
        o.kind = 2;
        // Room for 256 four-byte entries, whatever size the call asks for.
        o.level.push_back(take(1024));
        store32(c.args[1], h);
        return 0;
    });
    gfx->answer("GfxCreateDepthStencilSurface", [this](const GfxCall& c) -> uint32_t {
        const uint32_t h = add_surface(c.args[0], c.args[1], 4);
        // add_surface marks its object as a device surface, so the kind is corrected afterwards.
        // Storage is four bytes per pixel whatever the depth format.
        objects[h].kind = 3;
        objects[h].format = c.args[2];
        store32(c.args[4], h);
        return 0;
    });
    // The object stays in the map when its count reaches 0, so a test can still read the count
    // after destruction. An unknown handle fails the test instead of throwing.
    gfx->answer("GfxResourceRelease", [this](const GfxCall& c) -> uint32_t {
        auto it = objects.find(c.args[0]);
        if (it == objects.end()) {
            ADD_FAILURE() << "release of an unknown object " << c.args[0];
            return 0;
        }
        return static_cast<uint32_t>(--it->second.references);
    });
    // The answer is two words, pitch then address. An unknown handle or a level the texture lacks
    // makes at() throw.
    gfx->answer("GfxTextureLockRect", [this](const GfxCall& c) -> uint32_t {
        const LibObject& o = objects.at(c.args[0]);
        store32(c.args[2] + 0, pitch_of(c.args[0], c.args[1]));
        store32(c.args[2] + 4, o.level.at(c.args[1]));
        return 0;
    });
    gfx->answer("GfxSurfaceLockRect", [this](const GfxCall& c) -> uint32_t {
        store32(c.args[1] + 0, pitch_of(c.args[0], 0));
        store32(c.args[1] + 4, objects.at(c.args[0]).level.at(0));
        return 0;
    });
    gfx->answer("GfxPaletteLock", [this](const GfxCall& c) -> uint32_t {
        store32(c.args[1], objects.at(c.args[0]).level.at(0));
        return 0;
    });
    gfx->answer("GfxGetLevelCount", [this](const GfxCall& c) -> uint32_t { return objects.at(c.args[0]).levels; });
}

// Space is handed out upwards in 256-byte steps and is not reused: 1 byte takes 256, 1024 take
// 1024. Each block is cleared, so fresh pixels read as zero.
GuestVa DriverSurfaceTest::take(uint32_t bytes) {
    const GuestVa va = next_memory_;
    const uint32_t rounded = (bytes + 0xFF) & ~0xFFu;
    test_guest_clear(va, rounded);
    next_memory_ += rounded;
    return va;
}

uint32_t DriverSurfaceTest::pitch_of(uint32_t handle, uint32_t level) const {
    const LibObject& o = objects.at(handle);
    // A level is at least one pixel wide, and the padding is added in full at each level. Width 4
    // at level 3 still counts as 1.
    return std::max(o.width >> level, 1u) * o.bytes_per_pixel + o.pitch_pad;
}

uint32_t DriverSurfaceTest::add_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t format) {
    const uint32_t h = next_handle_++;
    LibObject& o = objects[h];
    o.kind = 1;
    o.width = width;
    o.height = height;
    o.format = format;
    o.pitch_pad = pitch_pad;
    o.bytes_per_pixel = format_bytes.count(format) ? format_bytes.at(format) : 4;
    // Zero asks for the whole chain down to 1 x 1, found by the longer side. For 64 x 32 the loop
    // stops at 7, because 64 >> 7 is 0.
    if (levels == 0)
        for (levels = 1; std::max(width, height) >> levels; ++levels) {
        }
    o.levels = levels;
    // pitch_of looks the object up again by handle, so its width, padding and pixel size must be
    // set before this loop.
    for (uint32_t l = 0; l < levels; ++l) o.level.push_back(take(pitch_of(h, l) * std::max(height >> l, 1u)));
    return h;
}

uint32_t DriverSurfaceTest::add_surface(uint32_t width, uint32_t height, uint32_t bytes_per_pixel, uint32_t handle) {
    // Handle 0 means that the store picks the next one; a given handle does not use up a number.
    const uint32_t h = handle ? handle : next_handle_++;
    LibObject& o = objects[h];
    o.kind = 4;
    o.width = width;
    o.height = height;
    o.bytes_per_pixel = bytes_per_pixel;
    o.level.push_back(take(width * bytes_per_pixel * height));
    return h;
}

uint32_t DriverSurfaceTest::create(GuestVa s, int32_t width, int32_t height, uint32_t flags, int32_t depth) {
    test_guest_clear(s, kExtOffset + 20);
    // A surface that is its own parent is a whole surface, not a part of another.
    store32(s + kSurfParent, s);
    store32(s + kSurfWidth, static_cast<uint32_t>(width));
    store32(s + kSurfHeight, static_cast<uint32_t>(height));
    store32(s + kSurfDepth, static_cast<uint32_t>(depth));
    return call_guest(gva::EngDriverSurfaceCreate, {0, s, flags});
}

void DriverSurfaceTest::make_sub(GuestVa sub, GuestVa parent, int16_t x, int16_t y, int32_t width, int32_t height) {
    test_guest_clear(sub, kExtOffset + 20);
    store32(sub + kSurfParent, parent);
    store32(sub + kSurfWidth, static_cast<uint32_t>(width));
    store32(sub + kSurfHeight, static_cast<uint32_t>(height));
    store16(sub + kSurfX, static_cast<uint16_t>(x));
    store16(sub + kSurfY, static_cast<uint16_t>(y));
    // Set before the call, because the driver routine leaves this byte as it finds it. It marks
    // the record as having no library object of its own.
    store8(sub + kSurfAttributes, kAttrNoObject);
    call_guest(gva::EngDriverSubSurface, {sub, parent, 0});
}

void DriverSurfaceTest::use_driver_table() {
    const std::pair<uint32_t, GuestVa> slots[] = {
        {4, gva::EngDriverSurfaceCreate},  {5, gva::EngDriverSurfaceDestroy},  {12, gva::EngDriverSubSurface},
        {15, gva::EngDriverSurfaceLock},   {16, gva::EngDriverSurfaceUnlock},  {23, gva::EngDriverPaletteLock},
        {24, gva::EngDriverPaletteUnlock}, {28, gva::EngDriverSurfaceMipCount},
    };
    // Slot n is the word at kGlobals + 0x48 + 4n, so slot 4 is at + 0x58. Slots not listed keep
    // what they held.
    for (auto [slot, routine] : slots) store32(engine_test::kGlobals + 0x48 + 4 * slot, routine);
}

GuestVa DriverSurfaceTest::lock(GuestVa s, uint32_t level, uint32_t mode) {
    constexpr GuestVa out = 0x003FFFF0;
    // Cleared first, so an old pointer from an earlier lock cannot pass for this one's.
    store32(out, 0);
    // The level goes above the low byte and the mode in it: level 2 with mode 1 is 0x201. The mode
    // must therefore stay below 0x100.
    if (call_guest(gva::EngDriverSurfaceLock, {out, s, level << 8 | mode}) == 0) return 0;
    return load32(out);
}

uint32_t DriverSurfaceTest::unlock(GuestVa s) { return call_guest(gva::EngDriverSurfaceUnlock, {0, s, 0}); }
