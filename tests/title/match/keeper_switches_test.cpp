/*
 * Tests the keeper's two table-driven dispatchers, one by match situation and one by match phase,
 * together with small routines their case bodies call. SetUp() writes scrambled jump tables into
 * guest memory, situation_of() and phase_of() search the same formulas backwards for a number that
 * reaches a given body, and the tests then run the dispatcher. Called routines are mostly replaced
 * by recording fakes, so a test can compare the calls made, in order, and the player record before
 * and after. The call log carries over within a test, so it is cleared before a new case.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/guest_call.h"
#include "tests/title/match/match_fixture.h"
#include "title/flow/flow_block.h"

using namespace player_record;
using namespace match_test;
using match_block::kPhaseTicks;

namespace {
constexpr uint32_t kKeeper = 0, kOpponent = 16;
constexpr uint32_t kNoScore = 0xFFFFFFFF;
}  // namespace

// Period 0: the keeper of side 0 defends x = -1800 (end sign -1). The situation table maps
// situation s (1..25) to case (s + 3) % 8 and the targets run backwards through the bodies; the
// phase table maps phase p (1..14) to body (p + 5) % 12.
class KeeperSwitches : public KeeperTopTest {
protected:
    void SetUp() override {
        KeeperTopTest::SetUp();
        std::vector<uint8_t> bytes;
        // The scrambled order shows that the routines read the tables: situation 1 gives byte (1 +
        // 3) % 8 = 4, and target 4 is body 7 - 4 = 3. A dispatcher with its own fixed order would
        // run another body.
        for (uint32_t s = 1; s <= 25; ++s) bytes.push_back(static_cast<uint8_t>((s + 3) % 8));
        write_jump_bytes(kSituationCaseBytes, bytes);
        std::vector<GuestVa> targets;
        for (uint32_t k = 0; k < 8; ++k) targets.push_back(kSituationBodies[7 - k]);
        write_jump_labels(kSituationTargets, targets);
        std::vector<GuestVa> phases;
        // Fourteen phases share twelve bodies, so two are reached twice: phases 1 and 13 both give
        // body 6, phases 2 and 14 body 7.
        for (uint32_t p = 1; p <= 14; ++p) phases.push_back(kPhaseBodies[(p + 5) % 12]);
        write_jump_labels(kPhaseTargets, phases);
    }
    static GuestVa keeper() { return player(kKeeper); }
    // The situation that reaches body k of kSituationBodies, and the phase that reaches phase body k.
    static uint32_t situation_of(uint32_t body) {
        // Returns the lowest match, for example 4 for body 0, since 7 - (4 + 3) % 8 = 0. The
        // remainder is at most 7, so the unsigned subtraction cannot wrap. The 0 after the loop is
        // reached only for a body above 7, and 0 is itself outside the valid situations.
        for (uint32_t s = 1; s <= 25; ++s)
            if (7 - (s + 3) % 8 == body) return s;
        return 0;
    }
    static uint32_t phase_of(uint32_t body) {
        // The lowest phase wins where two share a body: body 6 gives 1, not 13, and body 3 gives
        // 10.
        for (uint32_t p = 1; p <= 14; ++p)
            if ((p + 5) % 12 == body) return p;
        return 0;
    }
    void switch_on(uint32_t situation) { ask(gva::SituationActionSwitch, {keeper(), situation}); }
    void decide() { ask(gva::DecidePhaseAction, {keeper()}); }
    // The routines a body may call, faked (the phase switch too for the situation switch's tests).
    void fake_bodies(bool phase_switch) {
        // DecidePhaseAction is faked only on request, because the tests that call it directly need
        // the real routine to run.
        fake_keeper_routines();
        for (const GuestVa va : {gva::DecideShotSave, gva::DecideGoalDefence, gva::PhaseCaseMarkedOwner,
                                 gva::PhaseCaseCoverGoal, gva::RunToGoalLine, gva::CarryBallToLine, gva::TryPhaseResponse})
            calls.fake(va, 1);
        if (phase_switch) calls.fake(gva::DecidePhaseAction, 1);
    }
    // Takes the whole record as words, so a comparison also catches a write to a field the test
    // does not name. A byte offset divided by 4 is the index into it.
    std::vector<uint32_t> record() const { return words(keeper(), kPlayerBytes / 4); }
};

TEST_F(KeeperSwitches, SituationsOutside1To25ResetTheMarksOnly) {
    for (const int32_t situation : {0, -1, 26, 1000}) {
        fill_pattern(keeper(), kPlayerBytes);
        std::vector<uint32_t> expected = record();
        // Three words change and all the rest keep the fill. This test installs no fakes, so the
        // reset's own writes are what the record shows.
        expected[kMoveHeading / 4] = kNoAngleBits;
        expected[kMarkB / 4] = kNoAngleBits;
        expected[kSteerMode / 4] = 0;
        switch_on(static_cast<uint32_t>(situation));
        EXPECT_EQ(record(), expected) << situation;
    }
    // RunSituationAction reads the situation itself.
    fill_pattern(keeper(), kPlayerBytes);
    store32(kMatchSituation, 0);
    ask(gva::RunSituationAction, {keeper()});
    EXPECT_EQ(load32(keeper() + kSteerMode), 0u);
}

TEST_F(KeeperSwitches, EveryCaseBodyThroughTheTables) {
    fake_bodies(true);
    // Phase 3 keeps body 3 idle: it acts in phases 6 and 12, which have a test of their own.
    store32(kMatchPhase, 3);
    struct Case {
        uint32_t body;
        std::vector<GuestVa> made;
    };
    const Case cases[] = {
        {0, {gva::DecidePhaseAction}},
        {1, {gva::TakeGoalLineSpot}},
        {2, {gva::TakeGoalMouthSpot}},
        {3, {}},  // phase 3: neither the shot save nor phase 12
        {4, {}},
        {5, {}},  // no goal yet
        {6, {gva::PickWeightedStateOnce}},
        {7, {gva::ResetPlayerMarks}},
    };
    for (const Case& c : cases) {
        calls.clear();
        fill_pattern(keeper(), kPlayerBytes);
        // Cleared after the fill and before the snapshot: the pattern could set bit 0x8, which
        // makes bodies leave the player out.
        store32(keeper() + kFlags2, 0);
        const std::vector<uint32_t> before = record();
        const uint32_t s = situation_of(c.body);
        store32(kMatchSituation, s);
        ask(gva::RunSituationAction, {keeper()});
        EXPECT_EQ(keeper_calls(), c.made) << "body " << c.body << " by situation " << s;
        for (const GuestCall& call : calls.calls()) {
            EXPECT_EQ(call.word(0), keeper()) << "body " << c.body;
        }
        std::vector<uint32_t> expected = before;
        // TakeGoalLineSpot is a fake here, so these two zeros come from the case body itself.
        if (c.body == 1) expected[kPlanState / 4] = expected[kPlanFrames / 4] = 0;  // the move words cleared first
        EXPECT_EQ(record(), expected) << "body " << c.body;
    }
}

// The bodies at 0x0ECA3B (phases 6 and 12) and 0x0ECA4B (the last score), with their own entries.
TEST_F(KeeperSwitches, PhasesSixAndTwelveAndTheLastScore) {
    fake_bodies(true);
    calls.fake(gva::ObjClearFlags2, 2);
    // switch_on(phases) passes situation 1 only to reach body 3. The body looks at the situation
    // stored in kMatchSituation, which is why 22 and 21 differ although the argument is the same.
    const uint32_t phases = situation_of(3), score = situation_of(5);
    struct Case {
        const char* what;
        // stamp goes to kPhaseTicks, where 1 means the first frame of the phase. cleared lists the
        // masks expected in the ObjClearFlags2 calls, in order. Bit 0x8 in flags2 is what makes a
        // case "left out".
        uint32_t situation_word, phase, stamp, flags2;
        std::vector<GuestVa> made;
        std::vector<uint32_t> cleared;
    };
    const Case cases[] = {
        {"situation 22, phase 6: the shot save", 22, 6, 1, 0, {gva::DecideShotSave}, {}},
        {"situation 21, phase 6", 21, 6, 1, 0, {}, {}},
        {"situation 22, phase 5", 22, 5, 1, 0, {}, {}},
        {"phase 12 on its first frame", 22, 12, 1, 0x60000, {gva::TakeGoalLineSpot}, {0x40000, 0x20000}},
        {"phase 12 later", 22, 12, 2, 0x60000, {gva::TakeGoalLineSpot}, {}},
        {"left out", 22, 6, 1, 0x8, {}, {}},
        {"left out in phase 12", 22, 12, 1, 0x60008, {}, {}},
    };
    for (const Case& c : cases) {
        // A body can be entered at its own address or through the table, and both ways have to
        // give the same calls.
        for (const bool own_entry : {false, true}) {
            calls.clear();
            store32(keeper() + kFlags2, c.flags2);
            store32(kMatchPhase, c.phase);
            store32(kPhaseTicks, c.stamp);
            store32(kMatchSituation, c.situation_word);
            if (own_entry)
                ask(gva::SituationCasePhases6And12, {keeper()});
            else
                switch_on(phases);
            EXPECT_EQ(keeper_calls(), c.made) << c.what << own_entry;
            std::vector<uint32_t> cleared;
            // keeper_calls() does not list the flag clears, so they are compared apart, by their
            // second argument, the mask.
            for (const GuestCall& k : calls.of(gva::ObjClearFlags2)) cleared.push_back(k.word(1));
            EXPECT_EQ(cleared, c.cleared) << c.what << own_entry;
        }
    }

    struct Score {
        const char* what;
        uint32_t last, flags2;
        std::vector<GuestVa> made;
    };
    // Player 0 is on side 0, so a last scoring side of 0 is his own and 1 the other; 0xFFFFFFFF
    // means no goal and calls nothing.
    const Score scores[] = {
        {"no goal yet", kNoScore, 0, {}},
        {"the keeper's side scored", 0, 0, {gva::SetState294UnlessFlagged}},
        {"the other side scored", 1, 0, {gva::PickConcededStateOnce}},
        {"left out", 1, 0x8, {}},
    };
    for (const Score& c : scores) {
        for (const bool own_entry : {false, true}) {
            calls.clear();
            store32(keeper() + kFlags2, c.flags2);
            store32(flow_block::kLastScoringSide, c.last);
            if (own_entry)
                ask(gva::ReactToLastScore, {keeper()});
            else
                switch_on(score);
            EXPECT_EQ(keeper_calls(), c.made) << c.what << own_entry;
        }
    }
}

// The other case bodies' own entries do what the switch does in place.
TEST_F(KeeperSwitches, TheCaseBodiesOwnEntries) {
    fake_bodies(true);
    struct Case {
        GuestVa entry;
        std::vector<GuestVa> made;
    };
    const Case cases[] = {{gva::SituationCaseGoalLine, {gva::TakeGoalLineSpot}},
                          {gva::SituationCaseGoalMouth, {gva::TakeGoalMouthSpot}},
                          {gva::SituationCaseStandBy, {gva::PickWeightedStateOnce}},
                          {gva::SituationCaseResetMarks, {gva::ResetPlayerMarks}}};
    for (const Case& c : cases) {
        calls.clear();
        // A non-zero start value separates the goal-line body, which clears it, from the three
        // others, which must leave the 5.
        store32(keeper() + kPlanState, 5);
        ask(c.entry, {keeper()});
        EXPECT_EQ(keeper_calls(), c.made) << std::hex << c.entry;
        EXPECT_EQ(load32(keeper() + kPlanState), c.entry == gva::SituationCaseGoalLine ? 0u : 5u);
    }
}

// A target that is none of the bodies goes to the indirect-jump resolution: it is reported and the
// call answers 0.
TEST_F(KeeperSwitches, ATargetOfNoBodyIsReportedUnresolved) {
    constexpr GuestVa kNoBody = 0x0ECA00;
    // Entry 4 is the one situation 1 leads to, at byte offset 16; SetUp() had put body 3 there.
    store32(kSituationTargets + 4 * ((1 + 3) % 8), kNoBody);
    // This value and the local below are both non-zero beforehand, so the 0 checked at the end
    // cannot be a leftover of either.
    cpu.eax = 0x5555;
    testing::internal::CaptureStderr();
    uint32_t eax = 0x1234;
    guest_call(gva::SituationActionSwitch, {keeper(), 1}, kGuestCallPreserveRegisters, &eax);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to resolve VA 0x000ECA00"), std::string::npos) << err;
    EXPECT_EQ(eax, 0u);
}

// ---------------------------------------------------------------------------------------------
// DecidePhaseAction.
TEST_F(KeeperSwitches, PhasesOutside1To14OrALeftOutPlayerDoNothing) {
    fake_bodies(false);
    for (const uint32_t phase : {0u, 15u, 0xFFFFFFFFu}) {
        calls.clear();
        store32(kMatchPhase, phase);
        const std::vector<uint32_t> before = record();
        decide();
        EXPECT_TRUE(keeper_calls().empty()) << phase;
        EXPECT_EQ(record(), before) << phase;
    }
    store32(keeper() + kFlags2, 0x8);
    for (uint32_t phase = 1; phase <= 14; ++phase) {
        calls.clear();
        store32(kMatchPhase, phase);
        // 1 is the first frame, on which some bodies also reset fields, so the left-out flag has
        // to stop that as well as the calls.
        store32(kPhaseTicks, 1);
        const std::vector<uint32_t> before = record();
        decide();
        EXPECT_TRUE(keeper_calls().empty()) << phase;
        EXPECT_EQ(record(), before) << phase;
    }
}

TEST_F(KeeperSwitches, TheTwelvePhaseBodies) {
    fake_bodies(false);
    uint32_t carry = 0, response = 0;
    // These two take the place of the fixed fakes from fake_bodies(). The variables are captured
    // by reference, so each case can change the answer without installing a fake again.
    calls.fake(gva::CarryBallToLine, 1, [&carry](const GuestCall&) { return carry; });
    calls.fake(gva::TryPhaseResponse, 1, [&response](const GuestCall&) { return response; });
    struct Case {
        const char* what;
        uint32_t body, carry, response;
        std::vector<GuestVa> made;
    };
    const Case cases[] = {
        {"run to the line", 0, 0, 0, {gva::RunToGoalLine}},
        {"carried", 1, 1, 0, {gva::CarryBallToLine}},
        {"not the owner", 1, 0, 0, {gva::CarryBallToLine, gva::DecideGoalDefence}},
        {"marked owner", 2, 0, 0, {gva::PhaseCaseMarkedOwner}},
        {"goal defence", 3, 0, 0, {gva::DecideGoalDefence}},
        {"cover", 4, 0, 0, {gva::PhaseCaseCoverGoal}},
        {"the response took over", 5, 0, 1, {gva::TryPhaseResponse}},
        {"no response", 5, 0, 0, {gva::TryPhaseResponse, gva::DecideGoalDefence}},
        {"shot save", 6, 0, 0, {gva::DecideShotSave}},
        {"returns one A", 7, 0, 0, {}},
        {"returns one B", 8, 0, 0, {}},
        {"mouth spot", 9, 0, 0, {gva::TakeGoalMouthSpot}},
        {"line spot", 10, 0, 0, {gva::TakeGoalLineSpot}},
        {"nothing", 11, 0, 0, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        carry = c.carry;
        response = c.response;
        store32(kMatchPhase, phase_of(c.body));
        // Not the first frame, so the first-frame reset stays out and the record must be unchanged
        // for all twelve bodies.
        store32(kPhaseTicks, 2);
        fill_pattern(keeper(), kPlayerBytes);
        store32(keeper() + kFlags2, 0);
        const std::vector<uint32_t> before = record();
        decide();
        EXPECT_EQ(keeper_calls(), c.made) << c.what;
        for (const GuestCall& k : calls.calls()) {
            EXPECT_EQ(k.word(0), keeper()) << c.what;
        }
        EXPECT_EQ(record(), before) << c.what;
    }
}

// The first-frame reset: the move words, the run time and the block state cleared.
TEST_F(KeeperSwitches, TheFirstFrameReset) {
    fake_bodies(false);
    // Tests the flag word in the record, so the dispatcher branches on what each case stores while
    // the masks it asks for are logged.
    calls.fake(gva::ObjTestFlags, 2, [](const GuestCall& c) { return load32(c.word(0) + kFlags) & c.word(1); });
    auto dirty = [] {
        for (const uint32_t w : {kPlanState, kPlanFrames, kTime464, kBlockState}) store32(keeper() + w, 9);
    };
    auto was_reset = [] {
        for (const uint32_t w : {kPlanState, kPlanFrames, kTime464, kBlockState})
            if (load32(keeper() + w) != 0) return false;
        return true;
    };
    // Body 0x0ECBD6: on the first frame only.
    for (const uint32_t stamp : {1u, 2u, 0u}) {
        calls.clear();
        dirty();
        store32(kMatchPhase, phase_of(3));
        store32(kPhaseTicks, stamp);
        decide();
        // A tick count of 0 is no first frame either: only exactly 1 resets, while the goal
        // defence is called in all three cases.
        EXPECT_EQ(was_reset(), stamp == 1) << stamp;
        EXPECT_EQ(keeper_calls(), std::vector<GuestVa>{gva::DecideGoalDefence});
    }
    // Body 0x0ECB5B: on the first frame against an owner with 0x8000000 (tested first) or 0x80000.
    struct Case {
        const char* what;
        // The tests lists show where the checks stop: a later frame or a missing owner asks no
        // flag, and a set 0x8000000 leaves 0x80000 unasked. PhaseCaseMarkedOwner is called whether
        // or not the reset happened.
        int32_t owner;
        uint32_t stamp, flags;
        bool reset;
        std::vector<uint32_t> tests;
    };
    const Case cases[] = {
        {"0x8000000", kOpponent, 1, 0x8000000, true, {0x8000000}},
        {"0x80000", kOpponent, 1, 0x80000, true, {0x8000000, 0x80000}},
        {"both", kOpponent, 1, 0x8080000, true, {0x8000000}},
        {"neither", kOpponent, 1, 0x10000000, false, {0x8000000, 0x80000}},
        {"a later frame", kOpponent, 2, 0x8000000, false, {}},
        {"no owner", -1, 1, 0x8000000, false, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        dirty();
        set_slot(0, static_cast<uint32_t>(c.owner));
        store32(player(kOpponent) + kFlags, c.flags);
        store32(kMatchPhase, phase_of(2));
        store32(kPhaseTicks, c.stamp);
        decide();
        EXPECT_EQ(was_reset(), c.reset) << c.what;
        std::vector<uint32_t> tests;
        for (const GuestCall& t : calls.of(gva::ObjTestFlags)) {
            EXPECT_EQ(t.word(0), player(kOpponent)) << c.what;
            tests.push_back(t.word(1));
        }
        EXPECT_EQ(tests, c.tests) << c.what;
        EXPECT_EQ(keeper_calls(), std::vector<GuestVa>{gva::PhaseCaseMarkedOwner}) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// The small phase routines.
TEST_F(KeeperSwitches, TryPhaseResponse) {
    fake_keeper_routines();
    uint32_t intercept = 0;
    calls.fake(gva::DecideInterceptRun, 1, [&intercept](const GuestCall&) { return intercept; });
    // In these cases the reset goes with a stamp of 1, whatever the mode and the decision. Mode 9
    // and the far half each keep DecideInterceptRun from being asked, and its answer of 2 comes
    // back as 1.
    struct Case {
        const char* what;
        uint32_t mode, stamp, half, intercept, result;
        bool asked, reset;
    };
    const Case cases[] = {
        {"mode 9: no decision, still the reset", 9, 1, 0, 1, 0, false, true},
        {"the run taken", 3, 2, 0, 1, 1, true, false},
        {"an answer of 2 counts", 3, 1, 0, 2, 1, true, true},
        {"no run", 3, 2, 0, 0, 0, true, false},
        {"the far half", 3, 2, 1, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        calls.clear();
        store32(kBallMode, c.mode);
        store32(kPhaseTicks, c.stamp);
        zone_half = c.half;
        intercept = c.intercept;
        store32(keeper() + kPlanState, 4);
        guest_store<float>(keeper() + kTime464, 3.0f);
        EXPECT_EQ(ask(gva::TryPhaseResponse, {keeper()}), c.result) << c.what;
        EXPECT_EQ(calls.count(gva::DecideInterceptRun), c.asked ? 1u : 0u) << c.what;
        EXPECT_EQ(load32(keeper() + kPlanState), c.reset ? 0u : 4u) << c.what;
        EXPECT_EQ(f(keeper() + kTime464), c.reset ? 0.0f : 3.0f) << c.what;
    }
}

TEST_F(KeeperSwitches, RunToGoalLine) {
    fake_keeper_routines();
    for (const uint32_t period : {0u, 1u}) {
        calls.clear();
        KeeperTest::set_period(period);
        // All four floats start with other values, so the check shows that each is written: at end
        // sign -1 they become -1770, 0, 0 and 1.
        set_target(keeper(), 5.0f, 6.0f, 7.0f, 8.0f);
        EXPECT_EQ(ask(gva::RunToGoalLine, {keeper()}), 1u);
        EXPECT_EQ(words(keeper() + kTarget, 4),
                  (std::vector<uint32_t>{fw(1770.0f * end_sign(0)), 0, 0, fw(1.0f)}))
            << period;
        EXPECT_EQ(keeper_calls(), (std::vector<GuestVa>{gva::FaceBallOrOwner, gva::ApproachTargetGraded}));
    }
}

TEST_F(KeeperSwitches, CarryBallToLine) {
    fake_keeper_routines();
    // Not the owner: 0, nothing done.
    set_slot(0, kOpponent);
    EXPECT_EQ(ask(gva::CarryBallToLine, {keeper()}), 0u);
    EXPECT_TRUE(keeper_calls().empty());

    set_slot(0, kKeeper);
    set_target(keeper(), 5.0f, 6.0f, 7.0f);
    struct Case {
        float x;
        bool arrived;
    };
    // The line at x = -1500 (end sign -1); the arrival distance 10.
    for (const Case c : {Case{-1510.0f, true}, Case{-1495.0f, true}, Case{-1511.0f, false}, Case{-1400.0f, false}}) {
        calls.clear();
        // The z of 44 must not count: at x = -1510 the distance along x is 10 and he has arrived,
        // while measured to the middle of the line it would be about 45.
        set_position(keeper(), c.x, 0.0f, 44.0f);
        store32(keeper() + kSteerMode, 1);
        guest_store<float>(keeper() + kMoveHeading, 9.0f);
        EXPECT_EQ(ask(gva::CarryBallToLine, {keeper()}), 1u) << c.x;
        if (c.arrived) {
            EXPECT_EQ(keeper_calls(), (std::vector<GuestVa>{gva::FaceFarGoal, gva::ResetPlayerMarks})) << c.x;
            // The mode stays 1 because ResetPlayerMarks is a fake here; the real one sets it to 0.
            EXPECT_EQ(load32(keeper() + kSteerMode), 1u) << c.x;
        } else {
            EXPECT_TRUE(keeper_calls().empty()) << c.x;
            EXPECT_EQ(load32(keeper() + kSteerMode), 7u) << c.x;
            EXPECT_NE(f(keeper() + kMoveHeading), 9.0f) << c.x;
        }
        // The record's own target keeps 5, 6, 7 on both paths, although the routine steers for the
        // line.
        EXPECT_EQ(words(keeper() + kTarget, 3), (std::vector<uint32_t>{fw(5.0f), fw(6.0f), fw(7.0f)})) << c.x;
    }
}
