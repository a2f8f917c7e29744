/*
 * Boots the program in child processes against temporary folders and judges it by exit code,
 * captured output and the files left behind. A test builds a folder, puts its path in a global and
 * hands a function without arguments to the child, which moves into that folder, sets its
 * environment and calls the boot routine. The path therefore has to be set before the child
 * starts. The title's entry routine is swapped in the dispatch table, so a boot can get as far as
 * the title without running its real start-up.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/core/boot.h"
#include "host/core/translated.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_layout.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The title's entry routine in these tests: one kernel call through the first import (the
// rewritten thunk word), then back to the host.
uint32_t g_thunk_word_seen;
// Prints the word it loaded, so the parent can check in the output that boot had already rewritten
// the import to FE000000 when the entry ran.
void fake_entry() {
    g_thunk_word_seen = load32(test_title::kThunkVa);
    call_indirect(g_thunk_word_seen, 0x1D5730);
    std::printf("[TEST] entry ran, thunk word %08X\n", g_thunk_word_seen);
}

// With no image the folder stays empty, which is what the missing-XBE cases need. The stream is a
// temporary, closed at the end of its statement, so the file is complete before the folder is
// returned.
TempFolder make_folder(bool with_image) {
    TempFolder folder("boot_test_");
    const std::string& dir = folder.path();
    if (with_image) {
        fs::create_directories(dir + "/game_files");
        std::vector<uint8_t> image = test_title_image();
        std::ofstream(dir + "/game_files/default.xbe", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    return folder;
}

// The child functions capture nothing and read the folder from here.
std::string g_dir;
char g_arg0[] = "talvero_zuzaze";

// Exit code 90 marks a failed chdir, apart from the 0 and 1 the tests expect from the boot itself.
void boot_in_folder() {
    setenv("ZUZAZE_LOG", "0", 1);
    setenv("LOCALAPPDATA", g_dir.c_str(), 1);
    unsetenv("ZUZAZE_AC97_READY");
    if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
    // Has to come before boot_main, which starts the title at this address.
    dispatch_replace(0x1D5723, fake_entry);
    char* argv[] = {g_arg0, nullptr};
    std::_Exit(boot_main(1, argv));
}

size_t pos(const std::string& out, const std::string& s) { return out.find(s); }

}  // namespace

TEST(Boot, RunsTheEntryOnTheMainThreadAndShutsDownCleanly) {
    const TempFolder folder = make_folder(true);
    g_dir = folder.path();
    ChildResult r = run_in_child(boot_in_folder);
    const std::string& out = r.output;
    EXPECT_TRUE(r.exited(0)) << out;
    // The boot order, as the lines show it.
    const char* order[] = {"=== Talvero Cup - Static Zuzazeilation ===", "Loading XBE...", "XBE loaded: ",
                           "Initializing Xbox memory layout...", "Xbox memory mapped. Offset: 0x",
                           "Initializing Xbox kernel replacement...", "[PATH] save/profile root: ",
                           "Initializing kernel bridge...", "=== Initialization complete ===",
                           "Entry point: 0x001D5723", "Starting game...", "[TEST] entry ran, thunk word FE000000",
                           "Game returned. Cleaning up..."};
    // Each search starts at the beginning of the output, so first occurrences are compared. A
    // missing line would give npos, the largest value, and pass the order check, hence the
    // assertion ahead of it.
    size_t last = 0;
    for (const char* line : order) {
        size_t at = pos(out, line);
        ASSERT_NE(at, std::string::npos) << "missing: " << line << "\n" << out;
        EXPECT_GE(at, last) << "out of order: " << line << "\n" << out;
        last = at;
    }
    EXPECT_TRUE(fs::is_directory(g_dir + "/Talvero Cup"));
}

// The values 0 and scan survive, and the unset vblank becomes paced. The AC97 switch is the
// exception: set to 0, it ends up removed from the environment.
TEST(Boot, SwitchDefaultsDoNotOverrideWhatIsSet) {
    ChildResult r = run_in_child([] {
        setenv("ZUZAZE_HEAP_RECLAIM", "0", 1);
        setenv("ZUZAZE_AC97_READY", "0", 1);
        setenv("ZUZAZE_PB_WALK", "scan", 1);
        unsetenv("ZUZAZE_VBLANK");
        apply_env_defaults();
        std::printf("reclaim=%s ac97=%s walk=%s vblank=%s\n", std::getenv("ZUZAZE_HEAP_RECLAIM"),
                    std::getenv("ZUZAZE_AC97_READY") ? "set" : "unset", std::getenv("ZUZAZE_PB_WALK"),
                    std::getenv("ZUZAZE_VBLANK"));
    });
    EXPECT_NE(r.output.find("reclaim=0 ac97=unset walk=scan vblank=paced"), std::string::npos) << r.output;
    // The line announcing a default must not appear for a switch that already had a value.
    EXPECT_EQ(r.output.find("[TL] ZUZAZE_HEAP_RECLAIM default on"), std::string::npos) << r.output;
}

// A start that stops before the title runs says why on the terminal it was started from,
// although the log has taken the streams, and writes the same to the log.
void boot_with_log() {
    // Unlike boot_in_folder, which sets this to 0, the log is left on here.
    unsetenv("ZUZAZE_LOG");
    setenv("LOCALAPPDATA", g_dir.c_str(), 1);
    unsetenv("ZUZAZE_AC97_READY");
    if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
    dispatch_replace(0x1D5723, nullptr);  // a build without the start-up
    char* argv[] = {g_arg0, nullptr};
    std::_Exit(boot_main(1, argv));
}

// Joins every file in the log folder, so the caller needs no file name. The iterator throws if the
// folder does not exist.
std::string log_text(const std::string& dir) {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir + "/Talvero Cup/logs")) {
        std::ifstream f(e.path());
        all.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return all;
}

TEST(Boot, StopsBeforeTheTitleSayWhyOnTheTerminalAndInTheLog) {
    const std::string program_folder = fs::canonical("/proc/self/exe").parent_path().string();
    const struct {
        bool image;
        std::string line;
    } cases[] = {
        {false, "Cannot open XBE: game_files/default.xbe (searched "},
        {false, "Place the game files in the 'game_files' subdirectory."},
        {true, "Missing zuzazeiled entry point"},
    };
    // A new folder for each case keeps an earlier run's log from satisfying the search.
    for (const auto& c : cases) {
        const TempFolder folder = make_folder(c.image);
        g_dir = folder.path();
        ChildResult r = run_in_child(boot_with_log);
        EXPECT_TRUE(r.exited(1)) << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("(the log of this run: " + g_dir + "/Talvero Cup/logs/"), std::string::npos)
            << r.output;
        EXPECT_NE(log_text(g_dir).find(c.line), std::string::npos) << log_text(g_dir);
        if (!c.image)  // both folders searched: where the user started and beside the program
            EXPECT_NE(r.output.find(g_dir + "/game_files and " + program_folder + "/game_files)"), std::string::npos)
                << r.output;
    }
}

TEST(Boot, RuntimeCheckRunsAfterTheLayoutAndReturnsItsVerdict) {
    const TempFolder folder = make_folder(true);
    g_dir = folder.path();
    ChildResult r = run_in_child([] {
        setenv("LOCALAPPDATA", g_dir.c_str(), 1);
        if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
        char arg1[] = "--runtime-check";
        char* argv[] = {g_arg0, arg1, nullptr};
        std::_Exit(boot_main(2, argv));
    });
    EXPECT_TRUE(r.exited(0)) << r.output;
    // The number of checks is part of the expected text, so adding or removing a runtime check
    // means changing it here as well.
    EXPECT_NE(r.output.find("[CRT CHECK] 20 checks, 0 failures"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(g_dir + "/logs")) << "self-checks open no log file";
}
