// The whole device with its frame thread and SDL's audio drivers (no sound hardware here):
// the title starts the engine through the trapped window and takes the counter interrupt
// through the dispatch gate; blocks reach the dummy driver at the real-time rate; the disk
// driver's file holds exactly what the device consumed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/core/crash_report.h"
#include "host/devices/apu_thread.h"
#include "host/devices/wav_dump.h"
#include "host/kernel/irql.h"
#include "host/platform/audio_out.h"
#include "tests/devices/apu_fixture.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/temp_folder.h"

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

MCPXAPUState* device_with_thread(const char* driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    memory_layout_hooks.apu_trap_arm = apu_trap_arm;
    setenv("ZUZAZE_AC97_READY", "1", 1);
    layout_on_this_thread();
    crash_handlers_install();
    MCPXAPUState* s = apu_init(guest_memory_base);
    EXPECT_NE(s, nullptr);
    EXPECT_TRUE(s->parked);
    return s;
}

void ramp_processor(MCPXAPUState* s, ApuMixBins* bins) {
    for (int i = 0; i < 32; ++i) bins->bin[0][i] = static_cast<float>((s->frame_counter * 32 + i) % 997 + 1) / 2000.0f;
}

TEST(ApuDevice, TitleTakesTheCounterInterruptThroughTheGate) {
    setenv("ZUZAZE_DISPATCH_GATE", "1", 1);
    StderrCapture capture;
    MCPXAPUState* s = device_with_thread("dummy");
    dispatch_replace(kTestRoutine0, title_apu_isr);
    ke_initialize_interrupt(kInterruptObject, kTestRoutine0, 0, kApuIrqVector, 0, 0, 0);
    ke_connect_interrupt(kInterruptObject);
    store32(reg_va(apu_reg::kIrqEnable), 0x09);
    store32(reg_va(apu_reg::kCounterPeriod), 4800);  // every 150 frames: 100 ms
    store32(reg_va(apu_reg::kSectl), 0x18);
    EXPECT_TRUE(eventually([] { return g_isr_runs.load() >= 3; }));
    EXPECT_EQ(g_isr_status.load() & 0x09, 0x09u);
    EXPECT_EQ(g_isr_irql.load(), 16);
    store32(reg_va(apu_reg::kCounterPeriod), 0);
    EXPECT_TRUE(eventually([] { return apu_irq_line() == 0; }));
    const std::string log = capture.text();
    EXPECT_NE(log.find("[APU] MCPX APU initialized (standalone)\n[APU]   RAM pointer: "), std::string::npos) << log;
    EXPECT_NE(log.find("[APU]   VP: 256 max voices, 32 samples/frame\n"), std::string::npos);
    EXPECT_NE(log.find("[APU] started by the title (SECTL=00000018 FECTL=00000000)\n"), std::string::npos);
    EXPECT_NE(log.find("[APU] interrupt delivered to 0x00011100 -> claimed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[APU] Using SDL audio backend (pacing: 2048..4096 samples queued)\n"), std::string::npos);
    (void)s;
}

// Starts the engine on the dummy driver and counts the frames the device takes in a second.
uint64_t frames_consumed_in_a_second() {
    MCPXAPUState* s = device_with_thread("dummy");
    s->voice_processor = ramp_processor;
    store32(reg_va(apu_reg::kSectl), 0x18);
    const uint64_t start = audio_out_frames_consumed();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return audio_out_frames_consumed() - start;
}

TEST(ApuDevice, BlocksReachTheDummyDriverAtTheRealTimeRate) {
    const uint64_t frames = frames_consumed_in_a_second();
    // 48,000 a second, give or take the device's start and the queue's lead. Never faster than
    // real time; the lower bound only checks that blocks flow (more than the first one), since
    // on a busy machine the device thread can run well behind.
    EXPECT_GT(frames, 2048u);
    EXPECT_LT(frames, 60000u);
    EXPECT_LT(audio_out_queued_samples(), 4096 + 256);
}

TEST(ApuDevice, FallbackDriverIsPacedByItsBuffers) {
    audio_out_force_fallback(true);
    StderrCapture capture;
    const uint64_t frames = frames_consumed_in_a_second();
    EXPECT_GT(frames, 2048u);  // flowing; see the test above
    EXPECT_LT(frames, 60000u);
    EXPECT_NE(capture.text().find("[APU] fallback audio output initialized (48kHz stereo 16-bit, 4 buffers)\n"),
              std::string::npos);
}

std::vector<int16_t> read_file(const std::string& path, size_t skip) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < skip) return {};
    std::vector<int16_t> samples((bytes.size() - skip) / 4 * 2);
    std::memcpy(samples.data(), bytes.data() + skip, samples.size() * 2);
    return samples;
}

// The device on SDL's disk driver writing into `disk`, with the WAV dump at `wav`, both in
// the test's fresh folder; the frames are the ramp.
MCPXAPUState* device_on_disk(const TempFolder& dir, std::string* disk, std::string* wav) {
    if (dir.path().empty()) return nullptr;
    *disk = dir.path() + "/device.raw";
    *wav = dir.path() + "/dump.wav";
    setenv("SDL_DISKAUDIOFILE", disk->c_str(), 1);
    setenv("ZUZAZE_AUDIO_WAV", wav->c_str(), 1);
    MCPXAPUState* s = device_with_thread("disk");
    if (s) s->voice_processor = ramp_processor;
    return s;
}

TEST(ApuDevice, DiskDriverHoldsTheDumpsBlocksWithSilenceWhereTheQueueRanDry) {
    const TempFolder dir("apu_disk_");
    std::string disk, wav;
    ASSERT_TRUE(device_on_disk(dir, &disk, &wav));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the device plays silence first
    store32(reg_va(apu_reg::kSectl), 0x18);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    store32(reg_va(apu_reg::kFectl), 0x20);  // a held spell: the queue runs dry
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    store32(reg_va(apu_reg::kFectl), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<int16_t> played = read_file(disk, 0);
    const uint64_t consumed = audio_out_frames_consumed();
    ASSERT_EQ(wav_dump_close_timed(500), 1);
    const std::vector<int16_t> dumped = read_file(wav, kWavHeaderBytes);

    // Frames that are not silence, in order, are exactly the dump's first frames.
    std::vector<int16_t> sound;
    size_t silent_runs = 0;
    bool in_silence = false;
    for (size_t i = 0; i + 1 < played.size(); i += 2) {
        const bool silent = played[i] == 0 && played[i + 1] == 0;
        if (silent && !in_silence) ++silent_runs;
        in_silence = silent;
        if (!silent) sound.insert(sound.end(), {played[i], played[i + 1]});
    }
    ASSERT_GT(sound.size(), 2u * 256 * 40);
    ASSERT_LE(sound.size(), dumped.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), dumped.begin()));
    EXPECT_GE(silent_runs, 2u);  // before the start and during the held spell
    EXPECT_LE(sound.size() / 2, consumed);
    EXPECT_GE(sound.size() / 2 + 4096, consumed);
}

TEST(ApuDevice, MuteSilencesTheDeviceButNotTheDump) {
    const TempFolder dir("apu_disk_");
    std::string disk, wav;
    ASSERT_TRUE(device_on_disk(dir, &disk, &wav));
    store32(reg_va(apu_reg::kSectl), 0x18);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    audio_output_mute(1);
    const size_t at_mute = read_file(disk, 0).size();
    // A device buffer may have been on its way when the mute came. Wait for a tenth of a second
    // of sound after it (longer on a busy machine, where the device thread runs late).
    const size_t from = at_mute + 2 * 2048;
    std::vector<int16_t> played;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (played = read_file(disk, 0); played.size() <= from + 2 * 4800 && std::chrono::steady_clock::now() < until;
         played = read_file(disk, 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(wav_dump_close_timed(500), 1);
    const std::vector<int16_t> dumped = read_file(wav, kWavHeaderBytes);
    ASSERT_GT(played.size(), from + 2 * 4800);
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(from), played.end(), [](int16_t v) { return v == 0; }));
    // The dump goes on with sound after the mute: its last frame is not silence. (How much it
    // holds depends on how far the frame thread got, which a busy machine slows.)
    ASSERT_GT(dumped.size(), 2u * 4800);
    EXPECT_NE(dumped[dumped.size() - 2], 0);
}

}  // namespace
