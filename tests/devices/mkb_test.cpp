/*
 * Feeds hand-made SDL events to the mouse-and-keyboard pad mode and checks the stick values,
 * buttons, log lines and settings that result. Events enter through mkb_raw_input and gather until
 * mkb_pad_state merges them into a PadState, so a captured poll uses up the motion and wheel
 * notches before it. The capture tests swap the window system and the clock for process-wide
 * atomics, which puts focus, pointer grab and time in the test's hands. Switches are set before
 * the window opens or mkb_enabled() is called, since the settings are in force from then on. Other
 * tests cover the curve itself, single setting lines, and how the file and the environment
 * combine.
 */
#include "host/devices/mkb.h"
#include "tests/support/switches.h"

#include <SDL2/SDL.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "host/devices/device_env.h"
#include "tests/support/log_capture.h"
#include "tests/support/mkb_window.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The dead zone is lifted along the length of the vector, not for each axis: (0.7, 0.7) has length
// 0.98995, which becomes 0.98995 x 0.82 + 0.18 = 0.99176, and each axis gets 0.7071 of that,
// 22978. Lifting the axes one by one would give 24706.
TEST(MkbStickCurve, Numbers) {
    struct Case {
        double x, y;
        int want_x, want_y;
    };
    const Case cases[] = {
        {1.0 / 8, 0, 9256, 0},  // (1/8 x 0.82 + 0.18) x 32767, truncated
        {1, 0, 32767, 0},      {0, -1, 0, -32767},   {2, 0, 32767, 0},  // beyond full travel stays full
        {0.7, 0.7, 22978, 22978}, {0, 0, 0, 0},
    };
    MkbSettings s;
    for (const Case& c : cases) {
        // Starting at -1 makes the (0, 0) row prove that the curve writes both outputs even at
        // rest.
        int x = -1, y = -1;
        mkb_stick_curve(s, c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.want_x) << c.x << "," << c.y;
        EXPECT_EQ(y, c.want_y) << c.x << "," << c.y;
    }
    // Full deflection needs sens to scale the already lifted value: (0.01 x 0.82 + 0.18) x 50 =
    // 9.41, cut to 1. Scaling 0.01 first would give only 0.59 of the travel.
    s.sens = 50;  // the product is clamped, never wrapped
    int x = 0, y = 0;
    mkb_stick_curve(s, -0.01, 0, &x, &y);
    EXPECT_EQ(x, -32767);
}

// A refused value leaves its setting as it was, here the default, since each row starts from a
// fresh MkbSettings. Names are matched in exact case, blanks around the name and value are
// skipped, text after a number is ignored, and full also takes hex. Limits show in the rows that
// change nothing: sens=100, dz=0.95, full=0, full=1000 and acc=0.
TEST(MkbSettings, LinesOfMkbIni) {
    struct Case {
        const char* line;
        double sens, dz;
        long full;
        int invert_y;
    };
    const Case cases[] = {
        {"sens = 2.5\n", 2.5, 0.18, 8, 0},   {"full=0x10", 1.0, 0.18, 16, 0},  {"dz=0.95", 1.0, 0.18, 8, 0},
        {"dz=0.5 trailing", 1.0, 0.5, 8, 0}, {"\t sens\t=\t3", 3.0, 0.18, 8, 0}, {"sens", 1.0, 0.18, 8, 0},
        {"sens=", 1.0, 0.18, 8, 0},          {"=2", 1.0, 0.18, 8, 0},          {"SENS=2", 1.0, 0.18, 8, 0},
        {"sens=100", 1.0, 0.18, 8, 0},       {"sens=abc", 1.0, 0.18, 8, 0},    {"sens=nan", 1.0, 0.18, 8, 0},
        {"full=1000", 1.0, 0.18, 8, 0},      {"full=0", 1.0, 0.18, 8, 0},      {"invert_y=1", 1.0, 0.18, 8, 1},
        {"acc=0", 1.0, 0.18, 8, 0},
    };
    for (const Case& c : cases) {
        MkbSettings s;
        mkb_settings_line(&s, c.line);
        EXPECT_EQ(s.sens, c.sens) << c.line;
        EXPECT_EQ(s.dz, c.dz) << c.line;
        EXPECT_EQ(s.full, c.full) << c.line;
        EXPECT_EQ(s.invert_y, c.invert_y) << c.line;
        EXPECT_EQ(s.acc, 1.0) << c.line;
    }
    MkbSettings s;
    // The return value tells whether the name is known, and a switch setting is reduced to 0 or 1,
    // so "2" is stored as 1.
    EXPECT_EQ(mkb_setting_apply(&s, "swap_sticks", "2"), 1);
    EXPECT_EQ(s.swap_sticks, 1);
    EXPECT_EQ(mkb_setting_apply(&s, "unknown", "1"), 0);
}

// A window system of the test's own: focus and the pointer grab are plain flags.
std::atomic<bool> g_focus{true};
// -1 means the pointer grab has not been asked for yet, which differs from both 0 (released) and 1
// (held).
std::atomic<int> g_grab{-1};
std::atomic<int> g_grab_calls{0};
// Milliseconds for the device clock. It moves only when a test adds to it, so the 500 ms rule for
// the pointer can be checked without sleeping.
std::atomic<uint64_t> g_now{100000};
// The lambdas capture nothing and keep their state in the globals above, so a test that takes
// focus away has to give it back before it ends.
const MkbWindowSystem kFakeWindows = {[] { return g_focus.load(); },
                                      [](bool on) {
                                          g_grab = on;
                                          g_grab_calls.fetch_add(1);
                                      }};

class MkbCapture : public testing::Test {
protected:
    // The INI path points at no file, so the settings come from defaults and switches and not from
    // a file on the machine running the test.
    void SetUp() override {
        switch_set("ZUZAZE_MKB", "1");
        switch_set("ZUZAZE_MKB_INI", "/nonexistent/mkb.ini");
        device_clock_override([] { return g_now.load(); });
    }
    void TearDown() override { device_clock_override(nullptr); }
    // Called by each test after its own switches are set, because the line logged on attaching
    // already shows sens, dz and full.
    void open_window() {
        log_capture_begin();
        window_.open();
        attach_log_ = log_capture_end();
    }
    // Relative motion in SDL's sense, where positive dy is down. The pad's Y axis is positive
    // upwards, so a negative dy gives a positive stick value.
    static void motion(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        mkb_raw_input(e);
    }
    // Only the scancode is filled in, so the mapping under test has to work from key positions and
    // not from the layout's key symbols.
    static void key(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        mkb_raw_input(e);
    }
    static void button(uint8_t b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = b;
        mkb_raw_input(e);
    }
    // Starts from an empty PadState and drops the return value. Tests that need to know whether
    // anything was merged call mkb_pad_state themselves.
    static PadState poll() {
        PadState st;
        mkb_pad_state(0, &st);
        return st;
    }
    MkbTestWindow window_{&kFakeWindows};
    std::string attach_log_;
};

TEST_F(MkbCapture, MouseAndKeysDriveTheSticks) {
    open_window();
    EXPECT_EQ(attach_log_, "INFO  [usb] [MKB] mouse+keyboard captured (F9 releases; sens=1.00 dz=0.18 full=8)\n");
    motion(1, 0);
    PadState st = poll();
    EXPECT_EQ(st.axis[kPadRightX], 9256);
    EXPECT_EQ(g_grab.load(), 1);
    // The sum (8, -8) is full travel on both axes, length 1.414. It is cut to length 1, so each
    // axis gets 0.7071 x 32767 = 23169.
    motion(3, -2);
    motion(5, -6);  // motion between two polls adds up: dx 8, dy -8 (up)
    st = poll();
    EXPECT_EQ(st.axis[kPadRightX], 23169);
    EXPECT_EQ(st.axis[kPadRightY], 23169);

    key(SDL_SCANCODE_W, true);
    st = poll();
    EXPECT_EQ(st.axis[kPadLeftY], 32767);
    EXPECT_EQ(st.axis[kPadRightX], 0);  // the mouse stopped
    key(SDL_SCANCODE_D, true);
    st = poll();
    // Two keys held give the diagonal that the curve gives for (0.7, 0.7), not full deflection on
    // both axes.
    EXPECT_EQ(st.axis[kPadLeftX], 22978);
    EXPECT_EQ(st.axis[kPadLeftY], 22978);
    key(SDL_SCANCODE_W, false);
    key(SDL_SCANCODE_D, false);
    PadState idle;
    EXPECT_EQ(mkb_pad_state(0, &idle), 0);
    EXPECT_EQ(mkb_pad_state(1, &idle), 0);
}

TEST_F(MkbCapture, ButtonsWheelAndKeys) {
    open_window();
    button(SDL_BUTTON_LEFT, true);
    button(SDL_BUTTON_X1, true);
    key(SDL_SCANCODE_SPACE, true);
    key(SDL_SCANCODE_TAB, true);
    key(SDL_SCANCODE_LSHIFT, true);  // left Shift fills its side code too
    key(SDL_SCANCODE_RCTRL, true);   // the right Ctrl is not the stick click
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    mkb_raw_input(wheel);
    PadState st;
    // A pad state that already holds values shows how merging treats them: the pressed A raises 10
    // to 255, while the packet number 77 is replaced by the mode's own count, 1 at this first
    // poll.
    st.analog[kPadA] = 10;
    st.packet = 77;
    ASSERT_EQ(mkb_pad_state(0, &st), 1);
    EXPECT_EQ(st.analog[kPadA], 255);
    EXPECT_EQ(st.analog[kPadRightTrigger], 255);
    EXPECT_EQ(st.analog[kPadWhite], 255);
    EXPECT_EQ(st.analog[kPadY], 255);
    EXPECT_EQ(st.analog[kPadLeftTrigger], 0);
    EXPECT_EQ(st.buttons, kPadBack | kPadLeftThumb);
    EXPECT_EQ(st.packet, 1u);
    button(SDL_BUTTON_LEFT, false);
    st = poll();
    EXPECT_EQ(st.analog[kPadRightTrigger], 0);
    EXPECT_EQ(st.analog[kPadY], 0);  // wheel notches are taken once
    EXPECT_EQ(st.packet, 2u);
}

TEST_F(MkbCapture, F9HeldTogglesOnce) {
    open_window();
    log_capture_begin();
    key(SDL_SCANCODE_F9, true);
    // Only the change from up to down toggles. Without that rule the three downs would release,
    // capture and release again, and the log would hold more than two lines.
    key(SDL_SCANCODE_F9, true);  // auto-repeat
    key(SDL_SCANCODE_F9, true);
    motion(8, 0);
    PadState st;
    EXPECT_EQ(mkb_pad_state(0, &st), 0);  // released: nothing merged
    key(SDL_SCANCODE_F9, false);
    key(SDL_SCANCODE_F9, true);
    std::string log = log_capture_end();
    EXPECT_EQ(log, "INFO  [usb] [MKB] released (F9)\nINFO  [usb] [MKB] captured\n");
    st = poll();
    EXPECT_EQ(st.axis[kPadRightX], 32767);  // the motion was kept while released
}

// Losing focus differs from releasing with F9: motion made meanwhile is dropped here but kept
// there, so the view does not jump when the player comes back from another window.
TEST_F(MkbCapture, FocusElsewhereDiscardsMotionAndReleasesThePointer) {
    open_window();
    motion(2, 0);
    // Two counts of eight: (0.25 x 0.82 + 0.18) x 32767 = 12615.
    EXPECT_EQ(poll().axis[kPadRightX], 12615);
    EXPECT_EQ(g_grab.load(), 1);
    g_focus = false;
    motion(8, 0);
    PadState st;
    EXPECT_EQ(mkb_pad_state(0, &st), 0);
    EXPECT_EQ(g_grab.load(), 1);  // within 500 ms of the capture the pointer stays
    // Exactly 500 ms after the capture is already enough for the pointer to be let go, so the
    // limit itself counts.
    g_now += 500;
    EXPECT_EQ(mkb_pad_state(0, &st), 0);
    EXPECT_EQ(g_grab.load(), 0);
    g_focus = true;
    g_now += 1000;
    EXPECT_EQ(mkb_pad_state(0, &st), 0);  // the motion made while away was dropped
    EXPECT_EQ(g_grab.load(), 1);
}

// Swapping moves the mouse to the left stick and the movement keys to the right one. Inversion
// follows the mouse: moving up now gives -32767 on the left Y axis.
TEST_F(MkbCapture, InvertYAndSwapSticks) {
    switch_set("ZUZAZE_MKB_INVERT_Y", "1");
    switch_set("ZUZAZE_MKB_SWAP_STICKS", "1");
    open_window();
    motion(0, -8);  // up
    key(SDL_SCANCODE_D, true);
    PadState st = poll();
    EXPECT_EQ(st.axis[kPadLeftY], -32767);
    EXPECT_EQ(st.axis[kPadRightX], 32767);
    EXPECT_EQ(st.axis[kPadLeftX], 0);
}

// The mode is enabled but no window is open, so motion alone produces no pad state.
TEST_F(MkbCapture, NothingWithoutAWindowOrWhenOff) {
    motion(8, 0);
    PadState st;
    EXPECT_EQ(mkb_pad_state(0, &st), 0);
    EXPECT_EQ(mkb_enabled(), 1);
}

TEST(MkbSwitch, ZeroTurnsTheModeOff) {
    switch_set("ZUZAZE_MKB", "0");
    EXPECT_EQ(mkb_enabled(), 0);
}

TEST(MkbSwitch, FileValuesOverrideTheEnvironment) {
    fs::path ini = fs::temp_directory_path() / ("mkb_test_" + std::to_string(getpid()) + ".ini");
    // The refused dz=0.95 does not clear the environment's 0.3, and neither the line without an
    // equals sign nor the overlong one stops acc=2 from being read.
    std::ofstream(ini) << "sens = 2.5\nfull=0x10\ndz=0.95\nno equals here\n" << std::string(300, 'x') << "\nacc=2\n";
    switch_set("ZUZAZE_MKB", "1");
    switch_set("ZUZAZE_MKB_SENS", "4");
    switch_set("ZUZAZE_MKB_DZ", "0.3");
    switch_set("ZUZAZE_MKB_INI", ini.c_str());
    ASSERT_EQ(mkb_enabled(), 1);
    EXPECT_EQ(mkb_settings().sens, 2.5);
    EXPECT_EQ(mkb_settings().full, 16);
    EXPECT_EQ(mkb_settings().dz, 0.3);
    EXPECT_EQ(mkb_settings().acc, 2.0);
    fs::remove(ini);
}

// mkb.ini holds lines of up to 127 characters: a longer one is skipped whole (its tail is no
// line of its own), and the lines after it still count. A file far larger than a settings file
// is not read at all: the environment's values stay, and the log gives its size.
TEST(MkbSwitch, ALongerLineIsSkippedWholeAndALargeFileIsNotRead) {
    const TempFolder temp("mkb_test_");
    const std::string ini = temp.path() + "/mkb.ini";
    switch_set("ZUZAZE_MKB_SENS", "4");
    switch_set("ZUZAZE_MKB_INI", ini.c_str());
    // Nine characters plus 118 blanks make exactly 127, and the \r\n written after them does not
    // count towards the limit.
    const std::string at_most = "full=0x10" + std::string(127 - 9, ' ');
    std::ofstream(ini) << "dz=0.3\n"
                       << std::string(120, 'x') << "sens=2.5\n"  // 128 characters
                       << std::string(72, ' ') << "invert_y=1\r\n" << at_most << "\r\n"
                       << "acc=2\n";
    switch_set("ZUZAZE_MKB", "1");
    log_capture_begin();
    ASSERT_EQ(mkb_enabled(), 1);  // settings read afresh
    std::string log = log_capture_texts();
    EXPECT_EQ(mkb_settings().dz, 0.3);
    EXPECT_EQ(mkb_settings().sens, 4.0) << "the tail of line 2 is no line";
    EXPECT_EQ(mkb_settings().invert_y, 1) << "a line of 82 characters and its end";
    EXPECT_EQ(mkb_settings().full, 16) << "a line of 127 characters";
    EXPECT_EQ(mkb_settings().acc, 2.0);
    EXPECT_NE(log.find("[MKB] " + ini + ": 1 line(s) longer than 127 characters skipped, the first is line 2\n"),
              std::string::npos)
        << log;

    // 4 GiB is 2^32, which a size held in 32 bits would see as 0, an empty file.
    const uint64_t large = uint64_t{4} << 30;
    // Growing the file keeps its first lines in place, so dz=0.3 and acc=2 are still there.
    // Getting 0.2 and 1.0 below proves that none of it was read and that nothing remained from the
    // earlier load.
    ASSERT_EQ(truncate(ini.c_str(), static_cast<off_t>(large)), 0);  // sparse: costs no disk
    switch_set("ZUZAZE_MKB_DZ", "0.2");
    log_capture_begin();
    ASSERT_EQ(mkb_enabled(), 1);
    log = log_capture_texts();
    EXPECT_EQ(mkb_settings().dz, 0.2);
    EXPECT_EQ(mkb_settings().acc, 1.0);
    EXPECT_NE(log.find("[MKB] " + ini + " cannot be read: it holds " + std::to_string(large) +
                       " bytes, more than the 1048576 a settings file may hold\n"),
              std::string::npos)
        << log;
}

// A pipe where mkb.ini should be is passed over at once (the environment's values stay) instead
// of holding the start until something writes to it.
TEST(MkbSwitch, APipeInTheFilesPlaceIsNotWaitedOn) {
    // Opening a FIFO for reading normally blocks until a writer opens it, and here no writer is
    // promised.
    const TempFolder temp("mkb_test_");
    const std::string fifo = temp.path() + "/mkb.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    switch_set("ZUZAZE_MKB_SENS", "4");
    switch_set("ZUZAZE_MKB_INI", fifo.c_str());
    EXPECT_TRUE(ends_without_waiting_on(fifo, [] { mkb_settings_load(); }));
    EXPECT_EQ(mkb_settings().sens, 4.0);
}

}  // namespace
