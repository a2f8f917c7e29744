/*
 * Checks UpdateMatchAudioCues, which is called with an event code, does its upkeep and then runs
 * the body that its table holds for the code. The tests write a permuted table, set scores, teams,
 * stage and chances, drive one code and compare the cue requests, the sounds started and the words
 * left behind. The driver keeps state between calls, such as the highest code so far, the cue
 * flags and the held instances, so rows put back what they depend on before they drive.
 * CompareTeamStrength, GetCompetitionStage and SilenceCategory2Cue are also called by themselves.
 */
#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(GetFlowWordM, 0x0E9CBE)
GUEST_EXTERN(RandomChance256, 0x0CA820)
GUEST_EXTERN(IsSetupEffectSetListed, 0x16296F)
GUEST_EXTERN(TeamGetStat0, 0x15AFCD)
GUEST_EXTERN(ResetTimedSlots, 0x0E447A)

using namespace cuefix;

namespace {

// Passed as a code it is -1; as a request's tag it means that no second cue follows.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The driver's table, permuted: body k at code kCodes[k] (the opening keeps code 0).
constexpr std::array<uint32_t, 13> kCodes = {0, 5, 10, 2, 7, 12, 4, 9, 1, 6, 11, 3, 8};

// Prepares the driver with the permuted table, in which body k has code 5k mod 13: body 3 is at 15
// - 13 = 2 and body 12 at 8. A dispatch that took the code for the body would run the wrong one.
// Expected requests are built with pick and queue, in the form that requests() returns.
class MatchDriverTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        cue_driver_ready();
        write_driver_table(kCodes);
        // The watched functions are recorded and still do their work; the upkeep test sees the
        // level set by SilenceCategory2Cue right after the call to it.
        watch(gva::ClearCueTimers);
        watch(gva::SilenceCategory2Cue);
        watch(gva::CompareTeamStrength);
        watch(gva::GetCompetitionStage);
        watch(gva::ResetCueFlags);
        // Each word carries its team in the low digits and a number for the word in the high ones,
        // so a request shows where it came from: 0x2001 is word 0x04 of team 1 and 0x6C004 is word
        // 0x6C of team 4.
        for (uint32_t t = 0; t < 70; ++t) {
            set_team_cue_word(t, 0x00, 0x1000 + t);
            set_team_cue_word(t, 0x04, 0x2000 + t);
            set_team_cue_word(t, 0x08, 0x3000 + t);
            set_team_cue_word(t, 0x20, 0x4000 + t);
            set_team_cue_word(t, 0x24, 0x5000 + t);
            for (const uint32_t w : {0x68u, 0x6Cu, 0x70u, 0x74u}) set_team_cue_word(t, w, (w << 12) + t);
        }
        // The highest code starts above 0, so the opening has to bring it down itself.
        store32(kHighestEventWord, 2);
    }
    void drive(uint32_t code) {
        calls.clear();
        call_guest_v(gva::UpdateMatchAudioCues, {code});
    }
    // Runs body k of the table.
    void body(unsigned k) { drive(kCodes[k]); }
    std::vector<uint32_t> chances_asked() const {
        std::vector<uint32_t> out;
        for (const Call& c : calls_of(gva::RandomChance256)) out.push_back(c.arg[0]);
        return out;
    }
    // The calls after the upkeep (which ends with ResetTimedSlots).
    std::vector<GuestVa> after_upkeep() const {
        // ResetTimedSlots closes the upkeep, so it serves as the mark between the upkeep and the
        // body. The list is empty when the body makes no recorded call.
        const std::vector<GuestVa> all = order();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == gva::ResetTimedSlots) return {all.begin() + static_cast<long>(i) + 1, all.end()};
        return {};
    }
    static CueRequest pick(GuestVa list, float delay, uint32_t priority) { return {gva::PickRandomCue, list, delay, priority}; }
    static CueRequest queue(uint32_t cue, float delay, uint32_t priority, uint32_t tag, float word36 = 0.0f) {
        return {gva::QueueCueRequest, cue, delay, priority, tag, word36, 3};
    }
    // The level the crowd's setting gives, times the ambience factor, as stored.
    static float ambience_level() {
        // Multiplied in double and narrowed once at the end. The tests compare for exact equality,
        // so rounding at another point could make them fail.
        return static_cast<float>(default_setting_level() * static_cast<double>(cue_constant(kAmbienceFactorAt)));
    }
    static float roar_level() {
        // The setting is cut to whole steps by integer division. Ten steps give kLevelTop, and
        // each step fewer takes off one kLevelPerStep.
        const int32_t steps = kRoarSettingValue / static_cast<int32_t>(kLevelStep);
        return static_cast<float>(static_cast<double>(kLevelTop) - static_cast<double>(kLevelPerStep) * (10 - steps));
    }
};

// Every call: the code stored, the clocks shut only in period 4, the scores and team indexes
// read, the held roar flagged and released, the first playing category-2 cue silenced, the
// ambience re-levelled, the timed slots reset. Codes 13 and -1 run only this; 13 raises the
// highest code, -1 never does.
TEST_F(MatchDriverTest, TheUpkeepRunsInOrderAtEveryCall) {
    for (const uint32_t period : {0u, 3u, 4u}) {
        for (const uint32_t code : {13u, kNone}) {
            scene.period = period;
            const GuestVa roar = make_instance(5295), ambience = make_instance(5183), cat2 = make_instance(7);
            store32(kHeldRoarWord, roar);
            store32(kAmbienceWord, ambience);
            write_cue_slot(4, {.state = 2, .instance = cat2, .cue = 7, .category = 2});
            storef32(countdown_at(3), 1.5f);
            store32(kHighestEventWord, 5);
            drive(code);
            std::vector<GuestVa> expected{gva::GetMatchPeriod};
            if (period == 4) expected.push_back(gva::ClearCueTimers);
            // The two level calls are not alike: the first silences the category-2 cue and the
            // second sets the ambience.
            for (const GuestVa va : {gva::GetSideScore, gva::GetSideScore, gva::CrowdSetOfSide, gva::CrowdSetOfSide,
                                     gva::SndInstanceRelease, gva::SilenceCategory2Cue, gva::SndInstanceSetLevel,
                                     gva::SndInstanceSetLevel, gva::ResetTimedSlots})
                expected.push_back(va);
            EXPECT_EQ(order(), expected) << period << " " << code;
            EXPECT_EQ(load32(kCuePhaseWord), code);
            EXPECT_EQ(loadf32(countdown_at(3)), period == 4 ? 99999.0f : 1.5f);
            EXPECT_EQ(calls_of(gva::SndInstanceRelease).at(0).arg[0], roar);
            EXPECT_EQ(load32(roar + snd::kInstFlags) & 1, 1u);
            EXPECT_EQ(load32(kHeldRoarWord), 0u);
            const auto levels = calls_of(gva::SndInstanceSetLevel);
            EXPECT_EQ(levels.at(0).arg[0], cat2);
            EXPECT_EQ(levels.at(0).arg[1], 0u);
            EXPECT_EQ(levels.at(1).arg[0], ambience);
            EXPECT_EQ(levels.at(1).argf(1), ambience_level());
            // The code -1 would beat 5 if it were compared as the unsigned 0xFFFFFFFF; that the 5
            // stays shows that it is not.
            EXPECT_EQ(load32(kHighestEventWord), code == 13 ? 13u : 5u);
            EXPECT_TRUE(requests().empty());
        }
    }
    // Nothing held: nothing released nor re-levelled.
    store32(kAmbienceWord, 0);
    write_cue_slot(4, {});
    drive(13);
    EXPECT_EQ(count(gva::SndInstanceRelease), 0u);
    EXPECT_EQ(count(gva::SndInstanceSetLevel), 0u);
}

// The ten small bodies, each through its code of the permuted table.
TEST_F(MatchDriverTest, TheSmallBodiesMakeTheirRequests) {
    struct Case {
        const char* what;
        unsigned body;
        int32_t margin;
        // The value GetFlowWordM answers. With 1, body 3 falls back to its single line even at a
        // level score, and body 7 plays its signal alone.
        uint32_t early;
        bool signal;
        std::vector<CueRequest> requests;
        // The two values show how a body writes the flags: body 2 goes from 0x400 to 0x2B1 and so
        // drops what was set, while body 4 goes from 0x40 to 0x41 and so adds one bit.
        uint32_t flags_before = 0, flags_after = 0;
    } cases[] = {
        {"the arming body", 2, 0, 0, false, {pick(0x254838, 0.35f, 78)}, 0x400, 0x2B1},
        {"signal, level and not early", 3, 0, 0, true, {pick(0x2548D0, 0.0f, 90), pick(0x25487C, 0.05f, 90)}},
        {"signal, level but early", 3, 0, 1, true, {pick(0x2524D8, 0.0f, 85)}},
        {"signal, not level", 3, 1, 0, true, {pick(0x2524D8, 0.0f, 85)}},
        {"arms the last minute", 4, 0, 0, false, {}, 0x40, 0x41},
        {"signal and two lines", 5, 0, 0, true, {pick(0x254994, 0.0f, 90), pick(0x254958, 0.05f, 90)}},
        {"arms the late cues", 6, 0, 0, false, {}, 0, 0x11},
        {"signal and a line when not early", 7, 2, 0, true, {pick(0x254A58, 0.0f, 90)}},
        {"signal alone when early", 7, 2, 1, true, {}},
        {"two lines", 8, 0, 0, false, {pick(0x254AF0, 0.0f, 78), pick(0x254A9C, 0.05f, 78)}},
        {"a signal alone", 9, 0, 0, true, {}},
        {"one line", 10, 0, 0, false, {pick(0x254BA4, 0.0f, 78)}},
        {"the other signal alone", 11, 0, 0, true, {}},
    };
    for (const Case& c : cases) {
        store32(kGoalMarginWord, static_cast<uint32_t>(c.margin));
        flow.word_m = c.early;
        store32(kCueFlagsWord, c.flags_before);
        const GuestVa summary = make_instance(5300);
        store32(kHeldSummaryWord, summary);
        // Reset for each row, as a lower code does not bring the word down: body 5 leaves 12,
        // which would otherwise hide the 4 of body 6.
        store32(kHighestEventWord, 0);
        body(c.body);
        EXPECT_EQ(requests(), c.requests) << c.what;
        const auto sfx = calls_of(gva::PlaySfx);
        ASSERT_EQ(sfx.size(), c.signal ? 1u : 0u) << c.what;
        if (c.signal) {
            EXPECT_EQ((std::vector<uint32_t>{sfx[0].arg[0], sfx[0].arg[1], sfx[0].arg[2], sfx[0].arg[3]}),
                      (std::vector<uint32_t>{5259, 0xFFFF, 80, 1}))
                << c.what;
        }
        EXPECT_EQ(count(gva::PlayCue), 0u) << c.what;
        EXPECT_EQ(load32(kCueFlagsWord), c.flags_after) << c.what;
        EXPECT_EQ(load32(kHighestEventWord), kCodes[c.body]) << c.what;
        if (c.body == 2) {
            // The held reaction is released before the line is drawn.
            const std::vector<GuestVa> tail = after_upkeep();
            ASSERT_EQ(tail.size(), 2u);
            EXPECT_EQ(tail[0], gva::SndInstanceRelease);
            EXPECT_EQ(tail[1], gva::PickRandomCue);
            EXPECT_EQ(load32(summary + snd::kInstFlags) & 1, 1u);
            EXPECT_EQ(load32(kHeldSummaryWord), 0u);
        } else {
            EXPECT_EQ(load32(kHeldSummaryWord), summary) << c.what;
        }
    }
    // In the table's own order code k runs body k: the signal bodies are 3, 5, 7, 9 and 11.
    write_driver_table({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    flow.word_m = 1;
    for (uint32_t code = 2; code <= 11; ++code) {
        drive(code);
        EXPECT_EQ(count(gva::PlaySfx), code % 2 == 1 ? 1u : 0u) << code;
    }
}

// The opening: the cue state reset, the ambience, one side's line by a coin, then the stage's
// lines. Team words: +0 list 0x1000 + t, +4 0x2000 + t, +8 0x3000 + t; a drawn id is its list + 1.
TEST_F(MatchDriverTest, TheOpeningResetsAndChoosesItsLinesByStageAndTeams) {
    // The announcement joins a word of side 0's team to one of side 1's: for teams 1 and 2 it is
    // cue 0x2001 followed by 0x3002.
    auto announce = [](uint32_t t0, uint32_t t1, float delay) { return queue(0x2000 + t0, delay, 78, 0x3000 + t1); };
    // The chances are in the order drawn. The first picks the side whose list opens, 1 for side 0.
    // For stages 0 and 1 the second picks the first half of the next pair, 0x254185 for 1 and
    // 0x258021 for 0, and the third adds the last line when it is 1. Stage 3 uses its second
    // chance, asked with 85, to choose between the cue id and the announcement.
    struct Case {
        const char* what;
        uint32_t stage, t0, t1;
        // The between member answers the choice between the announcement list, 1, and the plain
        // one, 0. It is left empty in the rows with team 51, 63, 64 or 65, which take the plain
        // list without an announcement.
        std::vector<uint32_t> chances, between;
        std::vector<CueRequest> requests;
        std::vector<uint32_t> chances_asked;
        uint32_t listed = 0;
        // Five stats of team 1, against 10 each for team 2: they sum to 50 on both sides by
        // default, and a last stat of 110 makes 150, a gap of 100 that changes the line.
        std::array<int32_t, 5> strength1{10, 10, 10, 10, 10};
    } cases[] = {
        {"stage 0 with team 64: no announcement",
         0, 64, 2, {0, 1, 1}, {}, {pick(0x1002, 0, 15), pick(0x2541F4, 0, 78), queue(0x254185, 0.2f, 78, 0x2543B9, 0.25f),
                                 pick(0x257FB4, 0.3f, 78)}, {128, 128, 128}},
        {"stage 0 with team 65 on side 1", 0, 1, 65, {1, 0, 0}, {},
         {pick(0x1001, 0, 15), pick(0x2541F4, 0, 78), queue(0x258021, 0.2f, 78, 0x2543B9, 0.25f)}, {128, 128, 128}},
        {"stage 0 with team 51 on side 0", 0, 51, 2, {1, 0, 0}, {},
         {pick(0x1033, 0, 15), pick(0x2541F4, 0, 78), queue(0x258021, 0.2f, 78, 0x2543B9, 0.25f)}, {128, 128, 128}},
        {"stage 0 with team 63 on side 1", 0, 1, 63, {1, 0, 0}, {},
         {pick(0x1001, 0, 15), pick(0x2541F4, 0, 78), queue(0x258021, 0.2f, 78, 0x2543B9, 0.25f)}, {128, 128, 128}},
        {"stage 0, the announcement list chosen", 0, 1, 2, {1, 0, 0}, {1},
         {pick(0x1001, 0, 15), pick(0x2541C8, 0, 78), announce(1, 2, 0.1f), queue(0x258021, 0.2f, 78, 0x2543B9, 0.25f)},
         {128, 128, 128}},
        {"stage 0, the plain list chosen", 0, 1, 2, {1, 0, 0}, {0},
         {pick(0x1001, 0, 15), pick(0x2541F4, 0, 78), queue(0x258021, 0.2f, 78, 0x2543B9, 0.25f)}, {128, 128, 128}},
        {"stage 1, the same teams: 0x254404 whatever is listed", 1, 3, 3, {1, 1, 0}, {},
         {pick(0x1003, 0, 15), pick(0x254230, 0, 78), announce(3, 3, 0.1f), queue(0x254185, 0.1f, 78, 0x254405, 0.0f)},
         {128, 128, 128}, 1},
        {"stage 1, a listed setup", 1, 1, 2, {1, 1, 1}, {},
         {pick(0x1001, 0, 15), pick(0x254230, 0, 78), announce(1, 2, 0.1f), queue(0x254185, 0.1f, 78, 0x254485, 0.0f),
          pick(0x257FB4, 0.2f, 78)},
         {128, 128, 128}, 1},
        {"stage 1, strengths 100 apart", 1, 1, 2, {1, 1, 0}, {},
         {pick(0x1001, 0, 15), pick(0x254230, 0, 78), announce(1, 2, 0.1f), queue(0x254185, 0.1f, 78, 0x254449, 0.0f)},
         {128, 128, 128}, 0, {10, 10, 10, 10, 110}},
        {"stage 2", 2, 1, 2, {0}, {}, {pick(0x1002, 0, 15), queue(738, 0, 78, kNone), pick(0x254274, 0.2f, 78)}, {128}},
        {"stage 3, the cue id", 3, 1, 2, {1, 1}, {}, {pick(0x1001, 0, 15), queue(741, 0, 78, kNone), pick(0x2542D4, 0.2f, 78)},
         {128, 85}},
        {"stage 3, the announcement", 3, 1, 2, {1, 0}, {},
         {pick(0x1001, 0, 15), pick(0x254298, 0, 78), announce(1, 2, 0.1f), pick(0x2542D4, 0.2f, 78)}, {128, 85}},
        {"stage 4: two lists", 4, 1, 2, {1}, {}, {pick(0x1001, 0, 15), pick(0x254374, 0.2f, 78), pick(0x25433C, 0.3f, 78)},
         {128}},
    };
    for (const Case& c : cases) {
        set_stage(c.stage);
        flow.team = {c.t0, c.t1};
        flow.setup_listed = c.listed;
        flow.strength[1] = c.strength1;
        flow.strength[2] = {10, 10, 10, 10, 10};
        flow.between.assign(c.between.begin(), c.between.end());
        chance_answers.assign(c.chances.begin(), c.chances.end());
        // This word and the flags start with values that the reset has to replace; the flags must
        // end at exactly 1, with nothing of 0x7F0 left.
        store32(0x34E10C, 1);
        store32(kCueFlagsWord, 0x7F0);
        store32(kAmbienceWord, make_instance(5183));
        drive(0);
        EXPECT_EQ(requests(), c.requests) << c.what;
        EXPECT_EQ(chances_asked(), c.chances_asked) << c.what;
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        EXPECT_EQ(load32(0x34E10C), 0u) << c.what;
        EXPECT_EQ(load32(kCueFlagsWord), 1u) << c.what;
        EXPECT_EQ(load32(kHighestEventWord), 0u) << c.what;
        // Equal teams settle the line at once, so neither the strengths nor the setup list is
        // asked for, although the row marks the setup as listed.
        if (c.t0 == c.t1) {
            EXPECT_EQ(count(gva::TeamGetStat0), 0u) << c.what;
            EXPECT_EQ(count(gva::IsSetupEffectSetListed), 0u) << c.what;
        }
    }
}

// The draws in their order: the side coin before the stage is read, the pairing's first line
// before the strengths are compared and its second after; the reset before the ambience starts.
TEST_F(MatchDriverTest, TheOpeningDrawsInItsOrderAndStartsTheAmbienceEvenWithSoundOff) {
    set_stage(1);
    queue_chances({1, 1, 1});
    drive(0);
    const std::vector<GuestVa> expected{gva::ResetAudioCueState, gva::ResetCueFlags,        gva::PlayCue,
                                        gva::RandomChance256,    gva::PickRandomCue,        gva::GetCompetitionStage,
                                        gva::PickRandomCue,      gva::QueueCueRequest,      gva::RandomChance256,
                                        gva::PickCueAvoidRecent, gva::CompareTeamStrength,  gva::TeamGetStat0};
    const std::vector<GuestVa> tail = after_upkeep();
    // The body makes more calls than those listed, so just the start is compared, and the size is
    // asserted first because the slice must not run past the end.
    ASSERT_GE(tail.size(), expected.size());
    EXPECT_EQ(std::vector<GuestVa>(tail.begin(), tail.begin() + static_cast<long>(expected.size())), expected);
    const auto cue = calls_of(gva::PlayCue).at(0);
    EXPECT_EQ((std::vector<uint32_t>{cue.arg[0], cue.arg[1], cue.arg[2], cue.arg[4]}), (std::vector<uint32_t>{5183, 6, 50, 0}));
    EXPECT_EQ(cue.argf(3), ambience_level());
    EXPECT_EQ(load32(kAmbienceWord), cue.answer);
    // Read as floats, these two words are 0.92 and -100000.0.
    EXPECT_EQ(load32(kCrowdLevelWord), 0x3F6B851Fu);
    EXPECT_EQ(load32(kCrowdPacingWord), 0xC7C34F80u);
    // Sound off: no ambience held, the crowd's words still set.
    refuse_plays = true;
    store32(kCrowdLevelWord, 0);
    store32(kCrowdPacingWord, 0);
    queue_chances({1, 1, 1});
    drive(0);
    EXPECT_EQ(load32(kAmbienceWord), 0u);
    EXPECT_EQ(load32(kCrowdLevelWord), 0x3F6B851Fu);
    EXPECT_EQ(load32(kCrowdPacingWord), 0xC7C34F80u);
}

// The score summary: the whistle, its head line, the held crowd reaction, bit 0x4, the score
// line and the two-part remark. Leader's words: +0x20 0x4000 + t, +0x24 0x5000 + t.
TEST_F(MatchDriverTest, TheScoreSummaryReadsTheScoreOut) {
    constexpr uint32_t kLeader = 7;
    // The table holds 9 x 9 cue ids, one for each score up to 8-8, at 9 times side 0's goals plus
    // side 1's. 2-1 reads entry 19 and 1-2 entry 11, while 9-0 would be entry 81, past the end,
    // and is not read out.
    for (uint32_t i = 0; i < 81; ++i) store32(0x2B9E68 + 4 * i, 0x9000 + i);
    const CueRequest head = pick(0x25464C, 0, 90), closer = pick(0x257FB4, 0.3f, 90);
    auto remark = [](uint32_t first, uint32_t second) { return queue(first, 0.07f, 90, second, 0.25f); };
    struct Case {
        const char* what;
        int32_t s0, s1;
        // With a leader, the first chance decides on the read-out and the second on its form, 1
        // for the leader's word +0x24 followed by the score and 0 for the word +0x20 alone. The
        // level rows draw no chance.
        std::vector<uint32_t> chances, between;
        std::vector<CueRequest> requests;
    } cases[] = {
        {"0-0", 0, 0, {}, {}, {head, pick(0x254698, 0, 90), remark(0x254719, 0x2547BD), closer}},
        {"1-1: the remark's tag is the cue id 3", 1, 1, {}, {1}, {head, pick(0x2546DC, 0, 90), remark(0x258021, 3), closer}},
        {"2-1 read out with the score", 2, 1, {1, 1}, {},
         {head, pick(0x254600, 0, 90), queue(0x5000 + kLeader, 0.05f, 90, 0x9000 + 19), remark(0x254719, 0x254781), closer}},
        {"2-1, the leader's line alone", 2, 1, {1, 0}, {},
         {head, pick(0x254600, 0, 90), queue(0x4000 + kLeader, 0.05f, 90, kNone), remark(0x254719, 0x254781), closer}},
        {"2-1, no read-out", 2, 1, {0}, {}, {head, remark(0x254719, 0x254781), closer}},
        {"1-2 reads side 0's score first", 1, 2, {1, 1}, {},
         {head, pick(0x254600, 0, 90), queue(0x5000 + kLeader, 0.05f, 90, 0x9000 + 11), remark(0x254719, 0x254781), closer}},
        {"3-0: the big-margin remark", 3, 0, {0}, {}, {head, remark(0x254719, 0x254749), closer}},
        {"9-0: no read-out, no chance drawn", 9, 0, {}, {}, {head, remark(0x254719, 0x254749), closer}},
    };
    for (const Case& c : cases) {
        flow.score = {c.s0, c.s1};
        // The margin is a word apart from the scores, so both are set from the same pair. It has
        // no sign: 2-1 and 1-2 both give 1.
        store32(kGoalMarginWord, static_cast<uint32_t>(c.s0 > c.s1 ? c.s0 - c.s1 : c.s1 - c.s0));
        store32(kLeadingSetWord, kLeader);
        flow.between.assign(c.between.begin(), c.between.end());
        chance_answers.assign(c.chances.begin(), c.chances.end());
        store32(kCueFlagsWord, 0x1);
        body(1);
        EXPECT_EQ(requests(), c.requests) << c.what;
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        EXPECT_EQ(load32(kCueFlagsWord), 0x5u) << c.what;
        ASSERT_EQ(count(gva::PlaySfx), 1u) << c.what;
        const auto cue = calls_of(gva::PlayCue).at(0);
        EXPECT_EQ((std::vector<uint32_t>{cue.arg[0], cue.arg[1], cue.arg[2], cue.arg[4]}), (std::vector<uint32_t>{5300, 0, 10, 0}));
        EXPECT_EQ(cue.argf(3), roar_level()) << c.what;
        EXPECT_EQ(load32(kHeldSummaryWord), cue.answer) << c.what;
    }
}

// The closing: nothing at all once the highest code is 12; else the held crowd, the
// early-or-late line only up to code 3, the leader's stage line on the 230 chance, the margin
// line, the last line.
TEST_F(MatchDriverTest, TheClosingSaysItsLinesOnce) {
    constexpr uint32_t kLeader = 4;
    store32(kLeadingSetWord, kLeader);
    const CueRequest last = pick(0x254E9C, 0.3f, 90);
    struct Case {
        const char* what;
        int32_t highest, s0, s1;
        uint32_t stage, flags;
        // The early-or-late line draws its chance first, 1 for the early list, but just in the
        // rows whose highest code is at most 3; the others have the stage line's chance alone.
        std::vector<uint32_t> chances;
        std::vector<CueRequest> requests;
    } cases[] = {
        {"5-0 after code 3, the early line and stage 0", 3, 5, 0, 0, 0, {1, 1},
         {pick(0x254BC8, 0, 90), pick((0x68 << 12) + kLeader, 0.1f, 90), pick(0x254C8C, 0.2f, 90), last}},
        {"4-3, the late line, stage 1 reads +0x68 too", 1, 4, 3, 1, 0, {0, 1},
         {pick(0x254C14, 0, 90), pick((0x68 << 12) + kLeader, 0.1f, 90), pick(0x254C4C, 0.2f, 90), last}},
        {"2-0 after code 7: no early-or-late line, stage 2", 7, 2, 0, 2, 0, {1},
         {pick((0x6C << 12) + kLeader, 0.1f, 90), pick(0x254D20, 0.2f, 90), last}},
        {"0-0, stage 3", 7, 0, 0, 3, 0, {1}, {pick((0x70 << 12) + kLeader, 0.1f, 90), pick(0x254D20, 0.2f, 90), last}},
        {"2-1, stage 4", 7, 2, 1, 4, 0, {1}, {pick((0x74 << 12) + kLeader, 0.1f, 90), pick(0x254CCC, 0.2f, 90), last}},
        {"2-1 after a late equaliser, no stage line", 7, 2, 1, 4, 0x8, {0}, {pick(0x254D58, 0.2f, 90), last}},
    };
    for (const Case& c : cases) {
        flow.score = {c.s0, c.s1};
        // The margin by itself does not choose the line: 4-3 and 2-1 are both 1 apart and get
        // different lists, and flag 0x8 gives 2-1 a third one.
        store32(kGoalMarginWord, static_cast<uint32_t>(c.s0 > c.s1 ? c.s0 - c.s1 : c.s1 - c.s0));
        store32(kHighestEventWord, static_cast<uint32_t>(c.highest));
        store32(kCueFlagsWord, c.flags);
        // Stages 0 and 1 share the leader's word 0x68, and stages 2, 3 and 4 use 0x6C, 0x70 and
        // 0x74; with team 4 leading, stage 2 therefore expects the list 0x6C004.
        set_stage(c.stage);
        chance_answers.assign(c.chances.begin(), c.chances.end());
        body(12);
        EXPECT_EQ(requests(), c.requests) << c.what;
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        const auto cue = calls_of(gva::PlayCue).at(0);
        EXPECT_EQ((std::vector<uint32_t>{cue.arg[0], cue.arg[1], cue.arg[2], cue.arg[4]}),
                  (std::vector<uint32_t>{5275, 0xFFFF, 1, 0}));
        EXPECT_EQ(cue.argf(3), roar_level()) << c.what;
        EXPECT_EQ(load32(kHeldClosingWord), cue.answer) << c.what;
        EXPECT_EQ(load32(kHighestEventWord), kCodes[12]) << c.what;
    }
    // Closed already: the upkeep alone, and the word stays 12.
    store32(kHighestEventWord, 12);
    // The gate looks for the value 12 itself and not for the code of this body, which is 8 here.
    // The held word is emptied first, so a closing sound that was started after all would show.
    store32(kHeldClosingWord, 0);
    body(12);
    EXPECT_TRUE(after_upkeep().empty());
    EXPECT_EQ(load32(kHighestEventWord), 12u);
    EXPECT_EQ(load32(kHeldClosingWord), 0u);
}

TEST_F(MatchDriverTest, TeamStrengthsAreGradedByTheirGap) {
    flow.strength[3] = {100, 20, 30, 40, 50};  // 240
    flow.strength[4] = {100, 20, 30, 40, 149};  // 339: 99 apart
    flow.strength[5] = {100, 20, 30, 40, 150};  // 340: 100 apart
    struct Case {
        // The grade is 0 for the same team, 1 for a gap below 100 and 2 from 100 on, whichever
        // team comes first. Teams 90 and 91, given no stats here, still grade 1.
        uint32_t a, b, expected;
    } cases[] = {{3, 3, 0}, {3, 4, 1}, {4, 3, 1}, {3, 5, 2}, {5, 3, 2}, {90, 91, 1}};
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(call_guest(gva::CompareTeamStrength, {c.a, c.b}), c.expected) << c.a << " " << c.b;
        // The same team is recognised by its number before any stats are read; otherwise two reads
        // are made.
        EXPECT_EQ(count(gva::TeamGetStat0), c.a == c.b ? 0u : 2u) << c.a << " " << c.b;
    }
}

TEST_F(MatchDriverTest, TheCompetitionStageFollowsTheMatchNumber) {
    struct Case {
        // Mode 1 changes stage at 56, 60 and 62. Mode 2 is at stage 1 up to 7, at 2 for 8, at 3
        // for 12 and 13, and at 4 for 14. A negative number gives stage 1, so it is not taken as a
        // huge unsigned one, and modes 0 and 3 give 0 even at 70.
        int32_t mode, number;
        uint32_t stage;
    } cases[] = {{1, 55, 1}, {1, 56, 2}, {1, 59, 2}, {1, 60, 3}, {1, 61, 3}, {1, 62, 4}, {2, 7, 1}, {2, 8, 2},
                 {2, 12, 3}, {2, 13, 3}, {2, 14, 4}, {1, -5, 1}, {2, -5, 1}, {0, 70, 0}, {3, 70, 0}};
    for (const Case& c : cases) {
        store32(0x368338, static_cast<uint32_t>(c.mode));
        store32(0x368340, static_cast<uint32_t>(c.number));
        EXPECT_EQ(call_guest(gva::GetCompetitionStage, {}), c.stage) << c.mode << " " << c.number;
    }
}

// Only the first playing category-2 request is silenced; queued ones are skipped; the slot keeps
// its state.
TEST_F(MatchDriverTest, OnlyTheFirstPlayingCategory2CueIsSilenced) {
    // State 1 is queued and 2 is playing. Slot 1 fails by its state and slot 2 by its category, so
    // slot 4 is the first that counts; slot 9 would qualify but comes later.
    const GuestVa queued = make_instance(1), first = make_instance(2), second = make_instance(3), other = make_instance(4);
    write_cue_slot(1, {.state = 1, .instance = queued, .cue = 1, .category = 2});
    write_cue_slot(2, {.state = 2, .instance = other, .cue = 4, .category = 3});
    write_cue_slot(4, {.state = 2, .instance = first, .cue = 2, .category = 2, .delay = 0.5f, .priority = 9});
    write_cue_slot(9, {.state = 2, .instance = second, .cue = 3, .category = 2});
    const CueSlot before = read_cue_slot(4);
    calls.clear();
    call_guest_v(gva::SilenceCategory2Cue, {});
    const auto levels = calls_of(gva::SndInstanceSetLevel);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].arg[0], first);
    EXPECT_EQ(levels[0].arg[1], 0u);
    // The whole slot is compared, so silencing must not touch its delay, priority or instance
    // either.
    EXPECT_EQ(read_cue_slot(4), before);
    // None playing: nothing.
    write_cue_slot(4, {});
    write_cue_slot(9, {});
    calls.clear();
    call_guest_v(gva::SilenceCategory2Cue, {});
    EXPECT_EQ(count(gva::SndInstanceSetLevel), 0u);
}

}  // namespace
