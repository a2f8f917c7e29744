/*
 * Runs the title's TGA reader and writer with its work buffers and prints under the test's
 * control. The fakes are plain functions without captures, so their state sits in file-level
 * globals, which SetUp() empties and the static accessors expose. Work buffers come from the real
 * CrtMalloc with guard bytes behind them, and the guard is checked when the buffer is released.
 * The pixel helpers read results straight from the image's guest memory.
 */
#include "tests/title/state/tga_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "tests/support/scoped_fake.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"

GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)
GUEST_EXTERN(TgaImageRead, 0x0EBF10)
GUEST_EXTERN(TgaImageWrite, 0x0EC775)

using namespace tga_test;

namespace {
constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;
// Shared by read() and write(), so each call replaces the name of the one before.
constexpr GuestVa kName = engine_test::kScratch + 0xE000;

std::vector<std::unique_ptr<ScopedFake>> g_fakes;
std::vector<Allocation> g_asked;
std::map<GuestVa, uint32_t> g_live;  // work buffer -> size
unsigned g_refuse = 0;
std::vector<std::pair<GuestVa, std::string>> g_prints;

// (tag, size, tag2, text, text, line) -> a block of size bytes with its guard, or 0.
void fake_title_alloc() {
    // Recorded before the refusal is decided, so a refused request is listed too.
    g_asked.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3), stack_arg32(4), stack_arg32(5)});
    const uint32_t size = stack_arg32(1);
    answer_eax(0);
    // With g_refuse at 2 the first request is granted (2 to 1) and the second refused (1 to 0).
    // Testing for 0 first keeps the unsigned counter from wrapping.
    if (g_refuse == 0 || --g_refuse != 0) {
        guest::HostRoutine rt;
        const GuestVa block = call_cdecl(rt, gva::CrtMalloc, 0, {size + kGuard});
        if (block != 0) {
            for (uint32_t i = 0; i < kGuard; ++i) store8(block + size + i, kGuardByte);
            g_live[block] = size;
        }
        // Set after the nested call, which leaves its own result in eax.
        answer_eax(block);
    }
    ret();
}

// (block): a block of the allocator, its guard intact.
void fake_title_free() {
    const GuestVa block = stack_arg32(0);
    const auto it = g_live.find(block);
    EXPECT_NE(it, g_live.end()) << "a block the title heap did not hand out: " << block;
    // An unknown address only fails the expectation: it has no recorded size to find a guard by,
    // and it is not passed on to CrtFree.
    if (it != g_live.end()) {
        // For a 100-byte buffer this checks bytes 100 to 115; a stray write further out goes
        // unnoticed.
        for (uint32_t i = 0; i < kGuard; ++i)
            EXPECT_EQ(load8(block + it->second + i), kGuardByte) << "written past a work buffer of " << it->second;
        g_live.erase(it);
        guest::HostRoutine rt;
        call_cdecl(rt, gva::CrtFree, 0, {block});
    }
    ret();
}

std::string guest_string(GuestVa va) {
    std::string s;
    for (uint8_t c; (c = load8(va)) != 0; ++va) s.push_back(static_cast<char>(c));
    return s;
}

void fake_printf() {
    // The second argument is read as text whatever the format says, so it must be the address of a
    // terminated string.
    g_prints.emplace_back(stack_arg32(0), guest_string(stack_arg32(1)));
    ret();
}
}  // namespace

void TgaTest::SetUp() {
    ImageTest::SetUp();
    g_asked.clear();
    g_live.clear();
    g_refuse = 0;
    g_prints.clear();
    g_fakes.push_back(std::make_unique<ScopedFake>(gva::TitleAlloc, fake_title_alloc));
    g_fakes.push_back(std::make_unique<ScopedFake>(gva::TitleFree, fake_title_free));
    g_fakes.push_back(std::make_unique<ScopedFake>(gva::CrtPrintf, fake_printf));
}

void TgaTest::TearDown() {
    // Counted before the fakes go; the next SetUp() empties the map, so one leak does not fail
    // later tests.
    EXPECT_EQ(g_live.size(), 0u) << "work buffers left live";
    while (!g_fakes.empty()) g_fakes.pop_back();
    ImageTest::TearDown();
}

GuestVa TgaTest::read(const std::string& name) {
    put_string(kName, name);
    return call_guest(gva::TgaImageRead, {kName});
}

GuestVa TgaTest::read_file(const Bytes& file) {
    // The name is fixed, so each call replaces the file of the previous one.
    write_file("t.tga", file);
    return read("t.tga");
}

GuestVa TgaTest::write(GuestVa image, const std::string& name) {
    put_string(kName, name);
    return call_guest(gva::TgaImageWrite, {image, kName});
}

std::vector<Allocation>& TgaTest::allocations_asked() { return g_asked; }
void TgaTest::refuse_work_buffer(unsigned nth_from_now) { g_refuse = nth_from_now; }
unsigned TgaTest::live_work_buffers() { return static_cast<unsigned>(g_live.size()); }
std::vector<std::pair<GuestVa, std::string>>& TgaTest::prints() { return g_prints; }

namespace {
Rgba rgba_at(GuestVa va) { return {load8(va), load8(va + 1), load8(va + 2), load8(va + 3)}; }
}  // namespace

Rgba TgaTest::pixel(GuestVa image, uint32_t x, uint32_t y) {
    // Rows are found by the stride, which may exceed the pixels' own bytes: with a stride of 16,
    // pixel (2, 1) is at 16 + 8 = 24. This reads four bytes a pixel, whereas index_at() takes one.
    return rgba_at(field(image, eng_image::kPixels) + y * field(image, eng_image::kStride) + 4 * x);
}
uint8_t TgaTest::index_at(GuestVa image, uint32_t x, uint32_t y) {
    return load8(field(image, eng_image::kPixels) + y * field(image, eng_image::kStride) + x);
}
Rgba TgaTest::palette_entry(GuestVa image, uint32_t i) { return rgba_at(field(image, eng_image::kPalette) + 4 * i); }
