#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(IsValidPlayerIndex, 0x088CCB)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(GetBallOwner, 0x08AF50)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)
GUEST_EXTERN(GetBallY, 0x0E08A0)
GUEST_EXTERN(UnpackFlowStamp, 0x0EA20C)
GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cuefix;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// Player 3 plays on side 0 (team 3), player 15 on side 1 (team 5).
constexpr uint32_t kPlayer = 3, kTeam = 3, kOtherTeam = 5;
constexpr uint32_t kTimedSlot11Default = 0x40A00000u;  // 5.0, a running slot

// The two layouts of each title table: bodies in address order, and permuted.
struct Layout {
    const char* name;
    std::array<uint32_t, 5> kinds;    // body k of the situation cues at kind kinds[k]
    std::array<unsigned, 8> resume;   // entry i (phase word i - 1) of the resumption cues names body resume[i]
};
const Layout kLayouts[] = {{"in address order", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 5, 5}},
                           {"permuted", {3, 0, 4, 1, 2}, {3, 5, 1, 4, 0, 2, 5, 1}}};
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }
enum Situation { kSetPiece, kStop, kStoppage, kSilence, kSilenceAndRestart };
enum Resume { kTrailing, kAfterOpening, kAfterPeriod, kOneLine, kCoinLine, kNothing };

class SituationCuesTest : public SoundCuesTest, public ::testing::WithParamInterface<Layout> {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        restart_cues_ready();
        flow.team = {kTeam, kOtherTeam};
        write_situation_table(GetParam().kinds);
        write_resume_table(GetParam().resume);
        for (uint32_t t = 0; t < 8; ++t)
            for (const uint32_t w : {0x28u, 0x2Cu, 0x38u, 0x58u, 0x60u}) set_team_cue_word(t, w, (w << 12) + t);
        storef32(kTimedSlot11TimerWord, 5.0f);
    }
    void situation(unsigned body, uint32_t p = kPlayer) { situation_kind(GetParam().kinds[body], p); }
    void situation_kind(uint32_t kind, uint32_t p) {
        calls.clear();
        call_guest_v(gva::PlaySituationCues, {kind, p});
    }
    // The phase word whose entry names the body.
    int32_t phase_of(unsigned body) const {
        for (int32_t i = 0; i < 8; ++i)
            if (GetParam().resume[static_cast<unsigned>(i)] == body) return i - 1;
        return -99;
    }
    void resume_after(int32_t phase) {
        store32(kCuePhaseWord, static_cast<uint32_t>(phase));
        resume();
    }
    void resume() {
        calls.clear();
        call_guest_v(gva::PlayResumeCues, {});
    }
    // The calls after the entry's IsPlayer.
    std::vector<GuestVa> after_entry() const {
        const std::vector<GuestVa> all = order();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == gva::IsPlayer) return {all.begin() + static_cast<long>(i) + 1, all.end()};
        return {};
    }
    std::vector<uint32_t> chances_asked() const {
        std::vector<uint32_t> out;
        for (const Call& c : calls_of(gva::RandomChance256)) out.push_back(c.arg[0]);
        return out;
    }
    void expect_whistle(const Call& c) {
        EXPECT_EQ(c.va, gva::PlaySfx);
        EXPECT_EQ(c.arg[0], 5169u);
        EXPECT_EQ(c.arg[1], 0xFFFFu);
        EXPECT_EQ(c.arg[2], 80u);
        EXPECT_EQ(c.arg[3], 1u);
    }
    static CueRequest pick(GuestVa list, float delay, uint32_t priority = 80) { return {gva::PickRandomCue, list, delay, priority}; }
    static CueRequest crowd() { return {gva::PickRandomCueWithLevel, 0x252478, 0.0f, 75}; }
    static CueRequest queue(uint32_t cue) { return {gva::QueueCueRequest, cue, 0.5f, 80, kNone, 0.0f, 3}; }
};

INSTANTIATE_TEST_SUITE_P(Tables, SituationCuesTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return info.index == 0 ? "InOrder" : "Permuted"; });

// The entry: both ball-test bits cleared, the whistle, the clocks restarted, a negative player
// replaced by the last owner; a bad index, a record that is no player or a kind above 4 ends it.
TEST_P(SituationCuesTest, TheEntryWhistlesResetsAndChecksThePlayer) {
    const std::vector<GuestVa> head{gva::PlaySfx, gva::ResetCueTimers};
    store32(kCueFlagsWord, 0x1FF);
    scene.last_owner = -1;
    situation(kSilence, kNone);
    EXPECT_EQ(load32(kCueFlagsWord), 0xBFu);
    expect_whistle(calls.at(0));
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::PlaySfx, gva::ResetCueTimers, gva::GetLastBallOwner, gva::IsValidPlayerIndex}));
    EXPECT_EQ(calls_of(gva::IsValidPlayerIndex).at(0).arg[0], kNone);

    situation(kSilence, 30);
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::PlaySfx, gva::ResetCueTimers, gva::IsValidPlayerIndex}));

    scene.last_owner = 16;
    situation(kSilence, kNone);
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::PlaySfx, gva::ResetCueTimers, gva::GetLastBallOwner, gva::IsValidPlayerIndex,
                                             gva::CrowdSetOfPlayer, gva::GetPlayer, gva::IsPlayer,
                                             gva::CancelLowerCueRequests}));
    EXPECT_EQ(calls_of(gva::CrowdSetOfPlayer).at(0).arg[0], 16u);
    EXPECT_EQ(calls_of(gva::CrowdSetOfPlayer).at(0).arg[1], 1u);
    EXPECT_EQ(calls_of(gva::GetPlayer).at(0).arg[0], 16u);

    for (const uint32_t kind : {5u, kNone}) {
        situation_kind(kind, kPlayer);
        EXPECT_TRUE(after_entry().empty()) << kind;
        EXPECT_EQ(count(gva::IsPlayer), 1u);
    }

    restart.valid_below = 32;
    situation(kSetPiece, 25);
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::PlaySfx, gva::ResetCueTimers, gva::IsValidPlayerIndex, gva::CrowdSetOfPlayer,
                                             gva::GetPlayer, gva::IsPlayer}));
}

// The set piece in phase 6, rule by rule: the first-minutes pair (once, by bit 0x4), the pair of
// the side not ahead on a 64 chance, the high ball, the repeat-team line (once, by bit 0x400,
// the team word kept), the three z rules (the team word set to the player's); the crowd line
// after each, then the opponents' line of every phase.
TEST_P(SituationCuesTest, TheSetPieceGoesByTheMinuteTheScoreAndTheBall) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        uint32_t minute, flags, trailing_set, trailing_side, last_team;
        float y, z;
        std::vector<uint32_t> chances, asked;
        std::vector<CueRequest> lines;
        uint32_t flags_after, last_team_after;
    } cases[] = {
        {"first minutes", 3, 0, kTeam, 0, 9, 150.0f, 0.0f, {1}, {128},
         {pick(0x25551C, 0.04f), pick(0x255360, 0.05f)}, 0x4, 9},
        {"minute 5", 5, 0, 9, 0, 9, 150.0f, 0.0f, {1, 1}, {64, 128}, {pick(0x2556C4, 0.05f)}, 0, 9},
        {"not ahead", 3, 0x4, kTeam, 0, 9, 150.0f, 0.0f, {1, 0}, {64, 128},
         {pick(0x255594, 0.04f), pick(0x2553B4, 0.05f)}, 0x4, 9},
        {"not ahead, other side", 10, 0, kTeam, 1, 9, 150.0f, 0.0f, {1, 1}, {64, 128}, {pick(0x2556C4, 0.05f)}, 0, 9},
        {"not ahead, other team", 10, 0, kOtherTeam, 0, 9, 150.0f, 0.0f, {1, 1}, {64, 128}, {pick(0x2556C4, 0.05f)}, 0, 9},
        {"no chance", 10, 0, kTeam, 0, 9, 150.0f, 0.0f, {0, 1}, {64, 128}, {pick(0x2556C4, 0.05f)}, 0, 9},
        {"high ball, band's edge", 10, 0, 9, 0, 9, 150.0f, 500.0f, {0, 1}, {64, 128}, {pick(0x255594, 0.05f)}, 0, kTeam},
        {"low ball, repeat team", 10, 0, 9, 0, kTeam, 100.0f, 0.0f, {0, 1}, {64, 128}, {pick(0x2554BC, 0.05f)}, 0x400, kTeam},
        {"repeat given, middle", 10, 0x400, 9, 0, kTeam, 100.0f, 100.0f, {0, 1}, {64, 128},
         {pick(0x25551C, 0.05f), pick(0x25542C, 0.1f)}, 0x400, kTeam},
        {"other team, wide low", 10, 0, 9, 0, kOtherTeam, nan, -800.0f, {0, 1}, {64, 128}, {pick(0x255708, 0.05f)}, 0, kTeam},
        {"wide high", 10, 0, 9, 0, 9, 0.0f, 700.5f, {0, 1}, {64, 128}, {pick(0x255708, 0.05f)}, 0, kTeam},
        {"middle's edge", 10, 0, 9, 0, 9, 0.0f, 250.0f, {0, 1}, {64, 128}, {pick(0x255594, 0.05f)}, 0, kTeam},
        {"wide line itself", 10, 0, 9, 0, 9, 0.0f, -700.0f, {0, 1}, {64, 128}, {pick(0x255594, 0.05f)}, 0, kTeam},
        {"unordered z", 10, 0, 9, 0, 9, 150.0f, nan, {0, 1}, {64, 128}, {pick(0x255594, 0.05f)}, 0, kTeam},
    };
    for (const Case& c : cases) {
        scene.phase = 6;
        flow.clock = {c.minute, 0};
        store32(kCueFlagsWord, c.flags);
        store32(kTrailingSetWord, c.trailing_set);
        store32(kTrailingSideWord, c.trailing_side);
        store32(kLastPositionTeamWord, c.last_team);
        restart.ball_y = c.y;
        scene.ball_z = c.z;
        chance_answers.assign(c.chances.begin(), c.chances.end());
        situation(kSetPiece);
        std::vector<CueRequest> expected = c.lines;
        expected.push_back(crowd());
        expected.push_back(c.chances.back() != 0 ? pick(0x256BB0, 0.1f, 75) : pick((0x60u << 12) + kOtherTeam, 0.1f, 75));
        EXPECT_EQ(requests(), expected) << c.what;
        EXPECT_EQ(chances_asked(), c.asked) << c.what;
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        EXPECT_EQ(load32(kCueFlagsWord), c.flags_after) << c.what;
        EXPECT_EQ(load32(kLastPositionTeamWord), c.last_team_after) << c.what;
        const auto level = calls_of(gva::PickRandomCueWithLevel);
        ASSERT_EQ(level.size(), 1u);
        EXPECT_EQ(level[0].argf(3), 1.02f);
    }
}

// A second set piece of the same match takes the later rules: the first-minutes pair and the
// repeat-team line are given once each.
TEST_P(SituationCuesTest, TheOneTimeLinesOfTheSetPieceComeOnce) {
    scene.phase = 6;
    flow.clock = {2, 0};
    store32(kTrailingSetWord, 9);
    store32(kLastPositionTeamWord, kTeam);
    restart.ball_y = 0.0f;
    scene.ball_z = 0.0f;
    std::vector<GuestVa> firsts;
    for (int n = 0; n < 3; ++n) {
        chance_answers.assign({0, 1});
        situation(kSetPiece);
        firsts.push_back(requests().at(0).what);
    }
    EXPECT_EQ(firsts, (std::vector<GuestVa>{0x25551C, 0x2554BC, 0x25551C}));
    EXPECT_EQ(requests().at(1), pick(0x25542C, 0.1f));
    EXPECT_EQ(load32(kCueFlagsWord), 0x404u);
}

// In any other phase the set piece gives only the opponents' line, without reading the ball.
TEST_P(SituationCuesTest, TheSetPieceOutsidePhaseSixGivesOnlyTheOpponentsLine) {
    for (const uint32_t phase : {0u, 4u, 5u, 7u}) {
        scene.phase = phase;
        chance_answers.assign({0});
        situation(kSetPiece, 15);
        EXPECT_EQ(requests(), (std::vector<CueRequest>{pick((0x60u << 12) + kTeam, 0.1f, 75)})) << phase;
        EXPECT_EQ(count(gva::GetBallY) + count(gva::UnpackFlowStamp), 0u);
        EXPECT_EQ(load32(kCueFlagsWord), 0u);
    }
}

// The latch's pair stands between the side not ahead and the high ball, but the entry's timer
// reset clears the latch first: with the real reset it is never given.
TEST_P(SituationCuesTest, TheLatchLineIsNeverGivenAfterTheTimerReset) {
    scene.phase = 6;
    flow.clock = {30, 0};
    store32(kTrailingSetWord, 9);
    restart.ball_y = 150.0f;
    for (const bool real : {false, true}) {
        restart.real_timer_reset = real;
        if (real) queue_rand({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        store32(kRunClassWord, 1);
        chance_answers.assign({0, 1});
        situation(kSetPiece);
        const std::vector<CueRequest> latch{pick(0x255594, 0.04f), pick(0x255744, 0.05f), crowd(), pick(0x256BB0, 0.1f, 75)};
        const std::vector<CueRequest> high{pick(0x2556C4, 0.05f), crowd(), pick(0x256BB0, 0.1f, 75)};
        EXPECT_EQ(requests(), real ? high : latch) << real;
        EXPECT_EQ(load32(kRunClassWord), real ? 0u : 1u);
    }
}

// The stop: within the limit since the last one (at most, ordered) the quick line; else the
// chain of draws; the clock restarted in every case, so the next stop comes within the limit,
// while after the match reset's far value it never does.
TEST_P(SituationCuesTest, TheStopGoesByTheTimeSinceTheLastOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float elapsed;
        std::vector<uint32_t> chances, asked;
        CueRequest line;
    } cases[] = {
        {5.0f, {}, {}, pick(0x25811C, 0.1f)},
        {10.0f, {}, {}, pick(0x25811C, 0.1f)},
        {10.5f, {0}, {128}, pick(0x256C04, 0.5f)},
        {nan, {0}, {128}, pick(0x256C04, 0.5f)},
        {9999.0f, {1, 1}, {128, 85}, queue((0x38u << 12) + kTeam)},
        {9999.0f, {1, 0, 1}, {128, 85, 128}, queue((0x58u << 12) + kOtherTeam)},
        {9999.0f, {1, 0, 0}, {128, 85, 128}, pick(0x256AC4, 0.5f)},
    };
    for (const Case& c : cases) {
        storef32(elapsed_at(9), c.elapsed);
        chance_answers.assign(c.chances.begin(), c.chances.end());
        situation(kStop);
        EXPECT_EQ(requests(), (std::vector<CueRequest>{c.line})) << c.elapsed;
        EXPECT_EQ(chances_asked(), c.asked) << c.elapsed;
        EXPECT_EQ(load32(elapsed_at(9)), 0u);
    }

    call_guest_v(gva::ResetCueMatchState, {});
    EXPECT_EQ(loadf32(elapsed_at(9)), 9999.0f);
    chance_answers.assign({0});
    situation(kStop);
    EXPECT_EQ(requests().at(0).what, 0x256C04u);
    situation(kStop);
    EXPECT_EQ(requests().at(0).what, 0x25811Cu);
}

// The stoppage's two lines and its re-armed countdown; the two silencing bodies only cancel
// queued category-3 requests below 100, the last also restarting its clocks.
TEST_P(SituationCuesTest, TheStoppageAndTheSilencingBodies) {
    for (const uint32_t k : {3u, 4u}) storef32(elapsed_at(k), 7.0f);
    situation(kStoppage);
    EXPECT_EQ(requests(), (std::vector<CueRequest>{pick(0x25253C, 0.0f, 50), pick(0x256B10, 0.05f)}));
    EXPECT_EQ(loadf32(countdown_at(9)), 11.0f);
    EXPECT_EQ(count(gva::CancelLowerCueRequests), 0u);

    for (const unsigned body : {kSilence, kSilenceAndRestart}) {
        for (const uint32_t k : {8u, 9u}) storef32(countdown_at(k), 0.0f);
        situation(body);
        EXPECT_EQ(after_entry(), std::vector<GuestVa>{gva::CancelLowerCueRequests}) << body;
        const Call cancel = calls_of(gva::CancelLowerCueRequests).at(0);
        EXPECT_EQ(cancel.arg[0], 3u);
        EXPECT_EQ(cancel.arg[1], 100u);
        const bool restarts = body == kSilenceAndRestart;
        EXPECT_EQ(loadf32(countdown_at(9)), restarts ? 11.0f : 0.0f);
        EXPECT_EQ(loadf32(countdown_at(8)), restarts ? 11.0f : 0.0f);
        EXPECT_EQ(loadf32(elapsed_at(3)), restarts ? 0.0f : 7.0f);
        EXPECT_EQ(loadf32(elapsed_at(4)), restarts ? 0.0f : 7.0f);
    }
}

// Situation 12's line; the kick-off line only after the opening event, with slot 11 made
// inactive.
TEST_P(SituationCuesTest, TheFlowPointsGiveTheirLines) {
    calls.clear();
    call_guest_v(gva::PlaySituation12Cue, {});
    EXPECT_EQ(requests(), (std::vector<CueRequest>{pick(0x256A34, 0.0f)}));

    for (const uint32_t phase : {1u, kNone, 6u}) {
        store32(kCuePhaseWord, phase);
        calls.clear();
        call_guest_v(gva::PlayKickOffCue, {});
        EXPECT_TRUE(calls.empty()) << phase;
        EXPECT_EQ(load32(kTimedSlot11TimerWord), kTimedSlot11Default);
    }
    store32(kCuePhaseWord, 0);
    call_guest_v(gva::PlayKickOffCue, {});
    EXPECT_EQ(requests(), (std::vector<CueRequest>{pick(0x2544E4, 1.0f, 78)}));
    EXPECT_EQ(loadf32(kTimedSlot11TimerWord), -1.0f);
}

// Resuming: the whistle and the crowd's stir; without an owning player nothing more (the roar
// kept, the clocks left); else the roar flagged, released and forgotten whatever the phase word,
// and the clocks restarted at the end, also when the word names no body.
TEST_P(SituationCuesTest, ResumingEndsTheHeldRoarForAnOwningPlayer) {
    const GuestVa roar = make_instance(5295);
    store32(kHeldRoarWord, roar);
    for (const int32_t owner : {-1, 22}) {
        scene.owner = owner;
        resume_after(phase_of(kNothing));
        expect_whistle(calls.at(0));
        EXPECT_EQ(order(), (std::vector<GuestVa>{gva::PlaySfx, gva::PickRandomCue, gva::GetBallOwner, gva::CrowdSetOfPlayer,
                                                 gva::GetPlayer, gva::IsPlayer}));
        EXPECT_EQ(requests(), (std::vector<CueRequest>{pick(0x25253C, 0.0f, 50)}));
        EXPECT_EQ(load32(kHeldRoarWord), roar);
    }

    scene.owner = static_cast<int32_t>(kPlayer);
    for (const int32_t phase : {-2, 7, phase_of(kNothing)}) {
        const GuestVa held = make_instance(5295);
        store32(kHeldRoarWord, held);
        resume_after(phase);
        EXPECT_EQ(order(), (std::vector<GuestVa>{gva::PlaySfx, gva::PickRandomCue, gva::GetBallOwner, gva::CrowdSetOfPlayer,
                                                 gva::GetPlayer, gva::IsPlayer, gva::SndInstanceRelease,
                                                 gva::ResetCueTimers}))
            << phase;
        EXPECT_EQ(calls_of(gva::SndInstanceRelease).at(0).arg[0], held);
        EXPECT_EQ(load32(held + snd::kInstFlags) & 1, 1u);
        EXPECT_EQ(load32(kHeldRoarWord), 0u);
        EXPECT_EQ(load32(kCuePhaseWord), static_cast<uint32_t>(phase));
    }
    store32(kHeldRoarWord, 0);
    resume_after(7);
    EXPECT_EQ(count(gva::SndInstanceRelease), 0u);
    EXPECT_EQ(order().back(), gva::ResetCueTimers);
}

// The bodies of the resumption, each through its entry of the table.
TEST_P(SituationCuesTest, TheResumptionBodiesFollowTheLastEvent) {
    scene.owner = static_cast<int32_t>(kPlayer);
    struct Case {
        const char* what;
        unsigned body;
        uint32_t trailing_set, trailing_side, minute, idle;
        std::vector<uint32_t> chances, asked;
        std::vector<CueRequest> lines;
        bool phase_cleared;
    } cases[] = {
        {"not ahead", kTrailing, kTeam, 0, 79, 1, {1}, {51}, {pick(0x2577BC, 0.0f, 56)}, false},
        {"not ahead, no chance", kTrailing, kTeam, 0, 10, 1, {0}, {51}, {}, false},
        {"not ahead, minute 80", kTrailing, kTeam, 0, 80, 1, {1}, {51}, {}, false},
        {"not ahead, other side", kTrailing, kTeam, 1, 10, 1, {1}, {51}, {}, false},
        {"ahead", kTrailing, kOtherTeam, 0, 10, 1, {}, {}, {}, false},
        {"after the opening", kAfterOpening, 0, 0, 0, 1, {1}, {77}, {pick(0x254538, 0.0f, 56)}, true},
        {"after the opening, team line", kAfterOpening, 0, 0, 0, 1, {0}, {77}, {pick((0x28u << 12) + kTeam, 0.0f, 56)}, true},
        {"after the opening, busy", kAfterOpening, 0, 0, 0, 0, {}, {}, {}, true},
        {"after a period", kAfterPeriod, 0, 0, 0, 0, {1}, {77}, {pick(0x254538, 0.0f, 56)}, true},
        {"after a period, team line", kAfterPeriod, 0, 0, 0, 1, {0}, {77}, {pick((0x2Cu << 12) + kTeam, 0.0f, 56)}, true},
        {"one line", kOneLine, 0, 0, 0, 1, {}, {}, {pick(0x254914, 0.0f, 78)}, false},
        {"coin, heads", kCoinLine, 0, 0, 0, 1, {1}, {128}, {pick(0x2549D0, 0.0f, 78)}, false},
        {"coin, tails", kCoinLine, 0, 0, 0, 1, {0}, {128}, {pick(0x254A14, 0.0f, 78)}, false},
        {"nothing", kNothing, 0, 0, 0, 1, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        store32(kTrailingSetWord, c.trailing_set);
        store32(kTrailingSideWord, c.trailing_side);
        flow.clock = {c.minute, 0};
        restart.category3_idle = c.idle;
        storef32(kCrowdPacingWord, -99999.0f);
        chance_answers.assign(c.chances.begin(), c.chances.end());
        const int32_t phase = phase_of(c.body);
        resume_after(phase);
        std::vector<CueRequest> expected{pick(0x25253C, 0.0f, 50)};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(requests(), expected) << c.what;
        EXPECT_EQ(chances_asked(), c.asked) << c.what;
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        EXPECT_EQ(load32(kCuePhaseWord), c.phase_cleared ? kNone : static_cast<uint32_t>(phase)) << c.what;
        EXPECT_EQ(order().back(), gva::ResetCueTimers) << c.what;
        const bool opening = c.body == kAfterOpening, period = c.body == kAfterPeriod;
        EXPECT_EQ(count(gva::CancelQueuedCueOfList), opening ? 1u : 0u) << c.what;
        if (opening) {
            EXPECT_EQ(calls_of(gva::CancelQueuedCueOfList).at(0).arg[0], 0x2544E4u);
        }
        EXPECT_EQ(loadf32(kCrowdPacingWord), opening ? 0.0f : -99999.0f) << c.what;
        EXPECT_EQ(count(gva::IsCueCategoryIdle), opening ? 1u : 0u) << c.what;
        EXPECT_EQ(count(gva::CancelLowerCueRequests), period ? 1u : 0u) << c.what;
        if (period) {
            EXPECT_EQ(calls_of(gva::CancelLowerCueRequests).at(0).arg[0], 3u);
            EXPECT_EQ(calls_of(gva::CancelLowerCueRequests).at(0).arg[1], 100u);
        }
        EXPECT_EQ(count(gva::UnpackFlowStamp), c.body == kTrailing ? 1u : 0u) << c.what;
    }
}

// The bodies after the opening and after a period leave the phase word at -1, so a second
// resumption before the driver's next call takes the body of entry 0.
TEST_P(SituationCuesTest, ASecondResumptionTakesTheBodyOfEntryZero) {
    scene.owner = static_cast<int32_t>(kPlayer);
    store32(kTrailingSetWord, 9);
    for (const unsigned body : {kAfterOpening, kAfterPeriod}) {
        chance_answers.assign({1});
        resume_after(phase_of(body));
        ASSERT_EQ(load32(kCuePhaseWord), kNone);
        // Entry 0 names the trailing side's line in one layout (not given: the side is ahead) and
        // the one-line body in the other.
        const unsigned zero = GetParam().resume[0];
        ASSERT_TRUE(zero == kTrailing || zero == kOneLine);
        chance_answers.clear();
        resume();
        const std::vector<GuestVa> expected =
            zero == kOneLine ? std::vector<GuestVa>{0x25253C, 0x254914} : std::vector<GuestVa>{0x25253C};
        EXPECT_EQ(picked(), expected) << body;
        EXPECT_EQ(count(gva::UnpackFlowStamp), zero == kTrailing ? 1u : 0u);
    }
}

}  // namespace
