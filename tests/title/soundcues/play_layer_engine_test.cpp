// The one play through the landed sound engine, which pins the order of the words at the
// boundary: a set of the engine's tests attached to its bank and stored as a loaded bank's
// object in the play layer's table.
#include <algorithm>
#include <vector>

#include "tests/title/sound/sound_play_fixture.h"
#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/soundcues_names.h"

namespace {
class PlayLayerEngineTest : public SoundSampleTest {
protected:
    void SetUp() override {
        SoundSampleTest::SetUp();
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndInstanceSetLevel, [this] {
            levels.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8)});
            ret();
        }));
    }
    std::vector<std::pair<GuestVa, uint32_t>> levels;  // instance, level bits
};

TEST_F(PlayLayerEngineTest, PlayCueStartsTheEnginesCloneOfTheRequestedSound) {
    cuefix::set_sound_object(kBank);
    cuefix::set_bank(311, set);
    cuefix::set_sound_id(5813, 311, 2);
    const uint32_t level = f32_bits(0.625f);
    const GuestVa inst = call_guest(gva::PlayCue, {5813, snd::kAnySlot, 10, level, snd::kInstDeleteOnStop});
    ASSERT_NE(inst, 0u);
    EXPECT_EQ(load32(inst + snd::kInstIndex), 2u);
    EXPECT_EQ(load32(inst + snd::kInstPriority), 10u);
    EXPECT_NE(load32(inst + snd::kInstFlags) & snd::kInstDeleteOnStop, 0u);
    const std::vector<GuestVa> playing = active();
    EXPECT_NE(std::find(playing.begin(), playing.end(), inst), playing.end()) << "in the bank's active list";
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].first, inst);
    EXPECT_EQ(levels[0].second, level);
}
}  // namespace
