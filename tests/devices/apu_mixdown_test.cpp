// The mixdown checked against hand-computed folds, gains and the soft clip, and the DSP
// doorbell acknowledgement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "host/devices/apu_mixdown.h"
#include "tests/devices/apu_fixture.h"

using namespace apu_test;

namespace {

// Feeds chosen values into the mix bins and compares the 16-bit stereo block from apu_mixdown with
// results worked out by hand, for the default fold, the legacy fold, bins switched off and several
// gains. A longer run checks the clip count in the trace line. The doorbell tests call
// apu_dsp_init and then the acknowledgement, once with a list of addresses from the environment
// and once with the address found through the GP scratch table. Settings come from environment
// variables, which outlive a test, so each test sets or clears those it depends on.
const double kShoulder = 0.85 + 0.15 * std::tanh(1.0);  // 0.9642...

// The value goes into every sample of the bin, so all 32 output samples of the frame are expected
// to be equal.
struct Fill {
    int bin;
    float value;
};
// A null setting means the variable is unset, not empty. The expected left and right values are
// fractions of full scale, taken after fold, gain and clip.
struct MixCase {
    const char* name;
    const char* all;   // ZUZAZE_APU_MIXDOWN_ALL
    const char* mode;  // ZUZAZE_APU_MIXDOWN
    const char* gain;  // ZUZAZE_APU_MIXDOWN_GAIN
    std::vector<Fill> bins;
    double left, right;
};
void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

// By default bins 2 and 3 feed both sides at 0.7071, bins 4 and 5 feed left and right at 0.7071,
// and bins 6 and 31 feed left and right in full: 0.5 * 0.7071 + 0.1 = 0.4536 on the left. The
// legacy fold sends even bins left and odd bins right unweighted, so 0.25 + 0.25 = 0.5. Results up
// to 0.7071 pass the clip unchanged, while 1.0 comes out at 0.9642.
const MixCase kMixes[] = {
    {"bin 0 at full scale", nullptr, nullptr, nullptr, {{0, 1.0f}}, kShoulder, 0},
    {"bins 2 and 3 at half", nullptr, nullptr, nullptr, {{2, 0.5f}, {3, 0.5f}}, 0.70710677, 0.70710677},
    {"weighted fold of the side bins", nullptr, nullptr, nullptr, {{4, 0.5f}, {5, 0.25f}, {6, 0.1f}, {31, 0.2f}},
     0.5 * 0.70710677 + 0.1, 0.25 * 0.70710677 + 0.2},
    {"legacy fold", nullptr, "legacy", nullptr, {{2, 0.25f}, {3, 0.25f}, {4, 0.25f}}, 0.5, 0.25},
    {"all bins off", "0", nullptr, nullptr, {{0, 0.3f}, {1, 0.2f}, {6, 0.5f}}, 0.3, 0.2},
    {"gain 2 reaches the shoulder", nullptr, nullptr, "2", {{0, 0.5f}}, kShoulder, 0},
    {"gain 9 acts as 1", nullptr, nullptr, "9", {{0, 0.5f}}, 0.5, 0},
    {"negative values clip symmetrically", nullptr, nullptr, nullptr, {{1, -1.0f}}, 0, -kShoulder},
};

// Clearing matters as much as setting: a value left by an earlier case would otherwise change the
// next one.
void set_or_unset(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

class Mixdown : public ::testing::TestWithParam<MixCase> {};

TEST_P(Mixdown, FoldsGainsAndClips) {
    const MixCase& c = GetParam();
    set_or_unset("ZUZAZE_APU_MIXDOWN_ALL", c.all);
    set_or_unset("ZUZAZE_APU_MIXDOWN", c.mode);
    set_or_unset("ZUZAZE_APU_MIXDOWN_GAIN", c.gain);
    MCPXAPUState* s = make_state();
    // A frame other than the first shows that the write position follows the counter.
    s->frame_counter = 11;  // the fourth frame of its block
    ApuMixBins bins = {};
    for (const Fill& f : c.bins)
        for (float& v : bins.bin[f.bin]) v = f.value;
    apu_mixdown(s, &bins);
    for (int i = 0; i < 32; ++i) {
        // Two values per sample and 32 samples per frame put this frame at index 2 * 3 * 32 = 192.
        const int16_t* frame = s->block.s + 2 * (3 * 32 + i);
        // One and a half 16-bit steps leave room for rounding and for float error.
        EXPECT_NEAR(frame[0] / 32767.0, c.left, 1.5 / 32767) << "sample " << i;
        EXPECT_NEAR(frame[1] / 32767.0, c.right, 1.5 / 32767) << "sample " << i;
    }
    EXPECT_EQ(s->block.s[0], 0);  // other frames of the block are left alone
}
INSTANTIATE_TEST_SUITE_P(Cases, Mixdown, ::testing::ValuesIn(kMixes));

// The clip count of the bin statistics: 1.0 after the gain is not above full scale.
TEST(MixdownStatistics, FullScaleIsNotCountedAsClipped) {
    setenv("ZUZAZE_APU_MIXDOWN_GAIN", "2", 1);
    setenv("ZUZAZE_APU_TRACE", "1", 1);
    MCPXAPUState* s = make_state();
    ApuMixBins bins = {};
    LogText capture;
    for (int frame = 0; frame < 1500; ++frame) {
        // Only one sample per frame is non-zero. With gain 2 the first 1000 frames reach exactly
        // 1.0 and the last 500 reach 1.2, so the count must be 500.
        bins.bin[0][0] = frame < 1000 ? 0.5f : 0.6f;
        apu_mixdown(s, &bins);
    }
    // The bin level in the line is taken before the gain: 0.600, not 1.2. The 1500 frames of 32
    // samples make 48000 samples, reported as one second.
    EXPECT_NE(capture.text().find("[APU-BIN] t=1s clip=500 b00=0.600\n"), std::string::npos) << capture.text();
}

TEST(Doorbell, ListedAddressesAreAcknowledgedAndZeroSkipped) {
    setenv("ZUZAZE_APU_DSP_ACK", "0x1000,0,0x2000,0x90000000", 1);
    MCPXAPUState* s = make_state();
    store32(0x1000, 0xAAAA0001);
    store32(0x2000, 0xBBBB0002);
    // Not in the list, so it must keep its command.
    store32(0x3000, 0xCCCC0003);
    LogText capture;
    // Reads the address list, so it has to run before the acknowledgement.
    apu_dsp_init(s);
    apu_dsp_doorbell_ack(s);
    const std::string log = capture.text();
    EXPECT_EQ(load32(0x1000), 0u);
    EXPECT_EQ(load32(0x2000), 0u);
    EXPECT_EQ(load32(0x3000), 0xCCCC0003u);
    // Four entries were given, but neither the zero nor the refused address counts.
    EXPECT_NE(log.find("[apu] DSP doorbell ack: 2 address(es), first 0x00001000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[apu] DSP doorbell 0x00002000: command 0xBBBB0002 acknowledged\n"), std::string::npos);
    // Outside guest RAM and the contiguous window: refused when the list is read.
    EXPECT_NE(log.find("0x90000000 refused"), std::string::npos) << log;
}

TEST(Doorbell, AutomaticFromTheGpScratchTable) {
    // The previous test leaves its list in the environment, and this one needs it gone.
    unsetenv("ZUZAZE_APU_DSP_ACK");
    MCPXAPUState* s = make_state();
    constexpr uint32_t kTable = 0x00200000, kPage = 0x00210000;
    s->set_reg(apu_reg::kGpsAddr, kTable);
    LogText capture;
    apu_dsp_init(s);
    // No page, then a page that is not aligned: nothing is acknowledged or logged.
    store32(kPage + 0x810, 0x5);
    apu_dsp_doorbell_ack(s);
    // The low bits make the page address unaligned, so the command at offset 0x810 has to stay.
    store32(kTable, kPage + 4);
    apu_dsp_doorbell_ack(s);
    EXPECT_EQ(load32(kPage + 0x810), 5u);
    // The table is filled only after apu_dsp_init, so the page must be looked up when the
    // acknowledgement runs.
    store32(kTable, kPage);
    apu_dsp_doorbell_ack(s);
    EXPECT_EQ(load32(kPage + 0x810), 0u);
    const std::string log = capture.text();
    // First and last match at the same place mean the line is not logged twice; the next check
    // proves that it is there.
    EXPECT_EQ(log.find("maps page"), log.rfind("maps page"));
    EXPECT_NE(log.find("[apu] DSP doorbell: GP scratch SGE table 0x00200000 maps page 0x00210000 (ram); doorbell at "
                       "physical 0x00210810\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[apu] DSP doorbell (auto): command 0x00000005 acknowledged\n"), std::string::npos);
}

}  // namespace
