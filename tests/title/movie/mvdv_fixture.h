#pragma once
// The movie codec's tests: a writer of 'MVDV' frames (key and delta frames of any size, up to
// 512 codebook entries with the high-bit plane, change maps), a plain LZRW1-A encoder written
// from the published algorithm (independent of the title's compressor), and a fixture with a
// codec at a test address, its vtable slots that the title calls placed, the conversion
// constants and the clamp table's pointer set.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/movie/movie_fixture.h"

struct MvdvFrame {
    bool key = true;
    uint32_t width = 0, height = 0;
    std::vector<std::array<uint8_t, 12>> codebook;  // four pixels Y, U, V: lower row, then upper
    std::vector<uint32_t> indices;                  // one per coded block, in block order
    std::vector<uint8_t> change_map;                // delta frames: (width + 31) / 32 bytes a band
};

// The frame as the codec's work buffer holds it once unpacked.
std::string unpacked_frame(const MvdvFrame& f);
// LZRW1-A of the bytes, compressed (method 0) as the published algorithm packs them.
std::string lzrw1a_pack(const std::string& bytes);
// The stored form (method 1).
std::string lzrw1a_stored(const std::string& bytes);
// A change map marking the given macroblocks (band, column) of a picture.
std::vector<uint8_t> change_map(uint32_t width, uint32_t height, const std::vector<std::pair<uint32_t, uint32_t>>& marked);

// A movie list of `pictures` key frames of one codebook entry each: picture i paints every pixel
// B = G = R = i + 1 under the unit weights. Each is stored or packed, with `sound_bytes` bytes of
// sound beside it in its 'rec ' list (none for 0).
std::vector<AviElement> solid_pictures(uint32_t pictures, uint32_t width, uint32_t height, uint32_t sound_bytes,
                                       bool packed);

// Conversion constants: weights 1 with offset and half-weight 0 (exact), or BT.601 (c = 128).
struct ColourConstants {
    float v_from_b, v_from_g, u_from_g, u_from_r, y_from_b, y_from_g, y_from_r, b_from_u, g_from_v, g_from_u, r_from_v,
        offset, half;
};
inline constexpr ColourConstants kUnitWeights{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
inline constexpr ColourConstants kBt601{0.081312f, 0.418688f, 0.331264f, -0.168736f, 0.114f, 0.587f, 0.299f,
                                        1.772f,    0.714136f, 0.344136f, 1.402f,     128.0f, 0.5f};
// B, G, R of one pixel by the title's formulas in double precision, clamped.
std::array<uint8_t, 3> yuv_to_bgr_reference(uint8_t y, uint8_t u, uint8_t v, const ColourConstants& k);

class MvdvTest : public MovieTest {
protected:
    static constexpr GuestVa kCodec = kPlayer + 0x170, kIn = 0x00700000, kOut = 0x00700100, kRecord = 0x00700200,
                             kChunk = 0x00710000, kDest = 0x00800000;

    void SetUp() override;
    void set_constants(const ColourConstants& k);
    // Formats: the 'MVDV' input of a picture size, an output of a form, bits and height.
    void input_format(uint32_t width, int32_t height, uint32_t bits = 24, uint32_t compression = 0x5644564D);
    void output_format(uint32_t compression, uint32_t bits, uint32_t width, int32_t height,
                       std::array<uint32_t, 3> masks = {0, 0, 0});
    // The title data the player reads (its open mode, 1.0, the step threshold 0.1 s, the skip-time
    // byte clear), its file-function table cleared, and the path "m.avi" at `path`.
    void player_data(GuestVa path);
    // Begins the codec on kIn and kOut through its vtable.
    uint32_t begin();
    // Decodes a chunk of bytes at kChunk (biSizeImage its size, or size_image when not 0) into
    // kDest through the vtable's decompress slot.
    uint32_t decode(const std::string& chunk, uint32_t size_image = 0);
};
