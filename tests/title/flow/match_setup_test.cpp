/*
 * Checks how a match is set up from a mode, finished, and followed by the mode's screen.
 * SetupMatchSides clears the set-up block, lets the mode's preparation fill it, and turns the
 * result into team words, port words and side lists. The preparation is a fake that copies the
 * fixture's members into the block, so a test sets those members before the call and reads guest
 * memory after it. FinishMatchForMode works on the same block, whose guard word the next set-up
 * clears.
 */
#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/match_setup_block.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_b_names.h"

namespace {
using namespace match_setup;
// Addresses picked for the test; SetUp stores them in the pointer words through which the set-up
// finds these blocks.
constexpr GuestVa kTournament = 0x00520000, kB1 = 0x00500000, kB2 = 0x00510000;
constexpr GuestVa kPorts = 0x342D9C;
constexpr uint32_t kPortBytes = 904;
constexpr GuestVa kSideTeamA = 0x34B4FC, kSideTeamB = 0x34B5D4, kOptionSideWord = 0x389AE0;

int16_t port_word(uint32_t port, uint32_t offset) { return static_cast<int16_t>(load16(kPorts + kPortBytes * port + offset)); }

class MatchSetupTest : public FlowTest {
protected:
    CallLog log;
    // What the mode's preparation leaves in the block.
    uint32_t team_a = 12, team_b = 30, user_a = 0, user_b = 0, control_a = 0xFFFFFFFF, control_b = 0xFFFFFFFF,
             flow_m = 0, computer_sides = 0;
    struct Copy {
        uint32_t to, source_id;
        GuestVa block, values, members, further;
    };
    std::vector<Copy> copies;

    void SetUp() override {
        FlowTest::SetUp();
        test_guest_clear(kBase, kBytes + 4);  // the block and the word past it, as title data starts
        store32(kSideTeamA, 0);
        store32(kSideTeamB, 0);
        store32(0x2FBCE4, kTournament);
        store32(0x271F0C, kB1);
        store32(0x292664, kB2);
        // The lambda reads the members when it is called, not when it is installed, so values a
        // test sets after SetUp take effect.
        auto prepare = [this](const CallLog::Call&) {
            store32(kTeamA, team_a);
            store32(kTeamB, team_b);
            store32(kUserA, user_a);
            store32(kUserB, user_b);
            store32(kControlA, control_a);
            store32(kControlB, control_b);
            store32(kFlowWordMChoice, flow_m);
            store32(kComputerSideWord, computer_sides);
            return 1u;
        };
        for (GuestVa va : {gva::PrepareMatchMode1, gva::PrepareCurrentMatch, gva::PrepareMatchMode3}) log.fake(va, prepare);
        log.fake(gva::ApplyMatchOptions);
        log.fake(gva::SetMatchSideWord20);
        log.fake(gva::TeamCopyRecord, [this](const CallLog::Call& c) {
            // The fifth and sixth arguments are read from the stack. The return address is at esp
            // and the first argument at esp + 4, so they lie at 4 + 4 * 4 = 20 and at 24.
            copies.push_back({c.arg[0], c.arg[1], c.arg[2], c.arg[3], load32(cpu.esp + 20), load32(cpu.esp + 24)});
            return 0u;
        });
        for (uint32_t port = 0; port < 4; ++port) {
            // 7 is neither a side number nor -99, so a word that the set-up leaves alone can be
            // recognised.
            store16(kPorts + kPortBytes * port, 7);
            store16(kPorts + kPortBytes * port + 2, 7);
        }
        store32(kOptionSideWord, 0x55);
    }
    std::array<uint32_t, 2> first_controllers() const {
        return {load32(flow_block::kSideList), load32(flow_block::kSideList + flow_block::kSideListBytes)};
    }
};

TEST_F(MatchSetupTest, AnUnknownModeOnlyClearsTheBlock) {
    // The pattern makes the clearing visible. The check below starts at offset 4 because the first
    // word holds the mode, 5, which is kept.
    for (uint32_t i = 0; i < kBytes; i += 4) store32(kBase + i, 0xABABABAB);
    store32(flow_block::kSideList, 9);
    call_guest_v(gva::SetupMatchSides, {5});
    EXPECT_EQ(load32(kMode), 5u);
    for (uint32_t i = 4; i < kBytes; i += 4) ASSERT_EQ(load32(kBase + i), 0u) << i;
    EXPECT_EQ(load32(kBase + kBytes), 0u);  // nothing past the block
    EXPECT_EQ(log.calls().size(), 0u);
    EXPECT_EQ(load32(flow_block::kSideList), 9u);
    EXPECT_EQ(port_word(0, 0), 7);
    EXPECT_EQ(load32(kSideTeamA), 0u);
}

// Plain ids such as 12 and 30 go straight to the side words, with no team record copied. With both
// controllers at -1, the first word of each port becomes -99 and the second is left alone.
TEST_F(MatchSetupTest, PlainTeamsAndComputerSides) {
    for (uint32_t mode : {1u, 2u, 3u}) {
        log.clear();
        call_guest_v(gva::SetupMatchSides, {mode});
        const GuestVa prepare = mode == 1 ? gva::PrepareMatchMode1 : mode == 2 ? gva::PrepareCurrentMatch : gva::PrepareMatchMode3;
        EXPECT_EQ(log.order(), (std::vector<GuestVa>{prepare, gva::ApplyMatchOptions})) << mode;
        EXPECT_EQ(load32(kSideTeamA), 12u);
        EXPECT_EQ(load32(kSideTeamB), 30u);
        for (uint32_t port = 0; port < 4; ++port) {
            EXPECT_EQ(port_word(port, 0), -99);
            EXPECT_EQ(port_word(port, 2), 7);
        }
        EXPECT_EQ(first_controllers(), (std::array<uint32_t, 2>{0xFFFFFFFF, 0xFFFFFFFF}));  // cleared lists
    }
    EXPECT_TRUE(copies.empty());
}

// A custom team is found through the tournament user of its side; the user's team id says which
// store holds it.
TEST_F(MatchSetupTest, CustomTeamsBecomeTeams64And65) {
    struct Case {
        uint32_t user_team;
        GuestVa block;
    };
    const GuestVa user1 = kTournament + 668, user2 = kTournament + 2 * 668;
    // A flag in the user's team id picks the store: 0x4000 the user record itself, at + 76, 0x2000
    // the block at kB2 and 0x1000 the one at kB1. With none of them the side's own team id gives
    // the place, here 3 * 42180 + 2 * 592 = 127724 bytes past 0x39216C.
    const Case cases[] = {
        {0x4000 | 0x8000, user1 + 76},
        {0x2000 | 0x8000, kB2 + 17384},
        {0x1000 | 0x8000, kB1 + 3696},
        {0x8000, 0x39216C + 42180 * 3 + 592 * 2},  // profile 3, entry 2 from the side's own team id
    };
    for (const Case& c : cases) {
        copies.clear();
        team_a = 0x8000 | (3 << 16) | 6;
        team_b = 0x8000 | (3 << 16) | 6;
        user_a = 1;
        user_b = 2;
        store32(user1 + 4, c.user_team);
        store32(user2 + 4, 0x4000);
        store32(c.block + 84, 41);
        call_guest_v(gva::SetupMatchSides, {2});
        ASSERT_EQ(copies.size(), 2u);
        const Copy& a = copies[0];
        EXPECT_EQ(a.to, 64u);
        EXPECT_EQ(a.source_id, 41u);
        EXPECT_EQ(a.block, c.block) << std::hex << c.user_team;
        EXPECT_EQ(a.values, c.block + 44);
        EXPECT_EQ(a.members, c.block + 88);
        EXPECT_EQ(a.further, c.block + 520);
        EXPECT_EQ(copies[1].to, 65u);
        EXPECT_EQ(copies[1].block, user2 + 76);
        EXPECT_EQ(load32(kSideTeamA), 64u);
        EXPECT_EQ(load32(kSideTeamB), 65u);
    }
}

TEST_F(MatchSetupTest, PortsAndSideListsFollowTheControllers) {
    struct Case {
        int32_t a, b;
        std::array<int16_t, 4> side;  // +0 words of the four ports
        std::array<uint32_t, 2> lists;
    };
    // A controller number names a port: with a = 2, port 2 gets side 0 in both words, and with b =
    // 1, port 1 gets side 1. The other ports get -99 in the first word and keep the second.
    // Controller 3 enters the side list, but the words of port 3 show no side.
    const Case cases[] = {
        {2, 3, {-99, -99, 0, -99}, {2, 3}},
        {-1, 1, {-99, 1, -99, -99}, {0xFFFFFFFF, 1}},
        {0, -1, {0, -99, -99, -99}, {0, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        control_a = static_cast<uint32_t>(c.a);
        control_b = static_cast<uint32_t>(c.b);
        // The set-up does not rewrite the second word of an unused port, so side numbers from the
        // case before must be replaced.
        for (uint32_t port = 0; port < 4; ++port) store16(kPorts + kPortBytes * port + 2, 7);
        call_guest_v(gva::SetupMatchSides, {1});
        for (uint32_t port = 0; port < 4; ++port) {
            EXPECT_EQ(port_word(port, 0), c.side[port]) << c.a << "," << c.b << " port " << port;
            EXPECT_EQ(port_word(port, 2), c.side[port] == -99 ? 7 : c.side[port]) << c.a << "," << c.b;
        }
        EXPECT_EQ(first_controllers(), c.lists);
    }
}

TEST_F(MatchSetupTest, ComputerSideWordsAndFlowWordM) {
    control_a = 1;
    // Bit 0x8000 switches the side words on and the low bits are the value, so 0x8003 gives 3,
    // while 0x0003 further down causes no calls. The flow word becomes a plain flag: 5 is stored
    // as 1.
    computer_sides = 0x8003;
    flow_m = 5;
    call_guest_v(gva::SetupMatchSides, {3});
    auto words = log.calls_of(gva::SetMatchSideWord20);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].arg[0], 0u);
    EXPECT_EQ(words[0].arg[1], 0x55u);  // a pad-controlled side takes the option
    EXPECT_EQ(words[1].arg[0], 1u);
    EXPECT_EQ(words[1].arg[1], 3u);     // a computer side the low bits
    EXPECT_EQ(load32(flow_block::kFlowWordM), 1u);

    log.clear();
    computer_sides = 0x0003;
    flow_m = 0;
    call_guest_v(gva::SetupMatchSides, {3});
    EXPECT_EQ(log.count(gva::SetMatchSideWord20), 0u);
    EXPECT_EQ(load32(flow_block::kFlowWordM), 0u);
}

TEST_F(MatchSetupTest, FinishRecordsTheScoreOncePerSetup) {
    for (GuestVa va : {gva::FinishMatchMode1, gva::FinishCurrentMatch, gva::FinishMatchMode3}) log.fake(va);
    const std::pair<uint32_t, GuestVa> cases[] = {
        {1, gva::FinishMatchMode1}, {2, gva::FinishCurrentMatch}, {3, gva::FinishMatchMode3}, {4, 0}};
    for (const auto& [mode, routine] : cases) {
        call_guest_v(gva::SetupMatchSides, {mode});
        log.clear();
        // A side's goals are the sum over its periods, here 2 + 1 = 3 and 4; side 1's words begin
        // 20 bytes after side 0's. Mode 4 has no finish routine and still gets its goals recorded.
        store32(flow_block::kPeriodScore + 4 * 0, 2);  // side 0, periods 0 and 3
        store32(flow_block::kPeriodScore + 4 * 3, 1);
        store32(flow_block::kPeriodScore + 20 + 4 * 1, 4);
        call_guest_v(gva::FinishMatchForMode, {});
        EXPECT_EQ(load32(kGoalsA), 3u);
        EXPECT_EQ(load32(kGoalsB), 4u);
        EXPECT_EQ(load32(kFinished), 1u);
        EXPECT_EQ(load32(kFinishGuard), 1u);
        const std::vector<GuestVa> expected = routine ? std::vector<GuestVa>{routine} : std::vector<GuestVa>{};
        EXPECT_EQ(log.order(), expected) << mode;

        // A score changed after the finish must not count: without the guard, side 0 would now
        // have 7 + 1 = 8 and the mode's routine would run twice.
        store32(flow_block::kPeriodScore, 7);
        call_guest_v(gva::FinishMatchForMode, {});
        EXPECT_EQ(load32(kGoalsA), 3u);
        EXPECT_EQ(log.order(), expected) << mode;
    }
}

TEST_F(MatchSetupTest, ScreenOfTheMode) {
    log.fake(gva::OpenScreen);
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 21}, {2, 28}, {3, 34}, {0, 6}, {9, 6}};
    for (const auto& [mode, screen] : cases) {
        log.clear();
        // The mode word is written directly, so no set-up has to run first. Modes 0 and 9 have no
        // screen of their own and open screen 6.
        store32(kMode, mode);
        call_guest_v(gva::OpenScreenForMode, {});
        ASSERT_EQ(log.count(gva::OpenScreen), 1u);
        EXPECT_EQ(log.calls()[0].arg[0], screen) << mode;
    }
}
}  // namespace
