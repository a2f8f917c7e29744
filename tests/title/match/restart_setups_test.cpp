// The throw-in, goal-kick and offside free-kick set-ups: the restarting side, the taker's spot,
// angle, state and mode, the others' resets by group, the first listed pad of each side, the goal
// kick's receiver lock, the offside kick's receiver; a throw-in or offside kick with no free
// attacking player, an offside word of no player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/title/match/match_fixture.h"

// Runs the guest routines that arrange the 22 players for throw-ins, goal kicks, free kicks,
// penalties, shoot-outs and corners, and checks the player records and the logged calls they
// leave. RestartTest gives each player recognisable non-zero values and replaces the ball, search,
// state and model routines with fakes. The later fixtures add a formation block, angle fakes or
// wall codes. A test calls fresh() before each case, then sets its pads, free players and flags,
// then runs one routine. That order matters because fresh() wipes the lists, slots, attacking
// side, search answers and call log.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(GetFlowPosAddr, 0x0E9EAB)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(SetUpCornerPlayersLoopStep, 0x0D2FAC)
GUEST_EXTERN(SetUpCornerPlayersDefenderTail, 0x0D3147)


namespace {
using namespace match_test;
using namespace player_record;

// The angles are float bit patterns because the tests compare raw words: 0x3FC90FDB is half pi,
// and kMinusHalfPi differs from it in the sign bit alone.
constexpr uint32_t kPi = 0x40490FDB, kHalfPi = 0x3FC90FDB, kThreeHalfPi = 0x4096CBE4, kMinusHalfPi = 0xBFC90FDB;
constexpr uint32_t kExcluded = 0x04000000, kInputLockField = 728, kBody = 304;

// The pad lists, the end swap and the flow's words from PlayerQueryTest; the attacking side as
// SetAttackingSide leaves it; NearestFreePlayerToBall answering free_player[side]; and logged
// fakes of the ball's x (the ball record's), the ball owner and slot 3 setters (the slots set),
// SetPlayerState, PickWeightedState, UpdatePlayerFacingVector, PlaceObjectNode, RunObjectModel
// and GetRefreshRate (50).
class RestartTest : public PlayerQueryTest {
protected:
    void SetUp() override {
        PlayerQueryTest::SetUp();
        guest_store<float>(0x2320BC, -1790.0f);
        guest_store<float>(0x231FFC, 1790.0f);
        calls.fake(gva::SetAttackingSide, 1, [this](const GuestCall& c) {
            attacking_side = c.word(0);
            return 0u;
        });
        // When nearest is set it replaces the fixed answers, which lets a test answer successive
        // searches differently. Otherwise the answer is free_player for that side, where 0 means
        // that nobody is free.
        calls.fake(gva::NearestFreePlayerToBall, 1, [this](const GuestCall& c) {
            return nearest ? nearest(c.word(0)) : free_player[c.word(0) & 1];
        });
        calls.fake_f(gva::GetBallX, 0, [](const GuestCall&) { return double(f(kBallState)); });
        // Turns a record address into a player index. An address outside the player table becomes
        // kNoPlayer, so a routine that hands over no record leaves the slot empty instead of
        // holding a wild index.
        const auto index_of = [](uint32_t record) {
            return record >= kPlayers && record < kPlayers + kTableBytes ? (record - kPlayers) / kPlayerBytes : kNoPlayer;
        };
        calls.fake(gva::SetBallOwner, 1, [index_of](const GuestCall& c) {
            set_slot(0, index_of(c.word(0)));
            return 0u;
        });
        calls.fake(gva::SetMatchSlot3, 1, [index_of](const GuestCall& c) {
            set_slot(3, index_of(c.word(0)));
            return 0u;
        });
        calls.fake(gva::SetPlayerState, 5, [](const GuestCall& c) { return c.word(1); });
        for (GuestVa va : {gva::PickWeightedState, gva::UpdatePlayerFacingVector, gva::PlaceObjectNode,
                           gva::RunObjectModel})
            calls.fake(va, 2);
        calls.fake(gva::GetRefreshRate, 0, 50u);
        // Comes after the fakes so that the first test starts from the same state and empty log as
        // each later case. A fixture that writes more guest memory after this call must clear the
        // log again if its own set-up made calls.
        fresh();
    }
    // Every player active at a place of its own with a pad, marks, flags, a hand-over and mode 4;
    // empty pad lists and slots, side 0 attacking, no free players; the log empty.
    void fresh() {
        // The players are rebuilt before the marks below are written, since a reset afterwards
        // could wipe them. Indices below kSideSize belong to side 0, the rest to side 1.
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            reset_player(player(i), i, i < kSideSize ? 0 : 1);
            set_active(i, 1);
        }
        for (auto& list : side_lists)
            for (uint32_t& e : list) e = kNoPlayer;
        cursors[0] = cursors[1] = 0;
        for (uint32_t sl = 0; sl < kSlotCount; ++sl) set_slot(sl, sl == kTickSlot ? 0 : kNoPlayer);
        attacking_side = 0;
        free_player[0] = free_player[1] = 0;
        nearest = nullptr;
        calls.clear();
        // The marks are non-zero and differ from what a set-up writes, so both a reset and a
        // skipped player can be recognised. Pads and places follow the index: player 7 has pad 3
        // and stands at (70, 1, -35). Several tests rely on these formulas, so changing them here
        // means changing the expectations there.
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            const GuestVa r = player(i);
            store32(r + kModel, kScratch + 0x100 + 16 * i);
            store32(r + kPad, i % 4);
            store32(r + kMoveHeading, fw(0.5f));
            store32(r + kMarkB, fw(0.5f));
            store32(r + kFlags2, 0x1008);
            store32(r + kFlags, 0x100003);
            store32(r + kHandOver, 1);
            store32(r + kMode, 4);
            put_vec(r + kStep, 1.0f, 2.0f, 3.0f);
            set_position(r, 10.0f * i, 1.0f, -5.0f * i);
        }
    }
    // Exact roots and the host's sine and cosine, so the turned vectors are known.
    void fake_exact_trig() {
        fake_exact_roots(calls);
        calls.fake_f(gva::SinFast, 1, [](const GuestCall& c) { return double(std::sin(f32_from_bits(c.word(0)))); });
        calls.fake_f(gva::CosFast, 1, [](const GuestCall& c) { return double(std::cos(f32_from_bits(c.word(0)))); });
    }
    static void set_vec7(float x, float y, float z) { put_vec(kBallState + 0x70, x, y, z); }
    // Narrows the log of SetPlayerState to one record, so a test can check both how often that
    // player was given a state and the exact five arguments.
    std::vector<GuestCall> states_of(GuestVa r) const {
        std::vector<GuestCall> v;
        for (const GuestCall& c : calls.of(gva::SetPlayerState))
            if (c.word(0) == r) v.push_back(c);
        return v;
    }
    // Checks the marks a set-up clears. Pad, flags and mode are left out because the routines
    // treat them differently, so each test checks those itself. This is not the opposite of
    // untouched(): a player reset in part fails both.
    static bool reset(GuestVa r) {
        return load32(r + kMoveHeading) == kNoAngleBits && load32(r + kMarkB) == kNoAngleBits &&
               load32(r + kFlags2) == 0 && load32(r + kHandOver) == 0;
    }
    static bool untouched(GuestVa r) {
        return load32(r + kMoveHeading) == fw(0.5f) && load32(r + kFlags2) == 0x1008 && load32(r + kHandOver) == 1;
    }
    GuestVa free_player[2] = {0, 0};
    std::function<GuestVa(uint32_t)> nearest;
};

TEST_F(RestartTest, TheThrowInTakerStandsOutsideTheTouchlineFacingIn) {
    struct Case {
        float x, z;
        float want_x;
        uint32_t want_z, angle;
    };
    // From x = -1790 outwards the taker is put at -1680, and from 1790 outwards at 1680; between
    // them x is kept, as -1789 and 250.5 show. The z words are the floats 1098 and -1098. A ball
    // at z = 0 counts as positive, so it gives 1098 and the angle pi, while -0.5 gives -1098 and
    // 0.
    const Case cases[] = {{-1790.0f, -3.0f, -1680.0f, 0xC4894000, 0},  {-1900.0f, 3.0f, -1680.0f, 0x44894000, kPi},
                          {1790.0f, 0.0f, 1680.0f, 0x44894000, kPi},    {2000.0f, -0.5f, 1680.0f, 0xC4894000, 0},
                          {-1789.0f, 1075.0f, -1789.0f, 0x44894000, kPi}, {250.5f, -1075.0f, 250.5f, 0xC4894000, 0}};
    for (uint32_t s : {0u, 1u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "last side " << s << " at " << c.x << ", " << c.z);
            fresh();
            // The routine is told which side touched the ball last, and the other side restarts: s
            // = 0 needs a free player on side 1, here 14, and s = 1 one on side 0, here 3.
            const GuestVa t = player(s == 0 ? 14 : 3);
            free_player[s == 0 ? 1 : 0] = t;
            set_vec7(c.x, 7.0f, c.z);
            call_guest_v(gva::SetUpThrowInPlayers, {s});
            EXPECT_EQ(attacking_side, s == 0 ? 1u : 0u);
            EXPECT_EQ(f(t + kPosX), c.want_x);
            EXPECT_EQ(load32(t + kPosY), 0u);
            EXPECT_EQ(load32(t + kPosZ), c.want_z);
            // Both angle vectors get the same turn in their middle word and zeros around it, so
            // the taker's two facings agree from the start.
            EXPECT_EQ(words(t + kVecE, 3), (std::vector<uint32_t>{0, c.angle, 0}));
            EXPECT_EQ(words(t + kVecF, 3), (std::vector<uint32_t>{0, c.angle, 0}));
            EXPECT_EQ(words(t + kStep, 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
            EXPECT_EQ(load32(t + kPad), kNoPlayer);
            EXPECT_TRUE(reset(t));
            EXPECT_EQ(load32(t + kFlags), 0x100003u);
            EXPECT_EQ(load32(t + kMode), 13u);
            EXPECT_EQ(slot(0), (t - kPlayers) / kPlayerBytes);
            const auto st = states_of(t);
            ASSERT_EQ(st.size(), 1u);
            EXPECT_EQ(st[0].words, (std::vector<uint32_t>{t, 54, 1, 0, 1}));
            EXPECT_EQ(calls.of(gva::UpdatePlayerFacingVector).at(0).word(0), t);
            EXPECT_EQ(calls.of(gva::PlaceObjectNode).at(0).word(0), t);
            EXPECT_EQ(calls.of(gva::RunObjectModel).at(0).word(0), load32(t + kModel));
        }
    }
}

TEST_F(RestartTest, TheThrowInLeavesTheOthersInPlaceAndResetsTheEligible) {
    const GuestVa t = player(16);
    free_player[1] = t;
    set_vec7(100.0f, 0.0f, 1100.0f);
    // The four players are one of each kind the pass tells apart: an excluded flag, a positive
    // busy word, a negative busy word and an inactive player. The loop below expects the first two
    // to lose only their pad, the negative one to be reset but keep mode 4, and the inactive one
    // to be reset with mode 6.
    store32(player(2) + kFlags, kExcluded);
    store32(player(5) + kBusy, 1);
    store32(player(7) + kBusy, static_cast<uint32_t>(-1));  // negative: reset, mode kept
    store32(player(9) + kActive, 0);
    call_guest_v(gva::SetUpThrowInPlayers, {0});
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        const GuestVa r = player(i);
        if (r == t) continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(load32(r + kPad), kNoPlayer);
        // No one but the taker moves in a throw-in: place and step still hold the values fresh()
        // gave them, and no state is set.
        EXPECT_EQ(words(r + kPosition, 3), (std::vector<uint32_t>{fw(10.0f * i), fw(1.0f), fw(-5.0f * i)}));
        EXPECT_EQ(words(r + kStep, 3), (std::vector<uint32_t>{fw(1.0f), fw(2.0f), fw(3.0f)}));
        EXPECT_TRUE(states_of(r).empty());
        if (i == 2 || i == 5) {
            EXPECT_TRUE(untouched(r));
            EXPECT_EQ(load32(r + kMode), 4u);
            continue;
        }
        EXPECT_TRUE(reset(r));
        EXPECT_EQ(load32(r + kMode), i == 9 ? 6u : i == 7 ? 4u : 13u);
    }
    EXPECT_EQ(calls.count(gva::PickWeightedState), 0u);
}

TEST_F(RestartTest, TheFirstListedPadOfEachSideGoesToItsNearestFreePlayer) {
    struct Case {
        std::vector<uint32_t> list0, list1;
        bool mate_free;
    };
    // The rows cover a pad in the first entry, a pad after empty entries, empty lists, and a
    // restarting side with no second free player. In the second row the first listed pads are 3
    // and 1, so players 6 and 18 should get them.
    const Case cases[] = {{{2, 3}, {1, 0}, true},
                          {{kNoPlayer, kNoPlayer, 3}, {kNoPlayer, 1}, true},
                          {{}, {}, true},
                          {{2}, {1}, false}};
    for (const Case& c : cases) {
        fresh();
        for (uint32_t k = 0; k < c.list0.size(); ++k) side_lists[0][k] = c.list0[k];
        for (uint32_t k = 0; k < c.list1.size(); ++k) side_lists[1][k] = c.list1[k];
        free_player[1] = player(12);  // the taker, side 1 restarting
        // The ball is set after fresh() and the search is scripted last, because fresh() drops any
        // script from the case before.
        set_vec7(0.0f, 0.0f, 500.0f);
        // After the taker, the nearest free players: a team-mate and an opponent.
        nearest = [&, n = 0](uint32_t side) mutable -> GuestVa {
            // The counter belongs to the lambda, so it starts at 0 in each case. The first search
            // finds the taker; the later ones answer by side. If the routine looked for receivers
            // before the taker, player 12 would turn up in the wrong role.
            if (n++ == 0) return player(12);
            return side == 1 ? (c.mate_free ? player(18) : 0u) : player(6);
        };
        call_guest_v(gva::SetUpThrowInPlayers, {0});
        auto first = [](const std::vector<uint32_t>& l) {
            for (uint32_t p : l)
                if (p != kNoPlayer) return p;
            return kNoPlayer;
        };
        EXPECT_EQ(load32(player(18) + kPad), c.mate_free ? first(c.list1) : kNoPlayer);
        EXPECT_EQ(load32(player(6) + kPad), first(c.list0));
        // The free team-mate is also recorded in slot 3. Without one the slot stays empty and the
        // restarting side's listed pad goes to nobody, while the other side still gets its own.
        EXPECT_EQ(slot(3), c.mate_free ? 18u : kNoPlayer);
        // Counts the pads over the whole table, so a pad left on a third player fails even though
        // the two receivers are right. Each bracket below adds one for a side whose pad could be
        // handed out.
        uint32_t padded = 0;
        for (uint32_t i = 0; i < kPlayerCount; ++i) padded += load32(player(i) + kPad) != kNoPlayer;
        EXPECT_EQ(padded, (c.mate_free && first(c.list1) != kNoPlayer) + (first(c.list0) != kNoPlayer));
    }
}

// After fresh() both free players are 0, so the search for the taker fails. The attacking side is
// still switched and each player still loses pad and marks, but nobody is placed, no owner is set,
// and the listed pad 2 stays unassigned.
TEST_F(RestartTest, AThrowInWithNoFreeAttackingPlayerPlacesNoTaker) {
    set_vec7(100.0f, 0.0f, 1100.0f);
    side_lists[1][0] = 2;
    call_guest_v(gva::SetUpThrowInPlayers, {0});
    EXPECT_EQ(calls.count(gva::SetBallOwner) + calls.count(gva::SetPlayerState) + calls.count(gva::PlaceObjectNode), 0u);
    EXPECT_EQ(slot(0), kNoPlayer);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        EXPECT_EQ(load32(player(i) + kPad), kNoPlayer);
        EXPECT_TRUE(reset(player(i)));
        EXPECT_EQ(words(player(i) + kPosition, 3), (std::vector<uint32_t>{fw(10.0f * i), fw(1.0f), fw(-5.0f * i)}));
    }
    EXPECT_EQ(attacking_side, 1u);
}

TEST_F(RestartTest, TheGoalKickTakerIsTheRestartingSidesLastPlayerBehindTheBall) {
    struct Case {
        uint32_t last;
        uint32_t taker, attacking;
        float ball_x, want_x;
        uint32_t angle;
    };
    // The first number is the last toucher's index: 3 gives the kick to side 1 with player 21, and
    // 15 gives it to side 0 with player 10. An index beyond the table, 99, comes out as side 1.
    // The taker stands 79 further from the centre line than the ball: -500 gives -579, 300.5 gives
    // 379.5. A ball at x = 0 counts as positive and gives 79.
    const Case cases[] = {{3, 21, 1, -500.0f, -579.0f, kHalfPi}, {15, 10, 0, 0.0f, 79.0f, kThreeHalfPi},
                          {99, 21, 1, 300.5f, 379.5f, kThreeHalfPi}, {15, 10, 0, -0.25f, -79.25f, kHalfPi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "last " << c.last << " ball " << c.ball_x);
        fresh();
        put_vec(kBallState, c.ball_x, 4.0f, -222.0f);
        const GuestVa t = player(c.taker);
        // Taken before the call because the goal-kick taker keeps pad and marks, unlike the
        // throw-in taker, whose pad and marks are cleared.
        const std::vector<uint32_t> pad_and_marks = {load32(t + kPad), load32(t + kMoveHeading), load32(t + kMarkB)};
        call_guest_v(gva::SetUpGoalKickPlayers, {0x77, c.last});
        EXPECT_EQ(attacking_side, c.attacking);
        EXPECT_EQ(f(t + kPosX), c.want_x);
        EXPECT_EQ(load32(t + kPosY), 0u);
        EXPECT_EQ(f(t + kPosZ), -222.0f);
        EXPECT_EQ(words(t + kVecE, 3), (std::vector<uint32_t>{0, c.angle, 0}));
        EXPECT_EQ(words(t + kVecF, 3), (std::vector<uint32_t>{0, c.angle, 0}));
        EXPECT_EQ((std::vector<uint32_t>{load32(t + kPad), load32(t + kMoveHeading), load32(t + kMarkB)}), pad_and_marks);
        EXPECT_EQ(words(t + kStep, 3), (std::vector<uint32_t>{fw(1.0f), fw(2.0f), fw(3.0f)}));
        EXPECT_EQ(load32(t + kMode), 6u);
        EXPECT_EQ(slot(0), c.taker);
        const auto st = states_of(t);
        ASSERT_EQ(st.size(), 1u);
        EXPECT_EQ(st[0].words, (std::vector<uint32_t>{t, 520, 1, 0, 1}));
        // The taker gets its place and state but no model node is placed for it, so the log must
        // hold no such call with its record.
        for (const GuestCall& n : calls.of(gva::PlaceObjectNode)) EXPECT_NE(n.word(0), t);
    }
}

TEST_F(RestartTest, TheGoalKickResetsTheEligibleOthersAndLocksTheReceiver) {
    store32(player(2) + kFlags, kExcluded);
    store32(player(5) + kBusy, 1);
    store32(player(9) + kActive, 0);
    side_lists[1][0] = 3;
    side_lists[0][1] = 1;
    free_player[1] = player(13);
    free_player[0] = player(4);
    // The last toucher 7 is on side 0, so side 1 restarts and its last player, 21, takes the kick.
    // Player 13 is then side 1's nearest free player and 4 is side 0's.
    call_guest_v(gva::SetUpGoalKickPlayers, {0, 7});
    std::vector<uint32_t> weighted;
    for (const GuestCall& c : calls.of(gva::PickWeightedState)) {
        EXPECT_EQ(c.word(1), 1u);
        weighted.push_back((c.word(0) - kPlayers) / kPlayerBytes);
    }
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        if (i == 21) continue;
        SCOPED_TRACE(i);
        const GuestVa r = player(i);
        if (i != 13 && i != 1 && i != 4) {
            EXPECT_EQ(load32(r + kPad), kNoPlayer);
        }
        // An inactive player is skipped here together with the excluded and busy ones, where the
        // throw-in resets it and gives it mode 6. The three keep their flags as well.
        if (i == 2 || i == 5 || i == 9) {
            EXPECT_TRUE(untouched(r));
            EXPECT_EQ(load32(r + kFlags), i == 2 ? kExcluded : 0x100003u);
            EXPECT_EQ(load32(r + kMode), 4u);
            continue;
        }
        want.push_back(i);
        EXPECT_TRUE(reset(r));
        // The reset clears the 0x100000 bit and keeps the low two: 0x100003 becomes 3. The
        // throw-in and the offside kick leave this word whole.
        EXPECT_EQ(load32(r + kFlags), 0x000003u);
        EXPECT_EQ(load32(r + kMode), 15u);
    }
    // The wanted list was built in index order, so this also checks that the states are picked in
    // one pass from player 0 upwards, each player once.
    EXPECT_EQ(weighted, want);
    EXPECT_EQ(calls.count(gva::PlaceObjectNode), want.size());
    // Side 1 restarts: its first pad (3) to player 13, locked for a second; side 0's first listed
    // pad (1, after an empty entry) to player 4, not locked.
    EXPECT_EQ(load32(player(13) + kPad), 3u);
    // The lock equals the faked refresh rate of 50. It belongs to the restarting side's receiver,
    // while player 4 of the other side gets its pad with a lock of 0.
    EXPECT_EQ(load32(player(13) + kInputLockField), 50u);
    EXPECT_EQ(load32(player(4) + kPad), 1u);
    EXPECT_EQ(load32(player(4) + kInputLockField), 0u);
    EXPECT_EQ(slot(3), kNoPlayer);
    // No listed pad: no lock.
    fresh();
    free_player[1] = player(13);
    call_guest_v(gva::SetUpGoalKickPlayers, {0, 7});
    EXPECT_EQ(load32(player(13) + kInputLockField), 0u);
    EXPECT_EQ(load32(player(13) + kPad), kNoPlayer);
}
}  // namespace

namespace {
// The free kick after an offside, on the restart fixture with exact roots, the host's sine and
// cosine, the ground angle (logged with the vector it is given, answering 0.5) and
// BestMateInDirection (answering best).
class OffsideTest : public RestartTest {
protected:
    void SetUp() override {
        RestartTest::SetUp();
        fake_exact_trig();
        calls.fake_f(gva::Vec3AngleXZ, 1, [this](const GuestCall& c) {
            // The call log keeps argument words, and here the word is an address. The vector is
            // copied out during the call because its memory may hold something else by the time
            // the test looks.
            aim = {f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)};
            return 0.5;
        });
        calls.fake(gva::BestMateInDirection, 1, [this](const GuestCall&) { return best; });
        store32(kBallState + 0x130, kNoPlayer);
        calls.clear();
    }
    // Writes the offside player's index and the ball before the call, since the routine takes no
    // arguments and reads both from the ball state.
    void offside(uint32_t index, float x, float z) {
        store32(kBallState + 0x130, index);
        put_vec(kBallState, x, 0.0f, z);
        call_guest_v(gva::SetUpFreeKickPlayers, {});
    }
    std::vector<float> aim;
    GuestVa best = 0;
};

TEST_F(OffsideTest, NoOffsidePlayerChangesNothing) {
    // Besides the empty marker this tries 22, the first index past the table, and 30. Each must
    // leave the whole player table equal word for word and start no search for a taker.
    for (uint32_t word : {kNoPlayer, 22u, 30u}) {
        fresh();
        store32(kBallState + 0x130, word);
        const std::vector<uint32_t> before = words(kPlayers, kTableBytes / 4);
        call_guest_v(gva::SetUpFreeKickPlayers, {});
        EXPECT_EQ(words(kPlayers, kTableBytes / 4), before);
        EXPECT_EQ(calls.count(gva::SetBallOwner) + calls.count(gva::NearestFreePlayerToBall), 0u);
    }
}

TEST_F(OffsideTest, TheTakerStandsBesideTheBallTurnedToTheNearPost) {
    struct Case {
        uint32_t offender, swapped;
        float x, z;
        float goal_x, post_z;
        uint32_t state;
    };
    // The side opposite the offender kicks: offender 15 gives side 0, which aims at x = 1800, or
    // -1800 with ends swapped. The near post takes the sign of the ball's z, and z = 0 counts as
    // positive. State 64 goes with x and z of the same sign, both non-zero; the other rows give
    // 63, including those with a zero.
    const Case cases[] = {
        {15, 0, -300.0f, 200.0f, 1800.0f, 120.0f, 63},  {15, 0, 300.0f, 200.0f, 1800.0f, 120.0f, 64},
        {15, 0, -300.0f, 0.0f, 1800.0f, 120.0f, 63},    {15, 0, -300.0f, -200.0f, 1800.0f, -120.0f, 64},
        {15, 1, 300.0f, -200.0f, -1800.0f, -120.0f, 63}, {4, 0, -300.0f, -200.0f, -1800.0f, -120.0f, 64},
        {4, 1, 0.0f, 50.0f, 1800.0f, 120.0f, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offender " << c.offender << " swapped " << c.swapped << " ball " << c.x
                                        << ", " << c.z);
        fresh();
        swapped = c.swapped;
        const uint32_t side = c.offender < 11 ? 1 : 0;
        const GuestVa t = player(side == 0 ? 6 : 17);
        free_player[side] = t;
        offside(c.offender, c.x, c.z);
        EXPECT_EQ(attacking_side, side);
        // The aim: the unit vector from the ball to the near post.
        const double ax = c.goal_x - c.x, az = c.post_z - c.z, al = std::sqrt(ax * ax + az * az);
        ASSERT_EQ(aim.size(), 3u);
        EXPECT_NEAR(aim[0], ax / al, 1e-6);
        EXPECT_EQ(aim[1], 0.0f);
        EXPECT_NEAR(aim[2], az / al, 1e-6);
        // 59 from the ball along the away vector turned by an eighth of a turn.
        const double wx = c.x - c.goal_x, wz = c.z, wl = std::sqrt(wx * wx + wz * wz);
        const double a = (c.state == 64 ? -1 : 1) * 0.7853982;
        const double ox = wx / wl * std::cos(a) - wz / wl * std::sin(a), oz = wx / wl * std::sin(a) + wz / wl * std::cos(a);
        // The place is compared within a tolerance because this side of the check computes in
        // double, while the record holds floats. The height is compared as a word, since it is
        // stored as plain zero.
        EXPECT_NEAR(f(t + kPosX), c.x + 59.0 * ox, 1e-3);
        EXPECT_EQ(load32(t + kPosY), 0u);
        EXPECT_NEAR(f(t + kPosZ), c.z + 59.0 * oz, 1e-3);
        const auto st = states_of(t);
        ASSERT_EQ(st.size(), 1u);
        EXPECT_EQ(st[0].words, (std::vector<uint32_t>{t, c.state, 1, 0, 1}));
        EXPECT_EQ(words(t + kVecE, 3), (std::vector<uint32_t>{0, fw(0.5f), 0}));
        EXPECT_EQ(words(t + kVecF, 3), (std::vector<uint32_t>{0, fw(0.5f), 0}));
        EXPECT_EQ(words(t + kStep, 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
        EXPECT_EQ(load32(t + kMode), 11u);
        EXPECT_EQ(slot(0), (t - kPlayers) / kPlayerBytes);
        EXPECT_EQ(load32(t + kPad), kNoPlayer);
        EXPECT_EQ(calls.of(gva::UpdatePlayerFacingVector).at(0).word(0), t);
        EXPECT_EQ(calls.of(gva::PlaceObjectNode).at(0).word(0), t);
    }
}

TEST_F(OffsideTest, EveryPadIsClearedAndTheEligibleReset) {
    store32(player(2) + kFlags, kExcluded);
    store32(player(5) + kBusy, 1);
    store32(player(9) + kActive, 0);
    free_player[0] = player(6);
    offside(15, -300.0f, 200.0f);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        SCOPED_TRACE(i);
        const GuestVa r = player(i);
        EXPECT_EQ(load32(r + kPad), kNoPlayer);
        // Player 6 is the taker and has its own test above, so the checks from here on cover the
        // players who stay where they were.
        if (i == 6) continue;
        EXPECT_EQ(words(r + kStep, 3), (std::vector<uint32_t>{fw(1.0f), fw(2.0f), fw(3.0f)}));
        if (i == 2 || i == 5) {
            EXPECT_TRUE(untouched(r));
            EXPECT_EQ(load32(r + kMode), 4u);
            continue;
        }
        EXPECT_TRUE(reset(r));
        EXPECT_EQ(load32(r + kFlags), 0x100003u);
        // An inactive player goes to mode 6 and the active ones to 11, the mode of this kick.
        // Players 2 and 5 lost their pad before the exclusion was looked at, which is why the pad
        // check stands above their branch.
        EXPECT_EQ(load32(r + kMode), i == 9 ? 6u : 11u);
    }
}

// Both sides list a pad, yet neither is handed out, so the handover depends on a taker having been
// found. The clearing of pads and marks does not, and still reaches each player.
TEST_F(OffsideTest, NoFreeTakerLeavesTheBallOwnerlessAndHandsOutNoPad) {
    side_lists[0][0] = 1;
    side_lists[1][0] = 2;
    offside(15, -300.0f, 200.0f);
    EXPECT_EQ(calls.count(gva::SetBallOwner) + calls.count(gva::SetPlayerState) + calls.count(gva::SetMatchSlot3), 0u);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        EXPECT_EQ(load32(player(i) + kPad), kNoPlayer);
        EXPECT_TRUE(reset(player(i)));
    }
}

TEST_F(OffsideTest, TheReceiverIsTheNearestFreeMateElseTheBestMateAhead) {
    for (bool mate_free : {true, false}) {
        SCOPED_TRACE(mate_free);
        fresh();
        side_lists[0][0] = 3;
        side_lists[1][0] = kNoPlayer;
        side_lists[1][1] = 2;
        best = player(9);
        // The first search gives the taker, player 6. The next one for side 0 gives player 7 or
        // nobody, and side 1 gives 13. The mate ahead is therefore asked for only when the second
        // search fails, which the call count below checks.
        nearest = [&, n = 0](uint32_t s) mutable -> GuestVa {
            if (n++ == 0) return player(6);
            return s == 0 ? (mate_free ? player(7) : 0u) : player(13);
        };
        offside(15, -300.0f, 200.0f);
        EXPECT_EQ(slot(3), mate_free ? 7u : 9u);
        EXPECT_EQ(load32(player(7) + kPad), mate_free ? 3u : kNoPlayer);
        // The fallback receiver goes into slot 3 but gets no pad: with no free mate, side 0's pad
        // 3 stays unassigned while side 1's pad 2 still reaches player 13.
        EXPECT_EQ(load32(player(9) + kPad), kNoPlayer);
        EXPECT_EQ(load32(player(6) + kPad), kNoPlayer);
        EXPECT_EQ(load32(player(13) + kPad), 2u);
        EXPECT_EQ(calls.count(gva::BestMateInDirection), mate_free ? 0u : 1u);
        if (!mate_free) {
            EXPECT_EQ(calls.of(gva::BestMateInDirection)[0].word(0), player(6));
        }
    }
}
}  // namespace

namespace {
// The penalty kick from formation block 1, entry e at (100 + e, 0, 10 e) with the ball flag on
// entry 3; the flow position at the flow block's words.
constexpr GuestVa kBlock1 = 0x28CAF8, kFlowPos = 0x2943D4;

class PenaltyTest : public RestartTest {
protected:
    void SetUp() override {
        RestartTest::SetUp();
        // An entry is 24 bytes, six floats: the place in the first three and the ball flag in the
        // last. The places differ from entry to entry, so a player put on the wrong entry shows at
        // once.
        for (uint32_t e = 0; e < 22; ++e) {
            const GuestVa at = kBlock1 + 24 * e;
            const float v[6] = {100.0f + e, 0.0f, 10.0f * e, 77.0f, 88.0f, e == 3 ? 1.0f : 0.0f};
            for (uint32_t k = 0; k < 6; ++k) guest_store<float>(at + 4 * k, v[k]);
        }
        calls.fake(gva::GetFlowPosAddr, 0, kFlowPos);
        put_vec(kFlowPos, 500.0f, 0.0f, 20.0f);
        calls.clear();
    }
    void penalty(uint32_t fouler, uint32_t fouled) { call_guest_v(gva::SetUpPenaltyPositions, {player(fouler), player(fouled)}); }
    // The sign is multiplied in, not skipped, because the words are compared as bits: mirroring
    // turns a zero coordinate into -0, whose word is 0x80000000. Entry 0 has such a zero in both y
    // and z.
    static std::vector<uint32_t> entry_pos(uint32_t e, float sign = 1.0f) {
        return {fw(sign * (100.0f + e)), fw(sign * 0.0f), fw(sign * 10.0f * e)};
    }
};

TEST_F(PenaltyTest, PlayersTakeTheirBlockEntriesAndTheFlaggedOneTheBall) {
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        fresh();
        // The flow position's x decides the mirroring: 500 keeps the block as written, while 0
        // already mirrors it.
        put_vec(kFlowPos, mirrored ? 0.0f : 500.0f, 0.0f, 20.0f);
        penalty(4, 15);
        EXPECT_EQ(attacking_side, 1u);
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            SCOPED_TRACE(i);
            const GuestVa r = player(i);
            // The fouled player is on side 1, so side 1 takes entries 0 to 10 and side 0 takes 11
            // to 21. Player 14 thus lands on the flagged entry 3 and becomes the taker, though
            // player 15 was the one fouled.
            const uint32_t e = i >= 11 ? i - 11 : 11 + i;
            EXPECT_EQ(words(r + kPosition, 3), entry_pos(e, mirrored ? -1.0f : 1.0f));
            // The second copy of the place keeps the block's own signs even when the position is
            // mirrored, so the two must not be expected to agree here.
            EXPECT_EQ(words(r + kVecA, 3), entry_pos(e));
            EXPECT_EQ(load32(r + kMode), 9u);
            EXPECT_EQ(load32(r + kFlags), 0u);
            EXPECT_EQ(words(r + kStep, 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
            const auto st = states_of(r);
            EXPECT_EQ(st.size(), i == 14 ? 1u : 0u);
        }
        EXPECT_EQ(slot(0), 14u);
        EXPECT_EQ(states_of(player(14))[0].words, (std::vector<uint32_t>{player(14), 56, 1, 0, 1}));
        EXPECT_EQ(load32(player(14) + kInputLockField), 65u);
        std::vector<uint32_t> weighted;
        for (const GuestCall& c : calls.of(gva::PickWeightedState)) weighted.push_back((c.word(0) - kPlayers) / kPlayerBytes);
        // Weighted states go to the attacking side without its taker. The fouling side is placed
        // but gets no state, as the count of 0 above also shows.
        EXPECT_EQ(weighted, (std::vector<uint32_t>{11, 12, 13, 15, 16, 17, 18, 19, 20, 21}));
        EXPECT_EQ(calls.count(gva::PlaceObjectNode), kPlayerCount);
    }
}

TEST_F(PenaltyTest, TheBodyAngleFollowsTheFoulingSideAndThePeriodAlone) {
    struct Case {
        uint32_t fouler, fouled, swapped, angle;
    };
    // The flow position's x is 300 in both unswapped rows, yet fouler 4 gives minus half pi and
    // fouler 15 plus half pi, so the angle cannot come from that position. Swapping the ends flips
    // the sign for either side.
    for (const Case& c : {Case{4, 15, 0, kMinusHalfPi}, Case{4, 15, 1, kHalfPi}, Case{15, 4, 1, kMinusHalfPi},
                          Case{15, 4, 0, kHalfPi}}) {
        SCOPED_TRACE(testing::Message() << c.fouler << " swapped " << c.swapped);
        fresh();
        swapped = c.swapped;
        put_vec(kFlowPos, c.swapped ? -300.0f : 300.0f, 0.0f, 0.0f);
        penalty(c.fouler, c.fouled);
        // The first and last index of each side are sampled, because both teams are turned to the
        // same angle.
        for (uint32_t i : {0u, 10u, 11u, 21u}) {
            EXPECT_EQ(words(player(i) + kVecE, 3), (std::vector<uint32_t>{0, c.angle, 0}));
            EXPECT_EQ(words(player(i) + kVecF, 3), (std::vector<uint32_t>{0, c.angle, 0}));
        }
    }
}

TEST_F(PenaltyTest, InactivePlayersAreLeftAloneAndThoseOutOfTheMatchParked) {
    store32(player(2) + kActive, 0);
    store32(player(18) + kBusy, 1);
    penalty(4, 15);
    const GuestVa a = player(2), b = player(18);
    // The inactive player keeps even its pad, 2 % 4 = 2, so the skip comes before the pads are
    // cleared. The busy one below is moved to x = 6000 with a state, mode and flag of its own.
    EXPECT_EQ(load32(a + kPad), 2u);
    EXPECT_TRUE(untouched(a));
    EXPECT_EQ(words(a + kPosition, 3), (std::vector<uint32_t>{fw(20.0f), fw(1.0f), fw(-10.0f)}));
    EXPECT_EQ(load32(a + kMode), 4u);
    EXPECT_EQ(words(b + kPosition, 4), (std::vector<uint32_t>{fw(6000.0f), 0, 0, fw(1.0f)}));
    EXPECT_EQ(states_of(b).at(0).words, (std::vector<uint32_t>{b, 303, 1, 0, 1}));
    EXPECT_EQ(load32(b + kFlags2), 0x8u);
    EXPECT_EQ(load32(b + kMode), 20u);
    EXPECT_EQ(load32(b + kPad), kNoPlayer);
    EXPECT_EQ(words(b + kVecE, 3), (std::vector<uint32_t>{0, kMinusHalfPi, 0}));
}

TEST_F(PenaltyTest, TheTakerTakesItsSidesPadFromAnInactiveHolder) {
    // Player 19 is inactive and so keeps its pad through the clearing pass. Giving pad 2 to the
    // taker, player 14, therefore has to take it away, or two records would name the same pad.
    store32(player(19) + kActive, 0);
    store32(player(19) + kPad, 2);
    store32(player(19) + kPadHeld, 0x11);
    store32(player(14) + kPadHeld, 0x22);
    side_lists[1][0] = 2;
    side_lists[1][1] = 3;
    side_lists[0][0] = kNoPlayer;
    side_lists[0][1] = 1;
    free_player[0] = player(6);
    penalty(4, 15);
    EXPECT_EQ(load32(player(14) + kPad), 2u);
    EXPECT_EQ(load32(player(19) + kPad), kNoPlayer);
    // The held words change places with the pad: 0x11 follows pad 2 to the taker, and the taker's
    // 0x22 goes to player 19.
    EXPECT_EQ(load32(player(14) + kPadHeld), 0x11u);
    EXPECT_EQ(load32(player(19) + kPadHeld), 0x22u);
    EXPECT_EQ(load32(player(6) + kPad), 1u);
    uint32_t padded = 0;
    for (uint32_t i = 0; i < kPlayerCount; ++i) padded += load32(player(i) + kPad) != kNoPlayer;
    EXPECT_EQ(padded, 2u);
    // With nobody holding it the pad simply goes to the taker.
    fresh();
    side_lists[1][0] = 3;
    penalty(4, 15);
    EXPECT_EQ(load32(player(14) + kPad), 3u);
}
}  // namespace

namespace {
// The shoot-out from formation block 2, entry e at (200 + e, 0, 20 e) with the ball flag on
// entries 4 (an attacking slot) and 15 (an other-side one).
constexpr GuestVa kBlock2 = 0x28CD08;

class ShootoutTest : public RestartTest {
protected:
    void SetUp() override {
        RestartTest::SetUp();
        // Entry 15 is 11 + 4, the same slot as entry 4 but on the other side. Flagging both shows
        // whether a routine looks at the side as well as at the flag.
        for (uint32_t e = 0; e < 22; ++e) {
            const GuestVa at = kBlock2 + 24 * e;
            const float v[6] = {200.0f + e, 0.0f, 20.0f * e, 0.0f, 0.0f, e == 4 || e == 15 ? 1.0f : 0.0f};
            for (uint32_t k = 0; k < 6; ++k) guest_store<float>(at + 4 * k, v[k]);
        }
        calls.clear();
    }
    static std::vector<uint32_t> entry_pos(uint32_t e) { return {fw(200.0f + e), 0, fw(20.0f * e)}; }
    // The attacking side reads the block's first half and the other side its second. With side 1
    // attacking, player 15 (slot 4) gets entry 4 and player 4 gets entry 15.
    static uint32_t entry_of(uint32_t i, uint32_t attacking) {
        const uint32_t side = i < 11 ? 0 : 1, slot = i % 11;
        return side == attacking ? slot : 11 + slot;
    }
};

TEST_F(ShootoutTest, TheLineUpTurnsEveryActivePlayerToNinetyAndGivesNoPad) {
    // Set by hand because the line-up uses the attacking side already chosen and does not set it,
    // which the call count checks. Were it left at 0, player 4 would be on entry 4.
    attacking_side = 1;
    store32(player(6) + kActive, 0);
    side_lists[0][0] = 1;
    call_guest_v(gva::SetUpShootoutPositions, {});
    EXPECT_EQ(calls.count(gva::SetAttackingSide), 0u);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        SCOPED_TRACE(i);
        const GuestVa r = player(i);
        if (i == 6) {
            EXPECT_TRUE(untouched(r));
            EXPECT_EQ(load32(r + kPad), 2u);
            continue;
        }
        EXPECT_EQ(load32(r + kPad), kNoPlayer);
        EXPECT_TRUE(reset(r));
        EXPECT_EQ(load32(r + kFlags), 0u);
        // 0x42B40000 is the float 90, compared as a word like the other angles.
        EXPECT_EQ(words(r + kVecE, 3), (std::vector<uint32_t>{0, 0x42B40000, 0}));
        EXPECT_EQ(words(r + kVecF, 3), (std::vector<uint32_t>{0, 0x42B40000, 0}));
        EXPECT_EQ(words(r + kPosition, 3), entry_pos(entry_of(i, 1)));
        EXPECT_EQ(words(r + kVecA, 3), entry_pos(entry_of(i, 1)));
        EXPECT_EQ(load32(r + kMode), 12u);
    }
    // Only the attacking player on its own flagged entry (player 15, entry 4) takes the ball; the
    // other side's player on flagged entry 15 (player 4) does not.
    EXPECT_EQ(slot(0), 15u);
    EXPECT_EQ(states_of(player(15)).at(0).words, (std::vector<uint32_t>{player(15), 56, 1, 0, 1}));
    EXPECT_TRUE(states_of(player(4)).empty());
    // That is 22 less the inactive player 6 and the taker 15, who got a fixed state instead.
    EXPECT_EQ(calls.count(gva::PickWeightedState), 20u);
}

TEST_F(ShootoutTest, TheSlotTenPlayersTakeEntriesTenAndTwentyOne) {
    call_guest_v(gva::PlaceShootoutSlot10Players, {});
    // With side 0 attacking, as fresh() leaves it, slot 10 of each side has entry number and
    // player index alike: 10 on entry 10 and 21 on entry 21. Player 9 keeps pad 1 below, so its
    // neighbours are not touched.
    for (uint32_t i : {10u, 21u}) {
        const GuestVa r = player(i);
        EXPECT_EQ(load32(r + kPad), kNoPlayer);
        EXPECT_TRUE(reset(r));
        EXPECT_EQ(words(r + kVecE, 3), (std::vector<uint32_t>{0, kHalfPi, 0}));
        EXPECT_EQ(words(r + kPosition, 3), entry_pos(i));
        EXPECT_EQ(words(r + kVecA, 3), entry_pos(i));
        EXPECT_EQ(load32(r + kMode), 6u);
    }
    EXPECT_EQ(load32(player(9) + kPad), 1u);
    EXPECT_EQ(calls.count(gva::PlaceObjectNode), 2u);
}

TEST_F(ShootoutTest, AKickPlacesTheKickerAndParksTheInactive) {
    for (uint32_t k : {0u, 1u}) {
        SCOPED_TRACE(k);
        fresh();
        side_lists[k][0] = 3;
        side_lists[1 - k][0] = kNoPlayer;
        side_lists[1 - k][1] = 2;
        // One inactive player on each side of the kick, since the two are parked at different
        // places: the attacker at (1800, 0, 1440) with mode 20, the other at (1725, 0, 0) with
        // mode 6.
        const uint32_t inactive_attacker = k == 0 ? 5 : 16, inactive_other = k == 0 ? 17 : 6;
        store32(player(inactive_attacker) + kActive, 0);
        store32(player(inactive_other) + kActive, 0);
        call_guest_v(gva::SetUpShootoutKick, {k});
        EXPECT_EQ(attacking_side, k);
        // The kicker is the first player of the kicking side, and the opposing pad goes to the
        // first player of the other. Side 1 - k lists an empty entry before its pad 2, so the
        // empty entry must be passed over.
        const GuestVa a = player(k == 0 ? 0 : 11), b = player(k == 0 ? 11 : 0);
        EXPECT_EQ(load32(a + kPad), 3u);
        EXPECT_EQ(load32(b + kPad), 2u);
        EXPECT_EQ(words(a + kPosition, 3), (std::vector<uint32_t>{fw(1350.0f), 0, 0}));
        EXPECT_EQ(words(a + kTarget, 3), (std::vector<uint32_t>{fw(1350.0f), 0, 0}));
        EXPECT_EQ(words(a + kVecE, 3), (std::vector<uint32_t>{0, kHalfPi, 0}));
        EXPECT_EQ(slot(0), (a - kPlayers) / kPlayerBytes);
        EXPECT_EQ(states_of(a).at(0).words, (std::vector<uint32_t>{a, 56, 1, 0, 1}));
        EXPECT_EQ(load32(a + kFlags2), 0u);
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            const GuestVa r = player(i);
            if (r == a) continue;
            SCOPED_TRACE(i);
            if (r != b) {
                // Unlike the line-up, the kick leaves the other players' pads as they were, so
                // each still has the i % 4 from fresh().
                EXPECT_EQ(load32(r + kPad), i % 4);
            }
            EXPECT_TRUE(reset(r));
            EXPECT_EQ(words(r + kStep, 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
            if (i == inactive_attacker) {
                EXPECT_EQ(words(r + kPosition, 4), (std::vector<uint32_t>{fw(1800.0f), 0, fw(1440.0f), fw(1.0f)}));
                EXPECT_EQ(words(r + kTarget, 3), (std::vector<uint32_t>{fw(1800.0f), 0, fw(1440.0f)}));
                EXPECT_EQ(load32(r + kMode), 20u);
                EXPECT_EQ(load32(r + kBody), kHalfPi);
            } else if (i == inactive_other) {
                EXPECT_EQ(words(r + kPosition, 4), (std::vector<uint32_t>{fw(1725.0f), 0, 0, fw(1.0f)}));
                EXPECT_EQ(load32(r + kBody), kMinusHalfPi);
                EXPECT_EQ(load32(r + kHeading), kMinusHalfPi);
                EXPECT_EQ(load32(r + kMode), 6u);
            } else {
                EXPECT_EQ(words(r + kPosition, 3), entry_pos(entry_of(i, k)));
                EXPECT_EQ(words(r + kTarget, 3), entry_pos(entry_of(i, k)));
                EXPECT_EQ(load32(r + kBody), kHalfPi);
                EXPECT_EQ(load32(r + kMode), 12u);
            }
            // For the parked players too, the second copy of the place has to match the position,
            // so moving one without the other would fail here.
            EXPECT_EQ(words(r + kVecA, 3), std::vector<uint32_t>(words(r + kPosition, 3)));
        }
        // Each player but the kicker gets a weighted state, the two inactive ones included.
        EXPECT_EQ(calls.count(gva::PickWeightedState), 21u);
    }
}
}  // namespace

namespace {
// The corner kick from formation block 0, entry e at (300 + e, 0.25 e, 1 + 5 e) with the ball flag
// on entry 4 (an attacking slot) and 15 (an other-side one, never tested); the taker's offsets
// (10 + c, -20 - c) and headings 0.1 (c + 1) by corner code c; list L of the eight pad lists holding
// the players (3 L + n) % 22. Vec3AngleXZ logs its vector and answers 0.01 times its call's number.
constexpr GuestVa kBlock0 = 0x28C8E8, kCornerLists = 0x292534, kCornerHeadings = 0x292634, kCornerOffsets = 0x292644;
constexpr uint32_t kCornerBody = 304, kStage = 0x1234;

class CornerTest : public RestartTest {
protected:
    void SetUp() override {
        RestartTest::SetUp();
        guest_store<float>(0x231228, -1.0f);
        // x and z are non-zero for each entry, so a missed mirroring shows in either axis. Entry 4
        // is (304, 1, 21).
        for (uint32_t e = 0; e < 22; ++e) {
            const float v[6] = {300.0f + e, 0.25f * e, 1.0f + 5.0f * e, 0.0f, 0.0f, e == 4 || e == 15 ? 1.0f : 0.0f};
            for (uint32_t k = 0; k < 6; ++k) guest_store<float>(kBlock0 + 24 * e + 4 * k, v[k]);
        }
        for (uint32_t c = 0; c < 4; ++c) {
            guest_store<float>(kCornerOffsets + 8 * c, 10.0f + c);
            guest_store<float>(kCornerOffsets + 8 * c + 4, -20.0f - c);
            guest_store<float>(kCornerHeadings + 4 * c, 0.1f * (c + 1));
        }
        // A list is 32 bytes, eight player indices, and the first index is 3 L. Neighbouring lists
        // overlap but start at different players, so a pad dealt from the wrong list lands on the
        // wrong player.
        for (uint32_t l = 0; l < 8; ++l)
            for (uint32_t n = 0; n < 8; ++n) store32(kCornerLists + 32 * l + 4 * n, (3 * l + n) % 22);
        // The answer grows with each call, so a heading tells which call produced it. The vector
        // is copied at once because the log would keep only its address.
        calls.fake_f(gva::Vec3AngleXZ, 1, [this](const GuestCall& c) {
            to_taker.push_back({f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)});
            return 0.01 * to_taker.size();
        });
        calls.clear();
        mark_angles();
    }
    // Body and heading angles a pattern of their own, so a turn shows.
    static void mark_angles() {
        // Each record gets a value of its own, with headings 0x100 above bodies, so a swapped
        // field or player shows. It has to run again after fresh(), which rebuilds the records.
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            store32(player(i) + kCornerBody, kStage + i);
            store32(player(i) + kHeading, kStage + 0x100 + i);
        }
    }
    static uint32_t entry_of(uint32_t i, uint32_t attacking) {
        const uint32_t side = i < 11 ? 0 : 1, slot = i % 11;
        return side == attacking ? slot : 11 + slot;
    }
    // Entry e's position mirrored as corner code c asks.
    static std::vector<float> placed(uint32_t e, uint32_t c) {
        const float x = 300.0f + e, z = 1.0f + 5.0f * e;
        // Codes 0 and 1 negate x, codes 1 and 3 negate z, and y is kept. Entry 4 is at (-304, 1,
        // 21) for code 0 and (304, 1, -21) for code 3.
        return {c < 2 ? -x : x, 0.25f * e, c == 1 || c == 3 ? -z : z};
    }
    static std::vector<float> pos(GuestVa r) { return {f(r + kPosX), f(r + kPosY), f(r + kPosZ)}; }
    std::vector<std::vector<float>> to_taker;
};

TEST_F(CornerTest, EveryPlayerIsPlacedFromTheBlockMirroredToTheCorner) {
    for (uint32_t s : {0u, 1u}) {
        for (uint32_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "last side " << s << " corner " << c);
            fresh();
            mark_angles();
            to_taker.clear();
            const uint32_t attacking = s == 0 ? 1 : 0, taker = 11 * attacking + 4;
            call_guest_v(gva::SetUpCornerPlayers, {c, s, 0});
            EXPECT_EQ(attacking_side, attacking);
            EXPECT_EQ(slot(0), taker);
            const GuestVa t = player(taker);
            // The offsets are added after the mirroring and are not mirrored themselves. For code
            // 2 entry 4 gives (304, 1, 21), and adding 12 and -22 makes (316, 1, -1).
            std::vector<float> want = placed(4, c);
            want[0] += 10.0f + c;
            want[2] += -20.0f - c;
            EXPECT_EQ(pos(t), want);
            EXPECT_EQ(words(t + kVecE, 3), (std::vector<uint32_t>{0, fw(0.1f * (c + 1)), 0}));
            EXPECT_EQ(words(t + kVecF, 3), (std::vector<uint32_t>{0, fw(0.1f * (c + 1)), 0}));
            ASSERT_EQ(states_of(t).size(), 1u);
            EXPECT_EQ(states_of(t)[0].words, (std::vector<uint32_t>{t, c == 0 || c == 3 ? 56u : 57u, 1, 0, 1}));
            ASSERT_EQ(calls.count(gva::UpdatePlayerFacingVector), 1u);
            EXPECT_EQ(calls.of(gva::UpdatePlayerFacingVector)[0].word(0), t);
            // The others: at their entries, their heading (not their body) turned towards the
            // taker (at its entry before its turn in the pass, at the flag after it), weighted
            // states.
            uint32_t turned = 0;
            for (uint32_t i = 0; i < kPlayerCount; ++i) {
                const GuestVa r = player(i);
                SCOPED_TRACE(i);
                EXPECT_EQ(load32(r + kPad), kNoPlayer);
                EXPECT_EQ(load32(r + kMode), 7u);
                EXPECT_EQ(load32(r + kMoveHeading), kNoAngleBits);
                EXPECT_EQ(load32(r + kMarkB), kNoAngleBits);
                EXPECT_EQ(load32(r + kFlags2), 0u);
                EXPECT_EQ(load32(r + kHandOver), 0u);
                EXPECT_EQ(words(r + kStep, 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
                if (i == taker) continue;
                EXPECT_EQ(pos(r), placed(entry_of(i, attacking), c));
                ASSERT_LT(turned, to_taker.size());
                const std::vector<float> at = i < taker ? placed(4, c) : want;
                const std::vector<float> d = {at[0] - pos(r)[0], at[1] - pos(r)[1], at[2] - pos(r)[2]};
                // Vectors are matched in the order logged, so the players must be turned in index
                // order with the taker left out. The counter goes up before the heading check
                // because the first call answers 0.01 x 1.
                EXPECT_EQ(to_taker[turned], d);
                ++turned;
                EXPECT_EQ(load32(r + kHeading), fw(static_cast<float>(0.01 * turned)));
                EXPECT_EQ(load32(r + kCornerBody), kStage + i);
                EXPECT_EQ(load32(r + kFlags), 0x100003u & ~0x100000u);
            }
            // Guards the indexing above: if the routine turned fewer players, the loop could not
            // have matched one vector to each of the 21 others.
            EXPECT_EQ(turned, 21u);
            EXPECT_EQ(calls.count(gva::PickWeightedState), 21u);
            EXPECT_EQ(calls.count(gva::PlaceObjectNode), 22u);
            EXPECT_EQ(calls.count(gva::RunObjectModel), 22u);
        }
    }
}

// The routine's two passes choose their players differently. The first places and clears those not
// out of the match, active or not; the second turns and gives states to the active ones, busy or
// not. Players 3, 7 and 18 stand for the combinations that get one pass or none.
TEST_F(CornerTest, InactivePlayersArePlacedOnlyAndThoseOutOfTheMatchTurnedOnly) {
    store32(player(3) + kActive, 0);
    store32(player(7) + kBusy, 1);
    store32(player(18) + kBusy, 1);
    store32(player(18) + kActive, 0);
    call_guest_v(gva::SetUpCornerPlayers, {2, 0, 0});
    // Inactive: placed and reset in the first pass, heading, mode, +524 and state kept.
    const GuestVa a = player(3);
    EXPECT_EQ(pos(a), placed(entry_of(3, 1), 2));
    EXPECT_EQ(load32(a + kPad), kNoPlayer);
    EXPECT_EQ(load32(a + kMoveHeading), kNoAngleBits);
    EXPECT_EQ(load32(a + kMarkB), fw(0.5f));
    EXPECT_EQ(load32(a + kHeading), kStage + 0x100 + 3);
    EXPECT_EQ(load32(a + kMode), 4u);
    EXPECT_TRUE(states_of(a).empty());
    // Out of the match and active: not moved or reset, but turned, unmarked and given a state; its
    // mode kept.
    const GuestVa b = player(7);
    EXPECT_EQ(words(b + kPosition, 3), (std::vector<uint32_t>{fw(70.0f), fw(1.0f), fw(-35.0f)}));
    EXPECT_EQ(load32(b + kPad), 3u);
    EXPECT_EQ(load32(b + kFlags2), 0x1008u);
    EXPECT_EQ(load32(b + kHandOver), 1u);
    EXPECT_NE(load32(b + kHeading), kStage + 0x100 + 7);
    EXPECT_EQ(load32(b + kMarkB), kNoAngleBits);
    EXPECT_EQ(load32(b + kMode), 4u);
    bool weighted = false;
    for (const GuestCall& c : calls.of(gva::PickWeightedState)) weighted |= c.word(0) == b;
    EXPECT_TRUE(weighted);
    // Out of the match and inactive: untouched.
    const GuestVa c = player(18);
    EXPECT_TRUE(untouched(c));
    EXPECT_EQ(load32(c + kHeading), kStage + 0x100 + 18);
    // Placing belongs to the first pass, so 22 less the two players out of the match, 7 and 18,
    // leaves 20. The inactive player 3 is counted.
    EXPECT_EQ(calls.count(gva::PlaceObjectNode), 20u);
}

TEST_F(CornerTest, ThePadsGoToTheCornersListsPositionByPosition) {
    struct Case {
        uint32_t side, code;
        uint32_t list;  // the pair's first list, L of kCornerLists + 32 L
    };
    // After a side 1 touch only corner 3 uses the pair at 4; after a side 0 touch only corner 1
    // uses the pair at 0. The other corners share the pairs at 6 and 2.
    const Case cases[] = {{1, 3, 4}, {1, 0, 6}, {1, 1, 6}, {1, 2, 6}, {0, 1, 0}, {0, 0, 2}, {0, 2, 2}, {0, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "last side " << c.side << " corner " << c.code);
        fresh();
        side_lists[0][0] = kNoPlayer;
        side_lists[0][1] = 2;
        side_lists[0][2] = 0;
        side_lists[1][0] = 3;
        call_guest_v(gva::SetUpCornerPlayers, {c.code, c.side, 0});
        std::vector<uint32_t> padded(kPlayerCount, kNoPlayer);
        // An empty pad entry uses up no place in the list: side 0's pads 2 and 0 go to the first
        // two indices of the pair's first list, and side 1's pad 3 to the first index of the
        // second. With pair 4 these are players 12, 13 and 15.
        padded[(3 * c.list + 0) % 22] = 2;
        padded[(3 * c.list + 1) % 22] = 0;
        padded[(3 * (c.list + 1) + 0) % 22] = 3;
        for (uint32_t i = 0; i < kPlayerCount; ++i) EXPECT_EQ(load32(player(i) + kPad), padded[i]) << i;
    }
}

TEST_F(CornerTest, WithNoFlaggedEntryTheHeadingsStayAsTheyAre) {
    // Clears the sixth float of entry 4, its ball flag. Entry 15 is still flagged, but it belongs
    // to the other side, so no taker is found. Each player is still placed and given a weighted
    // state, while the headings have nobody to turn to.
    guest_store<float>(kBlock0 + 24 * 4 + 20, 0.0f);
    call_guest_v(gva::SetUpCornerPlayers, {2, 0, 0});
    EXPECT_EQ(slot(0), kNoPlayer);
    EXPECT_EQ(calls.count(gva::Vec3AngleXZ), 0u);
    EXPECT_EQ(calls.count(gva::SetBallOwner) + calls.count(gva::SetPlayerState), 0u);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(load32(player(i) + kHeading), kStage + 0x100 + i);
        EXPECT_EQ(pos(player(i)), placed(entry_of(i, 1), 2));
        EXPECT_EQ(load32(player(i) + kMode), 7u);
    }
    EXPECT_EQ(calls.count(gva::PickWeightedState), 22u);
}

// The two entries inside the first pass, on a frame laid out as a running call's: the loop step
// goes on with the next index, the defender tail finishes the player at hand first; both end with
// the call's return.
TEST_F(CornerTest, TheInteriorEntriesContinueTheFirstPassOnTheCallsFrame) {
    constexpr GuestVa kFrame = 0x2F0000;
    for (const GuestVa entry : {gva::SetUpCornerPlayersLoopStep, gva::SetUpCornerPlayersDefenderTail}) {
        const bool tail = entry == gva::SetUpCornerPlayersDefenderTail;
        SCOPED_TRACE(tail ? "defender tail" : "loop step");
        fresh();
        mark_angles();
        to_taker.clear();
        // The pass is entered at index 5 with side 1 restarting, so what earlier steps would have
        // left has to be laid out by hand: the owner slot, the attacking side, and player 5's x
        // and y.
        set_slot(0, 15);  // the taker the pass placed before it reached index 5
        attacking_side = 1;
        const GuestVa d = player(5);
        const GuestVa e = kBlock0 + 24 * (11 + 5);
        // Player 5 is on the other side, so its entry is 11 + 5 = 16, at (316, 4, 81). Only x and
        // y are copied; its z is still the -25 from fresh(), which tells below whether the tail
        // finished it.
        store32(d + kPosX, load32(e));
        store32(d + kPosY, load32(e + 4));
        const uint32_t esp0 = cpu.esp, ebp0 = cpu.ebp;
        cpu.esp = kFrame;
        // Arguments go on the stack last first, then a return address and the saved ebp, as a call
        // and the routine's prologue would leave them. Below ebp come 48 bytes of locals, of which
        // the index, the player record and the entry are filled in.
        push32(0);    // block
        push32(0);    // side of the last toucher: side 1 restarts
        push32(1);    // corner code 1: both axes mirrored
        push32(0x0000BEEF);
        push32(0x00ABCDEF);
        set_ebp(cpu.esp);
        cpu.esp -= 48;
        store32(cpu.ebp - 4, 5);
        store32(cpu.ebp - 8, d);
        store32(cpu.ebp - 12, e);
        dispatch_lookup(entry)();
        // The return pops its address but leaves the three arguments to the caller, so the stack
        // ends 12 bytes below the frame's start.
        EXPECT_EQ(cpu.esp, kFrame - 12) << "the routine's frame left and returned from";
        EXPECT_EQ(cpu.ebp, 0x00ABCDEFu);
        // Player 5 finished by the tail (its z from the entry, both axes mirrored) or left as it
        // was; 6 on placed.
        if (tail) {
            EXPECT_EQ(pos(d), (std::vector<float>{-316.0f, 4.0f, -81.0f}));
        } else {
            EXPECT_EQ(pos(d), (std::vector<float>{316.0f, 4.0f, -25.0f}));
        }
        // Player 4 comes before the entry index, so the first pass does not reach it and its place
        // is the one from fresh().
        EXPECT_EQ(words(player(4) + kPosition, 3), (std::vector<uint32_t>{fw(40.0f), fw(1.0f), fw(-20.0f)}));
        for (uint32_t i = 6; i < kPlayerCount; ++i) {
            // The taker is left out because its final place has the corner's offsets added to the
            // mirrored entry.
            if (i == 15) continue;
            EXPECT_EQ(pos(player(i)), placed(entry_of(i, 1), 1)) << i;
        }
        // The second pass and the pads ran.
        EXPECT_EQ(calls.count(gva::PlaceObjectNode), 22u);
        EXPECT_EQ(load32(player(2) + kMode), 7u);
        // Both registers are put back, since the second round and the fixture go on using the same
        // emulated stack.
        cpu.esp = esp0;
        set_ebp(ebp0);
    }
}
}  // namespace

namespace {
// The free kick with a wall, on the restart fixture with exact roots, the host's sine and cosine,
// the goal angle answered from `goal_angle` (the two vectors logged), the ground angle logged and
// answering 0.5 for the taker's heading and -0.25 for the wall's, entry codes from `codes`, the
// flow position (the spot) at the flow block's words, and the thresholds K1..K5 at 0.5, 0.45 (a
// double the float 0.45 lies below), 0.3, 0.2 and 0.1.
constexpr GuestVa kSpot = 0x2943D4;
constexpr double kThresholds[] = {0.5, 0.45, 0.3, 0.2, 0.1};

class FreeKickTest : public RestartTest {
protected:
    void SetUp() override {
        RestartTest::SetUp();
        fake_exact_trig();
        calls.fake_f(gva::Vec3AngleXZ, 1, [this](const GuestCall& c) {
            ground.push_back({f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)});
            // The first angle asked for is the taker's and any later one the wall's. The rule
            // counts logged vectors, so it holds only when the log is empty at the start of a
            // call, which free_kick sees to.
            return ground.size() == 1 ? 0.5 : -0.25;
        });
        calls.fake_f(gva::Vec3AngleBetween, 2, [this](const GuestCall& c) {
            between = {f(c.word(0)), f(c.word(0) + 8), f(c.word(1)), f(c.word(1) + 8)};
            return goal_angle;
        });
        calls.fake(gva::GetPlayerEntryWord8, 1, [this](const GuestCall& c) { return codes[c.word(0) % kPlayerCount]; });
        calls.fake(gva::GetFlowPosAddr, 0, kSpot);
        // The five doubles lie at falling addresses, 8 bytes apart, with the largest threshold at
        // the highest one.
        for (uint32_t k = 0; k < 5; ++k) guest_store<double>(0x2323D8 - 8 * k, kThresholds[k]);
        for (uint32_t& c : codes) c = 0;
        calls.clear();
    }
    void free_kick(uint32_t fouler, uint32_t taker, float bx, float bz, float sx, float sz) {
        put_vec(kBallState, bx, 0.0f, bz);
        put_vec(kSpot, sx, 0.0f, sz);
        ground.clear();
        call_guest_v(gva::SetUpFreeKickPositions, {player(fouler), player(taker)});
    }
    // State 158 marks a player put in the wall. The indices come in call order, which is the order
    // in which the wall was filled.
    static std::vector<uint32_t> wall_of(const CallRecorder& rec) {
        std::vector<uint32_t> w;
        for (const GuestCall& c : rec.of(gva::SetPlayerState))
            if (c.word(1) == 158) w.push_back((c.word(0) - kPlayers) / kPlayerBytes);
        return w;
    }
    std::vector<std::vector<float>> ground;
    std::vector<float> between;
    double goal_angle = 0.6;
    uint32_t codes[kPlayerCount];
};

TEST_F(FreeKickTest, TheTakerStandsOnTheRunUpFacingTheNearPost) {
    struct Case {
        uint32_t taker, swapped;
        float bz, sx, sz;
        float goal_x, post_z;
        uint32_t state;
    };
    // The near post follows the ball's z and the state follows the spot, so the rows give the two
    // different signs. State 64 needs spot x and z both above or both below zero; a zero in either
    // gives 63.
    const Case cases[] = {
        {3, 0, 0.0f, -400.0f, 300.0f, 1800.0f, 120.0f, 63},   // the ball on the centre line: +z post
        {3, 0, -10.0f, 400.0f, 300.0f, 1800.0f, -120.0f, 64},  // both above zero
        {3, 0, 10.0f, -400.0f, -300.0f, 1800.0f, 120.0f, 64},  // both below
        {3, 1, 10.0f, 0.0f, 300.0f, -1800.0f, 120.0f, 63},     // x on zero
        {14, 0, 10.0f, 400.0f, 0.0f, -1800.0f, 120.0f, 63},    // z on zero
        {14, 1, -10.0f, 400.0f, -300.0f, 1800.0f, -120.0f, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "taker " << c.taker << " swapped " << c.swapped << " spot " << c.sx << ", "
                                        << c.sz);
        fresh();
        swapped = c.swapped;
        const uint32_t side = c.taker < 11 ? 0 : 1;
        side_lists[side][0] = kNoPlayer;
        side_lists[side][1] = 2;
        const GuestVa t = player(c.taker);
        // The ball's x is 100 while the spot's varies, so the test tells the two apart: heading
        // and goal angle are measured from the ball, the taker's place from the spot.
        free_kick(side == 0 ? 15 : 4, c.taker, 100.0f, c.bz, c.sx, c.sz);
        EXPECT_EQ(attacking_side, side);
        // The heading: the unit vector from the ball to the near post.
        const double ax = c.goal_x - 100.0, az = c.post_z - c.bz, al = std::sqrt(ax * ax + az * az);
        ASSERT_EQ(ground.size(), 2u);
        EXPECT_NEAR(ground[0][0], ax / al, 1e-6);
        EXPECT_EQ(ground[0][1], 0.0f);
        EXPECT_NEAR(ground[0][2], az / al, 1e-6);
        EXPECT_EQ(words(t + kVecE, 3), (std::vector<uint32_t>{0, fw(0.5f), 0}));
        EXPECT_EQ(words(t + kVecF, 3), (std::vector<uint32_t>{0, fw(0.5f), 0}));
        // 75 from the spot along the way out of the goal turned by an eighth of a turn.
        const double vx = c.sx - c.goal_x, vz = c.sz, vl = std::sqrt(vx * vx + vz * vz);
        const double a = (c.state == 64 ? -1 : 1) * 0.7853982;
        const double wx = vx / vl * std::cos(a) - vz / vl * std::sin(a), wz = vx / vl * std::sin(a) + vz / vl * std::cos(a);
        EXPECT_NEAR(f(t + kPosX), c.sx + 75.0 * wx, 1e-3);
        EXPECT_EQ(f(t + kPosY), 0.0f);
        EXPECT_NEAR(f(t + kPosZ), c.sz + 75.0 * wz, 1e-3);
        const auto st = states_of(t);
        ASSERT_EQ(st.size(), 1u);
        EXPECT_EQ(st[0].words, (std::vector<uint32_t>{t, c.state, 1, 0, 1}));
        EXPECT_EQ(slot(0), c.taker);
        EXPECT_EQ(load32(t + kMode), 10u);
        // The taker gets the side's first listed pad directly, past the empty entry. The throw-in
        // and offside takers are left without one.
        EXPECT_EQ(load32(t + kPad), 2u);
        EXPECT_EQ(calls.of(gva::PlaceObjectNode).at(0).word(0), t);
        EXPECT_EQ(calls.count(gva::UpdatePlayerFacingVector), 0u);
        // The goal angle between the posts as seen from the ball.
        EXPECT_EQ(between, (std::vector<float>{c.goal_x - 100.0f, -120.0f - c.bz, c.goal_x - 100.0f, 120.0f - c.bz}));
    }
}

TEST_F(FreeKickTest, TheWallIsSizedByTheGoalAngleAndChosenByCodeThenIndex) {
    struct Case {
        double angle;
        uint32_t size;
    };
    // As a double, 0.45f is about 0.44999999, just under the 0.45 threshold, and so gives 4 where
    // 0.46 gives 5; 0.3f is just above 0.3 and also gives 4. 0.25 gives 3, and the smaller angles
    // give 2. NaN meets no threshold and falls to 2 as well.
    const Case cases[] = {{0.6, 5}, {0.5, 5},  {0.46, 5}, {double(0.45f), 4}, {double(0.3f), 4},
                          {0.25, 3}, {0.15, 2}, {0.05, 2}, {NAN, 2}};
    // Side 1 fouls: codes 6 (12, 14; 19 out of the match), 5 (13, 17), 9 (15), 7 (16), 8 (11, 20).
    const std::vector<uint32_t> order = {12, 14, 13, 17, 15};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        fresh();
        const uint32_t side1[] = {8, 6, 5, 6, 9, 7, 5, 3, 6, 8, 1};
        for (uint32_t k = 0; k < 11; ++k) codes[11 + k] = side1[k];
        codes[2] = 6;  // the taker's side is never in the wall
        store32(player(19) + kBusy, 1);
        goal_angle = c.angle;
        free_kick(16, 3, -600.0f, 200.0f, -600.0f, 200.0f);
        // Code decides before index: 6 comes first, then 5, then 9, and equal codes go by index. A
        // wall of three is 12, 14, 13. Player 19 also has code 6 but is busy, so it is passed
        // over.
        EXPECT_EQ(wall_of(calls), std::vector<uint32_t>(order.begin(), order.begin() + c.size));
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            SCOPED_TRACE(i);
            const bool in_wall = std::find(order.begin(), order.begin() + c.size, i) != order.begin() + c.size;
            // The wall bit is checked on all 22 players, so a candidate left out of a smaller wall
            // must not carry it, nor player 2 of the taker's side with its code 6.
            EXPECT_EQ(load32(player(i) + kFlags) & 0x20000000u, in_wall ? 0x20000000u : 0u);
            if (in_wall) {
                EXPECT_EQ(load32(player(i) + kFlags2), 0x8u);
                EXPECT_EQ(load32(player(i) + kHeading), fw(-0.25f));
                EXPECT_EQ(load32(player(i) + kMode), 10u);
            }
        }
    }
}

TEST_F(FreeKickTest, TheWallStandsOnItsLineTwentyApart) {
    struct Case {
        uint32_t fouler, swapped;
        float bz;
        bool along_n;  // (fouler side == PeriodSwapsEnds) == (ball z below zero)
    };
    // In the first row the fouler's side 1 equals the swap flag and z is below zero, so both tests
    // hold and the wall runs along n. In the second neither holds, which again counts as equal. In
    // the last two just one holds, so the wall runs the other way.
    const Case cases[] = {{16, 1, -200.0f, true}, {16, 0, 200.0f, true}, {16, 0, -200.0f, false}, {5, 1, -200.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fouler " << c.fouler << " swapped " << c.swapped << " ball z " << c.bz);
        fresh();
        swapped = c.swapped;
        const uint32_t fs = c.fouler < 11 ? 0 : 1, ts = 1 - fs;
        // Three equal codes give a wall of three in index order. fresh() does not clear the codes,
        // so those of earlier cases remain, but in the last case they sit on the taker's side,
        // which is not looked at.
        for (uint32_t k : {2u, 5u, 7u}) codes[11 * fs + k] = 6;
        const uint32_t taker = 11 * ts + 9;
        free_kick(c.fouler, taker, -600.0f, c.bz, -610.0f, c.bz);
        // The near post of the goal the taker's side attacks, the wall point 270 towards it.
        const double gx = ts == swapped ? 1800.0 : -1800.0, pz = c.bz < 0 ? -120.0 : 120.0;
        // In the second row the goal is at 1800 and the post at 120, so the way from the ball is
        // (2400, -80). Going 270 along it puts the first player near (-330.15, 191.0), and the
        // second stands 20 on along n, near (-330.82, 171.0).
        const double ux = gx + 600.0, uz = pz - c.bz, ul = std::sqrt(ux * ux + uz * uz);
        const double wx = -600.0 + 270.0 * ux / ul, wz = c.bz + 270.0 * uz / ul;
        // n: the unit vector along (-d.z, 0, d.x) of d = ball - W.
        const double dx = -600.0 - wx, dz = c.bz - wz, dl = std::sqrt(dx * dx + dz * dz);
        const double nx = -dz / dl * (c.along_n ? 1 : -1), nz = dx / dl * (c.along_n ? 1 : -1);
        const auto wall = wall_of(calls);
        ASSERT_EQ(wall.size(), 3u);
        for (uint32_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const GuestVa r = player(wall[k]);
            EXPECT_EQ(wall[k], 11 * fs + (k == 0 ? 2 : k == 1 ? 5 : 7));
            EXPECT_NEAR(f(r + kPosX), wx + 20.0 * k * nx, 2e-3);
            EXPECT_NEAR(f(r + kPosZ), wz + 20.0 * k * nz, 2e-3);
            EXPECT_EQ(f(r + kPosY), 0.0f);
        }
        // The wall's heading from the wall point towards the ball.
        ASSERT_EQ(ground.size(), 2u);
        EXPECT_NEAR(ground[1][0], dx, 2e-3);
        EXPECT_NEAR(ground[1][2], dz, 2e-3);
    }
}

TEST_F(FreeKickTest, EveryoneIsResetAndThoseOutOfTheMatchParked) {
    store32(player(6) + kBusy, 1);
    store32(player(18) + kBusy, 1);
    codes[18] = 6;  // out of the match: parked, never in the wall
    store32(player(9) + kActive, 0);
    free_kick(15, 3, 0.0f, 100.0f, 10.0f, 100.0f);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        SCOPED_TRACE(i);
        const GuestVa r = player(i);
        EXPECT_EQ(load32(r + kPad), kNoPlayer);
        EXPECT_EQ(load32(r + kMoveHeading), kNoAngleBits);
        EXPECT_EQ(load32(r + kMarkB), kNoAngleBits);
        EXPECT_EQ(load32(r + kHandOver), 0u);
        if (i == 6 || i == 18) {
            // A parked player has its whole position vector replaced, fourth word included, and
            // keeps flag 0x8 where the others end with a zero word. Player 18 has a wall code, yet
            // is parked and gets state 303.
            EXPECT_EQ(words(r + kPosition, 4), (std::vector<uint32_t>{fw(6000.0f), 0, 0, fw(1.0f)}));
            EXPECT_EQ(states_of(r).at(0).words, (std::vector<uint32_t>{r, 303, 1, 0, 1}));
            EXPECT_EQ(load32(r + kFlags2), 0x8u);
            EXPECT_EQ(load32(r + kMode), 20u);
            continue;
        }
        EXPECT_EQ(words(r + kStep, 3), (std::vector<uint32_t>{fw(1.0f), fw(2.0f), fw(3.0f)}));
        if (i == 3) continue;
        EXPECT_EQ(load32(r + kFlags2), 0u);
        EXPECT_EQ(load32(r + kFlags), 0x100003u);
        EXPECT_EQ(words(r + kPosition, 3), (std::vector<uint32_t>{fw(10.0f * i), fw(1.0f), fw(-5.0f * i)}));
        // The inactive player 9 is reset like the others but gets mode 6. The others get 10, and
        // they keep both their place and their step.
        EXPECT_EQ(load32(r + kMode), i == 9 ? 6u : 10u);
    }
    EXPECT_TRUE(wall_of(calls).empty());
}

TEST_F(FreeKickTest, TheDefendingPadGoesToTheNearestFreePlayerOutsideTheWall) {
    for (bool attacking_pad : {true, false}) {
        SCOPED_TRACE(attacking_pad);
        fresh();
        side_lists[0][0] = attacking_pad ? 1u : kNoPlayer;
        side_lists[1][0] = kNoPlayer;
        side_lists[1][1] = 3;
        // The default goal angle of 0.6 allows five, but these are the only two coded players on
        // the fouling side, so the wall is 11 and 12.
        codes[11] = 6;
        codes[12] = 5;
        store32(player(13) + kBusy, 1);
        // The nearest free player as the players' search finds it: active, no pad, neither
        // leave-out bit, the first of its side by index.
        nearest = [](uint32_t side) -> GuestVa {
            for (uint32_t i = 11 * side; i < 11 * side + 11; ++i) {
                // The search reads the records as they stand when it is called, so the test
                // depends on order: players 11 and 12 are passed over only if their wall bits are
                // already set, and 13 only if it is already parked with flag 0x8. The first one
                // left is 14, who gets pad 3.
                const GuestVa r = player(i);
                if (load32(r + kActive) != 0 && load32(r + kPad) == kNoPlayer && (load32(r + kFlags2) & 0x8) == 0 &&
                    (load32(r + kFlags) & 0x20000000) == 0 && slot(0) != i)
                    return r;
            }
            return 0;
        };
        free_kick(14, 4, 0.0f, 100.0f, 10.0f, 100.0f);
        EXPECT_EQ(load32(player(4) + kPad), attacking_pad ? 1u : kNoPlayer);
        EXPECT_EQ(load32(player(14) + kPad), 3u);
        uint32_t padded = 0;
        for (uint32_t i = 0; i < kPlayerCount; ++i) padded += load32(player(i) + kPad) != kNoPlayer;
        // Without a listed pad the taker holds none, and the fouling side's is then the only pad
        // in the table. Neither handover depends on the other.
        EXPECT_EQ(padded, attacking_pad ? 2u : 1u);
    }
}
}  // namespace
