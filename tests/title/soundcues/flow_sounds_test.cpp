/*
 * Checks the sounds tied to the flow of a match: signal and attempt lines, shoot-out lines, the
 * reload of the sound banks, and the pause and resume of playing cues. A test prepares guest words
 * or cue slots, sets the answers of the called routines, runs the guest routine and compares the
 * recorded requests, the call order or the slots. Answers, memory and the sound switch keep their
 * state when calls is cleared, so the order of the steps inside a test matters.
 */
#include <bit>
#include <cstdint>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(PreloadSoundBanks, 0x071A42)

using namespace cuefix;

namespace {

uint32_t f32w(float v) { return std::bit_cast<uint32_t>(v); }

class FlowSoundsTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        sound_ready();
        screen_sounds_ready();
    }
};

TEST_F(FlowSoundsTest, SignalAndAttemptLines) {
    const uint32_t instance = call_guest(gva::PlaySignalCue, {});
    ASSERT_EQ(count(gva::PlaySfx), 1u);
    const Call signal = calls_of(gva::PlaySfx)[0];
    EXPECT_EQ(std::vector<uint32_t>(signal.arg.begin(), signal.arg.begin() + 4), (std::vector<uint32_t>{5212, 0xFFFF, 12, 1}));
    EXPECT_EQ(instance, signal.answer);

    calls.clear();
    // This answer outlives calls.clear(), so the run with argument 0 returns 0x61 as well: its
    // result is the answer of the second pick.
    answer(gva::PickRandomCue, 0x61);
    EXPECT_EQ(call_guest(gva::CueAttemptResult, {1}), 0x61u);
    EXPECT_EQ(requests(), (std::vector<CueRequest>{{gva::PickRandomCue, 0x257C7C, 0.05f, 85}}));
    EXPECT_EQ(calls_of(gva::PickRandomCue)[0].arg[1], 0x3D4CCCCDu);

    calls.clear();
    EXPECT_EQ(call_guest(gva::CueAttemptResult, {0}), 0x61u);
    EXPECT_EQ(requests(), (std::vector<CueRequest>{{gva::PickRandomCueWithLevel, 0x252478, 0.0f, 75},
                                                   {gva::PickRandomCue, 0x255594, 0.04f, 80}}));
    // The compared request does not carry the level factor, so its word, the bits of 1.02f, is
    // checked on the call itself.
    EXPECT_EQ(calls_of(gva::PickRandomCueWithLevel)[0].arg[3], 0x3F828F5Cu);
    EXPECT_EQ(calls_of(gva::PickRandomCue)[0].arg[1], 0x3D23D70Au);
}

// Before a kick: a line for the side when it trails (0x254B2C) or leads (0x254B68) by at least
// the margin, 5 - attempts but at least 1; nothing while a category-3 cue is busy.
TEST_F(FlowSoundsTest, ShootoutKickLineByTalliesAndMargin) {
    struct Case {
        const char* what;
        int32_t tally0, tally1;
        uint32_t attempts, side, idle;
        GuestVa line;  // 0: none
    };
    // After 4 attempts the margin is 5 - 4 = 1, so 1 against 3 is far enough behind for a line.
    // After 3 it is 2, so 2-1 gives nothing and 3-1 does. After 9 the difference would be -4 and
    // is raised to 1.
    const Case cases[] = {
        {"side 0 with 1 against 3 after 4", 1, 3, 4, 0, 1, 0x254B2C},
        {"side 1 with 3 against 1 after 4", 1, 3, 4, 1, 1, 0x254B68},
        {"side 7 counts as side 1", 1, 3, 4, 7, 1, 0x254B68},
        {"side 0 with 3 against 1", 3, 1, 4, 0, 1, 0x254B68},
        {"equal tallies", 2, 2, 4, 0, 1, 0},
        {"one ahead after 3: margin 2", 2, 1, 3, 0, 1, 0},
        {"two ahead after 3", 3, 1, 3, 0, 1, 0x254B68},
        {"after 9 the margin stays 1", 5, 4, 9, 0, 1, 0x254B68},
        {"attempts 0: margin 5, four short", 4, 0, 0, 1, 1, 0},
        {"attempts 0: margin 5, five short", 5, 0, 0, 1, 1, 0x254B2C},
        {"a busy category-3 cue", 1, 3, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        calls.clear();
        store32(kTally0Word, static_cast<uint32_t>(c.tally0));
        store32(kTally1Word, static_cast<uint32_t>(c.tally1));
        answer(gva::IsCueCategoryIdle, c.idle);
        call_guest_v(gva::PlayShootoutKickCue, {c.attempts, c.side});
        // The category is asked about exactly once, even where the tallies give no line.
        ASSERT_EQ(count(gva::IsCueCategoryIdle), 1u) << c.what;
        EXPECT_EQ(calls_of(gva::IsCueCategoryIdle)[0].arg[0], 3u) << c.what;
        std::vector<CueRequest> expected;
        if (c.line != 0) expected.push_back({gva::PickRandomCue, c.line, 0.0f, 50});
        EXPECT_EQ(requests(), expected) << c.what;
    }
}

// Every sound stopped when sound is on, every bank released and loaded again; the load's answer.
TEST_F(FlowSoundsTest, ReloadAllSoundBanks) {
    answer(gva::SoundBankUnloadAll, 1);
    answer(gva::PreloadSoundBanks, 0x123);
    // The round with sound on has to come first, because sound_off() is not undone inside the
    // loop.
    for (const bool on : {true, false}) {
        calls.clear();
        if (!on) sound_off();
        EXPECT_EQ(call_guest(gva::ReloadAllSoundBanks, {}), 0x123u) << on;
        std::vector<GuestVa> expected{gva::SoundBankUnloadAll, gva::PreloadSoundBanks};
        // The stop is expected ahead of the unload, so that no sound is still playing when its
        // bank goes.
        if (on) expected.insert(expected.begin(), gva::SndBankStopAll);
        EXPECT_EQ(order(), expected) << on;
        if (on) {
            EXPECT_EQ(calls_of(gva::SndBankStopAll)[0].arg[0], kSoundObjectRecord);
        }
    }
}

// The playing slots' sounds are held and resumed; a slot whose sound ended or whose instance now
// plays another sound is freed instead; the sound object's factor 0 and 1.0 only with sound on.
TEST_F(FlowSoundsTest, PauseAndResumeThePlayingCues) {
    const GuestVa playing = make_instance(40), ended = make_instance(41), reused = make_instance(42),
                  queued = make_instance(43), stopped = make_instance(44);
    write_cue_slot(2, CueSlot{.state = 2, .instance = playing, .cue = 1, .sound_word = 40});
    write_cue_slot(5, CueSlot{.state = 2, .instance = ended, .cue = 2, .sound_word = 41});
    // The instance plays sound 42 but the slot remembers 99; this mismatch is how a reused
    // instance is recognised.
    write_cue_slot(9, CueSlot{.state = 2, .instance = reused, .cue = 3, .sound_word = 99});
    // States 1 and 3 are there to show that neither pause nor resume touches them.
    write_cue_slot(11, CueSlot{.state = 1, .instance = queued, .cue = 4, .sound_word = 43});
    write_cue_slot(14, CueSlot{.state = 3, .instance = stopped, .cue = 5, .sound_word = 44});
    for (const bool on : {true, false}) {
        if (!on) sound_off();
        calls.clear();
        // A mark that must survive when sound is off and be replaced by 0 when it is on.
        store32(kSoundObjectRecord + 476, 0x12345678);
        call_guest_v(gva::PauseCueSounds, {});
        std::vector<uint32_t> paused;
        for (const Call& c : calls_of(gva::SndInstancePause)) paused.push_back(c.arg[0]);
        // Pausing does not compare the sound word, so the reused instance is held as well. The
        // same list in the second round shows that the slots keep their state.
        EXPECT_EQ(paused, (std::vector<uint32_t>{playing, ended, reused})) << on;
        EXPECT_EQ(count(gva::SndBankSetField476), on ? 1u : 0u);
        EXPECT_EQ(load32(kSoundObjectRecord + 476), on ? 0u : 0x12345678u);
    }
    sound_on();
    // Ended only after the pause, so it is the resume that has to notice it.
    instances[ended].active = false;
    calls.clear();
    call_guest_v(gva::ResumeCueSounds, {});
    std::vector<uint32_t> resumed;
    for (const Call& c : calls_of(gva::SndInstanceResume)) resumed.push_back(c.arg[0]);
    EXPECT_EQ(resumed, std::vector<uint32_t>{playing});
    EXPECT_EQ(read_cue_slot(2).state, 2);
    for (const unsigned k : {5u, 9u}) {
        EXPECT_EQ(read_cue_slot(k).state, 0) << k;
        EXPECT_EQ(read_cue_slot(k).instance, 0u) << k;
        EXPECT_EQ(read_cue_slot(k).cue, k == 5 ? 2 : 3) << "only the state and instance words go";
    }
    EXPECT_EQ(read_cue_slot(11).instance, queued);
    EXPECT_EQ(read_cue_slot(14).instance, stopped);
    EXPECT_EQ(load32(kSoundObjectRecord + 476), f32w(1.0f));
    sound_off();
    calls.clear();
    call_guest_v(gva::ResumeCueSounds, {});
    EXPECT_EQ(count(gva::SndBankSetField476), 0u);
    // The first resume freed slots 5 and 9, which leaves slot 2 alone. It is resumed even with
    // sound off.
    EXPECT_EQ(count(gva::SndInstanceResume), 1u);
}

}  // namespace
