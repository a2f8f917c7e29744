#include <cstdint>
#include <set>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/soundcues_names.h"

using namespace cuefix;

namespace {

constexpr float kMenuLevel = 0.625f;

class CueFrameTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        match_ready();
        scene.game_state = 5;
        answer(gva::CrowdAudioFrame, 0);
        answer(gva::MatchEventCues, 0);
        storef32(kMenuSoundLevelWord, kMenuLevel);
        // PlayCue starts the sound id as its own sound number, or refuses the ids of `refused`.
        answer(gva::PlayCue, [this](const Call& c) { return refused.count(c.arg[0]) != 0 ? 0u : make_instance(c.arg[0]); });
    }
    std::set<uint32_t> refused;

    void frame() { call_guest_v(gva::UpdateStateAudio, {}); }
    void freeze(bool on) { store32(kCueFlagsWord, on ? 0x2u : 0u); }
    // A playing slot of the kind on an instance of the sound number, which the slot took with
    // `taken` as its number.
    CueSlot playing(int32_t kind, GuestVa inst, int32_t taken, int32_t tag = -1, float tag_delay = 0.0f) {
        return CueSlot{.state = 2, .instance = inst, .cue = taken, .category = kind, .priority = 40, .sound_word = taken,
                       .tag = tag, .word36 = static_cast<int32_t>(f32_bits(tag_delay))};
    }
    CueSlot queued(int32_t cue, int32_t kind, float delay, float level = 0.0f) {
        return CueSlot{.state = 1, .cue = cue, .category = kind, .delay = delay, .priority = 40, .sound_word = 0, .level = level};
    }
    // The slot as a started cue leaves it: playing its new instance with that instance's number.
    static CueSlot started(CueSlot s, GuestVa inst) {
        s.state = 2;
        s.instance = inst;
        s.sound_word = static_cast<int32_t>(load32(inst + snd::kInstIndex));
        return s;
    }
    static float lowered(float delay) { return static_cast<float>(static_cast<double>(delay) - static_cast<double>(kFrameStep)); }
    std::vector<Call> plays() const { return calls_of(gva::PlayCue); }
    unsigned activity_asks(GuestVa inst) const {
        unsigned n = 0;
        for (const Call& c : calls_of(gva::SndInstanceIsActive)) n += c.arg[0] == inst ? 1 : 0;
        return n;
    }
};

// The crowd step in every frame of the match state; the clocks and then the match cue step only
// while play runs unfrozen, and the cue step not in the shoot-out.
TEST_F(CueFrameTest, TheFrameRunsItsStepsByGameStateSituationFreezeAndPeriod) {
    struct Case {
        uint32_t state, situation;
        bool frozen;
        uint32_t period;
        bool crowd, clocks, cues;
    } cases[] = {
        {7, 3, false, 0, true, true, true},   {7, 3, false, 4, true, true, false}, {7, 3, true, 0, true, false, false},
        {7, 8, false, 0, true, false, false}, {5, 3, false, 0, false, false, false}, {11, 3, false, 2, false, false, false},
    };
    for (const Case& c : cases) {
        scene.game_state = c.state;
        scene.situation = c.situation;
        scene.period = c.period;
        freeze(c.frozen);
        for (unsigned k = 0; k < 15; ++k) storef32(countdown_at(k), 5.0f + static_cast<float>(k));
        for (unsigned k = 0; k < 10; ++k) storef32(elapsed_at(k), 1.0f + static_cast<float>(k));
        bool moved_before_cues = false, still_before_crowd = false;
        answer(gva::CrowdAudioFrame, [&](const Call&) {
            still_before_crowd = loadf32(countdown_at(0)) == 5.0f;
            return 0u;
        });
        answer(gva::MatchEventCues, [&](const Call&) {
            moved_before_cues = loadf32(countdown_at(14)) != 19.0f && loadf32(elapsed_at(9)) != 10.0f;
            return 0u;
        });
        calls.clear();
        frame();
        const std::string what = "state " + std::to_string(c.state) + ", situation " + std::to_string(c.situation) +
                                 (c.frozen ? ", frozen" : "") + ", period " + std::to_string(c.period);
        EXPECT_EQ(count(gva::CrowdAudioFrame), c.crowd ? 1u : 0u) << what;
        EXPECT_EQ(count(gva::MatchEventCues), c.cues ? 1u : 0u) << what;
        EXPECT_TRUE(!c.crowd || still_before_crowd) << what;
        EXPECT_TRUE(!c.cues || moved_before_cues) << what;
        for (unsigned k = 0; k < 15; ++k) {
            const float before = 5.0f + static_cast<float>(k);
            EXPECT_EQ(loadf32(countdown_at(k)), c.clocks ? lowered(before) : before) << what << ", countdown " << k;
        }
        for (unsigned k = 0; k < 10; ++k) {
            const float before = 1.0f + static_cast<float>(k);
            const float raised = static_cast<float>(static_cast<double>(kFrameStep) + before);
            EXPECT_EQ(loadf32(elapsed_at(k)), c.clocks ? raised : before) << what << ", elapsed " << k;
        }
    }
}

// One pass after another: how playing cues end, a follow-up ending the pass, queued cues that
// count down, fall due, wait for their kind or start at their level, and a refused start.
TEST_F(CueFrameTest, TheSlotPassEndsStartsAndHoldsBackCuesFrameByFrame) {
    // Frame 1: the ways a playing cue ends or plays on, and a follow-up that ends the pass.
    const GuestVa a = make_instance(100), b = make_instance(101), c = make_instance(102), d = make_instance(999),
                  e = make_instance(888), f = make_instance(105);
    instances[b].listed = false;
    instances[c].active = false;
    instances[e].active = false;
    instances[f].listed = false;
    write_cue_slot(0, playing(1, a, 100));        // active, its own number: plays on
    write_cue_slot(1, playing(1, b, 101));        // no longer listed: ended
    write_cue_slot(2, playing(1, c, 102));        // stopped with its number: ended
    write_cue_slot(3, playing(1, d, 103));        // active with another number: ended
    write_cue_slot(4, playing(2, e, 104));        // stopped with another number: plays on
    write_cue_slot(5, queued(50, 4, 0.5f));       // counts down
    write_cue_slot(6, playing(5, f, 105, 700));   // ended with a follow-up at once
    write_cue_slot(7, queued(51, 4, 0.3f));       // after the follow-up: not looked at
    frame();
    auto freed = [](CueSlot s) {
        s.state = 0;
        s.instance = 0;
        return s;
    };
    EXPECT_EQ(read_cue_slot(0), playing(1, a, 100));
    EXPECT_EQ(read_cue_slot(1), freed(playing(1, b, 101)));
    EXPECT_EQ(read_cue_slot(2), freed(playing(1, c, 102)));
    EXPECT_EQ(read_cue_slot(3), freed(playing(1, d, 103)));
    EXPECT_EQ(read_cue_slot(4), playing(2, e, 104));
    CueSlot slot5 = queued(50, 4, lowered(0.5f));
    EXPECT_EQ(read_cue_slot(5), slot5);
    ASSERT_EQ(plays().size(), 1u);
    const GuestVa follow_up = plays()[0].answer;
    EXPECT_EQ(read_cue_slot(6).state, 2);
    EXPECT_EQ(read_cue_slot(6).cue, 700);
    EXPECT_EQ(read_cue_slot(6).instance, follow_up);
    EXPECT_EQ(read_cue_slot(7), queued(51, 4, 0.3f));
    EXPECT_EQ(activity_asks(a), 2u);
    EXPECT_EQ(activity_asks(c), 1u);
    EXPECT_EQ(activity_asks(d), 2u);
    EXPECT_EQ(activity_asks(e), 2u);

    // Frame 2: the slots after the follow-up are looked at again.
    frame();
    EXPECT_EQ(read_cue_slot(7), queued(51, 4, lowered(0.3f)));
    EXPECT_EQ(read_cue_slot(5), queued(50, 4, lowered(lowered(0.5f))));

    // Frame 3: cues falling due. A cue waits for a playing cue of its kind and for a queued one
    // whose delay is strictly below its own as the pass has left it; of two equal delays the
    // lower slot starts; kind 6 never waits.
    for (unsigned k = 0; k < 15; ++k) write_cue_slot(k, CueSlot{});
    const GuestVa g = make_instance(300), h = make_instance(301);
    write_cue_slot(0, playing(2, g, 300));
    write_cue_slot(1, queued(61, 2, kFrameStep));          // waits for the playing kind 2
    write_cue_slot(2, queued(62, 7, kFrameStep));          // waits for slot 3's lower delay
    write_cue_slot(3, queued(63, 7, -1.0f));               // starts, at the setting's level
    write_cue_slot(4, queued(64, 4, kFrameStep, 0.5f));    // starts: slot 5 is not yet lowered
    write_cue_slot(5, queued(65, 4, kFrameStep));          // waits for slot 4, now playing
    write_cue_slot(6, playing(6, h, 301));
    write_cue_slot(7, queued(67, 6, kFrameStep));          // kind 6 starts beside kind 6
    write_cue_slot(8, queued(68, 6, kFrameStep, 2.0f));
    write_cue_slot(9, queued(69, 5, 1.0f));                // not due
    calls.clear();
    frame();
    std::vector<uint32_t> started_ids;
    for (const Call& p : plays()) started_ids.push_back(p.arg[0]);
    EXPECT_EQ(started_ids, (std::vector<uint32_t>{63, 64, 67, 68}));
    for (const Call& p : plays()) {
        EXPECT_EQ(p.arg[1], 0xFFFFu);
        EXPECT_EQ(p.arg[2], 10u);
        EXPECT_EQ(p.arg[4], 1u);
    }
    EXPECT_EQ(plays()[0].argf(3), static_cast<float>(default_setting_level()));
    EXPECT_EQ(plays()[1].argf(3), static_cast<float>(default_setting_level() * 0.5));
    EXPECT_EQ(plays()[3].argf(3), static_cast<float>(default_setting_level() * 2.0));
    EXPECT_EQ(read_cue_slot(1), queued(61, 2, lowered(kFrameStep)));
    EXPECT_EQ(read_cue_slot(2), queued(62, 7, lowered(kFrameStep)));
    EXPECT_EQ(read_cue_slot(3), started(queued(63, 7, lowered(-1.0f)), plays()[0].answer));
    EXPECT_EQ(read_cue_slot(4), started(queued(64, 4, lowered(kFrameStep), 0.5f), plays()[1].answer));
    EXPECT_EQ(read_cue_slot(5), queued(65, 4, lowered(kFrameStep)));
    EXPECT_EQ(read_cue_slot(7).state, 2);
    EXPECT_EQ(read_cue_slot(9), queued(69, 5, lowered(1.0f)));

    // Frame 4: kind 3 at the menu sound level, with a level term at (term + level) / 2.0; a start
    // PlayCue refuses frees its slot.
    for (unsigned k = 0; k < 15; ++k) write_cue_slot(k, CueSlot{});
    refused = {81};
    write_cue_slot(0, queued(81, 3, kFrameStep));
    write_cue_slot(1, queued(82, 3, kFrameStep));
    write_cue_slot(3, queued(83, 9, 0.0f));
    calls.clear();
    frame();
    ASSERT_EQ(plays().size(), 3u);
    EXPECT_EQ(plays()[0].argf(3), kMenuLevel);
    EXPECT_EQ(plays()[1].argf(3), kMenuLevel);
    EXPECT_EQ(read_cue_slot(0), freed(queued(81, 3, lowered(kFrameStep))));
    EXPECT_EQ(read_cue_slot(1).state, 2);
    for (unsigned k = 0; k < 15; ++k) write_cue_slot(k, CueSlot{});
    write_cue_slot(2, queued(84, 3, kFrameStep, 0.5f));
    calls.clear();
    frame();
    ASSERT_EQ(plays().size(), 1u);
    EXPECT_EQ(plays()[0].argf(3), static_cast<float>((0.5 + static_cast<double>(kMenuLevel)) / 2.0));

    // Frame 5: frozen, a queued cue neither counts down nor starts, a playing one still ends.
    for (unsigned k = 0; k < 15; ++k) write_cue_slot(k, CueSlot{});
    const GuestVa i = make_instance(400);
    instances[i].listed = false;
    write_cue_slot(0, queued(91, 4, 0.0f));
    write_cue_slot(1, playing(1, i, 400));
    freeze(true);
    calls.clear();
    frame();
    EXPECT_EQ(read_cue_slot(0), queued(91, 4, 0.0f));
    EXPECT_EQ(read_cue_slot(1).state, 0);
    EXPECT_EQ(count(gva::PlayCue), 0u);
}

// A follow-up due at once plays in its slot at the menu sound level with priority 50; a later one
// is queued as a cue of the kind (the slot left free); frozen, the one at once still plays and the
// later one waits.
TEST_F(CueFrameTest, AFollowUpPlaysInItsSlotOrIsQueuedByItsDelay) {
    const CueSlot ended{.state = 0, .cue = 10, .category = 5, .delay = 0.7f, .priority = 30, .sound_word = 55, .tag = 700,
                        .word36 = static_cast<int32_t>(f32_bits(0.0f)), .level = 0.25f};
    for (const float delay : {0.0f, -1.0f}) {
        CueSlot s = ended;
        s.word36 = static_cast<int32_t>(f32_bits(delay));
        write_cue_slot(3, s);
        calls.clear();
        call_guest_v(gva::StartFollowUpCue, {cue_slot_address(3)});
        ASSERT_EQ(plays().size(), 1u);
        EXPECT_EQ(plays()[0].arg[0], 700u);
        EXPECT_EQ(plays()[0].arg[1], 0xFFFFu);
        EXPECT_EQ(plays()[0].arg[2], 50u);
        EXPECT_EQ(plays()[0].argf(3), kMenuLevel);
        EXPECT_EQ(plays()[0].arg[4], 1u);
        CueSlot want = s;
        want.cue = 700;
        want.delay = 0.0f;
        want.priority = 50;
        want.tag = -1;
        EXPECT_EQ(read_cue_slot(3), started(want, plays()[0].answer)) << delay;
    }
    refused = {700};
    write_cue_slot(3, ended);
    call_guest_v(gva::StartFollowUpCue, {cue_slot_address(3)});
    EXPECT_EQ(read_cue_slot(3).state, 0);
    EXPECT_EQ(read_cue_slot(3).instance, 0u);
    refused.clear();

    // Later: queued through the real queue, which takes the lowest free slot.
    watch(gva::QueueCueRequest);
    CueSlot later = ended;
    later.word36 = static_cast<int32_t>(f32_bits(1.5f));
    write_cue_slot(3, later);
    calls.clear();
    call_guest_v(gva::StartFollowUpCue, {cue_slot_address(3)});
    ASSERT_EQ(count(gva::QueueCueRequest), 1u);
    const Call q = calls_of(gva::QueueCueRequest)[0];
    EXPECT_EQ((std::vector<uint32_t>(q.arg.begin(), q.arg.begin() + 7)),
              (std::vector<uint32_t>{700, 5, f32_bits(1.5f), 99, 0xFFFFFFFFu, 0, 0}));
    EXPECT_EQ(count(gva::PlayCue), 0u);
    EXPECT_EQ(read_cue_slot(3), later);
    EXPECT_EQ(read_cue_slot(0).state, 1);
    EXPECT_EQ(read_cue_slot(0).cue, 700);
    EXPECT_EQ(read_cue_slot(0).delay, 1.5f);

    // Frozen, in the pass.
    for (unsigned k = 0; k < 15; ++k) write_cue_slot(k, CueSlot{});
    const GuestVa first = make_instance(1), second = make_instance(2);
    instances[first].listed = instances[second].listed = false;
    write_cue_slot(0, playing(5, first, 1, 800, 0.0f));
    write_cue_slot(1, playing(5, second, 2, 801, 1.0f));
    freeze(true);
    calls.clear();
    frame();  // slot 0's follow-up plays at once
    EXPECT_EQ(read_cue_slot(0).state, 2);
    EXPECT_EQ(read_cue_slot(0).cue, 800);
    frame();  // slot 1's is queued, in slot 1 again
    EXPECT_EQ(read_cue_slot(1).state, 1);
    EXPECT_EQ(read_cue_slot(1).cue, 801);
    frame();  // and waits
    EXPECT_EQ(read_cue_slot(1).state, 1);
    EXPECT_EQ(read_cue_slot(1).delay, 1.0f);
    EXPECT_EQ(count(gva::PlayCue), 1u);
}

}  // namespace
