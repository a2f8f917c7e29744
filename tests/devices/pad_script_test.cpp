#include "host/devices/pad_script.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/devices/device_env.h"
#include "tests/support/child_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/switches.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::atomic<uint64_t> g_now{1000};
uint64_t fake_now() { return g_now.load(); }

struct StepWant {
    uint32_t start, duration;
    uint8_t digital, analog, pad, stick;
};

TEST(PadScript, Entries) {
    struct Case {
        const char* text;
        std::vector<StepWant> steps;
        const char* log;  // a line the parse prints, or null
    };
    const Case cases[] = {
        {"1000:a", {{1000, 150, 0, 0x01, 0, 0}}, nullptr},
        {"500:P2-lup+start:2000", {{500, 2000, 0x10, 0, 1, 0x04}}, nullptr},
        {"100:lleft+lright", {{100, 150, 0, 0, 0, 0x03}}, nullptr},
        {"100:foo", {{100, 150, 0, 0, 0, 0}}, "[usb] PAD: unknown button \"foo\"\n"},
        {"abc", {}, "[usb] PAD: script entry without <ms>: at \"abc\"\n"},
        {"0x10:p4-RT+Black:010, 20:x", {{16, 8, 0, 0x90, 3, 0}, {20, 150, 0, 0x04, 0, 0}}, nullptr},
        {"1:up+down+left+right+back+lthumb+rthumb", {{1, 150, 0xEF, 0, 0, 0}}, nullptr},
        {"1:b+y+white+lt\r\n2:rleft+rright+rup+rdown+ldown", {{1, 150, 0, 0x6A, 0, 0}, {2, 150, 0, 0, 0, 0xF8}}, nullptr},
        {"1:P5-a", {{1, 150, 0, 0, 0, 0}}, "[usb] PAD: unknown button \"P5-a\"\n"},
        {"1:a\tb", {{1, 150, 0, 0, 0, 0}}, "[usb] PAD: unknown button \"a\tb\"\n"},  // a tab does not end a name
        {"1:a:", {{1, 150, 0, 0x01, 0, 0}}, nullptr},
        {"1:a 2 3:b", {{1, 150, 0, 0x01, 0, 0}}, "[usb] PAD: script entry without <ms>: at \"2 3:b\"\n"},
        {"1:a,,  ,\t", {{1, 150, 0, 0x01, 0, 0}}, nullptr},
        {"", {}, nullptr},
    };
    for (const Case& c : cases) {
        int before = pad_script_step_count();
        log_capture_begin();
        pad_script_parse(c.text);
        std::string log = log_capture_end();
        ASSERT_EQ(pad_script_step_count() - before, static_cast<int>(c.steps.size())) << c.text;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const PadScriptStep& s = pad_script_step(before + static_cast<int>(i));
            const StepWant& w = c.steps[i];
            EXPECT_EQ(s.start, w.start) << c.text;
            EXPECT_EQ(s.duration, w.duration) << c.text;
            EXPECT_EQ(s.digital, w.digital) << c.text;
            EXPECT_EQ(s.analog, w.analog) << c.text;
            EXPECT_EQ(s.pad, w.pad) << c.text;
            EXPECT_EQ(s.stick, w.stick) << c.text;
        }
        if (c.log) EXPECT_NE(log.find(c.log), std::string::npos) << c.text << ": " << log;
        else EXPECT_EQ(log, "") << c.text;
    }
}

// A script of nothing but unknown names (a fuzzer writes them by the million) costs the log a few
// dozen lines, and the last of them says how many there were.
TEST(PadScript, UnknownNamesWithoutEndDoNotFillTheLog) {
    std::string text = "1:";
    for (int i = 0; i < 5000; ++i) text += "nope+";
    text += "nope";
    log_capture_begin();
    pad_script_parse(text.c_str());
    const std::string log = log_capture_end();
    size_t lines = 0;
    for (size_t at = log.find("PAD: unknown button"); at != std::string::npos; at = log.find("PAD: unknown button", at + 1))
        ++lines;
    EXPECT_EQ(lines, 32u + 7u) << log;  // then 64, 128 ... 4096
    EXPECT_NE(log.find("[usb] PAD: unknown button \"nope\"\n  (the line above: 4096 times so far)\n"), std::string::npos);
}

TEST(PadScript, TableHoldsAtMost256Steps) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += std::to_string(i) + ":a,";
    pad_script_parse(text.c_str());
    EXPECT_EQ(pad_script_step_count(), kPadScriptMaxSteps);
    pad_script_parse("1:b");
    EXPECT_EQ(pad_script_step_count(), kPadScriptMaxSteps);
}

int16_t axis_at(const uint8_t* r, int offset) { return static_cast<int16_t>(r[offset] | r[offset + 1] << 8); }

TEST(PadScript, StepsPressDuringTheirTimeOnly) {
    switch_set("ZUZAZE_PAD_SCRIPT", "1000:a, 100:lleft+lright+rdown:50, 500:P2-lup+start:2000");
    switch_unset("ZUZAZE_PAD_LIVE");
    device_clock_override(fake_now);
    uint64_t origin = g_now.load();
    struct Point {
        uint64_t t;
        int pad;
        uint8_t byte2, a;
        int16_t left_x, left_y, right_y;
    };
    const Point points[] = {
        {0, 0, 0, 0, 0, 0, 0},          {100, 0, 0, 0, 32767, 0, -32767}, {149, 0, 0, 0, 32767, 0, -32767},
        {150, 0, 0, 0, 0, 0, 0},        {999, 0, 0, 0, 0, 0, 0},          {1000, 0, 0, 255, 0, 0, 0},
        {1149, 0, 0, 255, 0, 0, 0},     {1150, 0, 0, 0, 0, 0, 0},         {499, 1, 0, 0, 0, 0, 0},
        {500, 1, 0x10, 0, 0, 32767, 0}, {2499, 1, 0x10, 0, 0, 32767, 0},  {2500, 1, 0, 0, 0, 0, 0},
        {1000, 1, 0x10, 0, 0, 32767, 0},  // pad 0's A stays on pad 0
    };
    log_capture_begin();
    for (const Point& p : points) {
        g_now = origin + p.t;
        uint8_t r[20] = {0, 20};
        pad_script_apply(p.pad, r);
        EXPECT_EQ(r[2], p.byte2) << p.t;
        EXPECT_EQ(r[4], p.a) << p.t;
        EXPECT_EQ(axis_at(r, 12), p.left_x) << p.t;
        EXPECT_EQ(axis_at(r, 14), p.left_y) << p.t;
        EXPECT_EQ(axis_at(r, 18), p.right_y) << p.t;
    }
    std::string log = log_capture_end();
    EXPECT_NE(log.find("[usb]   PAD: script of 3 step(s)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[usb]   PAD: t=1000 ms step 0 (digital 0x00 analog 0x01)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[usb]   PAD: t=500 ms step 2 (digital 0x10 analog 0x00)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("step 0", log.find("step 0") + 1), std::string::npos) << "announced once: " << log;
    device_clock_override(nullptr);
}

class PadScriptFiles : public testing::Test {
protected:
    void SetUp() override {
        device_clock_override(fake_now);
        origin_ = g_now.load();
    }
    void TearDown() override {
        device_clock_override(nullptr);
    }
    // One report of pad at script time t; returns the log it printed.
    std::string poll(uint64_t t, int pad = 0) {
        g_now = origin_ + t;
        uint8_t r[20] = {0, 20};
        log_capture_begin();
        pad_script_apply(pad, r);
        return log_capture_end();
    }
    void append(const std::string& text) { std::ofstream(live_, std::ios::app | std::ios::binary) << text; }
    // Two polls in a child process, which prints their log and the step count: a poll that
    // waits or reads without end is ended there by the deadline instead of holding the tests.
    static PadScriptFiles* current;
    static void two_polls() {
        std::printf("%s%s", current->poll(0).c_str(), current->poll(100).c_str());
        std::printf("steps=%d\n", pad_script_step_count());
    }
    // Polls at 0, 100 and 200 ms, each followed by the step count.
    static void three_polls() {
        for (const uint64_t t : {0, 100, 200}) {
            current->poll(t);
            std::printf("t=%llu steps=%d\n", static_cast<unsigned long long>(t), pad_script_step_count());
        }
    }

    const TempFolder folder_{"pad_script_test_"};
    const fs::path dir_ = folder_.path();
    std::string live_;
    uint64_t origin_ = 0;
};

TEST_F(PadScriptFiles, ScriptFromAFile) {
    std::ofstream(dir_ / "script.txt") << "100:a\n200:b:300\n";
    switch_set("ZUZAZE_PAD_SCRIPT", ("@" + (dir_ / "script.txt").string()).c_str());
    EXPECT_NE(poll(0).find("[usb]   PAD: script of 2 step(s)\n"), std::string::npos);
    EXPECT_EQ(pad_script_step(1).duration, 300u);
}

TEST_F(PadScriptFiles, MissingScriptFileLeavesTheScriptEmpty) {
    switch_set("ZUZAZE_PAD_SCRIPT", "@/nonexistent/script.txt");
    EXPECT_NE(poll(0).find("[usb] PAD: cannot open script /nonexistent/script.txt\n"), std::string::npos);
    EXPECT_EQ(pad_script_step_count(), 0);
}

PadScriptFiles* PadScriptFiles::current = nullptr;

// A pipe where the script or the live file should be would hold the pad's poll until a writer
// came; a link to /dev/zero as the live file would be read without end. Each is passed over as
// a file that cannot be opened.
TEST_F(PadScriptFiles, APipeOrADeviceIsNotReadAsAScript) {
    const std::string pipe = (dir_ / "pipe").string();
    ASSERT_TRUE(place_fifo(pipe));
    ASSERT_TRUE(place_link("/dev/zero", dir_ / "zero"));
    const std::string zero = (dir_ / "zero").string();
    const struct {
        std::string script, live, line;
    } cases[] = {
        {"@" + pipe, "", "[usb] PAD: cannot open script " + pipe + "\n"},
        {"100:a", pipe, "[usb]   PAD: live input from " + pipe + "\n"},
        {"100:a", zero, "[usb]   PAD: live input from " + zero + "\n"},
    };
    current = this;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script + " / " + c.live);
        switch_set("ZUZAZE_PAD_SCRIPT", c.script.c_str());
        switch_set("ZUZAZE_PAD_LIVE", c.live.c_str());
        const ChildResult r = run_in_child(two_polls, 20);
        if (!r.exited(0)) {
            ADD_FAILURE() << "the poll did not end: it waited on the pipe or read the device without end\n" << r.output;
            continue;
        }
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.script[0] == '@' ? "steps=0\n" : "steps=1\n"), std::string::npos) << r.output;
    }
    switch_unset("ZUZAZE_PAD_LIVE");
}

TEST_F(PadScriptFiles, LiveLinesAppendedBetweenPolls) {
    live_ = (dir_ / "live.txt").string();
    std::ofstream(live_).close();
    switch_set("ZUZAZE_PAD_LIVE", live_.c_str());
    switch_unset("ZUZAZE_PAD_SCRIPT");
    EXPECT_NE(poll(0).find("[usb]   PAD: live input from " + live_), std::string::npos);

    append("P3-b:1000\n");
    EXPECT_NE(poll(100).find("[usb]   PAD: live \"P3-b:1000\" at t=100 ms\n"), std::string::npos);
    ASSERT_EQ(pad_script_step_count(), 1);
    EXPECT_EQ(pad_script_step(0).pad, 2);

    // While that step runs, the next line of the same pad starts 200 ms after it ends.
    append("P3-b\r\n");
    EXPECT_NE(poll(300).find("[usb]   PAD: live \"P3-b\" at t=1300 ms\n"), std::string::npos);
    ASSERT_EQ(pad_script_step_count(), 2);
    EXPECT_EQ(pad_script_step(1).start, 1300u);

    // Another pad is not held back; a line without its end waits for it.
    append("a");
    EXPECT_EQ(poll(400), "");
    append("\n");
    EXPECT_EQ(poll(420), "");  // fewer than 50 ms since the last poll
    EXPECT_NE(poll(450).find("[usb]   PAD: live \"a\" at t=450 ms\n"), std::string::npos);
    EXPECT_EQ(pad_script_step(2).pad, 0);

    // A 600-character line is cut to its first 511.
    std::string line = "P2-" + std::string(597, 'x');
    append(line + "\n");
    std::string log = poll(500);
    EXPECT_NE(log.find("[usb]   PAD: live \"" + line.substr(0, 511) + "\" at t=500 ms\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[usb] PAD: unknown button \"" + line.substr(3, 508) + "\"\n"), std::string::npos) << log;
}

// A poll reads no more of the live file than a script file may hold: a file far larger than what
// is appended between two polls is read a piece a poll, so no poll holds the pad's report for as
// long as the file is long. The polls run in a child (three_polls), where a poll that read to
// the end of the file would meet the deadline.

TEST_F(PadScriptFiles, APollReadsNoMoreOfTheLiveFileThanAScriptHolds) {
    live_ = (dir_ / "live.txt").string();
    switch_set("ZUZAZE_PAD_LIVE", live_.c_str());
    // "a" at the start; "b" right after the first poll's share; then 64 GB of nothing (sparse).
    std::string text = "a\n" + std::string(kPadScriptFileMax - 2, '\n') + "b\n";
    std::ofstream(live_, std::ios::binary) << text;
    ASSERT_EQ(truncate(live_.c_str(), static_cast<off_t>(uint64_t{64} << 30)), 0);
    current = this;
    const ChildResult r = run_in_child(three_polls, 20);
    ASSERT_TRUE(r.exited(0)) << "the poll did not end: it read the file to its end\n" << r.output;
    EXPECT_NE(r.output.find("t=0 steps=1\nt=100 steps=2\nt=200 steps=2\n"), std::string::npos) << r.output;
}

TEST_F(PadScriptFiles, FullTableDropsEndedStepsForALiveLine) {
    live_ = (dir_ / "live.txt").string();
    std::ofstream(live_).close();
    switch_set("ZUZAZE_PAD_LIVE", live_.c_str());
    std::string text;
    for (int i = 0; i < 255; ++i) text += "0:a:10,";
    text += "0:b:100000";  // still running
    switch_set("ZUZAZE_PAD_SCRIPT", text.c_str());
    poll(0);
    ASSERT_EQ(pad_script_step_count(), 256);
    append("x\n");
    poll(100);
    ASSERT_EQ(pad_script_step_count(), 2);
    EXPECT_EQ(pad_script_step(0).analog, 0x02);
    EXPECT_EQ(pad_script_step(1).analog, 0x04);
}

}  // namespace
