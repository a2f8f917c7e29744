#pragma once
// Movie files for the tests, encoded here with FFmpeg's own libraries: each picture carries its
// index in eight horizontal bands (band b white when bit b is set), which every codec keeps.
#include <cstdint>
#include <string>

namespace movie_test {

enum class MovieKind { WmvAsf, MjpegAvi };

struct MovieShape {
    MovieKind kind = MovieKind::MjpegAvi;
    uint32_t width = 640, height = 480;
    int fps = 25;
    int frames = 25;
    // Paints picture `index` into a luma plane (`pitch` bytes a row); null: the index bands.
    void (*paint)(int index, uint8_t* luma, int pitch, uint32_t width, uint32_t height) = nullptr;
};

// Writes the movie; false (with the reason on stderr) when FFmpeg cannot.
bool write_movie(const std::string& path, const MovieShape& shape);

// The index that a 0xAARRGGBB picture of `width` x `height` carries in its bands.
int band_index(const uint32_t* pixels, uint32_t width, uint32_t height);

}  // namespace movie_test
