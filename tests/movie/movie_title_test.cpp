// Movies as the title meets them: a guest NtCreateFile of a .wmv through the kernel's bridge
// plays it in the movie window (SDL's offscreen driver), the window's close ends it, and the
// firmware return waits for a playing movie.
#include <gmock/gmock.h>
#include <stdlib.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/connect.h"
#include "host/core/guest_memory.h"
#include "host/kernel/file_io.h"
#include "host/kernel/file_object.h"
#include "host/kernel/handles.h"
#include "host/kernel/kernel_hooks.h"
#include "host/movie/movie_playback.h"
#include "host/render/fb_frames.h"
#include "host/render/fb_window.h"
#include "host/render/movie_window.h"
#include "tests/support/switches.h"
#include "tests/kernel/file_test_fixture.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/movie/movie_file_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

namespace {

using namespace movie_test;
using testing::HasSubstr;

constexpr uint32_t kGenericRead = 0x80000000, kSync = 0x20;

bool movie_ended() { return !movie::movie_is_playing(); }

class MovieAsTheTitleMeetsIt : public file_test::RootsFixture {
protected:
    void SetUp() override {
        switch_set("ZUZAZE_FB_WINDOW", "1");
        switch_set("ZUZAZE_FMV_HOST", "1");
        switch_unset("ZUZAZE_D3D_PRESENT");
        kernel_test::install_all_imports();
        RootsFixture::SetUp();
        handle_table_clear();
        kernel_files_connect();
        movie_connect();
    }
    void TearDown() override {
        EXPECT_TRUE(wait_until(movie_ended, kEventLimit, "the movie ending"));
        fb_window_running = 0;
        wait_until([] { return !fb_window_is_open(); }, kEventLimit, "the game window closing");
        handle_table_clear();
        RootsFixture::TearDown();
    }
    // The title's open of a file on its disc.
    uint32_t title_open(const std::string& name) {
        const GuestVa h = kernel_test::guest_scratch(4), iosb = kernel_test::guest_scratch(8);
        const uint32_t st = kernel_test::call_ordinal(
                                KernelExport::NtCreateFile, {h, kGenericRead, file_test::object_attributes(name), iosb, 0, 0, 7,
                                                kFileOpen, kSync})
                                .eax;
        EXPECT_EQ(st, 0u) << name;
        return load32(h);
    }
};

TEST_F(MovieAsTheTitleMeetsIt, OpeningAWmvPlaysItInTheWindowUntilTheWindowCloses) {
    MovieShape shape;
    shape.kind = MovieKind::WmvAsf;
    shape.frames = 250;  // ten seconds: the close comes first
    ASSERT_TRUE(write_movie(game_ + "/intro.wmv", shape));
    log_capture_begin();
    const uint32_t h = title_open("\\Device\\CdRom0\\intro.wmv");
    kernel_test::call_ordinal(KernelExport::NtClose, {h});  // the title's handle does not hold the movie
    ASSERT_EQ(movie::movie_is_playing(), 1);
    EXPECT_EQ(movie::movie_start((game_ + "/intro.wmv").c_str()), -1);  // one movie at a time

    // The window shows the movie stretched over its client.
    ASSERT_TRUE(wait_until([] { return movie_window_id() != 0; }, kEventLimit, "the movie window opening"));
    PresentedPicture shot;
    ASSERT_TRUE(movie_window_capture(&shot, 10000));
    EXPECT_EQ(shot.w, 640);
    EXPECT_EQ(shot.h, 480);
    const int index = band_index(shot.px.data(), 640, 480);
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 100);

    // A close of the window ends playback at the next pass.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = movie_window_id();
    SDL_PushEvent(&e);
    ASSERT_TRUE(wait_until(movie_ended, kEventLimit, "the movie ending"));
    const std::string log = log_capture_texts();
    EXPECT_THAT(log, HasSubstr("[VIDEO] playing " + game_ + "/intro.wmv\n"));
    EXPECT_THAT(log, testing::ContainsRegex("\\[VIDEO\\] finished .*intro.wmv after [0-9]+ presented frames"));
    EXPECT_EQ(movie::movie_is_playing(), 0);
    EXPECT_TRUE(wait_until([] { return movie_window_id() == 0; }, kEventLimit, "the movie window closing"));
}

TEST_F(MovieAsTheTitleMeetsIt, OtherFilesPlayNothing) {
    file_test::write_file(game_ + "/data.bin", "x");
    const uint32_t h = title_open("\\Device\\CdRom0\\data.bin");
    kernel_test::call_ordinal(KernelExport::NtClose, {h});
    EXPECT_EQ(movie::movie_is_playing(), 0);
}

// The firmware return ends the process: it runs in a fresh one (re-executed, so no thread of
// an earlier test is forked along) and waits for a one-second movie that has begun to show.
std::atomic<int> g_shown{0};

// The firmware return ends the child without running destructors: its own copy of the
// fixture's folder is removed just before.
std::string g_child_folder;
void (*g_exit_process)(int) = nullptr;
void remove_folder_and_exit(int code) {
    std::error_code ec;
    std::filesystem::remove_all(g_child_folder, ec);
    g_exit_process(code);
}

void start_and_return_to_firmware(const std::string& path, const std::string& folder) {
    g_child_folder = folder;
    g_exit_process = g_kernel_host.exit_process;
    g_kernel_host.exit_process = remove_folder_and_exit;
    static const movie::MovieWindowPort port = {[](void*, const char*, uint32_t, uint32_t) { return true; },
                                                [](void*, const uint32_t*, uint32_t, uint32_t) { ++g_shown; },
                                                [](void*) {}, nullptr};
    movie::movie_set_window_port(&port);
    if (movie::movie_start(path.c_str()) != 0) return;
    wait_until([] { return g_shown.load() > 0; }, kEventLimit, "the movie's first frame shown");
    kernel_test::call_ordinal(KernelExport::HalReturnToFirmware, {2});
}

TEST_F(MovieAsTheTitleMeetsIt, FirmwareReturnWaitsForTheMovieToFinish) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MovieShape shape;
    shape.frames = 25;
    const std::string path = game_ + "/logo.avi";
    ASSERT_TRUE(write_movie(path, shape));
    EXPECT_EXIT(start_and_return_to_firmware(path, tmp_.path()),
        testing::ExitedWithCode(0),
        "\\[VIDEO\\] finished [^\n]*logo.avi after [0-9]+ presented frames\n(.|\n)*"
        // About a second of movie still to play, in steps of 50 ms; slack for a loaded machine.
        "\\[kernel\\] waited ([5-9][0-9]|[1-9][0-9][0-9]|1[0-2][0-9][0-9]|1300)ms for the video to finish");
}

}  // namespace
