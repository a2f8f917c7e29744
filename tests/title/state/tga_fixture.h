#pragma once
// Fixture of the TGA reader and writer tests: the image fixture (the real stream and image
// routines, files served from a temporary folder) with the title heap's allocator and release
// faked over the fixture's guest heap, and the C run-time's printf recorded.
//
// Each work buffer the title heap hands out carries a guard behind it that must be intact when
// it comes back; a test can refuse the nth allocation from now, and every test ends with no
// work buffer live.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/engine/stream_fixture.h"
#include "tests/title/state/tga_builder.h"

namespace tga_test {
// The arguments of an allocation of the title heap.
struct Allocation {
    uint32_t tag, size, tag2, source_text, source_text2, line;
};
}  // namespace tga_test

class TgaTest : public ImageTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // TgaImageRead of a file of the temporary folder (the bytes written to "t.tga" first, for
    // the second form), and TgaImageWrite to one.
    static GuestVa read(const std::string& name);
    static GuestVa read_file(const tga_test::Bytes& file);
    static GuestVa write(GuestVa image, const std::string& name);

    // The arguments of each allocation of the title heap, in order.
    static std::vector<tga_test::Allocation>& allocations_asked();
    static void refuse_work_buffer(unsigned nth_from_now);  // 1 = the next one
    static unsigned live_work_buffers();
    // The format address and file name of each printf, in order.
    static std::vector<std::pair<GuestVa, std::string>>& prints();

    // A pixel of a 32-bit image, an index of an 8-bit one, a palette entry.
    static tga_test::Rgba pixel(GuestVa image, uint32_t x, uint32_t y);
    static uint8_t index_at(GuestVa image, uint32_t x, uint32_t y);
    static tga_test::Rgba palette_entry(GuestVa image, uint32_t i);
};
