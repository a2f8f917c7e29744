// The voice processor's walk over the lists: paused voices, idle-voice traps, lists that loop
// or name a voice beyond the host tables, mix-bin input voices and slot gains.
#include <gtest/gtest.h>

#include <cmath>

#include "host/devices/apu_voice.h"
#include "tests/devices/apu_fixture.h"

using namespace apu_test;
using namespace apu_voice;

namespace {

constexpr uint32_t kData = 0x00400000;

// A looping 16-bit mono voice of constant 0.5 on list 1, slot 0 to bin 0 and slot 1 to bin 1.
void constant_voice(MCPXAPUState* s, uint32_t v, uint32_t next) {
    for (uint32_t i = 0; i < 4096; ++i) store16(kData + 2 * i, 16384);
    for (uint32_t p = 0; p < 2; ++p) store32(kSgeTable + p * 8, kData + p * 0x1000);
    voice_store(v, 0, 0x20);
    voice_store(v, 4, 0x52000000);
    voice_store(v, 92, 4095);
    voice_store(v, 96, 0x000F000F);
    voice_store(v, 100, 0xFFFFFFFF);
    voice_store(v, 104, 0xFFFFFFFF);
    voice_store(v, 124, next);
    voice_store(v, 84, kStateActive);
    s->set_reg(apu_reg::list_head(1), v);
}

TEST(VoiceProcessor, PausedVoiceStandsStill) {
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    constant_voice(s, 100, 0xFFFF);
    voice_store(100, 84, kStateActive | kStatePaused | 3u << 28);
    voice_store(100, 52, 7);
    ApuMixBins bins = {};
    for (int f = 0; f < 3; ++f) apu_voice_processor(s, &bins);
    EXPECT_EQ(voice_load(100, 88) & 0xFFFFFF, 0u);
    EXPECT_EQ(voice_load(100, 52), 7u);
    EXPECT_EQ(bins.bin[0][5], 0.0f);
}

TEST(VoiceProcessor, AnInactiveVoiceOnAListRaisesTheIdleTrap) {
    MCPXAPUState* s = make_state();
    constant_voice(s, 100, 0xFFFF);
    voice_store(100, 84, 0);
    s->set_reg(apu_reg::kTrapEnable, 0x8000);
    ApuMixBins bins = {};
    apu_voice_processor(s, &bins);
    EXPECT_EQ(s->reg(apu_reg::kFectl), 0xFE0u);
    EXPECT_EQ(s->reg(apu_reg::kIrqStatus) & kApuIrqTrap, kApuIrqTrap);
    EXPECT_EQ(s->reg(apu_reg::kLastData), 100u);
    apu_voice_processor(s, &bins);  // FECTL 0xE0: no second trap
    EXPECT_EQ(s->diag.traps.load(), 1u);
}

TEST(VoiceProcessor, ALoopingListStopsAfter256Voices) {
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    constant_voice(s, 100, 100);  // voice 100 is its own next
    ApuMixBins bins = {};
    apu_voice_processor(s, &bins);
    EXPECT_EQ(s->reg(apu_reg::list_current(1)), 100u);
    // 256 visits of 32 frames each, after the priming of 33.
    EXPECT_EQ(voice_load(100, 88) & 0xFFFFFF, (33 + 255 * 32 + 31) % 4096);
}

TEST(VoiceProcessor, AVoiceBeyondTheTablesEndsTheListWalk) {
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    constant_voice(s, 100, 300);
    voice_store(300, 84, kStateActive);
    constant_voice(s, 101, 0xFFFF);
    s->set_reg(apu_reg::list_head(1), 100);
    s->set_reg(apu_reg::list_head(2), 101);
    ApuMixBins bins = {};
    apu_voice_processor(s, &bins);
    apu_voice_processor(s, &bins);
    EXPECT_EQ(s->reg(apu_reg::list_current(1)), 300u);
    EXPECT_EQ(s->diag.bad_voice_walks, 2u);
    EXPECT_GT(voice_load(101, 88) & 0xFFFFFF, 0u);  // the other lists go on
}

TEST(VoiceProcessor, MixBinInputReadsWhatEarlierListsMixed) {
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    constant_voice(s, 100, 0xFFFF);
    voice_store(100, 0, 5 | 5 << 5);  // both slots into bin 5
    // Voice 101 on list 2 reads bin 5 (clearing it) and mixes it into bins 0 and 1 at a tenth.
    voice_store(101, 0, 0x20);
    voice_store(101, 4, 1u << 21 | 1u << 26 | 5u << 16);
    voice_store(101, 96, 0x500F500F);
    voice_store(101, 100, 0xFFFFFFFF);
    voice_store(101, 104, 0xFFFFFFFF);
    voice_store(101, 124, 0xFFFF);
    voice_store(101, 84, kStateActive);
    s->set_reg(apu_reg::list_head(2), 101);
    ApuMixBins bins = {};
    for (int f = 0; f < 2; ++f) {
        bins = {};
        apu_voice_processor(s, &bins);
    }
    EXPECT_EQ(bins.bin[5][10], 0.0f);
    EXPECT_NEAR(bins.bin[0][10], 0.1, 1e-6);  // 0.5 twice, at a tenth
    EXPECT_NEAR(bins.bin[1][10], 0.1, 1e-6);
}

TEST(VoiceProcessor, SilencedSlotFadesToZeroOverOneFrame) {
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    constant_voice(s, 100, 0xFFFF);
    ApuMixBins bins = {};
    for (int f = 0; f < 2; ++f) {
        bins = {};
        apu_voice_processor(s, &bins);
    }
    EXPECT_NEAR(bins.bin[0][31], 0.5, 1e-6);
    voice_store(100, 96, 0x000FFFFF);  // slot 0 to 0xFFF
    bins = {};
    apu_voice_processor(s, &bins);
    for (int j = 0; j < 32; ++j) EXPECT_NEAR(bins.bin[0][j], 0.5 * (1 - (j + 1) / 32.0), 1e-6) << j;
    EXPECT_NEAR(bins.bin[1][31], 0.5, 1e-6);
    bins = {};
    apu_voice_processor(s, &bins);
    EXPECT_EQ(bins.bin[0][0], 0.0f);
}

TEST(VoiceProcessor, HeadroomDividesTheGain) {
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    constant_voice(s, 100, 0xFFFF);
    apu_method(s, 0x204, 2);  // bin 1 headroom 2: a quarter
    ApuMixBins bins = {};
    apu_voice_processor(s, &bins);
    EXPECT_NEAR(bins.bin[0][31], 0.5, 1e-6);
    EXPECT_NEAR(bins.bin[1][31], 0.125, 1e-6);
}

}  // namespace
