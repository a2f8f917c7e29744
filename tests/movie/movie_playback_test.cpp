// The movie thread through a recording window: playback to the end, the window's close, the
// one-movie rule, dumps, refused paths and failures of its steps.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "host/movie/movie_playback.h"
#include "tests/support/switches.h"
#include "tests/movie/movie_file_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

namespace {

using namespace movie;
using namespace movie_test;
using testing::HasSubstr;

// What the window saw.
struct Window {
    // Held by the port's callbacks while they record, as they run during playback while the test
    // body may be reading.
    std::mutex lock;
    int opens = 0, closes = 0, shows = 0;
    std::string caption;
    uint32_t client_w = 0, client_h = 0;
    std::vector<uint32_t> last;
    uint32_t last_w = 0, last_h = 0;
    // Zero never matches, because the count is raised before it is compared.
    int close_after = 0;  // asks for the close at this many shown pictures
};
Window g_window;
// Runs on from test to test, so only differences between readings mean anything.
std::atomic<uint32_t> g_ticks{0};
uint32_t g_tick_step = 20;

// Window port that records instead of drawing: its callbacks open, show and close, followed by a
// null user pointer.
const MovieWindowPort kPort = {
    [](void*, const char* caption, uint32_t w, uint32_t h) {
        std::lock_guard<std::mutex> l(g_window.lock);
        ++g_window.opens;
        g_window.caption = caption;
        g_window.client_w = w, g_window.client_h = h;
        return true;
    },
    [](void*, const uint32_t* pixels, uint32_t w, uint32_t h) {
        std::lock_guard<std::mutex> l(g_window.lock);
        g_window.last.assign(pixels, pixels + size_t{w} * h);
        g_window.last_w = w, g_window.last_h = h;
        // Called with the lock held. The mutex is not recursive, so a close callback run from
        // inside this request would deadlock.
        if (++g_window.shows == g_window.close_after) movie_window_close_request();
    },
    [](void*) {
        std::lock_guard<std::mutex> l(g_window.lock);
        ++g_window.closes;
    },
    nullptr};

class MoviePlaybackTest : public testing::Test {
protected:
    // The window record is global and outlives each test, so counts and the last picture are
    // cleared here. A test sets its own close_after or tick step afterwards, before it starts a
    // movie.
    void SetUp() override {
        folder = temp_.path();
        g_window.opens = g_window.closes = g_window.shows = g_window.close_after = 0;
        g_window.last.clear();
        g_window.last_w = g_window.last_h = 0;
        movie_set_window_port(&kPort);
        g_tick_step = 20;  // a pass of 20 ms unless the test sets another
        // Each reading moves the clock on by the step, so playback time depends on the number of
        // readings and not on the machine's speed.
        movie_set_tick_source([] { return g_ticks.fetch_add(g_tick_step); });
    }
    void TearDown() override {
        // The movie must have ended before the port and the tick source are taken away, since
        // playback uses both.
        EXPECT_TRUE(wait_idle());
        movie_set_window_port(nullptr);
        movie_set_tick_source(nullptr);
        switch_unset("ZUZAZE_FMV_DUMP");
    }
    // Encodes at the shape's default 640x480 and 25 fps, so 25 frames make one second.
    std::string movie(int frames, const char* name = "intro.wmv") {
        MovieShape shape;
        shape.kind = MovieKind::WmvAsf;
        shape.frames = frames;
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(write_movie(path, shape));
        return path;
    }
    static bool wait_idle() {
        return wait_until([] { return !movie_is_playing(); }, kEventLimit, "the movie ending");
    }
    // Plays to the end with stderr captured.
    std::string play(const std::string& path) {
        // Capture starts before the movie does, so that its earliest lines are not lost.
        log_capture_begin();
        EXPECT_EQ(movie_start(path.c_str()), 0);
        EXPECT_TRUE(wait_idle());
        return log_capture_texts();
    }

    const TempFolder temp_{"movie_test_"};
    std::string folder;
};

TEST_F(MoviePlaybackTest, PlaysInItsWindowToTheEndOneMovieAtATime) {
    const std::string path = movie(25);
    log_capture_begin();
    ASSERT_EQ(movie_start(path.c_str()), 0);
    EXPECT_EQ(movie_is_playing(), 1);
    EXPECT_EQ(movie_start(path.c_str()), -1);  // dropped, not queued
    ASSERT_TRUE(wait_idle());
    const std::string log = log_capture_texts();
    EXPECT_THAT(log, HasSubstr("[VIDEO] playing " + path + "\n"));
    // 20 ms a pass over one second: about 50 passes, the last picture 24.
    EXPECT_THAT(log, testing::ContainsRegex("\\[VIDEO\\] finished .*intro.wmv after (4[89]|5[01]) presented frames\n"));
    std::lock_guard<std::mutex> l(g_window.lock);
    EXPECT_EQ(g_window.opens, 1);
    EXPECT_EQ(g_window.closes, 1);
    EXPECT_EQ(g_window.caption, "Hollowpine - Video");
    EXPECT_EQ(g_window.client_w, 640u);
    EXPECT_EQ(g_window.client_h, 480u);
    ASSERT_EQ(g_window.last_w, 640u);
    ASSERT_EQ(g_window.last_h, 480u);
    // Pictures count from 0, so the last of 25 carries index 24, bits 3 and 4.
    EXPECT_EQ(band_index(g_window.last.data(), 640, 480), 24);
    EXPECT_EQ(movie_is_playing(), 0);
    EXPECT_EQ(movie_start(path.c_str()), 0);  // the next movie may start
    // The lock taken above is still held, so this second movie's window callbacks wait until the
    // body returns. TearDown then waits for the movie to end.
    movie_window_close_request();
}

TEST_F(MoviePlaybackTest, TheWindowsCloseEndsPlaybackWithinOnePass) {
    // Fifty frames last two seconds, about 100 passes of 20 ms, so a count of five can only come
    // from the close request.
    g_window.close_after = 5;
    const std::string log = play(movie(50));
    EXPECT_THAT(log, HasSubstr("[VIDEO] finished " + folder + "/intro.wmv after 5 presented frames\n"));
    EXPECT_EQ(g_window.shows, 5);
    EXPECT_EQ(movie_is_playing(), 0);
}

TEST_F(MoviePlaybackTest, DumpsThePresentedFramesSixtyAndEighty) {
    const std::string prefix = folder + "/dump";
    switch_set("ZUZAZE_FMV_DUMP", prefix.c_str());
    // At 10 ms a pass the one-second movie gives about 100 passes and reaches frame 80; the usual
    // 20 ms would stop near 50.
    g_tick_step = 10;
    const std::string log = play(movie(25));
    EXPECT_THAT(log, HasSubstr("[VIDEO] wrote " + prefix + ".60.bmp (640x480)\n"));
    EXPECT_THAT(log, HasSubstr("[VIDEO] wrote " + prefix + ".80.bmp (640x480)\n"));
    std::vector<std::string> bmps;
    // Lists the whole folder to show that no other frame was dumped, and sorts the names because
    // directory order is unspecified.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".bmp") bmps.push_back(e.path().filename().string());
    std::sort(bmps.begin(), bmps.end());
    EXPECT_EQ(bmps, (std::vector<std::string>{"dump.60.bmp", "dump.80.bmp"}));
    // A row of 640 * 3 = 1920 bytes is already a multiple of four and needs no padding, so the
    // file has 54 + 921600 = 921654 bytes.
    EXPECT_EQ(std::filesystem::file_size(prefix + ".60.bmp"), 54u + 640 * 3 * 480);
}

TEST_F(MoviePlaybackTest, RefusesEmptyAndOverlongPathsWithoutStarting) {
    EXPECT_EQ(movie_start(nullptr), -1);
    EXPECT_EQ(movie_start(""), -1);
    // A cut path could name another file: it is refused whole.
    const std::string long_path = folder + "/" + std::string(300, 'a') + ".wmv";
    log_capture_begin();
    EXPECT_EQ(movie_start(long_path.c_str()), -1);
    EXPECT_THAT(log_capture_texts(), HasSubstr("[VIDEO] path too long, not played: " + long_path));
    EXPECT_EQ(movie_is_playing(), 0);
    // Refusal comes before any window is opened, so the count stays at the zero set by SetUp.
    EXPECT_EQ(g_window.opens, 0);
}

TEST_F(MoviePlaybackTest, FailuresEndTheThreadWithTheirLines) {
    // A path of 259 characters still plays (here: names no file).
    std::string edge = folder + "/";
    // The 4 leaves room for ".avi": a 30-character prefix gets 225 letters, 259 in all. The
    // temporary folder's path must be short enough that this unsigned subtraction does not wrap.
    edge += std::string(259 - edge.size() - 4, 'b') + ".avi";
    ASSERT_EQ(edge.size(), 259u);
    EXPECT_THAT(play(edge), HasSubstr("[VIDEO] could not open " + edge + "\n"));

    // Damaged files end with one of the two lines.
    const std::string path = movie(10);
    // The cut may or may not leave enough of the file to open, so either line is accepted; what
    // matters is that playback ends.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 3);
    EXPECT_THAT(play(path), testing::ContainsRegex("\\[VIDEO\\] (could not open|finished) "));

    // Without a port no window can be made, and the thread must still go idle. SetUp installs the
    // port again for the next test.
    movie_set_window_port(nullptr);
    EXPECT_THAT(play(path), HasSubstr("[VIDEO] window creation failed\n"));
    EXPECT_EQ(movie_is_playing(), 0);
}

}  // namespace
