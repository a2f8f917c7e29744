/*
 * Stands in for the graphics driver below the surface and texture modules. 29 driver slots are
 * routed to fakes that log their arguments and then answer through a replaceable function, so a
 * test can script a result and afterwards read what was asked. Log, answers and settings are
 * shared globals, which is why SetUp resets them before it installs the fakes, fills the driver
 * table and opens the module. TearDown puts the earlier routines back before the base fixture
 * goes, and the texture fixture stacks its own module on top.
 */
#include "tests/title/engine/surface_fixture.h"

#include <ostream>

#include "host/core/dispatch.h"

#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"

using namespace surface_test;

namespace {
constexpr uint32_t kSlots = 29;
std::array<std::function<uint32_t(uint32_t, uint32_t, uint32_t)>, kSlots> g_answer;
std::vector<DriverCall> g_calls;
std::array<GuestFn, kSlots> g_previous{};
uint32_t g_mip_levels = 1;
FormatAnswer g_format;

// The slot is a template argument because a fake receives only the guest's stack arguments and
// could not tell which entry was called. The call is logged before it is answered, so refused
// calls show up in the log too.
template <uint32_t Slot>
void driver_fake() {
    const uint32_t a = stack_arg32(0), b = stack_arg32(1), c = stack_arg32(2);
    g_calls.push_back({Slot, a, b, c});
    answer_eax(g_answer[Slot](a, b, c));
    ret();
}

// Keeps the routine that was at each address, so TearDown can restore it. Slot 15, for example,
// sits at 0x1C803C.
template <uint32_t... S>
void put_fakes(std::integer_sequence<uint32_t, S...>) {
    ((g_previous[S] = dispatch_replace(0x1C8000 + 4 * S, as_fake<driver_fake<S>>)), ...);
}

using namespace eng_surface;

void set_defaults() {
    for (auto& f : g_answer) f = [](uint32_t, uint32_t, uint32_t) { return 1u; };
    g_answer[kDrvCreate] = [](uint32_t, uint32_t s, uint32_t flags) -> uint32_t {
        // Types 6 and 7 are refused before anything is written, so the record stays as the caller
        // left it.
        if ((flags & 7) > 5) return 0;
        store8(s + kType, flags & 7);
        // Flags 0x8004 split into type 4, attributes 0 and format 0x80.
        uint8_t attributes = flags & 0xF8;
        if (load32(s + kWidth) == 0 || load32(s + kHeight) == 0) attributes |= kNoStorage;
        store8(s + kAttributes, attributes);
        store8(s + kFormat, static_cast<uint8_t>(flags >> 8));
        if (load32(s + kDepth) == 0) store32(s + kDepth, 32);
        store32(s + kPitch, 0);
        return 1;
    };
    g_answer[kDrvSubSurface] = [](uint32_t s, uint32_t parent, uint32_t) -> uint32_t {
        store32(s + kPitch, load32(parent + kPitch));
        store32(s + kDepth, load32(parent + kDepth));
        store8(s + kType, load8(parent + kType));
        store8(s + kFormat, load8(parent + kFormat));
        return 1;
    };
    g_answer[kDrvLock] = [](uint32_t out, uint32_t s, uint32_t word) -> uint32_t {
        const uint32_t level = (word >> 8) & 0xFF;
        // The full size is parked in the driver words because the record shows the level's size
        // while locked. A 64 x 64 surface locked at level 2 reads 16 x 16. A second lock before
        // the unlock would park the reduced size and lose the real one.
        store32(s + kDriverWords + 4, load32(s + kWidth));
        store32(s + kDriverWords + 8, load32(s + kHeight));
        store32(s + kWidth, std::max<uint32_t>(1, load32(s + kWidth) >> level));
        store32(s + kHeight, std::max<uint32_t>(1, load32(s + kHeight) >> level));
        store32(out, kPixelStore + 0x1000 * level);
        return 1;
    };
    g_answer[kDrvUnlock] = [](uint32_t, uint32_t s, uint32_t) -> uint32_t {
        // Relies on an earlier lock having parked the size; without one, whatever the driver words
        // hold becomes the size.
        store32(s + kWidth, load32(s + kDriverWords + 4));
        store32(s + kHeight, load32(s + kDriverWords + 8));
        return 1;
    };
    g_answer[kDrvLockPalette] = [](uint32_t out, uint32_t s, uint32_t) -> uint32_t {
        store32(out, load32(s + kPalette));
        return 1;
    };
    g_answer[kDrvMipLevelCount] = [](uint32_t out, uint32_t, uint32_t) -> uint32_t {
        store32(out, g_mip_levels);
        return 1;
    };
    g_answer[kDrvFindImageFormat] = [](uint32_t scratch, uint32_t image, uint32_t flags) -> uint32_t {
        // Width and height fall back to the image separately, so a test can force just one of
        // them.
        store32(scratch + kWidth, g_format.width ? g_format.width : load32(image + eng_image::kWidth));
        store32(scratch + kHeight, g_format.height ? g_format.height : load32(image + eng_image::kHeight));
        store32(scratch + kDepth, g_format.depth);
        store8(scratch + kType, g_format.type);
        // Two flag bits pass into the format beside the scripted one: flags 0x9004 with format 0
        // give 0x90.
        store8(scratch + kFormat, static_cast<uint8_t>(g_format.format | ((flags >> 8) & 0x90)));
        return 1;
    };
    g_answer[kDrvSurfaceToImage] = [](uint32_t image, uint32_t, uint32_t) -> uint32_t {
        // Only the first pixel is written, and only when the image has 32-bit pixels allocated;
        // other images are left alone but still answered with 1.
        if (load32(image + eng_image::kDepth) == 32 && load32(image + eng_image::kPixels) != 0)
            store32(load32(image + eng_image::kPixels), kReadPixelValue);
        return 1;
    };
}
}  // namespace

// Switches back to decimal at the end, or later numbers on the same stream would print in hex.
std::ostream& surface_test::operator<<(std::ostream& os, const DriverCall& c) {
    return os << "{" << c.slot << ", 0x" << std::hex << c.a << ", 0x" << c.b << ", 0x" << c.c << std::dec << "}";
}

void SurfaceTest::SetUp() {
    ImageTest::SetUp();
    make_registry(kSurfaceRegistry, 52);
    g_calls.clear();
    g_mip_levels = 1;
    g_format = FormatAnswer{};
    // Also drops answers set by an earlier test, whose captured references may point to locals
    // that are gone.
    set_defaults();
    put_fakes(std::make_integer_sequence<uint32_t, kSlots>{});
    // The table is filled before the module opens, so a driver call made while opening already
    // lands in a fake.
    for (uint32_t n = 0; n < kSlots; ++n) store32(engine_test::kGlobals + 0x48 + 4 * n, driver_entry(n));
    ASSERT_EQ(call_guest(gva::EngSurfaceModuleOpen, {engine_test::kGlobals, kSurfacePartOffset, 100}),
              engine_test::kGlobals);
}

void SurfaceTest::TearDown() {
    for (uint32_t n = 0; n < kSlots; ++n) dispatch_replace(0x1C8000 + 4 * n, g_previous[n]);
    ImageTest::TearDown();
}

GuestVa SurfaceTest::surface_part() { return engine_test::kGlobals + kSurfacePartOffset; }
GuestVa SurfaceTest::driver_entry(uint32_t slot) { return 0x1C8000 + 4 * slot; }
// Hands out a reference to the stored answer. The fake looks it up on each call, so a replacement
// takes effect at once; the slot must be below 29.
std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& SurfaceTest::driver(uint32_t slot) { return g_answer[slot]; }
std::vector<DriverCall>& SurfaceTest::driver_calls() { return g_calls; }
// Returns copies in call order, which stay valid after the log is cleared.
std::vector<DriverCall> SurfaceTest::calls_to(uint32_t slot) {
    std::vector<DriverCall> out;
    for (const DriverCall& c : g_calls)
        if (c.slot == slot) out.push_back(c);
    return out;
}
uint32_t& SurfaceTest::mip_levels() { return g_mip_levels; }
FormatAnswer& SurfaceTest::format_answer() { return g_format; }

GuestVa SurfaceTest::create_surface(int32_t w, int32_t h, int32_t depth, uint32_t flags) {
    return call_guest(gva::EngSurfaceCreate,
                      {static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(depth), flags});
}

#include "title/engine/core/texture/texture_names.h"

void TextureTest::SetUp() {
    SurfaceTest::SetUp();
    make_registry(texture_test::kTextureRegistry, 96);
    make_registry(texture_test::kDictRegistry, 24);
    ASSERT_EQ(call_guest(gva::EngTextureModuleOpen, {engine_test::kGlobals, texture_test::kTexturePartOffset, 48}),
              engine_test::kGlobals);
}

GuestVa TextureTest::texture_part() { return engine_test::kGlobals + texture_test::kTexturePartOffset; }

// Hands out 32 scratch slots of 0x200 bytes in turn, so the 33rd call overwrites the first name. A
// name must fit in 511 characters plus its terminator. The counter runs on from test to test.
GuestVa TextureTest::name_at(const std::string& name) {
    static uint32_t next = 0;
    const GuestVa at = engine_test::kScratch + 0x8000 + (next++ % 32) * 0x200;
    put_string(at, name);
    return at;
}

GuestVa TextureTest::make_texture(const std::string& name) {
    const GuestVa t = call_guest(gva::EngTextureCreate, {create_surface(8, 8, 32, 4)});
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    EXPECT_NE(t, 0u);
    call_guest(gva::EngTextureSetName, {t, name_at(name)});
    return t;
}
