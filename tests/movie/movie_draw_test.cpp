// The movie reader's draw through the device: texel i on pixel i.
#include "tests/movie/movie_fixture.h"

namespace {

using namespace movie;

// Every texel distinct in its low bits: x in blue, y in green, the high bits in red.
uint32_t code_of(uint32_t x, uint32_t y) { return 0xFF000000u | ((x >> 8) | (y >> 8) << 4) << 16 | (y & 255) << 8 | (x & 255); }

TEST_F(MovieDeviceTest, MovieQuadShowsEachTexelOnItsPixel) {
    // A 640 x 480 movie in its 1024 x 512 texture, drawn as the movie reader draws it.
    std::vector<uint32_t> texels(1024 * 512, 0xFFFF00FFu);  // the padding shows as magenta
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) texels[y * 1024 + x] = code_of(x, y);
    D3D8Texture* t = texture32(1024, 512, texels);
    clear(0xFF000000u);
    draw_movie_quad(t, 640.0f / 1024.0f, 480.0f / 512.0f);
    present();
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(sync_interval, 1u);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x)
            if (pixel(x, y) != code_of(x, y) && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " " << std::hex << pixel(x, y);
    EXPECT_EQ(wrong, 0u);
    texture_table(t)->base.Release(t);
}

}  // namespace
