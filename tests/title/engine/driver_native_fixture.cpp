#include "tests/title/engine/driver_native_fixture.h"

#include <algorithm>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/driver/driver_statics.h"
#include "title/engine/driver/driver_surface_names.h"

GUEST_EXTERN(EngDriverSurfaceCreate, 0x1AAAA8)
GUEST_EXTERN(EngDriverSurfaceDestroy, 0x1AAE48)
GUEST_EXTERN(EngDriverSurfaceLock, 0x1A9536)
GUEST_EXTERN(EngDriverNativeTextureGetSize, 0x1C23B0)
GUEST_EXTERN(EngDriverNativeTextureRead, 0x1C27D8)
GUEST_EXTERN(EngDriverNativeTextureWrite, 0x1C2491)

using namespace drvsurf_test;
using namespace eng_driver;

namespace {
// Surfaces take 0x100 bytes each and textures start 0x7000 after them, so the 113th surface of a
// test would land on the first texture.
constexpr GuestVa kSurfaces = kSurf + 0x1000, kTextures = kSurf + 0x8000, kOut = 0x003FFFE0;
constexpr GuestVa kStream = 0x00777000;
// A free address of the title's code range for the lock slot's stand-in.
constexpr GuestVa kLockSlotRoutine = 0x1C7310;

// Copies at most 31 characters and always ends with a zero, so a name fills at most 32 bytes: the
// one at +16 stops before the mask name at +48.
void copy_name(GuestVa to, GuestVa from) {
    uint32_t i = 0;
    for (; i < 31 && load8(from + i) != 0; ++i) store8(to + i, load8(from + i));
    store8(to + i, 0);
}
}  // namespace

void DriverNativeFixture::SetUp() {
    DriverSurfaceTest::SetUp();
    use_driver_table();
    store32(engine_test::kGlobals + 0x48 + 4 * 15, kLockSlotRoutine);
    fakes_.emplace_back(kLockSlotRoutine, [this] {
        guest::HostRoutine rt;
        if (refuse_locks) {
            answer_eax(0);
            return ret();
        }
        // No answer is set on this path: the caller gets what the driver's lock left in eax.
        call_cdecl(rt, gva::EngDriverSurfaceLock, 0, {stack_arg32(0), stack_arg32(1), stack_arg32(2)});
        ret();
    });
    fakes_.emplace_back(gva::EngSurfaceCreate, [this] {
        guest::HostRoutine rt;
        // The address follows from the count of successful creations, so a failed one leaves its
        // slot to be cleared and used by the next.
        const GuestVa s = kSurfaces + 0x100 * static_cast<uint32_t>(made_.size());
        test_guest_clear(s, 0x100);
        store32(s + kSurfParent, s);
        store32(s + kSurfWidth, stack_arg32(0));
        store32(s + kSurfHeight, stack_arg32(1));
        store32(s + kSurfDepth, stack_arg32(2));
        const uint32_t ok = call_cdecl(rt, gva::EngDriverSurfaceCreate, 0, {0, s, stack_arg32(3)});
        if (ok) made_.push_back(s);
        answer_eax(ok ? s : 0);
        ret();
    });
    fakes_.emplace_back(gva::EngSurfaceDestroy, [this] {
        guest::HostRoutine rt;
        call_cdecl(rt, gva::EngDriverSurfaceDestroy, 0, {0, stack_arg32(0), 0});
        // The surface stays in made_ as well, so its address is not handed out again and later
        // counts by index stay valid.
        destroyed_.push_back(stack_arg32(0));
        answer_eax(1);
        ret();
    });
    fakes_.emplace_back(gva::EngTextureCreate, [this] {
        const GuestVa t = kTextures + 0x80 * textures_++;
        test_guest_clear(t, 0x80);
        store32(t, stack_arg32(0));
        answer_eax(t);
        ret();
    });
    fakes_.emplace_back(gva::EngTextureSetName, [] {
        copy_name(stack_arg32(0) + 16, stack_arg32(1));
        answer_eax(stack_arg32(0));
        ret();
    });
    fakes_.emplace_back(gva::EngTextureSetMaskName, [] {
        copy_name(stack_arg32(0) + 48, stack_arg32(1));
        answer_eax(stack_arg32(0));
        ret();
    });
    fakes_.emplace_back(gva::EngTextureBuildMipLevels, [this] {
        ++builds;
        answer_eax(1);
        ret();
    });
    fakes_.emplace_back(gva::EngStreamWrite, [this] {
        for (uint32_t i = 0; i < stack_arg32(2); ++i) write_to_->push_back(load8(stack_arg32(1) + i));
        answer_eax(stack_arg32(0));
        ret();
    });
    fakes_.emplace_back(gva::EngStreamRead, [this] {
        // Near the end of the bytes the read is short and answers the smaller count, 0 once all
        // are consumed; this is how truncated chunks show themselves to the reader.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(stack_arg32(2), read_from_.size() - read_pos_));
        for (uint32_t i = 0; i < n; ++i) store8(stack_arg32(1) + i, read_from_[read_pos_ + i]);
        read_pos_ += n;
        answer_eax(n);
        ret();
    });
}

void DriverNativeFixture::TearDown() {
    fakes_.clear();
    DriverSurfaceTest::TearDown();
}

GuestVa DriverNativeFixture::make_texture(uint32_t w, uint32_t h, uint32_t flags, const std::string& name,
                                          const std::string& mask) {
    const GuestVa s = call_guest(gva::EngSurfaceCreate, {w, h, 0, flags});
    EXPECT_NE(s, 0u);
    const GuestVa t = call_guest(gva::EngTextureCreate, {s});
    put_string(t + 16, name);
    put_string(t + 48, mask);
    return t;
}

uint32_t DriverNativeFixture::size_of(GuestVa texture) {
    call_guest(gva::EngDriverNativeTextureGetSize, {kOut, texture, 0});
    return load32(kOut);
}

uint32_t DriverNativeFixture::write(GuestVa texture, Bytes& out) {
    out.clear();
    // The pointer is kept after the call, so out must outlive any later stream write.
    write_to_ = &out;
    return call_guest(gva::EngDriverNativeTextureWrite, {kStream, texture, 0});
}

uint32_t DriverNativeFixture::read(const Bytes& in, GuestVa& texture_out) {
    read_from_ = in;
    read_pos_ = 0;
    // The caller's value goes in first, so a test can tell whether a refused read left it alone.
    store32(kOut, texture_out);
    const uint32_t r = call_guest(gva::EngDriverNativeTextureRead, {kStream, kOut, 0});
    texture_out = load32(kOut);
    return r;
}

// Bytes wrap at 256 and each level starts 7 higher, so swapped levels show up: with seed 0x10,
// level 0 starts at 0x10, level 1 at 0x17 and the palette at 0x30.
void DriverNativeFixture::fill_pattern(GuestVa s, uint8_t seed) {
    const LibObject& o = objects.at(load32(ext(s) + kExtObject));
    for (uint32_t l = 0; l < o.levels; ++l) {
        const uint32_t n = call_guest(gva::EngDriverLevelSize, {s, l});
        for (uint32_t i = 0; i < n; ++i) store8(o.level[l] + i, static_cast<uint8_t>(seed + 7 * l + i));
    }
    if (const uint32_t p = load32(ext(s) + kExtPalette); p != 0)
        for (uint32_t i = 0; i < 1024; ++i) store8(objects.at(p).level[0] + i, static_cast<uint8_t>(seed * 3 + i));
}

DriverNativeFixture::Bytes DriverNativeFixture::store_bytes(GuestVa s) const {
    Bytes out;
    const LibObject& o = objects.at(load32(ext(s) + kExtObject));
    for (uint32_t l = 0; l < o.levels; ++l) {
        const uint32_t n = call_guest(gva::EngDriverLevelSize, {s, l});
        for (uint32_t i = 0; i < n; ++i) out.push_back(load8(o.level[l] + i));
    }
    return out;
}

DriverNativeFixture::Bytes DriverNativeFixture::palette_bytes(GuestVa s, uint32_t n) const {
    Bytes out;
    // The surface must have a palette object; at() throws for an unknown handle.
    const GuestVa p = objects.at(load32(ext(s) + kExtPalette)).level.at(0);
    for (uint32_t i = 0; i < n; ++i) out.push_back(load8(p + i));
    return out;
}

bool DriverNativeFixture::levels_untouched_past_their_size() const {
    for (const auto& [handle, o] : objects) {
        if (o.kind != 1) continue;
        for (uint32_t l = 0; l < o.levels; ++l) {
            // Heights halve per level but stay at least 1. The bytes from the size up to the next
            // multiple of 256 must still be zero: a 64-byte level has 64 to 255 checked, one of
            // exactly 256 has none.
            const uint32_t size = pitch_of(handle, l) * std::max(o.height >> l, 1u);
            for (uint32_t i = size; i < ((size + 0xFF) & ~0xFFu); ++i)
                if (load8(o.level[l] + i) != 0) {
                    ADD_FAILURE() << "object " << std::hex << handle << " level " << l << " byte " << i << " of " << size;
                    return false;
                }
        }
    }
    return true;
}

// The index is an earlier surfaces_made() value. A surface destroyed twice counts twice, so
// comparing with the number made catches that as well as a leak.
uint32_t DriverNativeFixture::surfaces_destroyed_since(uint32_t index) const {
    uint32_t n = 0;
    for (GuestVa s : destroyed_)
        if (std::find(made_.begin() + index, made_.end(), s) != made_.end()) ++n;
    return n;
}
