/*
 * Runs the two restart routines against stubbed guest calls and checks which cue lists they
 * request, with what delay and priority, and after which random draws. Each test sets guest words
 * and stub state, queues the answers for the draws, runs one routine on an empty call log and
 * compares what was logged. The routines share four counter words: the decision rewrites them from
 * the flow counters, while the situation only reads them. The situation test therefore writes
 * those words itself, and the decision tests set the counters behind them.
 */
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(IsRestartPenalty, 0x0E9E38)
GUEST_EXTERN(GetFlowSideCount6, 0x0EA8ED)
GUEST_EXTERN(GetFlowSideCount7, 0x0EA92A)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(GetBallX, 0x0A55F0)
GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cuefix;

namespace {

// Used both as a player index that is no player and as a counter value of -1, which makes a sum
// wrap.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Player 3 plays on side 0 (team 3), player 15 on side 1 (team 5).
constexpr uint32_t kSide0Player = 3, kSide1Player = 15, kTeam0 = 3, kTeam1 = 5;
// Requested first, with delay 1.0 and priority 50, by each decision below that gets past the
// restart flag.
constexpr GuestVa kOpening = 0x252590;

class RestartCuesTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        restart_cues_ready();
        flow.team = {kTeam0, kTeam1};
        // Each word encodes its own offset and team, so a requested list shows where it was read:
        // team 5's word 0x5C holds 0x5C005.
        for (uint32_t t = 0; t < 8; ++t) {
            set_team_cue_word(t, 0x44, 0x44000 + t);
            set_team_cue_word(t, 0x5C, 0x5C000 + t);
        }
    }
    // The log is emptied first, so order(), requests() and count() describe this one run.
    void situation(uint32_t p) {
        calls.clear();
        call_guest_v(gva::PlayRestartSituationCue, {p});
    }
    void decision(uint32_t kind, uint32_t p) {
        calls.clear();
        call_guest_v(gva::PlayRestartStateCues, {kind, p});
    }
    // Letters a and b are sides 0 and 1, digits 6 and 7 the counters. The words are written
    // directly, without the counter getters, so a test can require that those are not called.
    static void copies(uint32_t a6, uint32_t b6, uint32_t a7, uint32_t b7) {
        store32(kSide0Count6Word, a6);
        store32(kSide1Count6Word, b6);
        store32(kSide0Count7Word, a7);
        store32(kSide1Count7Word, b7);
    }
    // Collects the odds passed to each draw, not the results; the results come from
    // chance_answers.
    std::vector<uint32_t> chances_asked() const {
        std::vector<uint32_t> out;
        for (const Call& c : calls_of(gva::RandomChance256)) out.push_back(c.arg[0]);
        return out;
    }
    static CueRequest pick(GuestVa list, float delay, uint32_t priority = 80) { return {gva::PickRandomCue, list, delay, priority}; }
};

// The whistle comes first; a non-player ends the call there; in an end zone the team's line and
// the end-zone line, the counter copies never read (no draw even with counts); else the first
// line without a draw when the copies sum to 0 (also by wrapping), else a coin.
TEST_F(RestartCuesTest, TheRestartSituationWhistlesAndGivesItsFirstLine) {
    // Both indices get as far as IsPlayer, so the whistle is due even when no line follows.
    for (const uint32_t p : {22u, kNone}) {
        situation(p);
        EXPECT_EQ(order(), (std::vector<GuestVa>{gva::PlaySfx, gva::GetPlayer, gva::IsPlayer})) << p;
        const Call whistle = calls.at(0);
        EXPECT_EQ(whistle.arg[0], 5258u);
        EXPECT_EQ(whistle.arg[1], 0xFFFFu);
        EXPECT_EQ(whistle.arg[2], 99u);
        EXPECT_EQ(whistle.arg[3], 1u);
    }

    // The copies sum to 10, which would cause a draw if they were read, so the zero draw count
    // below shows that the flag decides first.
    restart.restart_flag = 1;
    copies(1, 2, 3, 4);
    for (const auto& [p, team] : {std::pair{kSide0Player, kTeam0}, std::pair{kSide1Player, kTeam1}}) {
        situation(p);
        EXPECT_EQ(order().front(), gva::PlaySfx);
        EXPECT_EQ(requests(), (std::vector<CueRequest>{pick(0x44000 + team, 0.1f), pick(0x2571E0, 0.2f)})) << p;
        EXPECT_EQ(count(gva::RandomChance256), 0u);
    }

    restart.restart_flag = 0;
    // In the second case 1 + 0xFFFFFFFF wraps to 0 in 32 bits, so no draw is made. A sum of 1
    // draws, and answer 1 gives 0x25746C while answer 0 gives the same line as no draw.
    struct Case {
        uint32_t a6, b6, a7, b7;
        std::vector<uint32_t> chances;
        GuestVa line;
    } cases[] = {
        {0, 0, 0, 0, {}, 0x257688},     {1, kNone, 0, 0, {}, 0x257688}, {0, 0, 0, 1, {1}, 0x25746C},
        {0, 0, 0, 1, {0}, 0x257688},    {2, 0, 0, 0, {1}, 0x25746C},
    };
    for (const Case& c : cases) {
        copies(c.a6, c.b6, c.a7, c.b7);
        chance_answers.assign(c.chances.begin(), c.chances.end());
        situation(kSide0Player);
        EXPECT_EQ(requests(), (std::vector<CueRequest>{pick(c.line, 0.0f)})) << c.a6 << c.b6 << c.a7 << c.b7;
        EXPECT_EQ(chances_asked(), std::vector<uint32_t>(c.chances.size(), 128u));
        // A leftover answer would mean that an expected draw was skipped.
        EXPECT_TRUE(chance_answers.empty());
        EXPECT_EQ(count(gva::GetFlowSideCount6) + count(gva::GetFlowSideCount7), 0u);
    }
}

// Every call refreshes the four copies in order before anything else, also when the restart flag
// then ends it; a non-player gets the two fixed lines of his kind.
TEST_F(RestartCuesTest, TheDecisionRefreshesTheCopiesAndGivesFixedLinesWithoutAPlayer) {
    // Four different values, so that a swapped side or counter shows in the words checked below.
    restart.count6 = {1, 2};
    restart.count7 = {3, 4};
    restart.restart_flag = 1;
    decision(1, kSide0Player);
    const std::vector<GuestVa> refresh{gva::GetFlowSideCount6, gva::GetFlowSideCount6, gva::GetFlowSideCount7,
                                       gva::GetFlowSideCount7, gva::IsRestartPenalty};
    EXPECT_EQ(order(), refresh);
    const auto c6 = calls_of(gva::GetFlowSideCount6), c7 = calls_of(gva::GetFlowSideCount7);
    EXPECT_EQ(c6.at(0).arg[0], 0u);
    EXPECT_EQ(c6.at(1).arg[0], 1u);
    EXPECT_EQ(c7.at(0).arg[0], 0u);
    EXPECT_EQ(c7.at(1).arg[0], 1u);
    EXPECT_EQ(load32(kSide0Count6Word), 1u);
    EXPECT_EQ(load32(kSide1Count6Word), 2u);
    EXPECT_EQ(load32(kSide0Count7Word), 3u);
    EXPECT_EQ(load32(kSide1Count7Word), 4u);

    // New counts make the 5 expected below proof of a fresh copy, since the previous decision left
    // 1 there.
    restart.restart_flag = 0;
    restart.count6 = {5, 6};
    struct Case {
        uint32_t kind;
        GuestVa first, second;
    } cases[] = {{1, 0x25735C, 0x2572C4}, {0, 0x25722C, 0x257318}, {2, 0x25722C, 0x257318}};
    for (const Case& c : cases) {
        decision(c.kind, 22);
        const std::vector<GuestVa> seen = order();
        // Only the first five calls are compared here; the player check and the requests come
        // after them.
        EXPECT_EQ(std::vector<GuestVa>(seen.begin(), seen.begin() + 5), refresh);
        EXPECT_EQ(load32(kSide0Count6Word), 5u);
        EXPECT_EQ(requests(), (std::vector<CueRequest>{pick(kOpening, 1.0f, 50), pick(c.first, 2.0f), pick(c.second, 2.1f)}))
            << c.kind;
        EXPECT_EQ(count(gva::RandomChance256), 0u);
    }
}

// Kinds 1 and 2: the first line by a coin, the second by the first and the sides' counter 6 (a
// further coin only in kind 1's other cells), the third by both sums together.
TEST_F(RestartCuesTest, KindsOneAndTwoGiveThreeLinesByTheCounts) {
    // The first answer picks the first line: 0 gives 0x257634, 1 gives 0x257278. In kind 1,
    // counter 6 at {2, 1} needs a second draw: 1 gives 0x257428, 0 falls back to the line paired
    // with the first, here 0x25738C. The third line changes with the total of all four counts: {1,
    // 1} and {0, 0} make 2 and keep 0x2572C4, {1, 1} and {0, 1} make 3 and give 0x25719C.
    struct Case {
        uint32_t kind;
        std::array<uint32_t, 2> count6, count7;
        std::vector<uint32_t> chances;
        GuestVa first, second, third;
    } cases[] = {
        {1, {1, 0}, {0, 0}, {0}, 0x257634, 0x25735C, 0x2572C4},
        {1, {0, 1}, {0, 0}, {1}, 0x257278, 0x25738C, 0x2572C4},
        {1, {1, 1}, {0, 0}, {0}, 0x257634, 0x2576C4, 0x2572C4},
        {1, {1, 1}, {0, 1}, {1}, 0x257278, 0x2576C4, 0x25719C},
        {1, {0, 0}, {0, 0}, {0, 1}, 0x257634, 0x257428, 0x2572C4},
        {1, {0, 0}, {1, 1}, {0, 0}, 0x257634, 0x25735C, 0x2572C4},
        {1, {2, 1}, {0, 0}, {1, 0}, 0x257278, 0x25738C, 0x25719C},
        {1, {2, 1}, {0, 0}, {1, 1}, 0x257278, 0x257428, 0x25719C},
        {2, {1, 0}, {0, 0}, {0}, 0x257634, 0x25722C, 0x257318},
        {2, {1, 1}, {0, 0}, {1}, 0x257278, 0x2574F4, 0x257318},
        {2, {0, 0}, {2, 1}, {0}, 0x257634, 0x25722C, 0x25719C},
        {2, {3, 0}, {0, 0}, {1}, 0x257278, 0x2574F4, 0x25719C},
    };
    for (const Case& c : cases) {
        restart.count6 = c.count6;
        restart.count7 = c.count7;
        chance_answers.assign(c.chances.begin(), c.chances.end());
        decision(c.kind, kSide0Player);
        // Listed in the order of the requests, not of their delays: the opening is requested
        // first, yet its delay is longer than that of the line after it.
        EXPECT_EQ(requests(), (std::vector<CueRequest>{pick(kOpening, 1.0f, 50), pick(c.first, 0.0f), pick(c.second, 2.0f),
                                                       pick(c.third, 2.1f)}))
            << c.kind << " " << c.count6[0] << c.count6[1] << " " << c.count7[0] << c.count7[1];
        // The number of draws matters as much as the odds, because an extra coin would shift the
        // answers of later draws.
        EXPECT_EQ(chances_asked(), std::vector<uint32_t>(c.chances.size(), 128u));
        EXPECT_TRUE(chance_answers.empty());
    }
}

// Kind 0: the chain (a first success skips the second draw; both failing give the pair and mark
// the chain), then the ball's x beyond either limit in the forward half (an unordered x is
// neither), else the closing coin, drawn before the chain is tested.
TEST_F(RestartCuesTest, KindZeroGivesTheChainThenTheBallOrTheClosingLine) {
    // Every ordered comparison with a NaN is false, so this x passes neither limit.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The zone bit that lets the ball's x count. The case 0xFFFFEFFF sets all the other bits, and
    // there even 950 changes nothing.
    const uint32_t forward = 0x1000;
    // The player is on side 0, so the opponents' list comes from team 5's word.
    const CueRequest opening = pick(kOpening, 1.0f, 50), chain_a = pick(0x2570FC, 0.3f),
                     opponents = pick(0x5C000 + kTeam1, 0.3f), pair_a = pick(0x257278, 0.3f), pair_b = pick(0x2573B0, 0.4f);
    // With the ball out of play for the choice, 0x257140 needs a coin of 1 and an unmarked chain.
    // "both fail" also draws 1, but its mark turns the close into 0x256E28. The 128 draw is asked
    // in the ball cases too, so they need an answer for it. The x limit lies between 900, still
    // inside, and 950.
    struct Case {
        const char* what;
        uint32_t zone;
        float x;
        std::vector<uint32_t> chances, asked;
        std::vector<CueRequest> lines;
    } cases[] = {
        {"first draw, fresh close", 0, 0.0f, {1, 1}, {154, 128}, {chain_a, pick(0x257140, 0.5f)}},
        {"first draw, coin fails", 0, 0.0f, {1, 0}, {154, 128}, {chain_a, pick(0x256E28, 0.5f)}},
        {"second draw", 0, 0.0f, {0, 1, 1}, {154, 154, 128}, {opponents, pick(0x257140, 0.5f)}},
        {"both fail", 0, 0.0f, {0, 0, 1}, {154, 154, 128}, {pair_a, pair_b, pick(0x256E28, 0.5f)}},
        {"beyond +x", forward, 950.0f, {1, 1}, {154, 128}, {chain_a, pick(0x257074, 0.5f)}},
        {"beyond -x", forward, -950.0f, {0, 0, 0}, {154, 154, 128}, {pair_a, pair_b, pick(0x2570B8, 0.5f)}},
        {"inside the limits", forward, 900.0f, {1, 1}, {154, 128}, {chain_a, pick(0x257140, 0.5f)}},
        {"unordered x", forward, nan, {1, 1}, {154, 128}, {chain_a, pick(0x257140, 0.5f)}},
        {"other zone bits", 0xFFFFEFFF, 950.0f, {1, 1}, {154, 128}, {chain_a, pick(0x257140, 0.5f)}},
    };
    for (const Case& c : cases) {
        store32(kZoneWord, c.zone);
        scene.ball_x = c.x;
        chance_answers.assign(c.chances.begin(), c.chances.end());
        decision(0, kSide0Player);
        std::vector<CueRequest> expected{opening};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(requests(), expected) << c.what;
        EXPECT_EQ(chances_asked(), c.asked) << c.what;
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        // The ball's x is read once in every case, even when the zone bit is clear.
        EXPECT_EQ(count(gva::GetBallX), 1u) << c.what;
    }
}

}  // namespace
