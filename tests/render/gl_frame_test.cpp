// End of frame: reports, the CSV of timings, the draw dump, the texture trace and the
// untransformed warning.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/render/d3d11_internal.h"
#include "tests/support/switches.h"
#include "tests/render/gl_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Drives the back end's end-of-frame work and checks what it leaves in the log and on disk. Each
// test sets its switches before gpu_on(), then ends frames directly or after batches sent through
// draw_batch or the draw-batch slot. The results are read from a StderrCapture opened before the
// calls of interest, or from files with read_file. The names used are relative, so the fixture
// makes a temporary folder the working directory for the length of a test.
class FrameTest : public GlBackendTest {
protected:
    void SetUp() override {
        GlBackendTest::SetUp();
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    // The working directory goes back before the members are destroyed, so the process has left
    // the folder by the time folder_ goes.
    void TearDown() override {
        GlBackendTest::TearDown();  // closes the CSV
        fs::current_path(old_);
    }
    static void trigger() {
        fs::create_directories("analysis");
        std::ofstream("analysis/draw_dump.trigger") << "";
    }
    static std::string read_file(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Declared before dir_, whose initialiser calls folder_.path(): members are initialised in
    // order of declaration.
    const TempFolder folder_{"gl_frame_"};
    const fs::path dir_ = folder_.path();
    fs::path old_;
};

TEST_F(FrameTest, ReportsAfterFramesOneTwoThreeAndEveryThreeHundred) {
    gpu_on();
    StderrCapture err;
    for (int i = 0; i < 300; ++i) d3d11_end_frame();
    const std::string text = err.text();
    EXPECT_EQ(count_of(text, "completed frame "), 4u);
    for (const char* line : {"completed frame 1;", "completed frame 2;", "completed frame 3;", "completed frame 300;"})
        EXPECT_EQ(count_of(text, line), 1u) << line;
    // The report after frame 2 covers one frame, the one after 300 the 297 since frame 3.
    EXPECT_EQ(count_of(text, "[PERF] frames=1 "), 2u);
    EXPECT_EQ(count_of(text, "[PERF] frames=297 "), 1u);
    // One fewer than the completed lines: frames 2, 3 and 300 have an earlier report to count
    // from, frame 1 has none.
    EXPECT_EQ(count_of(text, "[PERF] draw_split "), 3u);
}

TEST_F(FrameTest, CsvHeaderAndAFirstLineWithIntervalZero) {
    switch_set("ZUZAZE_RENDER_CSV", "frames.csv");
    gpu_on();
    d3d11_end_frame();
    d3d11_end_frame();
    const std::string text = read_file("frames.csv");
    const size_t first = text.find('\n');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.substr(0, first),
              "qpc,frame,interval_ms,draw_callback_ms,readback_ms,map_write_ms,map_read_ms,map_vb_ms,map_cb_ms,map_rc_ms,"
              "upload_ms,texture_decode_ms,draw_api_ms,state_cache_ms,map_peak_ms,map_vb_peak_ms,map_cb_peak_ms,vb_discard,"
              "vb_no_overwrite");
    const std::string line1 = text.substr(first + 1, text.find('\n', first + 1) - first - 1);
    // The leading comma skips the qpc column, whose value differs from run to run; what follows is
    // frame 1 and its interval.
    EXPECT_NE(line1.find(",1,0.0000,"), std::string::npos) << line1;
    // The header and one line for each of two frames. The back end is still registered here, so
    // lines must reach the file without waiting for the reset in TearDown.
    EXPECT_EQ(count_of(text, "\n"), 3u);
}

// A pipe at the trigger's name would hold the frame until a writer came: it is no trigger, and
// it stays. A pipe or a link named as the CSV is not written to. The test holds each pipe's other
// end open, so what is refused shows without a wait.
TEST_F(FrameTest, APipeIsNoTriggerAndNeitherAPipeNorALinkGetsTheCsv) {
    fs::create_directories("analysis");
    ASSERT_EQ(mkfifo("analysis/draw_dump.trigger", 0600), 0);
    ASSERT_EQ(mkfifo("frames.csv", 0600), 0);
    // Opened for both reading and writing, the pipe has a writer, so a reader's open would return
    // at once instead of hanging the test.
    const int trigger = open("analysis/draw_dump.trigger", O_RDWR | O_NONBLOCK);
    const int csv = open("frames.csv", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(trigger, 0);
    ASSERT_GE(csv, 0);
    std::ofstream("outside") << "kept";
    ASSERT_EQ(symlink("outside", "linked.csv"), 0);
    for (const char* name : {"frames.csv", "linked.csv"}) {
        SCOPED_TRACE(name);
        // The second round starts from a reset back end, so that registering it again meets the
        // new CSV name.
        d3d11_backend_reset();
        switch_set("ZUZAZE_RENDER_CSV", name);
        gpu_on();
        StderrCapture err;
        d3d11_end_frame();
        d3d11_end_frame();
        EXPECT_EQ(count_of(err.text(), "[DRAW] dumping"), 0u);
    }
    EXPECT_EQ(fs::status("analysis/draw_dump.trigger").type(), fs::file_type::fifo);
    char byte;
    // An empty pipe gives 0 with no writer and -1 with one still connected; only a byte written to
    // it would give 1.
    EXPECT_LE(read(csv, &byte, 1), 0);
    EXPECT_EQ(read_file("outside"), "kept");
    close(trigger);
    close(csv);
}

TEST_F(FrameTest, TriggerStartsADumpWithinSixteenDrawsAndWritesTheLastTarget) {
    gpu_on();
    const RenderTargetState t = target(3, 2);
    d3d11_clear(t, raster(), 0xF0, 0x80112233, 0);
    trigger();
    StderrCapture err;
    // Sixteen draws are numbered 0 to 15; here the dump starts at the last, which becomes its
    // entry #0.
    for (int i = 0; i < 16; ++i) draw_batch(t, raster(), quad(0, 0, 1, 1, 0.5f, 0xFF0000FF));
    EXPECT_FALSE(fs::exists("analysis/draw_dump.trigger"));
    d3d11_end_frame();
    const std::string text = err.text();
    EXPECT_EQ(count_of(text, "[DRAW] dumping from draw 15 (frame 0, no flip yet)\n"), 1u);
    EXPECT_EQ(count_of(text, "[DRAW] f0 #0 surf=00100000 n=6 x=0..1 y=0..1 z=0.500..0.500"), 1u);
    // The height is stored as -2 (FE FF FF FF), which means rows run from the top, so the first
    // pixel in the file is the top left one.
    std::vector<uint8_t> want = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header, size 3*2*4 + 54
                                 40, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0};
    // The 30 bytes above are padded to the 54 of both headers; the zeros include the compression
    // field, meaning plain pixels.
    want.resize(54, 0);
    // Bytes lie blue, green, red, alpha: the clear colour 0x80112233 becomes 33 22 11 80.
    const uint8_t blue[4] = {0xFF, 0, 0, 0xFF}, clear[4] = {0x33, 0x22, 0x11, 0x80};
    // The quad from 0 to 1 covers pixel 0 alone, and the other five keep the clear colour. A row
    // is 3 * 4 = 12 bytes, already a multiple of four, so no padding comes between rows.
    for (int p = 0; p < 6; ++p) want.insert(want.end(), p == 0 ? blue : clear, (p == 0 ? blue : clear) + 4);
    const std::string bmp = read_file("analysis/draw_dump_f0.bmp");
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin(), bmp.end()), want);
}

TEST_F(FrameTest, NoDumpFileWhenTheLastTargetWasRefused) {
    gpu_on();
    RenderTargetState t = target(4, 4);
    t.bpp = 2;
    trigger();
    StderrCapture err;
    for (int i = 0; i < 16; ++i) draw_batch(t, raster(), quad(0, 0, 1, 1, 0.5f, 0xFF0000FF));
    d3d11_end_frame();
    EXPECT_EQ(count_of(err.text(), "[DRAW] dumping from draw"), 1u);
    // Empty means two things: no picture was written, and the trigger file was removed although
    // the target was refused.
    EXPECT_TRUE(fs::is_empty("analysis"));
}

TEST_F(FrameTest, TextureTraceFollowsOneAddress) {
    // The address is given in hexadecimal without a prefix and matches 0xABC000 below.
    switch_set("TL_TRACE_TEX", "abc000");
    gpu_on();
    const RenderTargetState t = target(4, 4);
    const auto v = quad(0, 0, 1, 1, 0.5f, 0xFFFFFFFF);
    const RenderRasterState r = raster();
    TextureStageDesc other{}, traced{};
    other.address = 0x123000;
    traced.address = 0xABC000;
    StderrCapture err;
    for (const TextureStageDesc* s : {&other, &traced}) {
        RenderBatch b{};
        b.vertices = v.data();
        b.count = 6;
        b.raster = &r;
        b.stage0 = s;
        d3d11_draw_batch(t, b);
    }
    d3d11_end_frame();
    const std::string text = err.text();
    EXPECT_EQ(count_of(text, "[TRACE] f0 tex 00ABC000 into 00100000 n=6 gpu=0\n"), 1u);
    // Counted without the address, so a line for the batch at 0x123000 would make this 2.
    EXPECT_EQ(count_of(text, "[TRACE] f0 tex"), 1u);
    // The flip line counts both batches, not just the traced one.
    EXPECT_EQ(count_of(text, "[TRACE] flip f0 last_target 00100000 draws 2\n"), 1u);
}

TEST_F(FrameTest, UntransformedWarningOnce) {
    gpu_on();
    const RenderTargetState t = target(16, 16);
    StderrCapture err;
    draw_batch(t, raster(), quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFF));  // screen-sized: no warning
    for (int i = 0; i < 2; ++i) draw_batch(t, raster(), quad(-100, 0, 100, 16, 0.5f, 0xFFFFFFFF));
    EXPECT_EQ(count_of(err.text(), "WARN TAL-8 untransformed world-space batch x=-100..100 w=1..1"), 1u);
}

}  // namespace
