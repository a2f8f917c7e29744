// The movie reader on movies encoded by the test: pacing, the end, the output-mode chain, the
// texture and the quad, BMP dumps, and files it must refuse.
#include <gmock/gmock.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/movie/movie_reader.h"
#include "tests/movie/movie_file_fixture.h"
#include "tests/movie/movie_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/support/log_capture.h"

namespace {

using namespace movie;
using namespace movie_test;
using testing::HasSubstr;

class MovieReaderTest : public MovieDeviceTest {
protected:
    void SetUp() override {
        MovieDeviceTest::SetUp();
        folder = temp_.path();
    }
    void TearDown() override {
        movie_close();
        movie_refuse_output_modes(0);
        MovieDeviceTest::TearDown();
    }
    std::string movie(const MovieShape& shape, const char* name) {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(write_movie(path, shape));
        return path;
    }
    // Opens with the log captured.
    int open(const std::string& path) {
        log_capture_begin();
        const int r = movie_open(path.c_str());
        log = log_capture_texts();
        return r;
    }
    int shown() const { return band_index(movie_frame_buffer(), movie_info().width, movie_info().height); }

    const TempFolder temp_{"movie_test_"};
    std::string folder, log;
};

TEST_F(MovieReaderTest, ShowsThePictureWhoseTimeHasComeInBothContainers) {
    struct Case {
        MovieKind kind;
        const char* name;
    } cases[] = {{MovieKind::WmvAsf, "intro.wmv"}, {MovieKind::MjpegAvi, "logo.avi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieShape shape;
        shape.kind = c.kind;
        shape.frames = 50;
        ASSERT_EQ(open(movie(shape, c.name)), 0) << log;
        EXPECT_THAT(log, HasSubstr("[VIDEO] Output format: RGB32\n"));
        EXPECT_THAT(log, HasSubstr(std::string("[VIDEO] Opened: ") + folder + "/" + c.name + " (640x480, 2.0s, 25.0 fps)\n"));
        const MovieInfo info = movie_info();
        EXPECT_FLOAT_EQ(info.frame_duration, 0.04f);
        EXPECT_EQ(info.texture_width, 1024u);
        EXPECT_EQ(info.texture_height, 512u);
        // Passes of uneven length: after t seconds, picture floor(25 t).
        EXPECT_EQ(movie_advance(0.0f), 1);
        EXPECT_EQ(shown(), 0);
        const float steps[] = {0.01f, 0.05f, 0.13f, 0.3f, 0.03f, 0.395f};
        double t = 0;
        for (float s : steps) {
            t += s;
            ASSERT_EQ(movie_advance(s), 1);
            EXPECT_EQ(shown(), static_cast<int>(std::floor(25 * t))) << "at " << t;
        }
        // A late pass reads past the end: playback ends.
        EXPECT_EQ(movie_advance(5.0f), -1);
        EXPECT_EQ(movie_at_end(), 1);
        EXPECT_EQ(movie_advance(0.01f), -1);
        movie_close();
    }
}

TEST_F(MovieReaderTest, APassOfAHundredMillisecondsOverThirtyFramesReadsThree) {
    MovieShape shape;
    shape.fps = 30;
    shape.frames = 30;
    ASSERT_EQ(open(movie(shape, "m.avi")), 0) << log;
    EXPECT_FLOAT_EQ(movie_info().frame_duration, 1.0f / 30.0f);
    // Off the pictures' boundaries (where float sums decide), each pass reads three and shows
    // the last.
    ASSERT_EQ(movie_advance(0.01f), 1);
    EXPECT_EQ(shown(), 0);
    for (int pass = 1; pass <= 6; ++pass) {
        ASSERT_EQ(movie_advance(0.1f), 1);
        EXPECT_EQ(shown(), 3 * pass) << "pass " << pass;
    }
}

TEST_F(MovieReaderTest, OutputModesFallBackInTheirOrder) {
    struct Case {
        uint32_t refused;
        std::vector<const char*> lines;
        MovieOutputMode mode;
    } cases[] = {
        {0, {"[VIDEO] Output format: RGB32\n"}, MOVIE_RGB32},
        {1, {"[VIDEO] RGB32 failed (0xC00D36B4), trying NV12...\n", "[VIDEO] Output format: NV12\n"}, MOVIE_NV12},
        {3,
         {"[VIDEO] RGB32 failed (0xC00D36B4), trying NV12...\n", "[VIDEO] NV12 failed (0xC00D36B4), trying YUY2...\n",
          "[VIDEO] Output format: YUY2\n"},
         MOVIE_YUY2},
        // The decoder's own planar pictures: an unknown kind, taken as NV12.
        {7,
         {"[VIDEO] NV12 failed (0xC00D36B4), trying YUY2...\n", "[VIDEO] All formats failed, using decoder default (hr=0xC00D36B4)\n",
          "[VIDEO] Output format: unknown GUID, assuming NV12\n"},
         MOVIE_NV12},
    };
    MovieShape shape;
    shape.frames = 5;
    const std::string path = movie(shape, "m.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        movie_refuse_output_modes(c.refused);
        ASSERT_EQ(open(path), 0) << log;
        for (const char* line : c.lines) EXPECT_THAT(log, HasSubstr(line));
        EXPECT_EQ(movie_info().mode, c.mode);
        ASSERT_EQ(movie_advance(0.1f), 1);
        if (c.refused != 7) {
            EXPECT_EQ(shown(), 2);  // every chosen conversion keeps the picture
        }
        movie_close();
    }
}

TEST_F(MovieReaderTest, AWideMovieSamplesOnlyItsPartOfTheTexture) {
    // Left half dark, right half white: the quad's last column must show white, not the
    // texture's padding.
    MovieShape shape;
    shape.width = 720;
    shape.frames = 2;
    shape.paint = [](int, uint8_t* luma, int pitch, uint32_t w, uint32_t h) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) luma[static_cast<size_t>(y) * pitch + x] = x < w / 2 ? 40 : 235;
    };
    ASSERT_EQ(open(movie(shape, "wide.avi")), 0) << log;
    EXPECT_EQ(movie_info().texture_width, 1024u);
    EXPECT_EQ(movie_info().texture_height, 512u);
    ASSERT_EQ(movie_advance(0.0f), 1);
    clear(0xFF0000FFu);
    movie_draw_frame();
    present();
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_GT(pixel(639, 479) & 0xFF, 200u);
    EXPECT_GT(pixel(330, 240) & 0xFF, 200u);
    EXPECT_LT(pixel(0, 0) & 0xFF, 80u);
    EXPECT_LT(pixel(310, 240) & 0xFF, 80u);
}

TEST_F(MovieReaderTest, DumpsTheFrameAsABottomUpBmpWithPaddedRows) {
    MovieShape shape;
    shape.width = 3;
    shape.height = 2;
    shape.frames = 2;
    shape.paint = [](int, uint8_t* luma, int pitch, uint32_t, uint32_t) {
        for (int x = 0; x < 3; ++x) luma[x] = 235, luma[pitch + x] = 16;  // top white, bottom black
    };
    ASSERT_EQ(open(movie(shape, "narrow.avi")), 0) << log;
    const std::string bmp = folder + "/f.bmp";
    EXPECT_EQ(movie_dump_bmp(bmp.c_str()), -1);  // nothing converted yet
    ASSERT_EQ(movie_advance(0.0f), 1);
    log_capture_begin();
    ASSERT_EQ(movie_dump_bmp(bmp.c_str()), 0);
    EXPECT_EQ(log_capture_texts(), "[VIDEO] wrote " + bmp + " (3x2)\n");
    std::ifstream in(bmp, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 54u + 2 * 12);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[2], 78);   // file size
    EXPECT_EQ(b[10], 54);  // pixel data
    EXPECT_EQ(b[18], 3);
    EXPECT_EQ(b[22], 2);
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(b[34], 24);  // image size
    const uint32_t* f = movie_frame_buffer();
    for (int row = 0; row < 2; ++row) {
        const uint8_t* r = &b[54 + row * 12];
        const uint32_t* src = f + (1 - row) * 3;  // file rows bottom first
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(r[x * 3], src[x] & 0xFF);
            EXPECT_EQ(r[x * 3 + 2], (src[x] >> 16) & 0xFF);
        }
        EXPECT_EQ(r[9] | r[10] | r[11], 0);
    }
    EXPECT_LT(b[54], 80);  // the bottom row is the black one
    EXPECT_GT(b[54 + 12], 200);
}

TEST_F(MovieReaderTest, RefusesMissingFilesAndFramesBeyondTheTextureLimit) {
    EXPECT_EQ(open(folder + "/none.wmv"), -1);
    EXPECT_THAT(log, HasSubstr("[VIDEO] File not found: " + folder + "/none.wmv\n"));
    EXPECT_THAT(log, testing::Not(HasSubstr("Failed to open")));  // no reader was made
    EXPECT_EQ(movie_advance(0.1f), -1);

    // A pipe in a movie's place would hold the title's open until a writer came.
    const std::string pipe = folder + "/pipe.wmv";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    int opened = 0;
    EXPECT_TRUE(ends_without_waiting_on(pipe, [&] { opened = open(pipe); }))
        << "the movie's open waited on the pipe " << pipe;
    EXPECT_EQ(opened, -1);
    EXPECT_THAT(log, HasSubstr("[VIDEO] File not found: " + pipe + "\n"));

    MovieShape shape;
    shape.width = 16400;
    shape.height = 16;
    shape.frames = 1;
    EXPECT_EQ(open(movie(shape, "huge.avi")), -1);
    EXPECT_THAT(log, HasSubstr("[VIDEO] Failed to create texture 32768x16 (hr=0x80070057)\n"));
    EXPECT_EQ(movie_frame_buffer(), nullptr);

    // A file that is no movie at all.
    const std::string text = folder + "/text.avi";
    std::ofstream(text) << "not a movie";
    EXPECT_EQ(open(text), -1);
    EXPECT_THAT(log, HasSubstr("[VIDEO] Failed to open: " + text));
}

}  // namespace

namespace {

// Truncated and bit-flipped movies: each open fails with its line or plays to its end.
TEST_F(MovieReaderTest, DamagedFilesFailOrEndNeverCrash) {
    MovieShape shape;
    shape.frames = 12;
    shape.width = 64;
    shape.height = 48;
    std::vector<std::vector<char>> originals;
    for (MovieKind kind : {MovieKind::WmvAsf, MovieKind::MjpegAvi}) {
        shape.kind = kind;
        const std::string p = movie(shape, kind == MovieKind::WmvAsf ? "o.wmv" : "o.avi");
        std::ifstream in(p, std::ios::binary);
        originals.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const std::string path = folder + "/bad.avi";
    for (int round = 0; round < 60; ++round) {
        std::vector<char> bytes = originals[round % 2];
        if (round % 3 == 0) bytes.resize(next() % bytes.size());
        else
            for (int flips = 1 + next() % 16; flips > 0; --flips) bytes[next() % bytes.size()] ^= static_cast<char>(1 << (next() % 8));
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (open(path) != 0) {
            EXPECT_THAT(log, testing::ContainsRegex("Failed to open|No video stream found|Failed to create texture|All formats failed")) << round;
            continue;
        }
        int passes = 0;
        while (movie_advance(0.05f) >= 0 && passes < 1000) ++passes;
        EXPECT_EQ(movie_at_end(), 1) << round;
        movie_close();
    }
}

}  // namespace

namespace {

// A playlist or list file in a movie's place: the reader refuses it at once and never opens a
// file that it names. Each open runs in a child, so a reader that waits on a named FIFO is
// killed there and fails the case instead of holding the suite.
std::string g_listed_movie;

void open_listed_movie() {
    log_capture_begin();
    const int r = movie_open(g_listed_movie.c_str());
    const std::string log = log_capture_texts();
    std::printf("open=%d\n%s", r, log.c_str());
    movie_close();
}

// The opens of `path` since the watch began, from any process (the kernel queues each event
// before the opening call returns).
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool watching() const { return watch_ >= 0; }
    int events() const {
        alignas(inotify_event) char buf[4096];
        int n = 0;
        for (ssize_t got; (got = read(fd_, buf, sizeof buf)) > 0;)
            for (ssize_t at = 0; at < got; ++n) at += static_cast<ssize_t>(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buf + at)->len);
        return n;
    }

private:
    int fd_;
    int watch_ = -1;
};

TEST(MovieListedFiles, APlaylistOrListInAMoviesPlaceFailsAndOpensNothingItNames) {
    const TempFolder temp("movie_list_");
    const std::string dir = temp.path();
    // FFmpeg takes only segments with a media extension, but any playlist a variant names.
    const std::string fifo = dir + "/live.ts", segment = dir + "/part.ts", outside = dir + "/passwd";
    // Each child's run of the test makes these again before its call: it leaves what is there
    // unopened, as the watched opens are the body's alone.
    ASSERT_TRUE(place_fifo(fifo));
    if (!std::filesystem::exists(segment)) std::ofstream(segment) << "segment bytes\n";
    if (!std::filesystem::exists(outside)) std::ofstream(outside) << "root:x:0:0:root:/root:/bin/sh\n";
    MovieShape shape;
    shape.frames = 2;
    if (!std::filesystem::exists(dir + "/logo.avi")) {  // a movie a list names beside it
        ASSERT_TRUE(write_movie(dir + "/logo.avi", shape));
    }
    const auto media = [](const std::string& uri) {
        return "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + uri + "\n#EXT-X-ENDLIST\n";
    };
    const struct Case {
        const char* what;
        std::string named, text;
    } cases[] = {
        {"a segment that is a FIFO, by path", fifo, media(fifo)},
        {"a segment that is a FIFO, by file: URL", fifo, media("file:" + fifo)},
        {"a readable segment, by path", segment, media(segment)},
        {"a readable segment, by file: URL", segment, media("file:" + segment)},
        {"a variant playlist outside the movies", outside, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + outside + "\n"},
        {"a variant playlist that is a FIFO, by file: URL", fifo, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:" + fifo + "\n"},
        {"a concat list naming the movie beside it", dir + "/logo.avi", "ffconcat version 1.0\nfile logo.avi\n"},
    };
    g_listed_movie = dir + "/intro.wmv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(g_listed_movie, std::ios::trunc) << c.text;
        const OpenWatch watch(c.named);
        ASSERT_TRUE(watch.watching()) << c.named;
        const ChildResult r = run_in_child(open_listed_movie, 20);
        EXPECT_TRUE(r.exited(0)) << "the movie's open waited on " << c.named << "\n" << r.output;
        if (!r.exited(0)) continue;
        EXPECT_THAT(r.output, HasSubstr("open=-1\n"));
        EXPECT_THAT(r.output, HasSubstr("[VIDEO] Failed to open: " + g_listed_movie + " ("));
        EXPECT_EQ(watch.events(), 0) << "the movie's open opened " << c.named << "\n" << r.output;
    }
}

}  // namespace
