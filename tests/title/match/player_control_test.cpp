// The player control update's frame: the snapshot and the early exit of situation 26, the goal its
// side attacks, the hand-over upkeep, the pad switch and the routes of the dispatch as recorded
// call sequences; the closing steps: the plan expiry and ball contact of the phase-5 path, the
// pending-state countdown, and the effect the ball owner carries on a body part.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/player_control/player_control.h"

namespace {
using namespace match_test;
using namespace player_record;
namespace pc = guest::player_control;

constexpr GuestVa kSwitchButton = 0x389B24;

class ControlFrameTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        calls.clear();
    }
    // The calls made after the snapshot and the situation test (the first seven), in order.
    std::vector<GuestVa> after_entry() const {
        const std::vector<GuestVa> all = calls.order();
        return all.size() <= 7 ? std::vector<GuestVa>{} : std::vector<GuestVa>(all.begin() + 7, all.end());
    }
    // A working value of the routine's frame as a service it calls sees it.
    static uint32_t frame_word(uint32_t below) { return load32(cpu.ebp - below); }

    const GuestVa r = player(4);
};

TEST_F(ControlFrameTest, TheSnapshotInItsOrderThenTheSituationAndSituation26EndsThere) {
    EXPECT_EQ(update(r), 0u);
    const std::vector<GuestVa> entry = {gva::GetMatchPhase, gva::GetBallOwner, gva::GetMatchSlot3,   gva::GetMatchSlot4,
                                        gva::GetBallMode,   gva::PeriodSwapsEnds, gva::GetMatchSituation};
    std::vector<GuestVa> order = calls.order();
    ASSERT_GE(order.size(), entry.size());
    EXPECT_EQ(std::vector<GuestVa>(order.begin(), order.begin() + 7), entry);
    for (const GuestCall& c : calls.calls()) EXPECT_EQ(c.return_va, gva::PlayerControlUpdate);

    // Situation 26: nothing after the test, whatever the player holds.
    set_situation(26);
    set_slot(0, 4);
    store32(r + kFlags, 0x40000000);
    store32(r + kHandOver, 1);
    store32(r + kPlanState, 7);
    calls.clear();
    EXPECT_EQ(update(r), 0u);
    EXPECT_EQ(calls.order(), entry);
    EXPECT_EQ(load32(r + kHandOver), 1u);
    EXPECT_EQ(load32(r + kPlanState), 7u);
}

TEST_F(ControlFrameTest, GoalXByTheSideAndWhetherThePeriodSwapsEnds) {
    struct Case {
        uint32_t index, period;
        float goal;
    };
    // Periods 1, 3 and 4 swap the ends; 0 and 2 do not.
    for (const Case& k : {Case{4, 0, 1800.0f}, Case{15, 0, -1800.0f}, Case{4, 1, -1800.0f}, Case{15, 1, 1800.0f},
                          Case{4, 3, -1800.0f}, Case{15, 4, 1800.0f}, Case{15, 2, -1800.0f}}) {
        SCOPED_TRACE(testing::Message() << "player " << k.index << " period " << k.period);
        set_period(k.period);
        std::vector<uint32_t> seen;
        calls.fake(gva::DecidePlayerState, 1, [&](const GuestCall&) {
            seen = {frame_word(pc::kGoalX), frame_word(pc::kReceiver), frame_word(pc::kFrames),
                    frame_word(pc::kSelfIndex)};
            return 0u;
        });
        update(player(k.index));
        EXPECT_EQ(seen, (std::vector<uint32_t>{fw(k.goal), 0, 0, k.index}));
    }
}

TEST_F(ControlFrameTest, AHandOverMarkIsClearedUnlessSlot3OrPhase5Or3OrBallMode14Or8AsReadAgain) {
    struct Case {
        uint32_t slot3, snapshot_phase, phase, mode;
        bool cleared;
    };
    const Case cases[] = {
        {kNoPlayer, 0, 0, 0, true}, {4, 0, 0, 0, false}, {4, 2, 2, 4, false},  // the slot-3 player keeps it
        {7, 0, 5, 0, false},        {7, 0, 3, 0, false}, {7, 0, 0, 14, false}, {7, 0, 0, 8, false},
        {7, 5, 2, 0, true},         // the phase read again counts, not the snapshot
        {7, 0, 4, 3, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "slot3 " << int32_t(k.slot3) << " phase " << k.snapshot_phase << "/"
                                        << k.phase << " mode " << k.mode);
        reset_player(r, 4, 0);
        store32(r + kHandOver, 1);
        store32(r + kPlanState, 9);
        store32(r + kPlanFrames, 6);
        set_slot(3, k.slot3);
        set_ball_mode(k.mode);
        std::vector<uint32_t> phases = {k.snapshot_phase, k.phase};
        phase_answer = [&] {
            const uint32_t p = phases.front();
            if (phases.size() > 1) phases.erase(phases.begin());
            return p;
        };
        calls.clear();
        update(r);
        EXPECT_EQ(load32(r + kHandOver), k.cleared ? 0u : 1u);
        EXPECT_EQ(load32(r + kPlanState), k.cleared ? 0u : 9u);
        const std::vector<GuestVa> seq = after_entry();
        ASSERT_GE(seq.size(), 2u);
        EXPECT_EQ(seq[0], gva::IsPlayerField696Set);
        if (k.cleared) {
            EXPECT_EQ(std::vector<GuestVa>(seq.begin(), seq.begin() + 6),
                      (std::vector<GuestVa>{gva::IsPlayerField696Set, gva::GetMatchPhase, gva::GetBallMode,
                                            gva::SetPlayerField696, gva::ClearPlayerFields704And712,
                                            gva::DecidePlayerState}));
        } else {
            EXPECT_EQ(calls.count(gva::SetPlayerField696), 0u);
            EXPECT_EQ(calls.count(gva::ClearPlayerFields704And712), 0u);
        }
    }
    // The slot-3 player asks neither phase nor mode again.
    phase_answer = nullptr;
    set_slot(3, 4);
    calls.clear();
    update(r);
    EXPECT_EQ(calls.count(gva::GetMatchPhase), 1u);
    EXPECT_EQ(calls.count(gva::GetBallMode), 1u);
}

TEST_F(ControlFrameTest, ThePadSwitchReadsThePadBeforeTheSearchAndOnlyForAFreePadPlayer) {
    struct Case {
        const char* what;
        uint32_t owner, slot3, slot4, phase, pad;
        bool pressed, switches;
    };
    const Case cases[] = {
        {"free player", kNoPlayer, kNoPlayer, kNoPlayer, 2, 1, true, true},
        {"the owner", 4, kNoPlayer, kNoPlayer, 2, 1, true, false},
        {"slot 3", kNoPlayer, 4, kNoPlayer, 2, 1, true, false},
        {"slot 4", kNoPlayer, kNoPlayer, 4, 2, 1, true, false},
        {"phase 4", kNoPlayer, kNoPlayer, kNoPlayer, 4, 1, true, false},
        {"no pad", kNoPlayer, kNoPlayer, kNoPlayer, 2, kNoPlayer, true, false},
        {"not pressed", kNoPlayer, kNoPlayer, kNoPlayer, 2, 1, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset_player(r, 4, 0);
        store32(r + kPad, k.pad);
        if (k.pressed) press(r, kSwitchButton);
        set_slot(0, k.owner);
        set_slot(3, k.slot3);
        set_slot(4, k.slot4);
        set_phase(k.phase);
        uint32_t pad_at_search = 0xDEAD;
        focus_holder = player(6);
        calls.fake(gva::NearestUncontrolledToFocus, 1, [&](const GuestCall&) {
            pad_at_search = load32(r + kPad);
            store32(r + kPad, 3);  // what the search does to the pad does not reach the transfer
            return focus_holder;
        });
        calls.clear();
        EXPECT_EQ(update(r), 0u);
        if (!k.switches) {
            EXPECT_EQ(calls.count(gva::TransferPlayerControl), 0u);
            EXPECT_EQ(calls.count(gva::NearestUncontrolledToFocus), 0u);
            continue;
        }
        const std::vector<GuestVa> seq = after_entry();
        EXPECT_EQ(std::vector<GuestVa>(seq.begin(), seq.begin() + 6),
                  (std::vector<GuestVa>{gva::IsPlayerField696Set, gva::DecidePlayerState, gva::PlayerIsControlled,
                                        gva::PlayerButtonTestA, gva::NearestUncontrolledToFocus,
                                        gva::TransferPlayerControl}));
        EXPECT_EQ(pad_at_search, 1u);
        EXPECT_EQ(calls.of(gva::PlayerButtonTestA)[0].words, (std::vector<uint32_t>{r, control::code_of(kSwitchButton)}));
        EXPECT_EQ(calls.of(gva::TransferPlayerControl)[0].words, (std::vector<uint32_t>{player(6), r, 1}));
    }
    // A search that names the player itself hands the pad back to it.
    reset_player(r, 4, 0);
    store32(r + kPad, 2);
    press(r, kSwitchButton);
    set_phase(2);
    calls.fake(gva::NearestUncontrolledToFocus, 1, [&](const GuestCall&) { return r; });
    calls.clear();
    update(r);
    ASSERT_EQ(calls.count(gva::TransferPlayerControl), 1u);
    EXPECT_EQ(calls.of(gva::TransferPlayerControl)[0].words, (std::vector<uint32_t>{r, r, 2}));
}

// The calls the sections make when nothing of theirs applies: an owner with no tap, button or
// new pad direction and no pad; a player off the ball outside phase 2; the phase-5 player in ball
// mode 4 with no button.
const std::vector<GuestVa> kOwnerIdle = {
    gva::ObjTestFlags2,     gva::PlayerButtonTestB, gva::PlayerButtonTestA,  gva::PlayerF536Equals,
    gva::PlayerButtonTestB, gva::PlayerButtonTestC, gva::PlayerButtonTestA,  gva::PlayerButtonTestA,
    gva::PlayerButtonTestA, gva::PlayerIsControlled, gva::GetMatchSlot3Player, gva::PlayerButtonTestA,
    gva::PlayerButtonTestA};
const std::vector<GuestVa> kOffBallIdle = {gva::PlayerButtonTestA};
const std::vector<GuestVa> kPhase5Idle = {gva::PlayerButtonTestA, gva::PlayerButtonTestA, gva::PlayerButtonTestA,
                                          gva::PlayerButtonTestA, gva::PlayerF536Equals};

std::vector<GuestVa> join(std::initializer_list<std::vector<GuestVa>> parts) {
    std::vector<GuestVa> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST_F(ControlFrameTest, TheRoutesOfTheDispatch) {
    // A pending state due now, the plan counter and the owner effect's flag on every route, so
    // each closing step shows whether it ran: +584 the ball-mode tests, the state the countdown,
    // the matrix lookup the owner effect.
    const std::vector<GuestVa> countdown = {gva::SetPlayerState, gva::ClearPlayerFields704And712, gva::ObjSetFlags2};
    const std::vector<GuestVa> effect_test = {gva::ObjTestFlags, gva::GetBallOwner};
    const std::vector<GuestVa> effect = {gva::IsValidEffectId, gva::RandomBelow, gva::GetObjectPartMatrix, gva::ObjSetField36};
    const std::vector<GuestVa> off_owner = {gva::ObjTestFlags2, gva::GetMatchSlot3Player};
    struct Case {
        const char* what;
        uint32_t owner, slot3, phase, flags2;
        bool mode_tests, counted;
        std::vector<GuestVa> route;  // after the state decision and the pad test
    };
    const Case cases[] = {
        {"owner", 4, kNoPlayer, 2, 0, false, false, join({kOwnerIdle, effect_test, effect})},
        {"acted non-owner", 9, kNoPlayer, 2, 0x8, false, false, join({{gva::ObjTestFlags2}, effect_test})},
        {"slot 3 empty", 9, kNoPlayer, 5, 0, false, true, join({off_owner, kOffBallIdle, countdown, effect_test})},
        {"another slot-3 player", 9, 7, 5, 0, false, true, join({off_owner, kOffBallIdle, countdown, effect_test})},
        {"slot 3 in phase 5", 9, 4, 5, 0, true, true, join({off_owner, kPhase5Idle, countdown, effect_test})},
        {"slot 3 in phase 2", 9, 4, 2, 0, false, true, join({off_owner, countdown, effect_test})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset_player(r, 4, 0);
        store32(r + kFlags2, k.flags2);
        store32(r + kFlags, 0x40000000);
        store32(r + kPlanState, 12);
        store32(r + kPlanFrames, 0);
        store32(r + kWord584, 0);
        guest_store<float>(r + kTime464, 100.0f);
        set_slot(0, k.owner);
        set_slot(3, k.slot3);
        set_phase(k.phase);
        set_ball_mode(4);
        random.queue({3});
        calls.clear();
        EXPECT_EQ(update(r), 0u);
        const std::vector<GuestVa> seq = after_entry();
        // The pad test ends at PlayerIsControlled (no pad) unless the indexes stop it first.
        const size_t from = k.owner != 4 && k.slot3 != 4 ? 3 : 2;
        ASSERT_GE(seq.size(), from);
        EXPECT_EQ(std::vector<GuestVa>(seq.begin() + static_cast<long>(from), seq.end()), k.route);
        EXPECT_EQ(load32(r + kWord584), k.mode_tests ? 1u : 0u);
        EXPECT_EQ(load32(r + kPlanState), k.counted ? 0u : 12u);
        EXPECT_EQ(load32(r + kFlags2), k.flags2 | (k.counted ? 0x8u : 0u));
        random.script.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// The closing steps, reached through the phase-5 path (the slot-3 player in phase 5), the
// countdown path (the slot-3 player in another phase) and the owner path.

class ClosingTest : public ControlFrameTest {
protected:
    void SetUp() override {
        ControlFrameTest::SetUp();
        set_slot(3, 4);
        set_phase(5);
    }
    // The calls of the closing steps: those after the dispatch's GetMatchSlot3Player, or after the
    // last test of the idle phase-5 sections (+536 against -999.0).
    std::vector<GuestVa> closing() const {
        const std::vector<GuestVa> all = calls.order();
        size_t from = all.size();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == gva::GetMatchSlot3Player || all[i] == gva::PlayerF536Equals) from = i + 1;
        return from > all.size() ? std::vector<GuestVa>{} : std::vector<GuestVa>(all.begin() + static_cast<long>(from), all.end());
    }
};

TEST_F(ClosingTest, ThePlanCountRisesInModes4To19AndClearsBothAnglesOnceStrictlyAboveTheTime) {
    for (uint32_t mode : {4u, 5u, 6u, 19u}) {
        SCOPED_TRACE(mode);
        reset_player(r, 4, 0);
        set_ball_mode(mode);
        store32(r + kWord584, 0xFFFFFFFF);  // -1: planned
        guest_store<float>(r + kTime464, 2.0f);
        std::vector<bool> cleared;
        for (int n = 0; n < 5; ++n) {
            store32(r + kMoveHeading, fw(0.25f));
            store32(r + kMarkB, fw(0.5f));
            calls.clear();
            update(r);
            EXPECT_EQ(load32(r + kWord584), static_cast<uint32_t>(n));
            cleared.push_back(load32(r + kMoveHeading) == kNoAngleBits);
            EXPECT_EQ(load32(r + kMarkB), cleared.back() ? kNoAngleBits : fw(0.5f));
            if (cleared.back()) {
                EXPECT_EQ(closing(), (std::vector<GuestVa>{gva::SetPlayerF520, gva::SetPlayerF524, gva::ObjTestFlags}));
            }
            EXPECT_EQ(calls.count(gva::PlayerBallContact), 0u);
        }
        // Counts 0, 1, 2 are not above 2.0; 3 and 4 are.
        EXPECT_EQ(cleared, (std::vector<bool>{false, false, false, true, true}));
    }
    // A NaN time never clears; other ball modes do not count.
    reset_player(r, 4, 0);
    set_ball_mode(4);
    store32(r + kWord584, 50);
    guest_store<float>(r + kTime464, std::numeric_limits<float>::quiet_NaN());
    store32(r + kMoveHeading, fw(0.25f));
    calls.clear();
    update(r);
    EXPECT_EQ(load32(r + kWord584), 51u);
    EXPECT_EQ(load32(r + kMoveHeading), fw(0.25f));
    EXPECT_EQ(calls.count(gva::SetPlayerF520), 0u);
    for (uint32_t mode : {0u, 3u, 7u, 8u, 14u, 18u, 20u}) {
        store32(r + kWord584, 50);
        set_ball_mode(mode);
        update(r);
        EXPECT_EQ(load32(r + kWord584), 50u) << mode;
    }
}

TEST_F(ClosingTest, TheBallContactOfModes3And18ReleasesTheSlotsAndMakesThePlayerTheOwner) {
    for (uint32_t mode : {3u, 18u}) {
        for (uint32_t touch : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " contact " << touch);
            reset_player(r, 4, 0);
            store32(r + kWord584, 7);
            guest_store<float>(r + kTime464, 0.0f);
            store32(r + kFlags, 0x40000000);
            set_slot(0, kNoPlayer);
            set_ball_mode(mode);
            contact = touch;
            if (touch) random.queue({11});
            calls.clear();
            update(r);
            EXPECT_EQ(load32(r + kWord584), 7u);  // no count in these modes
            std::vector<GuestVa> expected = {gva::PlayerBallContact};
            if (touch)
                expected.insert(expected.end(), {gva::ReleaseSlot3And4Players, gva::TakeControlFromNearestMate,
                                                 gva::DecidePlayerState, gva::CuePlayerActionB});
            // The countdown has nothing pending; the owner effect follows, and a player made the
            // owner in this call gets it.
            expected.insert(expected.end(), {gva::ObjTestFlags, gva::GetBallOwner});
            if (touch)
                expected.insert(expected.end(),
                                {gva::IsValidEffectId, gva::RandomBelow, gva::GetObjectPartMatrix, gva::ObjSetField36});
            EXPECT_EQ(closing(), expected);
            const GuestCall c = calls.of(gva::PlayerBallContact)[0];
            EXPECT_EQ(c.words, (std::vector<uint32_t>{r, 0xFFFFFFFE, fw(20.0f)}));
            if (touch) {
                EXPECT_EQ(calls.of(gva::TakeControlFromNearestMate)[0].word(0), r);
                EXPECT_EQ(calls.of(gva::DecidePlayerState).back().word(0), r);
            }
        }
    }
}

TEST_F(ClosingTest, TheCountdownEntersTheStateOnThe_n_Plus_1thUpdate) {
    set_phase(2);  // the slot-3 player outside phase 5 goes straight to the countdown
    struct Case {
        int32_t state, frames;
        int updates;  // the update at which the state is entered (0 never within 6)
    };
    for (const Case& k : {Case{12, 0, 1}, Case{12, 3, 4}, Case{12, -5, 1}, Case{0, 0, 0}, Case{-3, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << "state " << k.state << " frames " << k.frames);
        reset_player(r, 4, 0);
        store32(r + kPlanState, static_cast<uint32_t>(k.state));
        store32(r + kPlanFrames, static_cast<uint32_t>(k.frames));
        int entered = 0;
        for (int n = 1; n <= 6 && entered == 0; ++n) {
            calls.clear();
            update(r);
            if (calls.count(gva::SetPlayerState) != 0) {
                entered = n;
                EXPECT_EQ(closing(), (std::vector<GuestVa>{gva::SetPlayerState, gva::ClearPlayerFields704And712,
                                                           gva::ObjSetFlags2, gva::ObjTestFlags}));
                EXPECT_EQ(calls.of(gva::SetPlayerState)[0].words,
                          (std::vector<uint32_t>{r, static_cast<uint32_t>(k.state), 0, 0, 1}));
                EXPECT_EQ(calls.of(gva::ObjSetFlags2)[0].words, (std::vector<uint32_t>{r, 8}));
                EXPECT_EQ(load32(r + kPlanState), 0u);
                EXPECT_EQ(load32(r + kPlanFrames), 0u);
            } else if (k.state > 0) {
                EXPECT_EQ(static_cast<int32_t>(load32(r + kPlanFrames)), k.frames - n);
            }
        }
        EXPECT_EQ(entered, k.updates);
        if (k.state <= 0) {
            EXPECT_EQ(static_cast<int32_t>(load32(r + kPlanFrames)), k.frames);
        }
    }
    // A state the player already has is not entered again, but the plan still ends.
    reset_player(r, 4, 0);
    store32(r + kPlanState, 30);
    state_already = true;
    calls.clear();
    update(r);
    EXPECT_EQ(calls.count(gva::SetPlayerState), 1u);
    EXPECT_EQ(load32(r + kPlanState), 0u);
    EXPECT_EQ(load32(r + kFlags2), 0x8u);
}

TEST_F(ClosingTest, TheOwnerEffectGoesOnARandomPartOfTheOwnerNow) {
    set_phase(2);
    struct Case {
        const char* what;
        uint32_t flags, owner, handle, matrix;
        bool asked, stored;
    };
    const Case cases[] = {
        {"owner with the flag", 0x40000000, 4, control::kEffectObject, control::kPartMatrix, true, true},
        {"no part matrix", 0x40000000, 4, control::kEffectObject, 0, true, false},
        // Effect 85 not running: nothing is stored through the zero handle, the draw is still taken.
        {"effect not running", 0x40000000, 4, 0, control::kPartMatrix, true, false},
        {"not the owner", 0x40000000, 9, control::kEffectObject, control::kPartMatrix, false, false},
        {"no flag", 0x3FFFFFFF, 4, control::kEffectObject, control::kPartMatrix, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset_player(r, 4, 0);
        store32(r + kFlags, k.flags);
        effect_handle = k.handle;
        part_matrix = k.matrix;
        // The owner word is read now: the snapshot sees nobody, the effect step sees k.owner.
        set_slot(0, kNoPlayer);
        calls.fake(gva::DecidePlayerState, 1, [&](const GuestCall&) { set_slot(0, k.owner); return 0u; });
        if (k.asked) random.queue({17});
        calls.clear();
        EXPECT_EQ(update(r), 0u);
        std::vector<GuestVa> expected = {gva::ObjTestFlags};
        if (k.flags & 0x40000000) expected.push_back(gva::GetBallOwner);
        if (k.asked) expected.insert(expected.end(), {gva::IsValidEffectId, gva::RandomBelow, gva::GetObjectPartMatrix});
        if (k.stored) expected.push_back(gva::ObjSetField36);
        EXPECT_EQ(closing(), expected);
        EXPECT_EQ(calls.of(gva::ObjTestFlags)[0].words, (std::vector<uint32_t>{r, 0x40000000}));
        if (k.asked) {
            EXPECT_EQ(calls.of(gva::IsValidEffectId)[0].word(0), 85u);
            EXPECT_EQ(random.bounds, std::vector<uint32_t>{20});
            EXPECT_EQ(calls.of(gva::GetObjectPartMatrix)[0].words, (std::vector<uint32_t>{r, 17}));
        }
        if (k.stored) {
            EXPECT_EQ(calls.of(gva::ObjSetField36)[0].words, (std::vector<uint32_t>{k.handle, k.matrix}));
        }
        random.bounds.clear();
    }
}
}  // namespace
