// The move maker as a table over the match phase, the ball-timing flag, the watched opponent's
// answer and the two run counters (each further maker and scorer faked): the stay of phase 5, the
// runs of kinds 7 and 8 with their distances, the directional runs and the counter they leave by
// the run flag, the cap of the first branch, the run of kind 10 and the answers to a watched
// opponent, uncapped; then ten decisions in a row with the real makers and scorers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

// Calls ProposeMoveTask for player 0's entry and checks the candidate slot it returns, with its
// target, kind, flags and score, and what becomes of the two run counters in the entry.
// MoveTaskTest lays out position, velocity and direction so that a run's target can be worked out
// by hand. MoveTaskTableTest replaces the other makers and scorers with fakes fed from each row,
// which isolates the choice of branch. The last test keeps the real ones and lets the counters
// carry over from call to call.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class MoveTaskTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        fake_ball_timing(calls);
        // Eight slots of 48 bytes are filled with a pattern, so a field that reads back as
        // expected was written during the test. The loop after it must come second, because the
        // pattern covers the first words too.
        fill_pattern(kCandidateTable, 48 * 8);
        for (uint32_t i = 0; i < 8; ++i) store32(candidate(i), i + 1);
        set_position(player(0), 300.0f, 10.0f, -120.0f);
        // This velocity has length 5 and points the same way as the unit direction stored next,
        // (0.6, 0, 0.8).
        put_vec(player(0) + kStep, 3.0f, 0.0f, 4.0f);
        put_vec(entry() + 140, 0.6f, 0.0f, 0.8f);
        // Measured with the guest's own Vec3Length rather than written as 5, so a rounding in that
        // routine enters the expected distances as well.
        speed = static_cast<float>(call_guest_f(gva::Vec3Length, {player(0) + kStep}));
    }
    static GuestVa entry() { return side_entry(0, 0); }
    uint32_t propose() { return call_guest(gva::ProposeMoveTask, {entry(), side_record(0)}); }
    // Counter A is at +116 and counter B at +120. Both are read as signed: one row starts A at -2
    // and another ends it at -1.
    static void set_counters(int32_t a, int32_t b) {
        store32(entry() + 116, static_cast<uint32_t>(a));
        store32(entry() + 120, static_cast<uint32_t>(b));
    }
    static int32_t counter(uint32_t offset) { return static_cast<int32_t>(load32(entry() + offset)); }
    // What counts is the difference of the two floats, so a span of 12.5 is stored as 7 and 19.5.
    // NaN goes into the second one only.
    static void set_ball_span(float v) {
        guest_store<float>(kBallState + 0xC4, 7.0f);
        guest_store<float>(kBallState + 0xC8, static_cast<float>(7.0 + v));
    }
    // pos + direction x dist, all three floats.
    static std::vector<uint32_t> run_target(float dist) {
        const float pos[3] = {300.0f, 10.0f, -120.0f}, d[3] = {0.6f, 0.0f, 0.8f};
        std::vector<uint32_t> t;
        // Worked out in double and narrowed once, because targets are compared as raw words. A
        // distance of 60 gives (336, 10, -72).
        for (uint32_t i = 0; i < 3; ++i) t.push_back(fw(static_cast<float>(double(dist) * d[i] + pos[i])));
        return t;
    }
    float speed = 0.0f;
};

// The further makers and scorers faked: a maker fills its slot with the given score and flag
// bits and returns it.
class MoveTaskTableTest : public MoveTaskTest {
protected:
    void SetUp() override {
        MoveTaskTest::SetUp();
        // The fakes read the members when they are called, so a row only has to assign them and
        // nothing is installed again.
        calls.fake(gva::FindWatchedOpponent, 2, [this](const GuestCall&) { return watched; });
        calls.fake(gva::ProposeDirectionalRuns, 2, [this](const GuestCall&) {
            store32(candidate(5) + 4, fw(maker_score));
            store32(candidate(5) + 12, 7);
            // The returned flag word decides which value counter A gets afterwards, so the fake
            // has to supply it along with the score.
            store32(candidate(5) + 40, maker_flags);
            return candidate(5);
        });
        calls.fake(gva::ProposeWatchedOpponentResponse, 2, [this](const GuestCall&) {
            store32(candidate(3) + 4, fw(maker_score));
            return candidate(3);
        });
        // The run branch uses one pair of scorers and the watched run the other, so both pairs can
        // share the members first and second.
        calls.fake_f(gva::RateLaneSafety, 5, [this](const GuestCall&) { return double(first); });
        calls.fake_f(gva::ScoreCloseFlaggedPlayers, 4, [this](const GuestCall&) { return double(first); });
        calls.fake_f(gva::ScoreDirectionToAnchor, 5, [this](const GuestCall&) { return double(second); });
        calls.fake_f(gva::ScoreDirectionVsWatchedPath, 4, [this](const GuestCall&) { return double(second); });
        calls.fake_f(gva::OpponentReachValue, 2, 4.25);
    }
    uint32_t watched = 0, maker_flags = 0;
    float maker_score = 0.0f, first = 0.0f, second = 0.0f;
};

// Stay, run and watched run all answer with slot 0 and are told apart by their kind; the
// directional runs answer with slot 5 and the response with slot 3.
enum Branch { kStay, kRun, kDirectional, kWatchedRun, kResponse };

TEST_F(MoveTaskTableTest, BranchesCountersAndTheCap) {
    const uint32_t run_flag = kTaskFlagWordValues[0];
    const struct {
        const char* what;
        uint32_t phase, flags, watched;
        int32_t a, b;
        float v, first, second, maker_score;
        uint32_t maker_flags;
        Branch branch;
        float dist_turns;   // the run's distance: speed x this
        float score;        // as reported
        // In an unflagged run counter A times 12 gives the turns: A = 3 means 36, and A drops to
        // 2. A flagged run takes the ball span itself, 13 or 12.5, and needs it strictly above 12,
        // so 12 and NaN go to the directional runs. A watched run counts by B instead: 2 x 12 =
        // 24, and B drops to 1.
        int32_t a_after, b_after;
    } rows[] = {
        {"phase 5", 5, 0x100, 1, 3, 2, 50, 0, 0, 0, 0, kStay, 0, 4.25f, 3, 2},
        {"run 7", 0, 0, 0, 3, 2, 50, 1.5f, 2.0f, 0, 0, kRun, 36, 3.5f, 2, 0},
        {"run 7 at the cap", 0, 0, 0, 1, 0, 0, 3.0f, 2.0f, 0, 0, kRun, 12, 5.0f, 0, 0},
        {"run 7 above the cap", 0, 0xFFFFFEFF, 0, 2, 7, 0, 4.5f, 3.0f, 0, 0, kRun, 24, 6.0f, 1, 0},
        {"directional", 0, 0, 0, 0, 4, 0, 0, 0, 3.0f, 0x80000000, kDirectional, 0, 3.0f, 1, 0},
        {"directional with the run flag", 0, 0, 0, -2, 0, 0, 0, 0, 9.0f, run_flag | 0x4, kDirectional, 0, 6.0f, 0, 0},
        {"directional, a run flag bit", 0, 0, 0, 0, 0, 0, 0, 0, 5.5f, 0x00010000, kDirectional, 0, 6.0f, 0, 0},
        {"run 8", 2, 0x100, 0, 4, 1, 13, 1.0f, 0.5f, 0, 0, kRun, 13, 1.5f, 3, 0},
        {"run 8 with counter A 0", 3, 0x100, 0, 0, 0, 12.5f, 1.0f, 0.5f, 0, 0, kRun, 12.5f, 1.5f, -1, 0},
        {"flagged at the delay", 0, 0x100, 0, 3, 3, 12, 0, 0, 2.0f, 0, kDirectional, 0, 2.0f, 1, 0},
        {"flagged, no number", 0, 0x100, 0, 3, 3, kNaN, 0, 0, 2.0f, run_flag, kDirectional, 0, 2.0f, 0, 0},
        {"run 10", 0, 0, 1, 5, 2, 50, 10.0f, 0.5f, 0, 0, kWatchedRun, 24, 10.5f, 1, 1},
        {"response", 0, 0, 1, 5, 0, 50, 0, 0, 15.0f, 0, kResponse, 0, 15.0f, 1, 1},
        {"flagged response", 0, 0x100, 1, 5, 3, 50, 0, 0, 15.0f, 0, kResponse, 0, 15.0f, 0, 0},
        {"flagged response, B 0", 4, 0x100, 7, 0, 0, 0, 0, 0, -2000.0f, 0, kResponse, 0, -2000.0f, 0, 0},
    };
    for (const auto& r : rows) {
        store32(kMatchPhase, r.phase);
        store32(player(0) + kFlags, r.flags);
        watched = r.watched;
        // The call changes both counters, so each row sets them afresh rather than inheriting the
        // last row's result.
        set_counters(r.a, r.b);
        set_ball_span(r.v);
        first = r.first;
        second = r.second;
        maker_score = r.maker_score;
        maker_flags = r.maker_flags;
        // Clears away the previous row's target, kind, score and flags, which could otherwise pass
        // for this row's. It starts at +4 to keep the first word of slot 0.
        fill_pattern(kCandidateTable + 4, 48 * 8 - 4);
        calls.clear();
        const uint32_t got = propose();
        const GuestVa want = r.branch == kDirectional ? candidate(5) : r.branch == kResponse ? candidate(3) : candidate(0);
        EXPECT_EQ(got, want) << r.what;
        // The score is compared as bits. In the row above the cap the scorers give 4.5 + 3.0 = 7.5
        // and 6 is reported, while the watched run's 10.5 and the response's 15 come through
        // whole.
        EXPECT_EQ(load32(got + 4), fw(r.score)) << r.what;
        EXPECT_EQ(counter(116), r.a_after) << r.what;
        EXPECT_EQ(counter(120), r.b_after) << r.what;
        EXPECT_EQ(calls.count(gva::ProposeDirectionalRuns), r.branch == kDirectional ? 1u : 0u) << r.what;
        EXPECT_EQ(calls.count(gva::ProposeWatchedOpponentResponse), r.branch == kResponse ? 1u : 0u) << r.what;
        // Phase 5 is settled before a watched opponent is looked for; the other branches look
        // exactly once.
        EXPECT_EQ(calls.count(gva::FindWatchedOpponent), r.branch == kStay ? 0u : 1u) << r.what;
        if (r.branch != kStay) {
            EXPECT_EQ(calls.of(gva::FindWatchedOpponent)[0].words, (std::vector<uint32_t>{entry(), side_record(1)}));
        }
        const uint32_t kind = load32(got + 12), flags = load32(got + 40);
        switch (r.branch) {
            case kStay:
                EXPECT_EQ(words(got + 20, 3), (std::vector<uint32_t>{fw(300.0f), fw(10.0f), fw(-120.0f)}));
                EXPECT_EQ(kind, 11u);
                EXPECT_EQ(flags, 0u);
                EXPECT_EQ(calls.of(gva::OpponentReachValue)[0].words,
                          (std::vector<uint32_t>{player(0) + kPosition, side_record(0)}));
                break;
            case kRun: {
                // Tests for the whole word, so a flagged run row must hold exactly 0x100. The row
                // with 0xFFFFFEFF has every other bit set and still counts as unflagged.
                const bool flagged = r.flags == 0x100;
                const float dist = static_cast<float>(double(speed) * r.dist_turns);
                EXPECT_EQ(words(got + 20, 3), run_target(dist)) << r.what;
                EXPECT_EQ(kind, flagged ? 8u : 7u) << r.what;
                EXPECT_EQ(flags, flagged ? run_flag : 0u) << r.what;
                EXPECT_EQ(calls.of(gva::RateLaneSafety)[0].words,
                          (std::vector<uint32_t>{entry(), side_record(0), got + 20, kind, 0}))
                    << r.what;
                // The last argument is the first scorer's result, so the lane has to be rated
                // before the direction.
                EXPECT_EQ(calls.of(gva::ScoreDirectionToAnchor)[0].words,
                          (std::vector<uint32_t>{entry(), side_record(0), entry() + 140, kind, fw(r.first)}))
                    << r.what;
                break;
            }
            case kWatchedRun: {
                // With a speed of 5, 24 turns make a distance of 120 and the target (372, 10,
                // -24).
                const float dist = static_cast<float>(double(speed) * r.dist_turns);
                EXPECT_EQ(words(got + 20, 3), run_target(dist)) << r.what;
                EXPECT_EQ(kind, 10u);
                EXPECT_EQ(flags, 0u);
                EXPECT_EQ(calls.of(gva::ScoreCloseFlaggedPlayers)[0].words,
                          (std::vector<uint32_t>{entry(), side_record(1), entry() + 140, 0}));
                // Here too the first score is handed on to the second scorer.
                EXPECT_EQ(calls.of(gva::ScoreDirectionVsWatchedPath)[0].words,
                          (std::vector<uint32_t>{entry(), side_record(0), entry() + 140, fw(r.first)}));
                break;
            }
            // Directional runs and responses share this check, since both makers take the entry
            // and its own side's record.
            default:
                EXPECT_EQ(calls.of(r.branch == kDirectional ? gva::ProposeDirectionalRuns
                                                            : gva::ProposeWatchedOpponentResponse)[0]
                              .words,
                          (std::vector<uint32_t>{entry(), side_record(0)}));
                break;
        }
    }
}

// Ten decisions in a row with no opponent near and the draw scripted to ring slots (kind 7, no
// flags): each directional result holds SideLevelHold - 1 = 5 runs (level 3 at 60 Hz), each
// continued along the entry's direction for speed x (counter x delay 4), then the directional runs
// are asked again.
TEST_F(MoveTaskTest, TenDecisionsInARow) {
    ScriptedPick pick;
    pick.install(calls);
    set_side_level(0, 3);
    for (uint32_t i = 11; i < 22; ++i) set_position(player(i), -1500.0f, 0.0f, 80.0f * (i - 16));
    // Two values are enough, because only the two directional decisions draw; the runs between
    // them continue without a draw.
    pick.queue({4, 9});
    std::vector<std::string> seen;
    for (int call = 0; call < 10; ++call) {
        // Read before the call, which lowers it: both the label and the distance of a run go by
        // the old value.
        const int32_t a = counter(116);
        const uint32_t got = propose();
        // Slot 0 can only be a continued run here, as phase 5 and watched opponents do not come up
        // in this test.
        if (got != candidate(0)) {
            seen.push_back("directional");
            EXPECT_EQ(load32(got + 12), 7u);
            EXPECT_EQ(counter(116), 5);
        } else {
            seen.push_back("run " + std::to_string(a));
            EXPECT_EQ(load32(got + 12), 7u);
            EXPECT_EQ(load32(got + 40), 0u);
            // With A at 5 the run covers 20 turns, which at speed 5 is a distance of 100 and the
            // target (360, 10, -40).
            EXPECT_EQ(words(got + 20, 3), run_target(static_cast<float>(double(speed) * (a * 4)))) << call;
            EXPECT_EQ(counter(116), a - 1);
            // The real scorers run here, so only the cap is checked and not an exact score.
            EXPECT_LE(f(got + 4), 6.0f);
        }
        EXPECT_EQ(counter(120), 0);
    }
    // One directional decision and its five runs take six calls; the second one leaves room for
    // three more runs in the ten.
    EXPECT_EQ(seen, (std::vector<std::string>{"directional", "run 5", "run 4", "run 3", "run 2", "run 1", "directional",
                                              "run 5", "run 4", "run 3"}));
    EXPECT_EQ(pick.counts, (std::vector<uint32_t>{48, 48}));
}
}  // namespace
