/*
 * Builds the guest state that the driver tests run on and offers helpers to call the system
 * function, read back recorded states and lay out surfaces and textures. SetUp goes from the
 * engine fixture to the driver's own dispatch entries, then the recorder, then the tables in guest
 * memory; TearDown removes the recorder before the engine fixture restores the routines.
 */
#include "tests/title/engine/driver_fixture.h"

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "title/engine/driver/driver_statics.h"

namespace guest {
void EngDriverSystem();
void EngDriverGetDeviceRecord();
}  // namespace guest

using namespace driver_test;
using namespace eng_driver;

// Commands 8, 17 and 18 share one body.
const GuestVa driver_test::kCommandBodies[20] = {
    0x1A87FC, 0x1A8815, 0x1A88CE, 0x1A88E4, 0x1A87C3, 0x1A872B, 0x1A8740, 0x1A86D2, 0x1A87B9, 0x1A8910,
    0x1A87A4, 0x1A88FA, 0x1A8930, 0x1A882E, 0x1A8847, 0x1A88A7, 0x1A88BD, 0x1A87B9, 0x1A87B9, 0x1A8920,
};

namespace {
constexpr GuestVa kSetCaseBodies[28] = {
    0x1ABF97, 0x1ABF3F, 0x1ABF55, 0x1ABF6B, 0x1AC037, 0x1ABFBF, 0x1ABFFB, 0x1ABFAB, 0x1ABF81, 0x1ABFD3,
    0x1ABFE7, 0x1AC00F, 0x1AC023, 0x1ABEE0, 0x1ABEF4, 0x1ABF08, 0x1ABF1C, 0x1ABF32, 0x1AC04B, 0x1AC05F,
    0x1AC073, 0x1AC084, 0x1AC095, 0x1AC0A6, 0x1AC0B7, 0x1AC0C8, 0x1AC0D9, 0x1AC0EA,
};
constexpr GuestVa kGetCaseBodies[20] = {
    0x1AB823, 0x1AB7BB, 0x1AB7E5, 0x1AB7F9, 0x1AB8B9, 0x1AB84C, 0x1AB884, 0x1AB837, 0x1AB80E, 0x1AB861,
    0x1AB872, 0x1AB896, 0x1AB8A7, 0x1AB761, 0x1AB78A, 0x1AB776, 0x1AB79F, 0x1AB7B4, 0x1AB8C9, 0x1AB8CD,
};

// Gives entry i the value base + i, so a test can tell from a result which entry was read: with
// base 0x300, entry 5 is 0x305.
void table(GuestVa va, uint32_t count, uint32_t base) {
    for (uint32_t i = 0; i < count; ++i) store32(va + 4 * i, base + i);
}
}  // namespace

void DriverTest::SetUp() {
    EngineTest::SetUp();
    // The engine fixture's stand-ins for the system function step aside for the driver's own;
    // its TearDown puts the routines found at first back.
    dispatch_replace(gva::EngDriverSystem, guest::EngDriverSystem);
    dispatch_replace(gva::EngDriverGetDeviceRecord, guest::EngDriverGetDeviceRecord);
    gfx = std::make_unique<GfxRecorder>();

    // Zeroes this block of guest memory so that a test does not start with values left there by an
    // earlier one.
    test_guest_clear(0x3F3040, 0xD0);
    store32(kSurfaceExtOffset, kExtOffset);
    // Places the three case tables at their guest addresses, one 32-bit body address per case.
    for (uint32_t i = 0; i < 20; ++i) store32(0x1A8938 + 4 * i, kCommandBodies[i]);
    for (uint32_t i = 0; i < 28; ++i) store32(0x1AC109 + 4 * i, kSetCaseBodies[i]);
    for (uint32_t i = 0; i < 20; ++i) store32(0x1AB8E5 + 4 * i, kGetCaseBodies[i]);
    table(kShadeTable, 3, kShadeBase);
    table(kFogTypeTable, 4, kFogTypeBase);
    table(kAddressTable, 5, kAddressBase);
    table(kBlendTable, 12, kBlendBase);
    table(kCullTable, 4, kCullBase);
    table(kStencilOpTable, 9, kStencilOpBase);
    table(kCompareTable, 9, kCompareBase);
    table(kPrimitiveTable, 6, kPrimitiveBase);
    // Filter rows r: {0x10 r, 0x10 r + 1, 0x10 r + 2}.
    for (uint32_t r = 0; r < 15; ++r) table(kFilterTable + kFilterRowBytes * r, 3, 0x10 * r);
}

void DriverTest::TearDown() {
    gfx.reset();
    EngineTest::TearDown();
}

uint32_t DriverTest::system(uint32_t command, uint32_t p1, uint32_t p2, uint32_t n) {
    return call_guest(gva::EngDriverSystem, {command, p1, p2, n});
}

// Matches by the start of the name, so copies with a suffix, such as EngApplyLibRenderState2D, are
// collected too, in log order.
std::vector<std::pair<uint32_t, uint32_t>> DriverTest::lib_states() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const GfxCall& c : gfx->log())
        if (c.name.rfind("EngApplyLibRenderState", 0) == 0) out.emplace_back(c.args[0], c.args[1]);
    return out;
}

std::vector<std::vector<uint32_t>> DriverTest::stage_states() const {
    std::vector<std::vector<uint32_t>> out;
    for (const GfxCall& c : gfx->log())
        if (c.name.rfind("EngApplyLibTextureStageState", 0) == 0) out.push_back(c.args);
    return out;
}

// Clears the surface and 20 bytes of extension first, so fields not set here read as zero. Being
// its own parent makes the surface a whole one.
void DriverTest::make_surface(GuestVa va, uint32_t object, uint32_t palette, uint8_t format_flags, uint8_t levels) {
    test_guest_clear(va, kExtOffset + 20);
    store32(va + kSurfParent, va);
    store32(va + kExtOffset + kExtObject, object);
    store32(va + kExtOffset + kExtPalette, palette);
    store8(va + kExtOffset + kExtFormatFlags, format_flags);
    store8(va + kExtOffset + kExtLevels, levels);
}

// The cleared 96 bytes end right after the last field written, the v mode at +92.
void DriverTest::make_texture(GuestVa va, GuestVa surface, uint32_t filter, uint32_t u, uint32_t v) {
    test_guest_clear(va, 96);
    store32(va + 0, surface);
    store32(va + 84, filter);
    store32(va + 88, u);
    store32(va + 92, v);
}
