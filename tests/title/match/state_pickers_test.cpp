// The small state pickers: fixed states, bands of one draw, the few-number draws, the place in the
// side and the weighted tables with their guard flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

class StatePickerTest : public PickerTest {
protected:
    // The states one call sets, with the draw answered r.
    std::vector<StateCall> pick(GuestVa routine, GuestVa record, std::vector<uint32_t> draws,
                                std::initializer_list<uint32_t> more = {}) {
        states.clear();
        random.bounds.clear();
        random.script.assign(draws.begin(), draws.end());
        if (more.size() == 0) call_guest_v(routine, {record});
        else call_guest_v(routine, {record, *more.begin()});
        return states;
    }
    // A table of 8- or 12-byte entries {weight, state[, pad]} with its end.
    static void table(GuestVa va, uint32_t stride, std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
        GuestVa e = va;
        for (const auto& [w, s] : entries) {
            store32(e, w);
            store32(e + 4, s);
            e += stride;
        }
        store32(e, 99);
        store32(e + 4, 0xFFFFFFFF);
    }
};

TEST_F(StatePickerTest, FixedAndBandedStates) {
    const GuestVa p = player(4);
    struct Band {
        GuestVa routine;
        uint32_t r, state, force;
    };
    const Band bands[] = {
        {gva::PickState17or18, 39, 17, 1},    {gva::PickState17or18, 40, 18, 1},
        {gva::PickState236or237, 55, 237, 0}, {gva::PickState236or237, 56, 236, 0},
        {gva::PickState233to235, 8, 235, 0},  {gva::PickState233to235, 9, 234, 0},
        {gva::PickState233to235, 45, 234, 0}, {gva::PickState233to235, 46, 233, 0},
        {gva::PickState243or244, 49, 244, 0}, {gva::PickState243or244, 50, 243, 0},
        {gva::PickState230to232, 55, 230, 0}, {gva::PickState230to232, 56, 231, 0},
        {gva::PickState230to232, 15, 232, 0}, {gva::PickState230to232, 16, 230, 0},
        {gva::PickState238to241, 60, 239, 0}, {gva::PickState238to241, 61, 238, 0},
        {gva::PickState238to241, 40, 241, 0}, {gva::PickState238to241, 41, 239, 0},
        {gva::PickState238to241, 20, 240, 0}, {gva::PickState238to241, 21, 241, 0},
    };
    for (const Band& b : bands) {
        EXPECT_EQ(pick(b.routine, p, {b.r}), (std::vector<StateCall>{{p, b.state, b.force, 0, 1}})) << b.r;
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100}));
    }
    // The few-number draws: 19 + a draw of 5, 24 + a draw of 4, forced.
    EXPECT_EQ(pick(gva::PickState19to23, p, {4}), (std::vector<StateCall>{{p, 23, 1, 0, 1}}));
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{5}));
    EXPECT_EQ(pick(gva::PickState24to27, p, {0}), (std::vector<StateCall>{{p, 24, 1, 0, 1}}));
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{4}));
    // The fixed setters draw nothing.
    EXPECT_EQ(pick(gva::SetPlayerState55, p, {}), (std::vector<StateCall>{{p, 55, 0, 0, 1}}));
    EXPECT_EQ(pick(gva::SetPlayerState242, p, {}), (std::vector<StateCall>{{p, 242, 0, 0, 1}}));
    EXPECT_EQ(pick(gva::SetPlayerState43, p, {}), (std::vector<StateCall>{{p, 43, 0, 0, 1}}));
    EXPECT_TRUE(random.bounds.empty());
    // 269 on the second argument, whatever the first holds, then the leave-out bit.
    for (const uint32_t first : {0u, 0xDEADBEEFu, player(9)}) {
        store32(p + kFlags2, 0x100);
        states.clear();
        call_guest_v(gva::SetPlayerState269LeaveOut, {first, p});
        EXPECT_EQ(states, (std::vector<StateCall>{{p, 269, 0, 0, 1}}));
        EXPECT_EQ(load32(p + kFlags2), 0x108u);
        EXPECT_EQ(load32(player(9) + kFlags2), 0u);
    }
    EXPECT_TRUE(random.bounds.empty());
}

TEST_F(StatePickerTest, FlaggedPlayersDrawTheirStatesInIndexOrder) {
    // Nobody flagged: nothing set, nothing drawn.
    store32(player(3) + kFlags, 0x10000000);
    EXPECT_TRUE(pick(gva::PickState163to165ForFlagged, 0, {}).empty());
    EXPECT_TRUE(random.bounds.empty());
    // Players 3, 12 and 21 flagged: 20 takes the second draw (59: 163, 60: 165), 19 gives 164.
    for (const uint32_t i : {3u, 12u, 21u}) store32(player(i) + kFlags, 0x20000000);
    EXPECT_EQ(pick(gva::PickState163to165ForFlagged, 0, {20, 59, 19, 20, 60}),
              (std::vector<StateCall>{{player(3), 163, 1, 0, 1}, {player(12), 164, 1, 0, 1}, {player(21), 165, 1, 0, 1}}));
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, 100, 100, 100, 100}));
}

TEST_F(StatePickerTest, PairedAndSideIndexStates) {
    const GuestVa p = player(7);
    struct Band {
        uint32_t r, first, second;
    };
    for (const Band b : {Band{19, 287, 554}, Band{20, 288, 555}, Band{59, 289, 556}, Band{79, 290, 557},
                         Band{80, 291, 559}, Band{99, 291, 559}}) {
        EXPECT_EQ(pick(gva::PickPairedStates, p, {b.r}),
                  (std::vector<StateCall>{{p, b.first, 1, 0, 1}, {p, b.second, 1, 0, 2}}))
            << b.r;
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100}));
        // The same bands' second state first, then 292 + the place in the side.
        EXPECT_EQ(pick(gva::PickStateBySideIndex292, p, {b.r}),
                  (std::vector<StateCall>{{p, b.second, 1, 0, 2}, {p, 299, 0, 0, 1}}))
            << b.r;
    }
    EXPECT_EQ(pick(gva::PickStateBySideIndex292, player(11), {0})[1].state, 292u);
    EXPECT_EQ(pick(gva::PickStateBySideIndex292, player(10), {0})[1].state, 302u);
    // 560 or 561, then 525 + t with the eleventh player at 525.
    struct Place {
        uint32_t index, r, second, first;
    };
    for (const Place c : {Place{0, 49, 560, 525}, Place{10, 50, 561, 525}, Place{21, 0, 560, 525},
                          Place{20, 99, 561, 534}, Place{14, 10, 560, 528}}) {
        EXPECT_EQ(pick(gva::PickStateBySideIndex525, player(c.index), {c.r}),
                  (std::vector<StateCall>{{player(c.index), c.second, 1, 0, 2}, {player(c.index), c.first, 0, 0, 1}}))
            << c.index;
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100}));
    }
}

TEST_F(StatePickerTest, WeightedDrawsAndTheirGuards) {
    const GuestVa p = player(2);
    // {0, 5}: always the second; {4, 0, 1}: r + 1 = 1..4 the first, 5 the third.
    table(0x2920A8, 8, {{0, 301}, {5, 302}});
    for (const uint32_t r : {0u, 4u}) {
        EXPECT_EQ(pick(gva::PickWeightedState, p, {r}, {7}), (std::vector<StateCall>{{p, 302, 7, 0, 1}}));
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{5}));
    }
    table(0x292118, 8, {{4, 401}, {0, 402}, {1, 403}});
    for (const uint32_t r : {0u, 3u, 4u}) {
        EXPECT_EQ(pick(gva::PickWeightedStateB, p, {r}, {0}),
                  (std::vector<StateCall>{{p, r < 4 ? 401u : 403u, 0, 0, 1}}));
    }
    table(0x292100, 8, {{4, 501}, {0, 502}, {1, 503}});
    EXPECT_EQ(pick(gva::PickReceiverWeightedState, p, {4}), (std::vector<StateCall>{{p, 503, 1, 0, 1}}));
    // Flag 0x40000: nothing changes and nothing is drawn.
    for (const GuestVa routine : {gva::PickWeightedState, gva::PickWeightedStateB, gva::PickReceiverWeightedState}) {
        store32(p + kFlags, 0x40000);
        EXPECT_TRUE(pick(routine, p, {}, {1}).empty());
        EXPECT_TRUE(random.bounds.empty());
    }
    // The 12-byte table, once: the flag 0x1 is set after the state change (which clears +680).
    table(0x290B3C, 12, {{2, 601}, {3, 602}});
    store32(p + kFlags, 0x80);
    EXPECT_EQ(pick(gva::PickWeightedStateOnce, p, {2}), (std::vector<StateCall>{{p, 602, 1, 0, 1}}));
    EXPECT_EQ(load32(p + kFlags), 0x1u);
    EXPECT_TRUE(pick(gva::PickWeightedStateOnce, p, {}).empty());
    EXPECT_TRUE(random.bounds.empty());
    call_guest_v(gva::SetPlayerState55, {p});  // any first-channel change clears the flag
    EXPECT_EQ(pick(gva::PickWeightedStateOnce, p, {0}), (std::vector<StateCall>{{p, 601, 1, 0, 1}}));
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{5}));
}
}  // namespace
