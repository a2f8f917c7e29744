// The gamma pass: the sink receives the picture looked up through the ramp, the back buffer
// keeps the application's own pixels, and an identity ramp does nothing.
#include "tests/movie/movie_fixture.h"

#include "host/movie/d3d8_modules.h"
#include "host/platform/gfx_movie.h"

namespace {

using namespace movie;

struct Ramp {
    uint16_t e[3][256];
};

Ramp identity() {
    Ramp r;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) r.e[c][i] = static_cast<uint16_t>(i * 257);
    return r;
}

class GammaTest : public MovieDeviceTest {
protected:
    std::vector<uint32_t> back_buffer() {
        std::vector<uint32_t> px(640 * 480);
        gfx::read_texture_bgra(d3d8_state().back_buffer->texture, px.data());
        return px;
    }
};

TEST_F(GammaTest, IdentityRampsLeaveThePictureAlone) {
    Ramp got{};
    ASSERT_EQ(dev->table->GetGammaRamp(dev, &got), S_OK);  // before any set: the identity
    const Ramp id = identity();
    EXPECT_EQ(std::memcmp(&got, &id, sizeof id), 0);
    ASSERT_EQ(dev->table->SetGammaRamp(dev, 0, &id), S_OK);
    EXPECT_EQ(gamma_apply(), 1);
    clear(0xFF804020u);
    present();
    EXPECT_EQ(pixel(320, 240), 0xFF804020u);
}

TEST_F(GammaTest, PresentHandsOnTheRampedPictureAndKeepsTheBackBuffer) {
    // Red entry i gives i ^ 0x55; green is the identity; blue inverts.
    Ramp r = identity();
    for (int i = 0; i < 256; ++i) {
        r.e[0][i] = static_cast<uint16_t>((i ^ 0x55) * 257);
        r.e[2][i] = static_cast<uint16_t>((255 - i) * 257);
    }
    ASSERT_EQ(dev->table->SetGammaRamp(dev, 0, &r), S_OK);
    clear(0xFF804020u);  // red 0x80: 128/255 * 255 + 0.5 looks up entry 128
    present();
    EXPECT_EQ(pixel(0, 0), 0xFF000000u | (0x80 ^ 0x55) << 16 | 0x40 << 8 | (255 - 0x20));
    EXPECT_EQ(pixel(639, 479), pixel(0, 0));
    EXPECT_EQ(back_buffer()[640 * 240 + 320], 0xFF804020u);  // the application's pixels are back
    // The pass runs at every present, on what the application drew since.
    clear(0xFF000000u);
    present();
    EXPECT_EQ(pixel(10, 10), 0xFF550000u | 0xFF);
}

TEST_F(GammaTest, ARampDifferingOnlyInItsLastBlueEntryRunsThePass) {
    Ramp r = identity();
    r.e[2][255] = 0;
    ASSERT_EQ(dev->table->SetGammaRamp(dev, 0, &r), S_OK);
    clear(0xFF0000FFu);
    present();
    EXPECT_EQ(pixel(5, 5), 0xFF000000u);
    clear(0xFF0000FEu);
    present();
    EXPECT_EQ(pixel(5, 5), 0xFF0000FEu);
    // Back to the identity: the pass stops.
    const Ramp id = identity();
    dev->table->SetGammaRamp(dev, 0, &id);
    EXPECT_EQ(gamma_apply(), 1);
}

TEST_F(GammaTest, DrawsAfterThePassFindTheDevicesOwnBindings) {
    // A small viewport and a texture bound before the present stay in force after it.
    Ramp r = identity();
    r.e[0][0] = 65535;
    ASSERT_EQ(dev->table->SetGammaRamp(dev, 0, &r), S_OK);
    D3D8Texture* t = texture32(2, 2, std::vector<uint32_t>(4, 0xFF00FF00u));
    dev->table->SetTexture(dev, 0, t);
    const D3D8Viewport half = {0, 0, 320, 480, 0.0f, 1.0f};
    dev->table->SetViewport(dev, &half);
    clear(0xFF000000u);
    present();
    EXPECT_EQ(pixel(600, 10), 0xFFFF0000u);  // red 0 looks up full red
    dev->table->SetTextureStageState(dev, 0, 1, 2);
    dev->table->SetTextureStageState(dev, 0, 2, 2);
    dev->table->SetTextureStageState(dev, 1, 1, 1);
    dev->table->SetRenderState(dev, 137, 0);
    dev->table->SetRenderState(dev, 7, 0);
    dev->table->SetVertexShader(dev, 0x104);
    const float quad[4][6] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {639.5f, -0.5f, 0, 1, 1, 0}, {-0.5f, 479.5f, 0, 1, 0, 1},
                              {639.5f, 479.5f, 0, 1, 1, 1}};
    ASSERT_EQ(dev->table->DrawPrimitiveUP(dev, 5, 2, quad, 24), S_OK);
    const auto after = back_buffer();
    EXPECT_EQ(after[640 * 240 + 100], 0xFF00FF00u);  // drawn with the stage's texture
    EXPECT_EQ(after[640 * 240 + 600], 0xFF000000u);  // outside the viewport
    dev->table->SetTexture(dev, 0, nullptr);
    texture_table(t)->base.Release(t);
}

}  // namespace
