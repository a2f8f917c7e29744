// The game window on SDL's offscreen video driver (OpenGL through EGL on llvmpipe): frames at
// the window's scale on both presenters, keys through pushed SDL events.
#include "host/render/fb_window.h"

#include <SDL.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "app/connect.h"
#include "host/core/guest_memory.h"
#include "host/devices/key_state.h"
#include "host/devices/usb_pad.h"
#include "host/gpu/frame_sink.h"
#include "host/core/guest_clock.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_exec.h"
#include "host/gpu/nv2a_render.h"
#include "host/gpu/nv2a_state.h"
#include "host/render/fb_frames.h"
#include "host/render/overlay.h"
#include "host/render/settings_ini.h"
#include "tests/support/switches.h"
#include "tests/support/child_process.h"
#include "tests/support/fresh_process.h"
#include "tests/support/guest_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/sdl_drivers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"
#include "tests/support/wait_until.h"

namespace {

constexpr uint32_t kSurface = 0x00200000;

bool window_open() { return fb_window_is_open(); }
bool window_closed() { return !fb_window_is_open(); }

void push_close() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = fb_window_id();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

// The next present that begins after this call: the first one caught may have begun before.
PresentedPicture next_present() {
    PresentedPicture shot;
    for (int i = 0; i < 2; ++i)
        wait_until([&] { return fb_window_capture(&shot, 100); }, kEventLimit, "a present of the game window");
    return shot;
}

class GameWindow : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        switch_set("ZUZAZE_FB_WINDOW", "0");  // present with any value opens the window
        if (GetParam()) switch_set("ZUZAZE_D3D_PRESENT", "1");
        else switch_unset("ZUZAZE_D3D_PRESENT");
        switch_set("ZUZAZE_PRESENT_VSYNC", "0");
        switch_set("ZUZAZE_KEYBOARD", "1");
        switch_set("ZUZAZE_PB_EXEC", "1");
        switch_unset("ZUZAZE_FLIP_PACING");
        // A user's close (reopen) keeps the program going. The display thread reads the
        // configuration, so it is all handed in before the window starts.
        switch_set("ZUZAZE_CLOSE_KEEPS_RUNNING", "");
        nv2a_state_reset();
        dir_ = folder_.path();
        user_folders_point_at(dir_);
        test_guest_window();
        test_guest_clear(kSurface, 5120 * 960);
        fb_window_connect();
        fb_window_start();
        ASSERT_TRUE(wait_until(window_open, kEventLimit, "the game window opening")) << SDL_GetError();
        // The offscreen display is 1024 x 768: the default scale 2 shrinks to 1.
        int w = 0, h = 0;
        wait_until(
            [&] {
                fb_window_client_size(&w, &h);
                return w != 0;
            },
            kEventLimit, "the game window's first look at its size");
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
    }
    void TearDown() override {
        fb_window_running = 0;
        wait_until(window_closed, kEventLimit, "the game window closing");
    }
    // Flips a 640 x 480 surface of the given colour format (5: 32-bit, 3: 5-6-5; 4x
    // anti-aliasing doubles both sides) through the executor and returns the next presented
    // picture.
    PresentedPicture flip(uint32_t format, bool aa = false) {
        const uint32_t bpp = format == 3 ? 2 : 4, w = aa ? 1280 : 640, h = aa ? 960 : 480;
        nv2a_exec_method(0, 0x0200, w << 16);
        nv2a_exec_method(0, 0x0204, h << 16);
        nv2a_exec_method(0, 0x0208, format | (aa ? 2u << 12 : 0));
        nv2a_exec_method(0, 0x020C, w * bpp);
        nv2a_exec_method(0, 0x0210, kSurface);
        nv2a_state().draws++;
        nv2a_choose_presenting_surface();
        nv2a_exec_method(0, 0x0130, 0);
        return next_picture();
    }
    // Posts a surface of any pitch the way the flip does.
    PresentedPicture post(uint32_t pitch) {
        ScanoutFrame f;
        f.address = kSurface;
        f.pitch = pitch;
        fb_sink_set_scanout(f);
        fb_sink_post_frame(f);
        return next_picture();
    }
    // The first present once the window has taken the newest flip: it shows that frame.
    static PresentedPicture next_picture() {
        const uint64_t flip = fb_frames_count();
        wait_until([flip] { return fb_window_frames().last_flip >= flip; }, kEventLimit,
                   "the game window taking flip " + std::to_string(flip));
        PresentedPicture shot;
        wait_until([&] { return fb_window_capture(&shot, 100); }, kEventLimit, "a present of the game window");
        return shot;
    }
    void resize(int w, int h) {
        fb_window_request_size(w, h);
        PresentedPicture shot;
        ASSERT_TRUE(wait_until(
            [&] {
                shot = post(2560);
                return shot.w == w && shot.h == h;
            },
            kEventLimit, "a present at " + std::to_string(w) + " x " + std::to_string(h)));
    }
    // Closes the window as a user would, with the game going on, and opens the next one.
    static void reopen() {
        push_close();
        ASSERT_TRUE(wait_until([] { return window_closed() && !fb_window_running; }, kEventLimit,
                               "the game window closing"));
        fb_window_start();
        ASSERT_TRUE(wait_until(window_open, kEventLimit, "the next game window opening"));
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
    const TempFolder folder_{"fb_window_"};
    std::string dir_;
};

TEST_P(GameWindow, SurfacesOfEverySizeShowBetweenBlackBars) {
    resize(1920, 1080);
    for (uint32_t bpp : {4u, 2u, 8u}) {
        paint(bpp);
        PresentedPicture s = bpp == 2 ? flip(3) : flip(5, bpp == 8);
        ASSERT_EQ(s.w, 1920);
        EXPECT_EQ(at(s, 100, 540), 0u) << bpp;            // left bar
        EXPECT_EQ(at(s, 260, 540), 0xFF0000u) << bpp;     // picture starts at 240
        EXPECT_EQ(at(s, 1650, 540), 0x00FF00u) << bpp;    // and ends at 1680
        EXPECT_EQ(at(s, 1700, 540), 0u) << bpp;           // right bar
    }
    resize(1000, 1000);
    paint(4);
    PresentedPicture s = flip(5);
    EXPECT_EQ(at(s, 500, 100), 0u);          // top bar above 125
    EXPECT_EQ(at(s, 10, 140), 0xFF0000u);
    EXPECT_EQ(at(s, 990, 860), 0x00FF00u);   // picture ends at 875
    EXPECT_EQ(at(s, 500, 900), 0u);
    // A pitch the scan-out cannot show: black rows.
    s = post(1920);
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
    ASSERT_TRUE(wait_until([] { return key_state_get(0x57) == 1; }, kEventLimit, "W reaching the key table"));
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
    ASSERT_TRUE(wait_until([] { return key_state_get(0xA1) == 1; }, kEventLimit, "right Shift reaching the key table"));
    EXPECT_EQ(fb_window_fullscreen(), 0) << "toggled twice";
    EXPECT_EQ(key_state_get(0x0D), 0);
    EXPECT_EQ(key_state_get(0x10), 1);
    EXPECT_EQ(key_state_get(0xA0), 1);
    // Releasing one Shift releases both sides.
    // The window writes the three bytes one after the other on its own thread: wait for all.
    push(SDL_SCANCODE_LSHIFT, false);
    ASSERT_TRUE(wait_until([] { return key_state_get(0x10) + key_state_get(0xA0) + key_state_get(0xA1) == 0; },
                           kEventLimit, "Shift's release reaching the key table"));
    EXPECT_EQ(key_state_get(0x10), 0);
    EXPECT_EQ(key_state_get(0xA0), 0);
    EXPECT_EQ(key_state_get(0xA1), 0);
    // Focus lost to another program clears the table.
    EXPECT_EQ(key_state_get(0x57), 1);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = fb_window_id();
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    wait_until([] { return key_state_get(0x57) == 0; }, kEventLimit, "the lost focus clearing the key table");
}

void push_key(SDL_Scancode sc, uint16_t mod = 0) {
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = fb_window_id();
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
}

bool overlay_open() { return overlay_is_open(); }
bool overlay_closed() { return !overlay_is_open(); }

TEST_P(GameWindow, OverlaysAreDrawnOverThePicture) {
    resize(1280, 720);
    for (uint32_t i = 0; i < 640 * 480; ++i) std::memcpy(guest_ptr(kSurface + i * 4), "\xFF\xFF\xFF\x00", 4);
    flip(5);
    push_key(SDL_SCANCODE_F1);
    ASSERT_TRUE(wait_until(overlay_open, kEventLimit, "the F1 overlay opening"));
    PresentedPicture s = next_present();
    ASSERT_EQ(s.w, 1280);
    auto near = [](uint32_t got, uint32_t want) {
        for (int sh = 0; sh < 24; sh += 8)
            if (std::abs(int((got >> sh) & 0xFF) - int((want >> sh) & 0xFF)) > 2) return false;
        return true;
    };
    // White picture under black at alpha 150: 105 grey. The panel 850 x 660 at 215, 30 has a
    // red border, a dark inside, and the selected first row (top 30 + 70) in red.
    EXPECT_TRUE(near(at(s, 200, 360), 0x696969)) << std::hex << at(s, 200, 360);
    EXPECT_EQ(at(s, 100, 360), 0u) << "the bars stay black";
    EXPECT_TRUE(near(at(s, 216, 31), 0xDC2828)) << std::hex << at(s, 216, 31);
    EXPECT_TRUE(near(at(s, 214, 31), 0x696969));
    EXPECT_TRUE(near(at(s, 240, 60), 0x140C0E)) << std::hex << at(s, 240, 60);
    EXPECT_TRUE(near(at(s, 215 + 17, 30 + 70 + 2), 0xDC2828)) << std::hex << at(s, 232, 102);
    EXPECT_TRUE(near(at(s, 215 + 17, 30 + 120 + 2), 0x301C20)) << "second row";
    EXPECT_TRUE(near(at(s, 215 + 17, 30 + 70 + 7 * 50 + 2), 0x24161A)) << "Hi-res textures dimmed";
    push_key(SDL_SCANCODE_F1);
    ASSERT_TRUE(wait_until(overlay_closed, kEventLimit, "the F1 overlay closing"));
    push_key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(wait_until(overlay_open, kEventLimit, "the quit overlay opening"));
    s = next_present();
    // Quit panel 576 x 259 at 352, 230; NO (chosen) from 352 + 288 - 23 - 172 = 445.
    EXPECT_TRUE(near(at(s, 353, 231), 0xDC2828));
    EXPECT_TRUE(near(at(s, 351, 231), 0x696969));
    EXPECT_TRUE(near(at(s, 447, 230 + 151), 0xDC2828)) << std::hex << at(s, 447, 381);
    EXPECT_TRUE(near(at(s, 640 + 23 + 2, 230 + 151), 0x301C20)) << "YES not chosen";
    push_key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(wait_until(overlay_closed, kEventLimit, "the quit overlay closing"));
}

TEST_P(GameWindow, StretchFromTheOverlayFillsTheClient) {
    resize(1920, 1080);
    paint(4);
    flip(5);
    // The display thread changes the settings while the overlay is open: they are read once it
    // has closed again.
    push_key(SDL_SCANCODE_F1);
    ASSERT_TRUE(wait_until(overlay_open, kEventLimit, "the F1 overlay opening"));
    for (SDL_Scancode k : {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_F1}) push_key(k);
    ASSERT_TRUE(wait_until(overlay_closed, kEventLimit, "the F1 overlay closing"));
    ASSERT_EQ(settings_values().stretch, 1) << "Stretch chosen in the F1 overlay";
    PresentedPicture s = next_picture();
    ASSERT_EQ(s.w, 1920);
    EXPECT_EQ(at(s, 5, 540), 0xFF0000u);
    EXPECT_EQ(at(s, 1915, 540), 0x00FF00u);
    EXPECT_EQ(at(s, 960 - 8, 5), 0xFF0000u);
}

// A capture whose wait runs out while a present is already writing the picture returns only
// after that present: the caller may free the picture as soon as it has it back.
TEST_P(GameWindow, ACaptureThatRunsOutOfTimeIsNotWrittenAfterItReturns) {
    paint(4);
    flip(5);
    int late = 0;
    for (int i = 0; i < 100; ++i) {
        PresentedPicture shot;
        const bool got = fb_window_capture(&shot, 1);
        const size_t pixels = shot.px.size();
        const int w = shot.w;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        late += shot.px.size() != pixels || shot.w != w;
        if (got) {
            EXPECT_EQ(pixels, size_t(shot.w) * size_t(shot.h));
        }
    }
    EXPECT_EQ(late, 0);
}

TEST_P(GameWindow, ClosingKeepsRunningOnlyWhenAsked) {
    reopen();  // the next clear opens the next window
}

// Full screen covers the display; leaving it, by either key, puts the window back at the place
// and size it had.
TEST_P(GameWindow, LeavingFullScreenPutsTheWindowBackWhereItWas) {
    post(2560);  // a frame to present: the window looks at its size at every pass
    int x = 0, y = 0, w = 0, h = 0;
    fb_window_position(&x, &y);
    for (uint16_t leave_mod : {uint16_t{0}, uint16_t{KMOD_LALT}}) {
        SCOPED_TRACE(leave_mod ? "Alt+Enter" : "F11");
        push_key(SDL_SCANCODE_F11);
        ASSERT_TRUE(wait_until([] { return fb_window_fullscreen() == 1; }, kEventLimit, "F11 going full screen"));
        next_present();  // the window has looked at its size since
        fb_window_client_size(&w, &h);
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 768);
        push_key(leave_mod ? SDL_SCANCODE_RETURN : SDL_SCANCODE_F11, leave_mod);
        ASSERT_TRUE(wait_until([] { return fb_window_fullscreen() == 0; }, kEventLimit, "leaving full screen"));
        next_present();
        fb_window_client_size(&w, &h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        int now_x = 0, now_y = 0;
        fb_window_position(&now_x, &now_y);
        EXPECT_EQ(now_x, x);
        EXPECT_EQ(now_y, y);
    }
}

// Every flip counts once, as shown or as passed over (replaced before a pass could show it),
// also those replaced before the first frame a window shows; a new window counts none of the
// frames an earlier one counted. The first window of a process, before any flip: a process of
// its own.
TEST_P(GameWindow, EveryFlipIsCountedOnceAsShownOrPassedOver) {
    if (!in_process_of_its_own()) return;
    ASSERT_EQ(fb_frames_count(), 0u);
    ScanoutFrame f;
    f.address = kSurface;
    f.pitch = 2560;
    fb_sink_set_scanout(f);  // the window presents the surface itself until the first flip
    for (int spacing_ms : {0, 4}) {
        SCOPED_TRACE(spacing_ms);
        const int flips = spacing_ms ? 60 : 2;
        const FbWindowFrames before = fb_window_frames();
        next_present();  // the window's next look at the frames is a refresh away
        for (int i = 0; i < flips; ++i) {
            fb_sink_post_frame(f);
            std::this_thread::sleep_for(std::chrono::milliseconds(spacing_ms));
        }
        const uint64_t last = fb_frames_count();
        const auto counted = [&] {
            const FbWindowFrames now = fb_window_frames();
            return now.shown - before.shown + now.passed_over - before.passed_over;
        };
        ASSERT_TRUE(wait_until([&] { return counted() >= uint64_t(flips); }, kEventLimit,
                               "the game window counting " + std::to_string(flips) + " flips"));
        const FbWindowFrames after = fb_window_frames();
        EXPECT_EQ(counted(), uint64_t(flips))
            << after.shown - before.shown << " shown, " << after.passed_over - before.passed_over << " passed over";
        EXPECT_EQ(after.last_flip, last);
    }
    const FbWindowFrames before = fb_window_frames();
    reopen();
    next_present();
    EXPECT_EQ(fb_window_frames().shown, before.shown) << "the last window's frame counted as new";
    EXPECT_GT(fb_window_frames().redrawn, before.redrawn);
}

INSTANTIATE_TEST_SUITE_P(Presenters, GameWindow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OpenGL" : "Surface"; });

TEST(GameWindowExit, ClosingRunsTheExitHooksAndEndsWithZero) {
    ChildResult r = run_in_child([] {
        switch_set("ZUZAZE_FB_WINDOW", "1");
        switch_unset("ZUZAZE_CLOSE_KEEPS_RUNNING");
        set_exit_hook([](const char* reason) { std::fprintf(stderr, "exit hook: %s\n", reason); });
        fb_window_connect();
        fb_window_start();
        wait_until(window_open, kEventLimit, "the game window opening");
        push_close();
        wait_until([] { return false; }, kEventLimit, "the process ending when its window closed");
    });
    EXPECT_TRUE(r.exited(0)) << r.status << "\n" << r.output;
    EXPECT_NE(r.output.find("[FBWIN] window closed: exiting"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("exit hook: window"), std::string::npos) << r.output;
}

// SDL's video, started with the run, could not come up (no display): each try of the window
// fails, at most one a second however often the title asks, and the log says why once.
TEST(GameWindowStart, AWindowThatCannotBeMadeIsTriedAtMostOnceASecondAndSaidOnce) {
    if (!in_process_of_its_own()) return;
    sdl_drivers_for_the_start("no-such-driver", nullptr);
    switch_set("ZUZAZE_FB_WINDOW", "1");
    LogCapture capture;
    const auto first_try = std::chrono::steady_clock::now();  // the failure comes after it
    fb_window_start();
    ASSERT_TRUE(wait_until([] { return fb_window_failed_opens() == 1 && !fb_window_running; }, kEventLimit,
                           "the failed window giving up"));
    // Within the second after the failure: no new try. A machine so busy that the second has
    // passed since the first try cannot tell, and the call then may try again.
    const bool within_the_second = std::chrono::steady_clock::now() - first_try < std::chrono::milliseconds(900);
    fb_window_start();
    if (within_the_second) {
        EXPECT_FALSE(fb_window_running);
        EXPECT_EQ(fb_window_failed_opens(), 1u);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));  // the second has passed: at least that long
    const unsigned before = fb_window_failed_opens();
    fb_window_start();
    EXPECT_TRUE(wait_until([&] { return fb_window_failed_opens() == before + 1 && !fb_window_running; }, kEventLimit,
                           "the try a second later failing"));
    EXPECT_FALSE(fb_window_is_open());
    const std::string log = capture.texts();
    const std::string line = "[FBWIN] the game window cannot open: SDL video unavailable: ";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "said twice:\n" << log;
}

TEST(GameWindowStart, NoSwitchNoWindow) {
    switch_unset("ZUZAZE_FB_WINDOW");
    fb_window_start();
    EXPECT_FALSE(fb_window_running);
}

}  // namespace

namespace {

TEST(GameWindowTiming, ThePresentCsvStartsWithItsHeaderAndAZeroInterval) {
    const TempFolder folder("present_timing_");
    const std::string path = folder.path() + "/present.csv";
    switch_set("ZUZAZE_FB_WINDOW", "1");
    switch_set("ZUZAZE_D3D_PRESENT", "1");
    switch_set("ZUZAZE_PRESENT_VSYNC", "00");
    switch_set("ZUZAZE_PRESENT_CSV", path.c_str());
    test_guest_window();
    fb_window_connect();
    fb_window_start();
    ASSERT_TRUE(wait_until(window_open, kEventLimit, "the game window opening"));
    fb_set_scanout(kSurface, 2560);  // before the first flip the window reads the surface itself
    next_present();  // two presents: the header, the first row and a second one
    fb_window_running = 0;
    ASSERT_TRUE(wait_until(window_closed, kEventLimit, "the game window closing"));
    std::ifstream in(path);
    std::string header, first, second;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(header, "qpc,interval_ms,upload_ms,submit_ms,present_ms,hresult");
    EXPECT_NE(first.find(",0.0000,"), std::string::npos) << first;
    EXPECT_EQ(first.substr(first.size() - 9), ",00000000") << first;
    EXPECT_FALSE(second.empty());
}

}  // namespace
