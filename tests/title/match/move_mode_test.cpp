// The move-mode step: one table over the modes and sectors (speed written or only used, the
// velocity along the heading, the heading triple, the state), the phase cases of modes 1 and 3,
// the standing states by who has the ball, and the planned move that leaves everything alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

// Drives ApplyPlayerMoveMode on one player record and checks what it leaves in memory and which
// guest routines it called. A case starts from the record that fresh() builds, alters the few
// fields it is about and makes the call through run(). After that state_set() reads the requested
// state from the call log, while oriented() and the word comparisons read the record. Record and
// log carry over from one call to the next, so a loop over cases has to start each pass with
// fresh().
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kBlockState632 = 632, kTime464 = 464;
// All bits set, so it cannot equal a state number in the tables; it stands for no state both in a
// row and as the result of state_set().
constexpr uint32_t kNoState = 0xFFFFFFFF;
// Neither 0 nor a quarter turn, so sine (about 0.479) and cosine (about 0.878) differ and swapped
// axes would show.
constexpr float kHeading = 0.5f;

class ApplyMoveModeTest : public MoveModeTest {
protected:
    void SetUp() override {
        MoveModeTest::SetUp();
        // Tests that do not loop over cases rely on this call for their starting record.
        fresh();
    }
    // Player 6 as reset, heading 0.5, a velocity and a heading triple of its own; phase 6, no
    // ball owner, situation 0, sector 0; the log empty.
    void fresh() {
        reset_player(r, 6, 0);
        store32(r + kMoveHeading, fw(kHeading));
        // Four distinct non-zero values, so a vector left alone can be told from one that was
        // zeroed or had only some words written.
        put_vec(r + kStep, 7.0f, 8.0f, 9.0f, 2.0f);
        put_vec(r + kVecF, 1.0f, 2.0f, 3.0f, 4.0f);
        set_phases(6, 0);
        set_slot(0, kNoPlayer);
        store32(kMatchSituation, 0);
        sector = 0;
        // Without this the second case of a loop would still see the first one's calls, and the
        // at-most-one check in state_set() would fail.
        calls.clear();
    }
    void run() { call_guest_v(gva::ApplyPlayerMoveMode, {r}); }
    // The state set in the call, kNoState for none (and at most one).
    uint32_t state_set() const {
        const auto v = calls.of(gva::SetPlayerState);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot stand in
        // a function that returns one.
        EXPECT_LE(v.size(), 1u);
        for (const GuestCall& c : v) {
            EXPECT_EQ(c.word(0), r);
            EXPECT_EQ(c.word(2), 0u);
            EXPECT_EQ(c.word(3), 0u);
            EXPECT_EQ(c.word(4), 1u);
        }
        return v.empty() ? kNoState : v[0].word(1);
    }
    bool oriented() const {
        // Compares raw words, so the match is bit for bit. The triple fresh() writes cannot pass,
        // as its last word is 4 and not 1.
        return words(r + kVecF, 4) == std::vector<uint32_t>{0xBFC90FDB, fw(kHeading), 0, fw(1.0f)};
    }
    const GuestVa r = player(6);
};

TEST_F(ApplyMoveModeTest, ModesBySectorGiveSpeedVelocityTripleAndState) {
    struct Mode {
        uint32_t mode;
        float speed;            // +516 after the call
        float scale;            // the velocity's length
        uint32_t states[4];     // by sector; kNoState none
        bool orients, pairs;
    };
    constexpr float kStart = kResetSpeed;  // 4.5
    const float step_run = 0.25f * 270.0f;  // 67.5
    // Modes 3, 1, 4 and 7 store a new speed and move at it: mode 3 has 67.5 x 1.5 = 101.25 in both
    // columns. Modes 9, 2 and 5 keep 4.5 and only use it: 4.5 / 67.5 is about 0.067, 4.5 x 67.5 is
    // 303.75 and 2 x 4.5 is 9. Mode 9's scale is worked out in double and narrowed once, since the
    // velocity is compared for exact equality.
    const Mode modes[] = {
        {3, step_run * 1.5f, step_run * 1.5f, {30, 330, 333, 336}, false, false},
        {1, step_run, step_run, {327, 329, 332, 335}, false, false},
        {4, 0.25f * 200.0f, 0.25f * 200.0f, {317, 319, 321, 323}, false, false},
        {7, step_run, step_run, {325, 325, 325, 325}, true, false},
        {9, kStart, float(kStart * (1.0 / step_run)), {283, 283, 283, 283}, true, false},
        {2, kStart, kStart * step_run, {kNoState, kNoState, kNoState, kNoState}, true, true},
        {5, kStart, 2.0f * kStart, {34, 34, 34, 34}, true, false},
        {0, kStart, 0.0f, {kNoState, kNoState, kNoState, kNoState}, false, false},
        {6, kStart, 0.0f, {kNoState, kNoState, kNoState, kNoState}, false, false},
        {8, kStart, 0.0f, {kNoState, kNoState, kNoState, kNoState}, false, false},
    };
    for (const Mode& m : modes) {
        for (uint32_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(testing::Message() << "mode " << m.mode << " sector " << s);
            fresh();
            store32(r + kSteerMode, m.mode);
            sector = s;
            run();
            EXPECT_EQ(f(r + kSpeed), m.speed);
            EXPECT_EQ(state_set(), m.states[s]);
            EXPECT_EQ(oriented(), m.orients);
            EXPECT_EQ(calls.count(gva::PickPairedStates), m.pairs ? 1u : 0u);
            // ASSERT, because the next line indexes the first call. Modes 0, 6 and 8 must ask for
            // the sector too, although they neither move the player nor set a state.
            ASSERT_EQ(calls.count(gva::TargetSectorByHeading), 1u);
            const GuestCall t = calls.of(gva::TargetSectorByHeading)[0];
            EXPECT_EQ(t.word(1), r + kTarget);
            EXPECT_EQ(t.word(2), r + kPosition);
            // A scale of 0 marks a mode that leaves both vectors alone, not one that writes a zero
            // velocity.
            if (m.scale == 0.0f) {
                EXPECT_EQ(words(r + kStep, 4), (std::vector<uint32_t>{fw(7.0f), fw(8.0f), fw(9.0f), fw(2.0f)}));
                EXPECT_EQ(words(r + kVecF, 4), (std::vector<uint32_t>{fw(1.0f), fw(2.0f), fw(3.0f), fw(4.0f)}));
            } else {
                // X takes the sine and z the cosine: mode 5, with length 9, gives about 4.31 and
                // 7.90.
                EXPECT_EQ(f(r + kStepX), std::sin(kHeading) * m.scale);
                EXPECT_EQ(f(r + kStepY), 0.0f);
                EXPECT_EQ(f(r + kStepZ), std::cos(kHeading) * m.scale);
            }
            // A false oriented() would also accept a half-written triple, so here the four
            // starting words must have survived.
            if (!m.orients) {
                EXPECT_EQ(words(r + kVecF, 4), (std::vector<uint32_t>{fw(1.0f), fw(2.0f), fw(3.0f), fw(4.0f)}));
            }
        }
    }
}

TEST_F(ApplyMoveModeTest, ModeThreeInPhaseThreeSectorTwoAndThePhaseTwoTurn) {
    struct Case {
        uint32_t phase, sector, block;
        uint32_t state;
        bool orients;
    };
    // State 30 is also mode 3's ordinary answer for sector 0, so the state alone does not show the
    // turn; the heading triple does. Row {3, 3, 2} would be 336 by sector but becomes 30 with the
    // triple written, while in phase 3 sector 2 keeps 333 whether +632 holds 0, 1 or 2.
    const Case cases[] = {{3, 2, 0, 333, false}, {3, 2, 1, 333, false}, {3, 2, 2, 333, false},
                          {3, 0, 1, 30, true},   {3, 3, 2, 30, true},   {3, 1, 0, 330, false},
                          {2, 2, 0, 30, true},   {2, 3, 0, 30, true},   {6, 1, 2, 30, true},
                          {6, 2, 3, 333, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " sector " << c.sector << " +632 " << c.block);
        fresh();
        store32(r + kSteerMode, 3);
        // Has to follow fresh(), which puts the phase back to 6.
        set_phases(c.phase, 0);
        sector = c.sector;
        store32(r + kBlockState632, c.block);
        run();
        EXPECT_EQ(state_set(), c.state);
        EXPECT_EQ(oriented(), c.orients);
    }
}

TEST_F(ApplyMoveModeTest, ModeOneAfterACatchOnlyWithTheTimeStrictlyAbove) {
    struct Case {
        uint32_t phase, previous;
        float time;
        uint32_t state;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only phase 2 after phase 4 with a time above 0 gives 327. The last two rows each change one
    // of the phases, and NaN fails an ordered comparison, so it ends with 0 and -0.5.
    for (const Case& c : {Case{2, 4, 0.5f, 327}, Case{2, 4, 0.0f, 332}, Case{2, 4, -0.5f, 332}, Case{2, 4, nan, 332},
                          Case{2, 3, 0.5f, 332}, Case{3, 4, 0.5f, 332}}) {
        SCOPED_TRACE(testing::Message() << c.phase << " after " << c.previous << " time " << c.time);
        fresh();
        store32(r + kSteerMode, 1);
        set_phases(c.phase, c.previous);
        // Sector 2 makes the ordinary answer 332; in sector 0 it would be 327 as well and the
        // cases could not be told apart.
        sector = 2;
        guest_store<float>(r + kTime464, c.time);
        run();
        EXPECT_EQ(state_set(), c.state);
        EXPECT_EQ(oriented(), c.state == 327);
    }
}

// The record is not reset between the calls, so an earlier pick must not suppress a later one, and
// the speed must still be 4.5 after three velocities were derived from it.
TEST_F(ApplyMoveModeTest, ModeTwoPicksPairedStatesOnEveryCall) {
    store32(r + kSteerMode, 2);
    run();
    run();
    run();
    EXPECT_EQ(calls.count(gva::PickPairedStates), 3u);
    EXPECT_EQ(calls.of(gva::PickPairedStates)[2].word(0), r);
    EXPECT_EQ(f(r + kSpeed), kResetSpeed);
}

TEST_F(ApplyMoveModeTest, BothMarksUnsetStopThePlayerInAStandingState) {
    struct Case {
        const char* name;
        uint32_t owner;  // index, kNoPlayer none
        uint32_t situation;
        uint32_t state;
    };
    // The rows fix an order of precedence: holding the ball gives 316 even in situation 15,
    // situations 15 and 22 come next whoever has the ball, and only then does the owner's side
    // choose between 310 and 309.
    const Case cases[] = {
        {"own ball", 6, 3, 316},          {"own ball in situation 15", 6, 15, 316},
        {"situation 15", 2, 15, 311},     {"situation 22", kNoPlayer, 22, 311},
        {"nobody's ball", kNoPlayer, 3, 310}, {"the opponents' ball", 14, 3, 310},
        {"a team-mate's ball", 2, 3, 309},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        store32(r + kMoveHeading, kNoAngleBits);
        store32(r + kMarkB, kNoAngleBits);
        // Mode 3 would raise the speed to 101.25 if it were acted on, so the unchanged 4.5 below
        // shows that the mode is skipped.
        store32(r + kSteerMode, 3);
        set_slot(0, c.owner);
        store32(kMatchSituation, c.situation);
        run();
        EXPECT_EQ(words(r + kStep, 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
        EXPECT_EQ(state_set(), c.state);
        // The counts are unsigned, so a sum of 0 means that neither routine was called.
        EXPECT_EQ(calls.count(gva::TargetSectorByHeading) + calls.count(gva::GetFrameStep), 0u);
        EXPECT_EQ(f(r + kSpeed), kResetSpeed);
    }
}

// With a single mark unset the player is neither moved nor stopped: the old velocity stays and no
// state is requested.
TEST_F(ApplyMoveModeTest, OneMarkUnsetMovesNothing) {
    store32(r + kMoveHeading, kNoAngleBits);
    store32(r + kMarkB, fw(0.25f));
    store32(r + kSteerMode, 3);
    run();
    EXPECT_EQ(words(r + kStep, 4), (std::vector<uint32_t>{fw(7.0f), fw(8.0f), fw(9.0f), fw(2.0f)}));
    EXPECT_EQ(state_set(), kNoState);
    EXPECT_EQ(calls.count(gva::TargetSectorByHeading), 0u);
}

TEST_F(ApplyMoveModeTest, APlannedMoveReadsNothingButTheFlagWordAndWritesNothing) {
    // The 0 only selects the pass in which both marks hold the heading. The two passes cover the
    // records that would otherwise move the player and stop him.
    for (uint32_t marks : {0u, kNoAngleBits}) {
        fresh();
        store32(r + kMoveHeading, marks == 0 ? fw(kHeading) : marks);
        store32(r + kMarkB, marks == 0 ? fw(kHeading) : marks);
        store32(r + kSteerMode, 3);
        store32(r + kFlags2, 0x8);
        // Taken after the last setup store, so a difference afterwards can only come from the
        // call.
        const std::vector<uint32_t> before = words(r, kPlayerBytes / 4);
        run();
        EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::ObjTestFlags2}));
        EXPECT_EQ(calls.calls()[0].word(1), 0x8u);
        EXPECT_EQ(words(r, kPlayerBytes / 4), before);
    }
}
}  // namespace
