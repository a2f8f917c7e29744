// Volume, pan and pitch in the library's units, under both precision controls where the
// routines compute in floating point; the title constants are fixture data.
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/title/sound/stream_fixture.h"
#include "title/common/common_names.h"
#include "title/console/audio/audio_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

// Puts the gain and pan constants into guest memory and opens a mono and a stereo wave. With them
// the linear curve is gain * 10000 - 10000 and the logarithmic one log10(gain) * 2000, so a gain
// of 0.5 gives -5000 on the first and -602 on the second.
class LevelTest : public StreamTest {
protected:
    void SetUp() override {
        // The base SetUp has to come first, because it makes the bank that the voice below is
        // created in.
        StreamTest::SetUp();
        storef32(kLevelFloor, 0.0f);
        storef32(kLevelCeiling, 1.0f);
        storef32(kLevelSlope, 10000.0f);
        storef32(kLevelOffset, -10000.0f);
        storef64(kLevelLogFactor, 2000.0);
        storef32(kPanLeft, -1.0f);
        storef32(kSurroundSlope, 5000.0f);
        storef32(kSurroundOffset, -5000.0f);
        WaveSpec w;
        w.data_bytes = 1000;
        w.rate = 44100;
        add_wave("d:\\snd\\mono.wav", w);
        w.channels = 2;
        add_wave("d:\\snd\\stereo.wav", w);
        voice = buffer_voice(bank, "mono");
    }
    static uint32_t bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
    // The gain travels as its raw 32-bit pattern because guest arguments are words; the result
    // comes back in a word and is read as signed.
    int32_t volume(float gain, int32_t curve) {
        return static_cast<int32_t>(call_guest(gva::SndGainToVolume, {bits(gain), static_cast<uint32_t>(curve)}));
    }
    // One x87 step: the double result, rounded to single under single precision.
    static double step(double v, bool single) { return single ? static_cast<double>(static_cast<float>(v)) : v; }
    GuestVa voice = 0;
};

TEST_F(LevelTest, VolumeOnBothCurves) {
    // 0x027F selects double precision on the x87 and 0x007F single, so the expected values below
    // are rounded to single after each operation only in the second pass.
    for (uint16_t control : {uint16_t{0x027F}, uint16_t{0x007F}}) {
        const bool single = control == 0x007F;
        SCOPED_TRACE(control);
        cpu.x87_control = control;
        for (int32_t curve : {0, 1}) {
            EXPECT_EQ(volume(0.0f, curve), -10000);
            EXPECT_EQ(volume(-1.0f, curve), -10000);
            EXPECT_EQ(volume(1.0f, curve), 0);
            EXPECT_EQ(volume(2.0f, curve), 0);
            EXPECT_EQ(volume(std::numeric_limits<float>::quiet_NaN(), curve), -10000);
        }
        // The precision shows in the result: 0.001f is slightly above 0.001, so its log term is
        // about -5999.99996, which truncates to -5999 in double, while single rounds it to -6000
        // first.
        for (float g : {0.5f, 0.1f, 0.3f, 0.001f, 1e-6f}) {
            const double log_term = step(std::log10(static_cast<double>(g)) * 2000.0, single);
            EXPECT_EQ(volume(g, 1), std::max(-10000, static_cast<int32_t>(std::trunc(log_term)))) << g;
            // Subtract, multiply, divide and offset are rounded one at a time; merging two of them
            // could move a value across a whole number and change the truncated result.
            const double linear = step(step(step(step(g - 0.0, single) * 10000.0, single) / 1.0, single) - 10000.0, single);
            EXPECT_EQ(volume(g, 0), static_cast<int32_t>(std::trunc(linear))) << g;
            EXPECT_EQ(volume(g, 7), volume(g, 0));  // any curve but 1 is linear
        }
    }
    storef32(kLevelSlope, 5000.0f);  // read at every use
    EXPECT_EQ(volume(0.5f, 0), -7500);
    storef64(kLevelLogFactor, 1000.0);
    EXPECT_EQ(volume(0.5f, 1), -301);
}

TEST_F(LevelTest, SetVolumeUsesTheBanksCurve) {
    store32(bank + kBankCurve, 1);
    EXPECT_EQ(call_guest(gva::SndVoiceSetVolume, {voice, bits(0.5f)}), 0u);
    store32(bank + kBankCurve, 0);
    call_guest(gva::SndVoiceSetVolume, {voice, bits(0.5f)});
    EXPECT_EQ(buf(voice).volumes, (std::vector<int32_t>{-602, -5000}));
}

TEST_F(LevelTest, PanSendsSixBinsInOrder) {
    const int32_t S = -10000;
    struct Case {
        float pan;
        bool surround;
        std::vector<int32_t> bins;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In these cases bins 4 and 5 rise above -10000 only with the surround flag and a pan of at
    // least 1 to either side: 1.5 is 0.5 past the edge, and 0.5 * 5000 - 5000 = -2500. A NaN pan
    // leaves all six bins at -10000.
    const Case cases[] = {
        {0.0f, false, {S, S, 0, S, S, S}},        {-1.0f, false, {0, S, S, S, S, S}},
        {-1.0f, true, {0, S, S, S, -5000, S}},    {-1.5f, true, {0, S, S, S, -2500, S}},
        {1.0f, false, {S, 0, S, S, S, S}},        {1.5f, true, {S, 0, S, S, S, -2500}},
        {-0.5f, true, {S, -5000, S, S, S, S}},    {0.25f, false, {-7500, S, S, S, S, S}},
        {nan, true, {S, S, S, S, S, S}},
    };
    for (uint16_t control : {uint16_t{0x027F}, uint16_t{0x007F}}) {
        cpu.x87_control = control;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pan);
            store32(bank + kBankAudioFlags, c.surround ? kAudioSurround : 0);
            buf(voice).bin_volumes.clear();
            EXPECT_EQ(call_guest(gva::SndVoiceSetPan, {voice, bits(c.pan)}), 0u);
            ASSERT_EQ(buf(voice).bin_volumes.size(), 1u);
            std::vector<std::pair<uint32_t, int32_t>> want;
            for (uint32_t k = 0; k < 6; ++k) want.emplace_back(k, c.bins[k]);
            EXPECT_EQ(buf(voice).bin_volumes[0], want);
        }
    }
    const GuestVa stereo = buffer_voice(bank, "stereo");
    EXPECT_EQ(call_guest(gva::SndVoiceSetPan, {stereo, bits(0.5f)}), 0u);
    EXPECT_TRUE(buf(stereo).bin_volumes.empty());
}

TEST_F(LevelTest, RefusedBinVolumesOnlyReachTheDebugPrint) {
    ScopedFake refuse(gva::SndLibSetMixBinVolumes, [] {
        answer_eax(0x80004005u);
        ret(8);
    });
    marks.clear();
    // The refusal code is not handed on: SndVoiceSetPan still answers 0, and the one mark left is
    // the call to EmptyStub.
    EXPECT_EQ(call_guest(gva::SndVoiceSetPan, {voice, bits(0.0f)}), 0u);
    EXPECT_EQ(marks, std::vector<GuestVa>{gva::EmptyStub});
}

TEST_F(LevelTest, PitchIsHeldInTheLibrarysRange) {
    // The result is 44100 Hz times the ratio, clamped: 10 would ask for 441000 and gets 191983,
    // while 0 and -2 both end at 188.
    for (float ratio : {0.0f, 10.0f, 1.0f, -2.0f, 0.5f}) call_guest(gva::SndVoiceSetPitch, {voice, bits(ratio)});
    EXPECT_EQ(buf(voice).frequencies, (std::vector<uint32_t>{188, 191983, 44100, 188, 22050}));
}
