// The five limb-hit responses and their shared steps: the protected states, the controlled-side
// bases, the resistance draws against the team's value, the ball knocked loose and taken, the foul
// decision and its cues, the slot release; each response's paths with the draws they make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/contacts/contacts_names.h"

// Runs each response on one fixed pair, hitter 3 on side 0 and victim 15 on side 1, and judges it
// by what it leaves behind: the guest calls recorded in `calls`, the state changes in `states`,
// the bounds of the random draws, and the ball-state slots. A case sets the victim's flags and the
// holder in slot 0, queues the draws in the order the response will use them, calls `hit`, then
// reads the records through the fixture's helpers. Those records, the `foul` answer and guest
// memory all carry over between cases of one test, so a loop must clear the records and put the
// carrier back before each run.
GUEST_EXTERN(ExtraPlayerDecide, 0x12EAAD)
GUEST_EXTERN(BeginRestartSituation, 0x0E989B)
GUEST_EXTERN(CosFast, 0x067897)

namespace {
using namespace match_test;
using namespace player_record;

// The two words after the phase word are read as floats in the spread test, where what counts is
// the second minus the first.
constexpr GuestVa kPhaseWord = 0x33EE38, kBallFC4 = kBallState + 0xC4, kBallFC8 = kBallState + 0xC8;
// Each address starts a pair of words, one per side: 0x29438C plus two words is 0x294394. Response
// A raises the hitter's entry at +0 of the first pair, response D the entry at +4 of the second,
// which is the victim's side.
constexpr GuestVa kSideCount2 = 0x29438C, kSideCount3 = 0x294394;

// Gives each test the same neutral start: all players active, the victim holding the ball in slot
// 0, no spread on the ball and no facing term. A test then changes just the condition it is about,
// so the expected chances and bases are plain constants.
class LimbHitTest : public ContactTest {
protected:
    // With eleven players to a side these two are opponents, and both the side counts and the team
    // number expected in the draws depend on that.
    static constexpr uint32_t kH = 3, kV = 15;
    GuestVa h() const { return player(kH); }
    GuestVa v() const { return player(kV); }
    void SetUp() override {
        ContactTest::SetUp();
        for (uint32_t i = 0; i < kPlayerCount; ++i) store32(player(i) + kActive, 1);
        // Slot 0 holds the ball carrier. Responses that knock the ball loose set it to kNoPlayer,
        // so a test that hits the victim again as a carrier has to set it anew.
        set_slot(0, kV);
        guest_store<float>(h() + kHeading, 0.0f);
        put_vec(v() + kDirH, 0.0f, 0.0f, 0.0f);  // a facing term of 0
        store32(kBallFC4, 0);
        store32(kBallFC8, 0);
    }
    // The response run as the sweep calls it: it answers 0 and leaves the stacks as they were.
    uint32_t hit(GuestVa response) const {
        const uint32_t eax = call_balanced(response, {h(), v()});
        EXPECT_EQ(eax, 0u);
        return eax;
    }
    // The cues as pairs in call order. Repeats are kept, so a response that cues the same pair
    // twice differs from one that cues it once.
    std::vector<std::vector<uint32_t>> cues() const {
        std::vector<std::vector<uint32_t>> c;
        for (const GuestCall& k : calls.of(gva::CuePlayerActionA)) c.push_back({k.word(0), k.word(1)});
        return c;
    }
    // The bases the draws were made with, as floats.
    std::vector<std::vector<float>> draws_made() const {
        std::vector<std::vector<float>> d;
        for (const GuestCall& k : calls.of(gva::TeamStatFactor0)) {
            EXPECT_EQ(k.word(0), 41u);  // the victim's side's team
            d.push_back({f32_from_bits(k.word(1)), f32_from_bits(k.word(2))});
        }
        return d;
    }
    // The chance handed to the foul decision, which must have been asked exactly once with the
    // hitter first and the victim second. The -1 for no call keeps the helper from indexing an
    // empty list after the count check has already failed.
    float chance() const {
        const auto d = calls.of(gva::ExtraPlayerDecide);
        EXPECT_EQ(d.size(), 1u);
        if (d.empty()) return -1.0f;
        EXPECT_EQ(d[0].word(0), h());
        EXPECT_EQ(d[0].word(1), v());
        return f32_from_bits(d[0].word(2));
    }
    bool ball_taken() const { return calls.count(gva::ApplyBallAction) == 1; }
    // The player numbers given to the restart, or an empty vector when none was begun, so that the
    // called and uncalled outcomes fit one comparison.
    std::vector<uint32_t> restart() const {
        const auto r = calls.of(gva::BeginRestartSituation);
        return r.empty() ? std::vector<uint32_t>{} : r[0].words;
    }
};

// Sets one flag at a time on an otherwise hittable carrier, so each bit has to protect by itself.
// Response E is left out because it ignores such flags, as its own test shows.
TEST_F(LimbHitTest, ProtectedVictimsAreUntouchedByEachResponse) {
    const struct {
        GuestVa response;
        std::vector<uint32_t> masks;  // in the order tested
    } cases[] = {{gva::LimbHitResponseA, {1, 0x80000000, 0x8000, 4, 0x10000000}},
                 {gva::LimbHitResponseB, {1, 0x80000000, 0x2000000, 0x8000}},
                 {gva::LimbHitResponseC, {1, 0x80000000, 0x8000, 0x2000000}},
                 {gva::LimbHitResponseD, {1, 0x8000, 0x2000000, 0x80000000}}};
    for (const auto& c : cases) {
        for (uint32_t m : c.masks) {
            SCOPED_TRACE(testing::Message() << std::hex << c.response << " " << m);
            store32(v() + kFlags, m);
            calls.clear();
            states.clear();
            EXPECT_EQ(hit(c.response), 0u);
            EXPECT_TRUE(cues().empty());
            EXPECT_TRUE(states.empty());
            // The bounds are not cleared in the loop, so this holds for all the runs so far:
            // protection is decided before a random number is used up.
            EXPECT_TRUE(random.bounds.empty());
            EXPECT_EQ(slot(0), kV);
        }
        // With the flags back at zero, the cleared active word is the sole reason left for the
        // victim to be untouched.
        store32(v() + kFlags, 0);
        store32(v() + kActive, 0);
        calls.clear();
        EXPECT_EQ(hit(c.response), 0u);
        EXPECT_TRUE(cues().empty());
        // The next response needs an active victim, or its masks would appear to protect him
        // whatever they did.
        store32(v() + kActive, 1);
    }
}

// The third value of the state call is 1 here, while the falls that follow a draw or a planned
// move pass 0. The victim keeps slot 0, so the second response starts from the same position
// without a reset.
TEST_F(LimbHitTest, ATimedVictimMakesTheHitterFallForcedInAAndC) {
    for (GuestVa r : {gva::LimbHitResponseA, gva::LimbHitResponseC}) {
        store32(v() + kFlags, 0x40000000);
        states.clear();
        hit(r);
        EXPECT_EQ(states, (std::vector<StateCall>{{h(), 269, 1, 0, 1}}));
        EXPECT_EQ(slot(0), kV);
    }
}

// The victim carries both resisting bits, yet no draw is made: resistance matters only to a player
// who has the ball. Slot 3 stands for a slot other than the carrier's and must still be emptied.
TEST_F(LimbHitTest, ResponseAKnocksDownAVictimWithoutTheBallWithNoDrawAndStillReleasesHisSlot) {
    set_slot(0, kNoPlayer);
    set_slot(3, kV);
    store32(v() + kFlags, 0x200000 | 128);
    hit(gva::LimbHitResponseA);
    ASSERT_EQ(calls.count(gva::SetPlayerState269LeaveOut), 1u);
    EXPECT_EQ(calls.of(gva::SetPlayerState269LeaveOut)[0].words, (std::vector<uint32_t>{h(), v()}));
    EXPECT_TRUE(random.bounds.empty());
    EXPECT_TRUE(cues().empty());
    EXPECT_EQ(calls.count(gva::ExtraPlayerDecide), 0u);
    EXPECT_EQ(slot(3), kNoPlayer);
}

// With neither resisting bit set the ball is lost outright. The sequence ends with slot 1 naming
// the hitter, and the foul answer changes just the second cue and whether a restart begins.
TEST_F(LimbHitTest, ResponseAWinsTheBallFromACarrierWithoutResistingStates) {
    for (uint32_t called : {0u, 1u}) {
        SCOPED_TRACE(called);
        set_slot(0, kV);
        set_slot(1, kNoPlayer);
        // Zeroed in each pass so that the count of 1 afterwards means one increment per hit.
        store32(kSideCount2, 0);
        foul = called;
        calls.clear();
        hit(gva::LimbHitResponseA);
        EXPECT_TRUE(random.bounds.empty());
        EXPECT_EQ(load32(kSideCount2), 1u);  // the hitter's side 0
        EXPECT_EQ(load32(kPhaseWord), 2u);
        EXPECT_EQ(slot(0), kNoPlayer);
        EXPECT_EQ(load32(v() + kFrameCount700), 70u);
        ASSERT_TRUE(ball_taken());
        EXPECT_EQ(calls.of(gva::ApplyBallAction)[0].words, (std::vector<uint32_t>{h(), 9, 0xFFFFFFFF}));
        EXPECT_EQ(slot(1), kH);
        EXPECT_EQ(calls.count(gva::SetPlayerState269LeaveOut), 1u);
        // Exactly 50 because the victim's zeroed direction removes the facing term.
        EXPECT_EQ(chance(), 50.0f);
        EXPECT_EQ(cues(), called ? (std::vector<std::vector<uint32_t>>{{3, 0}, {8, 0}})
                                 : (std::vector<std::vector<uint32_t>>{{3, 0}, {3, 0}}));
        EXPECT_EQ(restart(), called ? (std::vector<uint32_t>{kH, kV}) : std::vector<uint32_t>{});
    }
    // The facing term: heading 0 against the victim's (0, 0, 1): 50 + 7 cos 0.
    put_vec(v() + kDirH, 0.0f, 0.0f, 1.0f);
    // The cosine comes from the guest's own routine, since the comparison below is exact and a
    // library cosine could differ in the last bits.
    const double c = call_guest_f(gva::CosFast, {0});
    set_slot(0, kV);
    calls.clear();
    hit(gva::LimbHitResponseA);
    EXPECT_EQ(chance(), static_cast<float>(50.0 + 7.0 * static_cast<float>(c)));
}

// The two bits together bring in two draws in a fixed order, base 40 with 10 and then base 20 with
// 5. The victim keeps the ball if either resists, so the hitter has to get past both.
TEST_F(LimbHitTest, ResponseAWithBothResistingStatesNeedsTwoDrawsPassed) {
    store32(v() + kFlags, 0x200000 | 128);
    // Both draws passed (50 is not above 50 or 60): the ball is won.
    random.queue({50, 60});
    hit(gva::LimbHitResponseA);
    EXPECT_EQ(draws_made(), (std::vector<std::vector<float>>{{40.0f, 10.0f}, {20.0f, 5.0f}}));
    EXPECT_TRUE(ball_taken());
    // The second resists: the hitter falls for a draw below 5, and cue (0, 0) either way.
    for (uint32_t fall : {4u, 5u}) {
        SCOPED_TRACE(fall);
        set_slot(0, kV);
        store32(v() + kFlags, 0x200000 | 128);
        calls.clear();
        states.clear();
        random.bounds.clear();
        // Against a team value of 50, a draw of 50 fails to resist and 49 resists, so the first
        // draw passes and the second stops the hitter. The third number is the fall draw: 4 is
        // below 5 and he falls, 5 is not and he stays up.
        random.queue({50, 49, fall});
        hit(gva::LimbHitResponseA);
        // The fall draw uses the same range of 100 as the resistance draws, and there is no
        // further draw after it.
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, 100, 100}));
        EXPECT_FALSE(ball_taken());
        EXPECT_EQ(slot(0), kV);
        EXPECT_EQ(states, fall < 5 ? (std::vector<StateCall>{{h(), 269, 0, 0, 1}}) : std::vector<StateCall>{});
        EXPECT_EQ(cues(), (std::vector<std::vector<uint32_t>>{{0, 0}}));
    }
}

TEST_F(LimbHitTest, TheControlledSideMovesTheBasesAndEachConditionStopsAtItsFirstFailure) {
    // A pad of 0xFFFFFFFF marks a player nobody controls. A controlled hitter takes 3 and 7 off
    // the bases 40 and 20, a controlled victim adds 3 and 11, and a side word of 2 cancels the
    // hitter's shift. With both controlled the bases stay at 40 and 20; adding the two shifts
    // would have made the second one 24.
    const struct {
        const char* what;
        uint32_t h_pad, v_pad, word_h, word_v;
        float p, q;
    } cases[] = {{"no pads", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 40, 20},
                 {"the hitter's pad", 0, 0xFFFFFFFF, 1, 0, 37, 13},
                 {"the hitter's pad, word 2", 0, 0xFFFFFFFF, 2, 0, 40, 20},
                 {"the victim's pad", 0xFFFFFFFF, 1, 0, 0xFFFFFFFF, 43, 31},
                 {"both pads", 0, 1, 0, 0, 40, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store32(h() + kPad, c.h_pad);
        store32(v() + kPad, c.v_pad);
        side_word20[0] = c.word_h;
        side_word20[1] = c.word_v;
        store32(v() + kFlags, 0x200000 | 128);
        set_slot(0, kV);
        calls.clear();
        // 99 is above the team value of 50, so the victim resists neither time and both draws are
        // reached. Resisting the first would hide the second base.
        random.queue({99, 99});
        hit(gva::LimbHitResponseA);
        EXPECT_EQ(draws_made(), (std::vector<std::vector<float>>{{c.p, 10.0f}, {c.q, 5.0f}}));
        // The side word is asked only of a controlled player.
        EXPECT_EQ(calls.count(gva::GetMatchSideWord20),
                  (c.h_pad != 0xFFFFFFFF ? 1u : 0u) + (c.v_pad != 0xFFFFFFFF ? 1u : 0u));
    }
}

// The comparison is strict and made on floats. A value of 60.5 beats a draw of 60, which a value
// cut to an integer would not, while 60.0 against 60 loses. A NaN compares false, so the victim
// does not resist.
TEST_F(LimbHitTest, TheVictimResistsWhenTheTeamValueIsAboveTheDrawAsFloats) {
    const struct {
        float value;
        uint32_t draw;
        bool resists;
    } cases[] = {{100.0f, 99, true}, {-0.5f, 0, false}, {60.5f, 60, true}, {60.5f, 61, false}, {60.0f, 60, false},
                 {std::nanf(""), 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.draw);
        store32(v() + kFlags, 0x200000);
        set_slot(0, kV);
        team_value = c.value;
        calls.clear();
        random.queue({c.draw});
        // A victim who resists sends the hitter on to the fall draw, so one more number must be
        // ready; 50 is not below 5 and leaves him standing.
        if (c.resists) random.queue({50});
        hit(gva::LimbHitResponseA);
        EXPECT_EQ(ball_taken(), !c.resists);
    }
}

TEST_F(LimbHitTest, TheBallIsTakenUnlessItsSpreadIsAboveTheLimitAndTheCarrierIsGuarded) {
    const struct {
        float fc4, fc8;
        uint32_t flags;
        // The spread is signed: 3.5 - 1.0 = 2.5 is over the limit, 2.0 - 0.0 is not, and 1.0 - 5.0
        // = -4 is not either, though its size is larger. Without flag 256 the spread of 2.5 does
        // not matter.
        bool taken;
    } cases[] = {{0.0f, 2.0f, 256, true}, {1.0f, 3.5f, 256, false}, {1.0f, 3.5f, 0, true}, {5.0f, 1.0f, 256, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fc8 << " - " << c.fc4 << " flags " << c.flags);
        guest_store<float>(kBallFC4, c.fc4);
        guest_store<float>(kBallFC8, c.fc8);
        store32(v() + kFlags, c.flags);
        set_slot(0, kV);
        calls.clear();
        hit(gva::LimbHitResponseA);
        EXPECT_EQ(ball_taken(), c.taken);
        // The carrier loses the ball in all four cases, so a refused take leaves it loose instead
        // of leaving it with him.
        EXPECT_EQ(slot(0), kNoPlayer);
    }
}

TEST_F(LimbHitTest, ResponseBReleasesFirstReactsBySectorAndByTheHittersFlag2) {
    // Without the ball: the sector reaction, cue (4, 2), no draw; the slots released first.
    set_slot(0, kNoPlayer);
    set_slot(4, kV);
    store32(v() + kHandOver, 1);
    hit(gva::LimbHitResponseB);
    EXPECT_EQ(slot(4), kNoPlayer);
    EXPECT_EQ(calls.of(gva::PickMoveBySectorLeaveOutD)[0].words, (std::vector<uint32_t>{h(), v()}));
    EXPECT_EQ(load32(v() + kHandOver), 0u);
    EXPECT_EQ(cues(), (std::vector<std::vector<uint32_t>>{{4, 2}}));
    EXPECT_TRUE(random.bounds.empty());

    // Flag 2 on the hitter lowers the victim's draw from 25 and 10 to 15 and 5 and raises the foul
    // chance from 60 to 80. The -1 entries are placeholders: a resisted hit makes no foul
    // decision, so the chance is not read there.
    const struct {
        uint32_t hitter_flags;
        bool resist, called;
        std::vector<float> draw;
        std::vector<std::vector<uint32_t>> cues;
        float chance;
    } cases[] = {
        {2, true, false, {15.0f, 5.0f}, {{1, 1}}, -1},
        {0, true, false, {25.0f, 10.0f}, {{1, 1}}, -1},
        {2, false, false, {15.0f, 5.0f}, {{4, 1}}, 80.0f},
        {2, false, true, {15.0f, 5.0f}, {{9, 1}}, 80.0f},
        {0, false, false, {25.0f, 10.0f}, {{4, 1}}, 60.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hitter_flags << " resist " << c.resist << " foul " << c.called);
        set_slot(0, kV);
        store32(h() + kFlags, c.hitter_flags);
        store32(v() + kFlags, 128);
        // Cleared so that 25 can come only from this hit; a resisted one must leave the zero in
        // place.
        store32(h() + kFrameCount700, 0);
        foul = c.called;
        calls.clear();
        // Against the team value of 50, a draw of 0 resists and 99 does not.
        random.queue({c.resist ? 0u : 99u});
        hit(gva::LimbHitResponseB);
        EXPECT_EQ(draws_made(), (std::vector<std::vector<float>>{c.draw}));
        EXPECT_EQ(cues(), c.cues);
        EXPECT_EQ(ball_taken(), !c.resist);
        EXPECT_EQ(load32(h() + kFrameCount700), c.resist ? 0u : 25u);
        if (!c.resist) {
            EXPECT_EQ(chance(), c.chance);
            EXPECT_EQ(load32(v() + kFrameCount700), 70u);
        }
    }
}

TEST_F(LimbHitTest, ResponseCForAnInactiveHitterAnInactiveVictimAndBallMode6) {
    // An inactive hitter: protections ignored, no draw, takes the ball without the last owner,
    // never a foul decision.
    store32(h() + kActive, 0);
    // One protecting bit and one resisting bit together: for an active hitter the first would end
    // the response and the second would cost a draw.
    store32(v() + kFlags, 0x8000 | 0x200000);
    set_slot(1, kNoPlayer);
    hit(gva::LimbHitResponseC);
    EXPECT_TRUE(random.bounds.empty());
    EXPECT_TRUE(ball_taken());
    EXPECT_EQ(slot(1), kNoPlayer);
    EXPECT_EQ(calls.count(gva::ExtraPlayerDecide), 0u);
    EXPECT_EQ(cues(), (std::vector<std::vector<uint32_t>>{{6, 2}}));
    EXPECT_EQ(calls.of(gva::PickMoveBySectorLeaveOutC)[0].words, (std::vector<uint32_t>{h(), v()}));
    // An inactive opponent is untouched, an inactive team-mate is not.
    store32(h() + kActive, 1);
    // The flags are cleared so that the inactive word alone decides the next case.
    store32(v() + kFlags, 0);
    store32(v() + kActive, 0);
    set_slot(0, kNoPlayer);
    calls.clear();
    hit(gva::LimbHitResponseC);
    EXPECT_TRUE(cues().empty());
    store32(player(4) + kActive, 0);
    calls.clear();
    // Player 4 is on the hitter's side. The call is made directly because `hit` is tied to the
    // fixed victim, and since `calls` was just cleared both cues come from this one hit.
    call_balanced(gva::LimbHitResponseC, {h(), player(4)});
    EXPECT_EQ(cues(), (std::vector<std::vector<uint32_t>>{{6, 2}, {6, 2}}));
    // Ball mode 6: the hitter falls only for a victim with a planned move.
    store32(v() + kActive, 1);
    store32(kBallState + 0xEC, 6);
    // The fall takes no draw: a plan state of 0 gives nothing at all, and 3 gives the unforced
    // fall. Neither leads to a cue.
    for (uint32_t plan : {0u, 3u}) {
        store32(v() + kPlanState, plan);
        calls.clear();
        states.clear();
        hit(gva::LimbHitResponseC);
        EXPECT_EQ(states, plan ? (std::vector<StateCall>{{h(), 269, 0, 0, 1}}) : std::vector<StateCall>{});
        EXPECT_TRUE(cues().empty());
    }
}

TEST_F(LimbHitTest, ResponseCAgainstTheCarrierDrawsAtItsBaseAndCallsWithChance55) {
    for (uint32_t called : {0u, 1u}) {
        set_slot(0, kV);
        store32(v() + kFlags, 0x200000);
        foul = called;
        calls.clear();
        // 99 is above 50, so the carrier fails to resist and each pass goes on to the foul
        // decision.
        random.queue({99});
        hit(gva::LimbHitResponseC);
        EXPECT_EQ(draws_made(), (std::vector<std::vector<float>>{{45.0f, 10.0f}}));
        EXPECT_FALSE(ball_taken());  // only an inactive hitter takes it
        EXPECT_EQ(slot(0), kNoPlayer);
        EXPECT_EQ(chance(), 55.0f);
        EXPECT_EQ(cues(), (std::vector<std::vector<uint32_t>>{{called ? 11u : 6u, 2}}));
        EXPECT_EQ(restart(), called ? (std::vector<uint32_t>{kH, kV}) : std::vector<uint32_t>{});
    }
    // A resisting carrier: nothing else happens.
    set_slot(0, kV);
    calls.clear();
    // A draw of 0 resists. `foul` is still 1 from the last pass, so the empty cue list also shows
    // that a resisting carrier stops the response before the foul decision.
    random.queue({0});
    hit(gva::LimbHitResponseC);
    EXPECT_TRUE(cues().empty());
    EXPECT_EQ(slot(0), kV);
}

TEST_F(LimbHitTest, ResponseDSlowsTheHitterAndStartsTheEffectBeforeAnyBallLogic) {
    // Equal components show that y is treated apart from x and z: 1.0 becomes 0.85 on the ground
    // axes and 0.1 upward.
    put_vec(h() + kStep, 1.0f, 1.0f, 1.0f);
    store32(v() + kFlags, 0x200000);
    // The sense is the reverse of the team-value draws: here a high number keeps the ball and a
    // low one loses it, with 30 still losing.
    random.queue({31});  // above 30: the carrier keeps the ball
    hit(gva::LimbHitResponseD);
    EXPECT_EQ(f(h() + kStepX), 0.85f);
    EXPECT_EQ(f(h() + kStepY), 0.1f);
    EXPECT_EQ(f(h() + kStepZ), 0.85f);
    ASSERT_EQ(calls.count(gva::StartEffect16Or17At), 1u);
    // The slowed step and the effect were already checked above, so they take place even when the
    // carrier keeps the ball.
    EXPECT_EQ(slot(0), kV);
    EXPECT_TRUE(cues().empty());
    // The victim's part 1 asked, then the effect at it, ahead of every other call of note.
    const std::vector<GuestVa> order = calls.order();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], gva::GetModelPartPos);
    EXPECT_EQ(order[1], gva::StartEffect16Or17At);
    EXPECT_EQ(calls.of(gva::GetModelPartPos)[0].word(0), v());
    EXPECT_EQ(calls.of(gva::GetModelPartPos)[0].word(1), 1u);
    // Both calls get the same address: the part position is written there and the effect then
    // reads it.
    EXPECT_EQ(calls.of(gva::StartEffect16Or17At)[0].word(0), calls.of(gva::GetModelPartPos)[0].word(2));
    // At r the ball is lost; R without flow option C is the first reaction; the foul at 85.
    for (uint32_t called : {0u, 1u}) {
        set_slot(0, kV);
        foul = called;
        calls.clear();
        random.queue({30});
        hit(gva::LimbHitResponseD);
        EXPECT_EQ(slot(0), kNoPlayer);
        // The reaction comes whether or not a foul is called, unlike the case without the ball in
        // mode 6, where a called foul replaces it.
        EXPECT_EQ(calls.count(gva::PickMoveBySectorLeaveOutA), 1u);
        EXPECT_EQ(chance(), 85.0f);
        EXPECT_EQ(cues(), (std::vector<std::vector<uint32_t>>{{called ? 10u : 5u, 2}}));
    }
}

TEST_F(LimbHitTest, ResponseDWithoutTheBallByBallModeAndFlowOptionC) {
    set_slot(0, kNoPlayer);
    // Ball mode 6: the foul decision at 90, the reaction only when none is called.
    store32(kBallState + 0xEC, 6);
    for (uint32_t called : {0u, 1u}) {
        foul = called;
        calls.clear();
        hit(gva::LimbHitResponseD);
        EXPECT_EQ(chance(), 90.0f);
        EXPECT_EQ(cues(), (std::vector<std::vector<uint32_t>>{{called ? 10u : 5u, 2}}));
        EXPECT_EQ(calls.count(gva::PickMoveBySectorLeaveOutA), called ? 0u : 1u);
    }
    // Otherwise R: flow option C and a draw below 85 give the second reaction and count the side.
    store32(kBallState + 0xEC, 0);
    store32(kFlowOptionC, 1);
    // The two sides of the strict limit: 84 gives the second reaction and counts, 85 falls back to
    // the first and leaves the count alone.
    for (uint32_t draw : {84u, 85u}) {
        store32(kSideCount3 + 4, 0);
        calls.clear();
        random.queue({draw});
        hit(gva::LimbHitResponseD);
        EXPECT_EQ(calls.count(gva::PickMoveBySectorLeaveOutB), draw < 85 ? 1u : 0u);
        EXPECT_EQ(calls.count(gva::PickMoveBySectorLeaveOutA), draw < 85 ? 0u : 1u);
        EXPECT_EQ(load32(kSideCount3 + 4), draw < 85 ? 1u : 0u);
        // `foul` still holds 1 here, so cue 5 in place of 10 agrees with the check below that
        // outside mode 6 no decision is asked.
        EXPECT_EQ(cues(), (std::vector<std::vector<uint32_t>>{{5, 2}}));
        EXPECT_EQ(calls.count(gva::ExtraPlayerDecide), 0u);
    }
}

TEST_F(LimbHitTest, ResponseEOnlyKnocksTheBallOffItsCarrier) {
    // Both bits protect the victim from the other four responses; this one takes the ball off him
    // all the same.
    store32(v() + kFlags, 1 | 0x80000000);
    hit(gva::LimbHitResponseE);
    EXPECT_EQ(slot(0), kNoPlayer);
    EXPECT_EQ(load32(kPhaseWord), 2u);
    EXPECT_EQ(load32(v() + kFrameCount700), 70u);
    EXPECT_EQ(calls.of(gva::PickMoveBySector)[0].words, (std::vector<uint32_t>{h(), v()}));
    EXPECT_TRUE(cues().empty());
    calls.clear();
    // The first hit emptied slot 0, so the victim is no longer the carrier. The marker 5 would
    // turn into 2 if the knock-loose step ran again.
    store32(kPhaseWord, 5);
    hit(gva::LimbHitResponseE);
    EXPECT_EQ(calls.count(gva::PickMoveBySector), 0u);
    EXPECT_EQ(load32(kPhaseWord), 5u);
    EXPECT_TRUE(random.bounds.empty());
}
}  // namespace
