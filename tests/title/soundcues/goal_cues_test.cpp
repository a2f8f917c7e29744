/*
 * Runs the guest routine PlayGoalCue for many scores and checks its opening cues, caption, leader
 * words, goal sound, commentary and the words it keeps for the next goal. goal() sets the score,
 * clears the recorded calls and runs the routine; the helpers then split the requests by position
 * and delay into openers, first call and follow-up remark. The previous side, the time since the
 * last goal and the count of goals since the score was level stay in guest memory from one goal to
 * the next, so a case sets the history it relies on before it calls goal().
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)
GUEST_EXTERN(ShowTimedSlot, 0x0C2F8A)
GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cuefix;

namespace {

// All ones, or -1 when read as signed; it marks an absent side, owner or action.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The team cue indexes of the two sides, and the team lists the commentary reads: word o of
// team t holds (o << 12) + t.
constexpr uint32_t kTeam0 = 1, kTeam1 = 2;
// The value tells where it was read, so a wrong offset or team shows in a failure: offset 0x54 of
// team 1 holds 0x54001.
constexpr uint32_t kTeamWords[] = {0x0C, 0x10, 0x14, 0x18, 0x1C, 0x54};
constexpr GuestVa kQuickDoubleAt = 0x232038;
// The limit is inclusive: a goal exactly 2.0 after the last one still counts as quick, one after
// 3.0 does not.
constexpr float kQuickDouble = 2.0f;
constexpr GuestVa kCaptionRecord = 0x34E070, kCaptionMinute = 0x34B4E8, kCaptionSecond = 0x34B5B0;
constexpr GuestVa kActionWord = 0x3B42D0, kElapsedSinceGoal = 0x3B42AC;

class GoalCuesTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        cue_driver_ready();
        goal_and_clock_fakes();
        flow.team = {kTeam0, kTeam1};
        for (const uint32_t t : {kTeam0, kTeam1})
            for (const uint32_t o : kTeamWords) set_team_cue_word(t, o, (o << 12) + t);
        storef32(kQuickDoubleAt, kQuickDouble);
        // A nine by nine table of read-out words, one per score up to 8-8 at index 80. The entries
        // differ, so the requested word tells which score was looked up: 2-1 uses entry 9 * 2 + 1
        // = 19.
        for (uint32_t i = 0; i < 81; ++i) store32(0x2B9D20 + 4 * i, 0x7000 + i);
        store32(kGoalsSinceLevelWord, 5);
        // A quiet history: no side scored last and the elapsed times lie far above the limits, so
        // the rules about recent events do not hold unless a test sets them up.
        store32(kPrevGoalSideWord, kNone);
        storef32(elapsed_at(6), 100.0f);
        storef32(elapsed_at(3), 100.0f);
        store32(kLastBallActionWord, kNone);
        flow.clock = {30, 0};
    }
    // The score passed in already includes the goal. Guest memory is not reset here, so whatever
    // the goal before left behind still counts.
    void goal(uint32_t side, int32_t s0, int32_t s1) {
        flow.score = {s0, s1};
        calls.clear();
        call_guest_v(gva::PlayGoalCue, {side});
    }
    static uint32_t tc(uint32_t t, uint32_t o) { return (o << 12) + t; }
    static CueRequest pick(GuestVa list, float delay, uint32_t priority) { return {gva::PickRandomCue, list, delay, priority}; }
    // The commentary's requests after the opener and its two openers.
    std::vector<CueRequest> commentary() const {
        // The first three requests are the opener with a level and the two openers after it, so
        // the commentary starts at index 3. With fewer than three, that slice would begin past the
        // end.
        const std::vector<CueRequest> all = requests();
        if (all.size() < 3) return {};
        return {all.begin() + 3, all.end()};
    }
    // The first call (none when the first commentary request is the follow-up, delay 0.4).
    std::optional<CueRequest> first_call() const {
        const std::vector<CueRequest> c = commentary();
        // The follow-up is told apart by its delay of 0.4, as first calls use 0 or 0.3. When the
        // score line earns no first call, the follow-up moves to the front and must not be taken
        // for one.
        if (c.empty() || c[0].delay == 0.4f) return std::nullopt;
        return c[0];
    }
    std::optional<GuestVa> follow_up() const {
        for (const CueRequest& r : commentary())
            if (r.delay == 0.4f) return r.what;
        return std::nullopt;
    }
    static float roar_level() {
        // Integer division drops the remainder, so the setting counts in whole steps. Ten steps
        // give the top level, and each step short of ten takes kLevelPerStep off.
        const int32_t steps = kRoarSettingValue / static_cast<int32_t>(kLevelStep);
        return static_cast<float>(static_cast<double>(kLevelTop) - static_cast<double>(kLevelPerStep) * (10 - steps));
    }
    // The state after a goal that ran to its end, with or without commentary. Only bits 0x40 and
    // 0x100 of the flags have to be clear, since others may stay, such as 0x8 after a late
    // equaliser.
    void expect_goal_end(uint32_t side, const char* what) {
        EXPECT_EQ(loadf32(kElapsedSinceGoal), 0.0f) << what;
        EXPECT_EQ(load32(kPrevGoalSideWord), side) << what;
        EXPECT_EQ(load32(kZoneOwnerWord), kNone) << what;
        EXPECT_EQ(load32(kLastBallActionWord), kNone) << what;
        EXPECT_EQ(load32(kCueFlagsWord) & 0x140, 0u) << what;
    }
};

// The opener at level factor 1.02, the caption outside the shoot-out for slot 7's player or the
// last owner, the leader words; in situation 15 or the shoot-out the run stops there.
TEST_F(GoalCuesTest, TheOpenerCaptionAndBookkeepingComeFirst) {
    struct Case {
        const char* what;
        uint32_t period, situation;
        // Slot 7 goes first: 3 is shown although the last owner is 8. Only -1 falls back to the
        // owner, so 30, beyond the players, shows nothing even with owner 2.
        int32_t slot7, last_owner;
        uint32_t side;
        std::array<int32_t, 2> score;
        std::optional<uint32_t> caption;  // the player shown
        // At 2-2 side 0 is still written down as trailing, so only the margin of 0 tells that the
        // score is level.
        uint32_t trailing_side, leading, trailing;
        int32_t margin;
        bool stops;
    } cases[] = {
        {"slot 7's player, 2-1", 0, 3, 3, 8, 0, {2, 1}, 3, 1, kTeam0, kTeam1, 1, false},
        {"the last owner, 1-3", 1, 3, -1, 14, 1, {1, 3}, 14, 0, kTeam1, kTeam0, 2, false},
        {"no player: no caption, level scores", 2, 3, -1, -1, 0, {2, 2}, std::nullopt, 0, kTeam1, kTeam0, 0, false},
        {"slot 7 beyond the players", 3, 3, 30, 2, 0, {1, 0}, std::nullopt, 1, kTeam0, kTeam1, 1, false},
        {"situation 15: caption, then the stop", 0, 15, 3, 8, 0, {1, 0}, 3, 1, kTeam0, kTeam1, 1, true},
        {"the shoot-out: no caption, the stop", 4, 3, 3, 8, 1, {4, 5}, std::nullopt, 0, kTeam1, kTeam0, 1, true},
    };
    for (const Case& c : cases) {
        scene.period = c.period;
        scene.situation = c.situation;
        flow.slot7 = c.slot7;
        scene.last_owner = c.last_owner;
        flow.clock = {23, 41};
        // A mark that must still be there when no caption is shown.
        store32(kCaptionRecord, 0xDEAD);
        store32(kCaptionMinute, 0);
        store32(kCaptionSecond, 0);
        // Bits 0x100, 0x40 and 0x1 are set. The run has to clear the first two and keep the last,
        // also where it stops early.
        store32(kCueFlagsWord, 0x141);
        // The end of a goal overwrites this 7 with the side and the 9.0 below with 0, so both
        // survive only where the run stops early.
        store32(kPrevGoalSideWord, 7);
        storef32(kElapsedSinceGoal, 9.0f);
        own_goal = 0;
        // assign discards answers an earlier case left undrawn; the 2-2 goal, for one, draws none.
        chance_answers.assign({0, 0});
        const GuestVa held = make_instance(5295);
        store32(kHeldRoarWord, held);
        goal(c.side, c.score[0], c.score[1]);
        const auto opener = calls_of(gva::PickRandomCueWithLevel);
        ASSERT_EQ(opener.size(), 1u) << c.what;
        EXPECT_EQ(calls.front().va, gva::PickRandomCueWithLevel) << c.what;
        EXPECT_EQ((std::vector<uint32_t>{opener[0].arg[0], opener[0].arg[1], opener[0].arg[2]}),
                  (std::vector<uint32_t>{0x2524D8, 0, 85}))
            << c.what;
        EXPECT_EQ(opener[0].argf(3), 1.02f) << c.what;
        // In the shoot-out, period 4, the caption is skipped before slot 7 is even asked for.
        EXPECT_EQ(count(gva::GetMatchSlot7), c.period == 4 ? 0u : 1u) << c.what;
        if (c.caption) {
            EXPECT_EQ(load32(kCaptionRecord), player_record(*c.caption)) << c.what;
            EXPECT_EQ(load32(kCaptionMinute), 23u) << c.what;
            EXPECT_EQ(load32(kCaptionSecond), 41u) << c.what;
            const auto slot = calls_of(gva::ShowTimedSlot);
            ASSERT_EQ(slot.size(), 1u) << c.what;
            EXPECT_EQ(slot[0].arg[0], 9u) << c.what;
            EXPECT_EQ(slot[0].argf(1), 5.0f) << c.what;
        } else {
            EXPECT_EQ(load32(kCaptionRecord), 0xDEADu) << c.what;
            EXPECT_EQ(count(gva::ShowTimedSlot), 0u) << c.what;
        }
        EXPECT_EQ(load32(kTrailingSideWord), c.trailing_side) << c.what;
        EXPECT_EQ(load32(kLeadingSetWord), c.leading) << c.what;
        EXPECT_EQ(load32(kTrailingSetWord), c.trailing) << c.what;
        EXPECT_EQ(load32(kGoalMarginWord), static_cast<uint32_t>(c.margin)) << c.what;
        EXPECT_EQ(load32(kCueFlagsWord), 0x1u) << c.what;
        if (c.stops) {
            EXPECT_EQ(count(gva::PlayCue), 0u) << c.what;
            // The one request is the opener itself.
            EXPECT_EQ(requests().size(), 1u) << c.what;
            EXPECT_EQ(load32(kHeldRoarWord), held) << c.what;
            EXPECT_EQ(load32(kPrevGoalSideWord), 7u) << c.what;
            EXPECT_EQ(loadf32(kElapsedSinceGoal), 9.0f) << c.what;
        } else {
            EXPECT_EQ(count(gva::PlayCue), 1u) << c.what;
            expect_goal_end(c.side, c.what);
        }
    }
}

// The previous goal sound flagged and released; the cycle 5295, 5298, 5299 at slot 1, priority
// 1, the roar setting's level; the counter never reset. With flow word H the sound still plays
// and the goal is remembered, without commentary.
TEST_F(GoalCuesTest, TheGoalSoundCyclesAndFlowWordHSilencesTheCommentary) {
    // Without commentary the opener is the only request, which leaves the goal sound to be looked
    // at alone.
    flow.word_h = 1;
    store32(kGoalSoundCycleWord, 0);
    // A category 2 cue already playing; the goal must change its level, and before that of any
    // other instance.
    const GuestVa cat2 = make_instance(9);
    write_cue_slot(3, {.state = 2, .instance = cat2, .cue = 9, .category = 2});
    GuestVa previous = 0;
    // Counter 0 plays 5295 and becomes 1, 1 plays 5298 and becomes 2, 2 plays 5299 and goes back
    // to 0, so the fourth goal gets 5295 again.
    const uint32_t sounds[] = {5295, 5298, 5299, 5295}, cycle[] = {1, 2, 0, 1};
    for (unsigned g = 0; g < 4; ++g) {
        goal(g % 2, 1 + static_cast<int32_t>(g), 0);
        const auto plays = calls_of(gva::PlayCue);
        ASSERT_EQ(plays.size(), 1u);
        // Word 3 is left out because it is the level, a float that is compared on its own below.
        EXPECT_EQ((std::vector<uint32_t>{plays[0].arg[0], plays[0].arg[1], plays[0].arg[2], plays[0].arg[4]}),
                  (std::vector<uint32_t>{sounds[g], 1, 1, 0}));
        EXPECT_EQ(plays[0].argf(3), roar_level());
        EXPECT_EQ(load32(kGoalSoundCycleWord), cycle[g]);
        EXPECT_EQ(load32(kHeldRoarWord), plays[0].answer);
        // The first goal has no earlier sound from this test. From the second on, the old instance
        // must have bit 0 of its flags set and be the first one released.
        if (previous != 0) {
            EXPECT_EQ(load32(previous + snd::kInstFlags) & 1, 1u);
            EXPECT_EQ(calls_of(gva::SndInstanceRelease).at(0).arg[0], previous);
        }
        EXPECT_EQ(calls_of(gva::SndInstanceSetLevel).at(0).arg[0], cat2);
        previous = plays[0].answer;
        EXPECT_EQ(requests().size(), 1u);
        // The count since level stays as it was on this path, although the scoring side is
        // remembered.
        EXPECT_EQ(load32(kGoalsSinceLevelWord), 5u);
        expect_goal_end(g % 2, "flow word H");
    }
    // A counter off the cycle plays the third sound and starts again.
    store32(kGoalSoundCycleWord, 7);
    goal(0, 5, 0);
    EXPECT_EQ(calls_of(gva::PlayCue).at(0).arg[0], 5299u);
    EXPECT_EQ(load32(kGoalSoundCycleWord), 0u);
}

// An own goal: exactly its three requests, and no side remembered.
TEST_F(GoalCuesTest, AnOwnGoalHasItsThreeCues) {
    own_goal = 1;
    // The coin picks the middle line: 1 gives 0x25811C and 0 gives 0x257808.
    for (const uint32_t coin : {1u, 0u}) {
        queue_chances({coin});
        // These words start with values an own goal has to wipe, so one left untouched would fail
        // the checks below.
        store32(kPrevGoalSideWord, 0);
        store32(kCueFlagsWord, 0x140);
        store32(kZoneOwnerWord, 4);
        store32(kLastBallActionWord, 2);
        goal(1, 0, 1);
        // The usual opener still comes first. The own goal's requests follow at delays 0, 0.1 and
        // 0.2 and take the place of the first call and the follow-up.
        const std::vector<CueRequest> expected{{gva::PickRandomCueWithLevel, 0x2524D8, 0.0f, 85},
                                               pick(0x2524F4, 0, 85), pick(coin ? 0x25811C : 0x257808, 0.1f, 85),
                                               pick(0x257854, 0.2f, 85)};
        EXPECT_EQ(requests(), expected);
        EXPECT_EQ(calls_of(gva::Slot7PlayerOnOtherSide).at(0).arg[0], 1u);
        EXPECT_EQ(load32(kPrevGoalSideWord), kNone);
        EXPECT_EQ(load32(kZoneOwnerWord), kNone);
        EXPECT_EQ(load32(kLastBallActionWord), kNone);
        EXPECT_EQ(load32(kCueFlagsWord), 0u);
        // Unlike an ordinary goal, an own goal neither restarts the time since the last goal nor
        // changes the count since level.
        EXPECT_EQ(loadf32(kElapsedSinceGoal), 100.0f);
        EXPECT_EQ(load32(kGoalsSinceLevelWord), 5u);
    }
    // The next goal by the same side is no second in a row: 2-0 gets no first call.
    own_goal = 0;
    queue_chances({0, 0});
    // Side 1 would get its second-in-a-row list, word 0x54, if the own goal had been remembered as
    // a goal of that side.
    goal(1, 0, 2);
    EXPECT_FALSE(first_call().has_value());
}

// The openers, then the first call by the score line, the period, the minute and the scorer.
TEST_F(GoalCuesTest, TheFirstCallFollowsTheScoreLine) {
    struct Case {
        const char* what;
        uint32_t side;
        int32_t s0, s1;
        // Late means after minute 80: the equaliser at 81 gets the late list, the one at 80 does
        // not.
        uint32_t period, minute;
        uint32_t prev;
        // Goals since the score was last level, as counted before this goal. With 1 an equaliser
        // gets the level-again list, with 3 the scorer's own list from word 0x10.
        int32_t since_level;
        // Empty where the score line earns no call. A lead of two needs the goal before to be by
        // the same side, so 3-1 after the other side's goal gets none.
        std::optional<CueRequest> call;
        bool late_equaliser = false;
    } cases[] = {
        {"1-0 in period 2", 0, 1, 0, 2, 30, kNone, 5, pick(0x257DF8, 0, 90)},
        {"0-1 in period 3", 1, 0, 1, 3, 30, kNone, 5, pick(0x257DF8, 0, 90)},
        {"1-0 in period 1: the scorer's list", 0, 1, 0, 1, 30, kNone, 5, pick(tc(kTeam0, 0x0C), 0.3f, 85)},
        {"0-1 in period 0", 1, 0, 1, 0, 30, kNone, 5, pick(tc(kTeam1, 0x0C), 0.3f, 85)},
        {"an equaliser after minute 80", 1, 1, 1, 1, 81, 0, 1, pick(0x257DAC, 0.3f, 85), true},
        {"an equaliser in minute 80, level again", 1, 1, 1, 1, 80, 0, 1, pick(0x257D24, 0.3f, 85)},
        {"an equaliser, the scorer's list", 0, 2, 2, 0, 20, 1, 3, pick(tc(kTeam0, 0x10), 0.3f, 85)},
        {"2-1 in period 2", 0, 2, 1, 2, 100, 1, 5, pick(0x257DF8, 0, 90)},
        {"2-1 late and ahead", 0, 2, 1, 1, 81, 1, 5, pick(0x257D68, 0.3f, 85)},
        {"2-1 ahead", 0, 2, 1, 1, 60, 1, 5, pick(tc(kTeam0, 0x14), 0.3f, 85)},
        {"1-2 pulled back, late", 0, 1, 2, 1, 85, 1, 5, pick(tc(kTeam0, 0x1C), 0.3f, 85)},
        {"2-0 after 1-0 by the same side", 0, 2, 0, 0, 30, 0, 5, pick(tc(kTeam0, 0x54), 0.3f, 85)},
        {"3-1 after the other side's goal", 0, 3, 1, 0, 30, 1, 5, std::nullopt},
        {"2-0 after an own goal", 0, 2, 0, 0, 30, kNone, 5, std::nullopt},
        {"3-0 ahead", 0, 3, 0, 0, 30, 1, 5, pick(tc(kTeam0, 0x18), 0.3f, 85)},
        {"0-4 by side 1", 1, 0, 4, 0, 30, 1, 5, pick(tc(kTeam1, 0x18), 0.3f, 85)},
        {"1-4 by side 0: behind", 0, 1, 4, 0, 30, 1, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        scene.period = c.period;
        flow.clock = {c.minute, 0};
        store32(kPrevGoalSideWord, c.prev);
        store32(kGoalsSinceLevelWord, static_cast<uint32_t>(c.since_level));
        // Cleared so that bit 0x8, checked below, can only come from this goal.
        store32(kCueFlagsWord, 0);
        // Two refusals keep the read-out and the closer out of the requests.
        queue_chances({0, 0});
        goal(c.side, c.s0, c.s1);
        const std::vector<CueRequest> all = requests();
        ASSERT_GE(all.size(), 3u) << c.what;
        EXPECT_EQ(all[1], pick(0x257C7C, 0.05f, 85)) << c.what;
        EXPECT_EQ(all[2], (CueRequest{gva::PickRandomCueFromLists, 0x2B9FAC, 0.1f, 85})) << c.what;
        EXPECT_EQ(first_call(), c.call) << c.what;
        EXPECT_EQ((load32(kCueFlagsWord) & 0x8) != 0, c.late_equaliser) << c.what;
        // A level score draws nothing, so its two answers would otherwise be left for the next
        // case.
        chance_answers.clear();
        expect_goal_end(c.side, c.what);
    }
    // A team word of 0 requests nothing (the pick ignores list 0) and nothing replaces it.
    set_team_cue_word(kTeam0, 0x14, 0);
    store32(kPrevGoalSideWord, 1);
    storef32(kElapsedSinceGoal, 100.0f);
    scene.period = 1;
    flow.clock = {60, 0};
    queue_chances({0, 0});
    goal(0, 2, 1);
    // The pick is still called, with list 0, and the follow-up comes after it as usual.
    EXPECT_EQ(first_call(), pick(0, 0.3f, 85));
    EXPECT_EQ(follow_up(), 0x257A70u);
}

// The follow-up remark: the first rule of the chain that holds.
TEST_F(GoalCuesTest, TheFollowUpRemarkTakesTheFirstRuleThatHolds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Many rows leave later rules fulfilled as well, which is what proves the order. In the first
    // row the event bit 0x40, a goal by the same side 1.0 before, the ball outside, action word 6
    // and last action 2 all hold, and the early first goal still wins with 0x257910.
    struct Case {
        const char* what;
        uint32_t side;
        int32_t s0, s1;
        uint32_t period, minute, flags, prev;
        // For the time since the situation cue, 4.0 is still recent enough and 5.0 is not. NaN
        // satisfies neither limit, so the chain goes on to the next rule.
        float since_goal, since_situation;
        // The outside rule comes before the situation rule: with outside 1 and only 1.0 since the
        // situation cue, the remark is 0x257AC4.
        uint32_t outside, action_word, last_action;
        // 0x257BB4 needs a 3-0 with the goal before by the same side; 4-0, or 3-0 after the other
        // side's goal, gets 0x257C08.
        GuestVa remark;
    } cases[] = {
        {"an early first goal", 0, 1, 0, 0, 9, 0x40, 0, 1.0f, 1.0f, 1, 6, 2, 0x257910},
        {"minute 10: the ball-test event", 0, 1, 0, 0, 10, 0x40, 0, 1.0f, 1.0f, 1, 6, 2, 0x2551E4},
        {"period 1: the other event bit", 0, 1, 0, 1, 5, 0x100, 0, 1.0f, 1.0f, 1, 6, 2, 0x2551E4},
        {"a quick double", 0, 2, 0, 0, 30, 0, 0, kQuickDouble, 1.0f, 1, 6, 2, 0x257898},
        {"quick, but the other side's goal before", 0, 2, 1, 0, 30, 0, 1, 1.0f, 1.0f, 1, 6, 2, 0x257AC4},
        {"NaN since the goal is not quick", 0, 2, 0, 0, 30, 0, 0, nan, 1.0f, 1, 6, 2, 0x257AC4},
        {"after the situation cue", 0, 2, 0, 0, 30, 0, 0, 3.0f, 4.0f, 0, 6, 2, 0x2578D4},
        {"3-0, the third in a row", 0, 3, 0, 0, 30, 0, 0, 3.0f, nan, 0, 6, 2, 0x257BB4},
        {"4-0 in a row", 0, 4, 0, 0, 30, 0, 0, 3.0f, 5.0f, 0, 6, 2, 0x257C08},
        {"3-0 after the other side", 0, 3, 0, 0, 30, 0, 1, 3.0f, 5.0f, 0, 6, 2, 0x257C08},
        {"the action word 6", 0, 2, 1, 0, 30, 0, 1, 3.0f, 5.0f, 0, 6, 2, 0x2579D0},
        {"last action 2", 0, 2, 1, 0, 30, 0, 1, 3.0f, 5.0f, 0, 5, 2, 0x257B70},
        {"last action 1", 0, 2, 1, 0, 30, 0, 1, 3.0f, 5.0f, 0, 5, 1, 0x25795C},
        {"last action 4", 0, 2, 1, 0, 30, 0, 1, 3.0f, 5.0f, 0, 5, 4, 0x25798C},
        {"the default", 0, 2, 1, 0, 30, 0, 1, 3.0f, 5.0f, 0, 5, 3, 0x257A70},
    };
    for (const Case& c : cases) {
        scene.period = c.period;
        flow.clock = {c.minute, 0};
        // The flags, the previous side and the elapsed time are changed by every goal that runs to
        // its end, so they are written again for each case.
        store32(kCueFlagsWord, c.flags);
        store32(kPrevGoalSideWord, c.prev);
        storef32(kElapsedSinceGoal, c.since_goal);
        storef32(elapsed_at(3), c.since_situation);
        ball_outside = c.outside;
        store32(kActionWord, c.action_word);
        store32(kLastBallActionWord, c.last_action);
        queue_chances({0, 0});
        goal(c.side, c.s0, c.s1);
        EXPECT_EQ(follow_up(), c.remark) << c.what;
        chance_answers.clear();
    }
}

// The read-out on the 85 chance (none at 9 goals or more), else the closer on the 51 chance
// (drawn only then); margin 0 sets the counter to 0, any other goal raises it. From the match
// reset, 1-0 and 1-1 take the team's equaliser list, 2-1 and 2-2 the level-again one.
TEST_F(GoalCuesTest, TheReadOutAndTheCounterFollowTheMargin) {
    struct Case {
        const char* what;
        int32_t s0, s1;
        // asked holds the odds in the order they are drawn. At 9-1 the 85 draw is made and won,
        // yet no read-out comes and the closer is not drawn; its index would be 9 * 9 + 1 = 82,
        // past the last entry at 80.
        std::vector<uint32_t> chances, asked;
        std::vector<CueRequest> after;
        int32_t since_level;
    } cases[] = {
        {"level: no read-out", 2, 2, {}, {}, {}, 0},
        {"2-1 read out", 2, 1, {1}, {85}, {{gva::QueueCueRequest, 0x257E89, 4.0f, 85, 0x7000 + 19, 0.0f, 3}}, 6},
        {"2-1, the closer", 2, 1, {0, 1}, {85, 51}, {pick(0x257FB4, 0.5f, 78)}, 6},
        {"2-1, nothing", 2, 1, {0, 0}, {85, 51}, {}, 6},
        {"9-1: no read-out", 9, 1, {1}, {85}, {}, 6},
    };
    for (const Case& c : cases) {
        store32(kGoalsSinceLevelWord, 5);
        store32(kPrevGoalSideWord, 1);
        chance_answers.assign(c.chances.begin(), c.chances.end());
        goal(0, c.s0, c.s1);
        std::vector<CueRequest> tail;
        bool seen = false;
        for (const CueRequest& r : commentary()) {
            // seen is tested before it is set, so the tail starts after the follow-up and leaves
            // the follow-up itself out.
            if (seen) tail.push_back(r);
            if (r.delay == 0.4f) seen = true;
        }
        EXPECT_EQ(tail, c.after) << c.what;
        std::vector<uint32_t> asked;
        for (const Call& k : calls_of(gva::RandomChance256)) asked.push_back(k.arg[0]);
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(load_s32(kGoalsSinceLevelWord), c.since_level) << c.what;
    }
    // From the match reset's -9999.
    store32(kGoalsSinceLevelWord, static_cast<uint32_t>(-9999));
    store32(kPrevGoalSideWord, kNone);
    // These goals build on one another. The count is read before the goal updates it: 1-1 finds
    // -9998 and takes the team's word 0x10, while 2-2 finds 1 and takes the level-again list,
    // though both leave the count at 0.
    struct Goal {
        uint32_t side;
        int32_t s0, s1;
        std::optional<CueRequest> call;
        int32_t since_level;
    } goals[] = {{0, 1, 0, pick(tc(kTeam0, 0x0C), 0.3f, 85), -9998},
                 {1, 1, 1, pick(tc(kTeam1, 0x10), 0.3f, 85), 0},
                 {0, 2, 1, pick(tc(kTeam0, 0x14), 0.3f, 85), 1},
                 {1, 2, 2, pick(0x257D24, 0.3f, 85), 0}};
    for (const Goal& g : goals) {
        queue_chances({0, 0});
        goal(g.side, g.s0, g.s1);
        EXPECT_EQ(first_call(), g.call) << g.s0 << "-" << g.s1;
        EXPECT_EQ(load_s32(kGoalsSinceLevelWord), g.since_level) << g.s0 << "-" << g.s1;
        // 1-1 and 2-2 use none of their answers, which must not reach the next goal.
        chance_answers.clear();
    }
}

}  // namespace
