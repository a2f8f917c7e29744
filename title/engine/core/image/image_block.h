#pragma once
// The pixel block rule of the engine's images, shared by allocation, resizing and the chunk
// reader: bytes per pixel (depth + 7) >> 3, the row rounded up to 4 bytes, the palette of a
// 4- or 8-bit image directly behind the rows.
#include <cstdint>

namespace eng_image {
struct PixelBlock {
    int32_t stride;
    uint32_t pixel_bytes;    // stride x height
    uint32_t palette_bytes;  // (1 << depth) x 4 for depths 4 and 8, else 0
    uint32_t total;
    bool fits;  // false when a size would not fit the guest's 32-bit arithmetic
};

constexpr bool palettised(int32_t depth) { return depth == 4 || depth == 8; }
constexpr int32_t bytes_per_pixel(int32_t depth) {
    return static_cast<int32_t>(static_cast<uint32_t>(depth) + 7) >> 3;
}

// The palette bytes an image chunk carries and a same-depth copy moves: (1 << depth) x 4 for
// every depth of 8 or less (the shift taken modulo 32, as the processor does), else none.
constexpr uint32_t chunk_palette_bytes(int32_t depth) {
    return depth <= 8 ? (1u << (static_cast<uint32_t>(depth) & 31)) * 4 : 0;
}

constexpr PixelBlock pixel_block(int32_t width, int32_t height, int32_t depth) {
    const int64_t row = int64_t{bytes_per_pixel(depth)} * width;
    const int64_t stride = (row + 3) & ~int64_t{3};
    const int64_t pixels = stride * height;
    const int64_t palette = palettised(depth) ? (int64_t{1} << depth) * 4 : 0;
    const int64_t total = pixels + palette;
    PixelBlock b{};
    b.fits = stride >= INT32_MIN && stride <= INT32_MAX && pixels >= 0 && total <= 0xFFFFFFFF;
    b.stride = static_cast<int32_t>(stride);
    b.pixel_bytes = static_cast<uint32_t>(pixels);
    b.palette_bytes = static_cast<uint32_t>(palette);
    b.total = static_cast<uint32_t>(total);
    return b;
}
}  // namespace eng_image
