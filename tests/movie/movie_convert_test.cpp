// The reader's conversions on synthetic pictures with padded rows and odd widths, against the
// integer formulas, and their bounds on short buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/movie/movie_convert.h"

namespace {

using namespace movie;

// Converted pixels carry 0xFF in the top byte and this value has 0x12 there, so a pixel that was
// written can never be mistaken for one that was skipped.
constexpr uint32_t kUntouched = 0x12345678u;

// Integer reference for the conversions, in 8-bit fixed point. 33920 is 128 * (86 + 179), so u = v
// = 128 gives pure grey. The shift rounds negative products down: for (100, 90, 200) blue is 100 +
// (-16834 >> 8) = 100 - 66 = 34, where a division would give 35.
uint32_t formula(int y, int u, int v) {
    auto c = [](int x) { return static_cast<uint32_t>(x < 0 ? 0 : x > 255 ? 255 : x); };
    const int r = y + (((v - 128) * 351) >> 8), g = y - ((u * 86 + v * 179 - 33920) >> 8),
              b = y + (((u - 128) * 443) >> 8);
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// The three patterns wrap modulo 256 and step by different amounts per column and row, so a sample
// taken from a neighbouring column, row or plane gives another value.
uint8_t luma_at(uint32_t x, uint32_t y) { return static_cast<uint8_t>(x * 37 + y * 11); }
uint8_t u_at(uint32_t pair, uint32_t row) { return static_cast<uint8_t>(pair * 53 + row * 29 + 7); }
uint8_t v_at(uint32_t pair, uint32_t row) { return static_cast<uint8_t>(255 - pair * 19 - row * 71); }

TEST(MovieConvert, YuvPixelClampsEachChannel) {
    EXPECT_EQ(movie_yuv_pixel(0, 128, 128), 0xFF000000u);
    EXPECT_EQ(movie_yuv_pixel(255, 128, 128), 0xFFFFFFFFu);
    // Red and blue overflow to 429 and 474 and clamp to 255, while green stays in range at 124.
    // The all-zero case below goes the other way: red and blue clamp at 0 and green is 133.
    EXPECT_EQ(movie_yuv_pixel(255, 255, 255), formula(255, 255, 255));
    EXPECT_EQ(movie_yuv_pixel(0, 0, 0), formula(0, 0, 0));
    EXPECT_EQ(movie_yuv_pixel(100, 90, 200), formula(100, 90, 200));
}

TEST(MovieConvert, Nv12ReadsChromaPerTwoByTwoAtTheRowPitch) {
    struct Case {
        uint32_t width, height, pitch;
    } cases[] = {{4, 4, 4}, {5, 3, 8}, {7, 5, 16}, {1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pitch " << c.pitch);
        // Chroma rows round up, so 3 picture rows need 2. The 0xEE fill stays in the row padding,
        // where a read at the wrong pitch would pick it up.
        std::vector<uint8_t> src(c.pitch * (c.height + (c.height + 1) / 2), 0xEE);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) src[y * c.pitch + x] = luma_at(x, y);
        for (uint32_t r = 0; r < (c.height + 1) / 2; ++r)
            for (uint32_t p = 0; p < (c.width + 1) / 2; ++p) {
                // Chroma starts after `height` full pitches, U before V. In the 5x3 case pixel
                // (4,2) uses pair 2 of chroma row 1, at bytes 8 * (3 + 1) + 4 = 36 and 37.
                src[c.pitch * (c.height + r) + 2 * p] = u_at(p, r);
                src[c.pitch * (c.height + r) + 2 * p + 1] = v_at(p, r);
            }
        std::vector<uint32_t> out(c.width * c.height, kUntouched);
        movie_convert_nv12(src.data(), src.size(), c.pitch, c.width, c.height, out.data());
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(out[y * c.width + x], formula(luma_at(x, y), u_at(x / 2, y / 2), v_at(x / 2, y / 2)))
                    << x << "," << y;
    }
}

TEST(MovieConvert, Yuy2TakesPairsTopRowFirstAndSkipsTheOddWidthsMissingPixel) {
    struct Case {
        uint32_t width, height, pitch;
    } cases[] = {{4, 2, 8}, {5, 3, 16}, {3, 2, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pitch " << c.pitch);
        std::vector<uint8_t> src(c.pitch * c.height, 0xEE);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t p = 0; p < (c.width + 1) / 2; ++p) {
                uint8_t* g = &src[y * c.pitch + 4 * p];
                // At an odd width the last group still holds a second luma, for x = width, which
                // has no pixel in the picture.
                g[0] = luma_at(2 * p, y), g[1] = u_at(p, y), g[2] = luma_at(2 * p + 1, y), g[3] = v_at(p, y);
            }
        // Writing that extra pixel on an upper row could be hidden when the next row is converted;
        // on the last row it lands in the guard, index 6 for the 3x2 case.
        std::vector<uint32_t> out(c.width * c.height + 1, kUntouched);  // one guard word
        movie_convert_yuy2(src.data(), src.size(), c.pitch, c.width, c.height, out.data());
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(out[y * c.width + x], formula(luma_at(x, y), u_at(x / 2, y), v_at(x / 2, y))) << x << "," << y;
        EXPECT_EQ(out.back(), kUntouched);
    }
}

TEST(MovieConvert, Rgb32CopiesRowsAndFlipsBottomUpSources) {
    const uint32_t w = 3, h = 3, pitch = 16;
    std::vector<uint8_t> src(pitch * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = 0x00010000u * y + x;  // alpha left 0: the frame's is always 0xFF
            std::memcpy(&src[y * pitch + x * 4], &p, 4);
        }
    for (bool bottom_up : {false, true}) {
        std::vector<uint32_t> out(w * h, kUntouched);
        movie_convert_rgb32(src.data(), src.size(), pitch, w, h, bottom_up, out.data());
        // The source row sits in red and the column in blue, so with bottom_up set output row 0
        // must hold source row 2, 0xFF020000 | x.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                EXPECT_EQ(out[y * w + x], 0xFF000000u | 0x00010000u * (bottom_up ? h - 1 - y : y) | x);
    }
}

TEST(MovieConvert, ShortBuffersStopAtTheLastWholeRow) {
    const uint32_t w = 4, h = 4, pitch = 8;
    // The 64 bytes cover every case's full picture, so only the length passed in tells the
    // converter where to stop.
    std::vector<uint8_t> src(pitch * h * 2, 100);
    struct Case {
        const char* name;
        void (*convert)(const uint8_t*, size_t, uint32_t, uint32_t, uint32_t, uint32_t*);
        size_t length;
        // Rows expected to be written. One NV12 chroma row serves two picture rows, so 40 bytes
        // give 2 rows, and without chroma none can be converted.
        uint32_t rows;
    } cases[] = {
        {"yuy2 two rows and a half", movie_convert_yuy2, pitch * 2 + 4, 2},
        {"yuy2 last row without its padding", movie_convert_yuy2, pitch * 3 + 8, 4},
        {"nv12 without chroma", movie_convert_nv12, pitch * h, 0},
        {"nv12 with one chroma row", movie_convert_nv12, pitch * (h + 1), 2},
        {"rgb32 one row", [](const uint8_t* s, size_t n, uint32_t p, uint32_t ww, uint32_t hh, uint32_t* o) {
             // Four 32-bit pixels fill 16 bytes, hence the doubled pitch; two rows would need 32
             // bytes.
             movie_convert_rgb32(s, n, p * 2, ww, hh, false, o);
         },
         31, 1},  // the second row lacks its last byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> out(w * h, kUntouched);
        c.convert(src.data(), c.length, pitch, w, h, out.data());
        // Checks both directions: rows below the limit must be written and later ones left alone.
        // The first pixel stands for its row.
        for (uint32_t y = 0; y < h; ++y) EXPECT_EQ(out[y * w] != kUntouched, y < c.rows) << "row " << y;
    }
}

}  // namespace
