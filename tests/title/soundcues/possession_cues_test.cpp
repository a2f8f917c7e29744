/*
 * Checks the cues for a ball test, for a change of possession and for the player in possession, by
 * seeding guest memory words and comparing the requests made. The first fixture fakes the
 * possession commentary so that the hand-over routine's decision to call it can be counted; the
 * second runs it for real and tests its own rules. Where a path draws, the answers come from
 * queues that must be empty afterwards, which pins the number of draws. Flag, zone, latch and
 * countdown words outlive a table row, so the loops store them again before clearing the call log
 * and calling.
 */
#include <bit>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/soundcues/soundcues_names.h"

using namespace cuefix;

namespace {

// What the last-kind word holds once the commentary has used the event up.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kLeading = 2, kTrailing = 1, kPlayer = 7;
// The two teams' words 0x60 get unlike addresses, so the cancelled lists show which team was
// silenced first.
constexpr GuestVa kLeadingTeamLine = 0x2A0060, kTrailingTeamLine = 0x1A0060;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class PossessionCuesTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        open_play_ready();
        // With the commentary faked, its own requests and draws stay out of the log, and a
        // hand-over row sees just the call and its player argument.
        answer(gva::PlayPossessionCues, 0);
        store32(kLeadingSetWord, kLeading);
        store32(kTrailingSetWord, kTrailing);
        set_team_cue_word(kLeading, 0x60, kLeadingTeamLine);
        set_team_cue_word(kTrailing, 0x60, kTrailingTeamLine);
    }
    CueRequest pick(GuestVa list, float delay, uint32_t priority) const { return {gva::PickRandomCue, list, delay, priority}; }
    // A CueRequest holds routine, list, delay and priority but not the level, so the ball-test
    // loop checks the 1.02 from the logged call itself.
    CueRequest crowd() const { return {gva::PickRandomCueWithLevel, 0x252478, 0.0f, 75}; }
    // Keeps call order, which the expected vector relies on: the fixed list, then the leading
    // team's, then the trailing team's.
    std::vector<uint32_t> cancelled() const {
        std::vector<uint32_t> out;
        for (const Call& c : calls_of(gva::CancelQueuedCueOfList)) out.push_back(c.arg[0]);
        return out;
    }
};

// The sound at the setting's level scaled by the factor, the bit ORed in whole, the test's line
// outside the shoot-out, and the crowd's reaction at 1.02 always; with sound off the same marks
// and requests.
TEST_F(PossessionCuesTest, BallTestSoundsMarksAndQueuesItsLines) {
    struct Case {
        const char* what;
        uint32_t bit, period;
        bool sound_off;
        std::vector<CueRequest> lines;
    };
    // The line is chosen by the whole value, not by testing a bit: 0x41 contains 0x40 and still
    // takes the second test's line. Period 4 is the shoot-out, where the test's own line is
    // dropped.
    const Case cases[] = {
        {"first test", 0x40, 0, false, {pick(0x255680, 0.1f, 75), crowd()}},
        {"second test", 0x100, 2, false, {pick(0x255600, 0.1f, 75), crowd()}},
        {"any other bit takes the second test's line", 0x41, 1, false, {pick(0x255600, 0.1f, 75), crowd()}},
        {"shoot-out: the crowd alone", 0x40, 4, false, {crowd()}},
        {"sound off", 0x100, 0, true, {pick(0x255600, 0.1f, 75), crowd()}},
    };
    // The product is taken in double and narrowed once. The comparison below is exact, so rounding
    // at another point could fail it.
    const float level = static_cast<float>(default_setting_level() * static_cast<double>(0.75f));
    for (const Case& c : cases) {
        // The seeded 0x5 shows that a mark is added rather than stored over the word: 0x100 must
        // leave 0x105.
        store32(kCueFlagsWord, 0x5);
        scene.period = c.period;
        // A refused play is still logged, so the checks on PlayCue's arguments hold for the
        // sound-off row as well.
        refuse_plays = c.sound_off;
        calls.clear();
        call_guest_v(gva::PlayBallTestCue, {c.bit});
        const std::vector<Call> plays = calls_of(gva::PlayCue);
        ASSERT_EQ(plays.size(), 1u) << c.what;
        EXPECT_EQ(plays[0].arg[0], 5214u) << c.what;
        EXPECT_EQ(plays[0].arg[1], 0xFFFFu) << c.what;
        EXPECT_EQ(plays[0].arg[2], 50u) << c.what;
        EXPECT_EQ(plays[0].argf(3), level) << c.what;
        EXPECT_EQ(plays[0].arg[4], 1u) << c.what;
        EXPECT_EQ(load32(kCueFlagsWord), 0x5u | c.bit) << c.what;
        EXPECT_EQ(requests(), c.lines) << c.what;
        EXPECT_EQ(calls_of(gva::PickRandomCueWithLevel).back().argf(3), 1.02f) << c.what;
    }
}

// The hand-over's paths by mode, the ball-test marks, the zone word, the latch, the previous
// owner and the crowd line's cool-down.
TEST_F(PossessionCuesTest, PossessionChangeTakesOnePathAndEndsTheBallTestMarks) {
    struct Case {
        const char* what;
        uint32_t mode, flags;
        float elapsed0;
        uint32_t zone, latch;
        int32_t prev;
        float countdown3;
        // Left empty where the path should not draw. The optional keeps a queued answer of 0,
        // which refuses the chance, apart from no answer at all.
        std::optional<uint32_t> chance;
        std::optional<uint32_t> rand;
        std::vector<CueRequest> lines;
        unsigned possession;  // PlayPossessionCues calls
        std::vector<uint32_t> cancels;
        bool zone_reset;
        float countdown3_after;
    };
    // The rows give the order of the rules in mode 1. A 0x40 mark no older than 4.0 comes first,
    // even with zone bit 0x20 set; at 4.5, or with 0x100 alone, it does not apply. Zone bit 0x20
    // or latch 1 then calls the commentary, though the cool-down stands at 5.0. Next, a previous
    // owner of -1 cancels three lists. Only with an owner does the cool-down decide: while it runs
    // nothing is said, and once run down a chance picks the commentary or the crowd line.
    const Case cases[] = {
        {"another mode: the crowd lines whatever the flags", 0, 0x40, 0.0f, 0x20, 1, 3, 0.0f, {}, {},
         {pick(0x25617C, 0.0f, 60), crowd()}, 0, {}, true, 0.0f},
        {"a first test just before: the quick reaction", 1, 0x40, 3.0f, 0x20, 1, 3, 0.0f, {}, {},
         {pick(0x255230, 0.0f, 59)}, 0, {}, false, 0.0f},
        {"a first test at the window's edge", 1, 0x140, 4.0f, 0, 0, 3, 0.0f, {}, {},
         {pick(0x255230, 0.0f, 59)}, 0, {}, false, 0.0f},
        {"a first test too long ago: the normal path", 1, 0x40, 4.5f, 0, 0, 3, 1.0f, {}, {}, {}, 0, {}, true, 1.0f},
        {"a second test just before: the normal path", 1, 0x100, 0.0f, 0x20, 0, -1, 0.0f, {}, {}, {}, 1, {}, true, 0.0f},
        {"zone bit 0x20", 1, 0, 0.0f, 0x20, 0, -1, 5.0f, {}, {}, {}, 1, {}, true, 5.0f},
        {"latch 1", 1, 0, 0.0f, 0, 1, 3, 5.0f, {}, {}, {}, 1, {}, true, 5.0f},
        {"no previous owner: the team lines silenced", 1, 0, 0.0f, 0x10, 2, -1, 0.0f, {}, {}, {}, 0,
         {0x256BB0, kLeadingTeamLine, kTrailingTeamLine}, false, 0.0f},
        {"cool-down run down, the chance taken", 1, 0, 0.0f, 0, 0, 3, 0.0f, 1, {}, {}, 1, {}, true, 0.0f},
        {"cool-down run down, the crowd line re-arms it", 1, 0, 0.0f, 0, 0, 3, -0.5f, 0, 0x7, {pick(0x25617C, 0.0f, 60)}, 0,
         {}, true, 11.0f},
        {"cool-down running: nothing", 1, 0, 0.0f, 0, 0, 14, 0.5f, {}, {}, {}, 0, {}, true, 0.5f},
    };
    for (const Case& c : cases) {
        // Bit 0x1 is not a ball-test mark and has to survive: 0x140 goes in as 0x141 and comes out
        // as 0x1, whichever path is taken.
        store32(kCueFlagsWord, c.flags | 0x1);
        storef32(elapsed_at(0), c.elapsed0);
        store32(kZoneWord, c.zone);
        store32(kRunClassWord, c.latch);
        open_play.prev_owner = c.prev;
        storef32(countdown_at(3), c.countdown3);
        if (c.chance) queue_chances({*c.chance});
        // Only the row whose chance is refused draws for the cool-down, and 0x7 puts it at 11.0.
        if (c.rand) queue_rand({*c.rand});
        calls.clear();
        call_guest_v(gva::PlayPossessionChangeCues, {kPlayer, c.mode});
        EXPECT_EQ(count(gva::UpdateBallZoneFlags), 1u) << c.what;
        // The refresh has to come before everything else because the paths branch on the zone
        // word.
        EXPECT_EQ(order().front(), gva::UpdateBallZoneFlags) << c.what;
        EXPECT_EQ(requests(), c.lines) << c.what;
        const std::vector<Call> possession = calls_of(gva::PlayPossessionCues);
        ASSERT_EQ(possession.size(), c.possession) << c.what;
        if (!possession.empty()) {
            EXPECT_EQ(possession[0].arg[0], kPlayer) << c.what;
        }
        EXPECT_EQ(cancelled(), c.cancels) << c.what;
        // The quick reaction and the silencing of the team lines are the paths that leave the zone
        // state alone.
        EXPECT_EQ(count(gva::ResetBallZoneState), c.zone_reset ? 1u : 0u) << c.what;
        EXPECT_EQ(load32(kCueFlagsWord), 0x1u) << c.what;
        EXPECT_EQ(loadf32(countdown_at(3)), c.countdown3_after) << c.what;
        EXPECT_TRUE(chance_answers.empty() && rand_answers.empty()) << c.what;
    }
}

// A NaN cool-down has not run down: nothing is requested, the zone words are still reset.
TEST_F(PossessionCuesTest, NaNCoolDownRequestsNothing) {
    // An owner is needed to get as far as the cool-down; with -1 the routine would cancel lists
    // instead.
    open_play.prev_owner = 3;
    storef32(countdown_at(3), kNaN);
    call_guest_v(gva::PlayPossessionChangeCues, {kPlayer, 1});
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(count(gva::PlayPossessionCues), 0u);
    EXPECT_EQ(count(gva::ResetBallZoneState), 1u);
    // Tested with isnan because a NaN is unequal to itself. It must still be there, so the
    // cool-down was not re-armed.
    EXPECT_TRUE(std::isnan(loadf32(countdown_at(3))));
}


// The possession commentary over the real routine: player 3 plays on side 0 for team 3.
class PossessionCommentaryTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        open_play_ready();
        flow.team = {kOwnTeam, 5};
        // Each value carries its own offset, 0x30003C for word 0x3C, so a requested list names the
        // team word it was read from.
        for (const uint32_t w : {0x30u, 0x3Cu, 0x50u}) set_team_cue_word(kOwnTeam, w, 0x300000u + w);
    }
    static constexpr uint32_t kOwnTeam = 3;
    static CueRequest pick(GuestVa list, uint32_t priority = 60) { return {gva::PickRandomCue, list, 0.0f, priority}; }
    // Requested after a kind-5 event by both the back-end rule and the ordinary rules.
    static CueRequest event5() { return {gva::PickRandomCueFromLists, 0x2B9FEC, 0.0f, 56}; }
};

// The opening stir, then the back-end line, the possession countdown's gate, the test of the
// player, and the line rules in order; the zone words reset and the countdowns re-armed by the
// path taken.
TEST_F(PossessionCommentaryTest, PossessionLineFollowsTheFirstRuleThatHolds) {
    struct Case {
        const char* what;
        uint32_t player, zone, latch;
        float countdown2, countdown3, elapsed8;
        GuestVa playing;
        uint32_t event_kind;
        int32_t margin;
        // Both must match the player for the coin to be drawn: set 3 with side 0 draws it, set 3
        // with side 1 does not.
        uint32_t trailing_set, trailing_side;
        // In the order the routine draws them; as the queue must be used up, the length pins how
        // many draws a rule makes.
        std::initializer_list<uint32_t> chances;
        std::vector<CueRequest> lines;  // after the stir
        // kBackEnd sets countdown 2 to 6.0 and leaves countdown 3 alone. kGated and kNoPlayer
        // re-arm neither, and kNoPlayer also returns before the zone reset. kLine re-arms
        // countdown 3 from a random draw.
        enum { kBackEnd, kGated, kNoPlayer, kLine } end;
    };
    constexpr GuestVa kNoList = 0xFFFFFFFFu;
    // Back-end lines come even with countdown 3 at 9.0, so that gate applies only after them. The
    // ordinary order is then a line less than 2.0 old, a kind-5 event, the team lines by a chance,
    // the forward half by margin, zone bit 0x4 and the trailing side's coin. Once the team chance
    // is taken, further draws pick the word: 1, 1 gives 0x30, 1, 0, 1 gives 0x3C and 1, 0, 0 gives
    // 0x50.
    const Case cases[] = {
        {"back end, a back-end line playing", 3, 0x20, 0, 0.0f, 9.0f, 50.0f, 0x2561C0, 5, 0, 5, 1, {}, {pick(0x258170, 65)},
         Case::kBackEnd},
        {"back end after a kind-5 event", 3, 0x20, 0, -1.0f, 9.0f, 50.0f, kNoList, 5, 0, 5, 1, {}, {event5()}, Case::kBackEnd},
        {"back end", 3, 0x20 | 0x1000, 0, 0.0f, 9.0f, 50.0f, kNoList, 1, 0, 5, 1, {}, {pick(0x2567EC)}, Case::kBackEnd},
        {"back end with its countdown running falls through", 3, 0x20, 0, 1.0f, 0.0f, 50.0f, kNoList, 1, 0, 5, 1, {0},
         {pick(0x25593C)}, Case::kLine},
        {"the cleared latch opens no back-end line", 3, 0, 1, 0.0f, 0.0f, 50.0f, kNoList, 1, 0, 5, 1, {0}, {pick(0x25593C)},
         Case::kLine},
        {"possession countdown running", 3, 0x1000, 0, 1.0f, 1.0f, 0.0f, kNoList, 5, 0, 5, 1, {}, {}, Case::kGated},
        {"a NaN possession countdown goes on", 3, 0, 0, 1.0f, kNaN, 50.0f, kNoList, 1, 0, 5, 1, {0}, {pick(0x25593C)},
         Case::kLine},
        {"no player", 30, 0, 0, 1.0f, 0.0f, 0.0f, kNoList, 7, 0, 5, 1, {}, {}, Case::kNoPlayer},
        {"a recent line wins without a draw", 3, 0x1000, 0, 1.0f, 0.0f, 1.5f, kNoList, 5, 3, 3, 0, {}, {pick(0x256F30)},
         Case::kLine},
        {"a recent line needs strictly less", 3, 0, 0, 1.0f, 0.0f, 2.0f, kNoList, 5, 0, 5, 1, {}, {event5()}, Case::kLine},
        {"team line +0x30", 3, 0x1000, 0, 1.0f, 0.0f, 50.0f, kNoList, 1, 0, 5, 1, {1, 1}, {pick(0x300030)}, Case::kLine},
        {"team line +0x3C", 3, 0x1000, 0, 1.0f, 0.0f, 50.0f, kNoList, 1, 0, 5, 1, {1, 0, 1}, {pick(0x30003C)}, Case::kLine},
        {"team line +0x50", 3, 0x1000, 0, 1.0f, 0.0f, 50.0f, kNoList, 1, 0, 5, 1, {1, 0, 0}, {pick(0x300050)}, Case::kLine},
        {"forward half, a margin of 3", 3, 0x1000 | 0x4, 0, 1.0f, 0.0f, 50.0f, kNoList, 1, 3, 5, 1, {0}, {pick(0x25670C)},
         Case::kLine},
        {"forward half, a margin of 2", 3, 0x1000, 0, 1.0f, 0.0f, 50.0f, kNoList, 1, 2, 5, 1, {0}, {pick(0x255988)},
         Case::kLine},
        {"between the third lines", 3, 0x4, 0, 1.0f, 0.0f, 50.0f, kNoList, 1, 2, 3, 0, {0}, {pick(0x256750)}, Case::kLine},
        {"the side not ahead, its coin", 3, 0, 0, 1.0f, 0.0f, 50.0f, kNoList, 1, 0, 3, 0, {0, 1}, {pick(0x2564E8)},
         Case::kLine},
        {"the side not ahead, no coin", 3, 0, 0, 1.0f, 0.0f, 50.0f, kNoList, 1, 0, 3, 0, {0, 0}, {pick(0x25593C)},
         Case::kLine},
        {"the team not ahead on the other side: no coin", 3, 0, 0, 1.0f, 0.0f, 50.0f, kNoList, 1, 0, 3, 1, {0},
         {pick(0x25593C)}, Case::kLine},
    };
    for (const Case& c : cases) {
        store32(kZoneWord, c.zone);
        store32(kRunClassWord, c.latch);
        // The 6 is there to be cleared: the tail and latch words must read 0 after every row, even
        // when no player is found.
        store32(kLastEventTailWord, 6);
        storef32(countdown_at(2), c.countdown2);
        // A NaN here lets the line through, while the hand-over routine takes a NaN in this same
        // word as still running. Turning either comparison round would break its NaN case.
        storef32(countdown_at(3), c.countdown3);
        storef32(elapsed_at(8), c.elapsed8);
        open_play.playing_list = c.playing;
        store32(kLastEventKindWord, c.event_kind);
        store32(kGoalMarginWord, static_cast<uint32_t>(c.margin));
        store32(kTrailingSetWord, c.trailing_set);
        store32(kTrailingSideWord, c.trailing_side);
        queue_chances(c.chances);
        // 0x12 puts countdown 3 at 10.0. This draw is separate from the chances, so the recent
        // line, which wins without a chance, needs it too.
        if (c.end == Case::kLine) queue_rand({0x12});
        calls.clear();
        call_guest_v(gva::PlayPossessionCues, {c.player});
        // The stir is requested in every row, the gated and no-player ones included, so it is
        // added here and left out of the table.
        std::vector<CueRequest> lines{pick(0x25253C)};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(requests(), lines) << c.what;
        // Index 1, because the stir's request goes out ahead of the zone refresh.
        EXPECT_EQ(order()[1], gva::UpdateBallZoneFlags) << c.what;
        EXPECT_EQ(load32(kRunClassWord), 0u) << c.what;
        EXPECT_EQ(load32(kLastEventTailWord), 0u) << c.what;
        EXPECT_TRUE(chance_answers.empty() && rand_answers.empty()) << c.what;
        EXPECT_EQ(count(gva::ResetBallZoneState), c.end == Case::kNoPlayer ? 0u : 1u) << c.what;
        // Clearing the kind lets an event shape one commentary call only. A gated call clears it
        // as well, although it gave no line for it.
        EXPECT_EQ(load32(kLastEventKindWord), c.end == Case::kNoPlayer ? c.event_kind : kNone) << c.what;
        EXPECT_EQ(loadf32(countdown_at(2)), c.end == Case::kBackEnd ? 6.0f : c.countdown2) << c.what;
        if (c.end == Case::kLine)
            EXPECT_EQ(loadf32(countdown_at(3)), 10.0f) << c.what;
        else
            EXPECT_EQ(load32(countdown_at(3)), std::bit_cast<uint32_t>(c.countdown3)) << c.what;
    }
}

}  // namespace
