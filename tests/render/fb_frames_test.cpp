#include "host/render/fb_frames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/frame_sink.h"
#include "host/gpu/nv2a_reg_blocks.h"
#include "tests/support/switches.h"
#include "tests/support/guest_window.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

constexpr uint32_t kSurface = 0x00200000;

std::vector<uint32_t> convert(uint32_t va, uint32_t pitch, uint32_t step = 1, uint32_t pixel_bytes = 0) {
    std::vector<uint32_t> out(kScanPixels, 0xDEADBEEF);
    fb_convert_surface(va, pitch, step, out.data(), pixel_bytes);
    return out;
}

class FbFrames : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        test_guest_clear(kSurface, 640 * 8 * 960);
        fb_frames_reset();
    }
    void TearDown() override { fb_window_running = 0; }
    template <typename T>
    void put(uint32_t va, T v) { std::memcpy(guest_ptr(va), &v, sizeof v); }
};

TEST_F(FbFrames, EachSurfaceSizeConvertsAsTheScanOutShowsIt) {
    // 32-bit: words unchanged, bits 24-31 included.
    put<uint32_t>(kSurface + 3 * 2560 + 5 * 4, 0x80123456);
    EXPECT_EQ(convert(kSurface, 2560)[3 * 640 + 5], 0x80123456u);
    // 5-6-5 by exact division: 1/31 -> 8, 2/63 -> 8, full -> 255.
    put<uint16_t>(kSurface + 2 * 1280 + 7 * 2, 0x0841);
    put<uint16_t>(kSurface + 2 * 1280 + 8 * 2, 0xF800);
    put<uint16_t>(kSurface + 2 * 1280 + 9 * 2, 0x07E0);
    auto p565 = convert(kSurface, 1280);
    EXPECT_EQ(p565[2 * 640 + 7], 0x080808u);
    EXPECT_EQ(p565[2 * 640 + 8], 0xFF0000u);
    EXPECT_EQ(p565[2 * 640 + 9], 0x00FF00u);
    // 8 bytes: every second word of every line_step-th row.
    put<uint32_t>(kSurface + 2 * 5120 + 2 * 8, 0x00ABCDEF);
    put<uint32_t>(kSurface + 1 * 5120 + 2 * 8, 0x00111111);
    EXPECT_EQ(convert(kSurface, 5120, 2)[1 * 640 + 2], 0x00ABCDEFu);
    EXPECT_EQ(convert(kSurface, 5120, 1)[1 * 640 + 2], 0x00111111u);
}

// The flip says how wide a pixel is, so an anti-aliased 5-6-5 surface (pitch 2560, twice the
// screen's width) is not taken for a 32-bit one.
TEST_F(FbFrames, ThePixelSizeOfTheFlipPicksTheLayout) {
    put<uint16_t>(kSurface + 2 * 2560 + 6 * 2, 0xF800);  // row 1 at line step 2, pixel 3
    put<uint16_t>(kSurface + 2 * 2560 + 7 * 2, 0x07E0);
    const auto aa565 = convert(kSurface, 2560, 2, 2);
    EXPECT_EQ(aa565[1 * 640 + 3], 0xFF0000u);
    EXPECT_EQ(aa565[1 * 640 + 4], 0u);
    // With 4-byte pixels the same pitch is a plain 32-bit surface, as the pitch alone says.
    put<uint32_t>(kSurface + 1 * 2560 + 5 * 4, 0x00123456);
    EXPECT_EQ(convert(kSurface, 2560, 2, 4)[1 * 640 + 5], 0x00123456u);
    EXPECT_EQ(convert(kSurface, 2560, 2, 0)[1 * 640 + 5], 0x00123456u);
    // An anti-aliased 32-bit surface reads the same either way.
    put<uint32_t>(kSurface + 2 * 5120 + 2 * 8, 0x00ABCDEF);
    EXPECT_EQ(convert(kSurface, 5120, 2, 4)[1 * 640 + 2], 0x00ABCDEFu);
    // A pixel size with no layout is black.
    EXPECT_EQ(convert(kSurface, 2560, 1, 3)[1 * 640 + 5], 0u);
    // The frame sink hands the flip's pixel size on; the display mode alone forgets it.
    ScanoutFrame f;
    f.address = kSurface;
    f.pitch = 2560;
    f.bytes_per_pixel = 2;
    fb_sink_set_scanout(f);
    EXPECT_EQ(fb_scanout().pixel_bytes, 2u);
    fb_set_scanout(kSurface, 2560);
    EXPECT_EQ(fb_scanout().pixel_bytes, 0u);
}

TEST_F(FbFrames, SurfacesThatCannotBeShownAreBlackRows) {
    std::memset(guest_ptr(kSurface), 0xFF, 640 * 4 * 480);
    for (uint32_t pitch : {1u, 639u, 640u, 1279u, 1920u, 3200u, 4480u}) {
        auto out = convert(kSurface, pitch);
        EXPECT_EQ(out[0], 0u) << pitch;
        EXPECT_EQ(out[kScanPixels - 1], 0u) << pitch;
    }
    // The rows past the end of guest RAM read as black; the rows inside are shown.
    const uint32_t near_end = 0x04000000 - 2560 * 10;
    std::memset(guest_ptr(near_end), 0xFF, 2560 * 10);
    auto out = convert(near_end, 2560);
    EXPECT_EQ(out[9 * 640], 0xFFFFFFFFu);
    EXPECT_EQ(out[10 * 640], 0u);
    // An address whose rows wrap past 4 GB never reads guest memory.
    EXPECT_EQ(convert(0xFFFFF000, 2560)[479 * 640], 0u);
}

TEST_F(FbFrames, FlipsAlternateTheBuffersOnlyWhileTheWindowRuns) {
    std::vector<uint32_t> display(kScanPixels);
    fb_window_post_frame(kSurface, 2560);
    EXPECT_EQ(fb_frames_newest(), -1) << "no window";
    EXPECT_FALSE(fb_frames_copy_newest(display.data()));
    fb_window_running = 1;
    ScanoutFrame f;
    f.address = kSurface;
    f.pitch = 2560;
    for (int want : {0, 1, 0}) {
        put<uint32_t>(kSurface, 0x100u + want);
        fb_sink_set_scanout(f);
        fb_sink_post_frame(f);
        EXPECT_EQ(fb_frames_newest(), want);
        ASSERT_TRUE(fb_frames_copy_newest(display.data()));
        EXPECT_EQ(display[0], 0x100u + want);
    }
    fb_window_post_frame(0, 2560);
    fb_window_post_frame(kSurface, 0);
    EXPECT_EQ(fb_frames_newest(), 0);
}

// Each hand-over is numbered and wakes a window waiting for a frame newer than the one it shows;
// the flip never waits for the window.
TEST_F(FbFrames, FlipsAreNumberedAndWakeTheWindow) {
    std::vector<uint32_t> display(kScanPixels);
    fb_window_running = 1;
    EXPECT_FALSE(fb_frames_wait_newer(0, 1)) << "no flip yet";
    fb_window_post_frame(kSurface, 2560);
    fb_window_post_frame(kSurface, 2560);
    uint64_t flip = 0;
    ASSERT_TRUE(fb_frames_copy_newest(display.data(), &flip));
    EXPECT_EQ(flip, 2u);
    EXPECT_TRUE(fb_frames_wait_newer(1, 0));
    EXPECT_FALSE(fb_frames_wait_newer(2, 1));
    std::thread flipper([&] {
        wait_until([] { return fb_frames_waiters() == 1; }, kEventLimit, "the window waiting for a newer frame");
        fb_window_post_frame(kSurface, 2560);
    });
    EXPECT_TRUE(fb_frames_wait_newer(2, kEventLimitMs));
    flipper.join();
    ASSERT_TRUE(fb_frames_copy_newest(display.data(), &flip));
    EXPECT_EQ(flip, 3u);
    fb_frames_reset();
    EXPECT_FALSE(fb_frames_wait_newer(0, 1)) << "numbers start again";
}

TEST_F(FbFrames, ScanOutWordsKeepThePitchAndStepOfOne) {
    fb_set_scanout(0x1000, 2560);
    fb_set_scanout(0x2000, 0);
    fb_set_line_step(0);
    ScanoutWords w = fb_scanout();
    EXPECT_EQ(w.address, 0x2000u);
    EXPECT_EQ(w.pitch, 2560u);
    EXPECT_EQ(w.line_step, 1u);
}

TEST(FbFramesDirect, TheFbVaSwitchReplacesEveryAddressAndStopsTheHandOff) {
    switch_set("ZUZAZE_FB_VA", "0x300000");
    test_guest_window();
    fb_frames_reset();
    fb_window_running = 1;
    fb_set_scanout(0x1000, 2560);
    EXPECT_EQ(fb_scanout().address, 0x300000u);
    fb_window_post_frame(0x1000, 2560);
    EXPECT_EQ(fb_frames_newest(), -1);
    fb_window_running = 0;
    switch_unset("ZUZAZE_FB_VA");
}

// The switch decides from the configuration handed in last, also after a read without it.
TEST_F(FbFrames, TheFbVaSwitchFollowsTheConfigurationHandedIn) {
    switch_unset("ZUZAZE_FB_VA");
    fb_set_scanout(0x1000, 2560);
    EXPECT_EQ(fb_scanout().address, 0x1000u);
    EXPECT_FALSE(fb_direct_mode());
    switch_set("ZUZAZE_FB_VA", "0x300000");
    fb_set_scanout(0x1000, 2560);
    EXPECT_EQ(fb_scanout().address, 0x300000u);
    EXPECT_TRUE(fb_direct_mode());
    switch_unset("ZUZAZE_FB_VA");
    fb_set_scanout(0x2000, 2560);
    EXPECT_EQ(fb_scanout().address, 0x2000u);
    EXPECT_FALSE(fb_direct_mode());
}

TEST(FbDump, TheDumpIsA24BitBottomUpBmp) {
    for (auto [pass, every, due] : {std::tuple{600, 0L, true}, {599, 0L, false}, {1200, 0L, false}, {6, 3L, true},
                                    {7, 3L, false}, {1, 1L, true}})
        EXPECT_EQ(fb_dump_due(pass, every), due) << pass << " " << every;
    std::vector<uint32_t> display(kScanPixels, 0);
    display[0] = 0xFF112233;                   // top-left: the last row of the file
    display[479 * 640 + 1] = 0x00445566;       // bottom row, second pixel: first row of the file
    const TempFolder folder("fb_dump_");
    const std::string path = folder.path() + "/dump.bmp";
    fb_window_dump_bmp(path.c_str(), display.data(), 0);
    EXPECT_FALSE(std::filesystem::exists(path)) << "no surface, no dump";
    fb_window_dump_bmp(path.c_str(), display.data(), 0x1000);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint32_t row = 1920;
    ASSERT_EQ(b.size(), 54u + row * 480);
    auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(u32(2), 54u + row * 480);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 640u);
    EXPECT_EQ(u32(22), 480u);
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(u32(34), row * 480);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54 + 3, b.begin() + 54 + 6), (std::vector<uint8_t>{0x66, 0x55, 0x44}));
    const size_t last = 54 + size_t{row} * 479;
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + last, b.begin() + last + 3), (std::vector<uint8_t>{0x33, 0x22, 0x11}));
}

// A 4 x 2 YUY2 buffer shown at 2, 1 of the screen at 1:1.
struct Overlay {
    uint32_t regs[1024] = {};
    std::vector<uint8_t> bytes;
    Overlay() {
        regs[0x700 / 4] = 1;                      // buffer 0 pending
        regs[0x908 / 4] = 0x10000;                // limit
        regs[0x928 / 4] = 4 | 2 << 16;            // input 4 x 2
        regs[0x938 / 4] = regs[0x940 / 4] = 1 << 20;
        regs[0x948 / 4] = 2 | 1 << 16;            // output at 2, 1
        regs[0x950 / 4] = 4 | 2 << 16;            // output 4 x 2
        regs[0x958 / 4] = 8 | 1 << 16;            // pitch 8, Y0 U Y1 V
        // Row 0: white then black; row 1: pure blue-ish (Y 41, U 240, V 110).
        bytes = {235, 128, 235, 128, 16, 128, 16, 128, 41, 240, 41, 110, 41, 240, 41, 110};
    }
};

TEST(PvideoOverlay, Bt601IntegerFormulasAndColourKey) {
    Overlay o;
    std::vector<uint32_t> display(kScanPixels, 0x00000000);
    display[2 * 640 + 3] = 0x00123456;
    ASSERT_TRUE(pvideo_overlay_draw(o.regs, 0, o.bytes.data(), o.bytes.size(), display.data()));
    EXPECT_EQ(display[1 * 640 + 2], 0xFFFFFFFFu);
    EXPECT_EQ(display[1 * 640 + 4], 0xFF000000u);
    // Y 41, U 240, V 110: A = 12218; b = (12218 + 123840 - 70688) >> 8 = 255 (clamped),
    // g = (12218 - 24000 - 22880 + 34784) >> 8 = 0 (122 >> 8), r = (12218 + 44990 - 56992) >> 8 = 0.
    EXPECT_EQ(display[2 * 640 + 2], 0xFF0000FFu);
    EXPECT_EQ(display[0], 0u);
    o.regs[0x958 / 4] |= 1 << 20;
    o.regs[0xB00 / 4] = 0xFF123456;  // only the keyed pixel changes
    std::vector<uint32_t> keyed(kScanPixels, 0);
    keyed[2 * 640 + 3] = 0x00123456;
    ASSERT_TRUE(pvideo_overlay_draw(o.regs, 0, o.bytes.data(), o.bytes.size(), keyed.data()));
    EXPECT_EQ(keyed[2 * 640 + 3], 0xFF0000FFu);
    EXPECT_EQ(keyed[2 * 640 + 2], 0u);
}

TEST(PvideoOverlay, RefusalsDrawNothing) {
    struct Case {
        const char* why;
        uint32_t offset, value;
    };
    const Case cases[] = {
        {"not pending", 0x700, 0x10},   {"stopped", 0x704, 1},        {"odd width", 0x928, 3 | 2 << 16},
        {"no height", 0x928, 4},        {"no output", 0x950, 0},      {"short pitch", 0x958, 7 | 1 << 16},
        {"layout 0", 0x958, 8},         {"limit below", 0x908, 15},
    };
    for (const Case& c : cases) {
        Overlay o;
        o.regs[c.offset / 4] = c.value;
        std::vector<uint32_t> display(kScanPixels, 0);
        EXPECT_FALSE(pvideo_overlay_draw(o.regs, 0, o.bytes.data(), o.bytes.size(), display.data())) << c.why;
        EXPECT_EQ(display[1 * 640 + 2], 0u) << c.why;
    }
    Overlay o;
    std::vector<uint32_t> display(kScanPixels, 0);
    EXPECT_FALSE(pvideo_overlay_draw(o.regs, 0, o.bytes.data(), 15, display.data())) << "short copy";
}

TEST(PvideoOverlay, AnAttachedDeviceIsDrawnAcknowledgedRetainedAndRefused) {
    test_guest_window();
    auto* dev = new Nv2aDevice;  // large: kept off the stack
    Overlay o;
    for (uint32_t i = 0; i < 1024; ++i) dev->pvideo_cells[4 * i] = o.regs[i];
    dev->pvideo_cells[0x900] = 0x100000;  // base: the bytes at 0x80100000
    std::memcpy(guest_ptr(0x80100000), o.bytes.data(), o.bytes.size());
    nv2a_device_attach(dev);
    PvideoRetained kept;
    std::vector<uint32_t> display(kScanPixels, 0);
    pvideo_overlay_update(kept, display.data());
    EXPECT_EQ(display[1 * 640 + 2], 0xFFFFFFFFu);
    EXPECT_EQ(dev->pvideo_cells[0x700] & 1, 0u) << "buffer 0 acknowledged";
    ASSERT_NE(kept.bytes, nullptr);
    // Nothing pending: the retained copy is drawn again.
    std::vector<uint32_t> again(kScanPixels, 0);
    pvideo_overlay_update(kept, again.data());
    EXPECT_EQ(again[1 * 640 + 2], 0xFFFFFFFFu);
    // Stopped: the copy is dropped and nothing drawn.
    dev->pvideo_cells[0x704] = 1;
    std::vector<uint32_t> stopped(kScanPixels, 0);
    pvideo_overlay_update(kept, stopped.data());
    EXPECT_EQ(kept.bytes, nullptr);
    EXPECT_EQ(stopped[1 * 640 + 2], 0u);
    // base + offset + size past 64 MB is refused, even where a 32-bit sum wraps to a small one.
    dev->pvideo_cells[0x704] = 0;
    dev->pvideo_cells[0x700] = 1;
    dev->pvideo_cells[0x900] = 0xFFFFFF00;
    dev->pvideo_cells[0x920] = 0x100;
    std::vector<uint32_t> wrapped(kScanPixels, 0);
    pvideo_overlay_update(kept, wrapped.data());
    EXPECT_EQ(wrapped[1 * 640 + 2], 0u);
    EXPECT_EQ(dev->pvideo_cells[0x700] & 1, 1u);
    nv2a_device_attach(nullptr);
    delete dev;
    pvideo_retained_free(kept);
}

}  // namespace
