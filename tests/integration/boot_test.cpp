// The synthetic title through the real boot: its entry runs on the main thread after the whole
// start-up and its return ends the run cleanly; a damaged image or a missing entry stops the
// boot with its own messages and exit code 1, and the title never runs.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/core/xbe_image.h"
#include "tests/integration/first_light_fixture.h"
#include "tests/support/guest_layout.h"
#include "tests/support/xbe_builder.h"

namespace {

void expect_in_order(const std::string& out, std::initializer_list<std::string> lines) {
    size_t last = 0;
    for (const std::string& line : lines) {
        const size_t at = out.find(line, last);
        ASSERT_NE(at, std::string::npos) << "missing after the lines before: " << line << "\n" << out;
        last = at;
    }
}

// The title's entry says which of SDL's parts the boot started before it.
void entry_saying_sdls_parts() {
    std::printf("[FL] SDL video=%d audio=%d pads=%d\n", SDL_WasInit(SDL_INIT_VIDEO) != 0,
                SDL_WasInit(SDL_INIT_AUDIO) != 0, SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0);
    std::fflush(stdout);
}

}  // namespace

TEST(FirstLightBoot, TheEntryRunsAfterTheWholeStartUpAndItsReturnEndsTheRun) {
    const TempFolder folder = first_light_temp_folder();
    const std::string& dir = folder.path();
    const ChildResult r = first_light_boot(dir, FirstLightScene::kNone);
    EXPECT_TRUE(r.exited(0)) << r.output;
    expect_in_order(r.output, {"Loading XBE...", "Initializing Xbox memory layout...", "[app] emulated APU up",
                               "Initializing Xbox kernel replacement...", "=== Initialization complete ===",
                               "Entry point: 0x001D5723", "Starting game...", "[FL] entry ran",
                               "Game returned. Cleaning up..."});
    EXPECT_EQ(r.output.find("[CRASH]"), std::string::npos) << r.output;
}

// With the log on, a good start shows the terminal its summary and nothing else, and the detail
// goes to the run's log file.
TEST(FirstLightBoot, AGoodStartShowsTheTerminalItsSummaryAndTheLogFileTheDetail) {
    const TempFolder folder = first_light_temp_folder();
    const std::string& dir = folder.path();
    const ChildResult r = first_light_boot(dir, FirstLightScene::kNone, {{"ZUZAZE_LOG", "1"}});
    EXPECT_TRUE(r.exited(0)) << r.output;
    const std::string& terminal = r.output;
    EXPECT_LE(std::count(terminal.begin(), terminal.end(), '\n'), 15) << terminal;
    EXPECT_EQ(terminal.find("warning"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("error"), std::string::npos) << terminal;
    const std::string logs = dir + "/Talvero Cup/logs";
    expect_in_order(terminal, {"Talvero Cup 1.0.0\n", "  game folder: ", "/game_files\n", "  renderer: OpenGL",
                               "  audio: the sound device\n", "  pads: ", "  saves: ", "  log: "});
    EXPECT_NE(terminal.find("  log: " + logs + "/talvero_"), std::string::npos) << terminal;

    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(logs)) {
        std::ifstream f(e.path());
        log.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    expect_in_order(log, {"Initializing Xbox memory layout...", "INFO  [app] emulated APU up",
                          "INFO  [kernel] [THUNK] === Xbox Kernel Replacement Layer ready ===",
                          "INFO  [app] Talvero Cup 1.0.0\n", "INFO  [app]   log: " + logs, "[FL] entry ran",
                          "Game returned. Cleaning up..."});
    EXPECT_EQ(log.find("[FL] entry ran"), log.rfind("[FL] entry ran")) << log;
    EXPECT_EQ(terminal.find("[FL] entry ran"), std::string::npos) << terminal;
}

TEST(FirstLightBoot, BadInputStopsWithTheBootsMessagesAndExitCodeOne) {
    // The .data section's raw bytes cut off half-way by the end of the file.
    std::vector<uint8_t> truncated = test_title_image();
    const size_t data_header = XbeBuilder::kSectionHeadersOffset + 2 * kXbeSectionHeaderSize;
    ASSERT_EQ(get32(truncated, data_header + 0x04), test_title::kDataVa);
    truncated.resize(get32(truncated, data_header + 0x0C) + test_title::kDataRaw / 2);
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        bool entry;
        std::vector<const char*> lines;
    } cases[] = {
        {"truncated section", truncated, true,
         {"Damaged or not a game image: 2 of the 3 sections the header declares could be loaded: section 2 (.data) "
          "raw data"}},
        {"missing entry", {}, false, {"Starting game...", "Missing recompiled entry point"}},
    };
    for (const auto& c : cases) {
        const TempFolder folder = first_light_temp_folder(c.image);
        const std::string& dir = folder.path();
        const ChildResult r = first_light_boot(dir, FirstLightScene::kNone, {}, c.entry);
        EXPECT_TRUE(r.exited(1)) << c.what << "\n" << r.output;
        for (const char* line : c.lines) EXPECT_NE(r.output.find(line), std::string::npos) << c.what << ": " << line << "\n" << r.output;
        EXPECT_EQ(r.output.find("[FL] entry ran"), std::string::npos) << c.what;
        EXPECT_EQ(r.output.find("[CRASH]"), std::string::npos) << c.what << "\n" << r.output;
    }
}

// SDL starts in the boot, before the title and the devices run, with the parts the run needs:
// the sound output's audio only when the audio processor is on.
TEST(FirstLightBoot, SdlStartsBeforeTheTitleWithThePartsTheRunNeeds) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        const char* line;
    } cases[] = {
        {"a run with sound", {}, "[FL] SDL video=1 audio=1 pads=1\n"},
        {"a run without sound", {{"ZUZAZE_AC97_READY", "0"}}, "[FL] SDL video=1 audio=0 pads=1\n"},
    };
    for (const auto& c : cases) {
        const TempFolder folder = first_light_temp_folder();
        const ChildResult r = first_light_run(folder.path(), entry_saying_sdls_parts, c.env, 60);
        EXPECT_TRUE(r.exited(0)) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << c.what << "\n" << r.output;
    }
}
