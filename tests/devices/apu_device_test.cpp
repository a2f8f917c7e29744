// The whole device with its frame thread and SDL's audio drivers (no sound hardware here):
// the title starts the engine through the trapped window and takes the counter interrupt
// through the dispatch gate; blocks reach the dummy driver at the real-time rate; the disk
// driver's file holds exactly what the device consumed. The tests wait for what the device does
// (frames made, frames in the file), never for a length of time: a busy machine slows the frame
// thread down, but only the tests' own time limit would end a device that never got there.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "host/core/crash_report.h"
#include "host/devices/apu_thread.h"
#include "host/devices/wav_dump.h"
#include "host/kernel/irql.h"
#include "host/platform/audio_out.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/sdl_drivers.h"
#include "tests/support/fresh_process.h"
#include "tests/support/switches.h"
#include "tests/devices/apu_fixture.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

using namespace apu_test;

namespace {

constexpr GuestVa kInterruptObject = 0x00200000;
constexpr GuestVa reg_va(uint32_t offset) { return kApuWindowVa + offset; }

std::atomic<int> g_isr_runs{0};
std::atomic<uint32_t> g_isr_status{0};
std::atomic<int> g_isr_irql{0};

// The title's interrupt routine: reads the status, acknowledges the counter bit.
void title_apu_isr() {
    g_isr_status = load32(reg_va(apu_reg::kIrqStatus));
    g_isr_irql = static_cast<int>(cpu.irql);
    store32(reg_va(apu_reg::kIrqStatus), kApuIrqCounter);
    g_isr_runs.fetch_add(1);
    cpu.eax = 1;
    cpu.esp += 12;
}

// Each test starts the device afresh and ends it, frame thread, output and all.
class ApuDevice : public ::testing::Test {
protected:
    void TearDown() override { apu_shutdown(); }
};

// The device on the audio driver SDL started with: the dummy one the tests' main names, unless
// the test named another in a process of its own.
MCPXAPUState* device_with_thread() {
    apu_shutdown();
    trap_apu_window();
    MCPXAPUState* s = apu_init(guest_memory_base);
    EXPECT_NE(s, nullptr);
    EXPECT_TRUE(s->parked);
    return s;
}

// The frame thread counts its frames under the device's lock.
int32_t frames_made(MCPXAPUState* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    return s->frame_counter;
}

void ramp_processor(MCPXAPUState* s, ApuMixBins* bins) {
    for (int i = 0; i < 32; ++i) bins->bin[0][i] = static_cast<float>((s->frame_counter * 32 + i) % 997 + 1) / 2000.0f;
}

TEST_F(ApuDevice, TitleTakesTheCounterInterruptThroughTheGate) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    LogText capture;
    MCPXAPUState* s = device_with_thread();
    dispatch_replace(kTestRoutine0, as_fake<title_apu_isr>);
    ke_initialize_interrupt(kInterruptObject, kTestRoutine0, 0, kApuIrqVector, 0, 0, 0);
    ke_connect_interrupt(kInterruptObject);
    store32(reg_va(apu_reg::kIrqEnable), 0x09);
    store32(reg_va(apu_reg::kCounterPeriod), 4800);  // every 150 frames: 100 ms
    store32(reg_va(apu_reg::kSectl), 0x18);
    wait_until([] { return g_isr_runs.load() >= 3; }, kEventLimit, "the audio interrupt's third run");
    EXPECT_EQ(g_isr_status.load() & 0x09, 0x09u);
    EXPECT_EQ(g_isr_irql.load(), 16);
    store32(reg_va(apu_reg::kCounterPeriod), 0);
    wait_until([] { return apu_irq_line() == 0; }, kEventLimit, "the interrupt line falling");
    const std::string log = capture.text();
    EXPECT_NE(log.find("[apu] MCPX APU initialized (standalone)\nINFO  [apu]   RAM pointer: "), std::string::npos) << log;
    EXPECT_NE(log.find("[apu]   VP: 256 max voices, 32 samples/frame\n"), std::string::npos);
    EXPECT_NE(log.find("[apu] started by the title (SECTL=00000018 FECTL=00000000)\n"), std::string::npos);
    EXPECT_NE(log.find("[apu] interrupt delivered to 0x00011100 -> claimed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[apu] Using SDL audio backend (pacing: 2048..4096 samples queued)\n"), std::string::npos);
    (void)s;
}

// A title's interrupt routine still running when the device is shut down: it waits until the
// shutdown has begun, then reads and acknowledges the status through the trapped window.
std::atomic<MCPXAPUState*> g_stopping{nullptr};
std::atomic<uint32_t> g_status_while_stopping{0};
void title_apu_isr_outliving_shutdown() {
    g_isr_runs.fetch_add(1);
    wait_until([] { return g_stopping.load()->quit.load(); }, kEventLimit, "the device's shutdown beginning");
    g_status_while_stopping = load32(reg_va(apu_reg::kIrqStatus));
    store32(reg_va(apu_reg::kIrqStatus), kApuIrqCounter);
    cpu.eax = 1;
    cpu.esp += 12;
}

TEST_F(ApuDevice, ShutdownLetsTheInterruptRoutineInProgressFinishOnTheDevice) {
    g_isr_runs = 0;
    MCPXAPUState* s = device_with_thread();
    ASSERT_NE(s, nullptr);
    g_stopping = s;
    dispatch_replace(kTestRoutine0, as_fake<title_apu_isr_outliving_shutdown>);
    ke_initialize_interrupt(kInterruptObject, kTestRoutine0, 0, kApuIrqVector, 0, 0, 0);
    ke_connect_interrupt(kInterruptObject);
    store32(reg_va(apu_reg::kIrqEnable), 0x09);
    store32(reg_va(apu_reg::kCounterPeriod), 32);
    store32(reg_va(apu_reg::kSectl), 0x18);
    wait_until([] { return g_isr_runs.load() >= 1; }, kEventLimit, "the audio interrupt's first run");
    apu_shutdown();
    EXPECT_EQ(g_isr_runs.load(), 1);
    EXPECT_NE(g_status_while_stopping.load() & kApuIrqCounter, 0u);
    interrupt_vectors_clear();
}

// Starts the engine on the dummy driver; the frames the device takes in at least a second, once
// more than the first block has gone to it, the seconds that took and the samples then queued.
struct Consumed {
    uint64_t frames;
    double seconds;
    int queued;
};
Consumed frames_consumed_over_a_second() {
    MCPXAPUState* s = device_with_thread();
    s->voice_processor = ramp_processor;
    store32(reg_va(apu_reg::kSectl), 0x18);
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t start = audio_out_frames_consumed();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    wait_until([&] { return audio_out_frames_consumed() - start > 2048; },
               kEventLimit, "the audio output taking 2048 frames");  // blocks flow
    const uint64_t frames = audio_out_frames_consumed() - start;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The frame thread submits to the output and looks at its queue under the device's lock.
    std::lock_guard<std::mutex> hold(s->lock);
    return {frames, seconds, audio_out_queued_samples()};
}

TEST_F(ApuDevice, BlocksReachTheDummyDriverAtTheRealTimeRate) {
    const Consumed c = frames_consumed_over_a_second();
    // Never faster than real time: 48,000 a second, give or take the device's start and the
    // queue's lead. (A busy machine only makes it slower.)
    EXPECT_LT(double(c.frames), 48000.0 * c.seconds + 12000);
    EXPECT_LT(c.queued, 4096 + 256);
}

TEST_F(ApuDevice, FallbackDriverIsPacedByItsBuffers) {
    audio_out_force_fallback(true);
    LogText capture;
    const Consumed c = frames_consumed_over_a_second();
    EXPECT_LT(double(c.frames), 48000.0 * c.seconds + 12000);
    EXPECT_NE(capture.text().find("[apu] fallback audio output initialized (48kHz stereo 16-bit, 4 buffers)\n"),
              std::string::npos);
}

std::vector<int16_t> read_file(const std::string& path, size_t skip) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < skip) return {};
    std::vector<int16_t> samples((bytes.size() - skip) / 4 * 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + skip, samples.size() * 2);
    return samples;
}

// The device on SDL's disk driver writing into `disk`, with the WAV dump at `wav`, both in
// the test's fresh folder; the frames are the ramp. SDL takes its driver once, at its start: a
// test on the disk driver runs in a process of its own, where SDL has not started yet.
MCPXAPUState* device_on_disk(const TempFolder& dir, std::string* disk, std::string* wav) {
    if (dir.path().empty()) return nullptr;
    *disk = dir.path() + "/device.raw";
    *wav = dir.path() + "/dump.wav";
    sdl_drivers_for_the_start(nullptr, "disk");
    setenv("SDL_DISKAUDIOFILE", disk->c_str(), 1);
    switch_set("ZUZAZE_AUDIO_WAV", wav->c_str());
    MCPXAPUState* s = device_with_thread();
    const char* driver = SDL_GetCurrentAudioDriver();
    EXPECT_STREQ(driver ? driver : "(none)", "disk");
    if (s) s->voice_processor = ramp_processor;
    return s;
}

// What the disk driver's file holds so far: its frames that are not silence, and the runs of
// silence among them.
struct Played {
    std::vector<int16_t> samples, sound;
    size_t silent_runs = 0;
};
Played played_so_far(const std::string& disk) {
    Played p;
    p.samples = read_file(disk, 0);
    bool in_silence = false;
    for (size_t i = 0; i + 1 < p.samples.size(); i += 2) {
        const bool silent = p.samples[i] == 0 && p.samples[i + 1] == 0;
        if (silent && !in_silence) ++p.silent_runs;
        in_silence = silent;
        if (!silent) p.sound.insert(p.sound.end(), {p.samples[i], p.samples[i + 1]});
    }
    return p;
}

TEST_F(ApuDevice, DiskDriverHoldsTheDumpsBlocksWithSilenceWhereTheQueueRanDry) {
    if (!in_process_of_its_own()) return;
    const TempFolder dir("apu_disk_");
    std::string disk, wav;
    ASSERT_TRUE(device_on_disk(dir, &disk, &wav));
    wait_until([&] { return played_so_far(disk).samples.size() >= 2 * 1024; },
               kEventLimit, "the device's first 1024 frames reaching the disk");  // the device plays silence first
    store32(reg_va(apu_reg::kSectl), 0x18);
    wait_until([&] { return played_so_far(disk).sound.size() >= 2u * 256 * 50; },
               kEventLimit, "50 blocks of sound reaching the disk");
    store32(reg_va(apu_reg::kFectl), 0x20);  // a held spell: the queue runs dry
    wait_until([&] { return played_so_far(disk).silent_runs >= 2; },
               kEventLimit, "two silent runs while the queue is dry");
    const size_t before_release = played_so_far(disk).sound.size();
    store32(reg_va(apu_reg::kFectl), 0);
    wait_until([&] { return played_so_far(disk).sound.size() >= before_release + 2 * 256 * 10; },
               kEventLimit, "10 blocks of sound after the release");
    const Played played = played_so_far(disk);
    const uint64_t consumed = audio_out_frames_consumed();
    ASSERT_EQ(wav_dump_close_timed(kEventLimitMs), 1);
    const std::vector<int16_t> dumped = read_file(wav, kWavHeaderBytes);

    // Frames that are not silence, in order, are exactly the dump's first frames.
    const std::vector<int16_t>& sound = played.sound;
    ASSERT_LE(sound.size(), dumped.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), dumped.begin()));
    EXPECT_LE(sound.size() / 2, consumed);
    EXPECT_GE(sound.size() / 2 + 4096, consumed);
}

TEST_F(ApuDevice, MuteSilencesTheDeviceButNotTheDump) {
    if (!in_process_of_its_own()) return;
    const TempFolder dir("apu_disk_");
    std::string disk, wav;
    MCPXAPUState* s = device_on_disk(dir, &disk, &wav);
    ASSERT_TRUE(s);
    store32(reg_va(apu_reg::kSectl), 0x18);
    wait_until([&] { return played_so_far(disk).sound.size() >= 2u * 256 * 20; },
               kEventLimit, "20 blocks of sound reaching the disk");
    audio_output_mute(1);
    const size_t at_mute = read_file(disk, 0).size();
    const int32_t made_at_mute = frames_made(s);
    // A device buffer may have been on its way when the mute came; a tenth of a second of sound
    // after it is silence.
    const size_t from = at_mute + 2 * 2048;
    wait_until([&] { return read_file(disk, 0).size() > from + 2 * 4800; },
               kEventLimit, "the dump growing past the mute");
    // The dump goes on with sound after the mute: a tenth of a second more of the engine's frames.
    wait_until([&] { return frames_made(s) >= made_at_mute + 4800 / 32; },
               kEventLimit, "a tenth of a second of frames after the mute");
    const std::vector<int16_t> played = read_file(disk, 0);
    ASSERT_EQ(wav_dump_close_timed(kEventLimitMs), 1);
    const std::vector<int16_t> dumped = read_file(wav, kWavHeaderBytes);
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(from), played.end(), [](int16_t v) { return v == 0; }));
    ASSERT_GT(dumped.size(), 2u * 4800);
    EXPECT_NE(dumped[dumped.size() - 2], 0) << "its last frame is not silence";
}

}  // namespace
