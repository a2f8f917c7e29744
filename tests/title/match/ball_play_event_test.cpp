// Event 161, the ball played away: the entry and the override of match situation 3, the dispatch
// through the title's kind bytes and branch labels (written here, permuted once), the common end,
// and the four branches: the marked receiver, the upfield kick, the planned pass with its three
// plans and the forward kick, and the pass to the receiver's part 0, with the offside marking.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/contacts/contacts_names.h"
#include "title/camera/camera_names.h"
#include "title/camera/shots/shots_names.h"
#include "title/match/events/events_names.h"

// Fires event 161 at a passer whose callees are faked and checks which branch the kind reaches and
// what it does to the ball, the players and the match state. SetUp installs the fakes and reset
// lays out a standing scene, which a test then alters before play runs the event. The fakes write
// known points and frame counts, so expected numbers can be worked out from reset's values. The
// loops reset for each row, because one play can change slots, phase and flags.
GUEST_EXTERN(GetFlowOptionB, 0x0E9D36)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

// The four branch labels take 16 bytes and the kind bytes follow directly. The byte at kind - 3 is
// the index of the label to jump to.
constexpr GuestVa kKindBytes = 0x08C9CA, kBranchLabels = 0x08C9BA;
constexpr GuestVa kA = 0x08C171, kB = 0x08C2EF, kC = 0x08C3E6, kD = 0x08C891;
constexpr uint32_t kPasser = 2, kReceiver = 7, kSlot4 = 8, kPart = 19;
// The three flags that steer the event. A play that reaches the common end clears them and leaves
// the passer's other flags alone.
constexpr uint32_t kBits = 128 | 1024 | 2048;
constexpr float kAngle = 0.375f, kMinusHalfPi = -1.57079637f;
// The kinds of the test's table: 4 and 5 take D (so the override's kinds show in the action),
// 6 A, 7 B, 8 C, the rest spread over the four.
const std::vector<uint8_t> kKindIndex = {3, 3, 3, 0, 1, 2, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1};

// The order must match the indices in kKindIndex and the order in which reset writes the labels,
// because a table byte is cast straight to a Branch.
enum Branch { kBranchA, kBranchB, kBranchC, kBranchD };

class BallPlayTest : public StrikeEventTest {
protected:
    void SetUp() override {
        StrikeEventTest::SetUp();
        calls.fake(gva::PlayerBallContact, 3, [this](const GuestCall&) { return contact; });
        calls.fake(gva::HandOverControl, 3);
        // The phase and slot 0 are copied at the moment of the action, which shows whether the
        // ball was released before it (phase 5, slot 0 at -1) or after it. The signed cast makes
        // an empty slot read as -1.
        calls.fake(gva::ApplyBallAction, 3, [this](const GuestCall&) {
            at_action.push_back({target()[0], target()[1], target()[2], float(load32(kMatchPhase)), float(int32_t(slot(0)))});
            return 0u;
        });
        record({{gva::PlayStrikeSound, 1}, {gva::CuePlayerActionC, 1}, {gva::PickState24to27, 1},
                {gva::DecidePlayerState, 1}, {gva::SetCameraShotDelay, 1}, {gva::SetPendingCameraShot, 1},
                {gva::SetPlayerState, 5}});
        calls.fake(gva::PlayerBeyondDefence, 1, [this](const GuestCall&) { return beyond; });
        calls.fake(gva::GetFlowOptionB, 0, [this](const GuestCall&) { return option; });
        calls.fake(gva::PlayerMovingForward, 1, [this](const GuestCall&) { return moving_forward; });
        calls.fake(gva::MeetPointOutOfBounds, 2, [this](const GuestCall&) { return meet_out; });
        // 0.75, twice what Vec3AngleXZ answers, so a heading shows which of the two routines it
        // came from.
        calls.fake_f(gva::GoalwardDirection, 2, double(kAngle) * 2);
        calls.fake(gva::NearestSidePlayerToBallVec6, 1, [this](const GuestCall&) { return nearest; });
        calls.fake(gva::PeriodSwapsEnds, 0, [this](const GuestCall&) { return swaps; });
        // The height 55 and the fourth value 9 are there to be noticed: branch D must replace the
        // height with 4 before the action.
        calls.fake(gva::GetModelPartPos, 3, [](const GuestCall& c) {
            put_vec(c.word(2), -70.0f, 55.0f, 33.0f, 9.0f);
            return 0u;
        });
        calls.fake_f(gva::Vec3AngleXZ, 1, [this](const GuestCall& c) {
            angle_of.push_back({f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)});
            return double(kAngle);
        });
        // Stands for the three planning routines alike: the contact point goes to the out pointer
        // and the frame count into the record passed as the second argument.
        const auto plan = [this](const GuestCall& c, unsigned out) {
            put_vec(c.word(out), 300.0f, 20.0f, -40.0f, 1.0f);
            store32(c.word(1) + kPlanFrames, plan_frames);
            return 0u;
        };
        calls.fake(gva::SetUpAnimatedAction, 3, [plan](const GuestCall& c) { return plan(c, 2); });
        calls.fake(gva::SetUpAnimatedActionToward, 4, [plan](const GuestCall& c) { return plan(c, 2); });
        calls.fake(gva::SetUpAnimatedActionTowardB, 3, [plan](const GuestCall& c) { return plan(c, 2); });
        // The frame value goes out through the sixth argument and the prediction is the return
        // value, so the tests can vary the two separately.
        calls.fake_f(gva::PredictBallInterception, 7, [this](const GuestCall& c) {
            put_vec(c.word(4), 500.0f, 0.0f, 60.0f, 1.0f);
            guest_store<float>(c.word(5), frame_value);
            return prediction;
        });
        random.install(calls);
        reset();
    }
    // Puts back the whole scene, including the labels that one test permutes and the members the
    // fakes answer with. Changes to the scene must come after this call or they are lost.
    void reset() {
        lay_out();
        write_jump_labels(kBranchLabels, {kA, kB, kC, kD});
        write_jump_bytes(kKindBytes, kKindIndex);
        contact = 1, beyond = 0, option = 0, nearest = player(kSlot4), swaps = 0, frame_value = 6.3f;
        prediction = 20.0, plan_frames = 9, moving_forward = 1, meet_out = 0;
        random.script.clear();
        random.bounds.clear();
        random.fallback = nullptr;
        at_action.clear();
        angle_of.clear();
        set_position(passer(), -100.0f, 0.0f, 10.0f);
        set_position(receiver(), 200.0f, 3.0f, -20.0f);
        // The passer looks along -z from z = 10, so a kick 240 ahead lands at z = -230.
        put_vec(passer() + kDirH, 0.0f, 0.0f, -1.0f);
        set_slot(0, kPasser);
        set_slot(3, kReceiver);
        set_slot(4, kSlot4);
        store32(kMatchPhase, 4);
        store32(kPrevMatchPhase, 3);
        // The flight time the waits are counted from: a plan of 9 frames leaves 25 - 9 = 16.
        guest_store<float>(kBallState + 0xC8, 25.0f);
        // A marker: a branch that does no offside marking must leave 0x1234 here.
        store32(kBallState + 0x130, 0x1234);
        // Branch D plans nothing and counts with this value instead: 25 - 4 = 21.
        store32(receiver() + kPlanFrames, 4);
        guest_store<float>(receiver() + kAltHeading, 1.25f);
    }
    static GuestVa passer() { return player(kPasser); }
    static GuestVa receiver() { return player(kReceiver); }
    // The kind is the third argument; the part is the second and is passed on to the contact test
    // and the action.
    uint32_t play(uint32_t kind, GuestVa who = passer()) { return fire(gva::OnAnimEvent161, who, {0xAAAA, kPart, kind}); }
    uint32_t action_kind(unsigned n = 0) const { return calls.of(gva::ApplyBallAction).at(n).word(1); }
    std::vector<uint32_t> cue_args(GuestVa va) const {
        std::vector<uint32_t> out;
        for (const GuestCall& c : calls.of(va)) out.push_back(c.word(0));
        return out;
    }
    // Which branch ran, from the calls only it makes.
    Branch branch() const {
        // Three branches each make a call of their own, and C is what remains. A play that
        // returned early would read as C too, so tests where that can happen look at the action as
        // well.
        if (calls.count(gva::SetUpAnimatedActionTowardB)) return kBranchA;
        if (calls.count(gva::NearestSidePlayerToBallVec6)) return kBranchB;
        if (calls.count(gva::GetModelPartPos)) return kBranchD;
        return kBranchC;
    }

    uint32_t contact, beyond, option, swaps, plan_frames, moving_forward, meet_out;
    GuestVa nearest;
    float frame_value;
    double prediction;
    ScriptedRandom random;
    std::vector<std::array<float, 5>> at_action;  // target x, y, z, the phase and slot 0 at each action
    std::vector<std::array<float, 3>> angle_of;
};

// ---------------------------------------------------------------------------------------------
// Entry, override, dispatch, common end.

TEST_F(BallPlayTest, KindsOutsideTheTableTakeBranchCAndTheTableChoosesTheRest) {
    // 0, 1 and 2 lie below the first table kind 3, and 19 is one past the last, 18. The large
    // values must not be used as an index either. The action still gets the kind unchanged.
    for (const uint32_t kind : {0u, 1u, 2u, 19u, 0xFFFFFFFFu, 100u}) {
        reset();
        random.queue({3});
        store32(passer() + kFlags2, kBits);
        EXPECT_EQ(play(kind), 0u) << kind;
        EXPECT_EQ(branch(), kBranchC) << kind;
        EXPECT_EQ(action_kind(), kind);
        EXPECT_EQ(load32(passer() + kFlags2), 0u) << kind;
    }
    // Each kind 3..18 where the bytes send it, also with the labels permuted.
    for (const bool permuted : {false, true}) {
        // With the labels permuted the same bytes must lead elsewhere: kind 6 has index 0 and goes
        // to D instead of A, kind 8 has index 2 and goes to A instead of C. This shows that the
        // routine reads the labels from memory.
        for (uint32_t kind = 3; kind <= 18; ++kind) {
            reset();
            // A fallback rather than a queue, since the number of draws depends on the branch a
            // kind reaches.
            random.fallback = [](uint32_t) { return 0u; };
            Branch want = static_cast<Branch>(kKindIndex[kind - 3]);
            if (permuted) {
                write_jump_labels(kBranchLabels, {kD, kC, kA, kB});
                const Branch perm[4] = {kBranchD, kBranchC, kBranchA, kBranchB};
                want = perm[kKindIndex[kind - 3]];
            }
            // Bit 0x10 is not one of the three, so it must be the one bit left after the common
            // end.
            store32(passer() + kFlags2, kBits | 0x10);
            EXPECT_EQ(play(kind), 0u);
            EXPECT_EQ(branch(), want) << kind << " permuted " << permuted;
            EXPECT_EQ(load32(passer() + kFlags2), 0x10u) << kind;
        }
    }
}

struct OverrideCase {
    const char* name;
    uint32_t bits;
    uint32_t contact;
    bool returns_early;
    uint32_t kind;  // the kind the action is played with
};

// The flags count here only while the match situation is 3. Any of them requires a contact first,
// and without it the event ends before the common end. With contact, 1024 wins over 2048 and gives
// kind 5, and 128 gives kind 4.
TEST_F(BallPlayTest, SituationThreeOverridesTheKindByTheFlags) {
    const OverrideCase cases[] = {
        {"no bit: no contact test, the event's kind", 0, 0, false, 8},
        {"1024 without contact", 1024, 0, true, 0},
        {"128 without contact", 128, 0, true, 0},
        {"2048 without contact", 2048, 0, true, 0},
        {"1024 and 2048", 1024 | 2048, 1, false, 5},
        {"128", 128, 1, false, 4},
    };
    for (const OverrideCase& c : cases) {
        reset();
        store32(kMatchSituation, 3);
        store32(passer() + kFlags2, c.bits);
        contact = c.contact;
        random.fallback = [](uint32_t) { return 0u; };
        // Kind 6 would lead to branch A with its hand-over, so a lost override shows up in both
        // the action's kind and the calls made.
        const uint32_t kind = c.bits == 0 ? 8 : 6;  // 8 takes C, 6 would take A
        EXPECT_EQ(play(kind), 0u) << c.name;
        EXPECT_EQ(calls.count(gva::PlayerBallContact), c.bits ? 1u : 0u) << c.name;
        if (c.bits) {
            EXPECT_EQ(calls.of(gva::PlayerBallContact)[0].words, (std::vector<uint32_t>{passer(), kPart, fw(20.0f)}))
                << c.name;
        }
        if (c.returns_early) {
            // The early return skips the common end, so the flags, the receiver and the phase stay
            // as they were.
            EXPECT_EQ(load32(passer() + kFlags2), c.bits) << c.name;
            EXPECT_EQ(calls.count(gva::ApplyBallAction), 0u) << c.name;
            EXPECT_EQ(slot(3), kReceiver) << c.name;
            EXPECT_EQ(load32(kMatchPhase), 4u) << c.name;
        } else {
            EXPECT_EQ(action_kind(), c.kind) << c.name;
            EXPECT_EQ(load32(passer() + kFlags2), 0u) << c.name;
            if (c.bits) {  // kinds 5 and 4 take D here: no slot-4 hand-over
                EXPECT_EQ(calls.count(gva::HandOverControl), 0u) << c.name;
                EXPECT_EQ(slot(3), kReceiver) << c.name;
            }
        }
    }
}

// The two counts record how far the chain of tests got, since a test that already decides for
// re-aiming stops the later ones.
struct ReaimCase {
    const char* name;
    bool no_mark;
    uint32_t moving_forward, meet_out;
    bool reaims;
    unsigned forward_tests, meet_tests;
};

// Bit 2048: the slot-4 player becomes the receiver of kind 3 (here branch D) and is re-aimed when
// it has no mark, or does not move forward, or the meeting test says 1, tested in that order.
TEST_F(BallPlayTest, SituationThreeBit2048HandsOverToTheSlot4Player) {
    reset();
    store32(kMatchSituation, 3);
    store32(passer() + kFlags2, 2048);
    // With slot 4 empty there is nobody to hand over to: the event returns with flag 2048 still
    // set.
    set_slot(4, kNoPlayer);
    EXPECT_EQ(play(9), 0u);
    EXPECT_EQ(load32(passer() + kFlags2), 2048u);
    EXPECT_EQ(calls.count(gva::ApplyBallAction) + calls.count(gva::HandOverControl), 0u);

    const ReaimCase cases[] = {
        {"no mark", true, 1, 0, true, 0, 0},
        {"not moving forward", false, 0, 0, true, 1, 0},
        {"the meeting test", false, 1, 1, true, 1, 1},
        {"none", false, 1, 0, false, 1, 1},
    };
    for (const ReaimCase& c : cases) {
        reset();
        store32(kMatchSituation, 3);
        store32(passer() + kFlags2, 2048);
        const GuestVa r = player(kSlot4);
        // The mark is the receiver's move heading. A value of 0.5 counts as a mark and must
        // survive when no re-aiming happens.
        store32(r + kMoveHeading, c.no_mark ? kNoAngleBits : fw(0.5f));
        moving_forward = c.moving_forward, meet_out = c.meet_out;
        EXPECT_EQ(play(9), 0u) << c.name;
        EXPECT_EQ(slot(3), kSlot4) << c.name;
        EXPECT_EQ(calls.count(gva::PlayerMovingForward), c.forward_tests) << c.name;
        EXPECT_EQ(calls.count(gva::MeetPointOutOfBounds), c.meet_tests) << c.name;
        if (c.meet_tests) {
            EXPECT_EQ(calls.of(gva::MeetPointOutOfBounds)[0].words, (std::vector<uint32_t>{passer(), r})) << c.name;
        }
        EXPECT_EQ(calls.count(gva::DecidePlayerState), c.reaims ? 1u : 0u) << c.name;
        // Re-aiming writes the goalward direction, 0.75; otherwise the 0.5 set above is still
        // there.
        EXPECT_EQ(f(r + kMoveHeading), c.reaims ? 2 * kAngle : (c.no_mark ? f32_from_bits(kNoAngleBits) : 0.5f)) << c.name;
        if (c.reaims) {
            EXPECT_EQ(calls.of(gva::GoalwardDirection)[0].word(0), r) << c.name;
            // The new heading is found before the player's state is decided, and both happen
            // before control changes hands.
            EXPECT_EQ(order_of({gva::GoalwardDirection, gva::DecidePlayerState, gva::HandOverControl}),
                      (std::vector<GuestVa>{gva::GoalwardDirection, gva::DecidePlayerState, gva::HandOverControl}))
                << c.name;
        }
        EXPECT_EQ(calls.of(gva::HandOverControl)[0].words, (std::vector<uint32_t>{passer(), r, 1})) << c.name;
        EXPECT_EQ(action_kind(), 3u) << c.name;
        // The event's own kind 9 has index 6 - 0 in the table and would take A, so reaching D
        // proves that the dispatch uses the overriding kind 3.
        EXPECT_EQ(branch(), kBranchD) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Branch A (kind 6 here).

TEST_F(BallPlayTest, BranchAPassesToTheMarkedReceiver) {
    const GuestVa r = receiver();
    // Nonzero values in all four places, so that stopping the receiver is visible: the step
    // becomes zero with a fourth value of 1.
    put_vec(r + kStep, 1.0f, 2.0f, 3.0f, 4.0f);
    beyond = 1, option = 1;
    EXPECT_EQ(play(6), 0u);
    EXPECT_EQ(slot(3), kReceiver);
    EXPECT_EQ(words(r + kStep, 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
    EXPECT_EQ(load32(r + kMoveHeading), kNoAngleBits);
    EXPECT_EQ(load32(r + kMarkB), kNoAngleBits);
    // The heading is taken from the receiver's kAltHeading, which reset set to 1.25.
    EXPECT_EQ(f(r + kHeading), 1.25f);
    EXPECT_EQ(calls.of(gva::SetUpAnimatedActionTowardB)[0].words[0], passer());
    EXPECT_EQ(calls.of(gva::SetUpAnimatedActionTowardB)[0].words[1], r);
    // The target keeps the contact point's own height; the ball is released after the action.
    ASSERT_EQ(at_action.size(), 1u);
    EXPECT_EQ(at_action[0], (std::array<float, 5>{300.0f, 20.0f, -40.0f, 4.0f, float(kPasser)}));
    EXPECT_EQ(calls.of(gva::ApplyBallAction)[0].words, (std::vector<uint32_t>{passer(), 6, kPart}));
    EXPECT_EQ(load_s32(r + kPlanFrames), 16);  // 25 - 9
    EXPECT_EQ(order_of({gva::ApplyBallAction, gva::HandOverControl, gva::PlayStrikeSound, gva::CuePlayerActionC,
                        gva::PlayerBeyondDefence, gva::PickState24to27}),
              (std::vector<GuestVa>{gva::ApplyBallAction, gva::HandOverControl, gva::PlayStrikeSound,
                                    gva::CuePlayerActionC, gva::PlayerBeyondDefence, gva::PickState24to27}));
    EXPECT_EQ(calls.of(gva::HandOverControl)[0].words, (std::vector<uint32_t>{passer(), r, 1}));
    EXPECT_EQ(cue_args(gva::PlayStrikeSound), std::vector<uint32_t>{1});
    EXPECT_EQ(cue_args(gva::CuePlayerActionC), std::vector<uint32_t>{2});
    EXPECT_EQ(load32(kMatchPhase), 5u);
    EXPECT_EQ(slot(6), kPasser);
    EXPECT_EQ(slot(0), kNoPlayer);
    EXPECT_EQ(load32(kBallState + 0x128), 8u);
    // Beyond the defence with the option on: the word names the receiver, who then also gets a new
    // state through PickState24to27.
    EXPECT_EQ(load32(kBallState + 0x130), kReceiver);
    EXPECT_EQ(calls.of(gva::PickState24to27)[0].words, (std::vector<uint32_t>{r}));
}

TEST_F(BallPlayTest, BranchAWithBit1024TakesTheSlot4Player) {
    store32(passer() + kFlags2, 1024);
    set_slot(4, kNoPlayer);
    play(6);
    // Without a slot-4 player the branch plays cue 6 and does nothing more: no plan, no action,
    // and the phase stays 4.
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::CuePlayerActionC}));
    EXPECT_EQ(cue_args(gva::CuePlayerActionC), std::vector<uint32_t>{6});
    EXPECT_EQ(slot(3), kReceiver);
    EXPECT_EQ(load32(kMatchPhase), 4u);

    reset();
    store32(passer() + kFlags2, 1024);
    play(6);
    EXPECT_EQ(slot(3), kSlot4);
    // Cue 6 belongs to the choice of the slot-4 player and comes first; cue 2 follows with the
    // pass itself.
    EXPECT_EQ(cue_args(gva::CuePlayerActionC), (std::vector<uint32_t>{6, 2}));
    EXPECT_EQ(calls.of(gva::HandOverControl)[0].word(1), player(kSlot4));
    // Not offside: the option is not asked and +0x130 is -1.
    EXPECT_EQ(calls.count(gva::GetFlowOptionB), 0u);
    EXPECT_EQ(load32(kBallState + 0x130), kNoPlayer);
}

// ---------------------------------------------------------------------------------------------
// Branch B (kind 7 here).

struct UpfieldCase {
    uint32_t side, swaps;
    float x;
};

TEST_F(BallPlayTest, BranchBKicksUpfield) {
    // Side 0 kicks towards +x and side 1 towards -x, and swapped ends reverse both. Side 2 kicks
    // towards +x whether or not the ends are swapped.
    const UpfieldCase cases[] = {{0, 0, 1410.0f}, {1, 0, -1410.0f}, {0, 1, -1410.0f}, {1, 1, 1410.0f}, {2, 0, 1410.0f},
                                 {2, 1, 1410.0f}};
    for (const UpfieldCase& c : cases) {
        reset();
        store32(passer() + kSide, c.side);
        swaps = c.swaps;
        play(7);
        ASSERT_EQ(at_action.size(), 1u);
        EXPECT_EQ(at_action[0][0], c.x) << c.side << " " << c.swaps;
        EXPECT_EQ(at_action[0][1], 4.0f);
        EXPECT_EQ(at_action[0][2], 0.0f);
        // The target starts at 0x60, so 0x6C is its fourth value, set to 1.
        EXPECT_EQ(f(kBallState + 0x6C), 1.0f);
        EXPECT_EQ(at_action[0][3], 5.0f);  // released before the action
        EXPECT_EQ(at_action[0][4], float(int32_t(kNoPlayer)));
    }
    // These checks see the last row's run, which is enough because they do not depend on the side
    // or the ends.
    EXPECT_EQ(calls.of(gva::NearestSidePlayerToBallVec6)[0].words, (std::vector<uint32_t>{passer()}));
    EXPECT_EQ(slot(3), kSlot4);
    EXPECT_EQ(calls.of(gva::HandOverControl)[0].words, (std::vector<uint32_t>{passer(), player(kSlot4), 1}));
    EXPECT_EQ(load32(kBallState + 0x128), 5u);
    EXPECT_EQ(cue_args(gva::PlayStrikeSound), std::vector<uint32_t>{1});
    EXPECT_EQ(cue_args(gva::CuePlayerActionC), std::vector<uint32_t>{5});
    EXPECT_EQ(cue_args(gva::SetCameraShotDelay), std::vector<uint32_t>{0});
    EXPECT_EQ(cue_args(gva::SetPendingCameraShot), std::vector<uint32_t>{gva::CameraShotWideTowardsGoal});
    EXPECT_EQ(order_of({gva::SetCameraShotDelay, gva::SetPendingCameraShot}),
              (std::vector<GuestVa>{gva::SetCameraShotDelay, gva::SetPendingCameraShot}));
    // No wait, no marks, no offside test.
    EXPECT_EQ(load32(receiver() + kPlanFrames), 4u);
    EXPECT_EQ(calls.count(gva::PlayerBeyondDefence), 0u);
    EXPECT_EQ(load32(kBallState + 0x130), 0x1234u);
}

TEST_F(BallPlayTest, BranchBWithoutReceiverOrAfterPhase8) {
    // A null answer means no receiver: the kick is still made, but slot 3 keeps its player and
    // control is not handed over.
    nearest = 0;
    // The previous phase, read again after the action, is 8: no camera shot.
    calls.fake(gva::ApplyBallAction, 3, [](const GuestCall&) {
        store32(kPrevMatchPhase, 8);
        return 0u;
    });
    play(7);
    EXPECT_EQ(slot(3), kReceiver);
    EXPECT_EQ(calls.count(gva::HandOverControl), 0u);
    EXPECT_EQ(calls.count(gva::ApplyBallAction), 1u);
    EXPECT_EQ(load32(kMatchPhase), 5u);
    EXPECT_EQ(calls.count(gva::SetCameraShotDelay) + calls.count(gva::SetPendingCameraShot), 0u);
}

// ---------------------------------------------------------------------------------------------
// Branch D (kind 4 here).

TEST_F(BallPlayTest, BranchDPassesToTheReceiversPartZero) {
    beyond = 1, option = 0;
    store32(receiver() + kHandOver, 0);
    play(4);
    // The part's place is written straight into the ball's target at 0x60, and the height is
    // corrected there afterwards.
    EXPECT_EQ(calls.of(gva::GetModelPartPos)[0].words, (std::vector<uint32_t>{receiver(), 0, kBallState + 0x60}));
    ASSERT_EQ(at_action.size(), 1u);
    EXPECT_EQ(at_action[0], (std::array<float, 5>{-70.0f, 4.0f, 33.0f, 5.0f, float(int32_t(kNoPlayer))}));
    EXPECT_EQ(load_s32(receiver() + kPlanFrames), 21);  // 25 - the 4 it held
    EXPECT_EQ(slot(3), kReceiver);
    EXPECT_EQ(calls.count(gva::HandOverControl), 0u);
    EXPECT_EQ(load32(kBallState + 0x128), 13u);
    EXPECT_EQ(cue_args(gva::PlayStrikeSound), std::vector<uint32_t>{1});
    EXPECT_EQ(cue_args(gva::CuePlayerActionC), std::vector<uint32_t>{3});
    // Beyond the defence with the option off: -1.
    EXPECT_EQ(calls.count(gva::GetFlowOptionB), 1u);
    EXPECT_EQ(load32(kBallState + 0x130), kNoPlayer);
    EXPECT_EQ(calls.count(gva::PickState24to27), 0u);

    reset();
    // Without a receiver the branch makes no call at all and leaves the phase at 4.
    set_slot(3, kNoPlayer);
    play(4);
    EXPECT_TRUE(calls.calls().empty());
    EXPECT_EQ(load32(kMatchPhase), 4u);
}

// ---------------------------------------------------------------------------------------------
// Branch C (kind 8 here).

struct KickCase {
    uint32_t phase, prev;
    bool kicks;
};

TEST_F(BallPlayTest, BranchCWithoutReceiverKicksForwardOnlyInPhases13And14) {
    // Phase 13 allows the kick as the current or the previous phase, but 14 only as the current
    // one: phase 12 after 14 does not kick.
    const KickCase cases[] = {{13, 3, true}, {14, 3, true}, {4, 13, true}, {12, 14, false}, {4, 3, false}};
    for (const KickCase& c : cases) {
        reset();
        set_slot(3, kNoPlayer);
        store32(kMatchPhase, c.phase);
        store32(kPrevMatchPhase, c.prev);
        play(8);
        if (c.kicks) {
            ASSERT_EQ(at_action.size(), 1u) << c.phase;
            // x is the passer's own, the height is 4 and z is 10 - 240 = -230. The old phase and
            // the passer in slot 0 show that the ball is released after this kick, unlike in the
            // passes of this branch.
            EXPECT_EQ(at_action[0], (std::array<float, 5>{-100.0f, 4.0f, -230.0f, float(c.phase), float(kPasser)}));
            // The forward kick is played as kind 17, not as the event's kind 8.
            EXPECT_EQ(action_kind(), 17u);
            EXPECT_EQ(load32(kMatchPhase), 5u);
            EXPECT_EQ(slot(0), kNoPlayer);
            EXPECT_EQ(load32(kBallState + 0x128), 5u);
        } else {
            EXPECT_EQ(calls.count(gva::ApplyBallAction), 0u) << c.phase;
            EXPECT_EQ(load32(kMatchPhase), c.phase);
        }
        EXPECT_EQ(calls.count(gva::PlayStrikeSound) + calls.count(gva::CuePlayerActionC), 0u);
    }
    // The slot-4 case plays its cue even without a receiver.
    reset();
    // Flag 128 asks for the slot-4 player. He is missing, so cue 6 sounds and the branch goes on
    // to the forward kick that phase 14 allows.
    store32(passer() + kFlags2, 128);
    set_slot(4, kNoPlayer);
    store32(kMatchPhase, 14);
    play(8);
    EXPECT_EQ(cue_args(gva::CuePlayerActionC), std::vector<uint32_t>{6});
    EXPECT_EQ(action_kind(), 17u);
}

TEST_F(BallPlayTest, BranchCFixedMoveForPasserBit8) {
    // Passer bit 8 leads to a fixed course with two actions and no random draw, so no draw is
    // queued here.
    store32(passer() + kFlags, 8);
    beyond = 1, option = 1;
    play(8);
    ASSERT_EQ(at_action.size(), 2u);
    // First to the receiver's place at the constant height, released; then to the move's point.
    EXPECT_EQ(at_action[0], (std::array<float, 5>{200.0f, 4.0f, -20.0f, 5.0f, float(int32_t(kNoPlayer))}));
    EXPECT_EQ(at_action[1], (std::array<float, 5>{300.0f, 4.0f, -40.0f, 5.0f, float(int32_t(kNoPlayer))}));
    const GuestCall plan = calls.of(gva::SetUpAnimatedActionToward)[0];
    EXPECT_EQ(plan.words[0], passer());
    EXPECT_EQ(plan.words[1], receiver());
    // The fourth argument is 1 for this fixed move; the turning receiver in BranchCTurnAndReceive
    // is planned with 0.
    EXPECT_EQ(plan.words[3], 1u);
    EXPECT_EQ(load_s32(receiver() + kPlanFrames), 16);
    EXPECT_EQ(load32(kBallState + 0x128), 5u);
    EXPECT_EQ(cue_args(gva::CuePlayerActionC), std::vector<uint32_t>{1});
    EXPECT_EQ(order_of({gva::ApplyBallAction, gva::PlayStrikeSound, gva::CuePlayerActionC, gva::SetUpAnimatedActionToward}),
              (std::vector<GuestVa>{gva::ApplyBallAction, gva::PlayStrikeSound, gva::CuePlayerActionC,
                                    gva::SetUpAnimatedActionToward, gva::ApplyBallAction}));
    // This path leaves out the offside test even though beyond and option are both set, so the
    // marker at 0x130 stays.
    EXPECT_EQ(calls.count(gva::PlayerBeyondDefence), 0u);
    EXPECT_EQ(load32(kBallState + 0x130), 0x1234u);
    EXPECT_EQ(calls.count(gva::RandomBelow), 0u);
    EXPECT_EQ(load32(receiver() + kMoveHeading), kNoAngleBits);
}

TEST_F(BallPlayTest, BranchCDelayedReceive) {
    random.queue({7});
    store32(receiver() + kWord584, 0);
    guest_store<float>(receiver() + kSpeed, 4.0f);
    play(8);
    EXPECT_EQ(random.bounds, std::vector<uint32_t>{10});
    const GuestCall p = calls.of(gva::PredictBallInterception)[0];
    EXPECT_EQ(p.words, (std::vector<uint32_t>{receiver(), fw(6.0f), fw(280.0f), fw(10.0f), receiver() + kTarget,
                                              receiver() + kTime464, fw(12.0f)}));
    // The rounded value is written back to the record, and the sum that follows uses 6, not 6.3.
    EXPECT_EQ(f(receiver() + kTime464), 6.0f);  // 6.3 rounded
    EXPECT_EQ(calls.count(gva::SetUpAnimatedAction), 1u);
    // 9 + 6 < 20: wait 20 - 9, facing from the reception point to the predicted point.
    EXPECT_EQ(load_s32(receiver() + kPlanFrames), 11);
    ASSERT_EQ(angle_of.size(), 1u);
    // The predicted point (500, 0, 60) less the reception point (300, 20, -40).
    EXPECT_EQ(angle_of[0], (std::array<float, 3>{200.0f, -20.0f, 100.0f}));
    EXPECT_EQ(f(receiver() + kMoveHeading), kAngle);
    EXPECT_EQ(words(receiver() + kVecF, 4), (std::vector<uint32_t>{fw(kMinusHalfPi), fw(kAngle), 0, fw(1.0f)}));
    EXPECT_EQ(calls.of(gva::HandOverControl)[0].words, (std::vector<uint32_t>{passer(), receiver(), 1}));
    EXPECT_EQ(load32(receiver() + kWord584), kNoPlayer);
    EXPECT_EQ(calls.count(gva::ApplyBallAction), 1u);
    EXPECT_EQ(calls.count(gva::SetPlayerState), 0u);
    EXPECT_EQ(calls.count(gva::PlayerBeyondDefence), 1u);
    EXPECT_EQ(load32(kBallState + 0x130), kNoPlayer);
}

struct TurnCase {
    const char* name;
    float frame_value;
    uint32_t receiver_flags;
    double prediction;
    bool plans;
};

TEST_F(BallPlayTest, BranchCTurnAndReceive) {
    // The rows fail the delayed receive in turn. 0.3 rounds to 0 and, like a negative or NaN value
    // or receiver bit 1024, stops it before the plan. In the last two the plan is made first: 9 +
    // 6 = 15 is not below 15, and a comparison with NaN is false.
    const TurnCase cases[] = {
        {"a frame value of zero", 0.3f, 0, 20.0, false},
        {"a negative frame value", -2.0f, 0, 20.0, false},
        {"a NaN frame value", NAN, 0, 20.0, false},
        {"receiver bit 1024", 6.3f, 1024, 20.0, false},
        {"count plus frame value equal to the prediction", 6.3f, 0, 15.0, true},
        {"a NaN prediction", 6.3f, 0, NAN, true},
    };
    for (const TurnCase& c : cases) {
        reset();
        random.queue({0});
        frame_value = c.frame_value, prediction = c.prediction;
        store32(receiver() + kFlags, c.receiver_flags);
        // The ball is placed away from the receiver at (200, 3, -20), so the vector he turns by is
        // (60, -2, 60).
        put_vec(kBallState, 260.0f, 1.0f, 40.0f);
        play(8);
        EXPECT_EQ(calls.count(gva::SetUpAnimatedAction), c.plans ? 1u : 0u) << c.name;
        ASSERT_EQ(angle_of.size(), 1u) << c.name;
        EXPECT_EQ(angle_of[0], (std::array<float, 3>{60.0f, -2.0f, 60.0f})) << c.name;  // the ball less the receiver
        EXPECT_EQ(f(receiver() + kHeading), kAngle) << c.name;
        EXPECT_EQ(calls.of(gva::SetPlayerState)[0].words, (std::vector<uint32_t>{receiver(), 168, 0, 0, 1})) << c.name;
        const GuestCall plan = calls.of(gva::SetUpAnimatedActionToward).at(0);
        EXPECT_EQ(plan.words[3], 0u) << c.name;
        ASSERT_EQ(at_action.size(), 2u) << c.name;
        EXPECT_EQ(at_action[1][0], 300.0f) << c.name;
        EXPECT_EQ(at_action[1][1], 4.0f) << c.name;
        // The second plan writes its 9 frames again, so the wait is 25 - 9 = 16 whether or not the
        // first plan was made.
        EXPECT_EQ(load_s32(receiver() + kPlanFrames), 16) << c.name;
        EXPECT_EQ(calls.count(gva::HandOverControl), 0u) << c.name;
        EXPECT_EQ(order_of({gva::SetPlayerState, gva::SetUpAnimatedActionToward, gva::ApplyBallAction}).back(),
                  gva::ApplyBallAction)
            << c.name;
    }
}

TEST_F(BallPlayTest, BranchCOffsideMarking) {
    // The option is asked only about a player beyond the defence, and marking needs both. The
    // first row has the option on but must not ask for it.
    for (const auto& [beyond_now, option_now] : {std::pair{0u, 1u}, std::pair{1u, 0u}, std::pair{1u, 1u}}) {
        reset();
        random.queue({0});
        beyond = beyond_now, option = option_now;
        play(8);
        EXPECT_EQ(calls.count(gva::GetFlowOptionB), beyond_now) << beyond_now << option_now;
        const bool offside = beyond_now && option_now;
        EXPECT_EQ(load32(kBallState + 0x130), offside ? kReceiver : kNoPlayer);
        EXPECT_EQ(calls.count(gva::PickState24to27), offside ? 1u : 0u);
    }
}

// Fired for the extra record, branch C makes neither an action nor a cue, though the flags that
// would call for the slot-4 player are set. The common end still runs and clears them.
TEST_F(BallPlayTest, BranchCForTheExtraRecordDoesNothing) {
    store32(kExtra + kFlags2, kBits);
    EXPECT_EQ(play(8, kExtra), 0u);
    EXPECT_EQ(calls.count(gva::ApplyBallAction) + calls.count(gva::CuePlayerActionC), 0u);
    EXPECT_EQ(load32(kExtra + kFlags2), 0u);
}
}  // namespace
