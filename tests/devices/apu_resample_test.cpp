// The resamplers: the sinc table against its formula, how many source frames a call fetches,
// the first outputs after priming, short one-shot voices, and the choice of resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/devices/apu_voice.h"
#include "tests/support/switches.h"
#include "tests/devices/apu_fixture.h"

using namespace apu_test;
using namespace apu_voice;

namespace {

constexpr uint32_t kV = 100;
constexpr uint32_t kData = 0x00400000;

// A looping 16-bit mono voice over a ramp: frame i holds (i + 1) x 8.
void ramp_voice(uint32_t frames, bool loop = true) {
    for (uint32_t i = 0; i < frames; ++i) store16(kData + 2 * i, static_cast<uint16_t>((i + 1) * 8));
    for (uint32_t p = 0; p < (2 * frames + 0xFFF) / 0x1000; ++p) store32(kSgeTable + p * 8, kData + p * 0x1000);
    voice_store(kV, 4, loop ? 0x52000000 : 0x50000000);
    voice_store(kV, 92, frames - 1);
    voice_store(kV, 84, kStateActive);
}

float ramp_value(int frame) { return static_cast<float>((frame + 1) * 8) / 32768.0f; }

double sinc_formula(int i) {
    const double x = i / 512.0;
    const double sinc = i == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    const double r = x / 8;
    return r < 1 ? sinc * bessel_i0(8 * std::sqrt(1 - r * r)) / bessel_i0(8) : 0.0;
}

TEST(SincTable, MatchesItsFormula) {
    apu_resampler_init();
    const float* t = apu_sinc_table();
    EXPECT_EQ(t[0], 1.0f);
    for (int k = 1; k <= 7; ++k) EXPECT_NEAR(t[512 * k], 0.0, 1e-9) << k;
    for (int i = 0; i < 4096; i += 7) EXPECT_NEAR(t[i], sinc_formula(i), 1e-7) << i;
    EXPECT_EQ(t[4096], 0.0f);
    EXPECT_EQ(t[4097], 0.0f);
    EXPECT_DOUBLE_EQ(bessel_i0(0), 1.0);
    EXPECT_NEAR(bessel_i0(1), 1.2660658777520082, 1e-12);
    EXPECT_NEAR(bessel_i0(8), 427.56411572180474, 1e-9);
}

struct FetchCountCase {
    float rate;
    int returned;
    uint32_t fetched;  // frames the second call fetched
};
void PrintTo(const FetchCountCase& c, std::ostream* os) { *os << "rate " << c.rate; }
// After the priming call at position 0 the position is at the rate; 31 more steps of the rate
// (about 124 frames at rate 4) then need 128 frames, fetched in one call. At rate 8 the request
// is halved to 16 frames.
class SincFetch : public ::testing::TestWithParam<FetchCountCase> {};

TEST_P(SincFetch, FetchesWhatTheRateNeeds) {
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    ramp_voice(4000);
    float out[32][2];
    const float c = 1.0f / GetParam().rate;
    ASSERT_GT(apu_resample_sinc(s, kV, out, 1, c), 0);  // primes: 33 frames
    const uint32_t before = voice_load(kV, 88) & 0xFFFFFF;
    EXPECT_EQ(apu_resample_sinc(s, kV, out, 32, c), GetParam().returned);
    EXPECT_EQ((voice_load(kV, 88) & 0xFFFFFF) - before, GetParam().fetched);
}
INSTANTIATE_TEST_SUITE_P(Rates, SincFetch,
                         ::testing::Values(FetchCountCase{1.0f, 32, 32}, FetchCountCase{4.0f, 32, 128},
                                           FetchCountCase{8.0f, 16, 128}));

TEST(SincResampler, FirstOutputsAreTheWeightedSumsOverThePrimedRing) {
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    ramp_voice(4000);
    float out[3][2];
    ASSERT_EQ(apu_resample_sinc(s, kV, out, 3, 1.0f), 3);
    const float* t = apu_sinc_table();
    for (int j = 0; j < 3; ++j) {
        // Each output pushes one frame and is centred on ring position 31 with the cutoff at
        // 0.94: positions 23..40 hold frames j - 8 .. j + 9, zeros before the first.
        double sum = 0, weights = 0;
        for (int k = 23; k <= 40; ++k) {
            const double u = std::fabs((k - 31) * 0.94) * 512;
            const int i = static_cast<int>(u);
            const double w = t[i] + (t[i + 1] - t[i]) * (u - i);
            const int frame = k + j - 31;
            sum += w * (frame < 0 ? 0.0 : ramp_value(frame));
            weights += w;
        }
        EXPECT_NEAR(out[j][0], sum / weights, 1e-6) << j;
    }
    EXPECT_NE(out[0][0], ramp_value(0));  // the neighbours carry weight
}

TEST(SincResampler, OneShotShorterThanThePrimingProducesNothing) {
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    ramp_voice(20, false);
    ApuMixBins bins = {};
    voice_store(kV, 96, 0x000F000F);
    voice_store(kV, 100, 0xFFFFFFFF);
    voice_store(kV, 104, 0xFFFFFFFF);
    voice_store(kV, 0, 0x20);
    apu_voice_process(s, &bins, kV);
    for (const auto& bin : bins.bin)
        for (float v : bin) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(voice_load(kV, 84) & kStateActive, 0u);  // the fetch reached its end
}

TEST(LinearResampler, InterpolatesBetweenFrames) {
    switch_set("ZUZAZE_APU_RESAMPLE", "linear");
    LogText capture;
    apu_resampler_init();
    EXPECT_EQ(capture.text(), "INFO  [apu] voice resampler: linear (ZUZAZE_APU_RESAMPLE=linear)\n");
    MCPXAPUState* s = make_state();
    ramp_voice(100);
    float out[4][2];
    ASSERT_EQ(apu_resample_sinc(s, kV, out, 4, 2.0f), 4);  // rate 0.5: halfway points
    const float want[4] = {ramp_value(0), (ramp_value(0) + ramp_value(1)) / 2, ramp_value(1),
                           (ramp_value(1) + ramp_value(2)) / 2};
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(out[j][0], want[j]) << j;
}

// The choice follows the switches in force, not the last start of the resampler: a voice
// scene that built the table once, for an earlier test, resamples with the windowed sinc again
// (in file order this test follows the one above, which chose linear).
TEST(LinearResampler, AChoiceEndsWithTheSwitchesThatMadeIt) {
    EXPECT_FALSE(apu_resampler_linear());
    switch_set("ZUZAZE_APU_RESAMPLE", "linear");
    EXPECT_TRUE(apu_resampler_linear());
}

TEST(LinearResampler, TheChoiceIsCaseSensitive) {
    switch_set("ZUZAZE_APU_RESAMPLE", "Linear");
    LogText capture;
    apu_resampler_init();
    EXPECT_FALSE(apu_resampler_linear());
    EXPECT_EQ(capture.text(), "INFO  [apu] voice resampler: windowed sinc, 16 taps (ZUZAZE_APU_RESAMPLE=linear for the old one)\n");
}

}  // namespace
