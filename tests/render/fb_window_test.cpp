// The game window on SDL's offscreen video driver (OpenGL through EGL on llvmpipe): frames at
// the window's scale on both presenters, keys through pushed SDL events.
#include "host/render/fb_window.h"

#include <SDL.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "host/core/guest_memory.h"
#include "host/devices/key_state.h"
#include "host/devices/usb_pad.h"
#include "host/gpu/frame_sink.h"
#include "host/render/fb_frames.h"
#include "tests/support/guest_window.h"

namespace {

constexpr uint32_t kSurface = 0x00200000;

template <typename F>
bool wait_for(F done, int ms = 5000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class GameWindow : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ZUZAZE_FB_WINDOW", "0", 1);  // present with any value opens the window
        if (GetParam()) setenv("ZUZAZE_D3D_PRESENT", "1", 1);
        else unsetenv("ZUZAZE_D3D_PRESENT");
        setenv("ZUZAZE_PRESENT_VSYNC", "0", 1);
        setenv("ZUZAZE_KEYBOARD", "1", 1);
        char tmpl[] = "/tmp/fb_window_XXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("LOCALAPPDATA", dir_.c_str(), 1);
        test_guest_window();
        test_guest_clear(kSurface, 5120 * 960);
        fb_window_connect();
        fb_window_start();
        ASSERT_TRUE(wait_for([] { return fb_window_is_open(); })) << SDL_GetError();
    }
    void TearDown() override {
        fb_window_running = 0;
        wait_for([] { return !fb_window_is_open(); });
        std::filesystem::remove_all(dir_);
    }
    // Flips the surface through the frame sink and returns the next presented picture.
    PresentedPicture flip(uint32_t pitch, uint32_t line_step = 1) {
        ScanoutFrame f;
        f.address = kSurface;
        f.pitch = pitch;
        f.line_step = line_step;
        fb_sink_set_scanout(f);
        fb_sink_post_frame(f);
        PresentedPicture shot;
        fb_window_capture(&shot, 1000);  // one present may still show the previous frame
        fb_window_capture(&shot, 1000);
        return shot;
    }
    void resize(int w, int h) {
        fb_window_request_size(w, h);
        PresentedPicture shot;
        ASSERT_TRUE(wait_for([&] {
            shot = flip(2560);
            return shot.w == w && shot.h == h;
        }));
    }
    // Left half red, right half green, in the surface's own layout.
    void paint(uint32_t bpp) {
        for (uint32_t y = 0; y < 960; ++y)
            for (uint32_t x = 0; x < 640; ++x) {
                uint8_t* p = guest_ptr(kSurface + y * 640 * bpp + x * bpp);
                const bool left = x < 320;
                if (bpp == 2) {
                    const uint16_t v = left ? 0xF800 : 0x07E0;
                    std::memcpy(p, &v, 2);
                } else {
                    const uint32_t v = left ? 0xFF0000 : 0x00FF00;
                    std::memcpy(p, &v, 4);
                }
            }
    }
    static uint32_t at(const PresentedPicture& s, int x, int y) { return s.px[size_t(y) * s.w + x] & 0xFFFFFF; }
    std::string dir_;
};

TEST_P(GameWindow, SurfacesOfEverySizeShowBetweenBlackBars) {
    resize(1920, 1080);
    for (uint32_t bpp : {4u, 2u, 8u}) {
        paint(bpp);
        PresentedPicture s = flip(640 * bpp, bpp == 8 ? 2 : 1);
        ASSERT_EQ(s.w, 1920);
        EXPECT_EQ(at(s, 100, 540), 0u) << bpp;            // left bar
        EXPECT_EQ(at(s, 260, 540), 0xFF0000u) << bpp;     // picture starts at 240
        EXPECT_EQ(at(s, 1650, 540), 0x00FF00u) << bpp;    // and ends at 1680
        EXPECT_EQ(at(s, 1700, 540), 0u) << bpp;           // right bar
    }
    resize(1000, 1000);
    paint(4);
    PresentedPicture s = flip(2560);
    EXPECT_EQ(at(s, 500, 100), 0u);          // top bar above 125
    EXPECT_EQ(at(s, 10, 140), 0xFF0000u);
    EXPECT_EQ(at(s, 990, 860), 0x00FF00u);   // picture ends at 875
    EXPECT_EQ(at(s, 500, 900), 0u);
    // A pitch the scan-out cannot show: black rows.
    s = flip(1920);
    EXPECT_EQ(at(s, 10, 140), 0u);
}

TEST_P(GameWindow, KeysReachTheTableAndThePad) {
    auto push = [](SDL_Scancode sc, bool down, bool repeat = false, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = fb_window_id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    };
    push(SDL_SCANCODE_W, true);
    ASSERT_TRUE(wait_for([] { return key_state_get(0x57) == 1; }));
    uint8_t report[20] = {};
    ASSERT_EQ(usb_pad_report(0, report, sizeof report), 20);
    EXPECT_EQ(int16_t(report[14] | report[15] << 8), 32767);
    // F11 held: one toggle.
    push(SDL_SCANCODE_F11, true);
    for (int i = 0; i < 3; ++i) push(SDL_SCANCODE_F11, true, true);
    push(SDL_SCANCODE_F11, false);
    // Alt+Enter held: one more toggle, and Return never reaches the table.
    push(SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
    push(SDL_SCANCODE_RETURN, true, true, KMOD_LALT);
    push(SDL_SCANCODE_LSHIFT, true);
    push(SDL_SCANCODE_RSHIFT, true);
    ASSERT_TRUE(wait_for([] { return key_state_get(0xA1) == 1; }));
    EXPECT_EQ(fb_window_fullscreen(), 0) << "toggled twice";
    EXPECT_EQ(key_state_get(0x0D), 0);
    EXPECT_EQ(key_state_get(0x10), 1);
    EXPECT_EQ(key_state_get(0xA0), 1);
    // Releasing one Shift releases both sides.
    push(SDL_SCANCODE_LSHIFT, false);
    ASSERT_TRUE(wait_for([] { return key_state_get(0x10) == 0; }));
    EXPECT_EQ(key_state_get(0xA0), 0);
    EXPECT_EQ(key_state_get(0xA1), 0);
    // Focus lost to another program clears the table.
    EXPECT_EQ(key_state_get(0x57), 1);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = fb_window_id();
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    EXPECT_TRUE(wait_for([] { return key_state_get(0x57) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Presenters, GameWindow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OpenGL" : "Surface"; });

}  // namespace
