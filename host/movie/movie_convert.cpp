// The reader's conversions of decoded pictures into the 32-bit frame buffer.
#include "host/movie/movie_convert.h"

#include <cstring>

namespace movie {

namespace {

// Turns packed RGB, NV12 and YUY2 pictures into opaque 32-bit pixels, checking the source length
// before a row is read. The packed formats count their complete rows up front through
// `whole_rows`, while NV12 tests each row because its luma and chroma lie apart. Both YUV paths
// share `movie_yuv_pixel`, which relies on this clamp to keep a channel from spilling into its
// neighbour.
inline uint32_t clamp255(int c) { return static_cast<uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c); }

// Rows of `row_bytes` each, `pitch` apart, that lie completely within `length` bytes.
uint32_t whole_rows(size_t length, uint32_t pitch, size_t row_bytes, uint32_t height) {
    if (length < row_bytes) return 0;
    // The last row needs no padding after it: 300 bytes with pitch 128 and 40-byte rows hold (300
    // - 40) / 128 + 1 = 3 rows. A zero pitch must not reach the division.
    const uint64_t n = pitch ? (length - row_bytes) / pitch + 1 : height;
    return n < height ? static_cast<uint32_t>(n) : height;
}

}  // namespace

uint32_t movie_yuv_pixel(int y, int u, int v) {
    const int r = y + (((v - 128) * 351) >> 8);
    // 33920 is 128 * (86 + 179), which removes both chroma offsets at once, so u = v = 128 leaves
    // g equal to y.
    const int g = y - ((u * 86 + v * 179 - 33920) >> 8);
    const int b = y + (((u - 128) * 443) >> 8);
    return 0xFF000000u | clamp255(r) << 16 | clamp255(g) << 8 | clamp255(b);
}

void movie_convert_rgb32(const uint8_t* src, size_t length, uint32_t pitch, uint32_t width, uint32_t height,
                         bool bottom_up, uint32_t* frame) {
    const size_t row_bytes = size_t{width} * 4;
    const uint32_t n = whole_rows(length, pitch, row_bytes, height);
    for (uint32_t i = 0; i < n; ++i) {
        // Counts back from the last complete row, not from `height`, so a short source is never
        // read past its end.
        const uint32_t from = bottom_up ? n - 1 - i : i;
        uint32_t* out = frame + size_t{i} * width;
        std::memcpy(out, src + size_t{from} * pitch, row_bytes);
        for (uint32_t x = 0; x < width; ++x) out[x] |= 0xFF000000u;
    }
}

void movie_convert_nv12(const uint8_t* src, size_t length, uint32_t pitch, uint32_t width, uint32_t height,
                        uint32_t* frame) {
    if (pitch < width) return;
    const size_t chroma = size_t{pitch} * height;
    // The pair of the last pixel: its V byte must lie inside the row.
    const uint32_t pair_bytes = (width + 1) & ~1u;
    // Width 5 needs 6 chroma bytes; with pitch 5 the last column is left unwritten, and with width
    // 1 and pitch 1 no column remains, hence the zero test below.
    const uint32_t cols = pair_bytes <= pitch ? width : width - 1;
    for (uint32_t y = 0; y < height; ++y) {
        const size_t luma_row = size_t{y} * pitch;
        const size_t chroma_row = chroma + size_t{pitch} * (y / 2);
        if (luma_row + width > length || chroma_row + (cols ? ((cols - 1) & ~1u) + 2 : 0) > length) return;
        uint32_t* out = frame + size_t{y} * width;
        for (uint32_t x = 0; x < cols; ++x) {
            const uint8_t* uv = src + chroma_row + (x & ~1u);
            out[x] = movie_yuv_pixel(src[luma_row + x], uv[0], uv[1]);
        }
    }
}

void movie_convert_yuy2(const uint8_t* src, size_t length, uint32_t pitch, uint32_t width, uint32_t height,
                        uint32_t* frame) {
    // An odd width still takes a whole 4-byte group for its last pixel: width 5 needs 12 bytes.
    const size_t row_bytes = size_t{(width + 1) / 2} * 4;
    if (pitch < row_bytes) return;
    const uint32_t n = whole_rows(length, pitch, row_bytes, height);
    for (uint32_t y = 0; y < n; ++y) {
        const uint8_t* row = src + size_t{y} * pitch;
        uint32_t* out = frame + size_t{y} * width;
        for (uint32_t x = 0; x < width; x += 2) {
            const uint8_t* g = row + size_t{x} * 2;
            out[x] = movie_yuv_pixel(g[0], g[1], g[3]);
            if (x + 1 < width) out[x + 1] = movie_yuv_pixel(g[2], g[1], g[3]);
        }
    }
}

}  // namespace movie
