#include <bit>
#include <cstdint>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(TitleGetTickCount, 0x072F4A)

using namespace cuefix;

namespace {

uint32_t f32w(float v) { return std::bit_cast<uint32_t>(v); }

class MenuSoundsTest : public SoundCuesTest {
protected:
    static constexpr GuestVa kExclusiveIds = 0x2B9FFC, kHeldAIds = 0x2BA008, kLoopFactorAt = 0x2312D4;
    static constexpr float kLoopFactor = 0.6f;
    void SetUp() override {
        SoundCuesTest::SetUp();
        sound_ready();
        screen_sounds_ready();
        storef32(kLoopFactorAt, kLoopFactor);
        store16(kExclusiveIds + 2 * 3, 1200);
        store16(kHeldAIds + 2 * 3, 0xFFFF);  // -1, passed on sign-extended
        store16(kHeldAIds + 2 * 4, 1300);
    }
    // The PlayCue calls made: (id, slot, priority, level, flags).
    std::vector<std::array<uint32_t, 5>> cue_plays() const {
        std::vector<std::array<uint32_t, 5>> out;
        for (const Call& c : calls_of(gva::PlayCue)) out.push_back({c.arg[0], c.arg[1], c.arg[2], c.arg[3], c.arg[4]});
        return out;
    }
    using Play = std::array<uint32_t, 5>;
    static Play menu_play(uint32_t id, uint32_t level) { return {id, 0xFFFF, 80, level, 0}; }
};

// A stop flags the held sound to be freed and releases it, and stores 0 whether it held one or
// not; a play with sound off (PlayCue answering 0) leaves 0 to stop.
TEST_F(MenuSoundsTest, StopsReleaseTheHeldSoundAndClearTheWord) {
    struct Case {
        GuestVa stop, word;
    };
    for (const Case c : {Case{gva::StopHeldSoundA, kHeldSoundAWord}, Case{gva::StopExclusiveSound, kHeldSoundAWord},
                         Case{gva::StopHeldSoundB, kHeldSoundBWord}, Case{gva::StopHeldSoundC, kHeldSoundCWord}}) {
        const GuestVa inst = make_instance(7, 0x4);
        store32(c.word, inst);
        calls.clear();
        call_guest_v(c.stop, {});
        EXPECT_EQ(load32(c.word), 0u);
        EXPECT_EQ(load32(inst + snd::kInstFlags), 0x5u);
        EXPECT_EQ(instances[inst].releases, 1u);
        calls.clear();
        call_guest_v(c.stop, {});
        EXPECT_EQ(load32(c.word), 0u);
        EXPECT_EQ(count(gva::SndInstanceRelease), 0u);
    }
    refuse_plays = true;
    calls.clear();
    call_guest_v(gva::PlayHeldSoundC, {});
    EXPECT_EQ(load32(kHeldSoundCWord), 0u);
    call_guest_v(gva::StopHeldSoundC, {});
    EXPECT_EQ(count(gva::SndInstanceRelease), 0u);
}

// The level routines set their word's sound to the level of the setting, and do nothing while the
// word is 0.
TEST_F(MenuSoundsTest, LevelsActOnlyOnAHeldSound) {
    struct Case {
        GuestVa set, word;
    };
    const float setting = 50.0f;  // five steps
    const double level = static_cast<double>(kLevelTop) - static_cast<double>(kLevelPerStep) * 5.0;
    for (const Case c : {Case{gva::SetHeldSoundALevel, kHeldSoundAWord}, Case{gva::SetScreenSoundLevel, kScreenHeldSoundWord},
                         Case{gva::SetHeldSoundBLevel, kHeldSoundBWord}}) {
        store32(c.word, 0);
        calls.clear();
        call_guest_v(c.set, {f32w(setting)});
        EXPECT_EQ(count(gva::SndInstanceSetLevel), 0u);
        const GuestVa inst = make_instance(7);
        store32(c.word, inst);
        call_guest_v(c.set, {f32w(setting)});
        ASSERT_EQ(count(gva::SndInstanceSetLevel), 1u);
        EXPECT_EQ(calls_of(gva::SndInstanceSetLevel)[0].arg[0], inst);
        EXPECT_EQ(calls_of(gva::SndInstanceSetLevel)[0].argf(1), static_cast<float>(level));
    }
}

// The exclusive sound stops held sound A before it plays into it; held sound A's play overwrites
// the word without a stop. Both answer the instance.
TEST_F(MenuSoundsTest, ExclusiveStopsFirstHeldAOverwrites) {
    const GuestVa before = make_instance(7);
    store32(kHeldSoundAWord, before);
    const uint32_t a = call_guest(gva::PlayHeldSoundA, {4, f32w(0.5f)});
    EXPECT_EQ(load32(kHeldSoundAWord), a);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(instances[before].releases, 0u);
    EXPECT_EQ(cue_plays(), std::vector<Play>{menu_play(1300, f32w(0.5f))});

    calls.clear();
    const uint32_t e = call_guest(gva::PlayExclusiveSound, {3, f32w(0.25f)});
    EXPECT_EQ(load32(kHeldSoundAWord), e);
    EXPECT_EQ(instances[a].releases, 1u);
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::SndInstanceRelease, gva::PlayCue}));
    EXPECT_EQ(cue_plays(), std::vector<Play>{menu_play(1200, f32w(0.25f))});

    calls.clear();
    call_guest(gva::PlayHeldSoundA, {3, f32w(0.5f)});
    EXPECT_EQ(cue_plays(), std::vector<Play>{menu_play(0xFFFFFFFFu, f32w(0.5f))}) << "the id sign-extended";
}

// Held sound C plays only into an empty word, at the setting's level times the loop factor.
TEST_F(MenuSoundsTest, HeldSoundCNeverOverlapsItself) {
    const uint32_t level = f32w(static_cast<float>(default_setting_level() * static_cast<double>(kLoopFactor)));
    call_guest_v(gva::PlayHeldSoundC, {});
    call_guest_v(gva::PlayHeldSoundC, {});
    EXPECT_EQ(cue_plays(), std::vector<Play>{menu_play(5263, level)});
    const GuestVa held = load32(kHeldSoundCWord);
    EXPECT_NE(held, 0u);
    call_guest_v(gva::StopHeldSoundC, {});
    call_guest_v(gva::PlayHeldSoundC, {});
    EXPECT_EQ(cue_plays().size(), 2u);
    EXPECT_NE(load32(kHeldSoundCWord), held);
}

// Held sound B restarts at most every 500 ms by an unsigned difference of the tick counts; the
// time kept is the count read again after the play.
TEST_F(MenuSoundsTest, ThrottledSoundStartsAtMostEvery500Ms) {
    struct Step {
        uint32_t now;
        bool starts;
    };
    // The stamp starts at 0; a count that went back gives a large difference, one that wrapped
    // past 2^32 the exact one.
    const Step steps[] = {{0, false},           {499, false}, {500, true},  {999, false}, {1000, true},
                          {10, true},           {0xFFFFFF00u, true}, {0xF3, false}, {0xF4, true}};
    for (const Step& s : steps) {
        calls.clear();
        tick_count = s.now;
        const GuestVa before = load32(kHeldSoundBWord);
        call_guest_v(gva::PlayThrottledSound, {});
        EXPECT_EQ(count(gva::PlayCue), s.starts ? 1u : 0u) << s.now;
        if (!s.starts) {
            EXPECT_EQ(count(gva::TitleGetTickCount), 1u) << s.now;
            continue;
        }
        EXPECT_EQ(cue_plays()[0], menu_play(5260, f32w(1.0f))) << s.now;
        EXPECT_EQ(count(gva::TitleGetTickCount), 2u) << s.now;
        EXPECT_EQ(load32(kThrottleStampWord), s.now);
        if (before != 0) {
            EXPECT_EQ(instances[before].releases, 1u) << s.now;
        }
        EXPECT_EQ(load32(kHeldSoundBWord), calls_of(gva::PlayCue)[0].answer);
    }
}

TEST_F(MenuSoundsTest, MenuLevelAndTheSoundObjectWord) {
    store32(kMenuSoundSetting, 30);  // three steps
    call_guest_v(gva::UpdateMenuSoundLevel, {});
    EXPECT_EQ(loadf32(kMenuSoundLevelWord),
              static_cast<float>(static_cast<double>(kLevelTop) - static_cast<double>(kLevelPerStep) * 7.0));

    call_guest_v(gva::SetSoundObjectWord476, {0xABCD});
    EXPECT_EQ(load32(kSoundObjectRecord + 476), 0xABCDu);
    sound_off();
    calls.clear();
    call_guest_v(gva::SetSoundObjectWord476, {0x1111});
    EXPECT_EQ(count(gva::SndBankSetField476), 0u);
    EXPECT_EQ(load32(kSoundObjectRecord + 476), 0xABCDu);
}

}  // namespace
