// The voice engine end to end: voices set up through the method window over sample data in
// guest RAM, the frame thread on SDL's dummy driver, and the WAV dump compared with what the
// voices must sound like, computed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/core/guest_memory.h"
#include "host/devices/apu_voice.h"
#include "tests/support/switches.h"
#include "tests/devices/apu_fixture.h"
#include "tests/devices/apu_voice_fixture.h"

using namespace voice_rig;

namespace {

constexpr double kTwoPi = 2 * M_PI;

// The dump is interleaved, left sample first, so frame j sits at 2 * j and 2 * j + 1. Dividing by
// 32767 turns a sample of 16383 into about 0.5. There is no bounds check here.
double left(const std::vector<int16_t>& w, size_t j) { return w[2 * j] / 32767.0; }
double right(const std::vector<int16_t>& w, size_t j) { return w[2 * j + 1] / 32767.0; }

// Largest difference between the left channel and a*sin(2 pi f j / 48000) over [from, to).
double sine_error(const std::vector<int16_t>& w, size_t from, size_t to, double f, double a) {
    double worst = 0;
    // The comparison is point by point, so it catches a wrong phase as well as a wrong amplitude.
    // At 1 kHz and amplitude 0.5, a shift of a single frame already gives an error of 2 * 0.5 *
    // sin(pi / 48) = 0.065, above the tolerances used below.
    for (size_t j = from; j < to; ++j) worst = std::fmax(worst, std::fabs(left(w, j) - a * std::sin(kTwoPi * f * j / 48000.0)));
    return worst;
}

// A looping voice over `bytes` of samples at kSampleBus, mapped from SGE offset 0.
Voice looping_voice(const void* bytes, uint32_t length, uint32_t frames) {
    put_bytes(kSampleBus, bytes, length);
    map_pages(0, kSampleBus, length);
    Voice v;
    // Bit 25 makes the voice loop. It is ORed into the default format, so a test that assigns its
    // own format has to set the bit again.
    v.format |= 1u << 25;
    // The end is the last frame played, not the count: 4800 frames give 4799. One more would let a
    // frame from outside the sound into every pass.
    v.end = frames - 1;
    return v;
}

TEST(VoiceSound, SineAtRateOneKeepsFrequencyAmplitudeAndPhase) {
    ASSERT_TRUE(start_device());
    // 4800 frames at 48 kHz are exactly 100 periods of 1 kHz, so the jump from the last frame to
    // the first keeps the phase and the checks below can run across the loop.
    const std::vector<int16_t> sine = sine16(4800, 1000, 48000, 0.5);
    voice_on(looping_voice(sine.data(), 9600, 4800));
    start_engine();
    const std::vector<int16_t> w = run_and_read(300);
    // The vector counts samples, two to a frame, so this asks for more than 9600 frames, the
    // furthest one read below.
    ASSERT_GT(w.size(), 2u * 9600);
    EXPECT_NEAR(peak_frequency(w, 0, 4800, 4800, 900, 1100), 1000.0, 0.5);
    EXPECT_NEAR(tone_amplitude(w, 0, 4800, 4800, 1000), 0.5, 0.005);
    // Output frame j is source frame j: the sinc kernel sits 32 frames behind the fetch.
    EXPECT_LT(sine_error(w, 16, 9600, 1000, 0.5), 0.01);
    // A mono voice must reach both ears alike. One step of 16-bit output is allowed, and 1e-9
    // absorbs the rounding of the divisions.
    EXPECT_LT(std::fabs(right(w, 1000) - left(w, 1000)), 1.0 / 32767 + 1e-9);
}

// The material always holds a 1 kHz tone at its own source_rate; heard is the frequency expected
// once pitch and envelope depth have acted. Pitch counts 4096 to the octave, so -4096 halves the
// speed and brings 24 kHz material to its true rate at 48 kHz output.
struct PitchCase {
    const char* name;
    double source_rate;
    int16_t pitch;
    int depth;
    double heard;
};
// GoogleTest finds this overload by argument lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.name; }
class VoicePitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(VoicePitch, MovesTheTone) {
    const PitchCase& c = GetParam();
    ASSERT_TRUE(start_device());
    const int frames = static_cast<int>(c.source_rate / 10);  // 100 periods of 1 kHz
    const std::vector<int16_t> sine = sine16(frames, 1000, c.source_rate, 0.5);
    Voice v = looping_voice(sine.data(), static_cast<uint32_t>(2 * frames), static_cast<uint32_t>(frames));
    v.pitch = c.pitch;
    // The depth occupies the top byte of this word: 16 becomes 0x10000000, with the time fields
    // below it left at zero.
    v.amp_times = static_cast<uint32_t>(c.depth) << 24;
    voice_on(v);
    start_engine();
    const std::vector<int16_t> w = run_and_read(300);
    ASSERT_GT(w.size(), 2u * 9600);
    // The search range holds both expected tones. An ignored pitch would play the 24 kHz material
    // at 2000 Hz, and an ignored envelope would leave the second case at 1000 Hz, about 90 Hz
    // short.
    EXPECT_NEAR(peak_frequency(w, 0, 4800, 4800, 800, 1300), c.heard, 1.0);
    EXPECT_NEAR(tone_amplitude(w, 0, 4800, 4800, c.heard), 0.5, 0.02);
}
// Depth 16 is expected to raise the pitch by 512 units, 32 for each step of depth, so the tone
// moves to 1000 * 2^(512 / 4096), about 1090.5 Hz.
INSTANTIATE_TEST_SUITE_P(Cases, VoicePitch,
                         ::testing::Values(PitchCase{"half rate plays 24 kHz material", 24000, -4096, 0, 1000.0},
                                           PitchCase{"pitch envelope depth 16 at full", 48000, 0, 16,
                                                     1000.0 * std::exp2(512.0 / 4096)}));

// IMA ADPCM encoder for the tests: blocks of 64 frames, header = the first frame. The step
// index starts where a first pass over the sound ended, so a looping sound has no start-up.
std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& pcm, int* index_io) {
    // Each block takes 36 bytes, a 4-byte header and 32 bytes of nibbles, so 4800 frames become 75
    // blocks or 2700 bytes. The predictor restarts from a true sample in every block, while the
    // step index carries over from one block to the next.
    std::vector<uint8_t> out;
    int index = *index_io;
    for (size_t block = 0; block * 64 < pcm.size(); ++block) {
        int predictor = pcm[block * 64];
        out.push_back(static_cast<uint8_t>(predictor & 0xFF));
        out.push_back(static_cast<uint8_t>((predictor >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>(index));
        out.push_back(0);
        uint8_t nibbles[64];
        for (int k = 0; k < 64; ++k) {
            // The header already holds frame 0 of the block, so nibble k stands for frame k + 1
            // and nibble 63 for the first frame of the next block. Past the end of the sound the
            // target is its first frame, which is what follows in a loop.
            const size_t at = block * 64 + 1 + static_cast<size_t>(k);
            const int target = at < pcm.size() ? pcm[at] : pcm[0];
            const int step = kImaStepTable[index];
            int diff = target - predictor;
            int nibble = 0;
            if (diff < 0) {
                nibble = 8;
                diff = -diff;
            }
            // Bits 2, 1 and 0 stand for a whole, a half and a quarter step. With step 16 and
            // difference 21, bit 2 leaves 5, bit 1 needs 8 and stays clear, and bit 0 needs 4 and
            // is set: nibble 5.
            if (diff >= step) { nibble |= 4; diff -= step; }
            if (diff >= step / 2) { nibble |= 2; diff -= step / 2; }
            if (diff >= step / 4) nibble |= 1;
            // This rebuilds the difference as a decoder does, with an extra eighth of a step.
            // Nibble 5 at step 16 gives 2 + 4 + 16 = 22 for a wanted 21.
            int delta = step >> 3;
            if (nibble & 1) delta += step >> 2;
            if (nibble & 2) delta += step >> 1;
            if (nibble & 4) delta += step;
            // The predictor follows the decoded value, not the true sample, so the next difference
            // corrects the error of this one instead of adding to it. The clamp keeps it within 16
            // bits.
            predictor = std::clamp(nibble & 8 ? predictor - delta : predictor + delta, -32768, 32767);
            // Only the size bits choose the index change; the sign bit is masked off. The clamp
            // keeps the index inside the 89 steps of the IMA table.
            index = std::clamp(index + kImaIndexTable[nibble & 7], 0, 88);
            nibbles[k] = static_cast<uint8_t>(nibble);
        }
        // The earlier frame goes into the low half of the byte: nibbles 3 and then 10 are stored
        // as 0xA3.
        for (int k = 0; k < 32; ++k) out.push_back(static_cast<uint8_t>(nibbles[2 * k] | nibbles[2 * k + 1] << 4));
    }
    *index_io = index;
    return out;
}

std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& pcm) {
    // The first pass is run only for the index it ends on; its bytes are dropped, and the second
    // pass starts from that index.
    int index = 0;
    adpcm_encode(pcm, &index);
    return adpcm_encode(pcm, &index);
}

// The format is the whole voice word. Its top two bits pick the container: 0 for 8-bit, 1 for
// 16-bit, 2 for ADPCM and 3 for 32-bit; bit 27 means stereo. 0x58010000 is therefore container 1
// in stereo.
struct FormatCase {
    const char* name;
    uint32_t format;
    double tolerance;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
class VoiceFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(VoiceFormat, PlaysTheSine) {
    const FormatCase& c = GetParam();
    ASSERT_TRUE(start_device());
    const int frames = 4800;
    std::vector<uint8_t> bytes;
    const uint32_t container = c.format >> 30;
    const bool stereo = c.format & (1u << 27);
    for (int i = 0; i < frames; ++i) {
        const double x = 0.5 * std::sin(kTwoPi * 1000 * i / 48000.0);
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
            const double y = ch ? x / 2 : x;  // the right channel at half height
            if (container == 0) {
                // Unsigned samples have their silence at 128, so the peak of 0.5 is stored as 128
                // + 64 = 192.
                bytes.push_back(static_cast<uint8_t>(128 + std::lround(y * 127)));
            } else if (container == 1) {
                const int16_t v = static_cast<int16_t>(std::lround(y * 32767));
                bytes.insert(bytes.end(), {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8 & 0xFF)});
            } else if (container == 3) {
                // The mask leaves the top byte zero even for negative samples, -1 becoming
                // 0x00FFFFFF, so the voice has to take the sign from bit 23.
                const int32_t v = static_cast<int32_t>(std::lround(y * 8388607)) & 0xFFFFFF;
                for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
            }
        }
    }
    // The loop above adds no bytes for container 2, as ADPCM packs whole blocks and cannot be
    // written frame by frame.
    if (container == 2) bytes = adpcm_encode(sine16(frames, 1000, 48000, 0.5));
    Voice v = looping_voice(bytes.data(), static_cast<uint32_t>(bytes.size()), frames);
    v.format = c.format | 1u << 25;
    voice_on(v);
    start_engine();
    const std::vector<int16_t> w = run_and_read(300);
    ASSERT_GT(w.size(), 2u * 9600);
    EXPECT_LT(sine_error(w, 16, 9600, 1000, 0.5), c.tolerance);
    // With the right channel at half the left one's height, swapped or duplicated channels would
    // fail here.
    if (stereo) {
        double worst = 0;
        for (size_t j = 16; j < 9600; ++j)
            worst = std::fmax(worst, std::fabs(right(w, j) - 0.25 * std::sin(kTwoPi * 1000 * j / 48000.0)));
        EXPECT_LT(worst, c.tolerance);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, VoiceFormat,
                         ::testing::Values(FormatCase{"unsigned 8-bit", 0x00000000, 0.015},
                                           FormatCase{"24-bit in 32", 0xE0000000, 0.002},
                                           FormatCase{"stereo 16-bit", 0x58010000, 0.002},
                                           FormatCase{"IMA ADPCM", 0x80000000, 0.03}));

// A constant source of 0.5: the last sample of each frame shows the envelope's value.
std::vector<double> frame_values(const std::vector<int16_t>& w) {
    std::vector<double> v;
    // An engine frame is 32 samples, so frame f ends at sample 32 * f + 31. An incomplete last
    // frame is left out. Dividing by the source's 0.5 makes a fully open envelope read as 1.
    for (size_t f = 0; 32 * f + 31 < w.size() / 2; ++f) v.push_back(left(w, 32 * f + 31) / 0.5);
    return v;
}

TEST(VoiceEnvelope, ShapeFrameByFrame) {
    MCPXAPUState* s = start_device();
    ASSERT_TRUE(s);
    std::vector<int16_t> dc(4800, 16384);
    Voice v = looping_voice(dc.data(), 9600, 4800);
    // Envelope times count in units of 16 frames: attack 2 is 32 frames, rising by 1/32 each, and
    // release 3 is 48. The delay sits from bit 12 up, above the attack.
    v.amp_times = 1u << 12 | 2;                  // delay 1, attack 2
    v.amp_times2 = 128u << 24 | 1u << 12 | 4;  // sustain 128, hold 1, decay 4
    v.release = 3;
    v.on_states = 0x10;                          // amplitude envelope from its delay
    voice_on(v);
    start_engine();
    wait_until_audio(250);
    // This method starts the release. It comes only after enough audio for the envelope to have
    // settled on its sustain level.
    method(0x12C, v.number);
    const std::vector<double> e = frame_values(run_and_read(400));
    ASSERT_GT(e.size(), 200u);
    // Two steps of the 16-bit dump, doubled because frame_values divides by 0.5.
    const double lsb = 2.0 / 32767 / 0.5;
    // One index walks through all the stages, so each loop starts where the last one stopped:
    // delay in frames 0 to 16, attack in 17 to 49, full level in 50 to 67, then the decay.
    size_t f = 0;
    for (; f < 17; ++f) EXPECT_NEAR(e[f], 0.0, lsb) << "delay frame " << f;
    for (int k = 0; k <= 32; ++k, ++f) EXPECT_NEAR(e[f], k / 32.0, lsb) << "attack frame " << f;
    for (int k = 0; k < 17 + 1; ++k, ++f) EXPECT_NEAR(e[f], 1.0, lsb) << "hold or first decay frame " << f;
    const double sustain = 128.0 / 255;
    for (double previous = 1.0; e[f] > sustain + 0.01; ++f) {
        EXPECT_LT(e[f], previous) << "decay frame " << f;
        previous = e[f];
    }
    while (f < e.size() && e[f] > sustain + lsb) ++f;  // the frame that reaches the sustain level
    // The frame in which the release lands depends on thread timing, so it is searched for as the
    // first one to leave the sustain level.
    size_t release = f;
    while (release < e.size() && std::fabs(e[release] - sustain) < lsb) ++release;
    ASSERT_LT(release + 48, e.size());
    // The first frame that differs is already step 1 of the release, hence the - 1 in the index.
    // The last step, 47, gives exp(-6.91 * 47 / 48), about 0.00115 of the sustain level, and the
    // frames after it must be exactly zero.
    for (int k = 1; k < 48; ++k)
        EXPECT_NEAR(e[release + static_cast<size_t>(k) - 1], sustain * std::exp(-6.91 * k / 48.0), lsb)
            << "release frame " << k;
    EXPECT_LT(e[release + 46] / sustain, 0.0015);  // about -60 dB at its end
    for (size_t g = release + 47; g < e.size(); ++g) EXPECT_EQ(e[g], 0.0) << "after release " << g;
    apu_shutdown();  // the frame thread, which switches the voice off, has ended
    EXPECT_EQ(load32(apu_test::voice_va(v.number, 84)) & (1u << 21), 0u);  // switched off
}

TEST(VoiceVolume, ChangeRampsOver32SamplesAndTheFirstFrameIsFlat) {
    switch_set("ZUZAZE_APU_RESAMPLE", "linear");
    ASSERT_TRUE(start_device());
    std::vector<int16_t> dc(4800, 16384);
    Voice v = looping_voice(dc.data(), 9600, 4800);
    voice_on(v);
    start_engine();
    wait_until_audio(100);
    // Method 0x2F8 selects the voice that the volume write after it applies to.
    method(0x2F8, v.number);
    // Each half of the word carries a 12-bit volume in its upper bits: 0x500 is 1280.
    method(0x360, 0x500F500F);  // slots 0 and 1 at 1280: a tenth
    const std::vector<int16_t> w = run_and_read(200);
    for (size_t j = 0; j < 32; ++j) EXPECT_EQ(w[2 * j], 16383) << j;
    // The volume change arrives at an unknown frame; f becomes the first frame that no longer ends
    // on the old level.
    size_t f = 1;
    while (32 * f + 31 < w.size() / 2 && w[2 * (32 * f + 31)] == 16383) ++f;
    ASSERT_LT(32 * f + 64, w.size() / 2);
    for (size_t j = 0; j < 32; ++j) {
        // The ramp moves from its first sample and arrives on its last: j = 0 gives 0.5 * (1 - 0.9
        // / 32) = 0.486, and j = 31 gives 0.05.
        const double want = 0.5 * (1.0 + static_cast<double>(j + 1) * (0.1 - 1.0) / 32);
        EXPECT_NEAR(left(w, 32 * f + j), want, 2.0 / 32767) << j;
    }
    EXPECT_NEAR(left(w, 32 * f + 31), 0.05, 1.0 / 32767);
    EXPECT_NEAR(left(w, 32 * f + 40), 0.05, 1.0 / 32767);
}

TEST(VoiceHrtf, RightEarLagsBy3AndAHalfFrames) {
    ASSERT_TRUE(start_device());
    // The filter writes that follow go to HRTF entry 1, the same entry the voice names in
    // hrtf_entry.
    method(0x160, 1);
    method(0x400, 0x00007F7F);   // tap 0 of both ears
    method(0x43C, 0xF9000000);   // delay -1792 / 512 = -3.5
    method(0x2C0, 0x03020100);   // HRTF bins: left ear to bin 0, right ear to bin 1
    const std::vector<int16_t> sine = sine16(4800, 1000, 48000, 0.5);
    Voice v = looping_voice(sine.data(), 9600, 4800);
    v.number = 5;
    v.hrtf_entry = 1;
    voice_on(v);
    start_engine();
    const std::vector<int16_t> w = run_and_read(400);
    ASSERT_GT(w.size(), 2u * 16000);
    // A lag of 3.5 frames falls between two samples, so the right ear must equal the mean of the
    // left ear 3 and 4 frames earlier. The check starts at frame 12000, well after the start of
    // the sound.
    for (size_t j = 12000; j < 16000; ++j)
        EXPECT_NEAR(right(w, j), 0.5 * (left(w, j - 3) + left(w, j - 4)), 3.0 / 32767) << j;
    EXPECT_NEAR(tone_amplitude(w, 0, 12000, 4800, 1000), 0.5, 0.01);
}

TEST(VoiceFilter, ModeOneAttenuatesAHighToneMoreThanALowOne) {
    ASSERT_TRUE(start_device());
    // Two tones of 8191 add up to at most 16382, so nothing clips and each has amplitude 0.25.
    // Both fit the 4800-frame loop in whole periods, 50 and 800.
    std::vector<int16_t> two(4800);
    for (int i = 0; i < 4800; ++i)
        two[static_cast<size_t>(i)] = static_cast<int16_t>(
            std::lround(8191 * (std::sin(kTwoPi * 500 * i / 48000.0) + std::sin(kTwoPi * 8000 * i / 48000.0))));
    Voice v = looping_voice(two.data(), 9600, 4800);
    v.misc = 1u << 16;              // filter mode 1
    // The low half, 0xD000, is -12288 as a signed number, or -3 * 4096, hence 2^-3; the high half,
    // 0x4000, is half of 0x8000.
    v.filter0 = 0x4000D000;         // cutoff 2^-3, resonance 0.5
    voice_on(v);
    start_engine();
    const std::vector<int16_t> w = run_and_read(300);
    ASSERT_GT(w.size(), 2u * 9600);
    // Dividing by the source amplitude of 0.25 leaves the filter's gain at each tone.
    const double low = tone_amplitude(w, 0, 4800, 4800, 500) / 0.25;
    const double high = tone_amplitude(w, 0, 4800, 4800, 8000) / 0.25;
    EXPECT_GT(low, 0.3);
    EXPECT_LT(high, low / 4);
}

TEST(VoiceSolo, OtherVoicesAdvanceUnheard) {
    switch_set("ZUZAZE_APU_SOLO", "70");
    ASSERT_TRUE(start_device());
    const std::vector<int16_t> a = sine16(48000, 1000, 48000, 0.25);
    const std::vector<int16_t> b = sine16(48000, 2000, 48000, 0.25);
    put_bytes(kSampleBus, a.data(), 96000);
    // The second sound lies 0x20000 bytes after the first, beyond its 96000 bytes. One mapping of
    // 0x40000 covers both, so the muted voice reaches its data through base 0x20000.
    put_bytes(kSampleBus + 0x20000, b.data(), 96000);
    map_pages(0, kSampleBus, 0x40000);
    Voice heard;
    heard.number = 70;
    heard.end = 47999;
    voice_on(heard);
    Voice muted;
    muted.number = 100;
    muted.base = 0x20000;
    muted.end = 47999;
    voice_on(muted);
    start_engine();
    const std::vector<int16_t> w = run_and_read(300);
    EXPECT_NEAR(tone_amplitude(w, 0, 4800, 4800, 1000), 0.25, 0.01);
    EXPECT_LT(tone_amplitude(w, 0, 4800, 4800, 2000), 0.001);
    apu_shutdown();  // the frame thread, which moves the position, has ended
    EXPECT_GT(load32(apu_test::voice_va(100, 88)) & 0xFFFFFF, 9600u);  // its position went on
}

TEST(VoiceContinuity, LoopOnWholePeriodsRunsOnWithoutADiscontinuity) {
    ASSERT_TRUE(start_device());
    const std::vector<int16_t> sine = sine16(480, 1000, 48000, 0.5);
    Voice v = looping_voice(sine.data(), 960, 480);
    // Later passes play frames 48 to 479 only: 432 frames, or 9 whole periods. The jump from 479
    // to 48 therefore keeps the phase, where a loop start off a period would show as a step.
    v.loop = 48;
    voice_on(v);
    start_engine();
    const std::vector<int16_t> w = run_and_read(300);
    ASSERT_GT(w.size(), 2u * 9600);
    EXPECT_LT(sine_error(w, 16, 9600, 1000, 0.5), 0.01);
}

TEST(VoiceContinuity, StreamBuffersSwitchAndNotify) {
    MCPXAPUState* s = start_device();
    ASSERT_TRUE(s);
    const std::vector<int16_t> sine = sine16(96 * 4, 1000, 48000, 0.5);
    put_bytes(kStreamBus, sine.data(), 96 * 4 * 2);
    for (uint32_t i = 0; i < 4; ++i) {  // four packets of two periods
        // Method 0x190 picks the list entry that 0x600 and 0x604 then fill. Each packet is 96
        // frames of 16-bit mono, so the addresses are 192 bytes apart.
        method(0x190, i);
        method(0x600, kStreamBus + i * 192);
        method(0x604, 96 | 1u << 16);
    }
    Voice v;
    v.format = 0x50000000 | 1u << 24 | 1u << 23;  // stream, persist
    method(0x2F8, v.number);
    // Each buffer is given as first packet << 8 | packet count: one plays packets 0 and 1, the
    // other 2 and 3. Each holds four whole periods, so the sine stays unbroken only if the two
    // take turns in order.
    method(0x320, 0 << 8 | 2);
    method(0x35C, 2 << 8 | 2);
    voice_on(v);
    start_engine();
    const std::vector<int16_t> w = run_and_read(300);
    ASSERT_GT(w.size(), 2u * 9600);
    EXPECT_LT(sine_error(w, 16, 9600, 1000, 0.5), 0.01);
    EXPECT_EQ(load32(kApuWindowVa + apu_reg::kIrqStatus) & kApuIrqNotify, kApuIrqNotify);
    apu_shutdown();  // the frame thread, which writes the notifiers, has ended
    // Each voice owns 64 bytes of notifiers, four entries of 16. The entries at 32 and 48 must
    // both be written, one for each stream buffer, with the checked values in their last two
    // bytes.
    const uint32_t notifiers = apu_test::kNotifierBase + v.number * 64;
    EXPECT_EQ(load8(notifiers + 32 + 14), 1);
    EXPECT_EQ(load8(notifiers + 32 + 15), 1);
    EXPECT_EQ(load8(notifiers + 48 + 14), 1);
    EXPECT_EQ(load8(notifiers + 48 + 15), 1);
}

}  // namespace
