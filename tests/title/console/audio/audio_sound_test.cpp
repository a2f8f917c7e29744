// The library heard through the audio processor: tones played from buffers come out of the
// WAV dump at their frequency, side and level; notifications reach the title's events as the
// play position passes them; the movie's streaming buffer plays its track through the wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "host/core/translated.h"
#include "host/devices/apu_voice.h"
#include "tests/title/console/audio/audio_fixture.h"
#include "title/console/audio/audio_names.h"
#include "tests/support/wait_until.h"

using namespace sound_rig;

namespace {

constexpr double kA = 0.25;  // the tones' amplitude

GuestVa tone_buffer(uint32_t frames, double rate = 44100) {
    const std::vector<int16_t> s = sine(frames, 1000, rate, kA);
    const GuestVa b = buffer(Wave{1, 1, static_cast<uint32_t>(rate), 16}, 2 * frames);
    if (b) fill(b, s.data(), 2 * frames);
    return b;
}

using SoundLibSound = SoundLibTest;

TEST_F(SoundLibSound, OneShotToneOnBothSidesThenStops) {
    bring_up();
    const GuestVa b = tone_buffer(11025);  // 0.25 s
    ASSERT_NE(b, 0u);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 0}), 0u);
    EXPECT_EQ(status(b), 1u);
    wait_until([b] { return status(b) == 0; }, kEventLimit, "the one-shot buffer stopping");
    EXPECT_EQ(status(b), 0u) << "the status falls to 0 at the end";
    EXPECT_EQ(play_cursor(b), 0u);
    wait_audio(audio_ms() + 60);
    const std::vector<int16_t> w = wav_frames();
    const size_t at = onset(w, 0);
    ASSERT_LT(at + 12000 + 2400, w.size() / 2);
    for (int side = 0; side < 2; ++side) {
        EXPECT_NEAR(frequency(w, side, at + 1200, 9600), 1000.0, 2.0) << side;
        EXPECT_NEAR(amplitude(w, side, at + 1200, 9600), kA * kSpeakerBinGain, 0.01 * kSpeakerBinGain) << side;
        EXPECT_LT(amplitude(w, side, at + 12000 + 200, 2000), 0.001 * kSpeakerBinGain) << "then silence, " << side;
    }
}

struct ShapeCase {
    const char* name;
    std::function<GuestVa()> make;   // a looping 1 kHz tone
    std::function<void(GuestVa)> set;
    double left, right, heard;       // amplitudes and frequency
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
class SoundLibShape : public SoundLibParamTest<ShapeCase> {};

TEST_P(SoundLibShape, Heard) {
    const ShapeCase& c = GetParam();
    bring_up();
    const GuestVa b = c.make();
    ASSERT_NE(b, 0u);
    c.set(b);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 1}), 0u);
    EXPECT_EQ(status(b), 5u);
    wait_audio(audio_ms() + 300);
    const std::vector<int16_t> w = wav_frames();
    const size_t at = onset(w, c.left > 0 ? 0 : 1);
    ASSERT_LT(at + 9600, w.size() / 2);
    const double tolerance = c.name == std::string("adpcm_buffer_encoded_here") ? 0.02 : 0.006;
    EXPECT_NEAR(amplitude(w, 0, at + 2400, 4800), c.left * kSpeakerBinGain, tolerance * kSpeakerBinGain);
    EXPECT_NEAR(amplitude(w, 1, at + 2400, 4800), c.right * kSpeakerBinGain, tolerance * kSpeakerBinGain);
    EXPECT_NEAR(frequency(w, c.left > 0 ? 0 : 1, at + 2400, 4800), c.heard, 2.0);
}

// IMA ADPCM blocks of 64 frames (mono), each nibble the one whose decoded value comes nearest
// the sample; a second pass starts from the step index the first ended on, so the looping
// sound has no start-up.
std::vector<uint8_t> adpcm(const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> out;
    int index = 0;
    for (int pass = 0; pass < 2; ++pass) {
        out.clear();
        for (size_t start = 0; start < pcm.size(); start += 64) {
            int predictor = pcm[start];
            out.insert(out.end(), {static_cast<uint8_t>(predictor), static_cast<uint8_t>(predictor >> 8),
                                   static_cast<uint8_t>(index), 0});
            uint8_t low = 0;
            for (size_t k = 1; k <= 64; ++k) {
                const int target = pcm[(start + k) % pcm.size()];
                const int step = kImaStepTable[index];
                int best = 0, best_value = 0, best_error = INT_MAX;
                for (int n = 0; n < 16; ++n) {
                    int diff = step >> 3;
                    if (n & 1) diff += step >> 2;
                    if (n & 2) diff += step >> 1;
                    if (n & 4) diff += step;
                    const int value = std::clamp(n & 8 ? predictor - diff : predictor + diff, -32768, 32767);
                    if (std::abs(target - value) < best_error) {
                        best = n;
                        best_value = value;
                        best_error = std::abs(target - value);
                    }
                }
                predictor = best_value;
                index = std::clamp(index + kImaIndexTable[best & 7], 0, 88);
                if (k % 2)
                    low = static_cast<uint8_t>(best);
                else
                    out.push_back(static_cast<uint8_t>(low | best << 4));
            }
        }
    }
    return out;
}

GuestVa adpcm_tone() {
    const std::vector<uint8_t> bytes = adpcm(sine(4800, 1000, 48000, kA));  // 75 blocks, 100 periods
    const GuestVa b = buffer(Wave{0x69, 1, 48000, 4}, static_cast<uint32_t>(bytes.size()));
    if (b) fill(b, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return b;
}

GuestVa pcm_tone() { return tone_buffer(4410); }  // 100 periods

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundLibShape,
    ::testing::Values(
        ShapeCase{"bin_volumes_0_then_silent_put_it_on_the_left", pcm_tone,
                  [](GuestVa b) {
                      EXPECT_EQ(bins(gva::SndLibSetMixBins, b, {0, 0, 0, 0, 0, 0}), 0u);
                      EXPECT_EQ(bins(gva::SndLibSetMixBinVolumes, b, {0, -10000, -10000, -10000, -10000, -10000}), 0u);
                  },
                  kA, 0.0, 1000.0},
        ShapeCase{"volume_minus_600_halves_the_amplitude", pcm_tone,
                  [](GuestVa b) { EXPECT_EQ(call_guest_stdcall(gva::SndLibSetVolume, {b, static_cast<uint32_t>(-600)}), 0u); },
                  kA * 0.501, kA * 0.501, 1000.0},
        ShapeCase{"frequency_22050_halves_the_pitch", pcm_tone,
                  [](GuestVa b) { EXPECT_EQ(call_guest_stdcall(gva::SndLibSetFrequency, {b, 22050}), 0u); }, kA, kA, 500.0},
        ShapeCase{"adpcm_buffer_encoded_here", adpcm_tone, [](GuestVa) {}, kA, kA, 1000.0}));

using SoundLibNotify = SoundLibTest;

TEST_F(SoundLibNotify, LoopingBufferSignalsItsLastByteOncePerPass) {
    bring_up();
    make_events();
    const GuestVa b = tone_buffer(4410);  // 0.1 s a pass
    ASSERT_NE(b, 0u);
    store32(kEntries, 8819);
    store32(kEntries + 4, load32(kEvents + 4 * 5));
    ASSERT_EQ(call_guest_stdcall(gva::SndLibSetNotifications, {b, 1, kEntries}), 0u);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 1}), 0u);
    const double start = audio_ms();
    int signals = 0, wraps = 0;
    uint32_t last = 0;
    while (audio_ms() < start + 650) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int r = poll_events();
        ASSERT_TRUE(r == -1 || r == 5) << r;
        signals += r == 5;
        const uint32_t p = play_cursor(b);
        wraps += p < last;
        last = p;
    }
    EXPECT_GE(signals, 5);
    EXPECT_NEAR(signals, wraps, 1);
}

TEST_F(SoundLibNotify, RingOfSixteenSegmentsSignalsEachInTurn) {
    bring_up();
    make_events();
    constexpr uint32_t kSegment = 9600;  // 0.1 s of 16-bit mono at 48 kHz
    const GuestVa b = buffer(Wave{1, 1, 48000, 16}, 16 * kSegment);
    ASSERT_NE(b, 0u);
    const uint32_t event = load32(kEvents + 4 * 51);  // stream slot 3
    for (uint32_t j = 0; j < 16; ++j) {
        store32(kEntries + 8 * j, j * kSegment);
        store32(kEntries + 8 * j + 4, event);
    }
    ASSERT_EQ(call_guest_stdcall(gva::SndLibSetNotifications, {b, 16, kEntries}), 0u);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 1}), 0u);
    std::vector<uint32_t> segments;
    const double start = audio_ms();
    while (segments.size() < 20 && audio_ms() < start + 4000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        call_guest_stdcall(gva::SndLibDoWork, {});  // as the title's service does before its poll
        const int r = poll_events();
        ASSERT_TRUE(r == -1 || r == 51) << r;
        if (r == 51) segments.push_back(play_cursor(b) / kSegment);
    }
    ASSERT_EQ(segments.size(), 20u);
    EXPECT_EQ(segments[0], 1u) << "the first event: segment 1 entered";
    int out_of_turn = 0;
    for (size_t i = 1; i < segments.size(); ++i) out_of_turn += segments[i] != (segments[i - 1] + 1) % 16;
    EXPECT_LE(out_of_turn, 1) << "a late poll may miss one segment; a library that signals wrongly misses many";
}

// The movie's sound track (22,050 Hz stereo 16-bit) through its streaming buffer of three
// seconds: created from the packed format copy, routed to bins 0-5, primed with what the queue
// holds, played looping and refilled behind the play cursor once per frame until the track is
// played, through the wrap of the buffer. The frame thread runs on the test's clock, a frame of
// the movie (16 ms of audio) between two refills, as a title's service loop would see it.
using SoundLibStream = SoundLibTest;

TEST_F(SoundLibStream, MovieTrackPlaysThroughTheWrap) {
    bring_up();
    audio_on_test_clock();
    constexpr uint32_t kRate = 22050, kAvg = 88200, kAlign = 4;
    constexpr uint32_t kBufferBytes = kAlign + 3 * kAvg;  // a multiple of 4 already
    const std::vector<int16_t> mono = sine(kRate * 32 / 10, 1000, kRate, 0.2);
    std::vector<int16_t> track;
    for (int16_t s : mono) track.insert(track.end(), {s, s});
    const uint32_t track_bytes = static_cast<uint32_t>(2 * track.size());

    const GuestVa fmt = kFormat + 1;  // the stream keeps its copy of the format at +1
    put_format(fmt, Wave{1, 2, kRate, 16});
    put_description(0x1A0, kBufferBytes, fmt);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibCreateDevice, {0, kOut, 0}), 0u);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibCreateBuffer, {load32(kOut), kDesc, kOut + 4, 0}), 0u);
    const GuestVa b = load32(kOut + 4);
    ASSERT_EQ(bins(gva::SndLibSetMixBins, b, {0, 0, 0, 0, 0, 0}), 0u);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibSetOutput, {b, 0}), 0u);

    // The queue holds one second at the start and then what the demuxer reads, a second ahead.
    uint32_t fed = 0;
    double played_from = 0;
    auto available = [&] {
        const double ready = std::min<double>(track_bytes, kAvg * (1.0 + (audio_ms() - played_from) / 1000.0));
        return ready > fed ? (static_cast<uint32_t>(ready) - fed) / kAlign * kAlign : 0u;
    };
    auto put = [&](uint32_t at, uint32_t n) {
        ASSERT_EQ(call_guest_stdcall(gva::SndLibLock, {b, at, n, kOut + 8, kOut + 12, 0, 0, 0}), 0u);
        const GuestVa region = load32(kOut + 8);
        const uint32_t length = load32(kOut + 12);
        const uint32_t copied = std::min(length, track_bytes - std::min(fed, track_bytes));
        std::memcpy(guest_ptr(region), reinterpret_cast<const uint8_t*>(track.data()) + fed, copied);
        std::memset(guest_ptr(region + copied), 0, length - copied);
        fed += length;
        ASSERT_EQ(call_guest_stdcall(gva::SndLibUnlock, {b, region, length, 0, 0}), 0u);
    };

    ASSERT_EQ(call_guest_stdcall(gva::SndLibSetPosition, {b, 0}), 0u);
    played_from = audio_ms();
    const uint32_t first = available();
    put(0, first);
    uint32_t write = first;
    ASSERT_EQ(call_guest_stdcall(gva::SndLibSetVolume, {b, 0}), 0u);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 1}), 0u);
    const double started = audio_ms();

    uint32_t last = 0;
    uint64_t played = 0;
    while (played < track_bytes && audio_ms() < started + 6000) {
        step_audio(16);
        call_guest_stdcall(gva::SndLibDoWork, {});
        ASSERT_EQ(status(b) & 1, 1u);
        const double before = audio_ms();
        const uint32_t p = play_cursor(b);
        const double after = audio_ms();
        ASSERT_LT(p, kBufferBytes);
        ASSERT_EQ(p % kAlign, 0u);
        played += p >= last ? p - last : kBufferBytes - last + p;
        last = p;
        // The cursor keeps the movie's clock: the audio produced since the play, less the
        // frames the resampler holds back, in whole frames of the engine.
        const double seconds = played / static_cast<double>(kAvg);
        EXPECT_GE(seconds, (before - started) / 1000.0 - 0.01);
        EXPECT_LE(seconds, (after - started) / 1000.0 + 0.01);
        const uint32_t free = write < p ? p - write : kBufferBytes - (write - p);
        uint32_t n = std::min(fed < track_bytes ? available() : free, free);
        while (n) {  // the part up to the buffer's end, then the rest from its start
            const uint32_t piece = std::min(n, kBufferBytes - write);
            put(write, piece);
            write = (write + piece) % kBufferBytes;
            n -= piece;
        }
    }
    EXPECT_GE(played, track_bytes);
    step_audio(30);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibStop, {b}), 0u);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibReleaseBuffer, {b}), 0u);
    const std::vector<int16_t> w = wav_frames();
    const size_t at = onset(w, 0);
    ASSERT_LT(at + 48000 * 3 + 7200, w.size() / 2);
    // One second in, across the buffer's wrap at three seconds, and near the end.
    for (size_t from : {at + 48000, at + 48000 * 3 - 2400, at + 48000 * 3 + 2400}) {
        for (int side = 0; side < 2; ++side) {
            EXPECT_NEAR(frequency(w, side, from, 4800), 1000.0, 2.0) << from << " " << side;
            EXPECT_NEAR(amplitude(w, side, from, 4800), 0.2 * (1 + 3 * 0.70710677) * kSpeakerBinGain, 0.02 * kSpeakerBinGain)
                << from << " " << side;
        }
    }
}

}  // namespace
