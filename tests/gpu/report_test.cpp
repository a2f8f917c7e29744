// The executor's report, its probes, the frame trace and the BMP dumps.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/gpu/nv2a_report.h"
#include "host/gpu/raster.h"
#include "host/gpu/texture.h"
#include "tests/support/switches.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/support/log_capture.h"

namespace {
// SetUp clears the first 0x1000 bytes here and at kTex, so pixels that a test expects to be zero
// must lie within that range.
constexpr GuestVa kSurface = 0x00100000;
constexpr GuestVa kTex = 0x00200000;

// Fixture that starts each test with the listed switches off, the report, raster and texture state
// reset, and the guest memory used by the tests zeroed. Tests then write the GPU state directly or
// run methods, and compare the captured log text or the dumped files.
class ReportTest : public GpuTest {
protected:
    const TempFolder folder_{"report_test_"};
    // Initialised from folder_, so it must stay declared after it.
    const std::filesystem::path dir_ = folder_.path();
    void SetUp() override {
        GpuTest::SetUp();
        // A switch left on by an earlier test would add lines or files here.
        // ZUZAZE_PB_EXEC_VERBOSE and ZUZAZE_FLIP_PACING are not in this list, so the tests that
        // set them unset them again themselves.
        for (const char* v : {"ZUZAZE_PEEK", "ZUZAZE_PEEK_CHAIN", "ZUZAZE_FB_DUMP", "ZUZAZE_TEX_DUMP",
                              "ZUZAZE_TEX_DUMP_EVERY", "ZUZAZE_FRAME_TRACE", "ZUZAZE_FIND_NAN", "ZUZAZE_FIND_QUAD",
                              "ZUZAZE_TEX_STATE", "ZUZAZE_PB_UNHANDLED_ALL", "ZUZAZE_FRAME_TRACE_METHODS"})
            switch_unset(v);
        texture_shadow_reset();
        nv2a_report_reset();
        raster_reset();
        test_guest_clear(kSurface, 0x1000);
        test_guest_clear(kTex, 0x1000);
        // Covers 0x2000 to 0x3FFF, where the peek, chain and search tests place their words.
        test_guest_clear(0x2000, 0x2000);
    }
    void TearDown() override { GpuTest::TearDown(); }
    // Sets switches and makes the report read them again.
    void env(std::initializer_list<std::pair<const char*, std::string>> vars) {
        for (const auto& [k, v] : vars) {
            switch_set(k, v.c_str());
        }
        // Comes after the loop so that the report sees the whole set of switches at once.
        nv2a_report_reset();
    }
    std::string prefix() const { return (dir_ / "d").string(); }
    // A file that cannot be opened gives an empty vector, which rows() passes on as empty, so a
    // dump that was not written shows up as a failed comparison.
    static std::vector<uint8_t> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The pixel rows of a BMP after its 54-byte header.
    static std::vector<uint8_t> rows(const std::vector<uint8_t>& bmp) {
        return bmp.size() > 54 ? std::vector<uint8_t>(bmp.begin() + 54, bmp.end()) : std::vector<uint8_t>{};
    }
    // Writes the surface fields straight into the method state, with no methods executed. The
    // tests use format 1 for two bytes per pixel, 5 for four and 9 for one; pitch is in bytes, the
    // clip values in pixels.
    static void surface(uint32_t format, uint32_t pitch, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        Nv2aMethodState& s = nv2a_state();
        s.surface_format = format;
        s.color_offset = kSurface;
        s.color_pitch = pitch;
        s.clip_x = x;
        s.clip_y = y;
        s.clip_width = w;
        s.clip_height = h;
    }
};

TEST_F(ReportTest, FramebufferDumpOf16BitPixels) {
    env({{"ZUZAZE_FB_DUMP", prefix()}});
    surface(1, 8, 0, 0, 2, 1);
    store16(kSurface, 0xFFFF);
    store16(kSurface + 2, 0xF800);
    log_capture_begin();
    ASSERT_EQ(nv2a_dump_framebuffer(), 1);
    ASSERT_EQ(nv2a_dump_framebuffer(), 1);
    const std::string err = log_capture_texts();
    const std::vector<uint8_t> bmp = read(prefix() + "00000.bmp");
    // Two pixels of three bytes make 6, padded to a multiple of four as BMP rows are: 54 + 8 = 62.
    ASSERT_EQ(bmp.size(), 62u);
    EXPECT_EQ(bmp[2], 62);
    // Channels are stored blue, green, red. The 5 and 6 bit values are shifted up without filling
    // the low bits, so white 0xFFFF becomes F8 FC F8 and not FF FF FF. Red 0xF800 becomes 00 00
    // F8, and two padding bytes follow.
    EXPECT_EQ(rows(bmp), (std::vector<uint8_t>{0xF8, 0xFC, 0xF8, 0x00, 0x00, 0xF8, 0, 0}));
    EXPECT_TRUE(std::filesystem::exists(prefix() + "00001.bmp"));
    // Both dumps wrote a file, but the exact match allows one log line, the one for the first.
    EXPECT_EQ(err, "framebuffer dump: " + prefix() + "00000.bmp (2x1 from 0x00100000 2bpp)\n");
}

TEST_F(ReportTest, FramebufferDumpReadsTheClipRectangleBottomUp) {
    env({{"ZUZAZE_FB_DUMP", prefix()}});
    surface(5, 16, 1, 1, 2, 2);
    // One row down is 16 bytes of pitch and one pixel right is 4, so the clip origin (1, 1) lies
    // at offset 20. The top byte differs between pixels to show that it does not reach the file.
    store32(kSurface + 16 + 4, 0xFF010203);   // (1, 1): top left of the clip
    store32(kSurface + 16 + 8, 0x00040506);
    store32(kSurface + 32 + 4, 0x00070809);   // (1, 2)
    store32(kSurface + 32 + 8, 0x000A0B0C);
    ASSERT_EQ(nv2a_dump_framebuffer(), 1);
    // Row y = 2 comes first because the file is stored bottom-up. Each row has 6 bytes of colour
    // and 2 of padding.
    EXPECT_EQ(rows(read(prefix() + "00000.bmp")),
              (std::vector<uint8_t>{0x09, 0x08, 0x07, 0x0C, 0x0B, 0x0A, 0, 0, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0, 0}));
}

TEST_F(ReportTest, FramebufferDumpRefusals) {
    // A surface that could be dumped, so the refusal below comes from the switch alone.
    surface(5, 16, 0, 0, 2, 2);
    EXPECT_EQ(nv2a_dump_framebuffer(), 0);  // switch off
    env({{"ZUZAZE_FB_DUMP", prefix()}});
    surface(9, 16, 0, 0, 2, 2);  // one byte per pixel
    EXPECT_EQ(nv2a_dump_framebuffer(), 0);
    surface(5, 16, 0, 0, 0, 2);
    EXPECT_EQ(nv2a_dump_framebuffer(), 0);
    // Pitch times rows is 0x4000 * 0x1000, which is 64 MiB, and the surface starts 1 MiB into
    // memory.
    surface(5, 0x4000, 0, 0, 2, 0x1000);  // runs past the end of guest RAM
    EXPECT_EQ(nv2a_dump_framebuffer(), 0);
    // Number 00000 would be the first name used, so its absence shows that no refused call created
    // a file.
    EXPECT_FALSE(std::filesystem::exists(prefix() + "00000.bmp"));
}

TEST_F(ReportTest, TextureDumpCompositesOverGrey) {
    env({{"ZUZAZE_TEX_DUMP", prefix()}});
    TextureStageState& t = nv2a_state().tex[0];
    t = TextureStageState{};
    t.address = kTex;
    t.format = 0x12;
    t.width = 3;
    t.height = 1;
    t.pitch = 12;
    t.wrap_u = t.wrap_v = 3;
    t.valid = 1;
    store32(kTex, 0x00FF0000);      // transparent red: grey
    store32(kTex + 4, 0xFFFF0000);  // opaque red
    store32(kTex + 8, 0x80000000);  // half-transparent black
    log_capture_begin();
    // The argument becomes the two-digit number at the start of the file name, here 07.
    ASSERT_EQ(nv2a_dump_texture(7), 1);
    const std::string err = log_capture_texts();
    const std::string name = prefix() + "07_00200000_fmt12.bmp";
    // Each channel is mixed with grey 128 by alpha. For the last pixel alpha is 128 and the colour
    // 0, so 128 * 127 / 255 = 63.75, cut to 63. The 9 bytes of colour are padded to 12.
    EXPECT_EQ(rows(read(name)), (std::vector<uint8_t>{128, 128, 128, 0, 0, 255, 63, 63, 63, 0, 0, 0}));
    EXPECT_EQ(err, "[TEXDUMP] " + name + " (3x1 fmt 0x12)\n");
}

TEST_F(ReportTest, TextureUseTableDumpsNewTexturesAndEveryNthUse) {
    env({{"ZUZAZE_TEX_DUMP", prefix()}, {"ZUZAZE_TEX_DUMP_EVERY", "2"}});
    TextureStageState& t = nv2a_state().tex[0];
    t = TextureStageState{};
    t.address = kTex;
    t.format = 0x06;
    t.width = t.height = 2;
    t.valid = 1;
    log_capture_begin();
    // The first use is new and is dumped as 00. The other three are repeats 1, 2 and 3, and with a
    // period of 2 just repeat 2 is dumped, under a number from the separate range that starts at
    // 1000.
    for (int i = 0; i < 4; ++i) nv2a_note_texture_use();
    // The address stays the same, but the new format and size make it a separate entry with its
    // own first dump, 01.
    t.format = 0x0C;
    t.width = t.height = 4;
    nv2a_note_texture_use();
    // An invalid stage is not counted: the 4x4 entry stays at 1 batch.
    t.valid = 0;
    nv2a_note_texture_use();
    nv2a_report();
    const std::string err = log_capture_texts();
    EXPECT_TRUE(std::filesystem::exists(prefix() + "00_00200000_fmt06.bmp"));
    EXPECT_TRUE(std::filesystem::exists(prefix() + "1000_00200000_fmt06.bmp"));   // second repeat use
    EXPECT_FALSE(std::filesystem::exists(prefix() + "1001_00200000_fmt06.bmp"));  // third is odd
    EXPECT_TRUE(std::filesystem::exists(prefix() + "01_00200000_fmt0C.bmp"));
    EXPECT_NE(err.find("[TEXUSE] 0x00200000 2x2 fmt 0x06 swz: 4 batches\n"), std::string::npos);
    EXPECT_NE(err.find("[TEXUSE] 0x00200000 4x4 fmt 0x0C dxt: 1 batches\n"), std::string::npos);
}

TEST_F(ReportTest, PeekAndChainProbes) {
    store32(0x2000, 0x3F800000);
    store32(0x3000, 0x2000);
    store32(0x2004, 0);
    // The list takes a space after a comma, and both hex and decimal: 8192 is 0x2000 again. The
    // entry 0x800 yields no line.
    env({{"ZUZAZE_PEEK", "0x800, 0x2000,8192"}, {"ZUZAZE_PEEK_CHAIN", "0x3000,0,4,8"}});
    log_capture_begin();
    nv2a_report();
    const std::string err = log_capture_texts();
    EXPECT_EQ(err.find("0x00000800"), std::string::npos);
    const std::string peek = "[PEEK] 0x00002000 = 3F800000  (1)\n";
    EXPECT_EQ(err.rfind(peek + peek, 0), 0u);  // first in the report, twice (hex and decimal)
    // The word at 0x3000 leads to 0x2000, and the word at 0x2000 + 4 is 0. Step 3 therefore stops
    // before it applies offset 8.
    EXPECT_NE(err.find("[CHAIN] start 0x00003000\n"
                       "[CHAIN] step 1: deref +0x0 -> 0x00002000\n"
                       "[CHAIN] step 2: deref +0x4 -> 0x00000000\n"
                       "[CHAIN] step 3: 0x00000000 is not a guest pointer -- chain ends\n"),
              std::string::npos);
    EXPECT_EQ(err.find("final value"), std::string::npos);
}

TEST_F(ReportTest, ChainEndsWithTheFinalValue) {
    store32(0x3000, 0x2000);
    store32(0x2000, 0xCAFE);
    // With a single offset, the one step loads 0x2000 from 0x3000. The chain then ends normally
    // and the word at that address is printed as the final value.
    env({{"ZUZAZE_PEEK_CHAIN", "0x3000,0"}});
    log_capture_begin();
    nv2a_report();
    const std::string err = log_capture_texts();
    EXPECT_NE(err.find("[CHAIN] final value at 0x00002000 = 0x0000CAFE\n"), std::string::npos);
}

// Before any draw the ranges hold only their start values, which mean nothing to a reader.
TEST_F(ReportTest, RangesBeforeAnyDrawReadNone) {
    log_capture_begin();
    nv2a_report();
    const std::string err = log_capture_texts();
    EXPECT_NE(err.find("draws 0 (0 with coordinates), 0 indices; x none  y none\n"), std::string::npos) << err;
    EXPECT_NE(err.find("0 drawn; pixels 0 written, 0 depth-failed; x none y none z none\n"), std::string::npos) << err;
    // An exponent in the text would betray a huge start value printed as if it were a measured
    // range.
    EXPECT_EQ(err.find("e+"), std::string::npos) << err;
}

TEST_F(ReportTest, ReportLinesTextureStateAndUnhandledMethodsByCount) {
    env({{"ZUZAZE_TEX_STATE", "1"}});
    // Three calls, then five, then one make 9 unhandled calls of 3 distinct methods. 0x1B0C is
    // kept as texture state and does not add to them.
    for (int i = 0; i < 3; ++i) nv2a_exec_method(0, 0x0400, 0x3F800000);
    for (int i = 0; i < 5; ++i) nv2a_exec_method(0, 0x0404, 7);
    nv2a_exec_method(3, 0x0100, 1);
    nv2a_exec_method(0, 0x1B0C, 0xABCD);
    RasterStats& st = raster_stats();
    // Source factor in the high half, destination in the low half: printed as 302/303.
    st.blend_pairs[st.blend_pair_count++] = 0x302 << 16 | 0x303;
    // Slot in bits 8 and up, size in bits 4 to 7, type in the low bits: printed as v3:0/4.
    st.attr_formats[st.attr_format_count++] = 3 << 8 | 4 << 4 | 0;
    st.brightest = 0x00FFFFFF;
    st.set_up = 7;
    st.x_range[0] = -2;
    st.x_range[1] = 640;
    st.y_range[0] = 0;
    st.y_range[1] = 480;
    st.z_range[0] = 0.5f;
    st.z_range[1] = 1;
    log_capture_begin();
    nv2a_report();
    // A rate needs two reports to measure between, so the fps text may appear once at most in this
    // log.
    nv2a_report();
    const std::string err = log_capture_texts();
    EXPECT_NE(err.find("surface 0x00000000 pitch 0 clip 0x0+0+0 clears 0 | 9 unhandled methods (3 distinct)\n"),
              std::string::npos);
    EXPECT_NE(err.find("brightest pixel written 0x00FFFFFF\n"), std::string::npos);
    EXPECT_NE(err.find("  blend pairs (src/dst): 302/303\n"), std::string::npos);
    EXPECT_NE(err.find("  of the rest: 0 degenerate/NaN, 0 off-surface, 7 drawn; pixels 0 written, 0 depth-failed; "
                       "x -2..640 y 0..480 z 0.5..1\n"),
              std::string::npos);
    EXPECT_NE(err.find("  program attribute formats (slot:type/size): v3:0/4\n"), std::string::npos);
    EXPECT_NE(err.find("[TEX] 0x1B0C = 0x0000ABCD\n"), std::string::npos);
    // Ordered by falling count, not by arrival: 0x0400 came first but is listed second.
    EXPECT_NE(err.find("  0x0404 x5        last=0x00000007 (0.0000)\n"
                       "  0x0400 x3        last=0x3F800000 (1.0000)\n"
                       "  0x0100 x1        last=0x00000001 (0.0000)\n"),
              std::string::npos);
    EXPECT_EQ(err.find("fps"), err.rfind("fps"));  // from the second report on
    // The table stays sorted and its index still finds each method.
    nv2a_exec_method(0, 0x0400, 1);
    const Nv2aMethodState& s = nv2a_state();
    // Sorting moved 0x0400 from entry 0 to entry 1. The extra call has to raise its count from 3
    // to 4 there; an index still holding the old position would have raised 0x0404 instead.
    EXPECT_EQ(s.unhandled[0].method, 0x0404u);
    EXPECT_EQ(s.unhandled[1].count, 4u);
}

TEST_F(ReportTest, FrameTraceFollowsTheTriggerFile) {
    const std::string trigger = (dir_ / "trace.trigger").string();
    env({{"ZUZAZE_FRAME_TRACE", trigger}, {"ZUZAZE_FRAME_TRACE_METHODS", "1"}});
    log_capture_begin();
    // Method 0x012C is the flip, and the trigger file is looked for at each one. State 0 is idle,
    // 2 is tracing a frame and 3 is finished, waiting for the file to go.
    nv2a_exec_method(0, 0x012C, 0);
    EXPECT_EQ(nv2a_frame_trace_state(), 0);
    // The temporary stream closes at the end of the statement, so the file exists before the next
    // flip.
    std::ofstream(trigger) << "go";
    nv2a_exec_method(0, 0x012C, 0);
    EXPECT_EQ(nv2a_frame_trace_state(), 2);
    nv2a_exec_method(0, 0x0210, 0x1234);
    nv2a_exec_method(0, 0x1818, 5);  // inline data: not listed
    nv2a_exec_method(0, 0x012C, 0);
    EXPECT_EQ(nv2a_frame_trace_state(), 3);
    nv2a_exec_method(0, 0x012C, 0);
    EXPECT_EQ(nv2a_frame_trace_state(), 3);  // finished while the file is there
    // Removing the file rearms the trace: the next flip goes from 3 back to 0, and a new file
    // could start another frame.
    std::filesystem::remove(trigger);
    nv2a_exec_method(0, 0x012C, 0);
    EXPECT_EQ(nv2a_frame_trace_state(), 0);
    const std::string err = log_capture_texts();
    EXPECT_NE(err.find("[FTRACE] frame begins (flip 2)\n"
                       "[FTRACE]   m 0:0210 = 00001234\n"
                       "[FTRACE] color offset -> 00001234\n"),
              std::string::npos);
    EXPECT_EQ(err.find("1818"), std::string::npos);
    // The flip that closes the frame is itself listed before the end line.
    EXPECT_NE(err.find("[FTRACE]   m 0:012C = 00000000\n[FTRACE] end of frame\n"), std::string::npos);
}

// A pipe at the trigger's name would hold every flip until a writer came: it is no trigger.
TEST_F(ReportTest, APipeIsNoFrameTraceTrigger) {
    const std::string trigger = (dir_ / "trace.trigger").string();
    ASSERT_EQ(mkfifo(trigger.c_str(), 0600), 0);
    env({{"ZUZAZE_FRAME_TRACE", trigger}});
    EXPECT_TRUE(ends_without_waiting_on(trigger, [] { nv2a_frame_trace_flip(); }))
        << "the flip waited on the pipe " << trigger;
    // The pipe must not start a trace either, as an ordinary file of that name does.
    EXPECT_EQ(nv2a_frame_trace_state(), 0);
}

TEST_F(ReportTest, FrameTraceDrawLines) {
    const std::string trigger = (dir_ / "trace.trigger").string();
    std::ofstream(trigger) << "go";
    env({{"ZUZAZE_FRAME_TRACE", trigger}});
    // Starts the trace before the capture begins, which keeps the "frame begins" line out of the
    // exact comparison below.
    nv2a_frame_trace_flip();
    Nv2aMethodState& s = nv2a_state();
    s.transform_mode = 2;
    s.primitive = 5;
    s.index_count = 3;
    s.combiners_configured = true;
    s.combiner.w[52] = 1;
    // Bit 5 is 0x20, printed as "prog 00020"; word 52 above supplies both the stage count and
    // "ctl".
    s.combiner.w[53] = 1u << 5;
    s.combiner.w[0] = 0x04080000;
    // A nonzero address is enough to get stage 1 listed. Its valid field is not set, hence the
    // "(invalid)" in the line.
    s.tex[1].address = 0x1000;
    s.constants[112][0] = 0x3F800000;
    const float tri[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    // The triangle is kept until the draw is traced, so it must be noted first. Its eight floats
    // print as four for v0 and two each for v1 and v2.
    nv2a_trace_note_triangle(tri);
    log_capture_begin();
    nv2a_trace_draw(2, 40);
    const std::string err = log_capture_texts();
    EXPECT_EQ(err,
              "[FTRACE] PRG prim 5 n 3 surf 00000000 0x0+0+0 pitch 0 | tex off 00000000 0x0 fmt 00 | blend 0 0/0 eq 0 | "
              "z test 0 func 0 mask 0 | tris 2 px 40\n"
              "[FTRACE]     v0 5 0 0 0  v1 0 0  v2 0 0\n"
              "[FTRACE]     rc stages 1 ctl 00000001 prog 00020 fin 00000000 00000000 | t1 00001000 0x0 fmt 00 (invalid)\n"
              "[FTRACE]       s0 icw 04080000 00000000 ocw 00000000 00000000 c 00000000 00000000\n"
              "[FTRACE]     c[112] 1 0 0 0\n"
              "[FTRACE]     c[113] 0 0 0 0\n"
              "[FTRACE]     c[114] 0 0 0 0\n"
              "[FTRACE]     c[115] 0 0 0 0\n");
}

TEST_F(ReportTest, FindNanAndQuadSearches) {
    // Three NaN words in a row are enough for a match; the fourth word printed is still zero.
    for (uint32_t i = 0; i < 3; ++i) store32(0x2100 + 4 * i, 0xFFC00000);
    store32(0x2200, 0x44200000);  // 640.0
    // The pair is found with 480.0 four words after 640.0, and the eight words printed from the
    // match show both.
    store32(0x2210, 0x43F00000);  // 480.0
    env({{"ZUZAZE_FIND_NAN", "1"}, {"ZUZAZE_FIND_QUAD", "1"}});
    log_capture_begin();
    nv2a_report();
    nv2a_report();
    const std::string err = log_capture_texts();
    EXPECT_NE(err.find("searching guest RAM for NaN matrices...\n  0x00002100: FFC00000 FFC00000 FFC00000 "
                       "00000000"),
              std::string::npos);
    EXPECT_NE(err.find("searching guest RAM for 640.0f/480.0f pairs...\n  0x00002200: 44200000 00000000 "
                       "00000000 00000000 43F00000 00000000 00000000 00000000\n"),
              std::string::npos);
    EXPECT_EQ(err.find("640.0f/480.0f"), err.rfind("640.0f/480.0f"));  // once per run
}
}  // namespace

namespace {
TEST_F(ReportTest, VerboseLinesForTheFirstCallsOfSurfaceMethods) {
    switch_set("ZUZAZE_PB_EXEC_VERBOSE", "1");
    log_capture_begin();
    // Six calls with different parameters: the log must stop after the fourth, with parameter 3.
    // Method 0x0300 gets no line.
    for (uint32_t i = 0; i < 6; ++i) nv2a_exec_method(0, 0x0200, i);
    nv2a_exec_method(0, 0x0300, 1);
    const std::string err = log_capture_texts();
    switch_unset("ZUZAZE_PB_EXEC_VERBOSE");
    EXPECT_EQ(err,
              "subch 0 method 0x0200 param 0x00000000\n"
              "subch 0 method 0x0200 param 0x00000001\n"
              "subch 0 method 0x0200 param 0x00000002\n"
              "subch 0 method 0x0200 param 0x00000003\n");
}
}  // namespace

namespace {
TEST_F(ReportTest, FlipHoldLineWithPacingOnResetsTheCounters) {
    switch_set("ZUZAZE_FLIP_PACING", "1");
    FlipPacing& f = flip_pacing();
    f.holds = 3;
    // Nanoseconds, reported as held_ms 2.5.
    f.held_ns = 2'500'000;
    f.iv[1] = 7;
    f.flips_without_marker = 2;
    nv2a_state().flip_count = 10;
    log_capture_begin();
    // Prints the counters and then clears them, so the second report shows zeros. It also sets the
    // flip count and time from which the next rate is measured.
    nv2a_report();
    nv2a_state().flip_count = 40;
    FakeClock::now += 500'000'000;  // half a second later
    nv2a_report();
    const std::string err = log_capture_texts();
    switch_unset("ZUZAZE_FLIP_PACING");
    switch_unset("ZUZAZE_FLIP_PACING");
    EXPECT_NE(err.find("flip hold: holds 3 held_ms 2.5 hold_timeouts 0 clock_stops 0 iv0 0 iv1 7 iv2 0 iv3 0 nonop 2 "
                       "counters_owned 0\n"),
              std::string::npos);
    EXPECT_NE(err.find("flip hold: holds 0 held_ms 0.0 hold_timeouts 0 clock_stops 0 iv0 0 iv1 0 iv2 0 iv3 0 "
                       "nonop 0 counters_owned 0\n"),
              std::string::npos);
    // 40 - 10 = 30 flips in 0.5 seconds give 60 fps, while the bracket holds the running total.
    EXPECT_NE(err.find("60.00 fps (40 flips)\n"), std::string::npos);
}

TEST_F(ReportTest, VerboseLinesOfTheFirstSixDraws) {
    switch_set("ZUZAZE_PB_EXEC_VERBOSE", "1");
    Nv2aMethodState& s = nv2a_state();
    s.primitive = 5;
    s.arrays[0] = {kSurface, 2, 4, 16};
    for (uint32_t i = 0; i < 4; ++i) {
        // The indices run 3, 2, 1, 0, but index_count is 3, so the last one must not be printed.
        // The first vertex shown is therefore number 3, with x = 3.
        s.index_list[i] = 3 - i;
        storef32(kSurface + 16 * i, static_cast<float>(i));
        storef32(kSurface + 16 * i + 12, 1.0f);
    }
    s.index_count = 3;
    log_capture_begin();
    // One call more than the six that are logged.
    for (int i = 0; i < 7; ++i) nv2a_verbose_draw();
    const std::string err = log_capture_texts();
    switch_unset("ZUZAZE_PB_EXEC_VERBOSE");
    const std::string first = "prim 5, 3 indices, pos attr: off 0x00100000 type 2 size 4 stride 16\n";
    size_t count = 0;
    for (size_t at = err.find(first); at != std::string::npos; at = err.find(first, at + 1)) count++;
    EXPECT_EQ(count, 6u);
    // Counts nonzero bytes over the four 16-byte vertices. The x values 0, 1, 2 and 3 have 0, 2, 1
    // and 2 such bytes, and each 1.0 in the last component has 2: 5 + 8 = 13.
    EXPECT_NE(err.find("  attr0  off 0x00100000 type 2 size 4 stride 16   13/64 bytes set\n"), std::string::npos);
    EXPECT_NE(err.find("  indices: 3 2 1\n  v[0] = 3.000 0.000 0.000 1.000\n"), std::string::npos);
}
}  // namespace
