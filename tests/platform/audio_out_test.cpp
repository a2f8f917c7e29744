// The SDL audio output over the dummy driver: buffer settings, the start line, how periods
// fill and queue buffers, the drop rule of a full queue.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "host/platform/audio_out.h"
#include "tests/support/switches.h"
#include "tests/support/wait_until.h"

namespace {

// Drives the audio output through its public calls and checks what they report: the settings taken
// from two switches, the start line on stderr, and the counters that move as periods go in. A test
// sets its switches before it opens the device, because the buffer size and count come from them.
// The tests that count buffers pause the device first, so nothing drains and the numbers are
// exact.
struct SettingCase {
    const char* samples;
    const char* count;
    int want_samples, want_count;
};
// GoogleTest finds this by argument type and prints failing parameters with it. A null pointer
// must not be streamed as text, so it is shown as "unset".
void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << (c.samples ? c.samples : "unset") << "/" << (c.count ? c.count : "unset");
}

class BufferSettings : public ::testing::TestWithParam<SettingCase> {};

// Both switches are set or unset in each case, so a value left by the case before cannot leak in.
TEST_P(BufferSettings, AreClamped) {
    const SettingCase& c = GetParam();
    if (c.samples) switch_set("ZUZAZE_AUDIO_BUF_SAMPLES", c.samples); else switch_unset("ZUZAZE_AUDIO_BUF_SAMPLES");
    if (c.count) switch_set("ZUZAZE_AUDIO_BUF_COUNT", c.count); else switch_unset("ZUZAZE_AUDIO_BUF_COUNT");
    EXPECT_EQ(audio_out_buffer_samples_setting(), c.want_samples);
    EXPECT_EQ(audio_out_buffer_count_setting(), c.want_count);
}
// Samples are held to 128..4096 and the count to 2..8, so 64/1 gives 128/2 and 10000/12 gives
// 4096/8. Unset and empty both give 512/8. 700 stays 700: a size in range is not rounded to a
// power of two.
INSTANTIATE_TEST_SUITE_P(Values, BufferSettings,
                         ::testing::Values(SettingCase{"64", "1", 128, 2}, SettingCase{"10000", "12", 4096, 8},
                                           SettingCase{nullptr, nullptr, 512, 8}, SettingCase{"", "", 512, 8},
                                           SettingCase{"700", "3", 700, 3}));

// The output is the process's one device: each test opens it under the switches it sets itself,
// over SDL's dummy driver (the tests' main names it), and closes it again.
class AudioOut : public ::testing::Test {
protected:
    void SetUp() override { switches_clear(); }
    void TearDown() override {
        audio_out_close();
        switches_clear();
    }
};

// Opens the output with descriptor 2 pointed at a temporary file and returns what was written
// there. Both flushes matter: the first keeps earlier text out of the file, the second gets the
// start line in before stderr is put back.
std::string captured_init() {
    char name[] = "/tmp/audio_out_XXXXXX";
    const int fd = mkstemp(name);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fd, 2);
    const bool ok = audio_out_init();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    unlink(name);
    EXPECT_TRUE(ok);
    return ss.str();
}

TEST_F(AudioOut, StartLineShowsTheQueuedTime) {
    switch_unset("ZUZAZE_AUDIO_BUF_SAMPLES");
    switch_unset("ZUZAZE_AUDIO_BUF_COUNT");
    const std::string log = captured_init();
    // 8 buffers of 512 samples are 4096 samples, and 4096 / 48000 Hz is 85.3 ms.
    EXPECT_NE(log.find("[apu] SDL audio initialized (48000 Hz stereo 16-bit, 8 x 512-sample buffers, 85.3 ms queued "
                       "max)\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(audio_out_active());
    EXPECT_TRUE(audio_out_init());  // already up
}

struct SubmitCase {
    const char* samples;
    uint64_t buffers;
    int fill;
};
void PrintTo(const SubmitCase& c, std::ostream* os) { *os << "B=" << c.samples; }
// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from AudioOut.
class PeriodsIntoBuffers : public AudioOut, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(PeriodsIntoBuffers, TwoPeriodsOf256) {
    switch_set("ZUZAZE_AUDIO_BUF_SAMPLES", GetParam().samples);
    captured_init();
    audio_out_pause(true);
    // 512 values are 256 stereo samples, the length passed to each submit.
    std::vector<int16_t> period(512, 7);
    EXPECT_EQ(audio_out_submit(period.data(), 256), 1);
    EXPECT_EQ(audio_out_submit(period.data(), 256), 1);
    EXPECT_EQ(audio_out_buffers_submitted(), GetParam().buffers);
    // Two periods are 512 samples however they are split: 1 x 512, 4 x 128, or 1 x 384 with 128
    // left in a buffer not yet full.
    EXPECT_EQ(audio_out_queued_samples(), static_cast<int>(GetParam().buffers) * audio_out_buffer_samples() + GetParam().fill);
}
INSTANTIATE_TEST_SUITE_P(Sizes, PeriodsIntoBuffers,
                         ::testing::Values(SubmitCase{"512", 1, 0}, SubmitCase{"128", 4, 0}, SubmitCase{"384", 1, 128}));

// Two buffers of 256 hold two periods; the third submit returns 0 and leaves both counters as they
// were.
TEST_F(AudioOut, AFullQueueDropsTheNewestBuffer) {
    switch_set("ZUZAZE_AUDIO_BUF_SAMPLES", "256");
    switch_set("ZUZAZE_AUDIO_BUF_COUNT", "2");
    captured_init();
    audio_out_pause(true);
    std::vector<int16_t> period(512, 1);
    EXPECT_EQ(audio_out_submit(period.data(), 256), 1);
    EXPECT_EQ(audio_out_submit(period.data(), 256), 1);
    EXPECT_EQ(audio_out_submit(period.data(), 256), 0);
    EXPECT_EQ(audio_out_buffers_submitted(), 2u);
    EXPECT_EQ(audio_out_queued_samples(), 512);
    // Once the device plays again the queue drains and counts one underrun when it is empty.
    audio_out_pause(false);
    ASSERT_TRUE(wait_until([] { return audio_out_queued_samples() == 0; }, kEventLimit, "the queue draining"));
    EXPECT_EQ(audio_out_underrun_count(), 1u);
    // Only the two accepted periods were played, 2 x 256; the dropped one does not count.
    EXPECT_EQ(audio_out_samples_played(), 512u);
    // Parked output: the queue running dry is not an underrun.
    EXPECT_EQ(audio_out_submit(period.data(), 256), 1);
    ASSERT_TRUE(wait_until([] { return audio_out_queued_samples() == 0; }, kEventLimit, "the queue draining again"));
    EXPECT_EQ(audio_out_underrun_count(), 2u);
    audio_out_note_idle();
    // The result is not needed: this looks at the empty queue once more after the idle note, and
    // the underrun count must stay at 2.
    audio_out_queued_samples();
    EXPECT_EQ(audio_out_underrun_count(), 2u);
}

TEST_F(AudioOut, FallbackWaitsForABufferItStillHoldsThenOverwrites) {
    audio_out_force_fallback(true);
    EXPECT_FALSE(audio_out_init());
    ASSERT_TRUE(audio_out_fallback_open());
    audio_out_pause(true);
    std::vector<int16_t> period(512, 3);
    int unlocks = 0;
    auto unlock = [](void* n) { ++*static_cast<int*>(n); };
    // Eight periods fill one fallback buffer, so 32 writes submit four. None of them has to wait,
    // so unlock is not called.
    for (int i = 0; i < 4 * 8; ++i) audio_out_fallback_write(period.data(), unlock, [](void*) {}, &unlocks);
    EXPECT_EQ(audio_out_buffers_submitted(), 4u);
    EXPECT_EQ(unlocks, 0);
    const auto start = std::chrono::steady_clock::now();
    audio_out_fallback_write(period.data(), unlock, [](void*) {}, &unlocks);  // buffer 0 is still queued
    // The paused device never frees buffer 0, so the write gives up after 50 waits, calling unlock
    // once for each, with at least 50 ms gone in all.
    EXPECT_EQ(unlocks, 50);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

}  // namespace
