// The diagnostics: each line's format on a small run, the voice dumps and their file names,
// and the ring tracker on a looping ring that the test refills ahead of the read position.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "host/core/crash_report.h"
#include "host/devices/apu_diag.h"
#include "host/devices/apu_thread.h"
#include "host/devices/apu_voice.h"
#include "tests/support/switches.h"
#include "tests/devices/apu_fixture.h"
#include "tests/support/guest_layout.h"
#include "tests/support/temp_folder.h"

using namespace apu_test;
using namespace apu_voice;

namespace {

constexpr uint32_t kData = 0x00400000;

// Lays out a voice that plays a rising 16-bit ramp and puts it at the head of voice list 1. The
// first sample is 100, and the cast wraps values past 65535, which the 36-byte frames reach. The
// sample bytes must cover frames * frame_bytes from kData, because the other fields only describe
// them.
void ramp_voice(MCPXAPUState* s, uint32_t v, uint32_t format, uint32_t frames, uint32_t frame_bytes) {
    for (uint32_t i = 0; i < frames * frame_bytes / 2; ++i) store16(kData + 2 * i, static_cast<uint16_t>(100 + i));
    // One 8-byte table entry per 4 KB page, rounded up: 4096 frames of 2 bytes are 8192 bytes and
    // need two entries, while 4096 frames of 4 bytes need four.
    for (uint32_t p = 0; p < (frames * frame_bytes + 0xFFF) / 0x1000; ++p) store32(kSgeTable + p * 8, kData + p * 0x1000);
    voice_store(v, 0, 0x20);
    voice_store(v, 4, format);
    // The field holds the last frame's index, not the count: 4096 frames store 4095, the figure
    // after the slash in the position lines.
    voice_store(v, 92, frames - 1);
    voice_store(v, 96, 0x000F000F);
    voice_store(v, 100, 0xFFFFFFFF);
    voice_store(v, 104, 0xFFFFFFFF);
    voice_store(v, 124, 0xFFFF);
    voice_store(v, 84, kStateActive);
    s->set_reg(apu_reg::list_head(1), v);
}

// Searches the whole log, so a pattern may match on any line; the \n that ends the patterns pins
// down the end of a line.
bool has(const std::string& log, const std::string& pattern) { return std::regex_search(log, std::regex(pattern)); }

// The clock that the host statistics read, in microseconds. It is a global so that the lambda
// given to now_us needs no capture, and the test moves it by hand to get exact times in the log.
int64_t g_now = 0;

TEST(ApuTrace, LinesOfASmallRun) {
    switch_set("ZUZAZE_APU_TRACE", "1");
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    s->now_us = [] { return g_now; };
    ramp_voice(s, 100, 0x52000000, 4096, 2);
    LogText capture;
    apu_window_write(s, apu_reg::kIrqEnable, 9, 4);
    apu_window_read(s, apu_reg::kIrqEnable, 4);
    ApuMixBins bins;
    // 1500 frames of 32 samples are 48,000 samples, one second at 48 kHz, which brings out the
    // t=1s lines.
    for (int f = 0; f < 1500; ++f) {
        bins = {};
        apu_voice_processor(s, &bins);
    }
    // These calls are handed their time as an argument, so g_now plays no part in them.
    apu_frame_stats(s, ApuFrameClass::Process, 1'000'000);
    apu_frame_stats(s, ApuFrameClass::Process, 6'000'000);
    std::vector<int16_t> block(512, 1);
    g_now = 1'000'000;
    apu_host_stats(s, 256, 1, 100);
    g_now = 2'100'000;
    // The zero marks this block as refused, yet it still counts: wav=512 is 256 + 256. The gap
    // since the first block is 2,100,000 - 1,000,000 us, hence gap_max_ms=1100.0.
    apu_host_stats(s, 256, 0, 100);
    const std::string log = capture.text();
    EXPECT_TRUE(has(log, R"(\[apu\] write \[0x01004\] size=4 <- 0x00000009\n)")) << log;
    EXPECT_TRUE(has(log, R"(\[apu\] read  \[0x01004\] size=4 -> 0x00000009\n)"));
    EXPECT_TRUE(has(log, R"(\[apu\] voice 100 pos=\d+/4095\n)"));
    // The address is kData, where the ramp starts. zcr is 0.00 because the samples run from 100 to
    // 4195 and never change sign, even when the voice wraps to its start.
    EXPECT_TRUE(has(log, R"(\[APU-VSTAT\] t=1s v=100 fmt=52000000 stream=0 st=0 ss=1 cs=1 spb=0 rate=1\.000 ea=1\.00 )"
                         R"(vol=000/000 bin=0/1 addr=00400000 ram frames=48032 rms=\d+ zcr=0\.00\n)"))
        << log;
    EXPECT_TRUE(has(log, R"(\[APU-VBINS\] t=1s v=100 b0:000 b1:000\n)"));
    EXPECT_TRUE(has(log, R"(\[APU-IRQ\] traps 0 se_frames 0 fe-trapped-frames 0 underruns 0\n)"));
    EXPECT_TRUE(has(log, R"(\[apu\] first submit t=1\.000000\n)"));
    EXPECT_TRUE(has(log, R"(\[AUDIO-HOST\] refused wav=512 queued=100\n)"));
    EXPECT_TRUE(has(log, R"(\[AUDIO-HOST\] wav=512 played=0 starves=0 starved_ms=0\.0 pending_ms=[-\d.]+ deficit=\d+ )"
                         R"(refused=1 gap_max_ms=1100\.0 q_min=100 trap_spells=0 trap_long=0 trap_max_ms=0\.0 underruns=0\n)"))
        << log;
    EXPECT_TRUE(has(log, R"(\[apu\] last submit t=2\.100000 samples=512\n)"));
    size_t positions = 0;
    for (size_t at = log.find("[apu] voice 100 pos="); at != std::string::npos; at = log.find("[apu] voice 100 pos=", at + 1))
        ++positions;
    EXPECT_EQ(positions, 25u);  // every 60th frame
}

TEST(ApuTrace, TrapsAreTracedThroughTheWindow) {
    switch_set("ZUZAZE_APU_TRACE", "1");
    trap_apu_window();
    make_state();
    LogText capture;
    store32(kApuWindowVa + apu_reg::kFectl, 0x20);
    EXPECT_EQ(load32(kApuWindowVa + 0x20010), 128u);
    const std::string log = capture.text();
    EXPECT_TRUE(has(log, R"(\[apu\] \[APUMMIO\] write 0x01100 = 00000020\n)")) << log;
    // The trace line shows zero although the load above returned 128, so the number on a traced
    // read is not the value the title receives.
    EXPECT_TRUE(has(log, R"(\[apu\] \[APUMMIO\] read  0x20010 = 00000000\n)")) << log;
}

TEST(ApuVoiceDump, AllVoicesGoToFilesNamedByTheVoice) {
    switch_set("ZUZAZE_APU_VOICE_DUMP", "all");
    // A file name left in the environment would replace the default name this test expects.
    switch_unset("ZUZAZE_APU_VOICE_DUMP_FILE");
    const TempFolder folder("apu_diag_");
    const std::string& dir = folder.path();
    // The default dump name is relative, so the working directory decides that the file lands in
    // the temporary folder.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    ramp_voice(s, 7, 0x52000000, 4096, 2);
    LogText capture;
    ApuMixBins bins = {};
    for (int f = 0; f < 1500; ++f) apu_voice_processor(s, &bins);  // the 1500th frame flushes
    // Compared whole: the notice appears once, however many frames run.
    EXPECT_EQ(capture.text(), "INFO  [apu] voice dump: every voice -> voice_dump.<voice>.raw\n");
    std::ifstream in(dir + "/voice_dump.7.raw", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One frame is 32 stereo pairs of 16-bit samples, 4 bytes a pair.
    ASSERT_GE(bytes.size(), 4u * 32);
    int16_t first[2];
    std::memcpy(first, bytes.data(), 4);
    // The first ramp sample, 100, becomes a float and is scaled back by 32767: 99.997, cut to 99.
    // The mono voice appears equally in both channels.
    EXPECT_EQ(first[0], static_cast<int16_t>(100 / 32768.0f * 32767.0f));
    EXPECT_EQ(first[1], first[0]);
}

TEST(ApuVoiceDump, OneVoiceToTheNamedFile) {
    switch_set("ZUZAZE_APU_VOICE_DUMP", "7");
    const TempFolder folder("apu_diag_");
    const std::string& dir = folder.path();
    switch_set("ZUZAZE_APU_VOICE_DUMP_FILE", (dir + "/seven.raw").c_str());
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    ramp_voice(s, 8, 0x52000000, 4096, 2);
    LogText capture;
    ApuMixBins bins = {};
    for (int f = 0; f < 1500; ++f) apu_voice_processor(s, &bins);
    EXPECT_EQ(capture.text(), "INFO  [apu] voice dump: voice 7 -> " + dir + "/seven.raw\n");
    std::ifstream in(dir + "/seven.raw", std::ios::binary | std::ios::ate);
    // The stream opens at its end, so tellg gives the size. A missing file would give -1, so zero
    // also shows that the file was created.
    EXPECT_EQ(in.tellg(), 0);  // voice 8 is not the dumped one
}

// A link at the dump's name is not written through: what it points at stays as it was.
TEST(ApuVoiceDump, ALinkAtTheNameIsNotFollowed) {
    switch_set("ZUZAZE_APU_VOICE_DUMP", "7");
    const TempFolder folder("apu_diag_");
    const std::string& dir = folder.path();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // link is made.
    std::ofstream(dir + "/outside") << "kept";
    std::filesystem::create_symlink(dir + "/outside", dir + "/seven.raw");
    switch_set("ZUZAZE_APU_VOICE_DUMP_FILE", (dir + "/seven.raw").c_str());
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    ramp_voice(s, 7, 0x52000000, 4096, 2);
    LogText capture;
    ApuMixBins bins = {};
    apu_voice_processor(s, &bins);
    EXPECT_EQ(capture.text(), "INFO  [apu] voice dump: voice 7 -> (open failed)\n");
    std::ifstream in(dir + "/outside");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

TEST(ApuRing, LeadOfARingRefilledFourBlocksAhead) {
    switch_set("ZUZAZE_APU_RING", "1");
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    // 16-bit stereo, looping, 4096 frames: a 16 KB ring of 16 blocks of 256 frames.
    ramp_voice(s, 100, 0x5A010000, 4096, 4);
    LogText capture;
    ApuMixBins bins = {};
    uint32_t refilled_to = 0;  // blocks refilled so far, counted without wrapping
    for (int f = 0; f < 1500; ++f) {
        apu_voice_processor(s, &bins);
        // The title keeps four blocks written ahead of where the next frame will read.
        const uint32_t read = (static_cast<uint32_t>(f) + 1) * 32 + 64;
        // At f=0 the read position is 96, so blocks 0 to 4 are written; block 5 follows at f=5,
        // when it reaches 256. The newest block starts 1024 - read % 256 frames ahead, which stays
        // within the 768 to 1024 checked below.
        for (; refilled_to <= read / 256 + 4; ++refilled_to) {
            const uint32_t block = refilled_to % 16;
            // The running count makes each pass differ from the last: a block comes round after 16
            // refills, with every sample 112 higher.
            for (uint32_t i = 0; i < 512; ++i) store16(kData + block * 1024 + 2 * i, static_cast<uint16_t>(refilled_to * 7 + i + 1));
        }
    }
    const std::string log = capture.text();
    // The matches point into log, so that string must outlive them.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(\[APU-RING\] t=1s v=100 bytes=16384 entries=\d+ stale=0 )"
                                                     R"(stale_total=0 lead_min=(\d+) lead_avg=(\d+)\n)")))
        << log;
    EXPECT_GE(std::stoi(m[1]), 768);
    EXPECT_LE(std::stoi(m[1]), 1024);
    EXPECT_TRUE(apu_ring_tracked(100));
}

TEST(ApuRing, StreamAndAdpcmVoicesGetNoTracker) {
    switch_set("ZUZAZE_APU_RING", "1");
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    ramp_voice(s, 100, 0x82000000, 4096, 36);  // looping ADPCM
    ApuMixBins bins = {};
    for (int f = 0; f < 10; ++f) apu_voice_processor(s, &bins);
    ramp_voice(s, 101, 0x53800000, 4096, 2);   // looping stream voice with persist
    s->streams[101].count[0] = 1;
    store32(kStreamSgeTable, kData);
    store32(kStreamSgeTable + 4, 256 | 1u << 16);
    for (int f = 0; f < 10; ++f) apu_voice_processor(s, &bins);
    // ramp_voice leaves offset 88 alone, so a nonzero value shows that voice 100 really ran; its
    // missing tracker is not due to a voice that never played.
    EXPECT_GT(voice_load(100, 88) & 0xFFFFFF, 0u);
    EXPECT_FALSE(apu_ring_tracked(100));
    EXPECT_FALSE(apu_ring_tracked(101));
}

}  // namespace
