// Headroom: eight voices of full-scale tones, routed as the title routes its voices (all six
// speaker bins at 0 dB, then, for a mono voice, the bin volumes of its pan), play together
// below the mixdown's soft clip, and each is heard at the level its bins and volumes give it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <mutex>
#include <cstdlib>
#include <vector>

#include "host/devices/apu_device.h"
#include "tests/title/console/audio/audio_fixture.h"
#include "title/console/audio/audio_names.h"

using namespace sound_rig;

namespace {

constexpr uint32_t kFrames = 4800;  // 0.1 s: every tone below has a whole number of periods
constexpr double kFold = 0.70710677;  // the mixdown's share of the centre and back bins

// Amplitude of `f` in channel `channel` of frames [from, from + count), by one DFT bin.
double tone(const std::vector<int16_t>& w, int channel, size_t from, size_t count, double f) {
    std::complex<double> sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double>(w[2 * (from + i) + channel]) / 32767.0 *
               std::exp(std::complex<double>(0, -2 * M_PI * f * static_cast<double>(i) / 48000.0));
    return 2 * std::abs(sum) / static_cast<double>(count);
}

struct Voice {
    double left_f, right_f;           // a mono voice has one tone
    std::vector<int32_t> pan;         // the bin volumes the title's pan sends; empty: none (stereo)
    double left_gain, right_gain;     // what the fold makes of the left tone on each side
};

// An audio device that takes every block at once: the frame thread never finds it stopped,
// so the WAV dump holds every frame however busy the machine is.
const ApuOutputOps kSteadyOutput = {
    [] { return true; },
    [] { return true; },
    [] { return 0; },
    [](const int16_t*, int) { return 1; },
    []() -> uint64_t { return 0; },
    []() -> uint32_t { return 0; },
    [] {},
    [] { return 8; },
    [] { return 512; },
    [] { return false; },
    [](const int16_t*, std::unique_lock<std::mutex>&) {},
};

using SoundLibHeadroom = SoundLibTest;

TEST_F(SoundLibHeadroom, EightFullScaleVoicesStayBelowTheClipAtTheirLevels) {
    bring_up();
    {
        std::lock_guard<std::mutex> g(apu_state()->lock);
        apu_state()->out = &kSteadyOutput;
    }
    constexpr int32_t kOff = -10000;
    const Voice voices[] = {
        // Stereo: the left channel in bins 0, 2 and 4, the right in 1, 3 and 5.
        {950, 1050, {}, 1 + 2 * kFold, kFold},
        {250, 250, {kOff, kOff, 0, kOff, kOff, kOff}, kFold, kFold},  // centre
        {350, 350, {kOff, kOff, 0, kOff, kOff, kOff}, kFold, kFold},
        {450, 450, {0, kOff, kOff, kOff, kOff, kOff}, 1, 0},          // left end
        {550, 550, {kOff, 0, kOff, kOff, kOff, kOff}, 0, 1},          // right end
        {650, 650, {-600, kOff, kOff, kOff, kOff, kOff}, 0.5, 0},     // on the way
        {750, 750, {kOff, -600, kOff, kOff, kOff, kOff}, 0, 0.5},
        {850, 850, {-1200, kOff, kOff, kOff, kOff, kOff}, 0.25, 0},
    };
    for (const Voice& v : voices) {
        const bool stereo = v.pan.empty();
        const uint16_t channels = stereo ? 2 : 1;
        std::vector<int16_t> s(kFrames * channels);
        const std::vector<int16_t> l = sine(kFrames, v.left_f, 48000, 1.0), r = sine(kFrames, v.right_f, 48000, 1.0);
        for (uint32_t i = 0; i < kFrames; ++i) {
            s[channels * i] = l[i];
            if (stereo) s[2 * i + 1] = r[i];
        }
        const GuestVa b = buffer(Wave{1, channels, 48000, 16}, 2 * channels * kFrames);
        ASSERT_NE(b, 0u);
        fill(b, s.data(), 2 * channels * kFrames);
        ASSERT_EQ(bins(gva::SndLibSetMixBins, b, {0, 0, 0, 0, 0, 0}), 0u);
        if (!stereo) {
            store32(kBins, 6);
            store32(kBins + 4, kPairs);
            for (uint32_t k = 0; k < 6; ++k) {
                store32(kPairs + 8 * k, k);
                store32(kPairs + 8 * k + 4, static_cast<uint32_t>(v.pan[k]));
            }
            ASSERT_EQ(call_guest_stdcall(gva::SndLibSetMixBinVolumes, {b, kBins}), 0u);
        }
        ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 1}), 0u);
    }
    // Every voice plays for good from the last play on: the end of the dump has them all.
    wait_audio(audio_ms() + 600);
    const std::vector<int16_t> w = wav_frames();
    ASSERT_GT(w.size() / 2, 3 * kFrames);
    const size_t at = w.size() / 2 - 3 * kFrames;

    int peak = 0;
    for (size_t i = 2 * at; i < 2 * (at + 2 * kFrames); ++i) peak = std::max(peak, std::abs(static_cast<int>(w[i])));
    EXPECT_LT(peak, 0.85 * 32767) << "the soft clip's knee";

    // Each tone where its bins put it, an eighth of its level: the speaker bins' headroom.
    for (const Voice& v : voices) {
        EXPECT_NEAR(tone(w, 0, at, kFrames, v.left_f), v.left_gain * kSpeakerBinGain, 0.003) << v.left_f;
        if (v.pan.empty()) {
            EXPECT_NEAR(tone(w, 1, at, kFrames, v.right_f), v.left_gain * kSpeakerBinGain, 0.003) << v.right_f;
            EXPECT_NEAR(tone(w, 0, at, kFrames, v.right_f), v.right_gain * kSpeakerBinGain, 0.003) << v.right_f;
        } else {
            EXPECT_NEAR(tone(w, 1, at, kFrames, v.left_f), v.right_gain * kSpeakerBinGain, 0.003) << v.left_f;
        }
    }
}

}  // namespace
