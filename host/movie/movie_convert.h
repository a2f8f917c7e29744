#pragma once
// The reader's conversions of one decoded picture into the frame buffer: 0xAARRGGBB pixels,
// top row first, alpha always 0xFF. Each reads only within `length` bytes of its source and
// stops at the last row the source holds completely; rows it does not reach keep their content.
#include <cstddef>
#include <cstdint>

namespace movie {

// One pixel from luma and chroma (integer BT.601, studio swing), channels clamped to 0..255.
uint32_t movie_yuv_pixel(int y, int u, int v);

// Packed 32-bit B, G, R, X rows `pitch` bytes apart; `bottom_up` takes the last row first.
void movie_convert_rgb32(const uint8_t* src, size_t length, uint32_t pitch, uint32_t width, uint32_t height,
                         bool bottom_up, uint32_t* frame);
// A luma plane of `height` rows then the interleaved U, V plane of one pair per 2 x 2 pixels,
// both `pitch` bytes a row.
void movie_convert_nv12(const uint8_t* src, size_t length, uint32_t pitch, uint32_t width, uint32_t height,
                        uint32_t* frame);
// Rows of groups Y0, U, Y1, V per pair of pixels; with an odd width the last pair's second
// pixel lies outside the frame and is not written.
void movie_convert_yuy2(const uint8_t* src, size_t length, uint32_t pitch, uint32_t width, uint32_t height,
                        uint32_t* frame);

}  // namespace movie
