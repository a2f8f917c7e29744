// The picture: the scene's push buffer drawn by the OpenGL back end and shown in the game
// window matches the software rasteriser's picture of the same frames, and both show what the
// scene drew: the clear, the Gouraud triangle in front of the DXT1 one, the swizzled texture
// blended over the clear colour. The pictures of a failed comparison are kept beside the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/integration/first_light_fixture.h"

namespace fs = std::filesystem;

namespace {

// Channels may differ by this much where both renderers cover a pixel (filtering and
// interpolation round differently), and this share of pixels may differ more (triangle edges:
// the two rasterisers' fill rules and sub-pixel precision are not the same).
constexpr int kChannelTolerance = 8;
constexpr double kEdgeShare = 0.01;

int channel_gap(uint32_t a, uint32_t b) {
    int gap = 0;
    for (int s = 0; s < 24; s += 8) gap = std::max(gap, std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)));
    return gap;
}

uint32_t at(const FirstLightPicture& p, int x, int y) { return p.px[size_t(y) * p.w + x]; }
int channel_sum(uint32_t c) { return int(c >> 16 & 0xFF) + int(c >> 8 & 0xFF) + int(c & 0xFF); }
int count_near(const FirstLightPicture& p, uint32_t c) {
    int n = 0;
    for (uint32_t v : p.px) n += channel_gap(v, c) <= kChannelTolerance;
    return n;
}

struct PictureRun {
    TempFolder folder;
    std::string dir;
    FirstLightPicture last;
};

PictureRun run(const char* name, const std::vector<std::pair<std::string, std::string>>& env) {
    PictureRun r{first_light_temp_folder(), {}, {}};
    r.dir = r.folder.path();
    const ChildResult c = first_light_boot(r.dir, FirstLightScene::kPicture, env);
    EXPECT_TRUE(c.exited(0)) << name << "\n" << c.output;
    EXPECT_EQ(c.output.find("refused"), std::string::npos) << name << "\n" << c.output;
    r.last = first_light_picture(r.dir + "/last_frame.bmp");
    return r;
}

// Where the scene's shapes are: the clear, the Gouraud triangle alone, the Gouraud triangle
// over the DXT1 one, the DXT1 triangle alone.
void expect_scene(const FirstLightPicture& p, const char* name) {
    ASSERT_EQ(p.w, 640) << name;
    ASSERT_EQ(p.h, 480) << name;
    EXPECT_LE(channel_gap(at(p, 20, 20), kClearColour & 0xFFFFFF), 1) << name << ": the clear colour";
    // Gouraud colours from pure red, green and blue corners add up to one full channel.
    EXPECT_NEAR(channel_sum(at(p, 246, 200)), 255, 8) << name;
    EXPECT_NEAR(channel_sum(at(p, 330, 150)), 255, 8) << name << ": the nearer triangle hides the DXT1 one";
    EXPECT_GT(channel_gap(at(p, 500, 180), kClearColour & 0xFFFFFF), 16) << name << ": the DXT1 triangle";
    // The swizzled texture's opaque orange squares, and its half-transparent teal ones blended
    // over the clear colour.
    EXPECT_GT(count_near(p, 0xF08020), 2000) << name;
    EXPECT_GT(count_near(p, 0x10A070), 2000) << name;
}

}  // namespace

TEST(FirstLightPicture, TheWindowShowsTheSoftwareRasterisersPictureOfTheSameFrames) {
    const PictureRun gl = run("OpenGL", {});
    const PictureRun soft = run("software", {{"ZUZAZE_D3D11", "0"}});
    expect_scene(gl.last, "OpenGL");
    expect_scene(soft.last, "software");
    if (gl.last.px.size() == soft.last.px.size() && !gl.last.px.empty()) {
        size_t differ = 0;
        for (size_t i = 0; i < gl.last.px.size(); ++i) differ += channel_gap(gl.last.px[i], soft.last.px[i]) > kChannelTolerance;
        EXPECT_LE(double(differ), kEdgeShare * double(gl.last.px.size())) << differ << " pixels differ";
    }
    for (const PictureRun* r : {&gl, &soft}) {
        if (HasFailure()) {
            const std::string stem = r == &gl ? "first_light_opengl_" : "first_light_software_";
            for (const char* f : {"first_frame.bmp", "last_frame.bmp"})
                if (fs::exists(r->dir + "/" + f))
                    fs::copy_file(r->dir + "/" + f, stem + f, fs::copy_options::overwrite_existing);
        }
    }
}
