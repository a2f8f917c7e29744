// Sound: the tone the scene played through the console sound library reaches the host's audio
// output (the WAV dump beside SDL's dummy driver) as one second of 1 kHz on both sides, within
// 1 Hz and 1 dB of the sine's level lowered by the buffer's volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/integration/first_light_fixture.h"
#include "tests/support/wav_file.h"
#include "tests/title/console/audio/audio_fixture.h"

using namespace sound_rig;

TEST(FirstLightSound, TheTonePlaysForASecondAtItsFrequencyAndLevel) {
    const TempFolder folder = first_light_temp_folder();
    const std::string& dir = folder.path();
    const ChildResult r = first_light_boot(dir, FirstLightScene::kTone);
    ASSERT_TRUE(r.exited(0)) << r.output;
    ASSERT_EQ(first_light_values(r.output, "play"), std::vector<std::vector<double>>{{0}}) << r.output;
    const std::vector<int16_t> w = wav_file_frames(dir + "/dump.wav");
    const size_t start = onset(w, 0);
    ASSERT_LT(start + 48000, w.size() / 2) << "the dump ends before a second of tone";
    size_t end = start;
    for (size_t i = start; 2 * i + 1 < w.size(); ++i)
        if (std::abs(w[2 * i]) > 327) end = i;
    EXPECT_NEAR(double(end - start) / 48000.0, 1.0, 0.01) << "the tone's length in seconds";

    // The buffer's volume lowers the sine, the speaker bins' headroom an eighth more.
    const double level = kToneAmplitude * std::pow(10.0, kToneVolume / 2000.0) * kSpeakerBinGain;
    for (int side = 0; side < 2; ++side) {
        EXPECT_NEAR(frequency(w, side, start + 2400, 43200), 1000.0, 1.0) << side;
        const double heard = amplitude(w, side, start + 2400, 43200);
        EXPECT_NEAR(20 * std::log10(heard / level), 0.0, 1.0) << "side " << side << ": " << heard << " for " << level;
    }
}
