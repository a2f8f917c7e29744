// The frame thread's iteration and pacing as functions of time and queue level: a fake clock
// (the times passed in) and a fake output whose queue the test sets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/devices/apu_thread.h"
#include "host/devices/wav_dump.h"
#include "tests/devices/apu_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/sdl_drivers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

using namespace apu_test;

namespace {

constexpr int64_t kT0 = 10'000'000;  // microseconds

MCPXAPUState* started_state() {
    MCPXAPUState* s = make_state();
    fake_output() = FakeOutput{};
    {
        std::unique_lock<std::mutex> lock(s->lock);
        audio_output_init(s);
    }
    s->set_reg(apu_reg::kSectl, kApuSectlRunning);
    s->not_started = false;
    return s;
}

ApuFrameClass step(MCPXAPUState* s, int64_t now) {
    static ApuMixBins bins;
    std::unique_lock<std::mutex> lock(s->lock);
    return apu_frame_step(s, &bins, now, lock);
}

void steps(MCPXAPUState* s, int n, int64_t now) {
    for (int i = 0; i < n; ++i) step(s, now);
}

// Bins that make every frame's samples distinct, so blocks can be told apart.
void ramp_processor(MCPXAPUState* s, ApuMixBins* bins) {
    for (int i = 0; i < 32; ++i) bins->bin[0][i] = static_cast<float>((s->frame_counter * 32 + i) % 1000 + 1) / 2000.0f;
}

TEST(ApuPacing, MarksFollowTheOutputBuffers) {
    MCPXAPUState* s = started_state();
    EXPECT_EQ(s->low_mark, 2048 * 4);
    EXPECT_EQ(s->high_mark, 4096 * 4);
}

TEST(ApuPacing, QueueLevelDecidesTheWaitAtEachBlockStart) {
    MCPXAPUState* s = started_state();
    FakeOutput& out = fake_output();
    out.queued = 4096;  // full: wait one period at every block start
    EXPECT_EQ(apu_pacing_wait(s, kT0), kApuPeriodUs);
    out.queued = 3000;  // healthy: the clock deadline, capped a period ahead
    EXPECT_EQ(apu_pacing_wait(s, kT0), 0);
    steps(s, 8, kT0);
    EXPECT_EQ(s->frame_counter, 8);
    EXPECT_EQ(apu_pacing_wait(s, kT0), kApuPeriodUs);
    EXPECT_EQ(apu_pacing_wait(s, kT0 + 2000), kApuPeriodUs - 2000);
    steps(s, 1, kT0);
    EXPECT_EQ(apu_pacing_wait(s, kT0), 0);  // only block starts are paced
    steps(s, 7, kT0);
    out.queued = 2048;  // low: run ahead by the high mark's worth of time
    EXPECT_EQ(apu_pacing_wait(s, kT0), 0);
    steps(s, 8, kT0);
    EXPECT_EQ(apu_pacing_wait(s, kT0), 0);
    out.active = false;  // no queue: the clock alone
    steps(s, 8, kT0 + 3 * kApuPeriodUs);
    EXPECT_EQ(apu_pacing_wait(s, kT0 + 3 * kApuPeriodUs), kApuPeriodUs);
}

TEST(ApuPacing, StoppedConsumingDropsBlocksAndKeepsThemOutOfTheDump) {
    const TempFolder dir("apu_pacing_");
    ASSERT_FALSE(dir.path().empty());
    const std::string wav = dir.path() + "/out.wav";
    ASSERT_EQ(wav_dump_open(wav.c_str(), 0), 1);
    MCPXAPUState* s = started_state();
    s->voice_processor = ramp_processor;
    FakeOutput& out = fake_output();
    LogText capture;
    steps(s, 8, kT0);
    EXPECT_EQ(out.submits, 1);
    out.queued = 4096;
    EXPECT_EQ(apu_pacing_wait(s, kT0), kApuPeriodUs);
    EXPECT_EQ(apu_pacing_wait(s, kT0 + 199'999), kApuPeriodUs);
    EXPECT_EQ(apu_pacing_wait(s, kT0 + 200'000), 0);  // stopped: the clock paces
    EXPECT_TRUE(s->stopped_consuming);
    steps(s, 16, kT0 + 200'000);
    EXPECT_EQ(out.submits, 1);
    out.queued = 4095;
    apu_pacing_wait(s, kT0 + 300'000);
    EXPECT_FALSE(s->stopped_consuming);
    steps(s, 8, kT0 + 300'000);
    EXPECT_EQ(out.submits, 2);
    ASSERT_EQ(wav_dump_close_timed(kEventLimitMs), 1);
    const std::string log = capture.text();
    EXPECT_NE(log.find("[apu] audio device stopped consuming (4096 samples queued for 200 ms): the host clock paces the "
                       "APU and periods are dropped\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[apu] audio device consuming again: the queue paces the APU\n"), std::string::npos);
    EXPECT_NE(log.find("[AUDIO-WAV] closed: 512 samples (0.01 s)\n"), std::string::npos) << log;
    // The dump holds exactly the two submitted blocks.
    FILE* f = std::fopen(wav.c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<int16_t> data(1024);
    std::fseek(f, kWavHeaderBytes, SEEK_SET);
    EXPECT_EQ(std::fread(data.data(), 4, 512, f), 512u);
    std::fclose(f);
    EXPECT_EQ(data, out.submitted);
}

TEST(ApuFrameClasses, HeldFramesAdvanceTheCounterOnly) {
    MCPXAPUState* s = started_state();
    s->set_reg(apu_reg::kFectl, 0x20);
    EXPECT_EQ(step(s, kT0), ApuFrameClass::Held);
    EXPECT_EQ(step(s, kT0), ApuFrameClass::Held);
    EXPECT_EQ(s->frame_counter, 0);
    EXPECT_EQ(s->diag.held_frames, 2u);
    EXPECT_EQ(s->sample_counter.load(), 64u);
    s->set_reg(apu_reg::kFectl, 0);
    EXPECT_EQ(step(s, kT0), ApuFrameClass::Process);
    EXPECT_EQ(s->frame_counter, 1);
}

struct StopCase {
    int64_t stop_us;
    int silence_frames;
};
class ApuGrace : public ::testing::TestWithParam<StopCase> {};

TEST_P(ApuGrace, ABriefStopMakesNoSilence) {
    MCPXAPUState* s = started_state();
    EXPECT_EQ(step(s, kT0), ApuFrameClass::Process);
    s->set_reg(apu_reg::kSectl, 0);
    int silence = 0;
    for (int64_t t = 0; t <= GetParam().stop_us; t += 500) {
        const ApuFrameClass c = step(s, kT0 + 1000 + t);
        EXPECT_NE(c, ApuFrameClass::Process);
        if (c == ApuFrameClass::Silence) ++silence;
    }
    EXPECT_EQ(silence, GetParam().silence_frames);
    EXPECT_EQ(s->frame_counter, 1 + silence);
    s->set_reg(apu_reg::kSectl, kApuSectlRunning);
    EXPECT_EQ(step(s, kT0 + 1000 + GetParam().stop_us + 500), ApuFrameClass::Process);
}
// Steps every 0.5 ms: grace lasts while less than 5 ms have passed since the stop was seen.
INSTANTIATE_TEST_SUITE_P(Stops, ApuGrace, ::testing::Values(StopCase{3000, 0}, StopCase{6000, 3}));

// A stop of the process (Ctrl+Z and fg, a paused machine) stops the frame thread with the
// title and the sound device's feed: on the frame clock it is a jump between two looks. What
// a limit measures counts only the time around it, and the clock's catch-up skips what the stop
// missed. The last row is a limit that is still used up by the time the thread ran.
constexpr int64_t kStopUs = 30'000'000;

struct StopRow {
    const char* what;
    void (*run)();
};

const StopRow kStopRows[] = {
    {"a full queue across a stop is not a device that stopped consuming",
     [] {
         MCPXAPUState* s = started_state();
         FakeOutput& out = fake_output();
         steps(s, 8, kT0);
         out.queued = 4096;
         LogText capture;
         EXPECT_EQ(apu_pacing_wait(s, kT0), kApuPeriodUs);
         EXPECT_EQ(apu_pacing_wait(s, kT0 + 100'000), kApuPeriodUs);
         EXPECT_EQ(apu_pacing_wait(s, kT0 + 100'000 + kStopUs), kApuPeriodUs) << "the stop counted";
         EXPECT_FALSE(s->stopped_consuming);
         out.queued = 3000;  // the device takes the queue again: the blocks reach it
         EXPECT_EQ(apu_pacing_wait(s, kT0 + 110'000 + kStopUs), 0);
         steps(s, 8, kT0 + 110'000 + kStopUs);
         EXPECT_EQ(out.submits, 2);
         EXPECT_EQ(capture.text().find("stopped consuming"), std::string::npos) << capture.text();
     }},
    {"an engine stopped for a trap spell across a stop of the process still has its grace",
     [] {
         MCPXAPUState* s = started_state();
         EXPECT_EQ(step(s, kT0), ApuFrameClass::Process);
         s->set_reg(apu_reg::kSectl, 0);
         EXPECT_EQ(step(s, kT0 + 1000), ApuFrameClass::Grace);
         EXPECT_EQ(step(s, kT0 + 1500 + kStopUs), ApuFrameClass::Grace) << "the stop counted";
         EXPECT_EQ(step(s, kT0 + 2000 + kStopUs), ApuFrameClass::Grace);
         EXPECT_EQ(s->frame_counter, 1) << "silence was made";
         s->set_reg(apu_reg::kSectl, kApuSectlRunning);
         EXPECT_EQ(step(s, kT0 + 2500 + kStopUs), ApuFrameClass::Process);
     }},
    {"the frame clock skips what a stop missed: one block at once, then one a period",
     [] {
         MCPXAPUState* s = started_state();
         fake_output().queued = 3000;
         EXPECT_EQ(apu_pacing_wait(s, kT0), 0);
         steps(s, 8, kT0);
         const int64_t after = kT0 + kStopUs;
         EXPECT_EQ(apu_pacing_wait(s, after), 0);
         steps(s, 8, after);
         EXPECT_EQ(apu_pacing_wait(s, after), kApuPeriodUs) << "a burst of the blocks the stop missed";
     }},
    {"a queue that stays full for 200 ms of the time the thread ran is a device that stopped",
     [] {
         MCPXAPUState* s = started_state();
         fake_output().queued = 4096;
         steps(s, 8, kT0);
         EXPECT_EQ(apu_pacing_wait(s, kT0), kApuPeriodUs);
         EXPECT_EQ(apu_pacing_wait(s, kT0 + 150'000), kApuPeriodUs);
         EXPECT_EQ(apu_pacing_wait(s, kT0 + 150'000 + kStopUs), kApuPeriodUs);
         EXPECT_EQ(apu_pacing_wait(s, kT0 + 200'000 + kStopUs), 0);
         EXPECT_TRUE(s->stopped_consuming);
     }},
};

TEST(ApuAfterAStop, LimitsCountTheTimeTheThreadRanAndTheClockDoesNotCatchUp) {
    for (const StopRow& row : kStopRows) {
        SCOPED_TRACE(row.what);
        row.run();
    }
}

TEST(ApuCounter, PeriodOf96FiresEveryThirdFrame) {
    MCPXAPUState* s = started_state();
    s->set_reg(apu_reg::kCounterPeriod, 96);
    s->set_reg(apu_reg::kIrqEnable, 0x09);
    const uint64_t counters[] = {32, 64, 0, 32, 64, 0};
    for (int frame = 0; frame < 6; ++frame) {
        step(s, kT0);
        EXPECT_EQ(s->sample_counter.load(), counters[frame]) << frame;
        const bool fired = counters[frame] == 0;
        EXPECT_EQ((s->reg(apu_reg::kIrqStatus) & kApuIrqCounter) != 0, fired) << frame;
        EXPECT_EQ(apu_irq_line(), fired ? 1 : 0) << frame;
        apu_register_write(s, apu_reg::kIrqStatus, kApuIrqCounter, 4);
        EXPECT_EQ(apu_irq_line(), 0);
    }
}

TEST(ApuOutputBlock, ProcessedBlocksReachTheOutputAndTheDumpAlike) {
    MCPXAPUState* s = started_state();
    s->voice_processor = ramp_processor;
    steps(s, 7, kT0);
    EXPECT_EQ(fake_output().submits, 0);
    steps(s, 1, kT0);
    ASSERT_EQ(fake_output().submits, 1);
    const std::vector<int16_t>& got = fake_output().submitted;
    ASSERT_EQ(got.size(), 512u);
    for (int i = 0; i < 256; ++i) {
        const float v = static_cast<float>(i % 1000 + 1) / 2000.0f;
        EXPECT_EQ(got[2 * i], static_cast<int16_t>(v * 32767.0f)) << i;
        EXPECT_EQ(got[2 * i + 1], 0);
    }
    EXPECT_EQ(s->block.s[100], 0);  // the block is cleared for the next 8 frames
}

TEST(ApuOutputBlock, WithoutTheQueueTheFallbackGetsEachBlock) {
    MCPXAPUState* s = make_state();
    fake_output() = FakeOutput{};
    fake_output().active = false;
    {
        LogText capture;
        std::unique_lock<std::mutex> lock(s->lock);
        audio_output_init(s);
        EXPECT_NE(capture.text().find("[apu] queued audio output unavailable: using the plain output\n"), std::string::npos);
    }
    s->not_started = false;
    steps(s, 16, kT0);  // silence frames still feed the device at the normal rate
    EXPECT_EQ(fake_output().fallback_writes, 2);
}

// A machine without a sound device: SDL's own output and its plain form both fail to open, and
// the run says so in one line that names the cause.
void init_without_a_sound_device() {
    sdl_drivers_for_the_start(nullptr, "no_such_driver");
    MCPXAPUState* s = make_state();
    s->out = apu_default_output();
    audio_output_init(s);
    std::printf("fallback=%d\n", s->fallback_open ? 1 : 0);
}

TEST(ApuOutputInit, WithoutASoundDeviceOneLineSaysTheGameRunsSilent) {
    const ChildResult r = run_in_child(init_without_a_sound_device);
    ASSERT_TRUE(r.exited(0)) << r.output;
    EXPECT_EQ(LogCapture::without_log_times(r.output).rfind("WARN  [apu] no sound device (SDL audio unavailable: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("): the game runs silent\nfallback=0\n"), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 2) << r.output;
}

}  // namespace
