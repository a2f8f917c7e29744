/*
 * Runs the match cue step and three of its reactions and checks which sounds they ask for. A test
 * writes the words the code reads, such as the zone bits, the ball samples and the timers, sets
 * the answers of the stubbed calls, runs one function and compares the recorded calls and the
 * words left behind. Random results are queued in the order in which they are drawn, so a row also
 * fixes the order of the draws. Rows of a table share one fixture, so a pass rewrites the words it
 * depends on and clears the recorded calls first.
 */
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cuefix;

namespace {

// The crowd set of every ball owner in these tests, and its lists.
constexpr uint32_t kSet = 5;

// Gives crowd set 5 four lists of its own and makes each stubbed draw traceable: a draw from list
// L answers L + 1, and that number is then looked for in the queued requests.
class MatchCuesTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        match_ready();
        for (const uint32_t word : {0x34u, 0x40u, 0x78u, 0x7Cu}) {
            set_list[word] = cue_list({.ids = {static_cast<int32_t>(word)}});
            set_team_cue_word(kSet, word, set_list[word]);
        }
        answer(gva::CrowdSetOfPlayer, kSet);
        // A pick's cue id is its list's address plus one, so the queue shows where it came from.
        answer(gva::PickCueAvoidRecent, [](const Call& c) { return c.arg[0] + 1; });
        answer(gva::PickRandomCue, 0);
        answer(gva::QueueCueRequest, 0);
    }
    // List addresses by word offset, filled in SetUp. Reading another offset with [] would add a
    // null address instead of failing, and an expected value built on it would be wrong.
    std::map<uint32_t, GuestVa> set_list;

    // The lists drawn from, in order, and the random picks as (list, delay word, priority).
    std::vector<GuestVa> drawn() const {
        std::vector<GuestVa> out;
        for (const Call& c : calls_of(gva::PickCueAvoidRecent)) out.push_back(c.arg[0]);
        return out;
    }
    std::vector<std::vector<uint32_t>> picks() const {
        std::vector<std::vector<uint32_t>> out;
        for (const Call& c : calls_of(gva::PickRandomCue)) out.push_back({c.arg[0], c.arg[1], c.arg[2]});
        return out;
    }
    // Each request as its first seven raw arguments. The first is the cue id and the fifth the id
    // of a second cue, which is 0xFFFFFFFF when there is none.
    std::vector<std::vector<uint32_t>> queued() const {
        std::vector<std::vector<uint32_t>> out;
        for (const Call& c : calls_of(gva::QueueCueRequest)) out.push_back(std::vector<uint32_t>(c.arg.begin(), c.arg.begin() + 7));
        return out;
    }
    std::vector<uint32_t> chances_asked() const {
        std::vector<uint32_t> out;
        for (const Call& c : calls_of(gva::RandomChance256)) out.push_back(c.arg[0]);
        return out;
    }
};

// The zone update, a sample once the sampling countdown is below 0, the closing minutes' cues,
// and the reactions only when the ball's x differs from the previous sample and play is open.
TEST_F(MatchCuesTest, TheCueStepSamplesTheZoneAndReactsOnlyToTheBallMovingInOpenPlay) {
    const GuestVa reactions[] = {gva::CueAttackReaction, gva::CueCrowdOfSide0, gva::CueCrowdOfSide1,
                                 gva::CueBallZone,       gva::CueClearRun,     gva::CueSustainedPlay};
    for (const GuestVa r : reactions) answer(r, 0);
    answer(gva::PlayEndOfHalfCues, 0);
    float current_x = 0.0f;
    // Stands in for the zone update: it writes fixed zone and z words and the row's x, so the step
    // has a current position to compare with the previous sample. The x is captured by reference,
    // and setting current_x before the call is enough to move the ball.
    answer(gva::UpdateBallZoneFlags, [&](const Call&) {
        store32(kZoneWord, 0x1234);
        storef32(kZoneXWord, current_x);
        storef32(kZoneZWord, -7.0f);
        return 0u;
    });
    struct Case {
        const char* what;
        float countdown, previous_x, x;
        uint32_t phase;
        // A row that samples cannot also react, since the sample makes the previous x equal to the
        // current one before they are compared. The phase-2 time is cleared when the phase is
        // asked for and is not 2, so rows that stop earlier leave it at 4.
        bool samples, reacts, phase2_cleared;
    } cases[] = {
        {"a sampling frame runs none, also with the ball moving", -0.1f, 5.0f, 10.0f, 4, true, false, false},
        {"the ball moved in open play", 0.2f, 5.0f, 10.0f, 4, false, true, true},
        {"a countdown at 0 does not sample", 0.0f, 5.0f, 10.0f, 4, false, true, true},
        {"the ball still along the pitch", 0.2f, 10.0f, 10.0f, 4, false, false, false},
        {"phase 2: its time runs on", 0.2f, 5.0f, 10.0f, 2, false, false, false},
        {"another phase: no reactions, its phase-2 time held", 0.2f, 5.0f, 10.0f, 3, false, false, true},
    };
    for (const Case& c : cases) {
        current_x = c.x;
        scene.phase = c.phase;
        storef32(countdown_at(5), c.countdown);
        store32(kPrevSampleWords, 0x55);
        storef32(kPrevSampleWords + 4, c.previous_x);
        storef32(kPrevSampleWords + 8, 3.0f);
        for (const GuestVa at : {kOlderSampleWords, kOlderSampleWords + 4, kOlderSampleWords + 8}) store32(at, 0x99);
        storef32(elapsed_at(7), 4.0f);
        calls.clear();
        call_guest_v(gva::MatchEventCues, {});
        std::vector<GuestVa> expected{gva::UpdateBallZoneFlags, gva::PlayEndOfHalfCues};
        // The phase is asked for only if the ball's x changed. In the first row the ball goes from
        // 5 to 10, but the sample has already stored 10 as the previous x, so the step sees no
        // move and stops before the phase.
        if (c.x != (c.samples ? c.x : c.previous_x)) expected.push_back(gva::GetMatchPhase);
        if (c.reacts) expected.insert(expected.end(), std::begin(reactions), std::end(reactions));
        EXPECT_EQ(order(), expected) << c.what;
        if (c.samples) {
            // The older sample must receive the previous one before that is overwritten; the other
            // way round it would hold 0x1234 and the new x.
            EXPECT_EQ(load32(kOlderSampleWords), 0x55u) << c.what;
            EXPECT_EQ(loadf32(kOlderSampleWords + 4), c.previous_x) << c.what;
            EXPECT_EQ(loadf32(kOlderSampleWords + 8), 3.0f) << c.what;
            EXPECT_EQ(load32(kPrevSampleWords), 0x1234u) << c.what;
            EXPECT_EQ(loadf32(kPrevSampleWords + 4), c.x) << c.what;
            EXPECT_EQ(loadf32(kPrevSampleWords + 8), -7.0f) << c.what;
            // The countdown restarts at 0.333, compared by its bits.
            EXPECT_EQ(load32(countdown_at(5)), 0x3EAA7EFAu) << c.what;
        } else {
            EXPECT_EQ(load32(kOlderSampleWords), 0x99u) << c.what;
            EXPECT_EQ(load32(kPrevSampleWords), 0x55u) << c.what;
            EXPECT_EQ(loadf32(countdown_at(5)), c.countdown) << c.what;
        }
        EXPECT_EQ(loadf32(elapsed_at(7)), c.phase2_cleared ? 0.0f : 4.0f) << c.what;
    }
}

// The reaction's gates, its long-owner cue, and for a new owner the advance, the set's cue drawn
// always, the general cue by the zone bits and the draws, and what is queued.
TEST_F(MatchCuesTest, TheAttackReactionChoosesByOwnerAdvanceAndZone) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    const GuestVa reaction = set_list[0x78] + 1, advance = set_list[0x7C] + 1;
    // One call of the reaction. The first entry of drawn is the set's own list, chosen by the
    // advance, and a second entry is the general list chosen by the zone. When both cues are
    // queued together the set's goes first and the general one follows in the fifth argument;
    // otherwise the general cue is queued alone. The last chance of such a row decides this, 1 for
    // both.
    struct Case {
        const char* what;
        uint32_t zone;
        float x, older_x;
        std::vector<uint32_t> chances;
        std::vector<GuestVa> drawn;
        std::vector<std::vector<uint32_t>> picks;
        std::vector<std::vector<uint32_t>> queued;
        // Also true for a round that a draw then silenced: the channel row with the 77 draw at 1
        // plays nothing yet restarts the countdown.
        bool rearmed;
        int32_t owner = 3;
        uint32_t swaps = 0;
        float countdown = 0.0f, owner_time = 1.0f;
    } cases[] = {
        {"its countdown running", 0x8, 0, 0, {}, {}, {}, {}, false, 3, 0, 0.5f},
        {"the ball in the defended half", 0x2008, 0, 0, {}, {}, {}, {}, false},
        {"the ball in the defended end's far-line zone", 0x10008, 0, 0, {}, {}, {}, {}, false},
        {"the ball in the attacked end's central area", 0x18, 0, 0, {}, {}, {}, {}, false},
        {"no owner", 0x8, 0, 0, {}, {}, {}, {}, false, -1},
        {"the low-z wing, advancing, the wing list, the set's cue first", 0x500, 300, 100, {1, 1},
         {set_list[0x7C], 0x2561FC}, {}, {{advance, 3, 0, 50, 0x2561FC + 1, 0, 0}}, true},
        {"the low-z wing, not advancing, the wing list alone", 0x100, 150, 100, {1, 0},
         {set_list[0x78], 0x256298}, {}, {{0x256298 + 1, 3, 0, 50, kNone, 0, 0}}, true},
        {"the low-z wing's own lists", 0x100, 300, 100, {0, 0}, {set_list[0x7C], 0x256334}, {},
         {{0x256334 + 1, 3, 0, 50, kNone, 0, 0}}, true},
        {"both wings: the low-z ones", 0x300, 100, 100, {0, 1}, {set_list[0x78], 0x256304}, {},
         {{reaction, 3, 0, 50, 0x256304 + 1, 0, 0}}, true},
        {"the high-z wing, advancing", 0x200, 300, 100, {0, 0}, {set_list[0x7C], 0x2562BC}, {},
         {{0x2562BC + 1, 3, 0, 50, kNone, 0, 0}}, true},
        {"the high-z wing", 0x200, 100, 100, {0, 0}, {set_list[0x78], 0x2562E0}, {}, {{0x2562E0 + 1, 3, 0, 50, kNone, 0, 0}},
         true},
        {"the high-z wing by the wing lists", 0x600, 100, 100, {1, 0}, {set_list[0x78], 0x256238}, {},
         {{0x256238 + 1, 3, 0, 50, kNone, 0, 0}}, true},
        {"neither wing nor channel: the set's cue drawn, nothing more", 0x0, 300, 100, {}, {set_list[0x7C]}, {}, {}, false},
        {"the channel, silent by the 77 draw", 0x8, 100, 100, {1}, {set_list[0x78]}, {}, {}, true},
        {"the channel's list by the 154 draw", 0x8, 300, 100, {0, 0, 0}, {set_list[0x7C], 0x2563BC}, {},
         {{0x2563BC + 1, 3, 0, 50, kNone, 0, 0}}, true},
        {"the channel's list, not advancing", 0x8, 100, 100, {0, 0, 1}, {set_list[0x78], 0x256378}, {},
         {{reaction, 3, 0, 50, 0x256378 + 1, 0, 0}}, true},
        {"the set's attack cue, advancing, on a coin", 0x8, 300, 100, {0, 1, 1}, {set_list[0x7C]},
         {{set_list[0x34], 0, 50}}, {}, true},
        {"the general attack cue", 0x8, 300, 100, {0, 1, 0}, {set_list[0x7C]}, {{0x256904, 0, 50}}, {}, true},
        {"the general attack cue, not advancing, without a coin", 0x8, 100, 100, {0, 1}, {set_list[0x78]},
         {{0x256904, 0, 50}}, {}, true},
        {"toward -x the advance is the other way", 0x0, 100, 300, {}, {set_list[0x7C]}, {}, {}, false, 14},
        {"side 0 with the ends swapped too", 0x0, 100, 300, {}, {set_list[0x7C]}, {}, {}, false, 3, 1},
        {"exactly the advance does not count", 0x0, 200, 100, {}, {set_list[0x78]}, {}, {}, false},
    };
    for (const Case& c : cases) {
        scene.owner = c.owner;
        scene.swaps = c.swaps;
        store32(kZoneWord, c.zone);
        storef32(kZoneXWord, c.x);
        // The advance is the current x less the older sample's x for a side that attacks toward
        // +x, and the reverse for the other: 300 - 100 = 200 counts, while 150 - 100 = 50 and 200
        // - 100 = 100 do not.
        storef32(kOlderSampleWords + 4, c.older_x);
        storef32(countdown_at(4), c.countdown);
        storef32(elapsed_at(2), c.owner_time);
        store32(kZoneOwnerWord, 3);
        chance_answers.assign(c.chances.begin(), c.chances.end());
        if (c.rearmed) queue_rand({0x7FF3});
        calls.clear();
        call_guest_v(gva::CueAttackReaction, {});
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        EXPECT_TRUE(rand_answers.empty()) << c.what;
        EXPECT_EQ(drawn(), c.drawn) << c.what;
        EXPECT_EQ(picks(), c.picks) << c.what;
        EXPECT_EQ(queued(), c.queued) << c.what;
        // A re-arm gives 8 plus the low bits of the random number: 0x7FF3 adds 3, which makes 11.
        EXPECT_EQ(loadf32(countdown_at(4)), c.rearmed ? 8.0f + 3.0f : c.countdown) << c.what;
        EXPECT_EQ(load_s32(kZoneOwnerWord), 3) << c.what;
        // The wings draw coins; the channel the 77, the 154 and then a coin.
        std::vector<uint32_t> asked;
        // The bits 0x300 mark the wings. A row without them may give at most three chances, since
        // the list of odds it is checked against has three entries.
        for (size_t n = 0; n < c.chances.size(); ++n) asked.push_back((c.zone & 0x300) != 0 ? 128 : std::vector<uint32_t>{77, 154, 128}[n]);
        EXPECT_EQ(chances_asked(), asked) << c.what;
    }
}

// An owner of long standing: the long-owner cue, the owner-change time restarted, re-armed, and
// the owner forgotten so that the next one counts as new.
TEST_F(MatchCuesTest, ALongStandingOwnerGetsItsCueAndIsForgotten) {
    for (const float held : {3.0f, 40.0f}) {
        store32(kZoneWord, 0x8);
        storef32(elapsed_at(2), held);
        store32(kZoneOwnerWord, 3);
        queue_rand({2});
        calls.clear();
        call_guest_v(gva::CueAttackReaction, {});
        EXPECT_EQ(picks(), (std::vector<std::vector<uint32_t>>{{0x2569E8, 0, 50}}));
        EXPECT_EQ(loadf32(elapsed_at(2)), 0.0f);
        EXPECT_EQ(loadf32(countdown_at(4)), 10.0f);
        EXPECT_EQ(load_s32(kZoneOwnerWord), -1);
        EXPECT_EQ(order(), (std::vector<GuestVa>{gva::PickRandomCue, gva::CrtRand}));
        // The re-arm left 10.0 here, and a running countdown would stop the second pass at the
        // gate.
        storef32(countdown_at(4), 0.0f);
    }
}

TEST_F(MatchCuesTest, TheZoneCueFollowsTheAttackedEndThenTheFarLineZone) {
    // The choice goes in order: 0x10 together with 0x1 beats the far-line bit 0x10000, then 0x1
    // without 0x10 does, and 0x10000 by itself is left to a chance. There an answer of 1 means
    // silence and a short countdown of 1.5, while a cue sets 6.0.
    struct Case {
        uint32_t zone;
        std::vector<uint32_t> chances;
        std::vector<std::vector<uint32_t>> picks;
        float after;
        float countdown = 0.0f;
    } cases[] = {
        {0x10011, {}, {{0x256400, 0, 60}}, 6.0f},
        {0x10001, {}, {{0x255BD8, 0, 56}}, 6.0f},
        {0x10000, {1}, {}, 1.5f},
        {0x10000, {0}, {{0x25644C, 0, 60}}, 6.0f},
        {0x2000, {}, {}, -0.25f, -0.25f},
        {0x10, {}, {}, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        store32(kZoneWord, c.zone);
        storef32(countdown_at(8), c.countdown);
        chance_answers.assign(c.chances.begin(), c.chances.end());
        calls.clear();
        call_guest_v(gva::CueBallZone, {});
        EXPECT_EQ(picks(), c.picks) << std::hex << c.zone;
        EXPECT_EQ(loadf32(countdown_at(8)), c.after) << std::hex << c.zone;
        EXPECT_TRUE(chance_answers.empty());
    }
}

// The sustained-play cue: restarted in the defended half, after its time a coin for the set's
// cue, else the late-lead cue under its four conditions (the permission then spent), else the
// general one; then held far back.
TEST_F(MatchCuesTest, TheSustainedPlayCueWaitsItsTimeAndPlaysTheLateLeadCueOnlyOnItsConditions) {
    store32(kZoneWord, 0x2000);
    storef32(elapsed_at(1), 50.0f);
    call_guest_v(gva::CueSustainedPlay, {});
    EXPECT_EQ(loadf32(elapsed_at(1)), 0.0f);
    EXPECT_TRUE(calls.empty());

    struct Case {
        const char* what;
        // A coin of 1 ends the choice at once: the first row meets the conditions of the late-lead
        // cue as well, and still plays the set's cue and keeps its permission.
        uint32_t coin, minutes, flags, leading;
        int32_t owner;
        uint32_t trailing;
        GuestVa list;
        uint32_t priority;
        bool spent;
    } cases[] = {
        {"a coin: the set's cue", 1, 70, 0x80, kSet, 3, 1, 0, 50, false},
        {"the late-lead cue at minute 61", 0, 61, 0x80, kSet, 3, 1, 0x256874, 60, true},
        {"and at minute 79", 0, 79, 0x81, kSet, 3, 1, 0x256874, 60, true},
        {"not at minute 60", 0, 60, 0x80, kSet, 3, 1, 0x2568C0, 50, false},
        {"nor at minute 80", 0, 80, 0x80, kSet, 3, 1, 0x2568C0, 50, false},
        {"not for the set behind", 0, 70, 0x80, kSet + 1, 3, 1, 0x2568C0, 50, false},
        {"not without its permission", 0, 70, 0x00, kSet, 3, 1, 0x2568C0, 50, false},
        {"not for the side behind", 0, 70, 0x80, kSet, 3, 0, 0x2568C0, 50, false},
    };
    for (const Case& c : cases) {
        store32(kZoneWord, 0x1000);
        storef32(elapsed_at(1), 20.0f);
        scene.owner = c.owner;
        scene.minutes = c.minutes;
        store32(kCueFlagsWord, c.flags);
        store32(kLeadingSetWord, c.leading);
        store32(kTrailingSideWord, c.trailing);
        queue_chances({c.coin});
        calls.clear();
        call_guest_v(gva::CueSustainedPlay, {});
        const GuestVa list = c.list != 0 ? c.list : set_list[0x40];
        EXPECT_EQ(picks(), (std::vector<std::vector<uint32_t>>{{list, 0, c.priority}})) << c.what;
        // Spending the permission clears bit 0x80 alone: 0x81 becomes 0x01.
        EXPECT_EQ(load32(kCueFlagsWord), c.spent ? c.flags & ~0x80u : c.flags) << c.what;
        // With the time at -9999.0, another 10019 has to pass before 20.0 is reached again.
        EXPECT_EQ(load32(elapsed_at(1)), f32_bits(-9999.0f)) << c.what;
    }

    // Short of its time, or without an owner of a record, nothing and the time runs on.
    for (const auto& [time, owner] : {std::pair{19.5f, 3}, std::pair{20.0f, -1}, std::pair{20.0f, 30}}) {
        // The last two pairs have time enough but no usable owner: -1 is nobody and 30 has no
        // record. The time is left as it was, so the wait does not start again for want of an
        // owner.
        storef32(elapsed_at(1), time);
        scene.owner = owner;
        calls.clear();
        call_guest_v(gva::CueSustainedPlay, {});
        EXPECT_EQ(count(gva::PickRandomCue), 0u);
        EXPECT_EQ(loadf32(elapsed_at(1)), time);
    }
}

}  // namespace
