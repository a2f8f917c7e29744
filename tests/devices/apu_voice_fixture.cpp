#include "tests/support/switches.h"
#include "tests/devices/apu_voice_fixture.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <complex>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "host/core/crash_report.h"
#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/devices/apu_device.h"
#include "host/devices/wav_dump.h"
#include "tests/devices/apu_fixture.h"
#include "tests/support/guest_layout.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/wav_file.h"

namespace voice_rig {

namespace {
// The device lives until the test that started it ends, and its folder with it.
std::optional<TempFolder> g_folder;
std::string g_wav;

// Stops the device a test started, with its frame thread and output, before the next test
// begins, however the test ended.
void stop_device() {
    if (!g_folder) return;
    apu_shutdown();
    g_folder.reset();
    g_wav.clear();
}
bool devices_stopped_after_each_test() {
    struct StopDevice : testing::EmptyTestEventListener {
        void OnTestEnd(const testing::TestInfo&) override { stop_device(); }
    };
    testing::UnitTest::GetInstance()->listeners().Append(new StopDevice);
    return true;
}
const bool g_devices_stopped = devices_stopped_after_each_test();
}  // namespace

MCPXAPUState* start_device() {
    stop_device();  // a second start within one test
    g_folder.emplace("apu_voice_");
    if (g_folder->path().empty()) return nullptr;
    g_wav = g_folder->path() + "/dump.wav";
    switch_set("ZUZAZE_AUDIO_WAV", g_wav.c_str());
    apu_test::trap_apu_window();
    // The voice records, notifiers and scatter tables start empty, whatever a test before wrote
    // (a voice it paused would stay paused).
    test_guest_clear(apu_test::kVoiceBase, apu_test::kStreamSgeTable + 0x8000 - apu_test::kVoiceBase);
    MCPXAPUState* s = apu_init(guest_memory_base);
    if (!s) return nullptr;
    store32(kApuWindowVa + apu_reg::kVoiceBase, apu_test::kVoiceBase);
    store32(kApuWindowVa + apu_reg::kNotifierBase, apu_test::kNotifierBase);
    store32(kApuWindowVa + apu_reg::kSgeTable, apu_test::kSgeTable);
    store32(kApuWindowVa + apu_reg::kStreamSgeTable, apu_test::kStreamSgeTable);
    for (int l = 1; l <= 3; ++l) store32(kApuWindowVa + apu_reg::list_head(l), kApuNoVoice);
    return s;
}

// Not inlined: repeated stores to one method address (an SGE index, then its page, then the
// next index) must each reach the device, and an inlined store32 may be merged by the compiler.
__attribute__((noinline)) void method(uint32_t m, uint32_t data) {
    store32(kApuWindowVa + kApuMethodBase + m, data);
    asm volatile("" ::: "memory");
}

void put_bytes(uint32_t bus, const void* data, uint32_t length) { std::memcpy(guest_ptr(bus), data, length); }

void map_pages(uint32_t base_offset, uint32_t bus, uint32_t length) {
    for (uint32_t off = 0; off < length + (base_offset & 0xFFF); off += 0x1000) {
        method(0x804, (base_offset + off) >> 12);
        method(0x808, bus + off);
    }
}

void voice_on(const Voice& v) {
    method(0x2F8, v.number);
    method(0x300, v.bins);
    method(0x304, v.format);
    method(0x308, v.amp_times);
    method(0x30C, v.amp_times2);
    method(0x310, v.pitch_times);
    method(0x314, v.pitch_times2);
    method(0x318, v.misc);
    method(0x31C, v.hrtf_entry);
    method(0x360, v.volumes[0]);
    method(0x364, v.volumes[1]);
    method(0x368, v.volumes[2]);
    method(0x36C, v.release);
    method(0x374, v.filter0);
    method(0x378, v.filter1);
    method(0x37C, static_cast<uint32_t>(static_cast<uint16_t>(v.pitch)) << 16);
    method(0x3A0, v.base);
    method(0x3A4, v.loop);
    method(0x3DC, v.end);
    method(0x120, 0x00010000);
    method(0x124, v.number | v.on_states << 24);
}

void start_engine() { store32(kApuWindowVa + apu_reg::kSectl, 0x18); }

void wait_until_audio(int milliseconds) {
    // Audio time, not wall time: a loaded machine may run the frame thread late.
    const uint64_t samples = static_cast<uint64_t>(milliseconds) * 48;
    wait_until([samples] { return apu_state()->sample_counter.load() >= samples; }, kEventLimit,
               "the audio processor's output reaching " + std::to_string(milliseconds) + " ms");
}

std::vector<int16_t> run_and_read(int milliseconds) {
    wait_until_audio(milliseconds);
    EXPECT_EQ(wav_dump_close_timed(kEventLimitMs), 1) << "the dump finished once the frame thread let it go";
    return wav_file_frames(g_wav);
}

std::vector<int16_t> sine16(int frames, double frequency, double rate, double amplitude) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * frequency * i / rate)));
    return out;
}

double tone_amplitude(const std::vector<int16_t>& frames, int channel, size_t from, size_t count, double frequency) {
    std::complex<double> sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const double x = frames[2 * (from + i) + static_cast<size_t>(channel)] / 32767.0;
        sum += x * std::polar(1.0, -2 * M_PI * frequency * static_cast<double>(i) / 48000.0);
    }
    return 2 * std::abs(sum) / static_cast<double>(count);
}

double peak_frequency(const std::vector<int16_t>& frames, int channel, size_t from, size_t count, double lo, double hi) {
    double best = lo, best_amp = -1;
    for (double f = lo; f <= hi; f += 0.25) {
        const double a = tone_amplitude(frames, channel, from, count, f);
        if (a > best_amp) {
            best_amp = a;
            best = f;
        }
    }
    return best;
}

}  // namespace voice_rig
