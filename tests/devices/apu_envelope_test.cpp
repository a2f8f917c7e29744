// The envelope step as a table of states: the value it gives and the state, counter and level
// it leaves behind.
#include <gtest/gtest.h>

#include <cmath>

#include "host/devices/apu_voice.h"
#include "tests/devices/apu_fixture.h"

using namespace apu_test;
using namespace apu_voice;

namespace {

// A single voice record serves every test here, because make_state empties the records before each
// one.
constexpr uint32_t kV = 100;

struct EnvCase {
    const char* name;
    bool amplitude;
    uint32_t state, counter;
    uint32_t times, times2, release;
    float value;
    uint32_t state_after, counter_after;
    int level_after;  // -1: not checked
};
// googletest finds this by overload and prints the row's name in place of its raw bytes.
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

// Times count in units of 16 steps: attack time 2 lasts 2 * 16 = 32 steps, so counter 8 gives 8 /
// 32 = 0.25 and level 63 (0.25 * 255 = 63.75, cut down). In times2 the decay time starts at bit 0,
// the hold time at bit 12 and the sustain level at bit 24, so 3u << 12 loads counter 48 on
// entering hold. Attack counts up; delay, decay and release count down. Release 3 lasts 48 steps,
// so counter 24 is halfway.
const EnvCase kEnvelopes[] = {
    {"off is full", true, 0, 9, 0, 0, 0, 1.0f, 0, 0, 255},
    {"delay counts down", true, 1, 5, 0, 0, 0, 0.0f, 1, 4, 0},
    {"delay ends into attack", true, 1, 0, 0, 0, 0, 0.0f, 2, 0, 0},
    {"attack ramps", true, 2, 8, 2, 0, 0, 8.0f / 32, 2, 9, 63},
    {"attack 0 is full at once and moves to hold", true, 2, 0, 0, 3u << 12, 0, 1.0f, 3, 48, 255},
    {"attack reaches its time", true, 2, 32, 2, 1u << 12, 0, 1.0f, 3, 16, 255},
    {"hold ends into decay", true, 3, 0, 0, 5, 0, 1.0f, 4, 80, 255},
    {"decay with sustain 255 goes to sustain at once", true, 4, 64, 0, 255u << 24 | 4, 0, 1.0f, 5, 64, -1},
    {"decay falls", true, 4, 63, 0, 100u << 24 | 4, 0, static_cast<float>(std::pow(0.999888, 1024.0)), 4, 62, 227},
    {"sustain holds its level", true, 5, 7, 0, 200u << 24, 0, 200.0f / 255, 5, 0, 200},
    {"release with 0 ends", true, 6, 10, 0, 0, 0, 0.0f, 7, 10, -1},
    {"release falls from the level", true, 6, 24, 0, 0, 3, static_cast<float>(std::exp(-6.91 * 0.5)), 6, 23, -1},
    {"pitch envelope state 7 does nothing", false, 7, 3, 0, 0, 0, 0.0f, 7, 3, -1},
    {"pitch attack", false, 2, 4, 1, 0, 0, 4.0f / 16, 2, 5, -1},
};

class Envelope : public ::testing::TestWithParam<EnvCase> {};

TEST_P(Envelope, StepsAsTheTableSays) {
    const EnvCase& c = GetParam();
    MCPXAPUState* s = make_state();
    const ApuEnvelope& e = c.amplitude ? kApuAmpEnvelope : kApuPitchEnvelope;
    voice_store(kV, 84, kStateActive | c.state << e.state_shift);
    voice_store(kV, 52, c.counter << e.counter_shift);
    voice_store(kV, e.times, c.times);
    voice_store(kV, e.times2, c.times2);
    voice_store(kV, e.release, c.release);
    // Full level beforehand: the release rows fall from it, and a row expecting another level,
    // such as 200 in sustain, passes only if the step wrote it.
    voice_store(kV, e.level_offset, 255u << 24);
    EXPECT_NEAR(apu_envelope_step(s, kV, e), c.value, 2e-6);
    EXPECT_EQ((voice_load(kV, 84) >> e.state_shift) & 0xF, c.state_after);
    EXPECT_EQ((voice_load(kV, 52) >> e.counter_shift) & 0xFFFF, c.counter_after);
    if (c.level_after >= 0) {
        EXPECT_EQ(static_cast<int>(voice_load(kV, e.level_offset) >> 24), c.level_after);
    }
}
INSTANTIATE_TEST_SUITE_P(States, Envelope, ::testing::ValuesIn(kEnvelopes));

TEST(EnvelopeEnd, StateSevenSwitchesTheVoiceOff) {
    MCPXAPUState* s = make_state();
    voice_store(kV, 84, kStateActive | 7u << 28);
    EXPECT_EQ(apu_envelope_step(s, kV, kApuAmpEnvelope), 0.0f);
    EXPECT_EQ(voice_load(kV, 84) & kStateActive, 0u);
    // A voice's notifiers take 64 bytes. make_state cleared them, so a 1 here was written by this
    // step.
    EXPECT_EQ(load8(kNotifierBase + kV * 64 + 32 + 15), 1);
}

TEST(EnvelopeEnd, UnknownStatesAreLogged) {
    MCPXAPUState* s = make_state();
    voice_store(kV, 84, kStateActive | 9u << 28);
    LogText capture;
    EXPECT_EQ(apu_envelope_step(s, kV, kApuAmpEnvelope), 0.0f);
    EXPECT_NE(capture.text().find("WARN  [apu] Unknown envelope state 0x9\n"), std::string::npos) << capture.text();
}

}  // namespace
