// CameraResize: new surfaces of the rectangle's (or the video mode's) size, a view window keeping
// the picture's proportions, and the fall-back to the first-seen size.
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;

constexpr float kWindow = 0.5f;
constexpr GuestVa kRect = 0x00410000;

class CameraResizeTest : public CameraTest {
protected:
    GuestVa camera = 0;
    void SetUp() override {
        CameraTest::SetUp();
        camera = make_title_camera();
    }
    void resize(GuestVa rect, float aspect = 4.0f / 3.0f) {
        call_guest_v(gva::CameraResize, {camera, rect, bits(kWindow), bits(aspect)});
    }
    static void set_rect(GuestVa r, int32_t x, int32_t y, int32_t w, int32_t h) {
        store32(r + kRectX, static_cast<uint32_t>(x));
        store32(r + kRectY, static_cast<uint32_t>(y));
        store32(r + kRectWidth, static_cast<uint32_t>(w));
        store32(r + kRectHeight, static_cast<uint32_t>(h));
    }
    static std::vector<int32_t> rect(GuestVa r) {
        return {load_s32(r + kRectX), load_s32(r + kRectY), load_s32(r + kRectWidth), load_s32(r + kRectHeight)};
    }
    std::pair<uint32_t, uint32_t> buffer(uint32_t field) const {
        const GuestVa s = load32(camera + field);
        return {load32(s + kSurfaceWidth), load32(s + kSurfaceHeight)};
    }
    // The window words and the window the view was given last.
    void expect_window(float x, float y, const char* what) {
        EXPECT_EQ(loadf32(kWindowX), x) << what;
        EXPECT_EQ(loadf32(kWindowY), y) << what;
        ASSERT_FALSE(windows.empty()) << what;
        EXPECT_EQ(windows.back().view, camera) << what;
        EXPECT_EQ(windows.back().x, x) << what;
        EXPECT_EQ(windows.back().y, y) << what;
    }
};

TEST_F(CameraResizeTest, TheWindowKeepsThePictureProportions) {
    const struct {
        int32_t w, h;
        float x, y;
    } cases[] = {
        {640, 448, 0.5f, 0.5f * 448 / 640},  // (0.5, 0.35)
        {480, 480, 0.5f, 0.5f},
        {300, 600, 0.5f * 300 / 600, 0.5f},  // portrait
        {1280, 720, 0.5f, 0.5f * 720 / 1280},
    };
    for (const auto& c : cases) {
        set_rect(kRect, 7, 9, c.w, c.h);
        resize(kRect);
        EXPECT_EQ(buffer(kViewFrameBuffer), (std::pair{uint32_t(c.w), uint32_t(c.h)})) << c.w;
        EXPECT_EQ(buffer(kViewDepthBuffer), (std::pair{uint32_t(c.w), uint32_t(c.h)})) << c.w;
        EXPECT_EQ(rect(kRect), (std::vector<int32_t>{7, 9, c.w, c.h})) << c.w;
        expect_window(c.x, c.y, "rectangle");
    }
    EXPECT_EQ(loadf32(kWindowY), 0.28125f);
    // The surfaces are the only pair the camera holds: the old ones are gone.
    EXPECT_EQ(engine.surfaces.size(), 2u);
    const auto formats = log.calls_of(gva::EngSurfaceCreate);
    EXPECT_EQ(formats[0].arg[3], kFrameFormat);
    EXPECT_EQ(formats[1].arg[3], kDepthFormat);
}

TEST_F(CameraResizeTest, WithoutARectangleTheFrameBufferSizeServes) {
    store32(camera + kViewFrameBuffer, engine.make_surface(640, 448));
    resize(0);
    EXPECT_EQ(rect(kDefaultRect), (std::vector<int32_t>{0, 0, 640, 448}));
    expect_window(0.5f, 0.35f, "default");
    // Again on the unchanged camera: the same size and window.
    log.clear();
    resize(0);
    EXPECT_EQ(buffer(kViewFrameBuffer), (std::pair{640u, 448u}));
    expect_window(0.5f, 0.35f, "again");
    ASSERT_EQ(log.count(gva::EngSurfaceCreate), 2u);
    EXPECT_EQ(windows.size(), 2u);
}

TEST_F(CameraResizeTest, TheVideoModeFlagTakesTheModeSize) {
    video.flags = 1;
    video.width = 1280;
    video.height = 720;
    set_rect(kRect, 3, 4, 100, 100);
    resize(kRect, 16.0f / 9.0f);
    EXPECT_EQ(rect(kRect), (std::vector<int32_t>{0, 0, 1280, 720}));
    EXPECT_EQ(buffer(kViewFrameBuffer), (std::pair{1280u, 720u}));
    // y is the window over the aspect, whatever the surfaces.
    expect_window(0.5f, 0.5f / (16.0f / 9.0f), "mode");
    EXPECT_EQ(log.calls_of(gva::EngGetVideoModeInfo)[0].arg[1], static_cast<uint32_t>(video.index));

    // A query the driver refuses counts as flags 0: the rectangle as given.
    video.refuse = true;
    set_rect(kRect, 3, 4, 200, 100);
    resize(kRect, 16.0f / 9.0f);
    EXPECT_EQ(rect(kRect), (std::vector<int32_t>{3, 4, 200, 100}));
    expect_window(0.5f, 0.25f, "refused");
}

TEST_F(CameraResizeTest, AnEmptyRectangleLeavesTheCameraAlone) {
    const GuestVa frame = load32(camera + kViewFrameBuffer), depth = load32(camera + kViewDepthBuffer);
    for (const auto& [w, h] : {std::pair{0, 480}, std::pair{640, 0}, std::pair{-5, 480}, std::pair{640, -1}}) {
        log.clear();
        set_rect(kRect, 0, 0, w, h);
        resize(kRect);
        EXPECT_EQ(load32(camera + kViewFrameBuffer), frame);
        EXPECT_EQ(load32(camera + kViewDepthBuffer), depth);
        EXPECT_EQ(log.count(gva::EngSurfaceCreate) + log.count(gva::EngSurfaceDestroy), 0u);
        EXPECT_TRUE(windows.empty());
    }
    // No camera: nothing at all.
    log.clear();
    call_guest_v(gva::CameraResize, {0, kRect, bits(kWindow), bits(1.0f)});
    EXPECT_TRUE(log.calls().empty());
}

TEST_F(CameraResizeTest, SurfacesThatCannotBeMadeFallBackToTheFirstSeenSize) {
    // The first call takes the frame buffer's size once.
    set_rect(kRect, 0, 0, 800, 600);
    resize(kRect);
    EXPECT_EQ(rect(kFirstRect), (std::vector<int32_t>{0, 0, 640, 480}));
    expect_window(0.5f, 0.375f, "800 x 600");
    set_rect(kRect, 0, 0, 1024, 512);
    resize(kRect);
    EXPECT_EQ(rect(kFirstRect), (std::vector<int32_t>{0, 0, 640, 480}));

    // A depth buffer that cannot be made: the frame buffer made is destroyed again, and both are
    // made at the first-seen size; the window stays as it was.
    engine.surface_ok = [](uint32_t w, uint32_t, uint32_t format) { return !(w == 2048 && format == kDepthFormat); };
    windows.clear();
    log.clear();
    set_rect(kRect, 5, 6, 2048, 1024);
    resize(kRect);
    EXPECT_EQ(rect(kRect), (std::vector<int32_t>{5, 6, 640, 480}));
    EXPECT_EQ(buffer(kViewFrameBuffer), (std::pair{640u, 480u}));
    EXPECT_EQ(buffer(kViewDepthBuffer), (std::pair{640u, 480u}));
    EXPECT_EQ(engine.surfaces.size(), 2u);
    EXPECT_EQ(log.count(gva::EngSurfaceCreate), 4u);
    EXPECT_TRUE(windows.empty());
    EXPECT_EQ(loadf32(kWindowX), 0.5f);
    EXPECT_EQ(loadf32(kWindowY), 0.25f);

    // Without a rectangle the default one takes the first-seen size.
    engine.surface_ok = [](uint32_t w, uint32_t, uint32_t) { return w != 900; };
    store32(camera + kViewFrameBuffer, engine.make_surface(900, 300));
    resize(0);
    EXPECT_EQ(rect(kDefaultRect), (std::vector<int32_t>{0, 0, 640, 480}));
    EXPECT_EQ(buffer(kViewFrameBuffer), (std::pair{640u, 480u}));
}
}  // namespace
