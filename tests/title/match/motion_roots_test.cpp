// The marking and zone roots: the arrival test strictly within the radius, the hold counter's
// tidying and counting, the parked entry of situation 5, the hand-overs to roles 4 and 6, the
// marker's builders by phase; the seven marking options with their cover counter, the station
// moves plain and by the ball's timing; the zone option and its hold counter; and both roots over
// thirty frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

// Drives the step routines of a marker and a zone entry through guest memory and checks the words
// they leave there and the calls they log. A step tests arrival while the entry is under way,
// counts its hold counter down and, once that is 0, asks for a role decision. If the step goes on,
// it parks the entry in situation 5, or else looks for an opponent, builds an option in the shared
// option records and applies it. RootTest sets up that state; the fixtures derived from it call
// one builder or applier alone with its neighbours faked, and the last test runs both roots
// together with their own appliers. The call log grows until it is cleared, so tests that count
// calls row by row clear it before each row.
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace motion_fields;
using namespace player_record;

constexpr uint32_t kMarker = 3, kZone = 5, kOpponent = 14;
// Held as bits because the value is one float step above 7.2f (0x40E66666), so the decimal literal
// would give a different radius and move the strict comparison by one step.
constexpr uint32_t kArrivalBits = 0x40E66667;

// The common starting state for both roots. Each test changes only the words its case depends on,
// and the derived fixtures add fakes on top after calling this SetUp first.
class RootTest : public MotionRootTest {
protected:
    void SetUp() override {
        MotionRootTest::SetUp();
        fake_exact_roots(calls);
        // Players stand 130 apart along z = 900, which puts player 3 at x = -1110 and player 5 at
        // x = -850. The opponent is then moved off that line, to (300, 0, 50), the start point the
        // option tests calculate from.
        for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), -1500.0f + 130.0f * i, 0, 900);
        focus[1] = kOpponent;
        set_position(player(kOpponent), 300, 0, 50);
        for (uint32_t p : {kMarker, kZone}) {
            // Arrived with a hold counter of 0, an entry skips the arrival test and the holding,
            // so the very next step reaches the role decision. Flags, heading and target get
            // values that no reset produces, so a word that was cleared can be told from one that
            // was left alone.
            store32(entry(p) + kEntryArrived, 1);
            store32(entry(p) + kEntryHold, 0);
            store32(entry(p) + kEntryFlags, 0xFFFF);
            guest_store<float>(entry(p) + kEntryHeading, 0.5f);
            put_vec(entry(p) + kEntryTarget, 1, 2, 3);
        }
        store32(entry(kMarker) + kEntryRole, kRoleMarking);
        store32(entry(kZone) + kEntryRole, 5);
    }
    static void marker_step() { call_guest_v(gva::MarkerEntryStep, {entry(kMarker), side(0)}); }
    static void zone_step() { call_guest_v(gva::ZoneEntryStep, {entry(kZone), side(0)}); }
    static std::vector<float> vec(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
    // The assignment answers `assigned`, marking `marked`.
    void fake_assignment() {
        // The fake reads both members when it is called, so a test can change the answer between
        // two steps without installing it again. As the marked player is written only with a
        // nonzero answer, a refusal leaves the entry's word as it was.
        calls.fake(gva::AssignMarkerTarget, 2, [this](const GuestCall& c) {
            if (assigned != 0) store32(c.word(0) + kEntryMarked, marked);
            return assigned;
        });
    }
    uint32_t assigned = 1, marked = kOpponent;
};

// Each row starts with a hold counter of 5, which keeps the step short of the role decision, so
// only the arrival test and the tidying show. At the radius itself the entry is still under way
// and its heading is updated; one float step nearer it has arrived, and its kind decides what is
// cleared.
TEST_F(RootTest, ArrivalIsStrictlyWithinTheRadius) {
    const float r = f32_from_bits(kArrivalBits);
    // The largest float under the radius: paired with the radius itself it pins the comparison as
    // strict, which any wider gap would leave open.
    const float below = std::nextafter(r, 0.0f);
    struct Row {
        bool zone;
        uint32_t kind, hz;
        float distance;
        bool arrived;
        uint32_t flags, heading, hold;
    };
    const uint32_t h = fw(0.5f);
    // A marker's counter simply goes from 5 to 4, arrived or not. A zone entry that arrives
    // restarts its counter at half a second and the same step still counts it: 30 - 1 = 29 at 60
    // Hz, 25 - 1 = 24 at 50 Hz. The station and zone kinds also drop their heading, while the
    // cover and onto-first kinds keep it.
    const Row rows[] = {
        {false, kKindStation, 60, r, false, 0xFFFF, h, 4},
        {false, kKindStation, 60, below, true, 0, kNoAngleBits, 4},
        {false, kKindStationByBall, 60, below, true, 0, kNoAngleBits, 4},
        {false, kKindStationTimed, 60, below, true, 0, kNoAngleBits, 4},
        {false, kKindCoverFar, 60, below, true, 0xFFFF & ~mask(1), h, 4},
        {false, kKindOntoFirst, 60, below, true, 0, h, 4},
        {true, kKindZonePoint, 60, r, false, 0xFFFF, h, 4},
        {true, kKindZonePoint, 60, below, true, 0, kNoAngleBits, 29},
        {true, kKindZoneMark, 50, below, true, 0, kNoAngleBits, 24},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(w.kind * 100 + w.zone * 10 + w.arrived);
        const uint32_t p = w.zone ? kZone : kMarker;
        set_refresh_rate(w.hz);
        put_vec(entry(p) + kEntryTarget, 0, 0, 400);
        // Player and target differ in x alone, so the distance is the row's float.
        set_position(player(p), w.distance, 0, 400);
        store32(entry(p) + kEntryArrived, 0);
        store32(entry(p) + kEntryKind, w.kind);
        store32(entry(p) + kEntryFlags, 0xFFFF);
        guest_store<float>(entry(p) + kEntryHeading, 0.5f);
        store32(entry(p) + kEntryHold, 5);
        calls.clear();
        w.zone ? zone_step() : marker_step();
        EXPECT_EQ(load32(entry(p) + kEntryArrived), w.arrived ? 1u : 0u);
        EXPECT_EQ(calls.count(gva::UpdateEntryHeading), w.arrived ? 0u : 1u);
        EXPECT_EQ(load32(entry(p) + kEntryFlags), w.flags);
        EXPECT_EQ(load32(entry(p) + kEntryHeading), w.heading);
        EXPECT_EQ(load32(entry(p) + kEntryHold), w.hold);
        EXPECT_EQ(calls.count(gva::DecideSideEntryRole), 0u);
    }
    // An arrived entry is not tested again.
    calls.clear();
    marker_step();
    EXPECT_EQ(calls.count(gva::PlayerWithinXZ), 0u);
}

// While the counter runs, a step changes only the flags, by kind. Kinds 25 to 29 lose them all, 23
// and 24 lose just mask(1), and 22 and 31 keep everything. Kind 21 depends on slot 0: its flags go
// when the slot names this marker and stay when it names player 4.
TEST_F(RootTest, MarkerHoldOnlyTidiesTheMaskPerKind) {
    struct Row {
        uint32_t kind, owner, flags;
    };
    const Row rows[] = {
        {25, kNoPlayer, 0}, {26, kNoPlayer, 0}, {27, kNoPlayer, 0}, {28, kNoPlayer, 0}, {29, kNoPlayer, 0},
        {21, kMarker, 0},   {21, 4, 0xFFFF},    {23, kNoPlayer, 0xFFFF & ~mask(1)},
        {24, kNoPlayer, 0xFFFF & ~mask(1)},     {22, kNoPlayer, 0xFFFF},            {31, kNoPlayer, 0xFFFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        store32(entry(kMarker) + kEntryKind, r.kind);
        store32(entry(kMarker) + kEntryFlags, 0xFFFF);
        store32(entry(kMarker) + kEntryHold, 3);
        set_slot(0, r.owner);
        marker_step();
        EXPECT_EQ(load32(entry(kMarker) + kEntryFlags), r.flags);
        EXPECT_EQ(load32(entry(kMarker) + kEntryHold), 2u);
    }
    // The mask is read when used.
    store32(entry(kMarker) + kEntryKind, kKindCoverNear);
    store32(entry(kMarker) + kEntryFlags, 0xFFFF);
    // With the table word replaced by 0x10, 0xFFFF loses that bit and becomes 0xFFEF, which a mask
    // fixed in the code could not give.
    store32(motion_fields::flag_mask_at(1), 0x10);
    marker_step();
    EXPECT_EQ(load32(entry(kMarker) + kEntryFlags), 0xFFEFu);
    // A counter of 1 holds this frame and decides on the next.
    store32(entry(kMarker) + kEntryHold, 1);
    marker_step();
    EXPECT_EQ(calls.count(gva::DecideSideEntryRole), 0u);
    // An answer of 1 ends the step at the decision, so nothing that follows it runs in this check.
    calls.fake(gva::DecideSideEntryRole, 2, 1);
    marker_step();
    EXPECT_EQ(calls.count(gva::DecideSideEntryRole), 1u);
}

// Parking gives both roots the same kind, the zone point, with the player's own position as
// target, so the entry counts as arrived and has no heading. The role is kept, and the counter
// stays at 0, so the next step decides again instead of waiting. No marker target may be assigned
// on the way.
TEST_F(RootTest, Situation5ParksBothRootsWhereThePlayerStands) {
    set_situation(5);
    calls.forbid(gva::AssignMarkerTarget, "AssignMarkerTarget");
    for (uint32_t p : {kMarker, kZone}) {
        SCOPED_TRACE(p);
        set_position(player(p), 30, 0, -40);
        store32(entry(p) + kEntryKind, 25);
        store32(entry(p) + kEntryArrived, 1);
        calls.clear();
        p == kZone ? zone_step() : marker_step();
        EXPECT_EQ(load32(entry(p) + kEntryKind), kKindZonePoint);
        EXPECT_EQ(vec(entry(p) + kEntryTarget), (std::vector<float>{30, 0, -40}));
        EXPECT_EQ(load32(entry(p) + kEntryArrived), 1u);
        EXPECT_EQ(load32(entry(p) + kEntryHeading), kNoAngleBits);
        EXPECT_EQ(load32(entry(p) + kEntryFlags), 0u);
        EXPECT_EQ(load32(entry(p) + kEntryHold), 0u);
        EXPECT_EQ(calls.of(gva::SideEntryStep).size(), 1u);
        EXPECT_EQ(load32(entry(p) + kEntryRole), p == kZone ? 5u : kRoleMarking);
    }
}

// Situation 5 is set so that a step running on past the decision would leave traces: parking calls
// SideEntryStep and writes a kind. Neither shows, so the decision comes before the parking.
TEST_F(RootTest, TheRoleDecisionEndsTheStep) {
    calls.fake(gva::DecideSideEntryRole, 2, 1);
    calls.forbid(gva::GetFocusPlayerIndex, "GetFocusPlayerIndex");
    set_situation(5);
    marker_step();
    zone_step();
    EXPECT_EQ(calls.count(gva::SideEntryStep), 0u);
    EXPECT_EQ(load32(entry(kMarker) + kEntryKind), 0u);
}

// Two ways to end up without an opponent: the assignment answers 0, or it names player 14 while
// the other side's list stops at player 13, so the entry lookup finds nothing. Either way the
// role, kind, counter and flags are reset, but the target keeps its old (1, 2, 3).
TEST_F(RootTest, MarkerWithoutAnOpponentGoesToRole6) {
    fake_assignment();
    calls.forbid(gva::ChooseMarkerOption, "ChooseMarkerOption");
    for (const auto& [answer, listed] : {std::pair{0u, 11u}, std::pair{1u, 3u}}) {
        assigned = answer;
        set_side_list(1, listed);  // 3: players 11..13 only, no entry for the marked player
        store32(entry(kMarker) + kEntryRole, kRoleMarking);
        store32(entry(kMarker) + kEntryKind, 25);
        store32(entry(kMarker) + kEntryFlags, 0xFFFF);
        marker_step();
        EXPECT_EQ(load32(entry(kMarker) + kEntryRole), kRoleNone);
        EXPECT_EQ(load32(entry(kMarker) + kEntryKind), 0u);
        EXPECT_EQ(load32(entry(kMarker) + kEntryHold), 0u);
        EXPECT_EQ(load32(entry(kMarker) + kEntryFlags), 0u);
        EXPECT_EQ(vec(entry(kMarker) + kEntryTarget), (std::vector<float>{1, 2, 3}));
    }
}

// In phase 2 the station flag makes no difference and the ball mode picks the builder: 14 and 8 go
// by the ball, 3 and 5 are plain. In phases 3 and 5 the flag decides: set, the move goes by the
// ball even in mode 3; clear, the seven options are weighed. Since the builders are faked, the
// counter stays 0 and each row decides afresh.
TEST_F(RootTest, MarkerBuildsByPhaseAndStationFlag) {
    fake_assignment();
    calls.fake(gva::HoldStationPoint, 2);
    calls.fake(gva::HoldStationPointByBall, 2);
    calls.fake(gva::ChooseMarkerOption, 3);
    struct Row {
        uint32_t phase, ball_mode, station;
        GuestVa builder;
    };
    const Row rows[] = {
        {2, 14, 0, gva::HoldStationPointByBall}, {2, 8, 1, gva::HoldStationPointByBall},
        {2, 3, 0, gva::HoldStationPoint},        {2, 5, 1, gva::HoldStationPoint},
        {3, 14, 1, gva::HoldStationPointByBall}, {5, 3, 1, gva::HoldStationPointByBall},
        {3, 14, 0, gva::ChooseMarkerOption},     {5, 8, 0, gva::ChooseMarkerOption},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.phase * 100 + r.ball_mode);
        set_phase(r.phase);
        set_ball_mode(r.ball_mode);
        store32(entry(kMarker) + kEntryHoldsStation, r.station);
        calls.clear();
        marker_step();
        unsigned built = 0;
        // Counting all three builders also catches a step that calls a second one besides the
        // expected one.
        for (GuestVa b : {gva::HoldStationPoint, gva::HoldStationPointByBall, gva::ChooseMarkerOption})
            built += calls.count(b);
        EXPECT_EQ(built, 1u);
        ASSERT_EQ(calls.count(r.builder), 1u);
        std::vector<uint32_t> want{entry(kMarker), side(0)};
        if (r.builder == gva::ChooseMarkerOption) want.push_back(entry(kOpponent));
        EXPECT_EQ(calls.of(r.builder)[0].words, want);
        // The opponent's entry is looked up on side 1 in every row, even where the builder is not
        // given it.
        EXPECT_EQ(calls.of(gva::FindSideEntry).at(0).words, (std::vector<uint32_t>{kOpponent, side(1)}));
    }
}


// The seven marking options of the marker (player 3) against the opponent (player 14, whose
// entry's vector +20 is (1, 0, -2)): the weights answer 10 + the record's number, the goal-side
// points are the start moved along x (turned: along z) by the distance, the option applied is
// logged.
class ChooseMarkerOptionTest : public RootTest {
protected:
    // What one weighing call saw. It is copied at the time of the call, because the records, and
    // the vector behind the third argument, may hold something else once the choice is over.
    struct Scored {
        std::vector<uint32_t> words;
        uint32_t kind, flags, cover;
        std::vector<float> point, from;
    };
    void SetUp() override {
        RootTest::SetUp();
        pick.install(calls);
        put_vec(entry(kOpponent) + kEntryMotion, 1, 0, -2);
        // The weight is 10 plus the number in the record's first word, so seven different weights
        // show which record each one was stored in.
        calls.fake_f(gva::ScoreMarkerOption, 4, [this](const GuestCall& c) {
            const GuestVa o = c.word(3);
            scored.push_back({c.words, load32(o + 12), load32(o + 40), load32(entry(kMarker) + kEntryCover),
                              vec(o + 20), vec(c.word(2))});
            return 10.0 + load32(o);
        });
        const auto toward = [](bool turned) {
            return [turned](const GuestCall& c) {
                const float d = f32_from_bits(c.word(3));
                // The fourth word of the output is passed back as it stands, so the fake changes
                // only the three coordinates.
                put_vec(c.word(0), f(c.word(1)) + (turned ? 0 : d), f(c.word(1) + 4), f(c.word(1) + 8) + (turned ? d : 0),
                        f(c.word(0) + 12));
                return 0u;
            };
        };
        calls.fake(gva::PointTowardSideGoal, 4, toward(false));
        calls.fake(gva::PointTowardSideGoalTurned, 4, toward(true));
        calls.fake(gva::ApplyMarkerOption, 2);
        // Record 8 lies just past the seven in use; its pattern must survive the choice.
        fill_pattern(option(8), 48);
    }
    static void choose() { call_guest_v(gva::ChooseMarkerOption, {entry(kMarker), side(0), entry(kOpponent)}); }
    OptionPick pick;
    std::vector<Scored> scored;
};

// Option records 1 to 5 all aim at the opponent's own position and differ in kind and flags; 6 and
// 7 are the near and the far cover. Record 3 is queued as the pick, so the record applied must
// come from the draw and not from the order or the largest weight.
TEST_F(ChooseMarkerOptionTest, SevenOptionsWeighedAsWrittenAndOnePicked) {
    struct Case {
        uint32_t entry_flags, turned, hz;
    };
    for (const Case& k : {Case{0x101, 0, 60}, Case{0x1, 0, 60}, Case{0x100, 1, 50}}) {
        SCOPED_TRACE(k.entry_flags * 10 + k.turned);
        set_refresh_rate(k.hz);
        store32(entry(kMarker) + kEntryFlags, k.entry_flags);
        store32(entry(kMarker) + kEntryTurned, k.turned);
        // Options 1 to 5 take over the mask(0) bit from the marker's current flags; the two cover
        // options start with no flags at all.
        const uint32_t f0 = (k.entry_flags & mask(0)) != 0 ? mask(0) : 0;
        // Ten reaction frames at 60 Hz are 8.33 at 50 Hz, which becomes 8.
        const float frames = k.hz == 60 ? 10.0f : 8.0f;
        const float near = 54, far = k.turned ? 90.0f : 162.0f;  // the marking range of side mode 2
        const std::vector<float> p{300, 0, 50};
        // A cover point is the opponent's position plus the distance toward the goal plus the
        // entry's motion (1, 0, -2) over the reaction frames. Plain and near at 60 Hz: 300 + 54 +
        // 10 = 364 and 50 - 20 = 30. Turned and far at 50 Hz: 300 + 8 = 308 and 50 + 90 - 16 =
        // 124.
        const auto cover = [&](float d) {
            return k.turned ? std::vector<float>{300 + frames, 0, 50 + d - 2 * frames}
                            : std::vector<float>{300 + d + frames, 0, 50 - 2 * frames};
        };
        struct Want {
            uint32_t kind, flags;
            std::vector<float> point;
        };
        const Want want[7] = {
            {25, mask(5) | f0, p},           {27, mask(7) | mask(1) | f0, p}, {28, mask(6) | f0, p},
            {29, mask(6) | mask(1) | f0, p}, {26, mask(7) | f0, p},          {24, 0, cover(near)},
            {23, 0, cover(far)},
        };
        scored.clear();
        pick.counts.clear();
        pick.weights.clear();
        calls.clear();
        pick.queue({3});
        choose();
        ASSERT_EQ(scored.size(), 7u);
        for (uint32_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(i + 1);
            const GuestVa o = option(i + 1);
            // The third word is compared with itself, so any address will do for the start point;
            // the next check looks at what it held.
            EXPECT_EQ(scored[i].words, (std::vector<uint32_t>{entry(kMarker), entry(kOpponent), scored[i].words[2], o}));
            EXPECT_EQ(scored[i].from, p);
            // Each option is complete when it is weighed.
            EXPECT_EQ(scored[i].kind, want[i].kind);
            EXPECT_EQ(scored[i].flags, want[i].flags);
            EXPECT_EQ(scored[i].point, want[i].point);
            EXPECT_EQ(load32(o + 12), want[i].kind);
            EXPECT_EQ(load32(o + 40), want[i].flags);
            EXPECT_EQ(f(o + 4), 11.0f + i);
            EXPECT_EQ(load32(o), i + 1);
        }
        EXPECT_EQ(words(option(8), 12), [] {
            std::vector<uint32_t> w;
            for (uint32_t i = 0; i < 48; i += 4) w.push_back(0x5EED0000 + i);
            return w;
        }());
        EXPECT_EQ(pick.counts, (std::vector<uint32_t>{7}));
        EXPECT_EQ(pick.weights.at(0), (std::vector<float>{11, 12, 13, 14, 15, 16, 17}));
        EXPECT_EQ(calls.of(gva::ApplyMarkerOption).at(0).words, (std::vector<uint32_t>{entry(kMarker), option(3)}));
        if (k.turned) {
            EXPECT_EQ(calls.count(gva::PointTowardSideGoal), 0u);
        } else {
            const std::vector<GuestCall> t = calls.of(gva::PointTowardSideGoal);
            ASSERT_EQ(t.size(), 2u);
            // The goal direction is taken for side 1, the opponent's side and not the marker's
            // own.
            EXPECT_EQ(t[0].words[2], side(1));
            EXPECT_EQ(t[1].words[3], fw(162));
        }
    }
}

// With a pad on a player of the marker's side all seven options are still weighed, but the far
// cover is taken without asking the picker. Player 1 is on side 0 and player 12 on side 1, so the
// same pad on player 12 leaves the draw in place.
TEST_F(ChooseMarkerOptionTest, APadOnTheSideTakesRecord7WithNoDraw) {
    set_pad(1, 0);
    choose();
    EXPECT_EQ(scored.size(), 7u);
    EXPECT_TRUE(pick.counts.empty());
    EXPECT_EQ(calls.of(gva::ApplyMarkerOption).at(0).words, (std::vector<uint32_t>{entry(kMarker), option(7)}));
    // A pad on the other side is no concern.
    set_pad(1, kNoPlayer);
    set_pad(12, 0);
    pick.queue({2});
    choose();
    EXPECT_EQ(pick.counts.size(), 1u);
}

// Each decision first takes one off a counter above 0, and `seen` is what is left when the options
// are weighed. A cover option sets the counter anew only when that left 0: record 6 gives 3 turned
// and 10 otherwise, and record 7 gives 2 in the turned case tried here.
TEST_F(ChooseMarkerOptionTest, TheCoverCounterCountsDecisions) {
    store32(entry(kMarker) + kEntryTurned, 1);
    store32(entry(kMarker) + kEntryCover, 0);
    struct Step {
        uint32_t turned, record, seen, after;
    };
    const Step steps[] = {
        {1, 6, 0, 3},  // a turned near cover: 3
        {1, 1, 2, 2}, {1, 1, 1, 1},
        {1, 7, 0, 2},  // counted to 0, weighed plainly, and the far cover sets 2
        {0, 6, 1, 1},  // above 0 after counting: left alone
        {0, 6, 0, 10},
        {0, 2, 9, 9},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.record * 100 + s.after);
        store32(entry(kMarker) + kEntryTurned, s.turned);
        scored.clear();
        pick.queue({s.record});
        choose();
        EXPECT_EQ(scored.at(0).cover, s.seen);
        EXPECT_EQ(load32(entry(kMarker) + kEntryCover), s.after);
    }
}


// Station moves use record 1 alone and make no choice. With the applier faked, the tests read the
// finished record, and the fake itself checks that each call names this marker and that record.
class StationMoveTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        calls.fake(gva::ApplyMarkerOption, 2, [this](const GuestCall& c) {
            EXPECT_EQ(c.words, (std::vector<uint32_t>{entry(kMarker), option(1)}));
            return 0u;
        });
        // The station point differs from the entry's target (1, 2, 3), so a move built from the
        // wrong vector shows.
        put_vec(entry(kMarker) + kEntryStation, -70, 0, 80);
        fill_pattern(option(1), 48);
    }
    static std::vector<uint32_t> record1() { return {load32(option(1) + 12), load32(option(1) + 40)}; }
};

// Modes 0 and 1 leave the flags empty, while 2, 3 and 7 set mask(0), so the test is a threshold
// and not a match with one mode. A pad on player 9, of the same side, sets the flag in mode 1 as
// well.
TEST_F(StationMoveTest, PlainStationMoveFlagsBySideModeAndPad) {
    struct Row {
        uint32_t mode, pad, flags;
    };
    for (const Row& r : {Row{2, kNoPlayer, mask(0)}, Row{3, kNoPlayer, mask(0)}, Row{1, kNoPlayer, 0},
                         Row{0, kNoPlayer, 0}, Row{1, 0, mask(0)}, Row{7, kNoPlayer, mask(0)}}) {
        SCOPED_TRACE(r.mode);
        set_side_level(0, r.mode);
        set_pad(9, r.pad);
        calls.clear();
        call_guest_v(gva::HoldStationPoint, {entry(kMarker), side(0)});
        EXPECT_EQ(record1(), (std::vector<uint32_t>{kKindStation, r.flags}));
        EXPECT_EQ(vec(option(1) + 20), (std::vector<float>{-70, 0, 80}));
        EXPECT_EQ(load32(option(1) + 4), 0x5EED0004u);  // no weight
        EXPECT_EQ(calls.count(gva::ApplyMarkerOption), 1u);
    }
}

// The time left is whole minus run, and the limit is strict: 10 - 9 = 1.0 gives kind 22, while
// 9.999 - 9 = 0.999 gives kind 32 with mask(3) added.
TEST_F(StationMoveTest, StationMoveByTheBallsTiming) {
    set_rate_scale(2.0f);  // 2 x 0.5: a flight left below 1.0 hurries
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        uint32_t current, ball_mode;
        float run, whole;
        uint32_t kind, flags;
    };
    // An entry already in kind 32 keeps it without mask(3), even with only 0.5 left. A NaN time
    // fails the comparison and so counts as plenty of time. The two rows from kind 22, in ball
    // modes 3 and 9, go to 32 without mask(3) whether 0.5 or 50 is left.
    const Row rows[] = {
        {32, 5, 0, 0.5f, 32, mask(0)},          {32, 3, 0, 9, 32, mask(0)},
        {21, 5, 9, 10, 22, mask(0)},            {21, 5, 9, 9.999f, 32, mask(0) | mask(3)},
        {0, 6, 0, 0.5f, 32, mask(0) | mask(3)}, {0, 19, 0, 0.5f, 32, mask(0) | mask(3)},
        {0, 14, 0, 0.5f, 32, mask(0) | mask(3)}, {0, 8, 0, 0.5f, 32, mask(0) | mask(3)},
        {0, 8, 0, 7, 22, mask(0)},              {0, 5, 0, nan, 22, mask(0)},
        {22, 3, 0, 0.5f, 32, mask(0)},          {22, 9, 0, 50, 32, mask(0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.current * 100 + r.ball_mode);
        store32(entry(kMarker) + kEntryKind, r.current);
        set_ball_mode(r.ball_mode);
        set_ball_times(r.run, r.whole);
        call_guest_v(gva::HoldStationPointByBall, {entry(kMarker), side(0)});
        EXPECT_EQ(record1(), (std::vector<uint32_t>{r.kind, r.flags}));
        EXPECT_EQ(vec(option(1) + 20), (std::vector<float>{-70, 0, 80}));
    }
}


// The assignment comes first: when it takes the entry, the role becomes marking and the focus
// player is not even asked for. When it answers 0, the zone entry needs a focus player with an
// entry on side 1, or it goes to kRoleNone. Every hand-over clears kind, counter and flags and
// builds no option in that frame.
TEST_F(RootTest, ZoneHandsOverToTheMarkerOrToRole6) {
    fake_assignment();
    calls.fake(gva::ChooseZoneOption, 3);
    const auto expect_handed = [&](uint32_t role) {
        EXPECT_EQ(load32(entry(kZone) + kEntryRole), role);
        EXPECT_EQ(load32(entry(kZone) + kEntryKind), 0u);
        EXPECT_EQ(load32(entry(kZone) + kEntryHold), 0u);
        EXPECT_EQ(load32(entry(kZone) + kEntryFlags), 0u);
        EXPECT_EQ(calls.count(gva::ChooseZoneOption), 0u);
    };
    // The assignment takes the entry: no option is built this frame.
    store32(entry(kZone) + kEntryKind, 31);
    zone_step();
    expect_handed(kRoleMarking);
    EXPECT_EQ(calls.count(gva::GetFocusPlayerIndex), 0u);
    // No focus player, or none with an entry.
    assigned = 0;
    for (const auto& [focused, listed] : {std::pair{kNoPlayer, 11u}, std::pair{kOpponent, 3u}}) {
        focus[1] = focused;
        set_side_list(1, listed);
        store32(entry(kZone) + kEntryRole, 5);
        store32(entry(kZone) + kEntryKind, 31);
        store32(entry(kZone) + kEntryFlags, 0xFFFF);
        calls.clear();
        zone_step();
        expect_handed(kRoleNone);
    }
    focus[1] = kOpponent;
    set_side_list(1, 11);
    store32(entry(kZone) + kEntryRole, 5);
    calls.clear();
    zone_step();
    EXPECT_EQ(calls.of(gva::ChooseZoneOption).at(0).words, (std::vector<uint32_t>{entry(kZone), side(0), entry(kOpponent)}));
    EXPECT_EQ(calls.of(gva::GetFocusPlayerIndex).at(0).words, (std::vector<uint32_t>{side(1)}));
    EXPECT_EQ(load32(entry(kZone) + kEntryRole), 5u);
}

// Without an opponent in the zone the option is the computed point (100, 0, 200). With player 15
// at (400, 0, -100) it is the point 180 toward the goal from him, which the fake puts at x = 400 +
// 180 = 580.
TEST_F(RootTest, ZoneOptionIsTheZonePointOrGoalSideOfTheOpponent) {
    uint32_t opponent = kNoPlayer;
    calls.fake(gva::ComputeZonePoint, 4, [](const GuestCall& c) {
        put_vec(c.word(3), 100, 0, 200);
        return 0u;
    });
    calls.fake(gva::FindZoneOpponent, 4, [&](const GuestCall&) { return opponent; });
    calls.fake(gva::PointTowardSideGoal, 4, [](const GuestCall& c) {
        put_vec(c.word(0), f(c.word(1)) + f32_from_bits(c.word(3)), 0, f(c.word(1) + 8));
        return 0u;
    });
    calls.fake(gva::ApplyZoneOption, 2);
    fill_pattern(option(1), 48);
    for (const uint32_t m : {kNoPlayer, 15u}) {
        SCOPED_TRACE(m);
        opponent = m;
        set_position(player(15), 400, 0, -100);
        calls.clear();
        call_guest_v(gva::ChooseZoneOption, {entry(kZone), side(0), entry(kOpponent)});
        const GuestCall z = calls.of(gva::ComputeZonePoint).at(0);
        EXPECT_EQ(z.words, (std::vector<uint32_t>{entry(kZone), side(0), entry(kOpponent), z.word(3)}));
        // Equal words mean that the search gets the very vector that ComputeZonePoint filled, so
        // the opponent is looked for with the computed point.
        EXPECT_EQ(calls.of(gva::FindZoneOpponent).at(0).words, z.words);
        EXPECT_EQ(load32(option(1) + 12), m == kNoPlayer ? kKindZonePoint : kKindZoneMark);
        const std::vector<float> point = m == kNoPlayer ? std::vector<float>{100, 0, 200} : std::vector<float>{580, 0, -100};
        EXPECT_EQ(vec(option(1) + 20), point);
        EXPECT_EQ(load32(option(1) + 40), 0u);
        EXPECT_EQ(load32(option(1) + 4), 0x5EED0004u);  // the weight is not touched
        EXPECT_EQ(calls.of(gva::ApplyZoneOption).at(0).words, (std::vector<uint32_t>{entry(kZone), option(1)}));
        if (m != kNoPlayer) {
            const GuestCall t = calls.of(gva::PointTowardSideGoal).at(0);
            EXPECT_EQ(t.words[0], option(1) + 20);
            EXPECT_EQ(t.words[2], side(1));
            EXPECT_EQ(t.words[3], fw(180));
        }
    }
}

// The zone entry's player at the origin, its target at (30, 0, 40), 50 away; the keep distance
// is 16, the arrival distance 12; EntryTravelTime answers 17 and SideEntryStep logs what it sees.
class ApplyZoneOptionTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        set_position(player(kZone), 0, 0, 0);
        put_vec(entry(kZone) + kEntryTarget, 30, 0, 40);
        store32(entry(kZone) + kEntryHold, 77);
        calls.fake(gva::EntryTravelTime, 4, 17);
        // Records the counter and the kind as they stand when SideEntryStep runs, which pins the
        // order of stores in the applier: the kind before the step, the hold counter after it.
        calls.fake(gva::SideEntryStep, 1, [this](const GuestCall&) {
            seen_hold = load32(entry(kZone) + kEntryHold);
            seen_kind = load32(entry(kZone) + kEntryKind);
            return 0u;
        });
    }
    // Applies one option at (x, z). The caller must leave 77 in the hold counter beforehand,
    // because the check on `seen_hold` expects it; tests that apply more than once therefore put
    // it back.
    void apply(float x, float z, uint32_t arrived) {
        store32(entry(kZone) + kEntryArrived, arrived);
        guest_store<float>(entry(kZone) + kEntryHeading, 0.5f);
        store32(option(1) + 12, kKindZoneMark);
        put_vec(option(1) + 20, x, 0, z);
        store32(option(1) + 40, 0x40);
        calls.clear();
        call_guest_v(gva::ApplyZoneOption, {entry(kZone), option(1)});
        EXPECT_EQ(load32(entry(kZone) + kEntryKind), kKindZoneMark);
        EXPECT_EQ(load32(entry(kZone) + kEntryFlags), 0x40u);
        EXPECT_EQ(seen_kind, kKindZoneMark);
        EXPECT_EQ(seen_hold, 77u);  // the hold counter is set after the match core's step
    }
    uint32_t seen_hold = 0, seen_kind = 0;
};

// The new point (46, 40) is 16 along x from the target (30, 40), and the limit is inclusive, so
// the target stays. What follows depends on the arrival word: a standing entry loses its heading
// and holds half a second, one under way is timed again.
TEST_F(ApplyZoneOptionTest, APointNearTheTargetKeepsIt) {
    for (uint32_t hz : {60u, 50u}) {
        SCOPED_TRACE(hz);
        set_refresh_rate(hz);
        // 16 from the target, exactly the keep distance: an arrived entry stands.
        apply(46, 40, 1);
        EXPECT_EQ(vec(entry(kZone) + kEntryTarget), (std::vector<float>{30, 0, 40}));
        EXPECT_EQ(load32(entry(kZone) + kEntryHeading), kNoAngleBits);
        EXPECT_EQ(load32(entry(kZone) + kEntryHold), hz == 60 ? 30u : 25u);
        EXPECT_EQ(calls.count(gva::EntryTravelTime), 0u);
        // One on its way keeps its heading and holds the travel time to the kept target.
        store32(entry(kZone) + kEntryHold, 77);
        apply(46, 40, 0);
        EXPECT_EQ(f(entry(kZone) + kEntryHeading), 0.5f);
        EXPECT_EQ(load32(entry(kZone) + kEntryArrived), 0u);
        // The distance is from the player at the origin to the kept target, 50, and not to the new
        // point. The frame limits 14 and 24 at 60 Hz scale to 11.67, rounded to 12, and 20 at 50
        // Hz.
        EXPECT_EQ(calls.of(gva::EntryTravelTime).at(0).words,
                  (std::vector<uint32_t>{entry(kZone), fw(50), hz == 60 ? 14u : 12u, hz == 60 ? 24u : 20u}));
        // The counter gets the travel time less one, 17 - 1 = 16, so the next decision falls 17
        // frames after this one.
        EXPECT_EQ(load32(entry(kZone) + kEntryHold), 16u);
        store32(entry(kZone) + kEntryHold, 77);
    }
}

TEST_F(ApplyZoneOptionTest, AFarPointRetargets) {
    // 300 along x, 400 along z: 500 away.
    apply(300, 400, 1);
    EXPECT_EQ(vec(entry(kZone) + kEntryTarget), (std::vector<float>{300, 0, 400}));
    EXPECT_EQ(load32(entry(kZone) + kEntryArrived), 0u);
    // With the player at the origin the offset to the target is the target itself, so the same
    // vector gives the expected heading.
    put_vec(kScratch, 300, 0, 400);
    EXPECT_EQ(f(entry(kZone) + kEntryHeading), float(call_guest_f(gva::Vec3AngleXZ, {kScratch})));
    EXPECT_EQ(calls.of(gva::EntryTravelTime).at(0).word(1), fw(500));
    EXPECT_EQ(load32(entry(kZone) + kEntryHold), 16u);
    // The most frames are asked before the fewest: a rate that changes between the two calls
    // shows it.
    std::vector<uint32_t> rates{60, 50};
    // The first call sees 60 Hz and gives the upper limit 24, the second sees 50 Hz and gives the
    // lower limit 12. Asked the other way round, the limits would be 14 and 20.
    calls.fake(gva::GetRefreshRate, 0, [&](const GuestCall&) {
        const uint32_t r = rates.front();
        rates.erase(rates.begin());
        return r;
    });
    store32(entry(kZone) + kEntryHold, 77);
    apply(-300, -400, 0);
    EXPECT_EQ(calls.of(gva::EntryTravelTime).at(0).words, (std::vector<uint32_t>{entry(kZone), fw(500), 12, 24}));
}

// Here the limit is inclusive: (6, 8) is 10 from the player and (0, 12) exactly 12, and both count
// as reached, while 12.5 does not. An entry that has arrived holds the full 30 frames, with
// nothing taken off.
TEST_F(ApplyZoneOptionTest, ATargetWithinTheArrivalDistanceIsReachedAtOnce) {
    for (const auto& [x, z] : {std::pair{6.0f, 8.0f}, std::pair{0.0f, 12.0f}}) {
        // The target must be put back each time. Left at (6, 8), it would be only about 7.2 from
        // (0, 12), within the keep distance, and the second point would not be taken up.
        put_vec(entry(kZone) + kEntryTarget, 30, 0, 40);
        store32(entry(kZone) + kEntryHold, 77);
        apply(x, z, 0);
        EXPECT_EQ(vec(entry(kZone) + kEntryTarget), (std::vector<float>{x, 0, z}));
        EXPECT_EQ(load32(entry(kZone) + kEntryArrived), 1u);
        EXPECT_EQ(load32(entry(kZone) + kEntryHeading), kNoAngleBits);
        EXPECT_EQ(load32(entry(kZone) + kEntryHold), 30u);
    }
    put_vec(entry(kZone) + kEntryTarget, 30, 0, 40);
    store32(entry(kZone) + kEntryHold, 77);
    apply(0, 12.5f, 0);
    EXPECT_EQ(load32(entry(kZone) + kEntryArrived), 0u);
    EXPECT_EQ(load32(entry(kZone) + kEntryHold), 16u);
}


// Both roots over thirty frames with the players standing still: the marker (player 3) at the
// cover point of the focus player 14, the zone entry (player 5) 90 from its zone point.
TEST_F(RootTest, ThirtyFramesOfAMarkerAndAZoneEntry) {
    OptionPick pick;
    pick.fallback = 1;
    pick.install(calls);
    calls.fake_f(gva::ScoreMarkerOption, 4, 1.0);
    calls.fake(gva::ComputeZonePoint, 4, [](const GuestCall& c) {
        put_vec(c.word(3), -300, 0, 300);
        return 0u;
    });
    calls.fake(gva::FindZoneOpponent, 4, kNoPlayer);
    calls.fake(gva::ProbeForwardChance, 2, 0);
    set_position(player(kOpponent), -600, 0, 40);
    {
        // The guest routine itself supplies the marker's place, 162 from the opponent, so the test
        // does not repeat the goal-side arithmetic.
        const GuestVa q = kScratch, out = kScratch + 0x10;
        put_vec(q, -600, 0, 40);
        call_guest_v(gva::PointTowardSideGoal, {out, q, side(1), fw(162)});
        set_position(player(kMarker), f(out), 0, f(out + 8));
    }
    set_position(player(kZone), -210, 0, 300);
    // Both entries start under way with a counter of 0, so frame 0 already decides. The zone
    // entry's old target, the origin, is far beyond the keep distance from (-300, 0, 300), so the
    // new point is taken.
    for (uint32_t p : {kMarker, kZone}) store32(entry(p) + kEntryArrived, 0);
    put_vec(entry(kZone) + kEntryTarget, 0, 0, 0);
    // The option block's words all show a store.
    for (uint32_t k = 1; k <= 64; ++k) {
        // Every record gets its own pattern, so a store into the wrong record shows. The first
        // word must hold the record's number again afterwards, as the fill overwrites it.
        fill_pattern(option(k), 48, 0x3C000000 + 0x100 * k);
        store32(option(k), k);
    }
    const std::vector<uint32_t> block = words(option(1), 12 * 64);

    std::vector<uint32_t> marker_frames, zone_frames;
    for (uint32_t frame = 0; frame < 30; ++frame) {
        // A frame counts as a decision when the picker's list or the ComputeZonePoint count grows
        // during it; the log is therefore not cleared inside the loop.
        const size_t picks = pick.counts.size();
        const unsigned zones = calls.count(gva::ComputeZonePoint);
        marker_step();
        zone_step();
        if (pick.counts.size() != picks) marker_frames.push_back(frame);
        if (calls.count(gva::ComputeZonePoint) != zones) zone_frames.push_back(frame);
        EXPECT_EQ(load32(entry(kMarker) + kEntryRole), kRoleMarking);
        EXPECT_EQ(load32(entry(kZone) + kEntryRole), 5u);
    }
    // Side mode 2 at 60 Hz: 10 reaction frames; the zone entry's travel time 90 / 4.5 - 4 = 16.
    EXPECT_EQ(marker_frames, (std::vector<uint32_t>{0, 10, 20}));
    // The counter is set to 16 - 1 = 15 in frame 0, frames 1 to 15 count it down and frame 16
    // decides again. The player does not move, so the same time comes out and the next decision
    // would fall in frame 32, past the end.
    EXPECT_EQ(zone_frames, (std::vector<uint32_t>{0, 16}));
    EXPECT_EQ(load32(entry(kMarker) + kEntryMarked), kOpponent);
    EXPECT_EQ(vec(entry(kZone) + kEntryTarget), (std::vector<float>{-300, 0, 300}));
    const std::vector<uint32_t> now = words(option(1), 12 * 64);
    // Each record is 12 words, so word 87 is record 8 at +12 and must be unchanged. In records 1
    // to 7 the roots may write the weight (+4), the kind (+12), the point (+20 to +31) and the
    // flags (+40); those words are skipped, not compared.
    for (uint32_t i = 0; i < now.size(); ++i) {
        const uint32_t record = i / 12 + 1, offset = 4 * (i % 12);
        const bool written = record <= 7 && (offset == 4 || offset == 12 || (offset >= 20 && offset < 32) || offset == 40);
        if (!written) {
            EXPECT_EQ(now[i], block[i]) << "record " << record << " +" << offset;
        }
    }
}
}  // namespace
