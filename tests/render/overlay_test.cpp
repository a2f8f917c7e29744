// The F1 settings overlay and the quit overlay as a state machine: keys and pad 0 against the
// settings.ini each sequence leaves, with the game window faked.
#include "host/render/overlay.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/connect.h"
#include "host/core/guest_clock.h"
#include "host/devices/usb_pad.h"
#include "host/render/fb_window.h"
#include "host/render/settings_ini.h"
#include "host/render/texpack.h"
#include "tests/support/switches.h"
#include "tests/support/child_process.h"
#include "tests/support/file_modes_bind.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"
#include "tests/support/virtual_pad.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t F1 = 0x70, Esc = 0x1B, Enter = 0x0D, Up = 0x26, Down = 0x28, Left = 0x25, Right = 0x27;

struct Fake {
    int toggles = 0;
    int fullscreen = 0;
    uint16_t buttons = 0;
    bool connected = false;
    uint64_t now = 1000;
};
Fake g_fake;

void connect_fake() {
    g_fake = Fake{};
    OverlayWindowOps ops;
    ops.toggle_fullscreen = [] {
        ++g_fake.toggles;
        g_fake.fullscreen ^= 1;
    };
    ops.is_fullscreen = [] { return g_fake.fullscreen; };
    ops.set_stretch = [](int) {};
    ops.client_size = [](int* w, int* h) { *w = 1280, *h = 720; };
    ops.pad0 = [](uint16_t* b, int16_t* lx, int16_t* ly) {
        *b = g_fake.buttons;
        *lx = *ly = 0;
        return g_fake.connected;
    };
    ops.now_ms = [] { return g_fake.now; };
    overlay_connect(ops);
}

void key(uint8_t vk, bool repeat = false) {
    overlay_key_event(vk, true, repeat);
    overlay_key_event(vk, false, false);
}

class Overlay : public ::testing::Test {
protected:
    // The texture pack is scanned once a run: each test starts and ends with none scanned, so
    // the pack it sets up (or its absence) is what the overlay sees.
    void SetUp() override {
        dir_ = folder_.path();
        user_folders_point_at(dir_);
        texpack_reset();
        connect_fake();
    }
    void TearDown() override {
        overlay_close();
        texpack_reset();
    }
    void write(const std::string& text) {
        fs::create_directories(dir_ + "/TalveroCup");
        std::ofstream(dir_ + "/TalveroCup/settings.ini") << text;
    }
    std::string file() {
        std::ifstream in(dir_ + "/TalveroCup/settings.ini");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const TempFolder folder_{"overlay_"};
    std::string dir_;
};

TEST(OverlayPanels, GeometryOfA1280By720Client) {
    const SettingsPanel s = settings_panel(1280, 720);
    EXPECT_EQ((std::vector<int>{s.a, s.w, s.h, s.left, s.top}), (std::vector<int>{50, 850, 660, 215, 30}));
    const QuitPanel q = quit_panel(1280, 720);
    EXPECT_EQ((std::vector<int>{q.a, q.b, q.left, q.top}), (std::vector<int>{576, 259, 352, 230}));
    // A narrow client: the row height follows the width.
    EXPECT_EQ(settings_panel(500, 720).a, 95 * 500 / 1700);
}

TEST_F(Overlay, KeySequencesLeaveTheirSettingsIni) {
    struct Case {
        const char* name;
        const char* before;                 // settings.ini before opening
        std::vector<uint8_t> keys;          // after F1
        std::vector<const char*> expect;    // lines the file must hold afterwards
        int toggles;
    };
    const Case cases[] = {
        {"frame rate wraps to 30", "[display]\nframe_rate=360\n", {Down, Down, Down, Down, Right}, {"frame_rate=30"}, 0},
        {"render scale wraps to 4x", "", {Left}, {"resolution_scale=4"}, 0},
        {"Enter toggles fullscreen", "", {Down, Enter}, {"fullscreen=1"}, 1},
        {"Left and Right toggle it too", "", {Down, Left, Right, Right}, {"fullscreen=1"}, 3},
        {"MSAA and anisotropy by powers of two", "[display]\nmsaa=6\nanisotropy=12\n",
         {Down, Down, Down, Down, Down, Right, Down, Left}, {"msaa=8", "anisotropy=4"}, 0},
        {"Not installed is skipped", "", {Down, Down, Down, Down, Down, Down, Down, Right}, {}, 0},
        {"vsync off", "", {Down, Down, Down, Enter}, {"vsync=0"}, 0},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_ + "/TalveroCup");
        if (c.before[0]) write(c.before);
        connect_fake();
        key(F1);
        ASSERT_TRUE(overlay_is_open()) << c.name;
        for (uint8_t k : c.keys) key(k);
        const std::string text = file();
        for (const char* line : c.expect) EXPECT_NE(text.find(line), std::string::npos) << c.name << ":\n" << text;
        if (c.expect.empty()) {
            EXPECT_EQ(text, c.before) << c.name;
        }
        EXPECT_EQ(g_fake.toggles, c.toggles) << c.name;
        key(F1);
        EXPECT_FALSE(overlay_is_open()) << c.name;
    }
}

TEST_F(Overlay, SelectionSkipsTheMissingTexturePackAndQuitArmsUntilMoved) {
    key(F1);
    for (int i = 0; i < 7; ++i) key(Down);
    EXPECT_EQ(overlay_selected(), 8);
    key(Up);
    EXPECT_EQ(overlay_selected(), 6);
    key(Up, true);  // repeats move too
    EXPECT_EQ(overlay_selected(), 5);
    for (int i = 0; i < 6; ++i) key(Up);
    EXPECT_EQ(overlay_selected(), 9);
    key(Enter);
    EXPECT_EQ(overlay_quit_armed(), 1);
    key(Down);
    EXPECT_EQ(overlay_quit_armed(), 0);
    key(Up);
    key(Enter);
    key(Enter, true);  // a held Enter does not confirm
    EXPECT_EQ(overlay_quit_armed(), 1);
    key(Up);
    key(Enter);  // "Close menu"
    EXPECT_FALSE(overlay_is_open());
}

TEST_F(Overlay, EscAndF1AndTheQuitChoices) {
    key(Esc);
    ASSERT_TRUE(overlay_is_open());
    EXPECT_EQ(overlay_settings_mode(), 0);
    key(F1);
    EXPECT_TRUE(overlay_is_open()) << "F1 does nothing over the quit overlay";
    EXPECT_EQ(overlay_settings_mode(), 0);
    key(Right);
    EXPECT_EQ(overlay_quit_choice(), 1);
    key(0x09);
    EXPECT_EQ(overlay_quit_choice(), 0);
    key(Enter);  // NO closes
    EXPECT_FALSE(overlay_is_open());
    key(F1);
    key(Esc);
    EXPECT_FALSE(overlay_is_open()) << "Esc closes the settings overlay";
    EXPECT_FALSE(overlay_key_event(0x57, true, false)) << "other keys reach the game while closed";
}

TEST_F(Overlay, WhileOpenTheGameStandsStill) {
    key(F1);
    EXPECT_TRUE(overlay_input_block);
    uint8_t report[20];
    std::memset(report, 0xAA, sizeof report);
    ASSERT_EQ(pad_input_report(0, report, sizeof report), 20);
    EXPECT_EQ(report[1], 20);
    EXPECT_EQ(report[2] | report[12] | report[14], 0);
    const uint64_t t0 = guest_clock_now_ns();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(guest_clock_now_ns(), t0) << "the guest clock is paused";
    key(F1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(guest_clock_now_ns(), t0);
}

TEST_F(Overlay, PadZeroOpensClosesAndHoldsTheBlockUntilReleased) {
    g_fake.connected = true;
    // Start+Back opens the settings overlay.
    g_fake.buttons = 0x10 | 0x20;
    overlay_frame_hook();
    ASSERT_TRUE(overlay_is_open());
    EXPECT_EQ(overlay_settings_mode(), 1);
    // A held while opening does nothing: the first poll is the baseline.
    overlay_close();
    g_fake.buttons = 0x1000;
    key(F1);
    overlay_poll_pad();
    overlay_poll_pad();
    EXPECT_EQ(file(), "");
    // A newly pressed acts as Enter (Render Scale 1x -> 2x).
    g_fake.buttons = 0;
    overlay_poll_pad();
    g_fake.buttons = 0x1000;
    overlay_poll_pad();
    EXPECT_NE(file().find("resolution_scale=2"), std::string::npos);
    // B closes; the block lasts while B is held, for at most 2 s.
    g_fake.buttons = 0x3000;
    overlay_poll_pad();
    EXPECT_FALSE(overlay_is_open());
    g_fake.now += 1500;
    overlay_frame_hook();
    EXPECT_TRUE(overlay_input_block);
    g_fake.now += 501;
    overlay_frame_hook();
    EXPECT_FALSE(overlay_input_block);
    // Released sooner: lifted at once.
    key(Esc);
    key(Esc);
    g_fake.buttons = 0;
    overlay_frame_hook();
    EXPECT_FALSE(overlay_input_block);
}

TEST_F(Overlay, AVirtualControllerIsPadZero) {
    VirtualPad pad;
    if (!pad.attach()) GTEST_SKIP() << "SDL virtual controllers unavailable";
    fb_window_connect();  // the window's own pad reader
    key(F1);
    overlay_poll_pad();  // baseline
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    overlay_poll_pad();
    EXPECT_FALSE(overlay_is_open());
    EXPECT_TRUE(overlay_input_block);
    pad.button(SDL_CONTROLLER_BUTTON_B, false);
    overlay_frame_hook();
    EXPECT_FALSE(overlay_input_block);
}

TEST_F(Overlay, WithATexturePackTheHiResItemIsReachable) {
    const std::string pack = dir_ + "/pack";
    fs::create_directories(pack);
    std::ofstream(pack + "/0123456789abcdef_crowd_test.dds") << "DDS ";
    switch_set("ZUZAZE_TEXPACK", pack.c_str());
    key(F1);
    for (int i = 0; i < 7; ++i) key(Down);
    EXPECT_EQ(overlay_selected(), 7);
    key(Enter);
    EXPECT_NE(file().find("[textures]\nenabled=0"), std::string::npos) << file();
    switch_unset("ZUZAZE_TEXPACK");
}

// Opening reads settings.ini as the start does, each key by its own rule.
TEST_F(Overlay, OpeningReadsEachKeyByItsOwnRule) {
    write("[display]\nresolution_scale=2000000000\nstretch=-1\nvsync=-1\nmsaa=7\nanisotropy=15\nframe_rate=132\n"
          "[textures]\nenabled=-1\n");
    key(F1);
    const int want[] = {3, 0, 1, 1, 2, 2, 3, 1};  // fullscreen: the window's own state
    for (int item = 0; item < 8; ++item) EXPECT_EQ(overlay_item_index(item), want[item]) << item;
}

// A settings.ini the overlay cannot read (its mode, a pipe in its place) or may not write (its
// mode): the change holds for the run, and the file stays as it was, mode and all.
TEST_F(Overlay, AChangeNeverReplacesAFileItCouldNotReadOrMayNotWrite) {
    constexpr const char* kOld = "[display]\nresolution_scale=3\nmsaa=4\n[textures]\ncrowd=0\n";
    struct Case {
        const char* name;
        bool pipe;
        fs::perms mode;
        int scale_index;  // what the overlay shows: the defaults when it could not read the file
    };
    const Case cases[] = {
        {"unreadable", false, fs::perms::none, 0},
        {"read-only", false, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, 2},
        {"pipe", true, fs::perms::owner_read | fs::perms::owner_write, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/TalveroCup/settings.ini";
        fs::remove_all(dir_ + "/TalveroCup");
        if (c.pipe) {
            fs::create_directories(dir_ + "/TalveroCup");
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            write(kOld);
        }
        fs::permissions(path, c.mode);
        int scale_index = -1;
        ASSERT_TRUE(ends_without_waiting_on(path, [&] {
            const FileModesBind as_user;
            key(F1);
            scale_index = overlay_item_index(0);
            for (uint8_t k : {Down, Down, Right}) key(k);  // Stretch image: On
            key(F1);
        }));
        EXPECT_EQ(scale_index, c.scale_index);
        EXPECT_EQ(settings_values().stretch, 1);
        EXPECT_EQ(fs::status(path).permissions(), c.mode);
        // A save that failed leaves no temporary of its own beside the file.
        for (const auto& e : fs::directory_iterator(dir_ + "/TalveroCup"))
            EXPECT_EQ(e.path().filename().string().rfind("settings.ini.tmp", 0), std::string::npos) << e.path();
        if (c.pipe) {
            EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
        } else {
            fs::permissions(path, fs::perms::owner_read);
            EXPECT_EQ(file(), kOld);
        }
    }
}

// The process ends from the quit overlay with code 0, at the key that ends it.
void ends_with(std::vector<uint8_t> keys) {
    fb_window_connect();
    for (uint8_t k : keys) key(k);
    std::_Exit(7);
}

TEST(OverlayExit, YesYAndAConfirmedQuitGameEndTheProcess) {
    const std::vector<void (*)()> bodies = {
        [] { ends_with({Esc, Right, Enter}); },
        [] { ends_with({Esc, 0x59}); },
        [] { ends_with({F1, Up, Enter, Enter}); },
    };
    for (size_t i = 0; i < bodies.size(); ++i) {
        user_folders_point_at("/nonexistent-overlay-test");
        ChildResult r = run_in_child(bodies[i]);
        EXPECT_TRUE(r.exited(0)) << i << ": " << r.status << "\n" << r.output;
    }
}

}  // namespace
