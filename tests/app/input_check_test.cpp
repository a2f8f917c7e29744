/*
 * Checks the program's input self-check from outside and from within. Two tests start the real
 * program through a shell in a temporary folder and judge it by its exit code and printed rows,
 * once with no key map and once with one that moves a key. The last calls the check directly in a
 * child process with a virtual pad attached.
 */
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/self_check.h"
#include "tests/support/switches.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"
#include "tests/support/virtual_pad.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    // Stays -1 when the shell could not be started or did not exit normally, so it cannot be
    // mistaken for the check's own 0 or 1.
    int exit_code = -1;
    std::string out;
};

// Runs `talvero_zuzaze --input-check` in an empty folder without a display, with the settings
// folder under it.
ProgramRun run_program(const fs::path& dir) {
    // Standard error is merged into standard output because popen reads only the latter. The
    // quotes keep a folder name with spaces in one piece.
    std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY LOCALAPPDATA='" +
                      (dir / "appdata").string() + "' '" ZUZAZE_PROGRAM "' --input-check 2>&1";
    ProgramRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The output is read to its end first, so the program cannot block on a full pipe. pclose
    // gives a wait status, from which the exit code has to be extracted.
    int status = pclose(p);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

class InputCheckProgram : public testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path();
        // The settings folder must exist beforehand: an ofstream creates keymap.ini but not the
        // folders above it.
        fs::create_directories(dir_ / "appdata" / "TalveroCup");
    }
    TempFolder folder_{"input_check_"};
    fs::path dir_;
};

TEST_F(InputCheckProgram, PassesWithoutDisplayPadsOrGameFiles) {
    ProgramRun r = run_program(dir_);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    for (int port = 0; port < 4; ++port)
        EXPECT_NE(r.out.find("[INPUT CHECK] physical XInput port " + std::to_string(port) + ": not connected\n"),
                  std::string::npos)
            << r.out;
    EXPECT_EQ(count(r.out, ": PASS\n"), 28) << r.out;
    EXPECT_NE(r.out.find("[INPUT CHECK] Z -> A: PASS\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[INPUT CHECK] W or keypad 8 -> Left stick up: PASS\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[INPUT CHECK] 28 checks, 0 failures\n"), std::string::npos) << r.out;
    // No log file, no title image read.
    EXPECT_FALSE(fs::exists(dir_ / "logs")) << r.out;
    // The log folder's name has a space, unlike the settings folder that SetUp makes.
    EXPECT_FALSE(fs::exists(dir_ / "appdata" / "Talvero Cup" / "logs")) << r.out;
    EXPECT_EQ(r.out.find("Loading XBE"), std::string::npos) << r.out;
}

TEST_F(InputCheckProgram, AKeyMapThatMovesZFailsItsRowOnly) {
    // Gives A another key, so Z no longer presses it: one row of 28 fails, 27 pass and the exit
    // code becomes 1.
    std::ofstream(dir_ / "appdata" / "TalveroCup" / "keymap.ini") << "[keys]\na=32\n";
    ProgramRun r = run_program(dir_);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("[INPUT CHECK] Z -> A: FAIL\n"), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, ": PASS\n"), 27) << r.out;
    EXPECT_NE(r.out.find("[INPUT CHECK] 28 checks, 1 failures\n"), std::string::npos) << r.out;
}

// The release step tests only the key map's own state, so a pad on port 0 holding A fails
// nothing: the check follows its algorithm.
TEST(InputCheck, PadHoldingAButtonOnPortZero) {
    // The switch, the folders and the pad are set in a child, which keeps them out of the other
    // tests.
    ChildResult r = run_in_child([] {
        switch_set("ZUZAZE_KEYBOARD", "1");
        user_folders_point_at("/nonexistent/input_check");
        VirtualPad pad;
        // Code 50 tells a pad that could not be attached from a failed check.
        if (!pad.attach()) std::_Exit(50);
        pad.button(SDL_CONTROLLER_BUTTON_A, true);
        int rc = input_self_check();
        // _Exit does not flush stdio, so rows still in the buffer would be lost without this.
        std::fflush(stdout);
        std::_Exit(rc);
    });
    EXPECT_TRUE(r.exited(0)) << r.output;
    EXPECT_NE(r.output.find("[INPUT CHECK] physical XInput port 0: connected\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[INPUT CHECK] physical XInput port 1: not connected\n"), std::string::npos) << r.output;
    EXPECT_EQ(count(r.output, ": PASS\n"), 28) << r.output;
    EXPECT_NE(r.output.find("[INPUT CHECK] 28 checks, 0 failures\n"), std::string::npos) << r.output;
}

}  // namespace
