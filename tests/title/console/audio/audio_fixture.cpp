/*
 * Starts the audio device with a WAV dump, drives the guest sound library through its entry points
 * and measures the sound that was written. bring_up comes before the playing and timing helpers,
 * and bring_down undoes it. The library helpers share fixed guest areas such as kOut and kDesc, so
 * a later call overwrites an earlier one's results. Time is counted in frames made by the frame
 * thread, which step_audio advances by hand once audio_on_test_clock has run. wav_frames closes
 * the dump, and its samples feed frequency, amplitude and onset.
 */
#include "tests/support/switches.h"
#include "tests/title/console/audio/audio_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/core/crash_report.h"
#include "host/core/memory_map.h"
#include "host/core/translated.h"
#include "host/devices/apu_device.h"
#include "host/devices/apu_thread.h"
#include "host/devices/wav_dump.h"
#include "host/kernel/irql.h"
#include "host/platform/vm.h"
#include "host/kernel/threads_hooks.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/guest_calls.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_file.h"
#include "title/console/audio/audio_names.h"
#include "title/console/audio/audio_state.h"
#include "title/console/system/system_names.h"
#include "tests/support/wait_until.h"

namespace sound_rig {

namespace {
// The folder of the running device's WAV dump.
std::optional<TempFolder> g_folder;
std::string g_wav;
}  // namespace

// A failed ASSERT leaves only this function, so a caller that must not go on has to check for a
// fatal failure. The switches are set before apu_init so that the device starts with them in
// place.
void bring_up(bool gate) {
    g_folder.emplace("soundlib_");
    ASSERT_FALSE(g_folder->path().empty());
    g_wav = g_folder->path() + "/dump.wav";
    switch_set("ZUZAZE_AUDIO_WAV", g_wav.c_str());
    switch_set("ZUZAZE_AC97_READY", "1");
    if (gate)
        switch_set("ZUZAZE_DISPATCH_GATE", "1");
    else
        switch_unset("ZUZAZE_DISPATCH_GATE");
    memory_layout_hooks.apu_trap_arm = apu_trap_arm;
    layout_on_this_thread();
    // The layout may have been built before, without the trap: the window is the device's now.
    ASSERT_TRUE(memory_layout_arm_apu_trap());
    crash_handlers_install();
    kernel_threads_connect();  // kernel calls are the gate holder's safe points
    ASSERT_TRUE(apu_init(guest_memory_base));
}

// Turns the register window into plain memory holding zeros, so reads give 0 and no device
// answers.
void no_audio_processor() {
    layout_on_this_thread();
    ASSERT_TRUE(vm_protect(guest_ptr(kApuRegistersVa), kApuRegistersSize, VmProt::ReadWrite));
    std::memset(guest_ptr(kApuRegistersVa), 0, kApuRegistersSize);
}

// The device is shut down first, so its dump is no longer in use when the folder goes.
void bring_down() {
    apu_shutdown();
    guest::audio::library_reset();
    interrupt_vectors_clear();
    for (const char* name : {"ZUZAZE_AUDIO_WAV", "ZUZAZE_AC97_READY", "ZUZAZE_DISPATCH_GATE"}) switch_unset(name);
    g_folder.reset();
}

GuestVa device() {
    EXPECT_EQ(call_guest_stdcall(gva::SndLibCreateDevice, {0, kOut, 0}), 0u);
    return load32(kOut);
}

// Tag 0x69 counts in blocks of 64 samples, 36 bytes per channel: mono at 48000 gives align 36 and
// 48000 * 36 / 64 = 27000 bytes a second. Other tags count single frames: 16 bit stereo gives
// align 4 and 192000.
void put_format(GuestVa at, const Wave& w) {
    const uint16_t align = w.tag == 0x69 ? static_cast<uint16_t>(36 * w.channels) : static_cast<uint16_t>(w.channels * w.bits / 8);
    store16(at + 0, w.tag);
    store16(at + 2, w.channels);
    store32(at + 4, w.rate);
    store32(at + 8, w.tag == 0x69 ? w.rate * align / 64 : w.rate * align);
    store16(at + 12, align);
    store16(at + 14, w.bits);
    store16(at + 16, w.tag == 0x69 ? 2 : 0);
    store16(at + 18, 64);
}

void put_description(uint32_t flags, uint32_t bytes, GuestVa format) {
    store32(kDesc + 0, 24);
    store32(kDesc + 4, flags);
    store32(kDesc + 8, bytes);
    store32(kDesc + 12, format);
    store32(kDesc + 16, 0);
    store32(kDesc + 20, 0);
}

// The device goes to kOut and the buffer to kOut + 4, so neither overwrites the other. Pass result
// to learn whether the creation worked.
GuestVa buffer(const Wave& w, uint32_t bytes, uint32_t* result) {
    put_format(kFormat, w);
    put_description(0x400A0, bytes, kFormat);
    const uint32_t r = call_guest_stdcall(gva::SndLibCreateBuffer, {device(), kDesc, kOut + 4, 0});
    if (result) *result = r;
    return load32(kOut + 4);
}

void fill(GuestVa buffer, const void* data, uint32_t bytes) {
    ASSERT_EQ(call_guest_stdcall(gva::SndLibLock, {buffer, 0, bytes, kOut + 8, kOut + 12, 0, 0, 0}), 0u);
    // The first piece must cover the whole request, since only that piece is copied.
    ASSERT_EQ(load32(kOut + 12), bytes);
    std::memcpy(guest_ptr(load32(kOut + 8)), data, bytes);
    call_guest_stdcall(gva::SndLibUnlock, {buffer, load32(kOut + 8), bytes, 0, 0});
}

// Volumes are numbered from 0 in the order given: {-100, -600} is stored as the pairs 0, -100 and
// 1, -600, with the count 2 in kBins.
uint32_t bins(GuestVa routine, GuestVa buffer, std::initializer_list<int32_t> volumes) {
    uint32_t n = 0;
    for (int32_t v : volumes) {
        store32(kPairs + 8 * n, n);
        store32(kPairs + 8 * n + 4, static_cast<uint32_t>(v));
        ++n;
    }
    store32(kBins, n);
    store32(kBins + 4, kPairs);
    return call_guest_stdcall(routine, {buffer, kBins});
}

uint32_t status(GuestVa buffer) {
    // A routine that succeeds without writing its answer would show up as 0xDEAD.
    store32(kOut + 8, 0xDEAD);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibGetStatus, {buffer, kOut + 8}), 0u);
    return load32(kOut + 8);
}

uint32_t play_cursor(GuestVa buffer) {
    EXPECT_EQ(call_guest_stdcall(gva::SndLibGetPosition, {buffer, kOut + 8, 0}), 0u);
    return load32(kOut + 8);
}

void make_events() {
    for (uint32_t i = 0; i < kEventCount; ++i) {
        const uint32_t h = call_guest_stdcall(gva::SysCreateEvent, {0, 0, 0, 0});
        ASSERT_NE(h, 0u);
        store32(kEvents + 4 * i, h);
    }
}

// The zero timeout makes this a poll: the index of a signalled event, or -1 when the answer is no
// index.
int poll_events() {
    const uint32_t r = call_guest_stdcall(gva::SysWaitForMultipleObjects, {kEventCount, kEvents, 0, 0});
    return r < kEventCount ? static_cast<int>(r) : -1;
}

namespace {
// The frame thread counts its frames under the device's lock.
int32_t frames_made(MCPXAPUState* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    return s->frame_counter;
}
}  // namespace

// For example, 1500 frames are 48000 samples, or 1000 ms.
double audio_ms() {
    // Frames counted by the frame thread, 32 samples at 48 kHz each.
    return frames_made(apu_state()) * 32 / 48.0;
}

void wait_audio(double ms, void (*pause)()) {
    wait_until([ms] { return audio_ms() >= ms; }, kEventLimit,
               "the audio processor's output reaching " + std::to_string(static_cast<long>(ms)) + " ms", pause);
}

namespace {
// Atomic because step_audio moves it while the frame thread reads it.
std::atomic<int64_t> g_test_us{0};
int64_t test_clock_us() { return g_test_us.load(); }
bool inactive() { return false; }
int no_samples() { return 0; }
uint32_t no_underruns() { return 0; }
void nothing() {}
// An output that is never active: the frame thread paces itself by its clock alone.
const ApuOutputOps kNoDevice = {
    [] { return false; }, inactive, no_samples, [](const int16_t*, int) { return 0; }, [] { return uint64_t{0}; },
    no_underruns,         nothing,  no_samples, no_samples,                            inactive,
    [](const int16_t*, std::unique_lock<std::mutex>&) {},
};
}  // namespace

void audio_on_test_clock() {
    MCPXAPUState* s = apu_state();
    // Held throughout, so the frame thread never sees the new clock with the old output. The test
    // clock starts at the device's present time and does not jump.
    std::lock_guard<std::mutex> hold(s->lock);
    g_test_us = apu_clock_us();
    s->now_us = test_clock_us;
    s->out = &kNoDevice;
    s->fallback_open = false;
    s->deadline = 0;
}

// Goes in whole periods of eight frames, about 5.33 ms, so a step of 10 ms makes two periods and
// 10.67 ms of sound.
void step_audio(double ms) {
    MCPXAPUState* s = apu_state();
    const double target = audio_ms() + ms;
    while (audio_ms() < target) {
        // One period: the thread makes its eight frames at the deadline and waits for the next.
        const int32_t frames = frames_made(s) + 8;
        // Time moves before the wake-up, so the thread finds its deadline reached. Waiting for the
        // frames keeps periods from piling up.
        g_test_us += kApuPeriodUs;
        s->wake.notify_all();
        wait_until([s, frames] { return frames_made(s) >= frames; }, kEventLimit,
                   "the audio frame thread making its next eight frames", wait_yield);
    }
}

// Ends the recording, so call it after all the sound wanted has been made.
std::vector<int16_t> wav_frames() {
    EXPECT_EQ(wav_dump_close_timed(kEventLimitMs), 1) << "the dump finished once the frame thread let it go";
    return wav_file_frames(g_wav);
}

// a is the peak as a share of full scale and must not exceed 1, or the samples no longer fit 16
// bits.
std::vector<int16_t> sine(uint32_t frames, double frequency, double rate, double a) {
    std::vector<int16_t> s(frames);
    for (uint32_t i = 0; i < frames; ++i) s[i] = static_cast<int16_t>(std::lround(a * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
    return s;
}

// Counts rising zero crossings in one channel of interleaved stereo. Rises at frames 48, 96 and
// 144 are two cycles in 96 frames, so 1000 Hz; fewer than two rises give 0.
double frequency(const std::vector<int16_t>& w, int channel, size_t from, size_t count) {
    size_t first = 0, last = 0, rises = 0;
    for (size_t i = from + 1; i < from + count; ++i) {
        if (w[2 * (i - 1) + channel] < 0 && w[2 * i + channel] >= 0) {
            if (!rises) first = i;
            last = i;
            ++rises;
        }
    }
    return rises > 1 ? (rises - 1) * 48000.0 / static_cast<double>(last - first) : 0.0;
}

// The mean square of a sine is half its peak squared, so doubling it before the root gives the
// peak. This holds best over whole cycles, and count must not be 0.
double amplitude(const std::vector<int16_t>& w, int channel, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += std::pow(w[2 * i + channel] / 32767.0, 2);
    return std::sqrt(2 * sum / static_cast<double>(count));
}

// The first frame louder than about 1% of full scale, or the number of frames when there is none.
size_t onset(const std::vector<int16_t>& w, int channel) {
    for (size_t i = 0; 2 * i + 1 < w.size(); ++i)
        if (std::abs(w[2 * i + channel]) > 327) return i;
    return w.size() / 2;
}

}  // namespace sound_rig
