// Texture formats of the movie device: the code table, texel conversions, unswizzling, and
// levels uploaded through a texture and read back through a surface.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/movie/d3d8_formats.h"
#include "host/platform/gfx_gl.h"
#include "tests/movie/movie_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using namespace movie;

TEST(MovieFormats, CodesMapToTheirDxgiFormats) {
    // bits is the size of a stored texel, not of the converted one: code 11 stores 8-bit indices
    // and code 36 stores 16 bits, yet both end up as format 87, which has 32.
    struct Case {
        uint32_t code, dxgi, bits;
        bool compressed, unswizzles, converts;
    };
    const Case cases[] = {
        {18, 87, 32, false, false, false}, {6, 87, 32, false, true, false},  {12, 71, 4, true, false, false},
        {15, 77, 8, true, false, false},   {25, 65, 8, false, true, false},  {31, 65, 8, false, false, false},
        {11, 87, 8, false, true, true},    {36, 87, 16, false, false, true}, {56, 86, 16, false, true, true},
        {69, 2, 128, false, true, true},   {101, 57, 16, false, false, false}, {102, 42, 32, false, false, false},
        {5, 85, 16, false, true, false},   {4, 115, 16, false, true, false}, {7, 88, 32, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(format_to_dxgi(c.code), c.dxgi);
        EXPECT_EQ(format_bits_per_pixel(c.code), c.bits);
        EXPECT_EQ(format_is_compressed(c.code), c.compressed);
        EXPECT_EQ(format_unswizzles(c.code), c.unswizzles);
        EXPECT_EQ(format_needs_conversion(c.code), c.converts);
    }
    // Compressed rows count in blocks of 4 texels: 8 texels are 2 blocks, 16 bytes at 8 bytes a
    // block and 32 at 16. A width of 2 still takes one whole block.
    EXPECT_EQ(format_row_pitch(12, 8), 16u);
    EXPECT_EQ(format_row_pitch(12, 2), 8u);
    EXPECT_EQ(format_row_pitch(15, 8), 32u);
    EXPECT_TRUE(format_is_depth(44) && format_is_depth(116) && !format_is_depth(50));
}

TEST(MovieFormats, UnknownCodesAreLoggedAndTakenAsR8G8B8A8) {
    // Gaps in the code table and a value far beyond it. The captured text must equal the line
    // exactly, so a lookup logs it once and nothing else.
    for (uint32_t code : {20u, 77u, 100u, 123u, 0xFFFFFFFFu}) {
        log_capture_begin();
        EXPECT_EQ(format_to_dxgi(code), 28u);
        char line[80];
        std::snprintf(line, sizeof line, "D3D8: Unknown format 0x%X, using R8G8B8A8\n", code);
        EXPECT_EQ(log_capture_texts(), line);
    }
}

// Converts a single row with palette 0. The output is sized by the converted texel: three YUY2
// texels take 3 * 32 / 8 = 12 bytes.
std::vector<uint8_t> convert(uint32_t code, uint32_t width, std::vector<uint8_t> in) {
    std::vector<uint8_t> out(size_t{width} * format_converted_bits(code) / 8);
    format_convert_rows(code, width, 1, in.data(), out.data(), 0);
    return out;
}

TEST(MovieFormats, ConversionsOfEachKind) {
    struct Case {
        const char* name;
        uint32_t code, width;
        std::vector<uint8_t> in, out;
    };
    // In 4:4 luminance the low digit C doubles to 0xCC and the high digit 3 to 0x33, which lands
    // in the second byte. Video luminance stretches from 16..235 to 0..255. The 16-bit rotations
    // go right: 0x0001 by 1 gives 0x8000. The reversals swap whole channels, of 16 or 32 bits, and
    // keep the bytes inside a channel in order.
    const Case cases[] = {
        {"4:4 luminance", 1, 1, {0x3C}, {0xCC, 0x33}},
        {"signed 5-bit pair", 9, 1, {0x1F, 0x78}, {0xF8, 0x78}},
        {"YUY2 black and white", 36, 2, {16, 128, 235, 128}, {0, 0, 0, 255, 255, 255, 255, 255}},
        {"UYVY black and white", 37, 2, {128, 16, 128, 235}, {0, 0, 0, 255, 255, 255, 255, 255}},
        // Saturated blue: U high; the odd last texel repeats the one before it.
        {"YUY2 odd width", 36, 3, {41, 240, 41, 110, 0, 0}, {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}},
        // One texel wide: its Y and U, V neutral.
        {"YUY2 one texel", 36, 1, {235, 128}, {255, 255, 255, 255}},
        {"rotate by 1", 56, 1, {0x01, 0x00}, {0x00, 0x80}},
        {"rotate by 4", 57, 1, {0x0F, 0x00}, {0x00, 0xF0}},
        {"64-bit reversal", 52, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {7, 8, 5, 6, 3, 4, 1, 2}},
        {"128-bit reversal", 69, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {13, 14, 15, 16, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}},
        // 0xC00FFFFF: the low 10-bit field (0x3FF) swaps with the high one (0); bits 10-19 and 30-31 stay.
        {"10-bit swap", 76, 1, {0xFF, 0xFF, 0x0F, 0xC0}, {0x00, 0xFC, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.code, c.width, c.in), c.out);
    }
}

TEST(MovieFormats, PaletteIndicesBecomeBgraOfTheStagePalette) {
    uint32_t* palette = d3d8_state().palettes[2];
    // Clearing the flag makes the next call build the grey ramps again, whatever an earlier test
    // stored. The entry is set after that, or the rebuild would overwrite it.
    d3d8_state().palettes_made = false;
    d3d8_init_palettes();
    palette[7] = 0x80112233u;
    std::vector<uint8_t> out(4);
    const uint8_t index = 7;
    format_convert_rows(11, 1, 1, &index, out.data(), 2);
    // The entry 0x80112233 comes out as blue from bits 16 to 23, then green, then red from the
    // lowest byte, and alpha from the top.
    EXPECT_EQ(out, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x80}));
    format_convert_rows(11, 1, 1, &index, out.data(), 0);  // palette 0: the grey ramp
    EXPECT_EQ(out, (std::vector<uint8_t>{7, 7, 7, 0xFF}));
}

TEST(MovieFormats, UnswizzleInterleavesCoordinateBits) {
    struct Case {
        uint32_t w, h, d, x, y, z, index;
    };
    // The axes take turns giving their next low bit, and one that has run out is passed over. In 8
    // x 2 the index bits are x0, y0, x1, x2, so x = 4 lands on 8. In 4 x 2 x 2 they are x0, y0,
    // z0, x1, so (2, 1, 1) gives 2 + 4 + 8 = 14.
    const Case cases[] = {
        {4, 4, 1, 1, 0, 0, 1}, {4, 4, 1, 0, 1, 0, 2}, {4, 4, 1, 3, 3, 0, 15}, {4, 4, 1, 2, 1, 0, 6},
        {8, 2, 1, 2, 0, 0, 4}, {8, 2, 1, 0, 1, 0, 2}, {8, 2, 1, 7, 1, 0, 15}, {8, 2, 1, 4, 0, 0, 8},
        {2, 2, 2, 1, 0, 0, 1}, {2, 2, 2, 0, 1, 0, 2}, {2, 2, 2, 0, 0, 1, 4}, {4, 2, 2, 2, 1, 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.d << " at " << c.x << "," << c.y << "," << c.z);
        const uint32_t n = c.w * c.h * c.d;
        std::vector<uint32_t> src(n), dst(n);
        // Each texel holds its own source index, so the value found at a place tells where it came
        // from.
        for (uint32_t i = 0; i < n; ++i) src[i] = i;
        unswizzle_box(reinterpret_cast<uint8_t*>(dst.data()), reinterpret_cast<const uint8_t*>(src.data()), c.w, c.h, c.d, 4);
        EXPECT_EQ(dst[(c.z * c.h + c.y) * c.w + c.x], c.index);
    }
}

TEST(MovieFormats, UnswizzleOfOddSizesAndWideTexelsStaysInsideTheLevel) {
    // Sizes that are not powers of two read only within the level (the sanitizer run checks
    // the reads); 8-byte texels move byte-wise in the same order.
    for (uint32_t bytes : {1u, 2u, 4u, 8u, 16u}) {
        const uint32_t w = 3, h = 5, n = w * h;
        std::vector<uint8_t> src(size_t{n} * bytes), dst(src.size(), 0xEE);
        // The source bytes run from 1 to 15, so a 0xEE left in the output can only be a byte that
        // was not written.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i / bytes + 1);
        unswizzle_box(dst.data(), src.data(), w, h, 1, bytes);
        for (size_t i = 0; i < dst.size(); ++i) ASSERT_NE(dst[i], 0xEE) << bytes;
    }
    std::vector<uint64_t> src(8), dst(8);
    for (uint32_t i = 0; i < 8; ++i) src[i] = 0x1111111111111111ull * i;
    unswizzle_box(reinterpret_cast<uint8_t*>(dst.data()), reinterpret_cast<const uint8_t*>(src.data()), 4, 2, 1, 8);
    // In 4 x 2 the first row comes from indices 0, 1, 4, 5 and the second from 2, 3, 6, 7.
    EXPECT_EQ(dst, (std::vector<uint64_t>{src[0], src[1], src[4], src[5], src[2], src[3], src[6], src[7]}));
}

// Uploads through a texture level and reads back through its surface.
class MovieFormatUploadTest : public MovieDeviceTest {
protected:
    // Copies the stored bytes in one piece from the start of the lock, so they must have the
    // level's own layout with no padding between rows. Uploading and converting follow from the
    // unlock; the result is what the texture then holds.
    std::vector<uint8_t> round_trip(uint32_t code, uint32_t w, uint32_t h, const std::vector<uint8_t>& stored,
                                    uint32_t out_bytes) {
        D3D8Texture* t = nullptr;
        EXPECT_EQ(dev->table->CreateTexture(dev, w, h, 1, 0, code, 0, &t), S_OK);
        // Without a texture the rest cannot run; the empty result makes the caller's comparison
        // fail too.
        if (!t) return {};
        D3D8LockedRect r{};
        EXPECT_EQ(texture_table(t)->LockRect(t, 0, &r, nullptr, 0), S_OK);
        std::memcpy(r.bits, stored.data(), stored.size());
        EXPECT_EQ(texture_table(t)->UnlockRect(t, 0), S_OK);
        std::vector<uint8_t> out = read_level(t, w, h, out_bytes);
        texture_table(t)->base.Release(t);
        return out;
    }
    std::vector<uint8_t> read_level(D3D8Texture* t, uint32_t w, uint32_t h, uint32_t out_bytes, uint32_t level = 0) {
        D3D8Surface* s = nullptr;
        EXPECT_EQ(texture_table(t)->GetSurfaceLevel(t, level, &s), S_OK);
        std::vector<uint8_t> out;
        if (!s) return out;
        // A paletted level locks in the texture's CPU copy: read its GPU texels through a
        // surface of the same texture that is not CPU-backed.
        if (s->cpu_backed) s->cpu_backed = false;
        D3D8LockedRect r{};
        // 0x10 is Direct3D 8's read-only lock flag: the level is read, not replaced.
        EXPECT_EQ(s->table->LockRect(s, &r, nullptr, 0x10), S_OK);
        for (uint32_t y = 0; y < h; ++y) {
            // Steps by the pitch, which may be larger than a row, and keeps just the w * out_bytes
            // bytes that hold texels.
            const uint8_t* row = static_cast<uint8_t*>(r.bits) + y * r.pitch;
            out.insert(out.end(), row, row + w * out_bytes);
        }
        EXPECT_EQ(s->table->UnlockRect(s), S_OK);
        s->table->base.Release(s);
        return out;
    }
};

TEST_F(MovieFormatUploadTest, LevelsArriveUnswizzledAndConverted) {
    struct Case {
        const char* name;
        uint32_t code, w, h;
        std::vector<uint8_t> stored, expected;
        uint32_t out_bytes;
    };
    const Case cases[] = {
        {"linear B8G8R8A8", 18, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, 4},
        // 2 x 2 swizzled: linear (1, 0) from index 1 and (0, 1) from index 2.
        {"swizzled A8R8G8B8", 6, 2, 2, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4},
         {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}, 4},
        {"swizzled 8-bit", 0, 4, 2, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 4, 5, 2, 3, 6, 7}, 1},
        {"A1R5G5B5 rotated", 56, 1, 1, {0x01, 0x00}, {0x00, 0x80}, 2},
        {"A4R4G4B4 rotated", 57, 1, 1, {0x0F, 0x00}, {0x00, 0xF0}, 2},
        {"YUY2 pair", 36, 2, 1, {16, 128, 235, 128}, {0, 0, 0, 255, 255, 255, 255, 255}, 4},
        {"4:4 luminance", 1, 1, 1, {0x3C}, {0xCC, 0x33}, 2},
        {"A8", 25, 2, 1, {0x40, 0x80}, {0x40, 0x80}, 1},
        {"R5G6B5", 17, 1, 1, {0x1F, 0xF8}, {0x1F, 0xF8}, 2},
    };
    // The swizzled 2 x 2 case returns its input unchanged, because for that size the interleaved
    // order is the linear one. The 4 x 2 case is where the order shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(round_trip(c.code, c.w, c.h, c.stored, c.out_bytes), c.expected);
    }
}

TEST_F(MovieFormatUploadTest, SetPaletteEntriesRefreshesTheBoundTexture) {
    D3D8Texture* t = nullptr;
    ASSERT_EQ(dev->table->CreateTexture(dev, 1, 1, 1, 0, 11, 0, &t), S_OK);
    D3D8LockedRect r{};
    ASSERT_EQ(texture_table(t)->LockRect(t, 0, &r, nullptr, 0), S_OK);
    static_cast<uint8_t*>(r.bits)[0] = 5;
    ASSERT_EQ(texture_table(t)->UnlockRect(t, 0), S_OK);
    // Read before the texture is bound to a stage, so the colour comes from a palette that still
    // has its default ramp.
    EXPECT_EQ(read_level(t, 1, 1, 4), (std::vector<uint8_t>{5, 5, 5, 0xFF}));  // the grey ramp
    // Binding to stage 1 ties the texture to palette 1, which is how the call below finds it.
    ASSERT_EQ(dev->table->SetTexture(dev, 1, t), S_OK);
    EXPECT_EQ(t->palette_stage, 1u);
    uint32_t entries[256] = {};
    entries[5] = 0x80102030u;
    ASSERT_EQ(dev->table->SetPaletteEntries(dev, 1, entries), S_OK);
    // The index is not written again: setting the palette alone must convert the stored 5 anew,
    // now to 0x80102030.
    EXPECT_EQ(read_level(t, 1, 1, 4), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x80}));
    // Stages run from 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(dev->table->SetPaletteEntries(dev, 4, entries), E_INVALIDARG);
    dev->table->SetTexture(dev, 1, nullptr);
    texture_table(t)->base.Release(t);
}

TEST_F(MovieFormatUploadTest, UnknownFormatIsCreatedAsR8G8B8A8) {
    D3D8Texture* t = nullptr;
    log_capture_begin();
    ASSERT_EQ(dev->table->CreateTexture(dev, 4, 4, 1, 0, 77, 0, &t), S_OK);
    // Searches the log instead of comparing it whole, since creating a texture may log other lines
    // too. Code 77 is 0x4D.
    EXPECT_NE(log_capture_texts().find("D3D8: Unknown format 0x4D, using R8G8B8A8\n"), std::string::npos);
    EXPECT_EQ(t->dxgi, 28u);
    EXPECT_EQ(t->gpu->texture->desc.format, 28u);
    texture_table(t)->base.Release(t);
}

TEST_F(MovieFormatUploadTest, VolumeBoxesAreUnswizzledAcrossSlices) {
    D3D8Texture* v = nullptr;
    ASSERT_EQ(dev->table->CreateVolumeTexture(dev, 4, 2, 2, 1, 0, 6, 0, &v), S_OK);
    D3D8LockedBox b{};
    ASSERT_EQ(volume_table(v)->LockBox(v, 0, &b, nullptr, 0), S_OK);
    // A row is 4 texels of 4 bytes, and a slice is 2 such rows.
    EXPECT_EQ(b.row_pitch, 16);
    EXPECT_EQ(b.slice_pitch, 32);
    auto* texels = static_cast<uint32_t*>(b.bits);
    for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000u | i;
    ASSERT_EQ(volume_table(v)->UnlockBox(v, 0), S_OK);
    std::vector<uint32_t> back(16);
    // Reads the texture straight from OpenGL, both slices in one call. BGRA with the reversed
    // packed type gives words laid out as 0xAARRGGBB, so they compare directly with the words
    // written above.
    glGetTextureImage(static_cast<gfx::GlTexture*>(v->gpu->texture)->tex, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                      static_cast<GLsizei>(back.size() * 4), back.data());
    for (uint32_t z = 0; z < 2; ++z)
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                // Index bits from the lowest: x0, y0, z0, x1.
                const uint32_t index = (x & 1) | y << 1 | z << 2 | (x >> 1) << 3;
                // At (1, 0, 1) the index is 1 + 4 = 5, while the linear place is (1 * 2 + 0) * 4 +
                // 1 = 9: the texel stored sixth must arrive tenth.
                EXPECT_EQ(back[(z * 2 + y) * 4 + x], 0xFF000000u | index) << x << "," << y << "," << z;
            }
    volume_table(v)->base.Release(v);
}

}  // namespace
