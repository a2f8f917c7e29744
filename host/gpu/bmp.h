#pragma once
// Uncompressed BMP files for the framebuffer, texture and draw dumps.
#include <cstdint>
#include <vector>

// A 54-byte header and the rows bottom-up, each padded with zero bytes to a multiple of 4.
// `top_down` holds width x height pixels, row 0 at the top, as 0xRRGGBB words (higher bits
// ignored). Empty for a zero or oversized (above 16384) dimension.
std::vector<uint8_t> bmp_encode_24(uint32_t width, uint32_t height, const uint32_t* top_down);

// A 54-byte header with a negative height (rows run top-down) and 32 bits per pixel, then the
// rows as they stand: each ARGB word's bytes are the file's B, G, R, A. Empty for a zero or
// oversized (above 16384) dimension.
std::vector<uint8_t> bmp_encode_32_top_down(uint32_t width, uint32_t height, const uint32_t* rows);

// Writes the bytes to `path`; false (and nothing left half-written under that name) on failure.
bool bmp_write_file(const char* path, const std::vector<uint8_t>& bytes);
