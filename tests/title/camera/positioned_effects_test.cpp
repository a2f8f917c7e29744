// The positioned effects: the set-up's branch over the title's tables, the gate by game state and
// situation, the visibility transitions of the tracked points, the stop of them all, and the
// effect started every sixtieth frame.
#include <cstdint>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/camera/camera_fixture.h"
#include "title/common/common_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/engine/view/eng_view.h"

// Feeds the effect routines chosen answers for set-up id, game state, situation and visibility,
// then compares the logged calls and the block of effect words with what should follow. The
// per-frame step picks a branch by set-up id through two guest tables and, in situations 19 and
// 23, goes on to the periodic effect. A group's update asks for game state and situation first; in
// play, the tracked points are then tested as spheres against the current camera, and the new code
// is weighed against the one kept from the previous frame to start or halt an effect. Those kept
// words carry state from call to call, so the tests set them before each check.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetBallState, 0x097C2B)

namespace {
using namespace camera_test;

// The words each tracked routine owns: previous and latest per point.
constexpr GuestVa kPrevA = 0x33FA34, kLatestA = 0x33FA38, kPrevB = 0x33FA2C, kPrevC = 0x33FA24, kPrevD = 0x33FA1C,
                  kPrev80 = 0x33FA3C, kLatest80 = 0x33FA40, kPrev33 = 0x33FA44, kPrev32 = 0x33FA48;

class EffectsTest : public PositionedEffectsTest {
protected:
    // Every word given a distinct non-zero value.
    static void scribble() {
        // Gives the twelve words the values 0x100 to 0x10B, so that a word wrongly cleared or
        // copied from its neighbour shows up when the block is compared.
        for (uint32_t k = 0; k < 12; ++k) store32(kEffectWords + 4 * k, 0x100 + k);
    }
    // The calls made, without the gate's getters.
    std::vector<GuestVa> acts() const {
        // Drops the getters, the camera lookup and the sphere test, which leaves the starts, halts
        // and branch routines in the order they were called.
        std::vector<GuestVa> v;
        for (GuestVa va : log.order())
            if (va != gva::GetGameState && va != gva::GetMatchSituation && va != gva::GetSetupId &&
                va != gva::GetCurrentCamera && va != gva::EngViewTestSphere)
                v.push_back(va);
        return v;
    }
};

using Vas = std::vector<GuestVa>;

TEST_F(EffectsTest, TheSetUpChoosesOneBranchThroughTheTitlesTables) {
    // Indexed by branch number. The zero at the end stands for a branch that calls nothing.
    const GuestVa routines[7] = {gva::UpdateEffects81To84, gva::UpdateEffect35,       gva::EmptyStub,
                                 gva::UpdateEffects32And33, gva::UpdateEffects41To48, gva::UpdateEffect80, 0};
    for (GuestVa r : routines)
        if (r != 0) log.fake(r);
    log.fake(gva::UpdatePeriodicEffect);
    // The case table in a permuted order; set-up id 9 + k routed to branch k.
    const uint32_t perm[7] = {3, 6, 0, 5, 1, 4, 2};
    // Slot s gets the address of branch perm[s], so slot 0 leads to branch 3. The shuffled order
    // shows that the step follows the tables in guest memory rather than a fixed numbering.
    for (uint32_t slot = 0; slot < 7; ++slot) store32(kSetupCases + 4 * slot, kSetupCaseVas[perm[slot]]);
    for (uint32_t k = 0; k < 7; ++k) {
        uint32_t slot = 0;
        while (perm[slot] != k) ++slot;
        // The byte at id - 9 holds the slot, and the slot holds the address. Branch 0 sits in slot
        // 2, so byte 0 becomes 2 and set-up id 9 must reach routine 0.
        store8(kSetupBytes + k, static_cast<uint8_t>(slot));
        setup_id = static_cast<int32_t>(9 + k);
        log.clear();
        call_guest_v(gva::PositionedEffectsStep, {});
        EXPECT_EQ(acts(), routines[k] ? Vas{routines[k]} : Vas{}) << k;
    }
    // The last id of the table too.
    store8(kSetupBytes + 32, 0);
    // Id 41 reads byte 41 - 9 = 32, the end of the byte table; slot 0 then leads to branch 3, the
    // pair 32 and 33.
    setup_id = 41;
    log.clear();
    call_guest_v(gva::PositionedEffectsStep, {});
    EXPECT_EQ(acts(), Vas{routines[perm[0]]});

    // Outside 9..41 no branch; situations 19 and 23 still run the periodic effect.
    for (const int32_t id : {8, 42, -1, -100, 0}) {
        for (const int32_t situation : {19, 23, 0, 20, 22}) {
            setup_id = id;
            match_situation = static_cast<uint32_t>(situation);
            log.clear();
            call_guest_v(gva::PositionedEffectsStep, {});
            EXPECT_EQ(acts(), situation == 19 || situation == 23 ? Vas{gva::UpdatePeriodicEffect} : Vas{})
                << id << " " << situation;
            EXPECT_EQ(log.order().front(), gva::GetSetupId);
        }
    }
    // A branch and the periodic effect in one frame, in this order.
    setup_id = 9;
    match_situation = 23;
    log.clear();
    call_guest_v(gva::PositionedEffectsStep, {});
    EXPECT_EQ(acts(), (Vas{routines[0], gva::UpdatePeriodicEffect}));
}

TEST_F(EffectsTest, AnUnknownBranchAddressContinuesThere) {
    constexpr GuestVa kElsewhere = 0x0A5CF0;
    log.fake(kElsewhere);
    log.fake(gva::UpdatePeriodicEffect);
    store32(kSetupCases, kElsewhere);
    store8(kSetupBytes, 0);
    // Situation 19 would normally bring in the periodic effect, so its absence shows that control
    // does not come back to the step after the jump.
    match_situation = 19;
    call_guest_v(gva::PositionedEffectsStep, {});
    // The jump replaces the rest of the routine: no periodic effect after it.
    EXPECT_EQ(acts(), Vas{kElsewhere});
}

TEST_F(EffectsTest, OutsidePlayTheGroupsStartOrStopAndClearTheirWords) {
    // For each group, the calls expected outside play and the words set to zero. The corner group
    // starts its effects there, while the others halt theirs. Just the previous codes are cleared;
    // the latest codes keep their value.
    const struct {
        GuestVa routine;
        Vas calls;
        std::vector<GuestVa> cleared;
    } cases[] = {
        {gva::UpdateEffects41To48,
         {gva::StartCornerEffects41, gva::StartCornerEffects42, gva::StartCornerEffects43, gva::StartCornerEffects44},
         {kPrevA, kPrevB, kPrevC, kPrevD}},
        {gva::UpdateEffect80, {gva::HaltEffect80}, {kPrev80}},
        {gva::UpdateEffects32And33, {gva::HaltEffect32, gva::HaltEffect33}, {kPrev32, kPrev33}},
        {gva::UpdateEffects81To84, {gva::HaltEffects81To84}, {}},
        {gva::UpdateEffect35, {gva::HaltEffect35}, {}},
    };
    // 5 and 12 lie right outside 6 and 11, the lowest and highest states the next test uses as in
    // play.
    for (const int32_t state : {5, 12, 0, -1, 20}) {
        for (const auto& c : cases) {
            for (int frame = 0; frame < 2; ++frame) {  // on every such frame
                game_state = state;
                // Situation 1 would let the groups act in play, so the result here depends on the
                // game state alone.
                match_situation = 1;
                scribble();
                std::vector<uint32_t> want = effect_words();
                // Turns a guest address into an index of the word block; every other word must
                // keep its scribbled value.
                for (GuestVa w : c.cleared) want[(w - kEffectWords) / 4] = 0;
                log.clear();
                call_guest_v(c.routine, {});
                EXPECT_EQ(acts(), c.calls) << state << " " << std::hex << c.routine;
                EXPECT_EQ(effect_words(), want) << state << " " << std::hex << c.routine;
                EXPECT_TRUE(spheres.empty());
            }
        }
    }
}

TEST_F(EffectsTest, InPlayOnlySituationsOneToThreeAnd22Act) {
    const GuestVa routines[] = {gva::UpdateEffects41To48, gva::UpdateEffect80, gva::UpdateEffects32And33,
                                gva::UpdateEffects81To84, gva::UpdateEffect35};
    for (const int32_t state : {6, 8, 11}) {
        // Includes the neighbours of the accepted values, 0, 4, 21 and 23, besides -1 and some far
        // ones.
        for (const int32_t situation : {0, -1, 4, 12, 21, 23, 40, 1, 2, 3, 22}) {
            const bool on = situation == 1 || situation == 2 || situation == 3 || situation == 22;
            for (GuestVa r : routines) {
                game_state = state;
                match_situation = static_cast<uint32_t>(situation);
                scribble();
                const std::vector<uint32_t> before = effect_words();
                spheres.clear();
                log.clear();
                call_guest_v(r, {});
                // Gate getters first, game state then situation, once each.
                const Vas order = log.order();
                ASSERT_GE(order.size(), 2u);
                EXPECT_EQ(order[0], gva::GetGameState);
                EXPECT_EQ(order[1], gva::GetMatchSituation);
                EXPECT_EQ(log.count(gva::GetGameState), 1u);
                EXPECT_EQ(log.count(gva::GetMatchSituation), 1u);
                if (!on) {
                    // A refused situation ends the routine after the two getters and leaves the
                    // words alone, unlike a frame outside play, which calls the group's routines
                    // and clears the previous codes.
                    EXPECT_EQ(order.size(), 2u) << state << " " << situation << " " << std::hex << r;
                    EXPECT_EQ(effect_words(), before) << situation;
                } else if (r == gva::UpdateEffects81To84) {
                    // This group and effect 35 are started on each such frame with no visibility
                    // check. The remaining three test their points first.
                    EXPECT_EQ(acts(), Vas{gva::StartEffects81To84});
                } else if (r == gva::UpdateEffect35) {
                    EXPECT_EQ(acts(), Vas{gva::StartEffect35});
                } else {
                    EXPECT_FALSE(spheres.empty()) << situation;
                }
            }
        }
    }
}

TEST_F(EffectsTest, VisibilityTransitionsOfTheFixedEffect) {
    match_situation = 2;
    // Codes 1 and 2 count as in view and any other code as out. A start needs a previous code of
    // exactly 0, and a halt needs 1 or 2 before and neither now. That is why 3 followed by 1 does
    // nothing.
    const struct {
        uint32_t prev, code;
        Vas calls;
    } cases[] = {{0, 1, {gva::StartEffect80}}, {0, 2, {gva::StartEffect80}}, {1, 2, {}}, {2, 1, {}},
                 {2, 2, {}},  {1, 0, {gva::HaltEffect80}}, {2, 0, {gva::HaltEffect80}}, {2, 3, {gva::HaltEffect80}},
                 {0, 0, {}},  {0, 0xFFFFFFFF, {}}, {3, 1, {}}, {3, 0, {}}};
    for (const auto& c : cases) {
        store32(kPrev80, c.prev);
        code_of = [&](const Sphere&) { return c.code; };
        spheres.clear();
        log.clear();
        call_guest_v(gva::UpdateEffect80, {});
        EXPECT_EQ(acts(), c.calls) << c.prev << " " << c.code;
        // Both words take the new code even when nothing is called: after 3 then 0 the kept code
        // is 0, and a later 1 would start the effect.
        EXPECT_EQ(load32(kPrev80), c.code);
        EXPECT_EQ(load32(kLatest80), c.code);
        ASSERT_EQ(spheres.size(), 1u);
        EXPECT_EQ(spheres[0].view, camera);
        EXPECT_EQ(spheres[0].x, 3950.0f);
        EXPECT_EQ(spheres[0].y, 210.0f);
        EXPECT_EQ(spheres[0].z, -900.0f);
        EXPECT_EQ(spheres[0].radius, 1000.0f);
    }
}

TEST_F(EffectsTest, TheCornerPointsAreHandledOneAfterAnotherInTheOrderAToD) {
    match_situation = 22;
    // A comes into view, B leaves it, C stays in view, D stays out.
    store32(kPrevA, 0);
    store32(kPrevB, 2);
    store32(kPrevC, 1);
    store32(kPrevD, 0);
    // The sign of x and z tells the corners apart: A (+x, +z) answers 2, C (+x, -z) answers 1, and
    // B and D on the negative side answer 0.
    code_of = [](const Sphere& s) { return s.x > 0 ? (s.z > 0 ? 2u : 1u) : 0u; };
    call_guest_v(gva::UpdateEffects41To48, {});
    EXPECT_EQ(acts(), (Vas{gva::StartCornerEffects41, gva::HaltCornerEffects42}));
    // The camera is fetched anew for each point, and a point's start or halt comes before the next
    // point is tested.
    EXPECT_EQ(log.order(), (Vas{gva::GetGameState, gva::GetMatchSituation, gva::GetCurrentCamera,
                                gva::EngViewTestSphere, gva::StartCornerEffects41, gva::GetCurrentCamera,
                                gva::EngViewTestSphere, gva::HaltCornerEffects42, gva::GetCurrentCamera,
                                gva::EngViewTestSphere, gva::GetCurrentCamera, gva::EngViewTestSphere}));
    ASSERT_EQ(spheres.size(), 4u);
    const float want[4][3] = {{5760, 1000, 4104}, {-5760, 1000, 4104}, {5760, 1000, -4104}, {-5760, 1000, -4104}};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(spheres[k].x, want[k][0]);
        EXPECT_EQ(spheres[k].y, want[k][1]);
        EXPECT_EQ(spheres[k].z, want[k][2]);
        EXPECT_EQ(spheres[k].radius, 600.0f);
    }
    // The block runs from D back to A with a previous and a latest word for each: D 0, C 1, B 0, A
    // 2. The five words behind them stay zero.
    EXPECT_EQ(effect_words(), (std::vector<uint32_t>{0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(load32(kLatestA), 2u);
}

TEST_F(EffectsTest, ThePlacedPairKeepsItsLatestCodesInTheFrame) {
    match_situation = 3;
    store32(kPrev32, 0);
    store32(kPrev33, 1);
    // The point at negative x comes into view and the one at positive x leaves it, so effect 32 is
    // started and effect 33 halted.
    code_of = [](const Sphere& s) { return s.x < 0 ? 1u : 0u; };
    call_guest_v(gva::UpdateEffects32And33, {});
    EXPECT_EQ(acts(), (Vas{gva::StartEffect32Placed, gva::HaltEffect33}));
    ASSERT_EQ(spheres.size(), 2u);
    EXPECT_EQ(spheres[0].x, -3200.0f);
    EXPECT_EQ(spheres[1].x, 3200.0f);
    for (const Sphere& s : spheres) {
        EXPECT_EQ(s.y, 500.0f);
        EXPECT_EQ(s.z, 0.0f);
        EXPECT_EQ(s.radius, 4800.0f);
    }
    // One word of the thirteen ends up non-zero, the previous code of 32. The one for 33 drops
    // from 1 to 0, and no latest code is written to the block.
    std::vector<uint32_t> want(13, 0);
    want[(kPrev32 - kEffectWords) / 4] = 1;
    EXPECT_EQ(effect_words(), want);
}

// Without a title camera there is no view to test the points against: nothing is tested,
// started, stopped or changed.
TEST_F(EffectsTest, WithoutATitleCameraTheTrackedPointsAreLeftAlone) {
    camera = 0;
    match_situation = 1;
    for (GuestVa r : {gva::UpdateEffects41To48, gva::UpdateEffect80, gva::UpdateEffects32And33}) {
        scribble();
        // A previous code of 2 would lead to a halt if a missing camera were treated as out of
        // view.
        store32(kPrev80, 2);
        const std::vector<uint32_t> before = effect_words();
        log.clear();
        call_guest_v(r, {});
        EXPECT_TRUE(spheres.empty());
        EXPECT_TRUE(acts().empty()) << std::hex << r;
        EXPECT_EQ(effect_words(), before);
    }
}

TEST_F(EffectsTest, TheStopOfAllKeepsTheWordsSoAPointInViewIsNotRestarted) {
    // The stop must leave the whole block as it is, so each word gets a value that would show a
    // change.
    scribble();
    store32(kPrev80, 2);
    const std::vector<uint32_t> before = effect_words();
    // The empty stub is faked so that the call to it is logged and its place at the head of the
    // order can be checked.
    log.fake(gva::EmptyStub);
    call_guest_v(gva::StopPositionedEffects, {});
    EXPECT_EQ(log.order(), (Vas{gva::EmptyStub, gva::HaltCornerEffects41, gva::HaltCornerEffects42,
                                gva::HaltCornerEffects43, gva::HaltCornerEffects44, gva::HaltEffect80,
                                gva::HaltEffects81To84, gva::HaltEffect35, gva::HaltEffect32, gva::HaltEffect33}));
    EXPECT_EQ(effect_words(), before);
    // Still in view: not started again; out and back in: started.
    match_situation = 1;
    // With 2 kept from before the stop, code 2 is no change and calls nothing; 0 halts the effect
    // again, although the stop has already done so; 1 then counts as a new entry and starts it.
    const uint32_t codes[] = {2, 0, 1};
    const Vas want[] = {{}, {gva::HaltEffect80}, {gva::StartEffect80}};
    for (uint32_t n = 0; n < 3; ++n) {
        code_of = [&](const Sphere&) { return codes[n]; };
        log.clear();
        call_guest_v(gva::UpdateEffect80, {});
        EXPECT_EQ(acts(), want[n]) << n;
    }
}

TEST_F(EffectsTest, ThePeriodicEffectStartsOnTheSixtiethCall) {
    struct Case {
        float ball_x, ball_z;
        uint32_t rand;
        float want_x, want_z;
    };
    const float z0 = -324.0f;
    // The sign of the ball's x and z chooses the side, and zero counts as positive. The random
    // number modulo 5 picks one of five steps from -324 in z, and for a negative ball z the
    // finished sum is negated, not the step alone.
    const Case cases[] = {
        {1.0f, 1.0f, 7, 1800.0f, z0 + kEffectZStepValue * 2},                   // 7 mod 5 = 2
        {-1.0f, 1.0f, 0, -1800.0f, z0},                                         // x below the threshold
        {0.0f, 0.0f, 32767, 1800.0f, z0 + kEffectZStepValue * 2},               // equal keeps both
        {1.0f, -0.5f, 4, 1800.0f, -(z0 + kEffectZStepValue * 4)},               // z offset, then z turned
        {-3.0f, -3.0f, 13, -1800.0f, -(z0 + kEffectZStepValue * 3)},
    };
    for (const Case& c : cases) {
        storef32(kBall + 0, c.ball_x);
        storef32(kBall + 8, c.ball_z);
        rand_answers = {c.rand};
        rand_calls = 0;
        store32(kEffectCounter, 0);
        // The first 59 calls do nothing but count. The sixtieth draws one random number, starts
        // the effect and sets the counter back to zero.
        for (uint32_t n = 1; n < 60; ++n) {
            call_guest_v(gva::UpdatePeriodicEffect, {});
            ASSERT_EQ(load32(kEffectCounter), n);
        }
        EXPECT_EQ(rand_calls, 0u);
        log.clear();
        call_guest_v(gva::UpdatePeriodicEffect, {});
        EXPECT_EQ(rand_calls, 1u);
        EXPECT_EQ(load32(kEffectCounter), 0u);
        const auto starts = log.calls_of(gva::StartEffect27At);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(from_bits(starts[0].arg[0]), c.want_x) << c.rand;
        EXPECT_EQ(from_bits(starts[0].arg[1]), 50.0f);
        EXPECT_EQ(from_bits(starts[0].arg[2]), c.want_z) << c.rand;
    }
    // Entry 1 of the table decides the effect.
    const GuestVa starts[5] = {gva::StartEffect27At, gva::StartEffect28At, gva::StartEffect26At, gva::StartEffect25At,
                               gva::StartEffect29At};
    for (uint32_t k = 0; k < 5; ++k) {
        // Puts each known case address into the same slot in turn, so the effect started must
        // change with the table while the ball and the counter path stay the same.
        store32(kPeriodicCases + 4, kPeriodicCaseVas[k]);
        // At 59 the next call is the sixtieth, which saves running the whole count for each case.
        store32(kEffectCounter, 59);
        log.clear();
        call_guest_v(gva::UpdatePeriodicEffect, {});
        EXPECT_EQ(acts(), (Vas{gva::GetBallState, gva::CrtRand, starts[k]})) << k;
    }
}

TEST_F(EffectsTest, ThePeriodicCounterCarriesOverBetweenStretches) {
    // Id 8 lies below the range of the branch table, so the step can do nothing but the periodic
    // effect.
    setup_id = 8;
    auto frames = [&](uint32_t situation, uint32_t n) {
        match_situation = situation;
        for (uint32_t i = 0; i < n; ++i) call_guest_v(gva::PositionedEffectsStep, {});
    };
    // 30 frames count in situation 19, the 100 in situation 5 do not, and 29 more in situation 23
    // bring the shared counter to 59. The next single frame is the sixtieth and starts the effect.
    frames(19, 30);
    frames(5, 100);
    EXPECT_EQ(load32(kEffectCounter), 30u);
    frames(23, 29);
    EXPECT_EQ(log.count(gva::StartEffect27At), 0u);
    frames(23, 1);
    EXPECT_EQ(log.count(gva::StartEffect27At), 1u);
    EXPECT_EQ(load32(kEffectCounter), 0u);
}
}  // namespace
