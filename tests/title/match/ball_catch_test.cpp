// The ball-catch mode handler: the entry copies and the early ends, the pad switch, the pad
// actions in their order with their stronger forms, the interception plan (its prediction, its
// tests, the countdown and the roll through the side setting's jump table, written here and
// permuted once), the plan's clock, the contacts as a table and the two takes in their orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/contacts/contacts_names.h"
#include "title/camera/camera_names.h"
#include "title/camera/shots/shots_names.h"
#include "title/match/events/events_names.h"
#include "title/setup/setup_names.h"

// These tests run the ball-catch handler on one guest player and judge it by the calls it makes
// and by the words it leaves in guest memory. The callees are replaced by fakes that read the
// fixture's members when they are called, so a test first resets, then sets those members and the
// guest words, and then calls the handler. Some fakes also write guest memory as part of the
// scenario: the ball mode, the flag word, the predicted point or the new plan. Later steps of the
// same call therefore work on those values. Most tests walk a table of cases and reset before
// each, and the take tests at the end extend the fixture with velocity accessors.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)
GUEST_EXTERN(IncFlowSideCount4, 0x0EA894)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

// Player indices kept distinct so that an argument shows whose record was used: the handler's own
// player, the mate who plans, and the player that control switches to. The last value is a plan
// state that the planning fake writes.
constexpr uint32_t kP = 3, kMate = 5, kSwitchTo = 9, kPlanned = 77;
// Bits of the player's flag word. The first blocks the pad switch and is set by a started special
// move, the second blocks the special move by held and pressed buttons, the third enables the part
// 0 contact outside phase 4, and the fourth adds an early contact test in phase 6.
constexpr uint32_t kTimed = 0x40000000, kNoSpecial = 0x80000000, kFlagged = 0x02000000, kEarly = 0x20000000;
// Guest address of the jump table indexed by the side setting. reset() writes the four labels in
// order, and the roll test writes them reversed.
constexpr GuestVa kBodies = 0x0D01B0;
constexpr GuestVa kBody[4] = {0x0CFC0C, 0x0CFC55, 0x0CFCB6, 0x0CFD14};
// The first value is what the faked angle call returns, exactly representable so that it can be
// compared bit for bit. The second is expected in the first word of the planner's vector.
constexpr float kPlanAngle = 0.375f, kMinusHalfPi = -1.57079637f;

class CatchTest : public BallCatchTest {
protected:
    // Installs the fakes once per test and ends with reset(), which gives the members and guest
    // words their starting values. Tests that change a fake's answer set a member instead of
    // registering the fake again, except where the fake has to act in the middle of a call.
    void SetUp() override {
        BallCatchTest::SetUp();
        // Turns a button code back into its role number 0..7, so that tests can name roles. An
        // unknown code gives 99, which no test puts in its sets, so such a button reads as not
        // pressed.
        const auto role_of = [](uint32_t code) {
            for (uint32_t n = 0; n < 8; ++n)
                if (catch_role_code(n) == code) return n;
            return 99u;
        };
        // The first button test answers from the pressed set and the second from the held set. A
        // role can be in one without the other, which is how the combinations are built.
        calls.fake(gva::PlayerButtonTestA, 2, [this, role_of](const GuestCall& c) { return pressed.count(role_of(c.word(1))) ? 1u : 0u; });
        calls.fake(gva::PlayerButtonTestB, 2, [this, role_of](const GuestCall& c) { return held.count(role_of(c.word(1))) ? 1u : 0u; });
        calls.fake(gva::PlayerBallContact, 3, [this](const GuestCall& c) { return contact(c.word(1), f32_from_bits(c.word(2))); });
        // Side 0 gives team 30 and side 1 gives 31, so the first argument of the team factor shows
        // which side was looked up.
        calls.fake(gva::GetSideTeamId, 1, [](const GuestCall& c) { return 30 + c.word(0); });
        // With no threshold set, the answer is the base argument plus 0.5: a base of 25 gives a
        // contact radius of 25.5. The half tells a radius that went through the factor from a
        // fixed one such as 20 or 25.
        calls.fake_f(gva::TeamStatFactor1, 3, [this](const GuestCall& c) {
            return std::isnan(threshold) ? double(f32_from_bits(c.word(1))) + 0.5 : threshold;
        });
        // Stores the kind as the ball mode, so a step that read the mode again after an action
        // would see the new value instead of the one read at entry.
        calls.fake(gva::ApplyBallAction, 3, [](const GuestCall& c) {
            store32(kBallMode, c.word(1));
            return 0u;
        });
        // Because the flag word is wiped here, a flag that has to survive a state change must be
        // set after this call. The special move test depends on that.
        calls.fake(gva::SetPlayerState, 5, [](const GuestCall& c) {
            store32(c.word(0) + kFlags, 0);  // a change of state clears the flag word
            return c.word(1);
        });
        calls.fake(gva::NearestPlayerToFocus, 1, player(kSwitchTo));
        calls.fake(gva::CountOpponentsWithin, 3, [this](const GuestCall&) { return opponents_near; });
        // The comparison includes equality, so a meter of exactly 50 pays a cost of 50 while 49
        // does not. The side argument is ignored.
        calls.fake(gva::SideMeterAtLeast, 2, [this](const GuestCall& c) { return meter >= f32_from_bits(c.word(1)) ? 1u : 0u; });
        // Subtracts 0.5 instead of wrapping, which makes the call visible in its result: a heading
        // of 1.75 comes back as 1.25.
        calls.fake_f(gva::WrapAngle, 1, [](const GuestCall& c) { return double(f32_from_bits(c.word(0))) - 0.5; });
        // Computes a real length, since the contact cases choose between a take and a deflection
        // by the ball's speed. A NaN component gives a NaN length, which two of the cases use.
        calls.fake_f(gva::Vec3Length, 1, [](const GuestCall& c) {
            const double x = f(c.word(0)), y = f(c.word(0) + 4), z = f(c.word(0) + 8);
            return std::sqrt(x * x + y * y + z * z);
        });
        calls.fake(gva::NearestSidePlayerToBallVec6, 1, [this](const GuestCall&) { return planner; });
        // Changes the planner's speed from the 4 laid out by the plan test to 8 during the call,
        // so a speed read too early would give a different prediction argument. With no planner
        // there is no record to write.
        calls.fake_f(gva::GetFrameRateScale, 0, [this](const GuestCall&) {
            if (planner != 0) guest_store<float>(planner + kSpeed, 8.0f);  // before the speed's product
            return 1.25;
        });
        // Fills both outputs, the meeting point and a time of 9, whatever value it returns. The
        // handler can therefore reject the prediction after the planner's record has already been
        // changed.
        calls.fake_f(gva::PredictBallInterception, 7, [this](const GuestCall& c) {
            put_vec(c.word(4), 400.0f, meet_height, -30.0f, 1.0f);
            guest_store<float>(c.word(5), 9.0f);
            return prediction;
        });
        // Writes 5 into the countdown, which the handler then replaces with the truncated
        // prediction less these frames: 12.9 becomes 12, and 12 - 5 = 7.
        calls.fake(gva::PlanSectorMove, 1, [](const GuestCall& c) {
            store32(c.word(0) + kPlanState, kPlanned);
            store32(c.word(0) + kPlanFrames, 5);
            return 0u;
        });
        calls.fake(gva::GetMatchSideWord20, 1, [this](const GuestCall&) { return setting; });
        calls.fake_f(gva::Vec3AngleXZ, 1, double(kPlanAngle));
        random.install(calls);
        // Callees of which the tests need just the calls and their arguments, each listed with its
        // number of argument words.
        record({{gva::DecideDefenderState, 1}, {gva::TransferPlayerControl, 3}, {gva::ReleaseSlot3And4Players, 0},
                {gva::ResetOpposingLastPlayerMove, 0}, {gva::PickMoveTowardBallVec5, 1}, {gva::PickState233to235, 1},
                {gva::PickState236or237, 1}, {gva::SetPlayerState242, 1}, {gva::PickState243or244, 1},
                {gva::PickState238to241, 1}, {gva::PickState230to232, 1}, {gva::AddSideMeter, 2},
                {gva::TakeControlFromNearestMate, 1}, {gva::SetModesByOwnerSide, 0}, {gva::ClearHandOverWords, 0},
                {gva::PlayPossessionChangeCues, 2}, {gva::PlayPossessionCues, 1}, {gva::IncFlowSideCount4, 1},
                {gva::SetCameraShotDelay, 1}, {gva::SetPendingCameraShot, 1}});
        reset();
    }
    // Returns guest memory and the fakes' answers to one known state. Looping tests call it before
    // each case and compare exact call counts, so they rely on the call log starting empty again
    // here. Case settings must come after it, or they are overwritten.
    void reset() {
        lay_out_catch();
        // Restores the table's natural order, which the roll test reverses for half of its cases.
        write_jump_labels(kBodies, {kBody[0], kBody[1], kBody[2], kBody[3]});
        pressed.clear(), held.clear();
        contact = [](uint32_t, float) { return 0u; };
        // NaN means the threshold follows the base argument. The prediction of 12.9 and the height
        // of 15 are values for which a plan is accepted, so a test that wants a plan has to add
        // just the press, the planner, the phase and the mode.
        threshold = NAN, meter = 0.0f, opponents_near = 0, planner = 0, prediction = 12.9, meet_height = 15.0f;
        setting = 0;
        random.script.clear(), random.bounds.clear();
        // A roll of 40 stays below the default threshold of 50.5 for the first setting, so the
        // countdown is not shortened unless a test scripts another roll.
        random.fallback = [](uint32_t) { return 40u; };
        store32(p() + kPad, 0);
        // Phase 4 with mode 3 is the quiet default: neither the contact tests nor the interception
        // plan apply there, so a test sees mainly the step it sets up.
        store32(kMatchPhase, 4);
        store32(kBallMode, 3);
        // The two headings differ so that the copy made at entry shows: a role action leaves 1.75
        // in the heading, and a started special move leaves 1.25.
        guest_store<float>(p() + kAltHeading, 1.75f);
        store32(p() + kHeading, 0);
    }
    static GuestVa p() { return player(kP); }
    uint32_t handle() { return call_balanced(gva::BallCatchModeHandler, {p()}); }
    // Call it after reset(), which writes both of these words itself.
    void at(uint32_t phase, uint32_t mode) {
        store32(kMatchPhase, phase);
        store32(kBallMode, mode);
    }
    // Lists the ball actions in call order and checks in passing that each one was made by the
    // handler's player with no player as its third argument.
    std::vector<uint32_t> kinds() const {
        std::vector<uint32_t> k;
        for (const GuestCall& c : calls.of(gva::ApplyBallAction)) {
            EXPECT_EQ(c.word(0), p());
            EXPECT_EQ(c.word(2), kNoPlayer);
            k.push_back(c.word(1));
        }
        return k;
    }
    // The raw arguments of each contact test in call order: player, part, and the bits of the
    // radius.
    std::vector<std::vector<uint32_t>> contacts() const {
        std::vector<std::vector<uint32_t>> out;
        for (const GuestCall& c : calls.of(gva::PlayerBallContact)) out.push_back(c.words);
        return out;
    }
    // Which picker ran (0 none).
    GuestVa picker() const {
        // The order of this list, not the order of the calls, decides which picker is returned if
        // more than one has run.
        for (GuestVa va : {gva::PickState233to235, gva::PickState236or237, gva::SetPlayerState242, gva::PickState243or244,
                           gva::PickState238to241, gva::PickState230to232})
            if (calls.count(va)) return va;
        return 0;
    }

    // Role numbers, not button codes. The fakes translate the codes before looking here.
    std::set<uint32_t> pressed, held;
    // Takes the part and the radius and returns nonzero for a hit.
    std::function<uint32_t(uint32_t, float)> contact;
    double threshold = NAN;
    float meter = 0.0f, meet_height = 15.0f;
    uint32_t opponents_near = 0, setting = 0;
    // The player the nearest-to-ball search returns, or 0 when it finds nobody.
    GuestVa planner = 0;
    double prediction = 12.9;
    ScriptedRandom random;
};

// ---------------------------------------------------------------------------------------------
// Entry, early ends, pad switch.

TEST_F(CatchTest, SituationTwentySixEndsBeforeAnything) {
    // The presses and the running plan would each cause work in a normal call. An empty call log
    // and an unchanged hand-over word show that the situation is tested before any of it.
    store32(kMatchSituation, 26);
    pressed = {4, 6};
    store32(p() + kHandOver, 1);
    EXPECT_EQ(handle(), 0u);
    EXPECT_TRUE(calls.calls().empty());
    EXPECT_EQ(load32(p() + kHandOver), 1u);
}

// A flagged contact that makes the ball mode 9 leaves the planning testing mode 8, read at entry.
TEST_F(CatchTest, StepsTestTheModeReadAtEntry) {
    // In phase 2 planning needs mode 8 or 14. The contact on part 0 applies action 9, whose fake
    // overwrites the mode, so a handler that read the mode again would skip the search for a
    // planner expected below.
    at(2, 8);
    store32(p() + kFlags, kFlagged);
    contact = [](uint32_t part, float) { return part == 0 ? 1u : 0u; };
    pressed = {3};
    planner = player(kMate);
    handle();
    EXPECT_EQ(kinds(), std::vector<uint32_t>{9});
    EXPECT_EQ(load32(kBallMode), 9u);
    EXPECT_EQ(calls.count(gva::NearestSidePlayerToBallVec6), 1u);
    EXPECT_EQ(load32(player(kMate) + kHandOver), 1u);
}

// The end of a plan reads the phase again; everything else keeps the entry's phase.
TEST_F(CatchTest, TheEndOfAPlanReadsThePhaseAgain) {
    // Phase 6 ends the plan at once and clears its three words. Without the change of phase the
    // plan goes on and its countdown drops from 30 to 29.
    for (const bool moved : {false, true}) {
        reset();
        at(5, 6);
        store32(p() + kHandOver, 1);
        store32(p() + kPlanState, 12);
        store32(p() + kPlanFrames, 30);
        // The fake runs inside the handler, after the entry has read phase 5, so the phase changes
        // in the middle of the call. It is registered again in each round to capture the new value
        // of moved.
        calls.fake(gva::GetMatchSituation, 0, [moved](const GuestCall&) {
            if (moved) store32(kMatchPhase, 6);
            return 0u;
        });
        handle();
        EXPECT_EQ(load32(p() + kHandOver), moved ? 0u : 1u) << moved;
        EXPECT_EQ(load32(p() + kPlanState), moved ? 0u : 12u) << moved;
        EXPECT_EQ(load32(p() + kPlanFrames), moved ? 0u : 29u) << moved;
        // The hold of the entry's phase 5 is tried either way.
        EXPECT_EQ(calls.of(gva::TeamStatFactor1).at(0).words, (std::vector<uint32_t>{30, fw(24.0f), fw(3.0f)})) << moved;
    }
}

// With this bit set, the pad switch, the flagged contact and the early phase 6 contact still run,
// while the role actions and the plan do not, although roles 6 and 3 are pressed.
TEST_F(CatchTest, BitEightEndsTheCallAfterTheContacts) {
    store32(p() + kFlags2, 0x8);
    store32(p() + kFlags, kFlagged | kEarly);
    at(6, 3);
    pressed = {4, 6, 3};
    contact = [](uint32_t, float) { return 1u; };
    // A threshold other than base plus 0.5 shows that the first contact uses the returned factor
    // as its radius, while the second keeps its fixed 20.
    threshold = 26.5;
    handle();
    EXPECT_EQ(calls.count(gva::DecideDefenderState), 1u);
    EXPECT_EQ(calls.of(gva::TransferPlayerControl).at(0).words, (std::vector<uint32_t>{player(kSwitchTo), p(), kNoPlayer}));
    EXPECT_EQ(contacts(), (std::vector<std::vector<uint32_t>>{{p(), 0, fw(26.5f)}, {p(), 0, fw(20.0f)}}));
    EXPECT_EQ(calls.of(gva::TeamStatFactor1).at(0).words, (std::vector<uint32_t>{30, fw(25.0f), fw(3.0f)}));
    EXPECT_EQ(kinds(), (std::vector<uint32_t>{9, 12}));
    EXPECT_EQ(calls.count(gva::PickMoveTowardBallVec5), 1u);
    EXPECT_EQ(picker(), 0u);
    ASSERT_EQ(calls.count(gva::PlayerButtonTestA), 1u);  // role 4 only
    EXPECT_EQ(calls.of(gva::PlayerButtonTestA)[0].word(1), catch_role_code(4));
}

struct SwitchCase {
    const char* name;
    bool pressed;
    uint32_t flags, pad;
    bool switches;
};

// The switch needs role 4 pressed, a pad on the player and the timed flag clear. When any of these
// fails, the search for the player to switch to is not made either.
TEST_F(CatchTest, PadSwitch) {
    const SwitchCase cases[] = {{"pressed", true, 0, 0, true},
                                {"not pressed", false, 0, 0, false},
                                {"the timed flag", true, kTimed, 0, false},
                                {"no pad", true, 0, kNoPlayer, false}};
    for (const SwitchCase& c : cases) {
        reset();
        if (c.pressed) pressed = {4};
        store32(p() + kFlags, c.flags);
        store32(p() + kPad, c.pad);
        handle();
        EXPECT_EQ(calls.count(gva::TransferPlayerControl), c.switches ? 1u : 0u) << c.name;
        EXPECT_EQ(calls.count(gva::NearestPlayerToFocus), c.switches ? 1u : 0u) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Pad actions.

struct SpecialCase {
    const char* name;
    // The tap count and the input lock are written to the player's record. A lock above 0 makes
    // the taps ineffective.
    int32_t taps, lock;
    std::set<uint32_t> pressed, held;
    uint32_t flags;
    float meter;
    // The first says that the input counts as a special move, the second that the meter also paid
    // for it. Two taps with a meter of 49 are the first without the second: the taps are used up,
    // but no state starts.
    bool special, starts;
};

// There are two ways in: more than one tap with no input lock, or role 0 pressed while role 1 is
// held and the blocking flag is clear. Either way the call ends before the plan's clock, even when
// the meter is too short.
TEST_F(CatchTest, SpecialMove) {
    const SpecialCase cases[] = {
        {"two taps", 2, 0, {}, {}, 0, 60.0f, true, true},
        {"two taps, short meter", 2, 0, {}, {}, 0, 49.0f, true, false},
        {"two taps under the lock", 2, 3, {}, {}, 0, 60.0f, false, false},
        {"role 1 held, role 0 pressed", 0, 0, {0}, {1}, 0, 50.0f, true, true},
        {"the same with 0x80000000", 0, 0, {0}, {1}, kNoSpecial, 50.0f, false, false},
        {"role 0 pressed alone", 0, 0, {0}, {}, 0, 50.0f, false, false},
    };
    for (const SpecialCase& c : cases) {
        reset();
        store32(p() + kWord616, static_cast<uint32_t>(c.taps));
        store32(p() + kWord620, 7);
        store32(p() + kInputLock, static_cast<uint32_t>(c.lock));
        pressed = c.pressed, held = c.held;
        store32(p() + kFlags, c.flags);
        meter = c.meter;
        // A planned state with 30 frames serves as a probe for how far the call went: 29
        // afterwards means the plan's clock was reached, 30 that the call ended before it.
        store32(p() + kPlanState, 12);
        store32(p() + kPlanFrames, 30);
        handle();
        if (c.special) {
            EXPECT_EQ(load32(p() + kWord616), 0u) << c.name;
            EXPECT_EQ(load32(p() + kWord620), 0u) << c.name;
            EXPECT_EQ(load32(p() + kPlanFrames), 30u) << c.name;  // no step 9 in this frame
        } else {
            EXPECT_EQ(load32(p() + kPlanFrames), 29u) << c.name;
        }
        // Two taps settle the question on their own, so the held button is not asked about.
        if (c.taps > 1 && c.lock <= 0) {
            EXPECT_EQ(calls.count(gva::PlayerButtonTestB), 0u) << c.name;  // no button tested
        }
        if (c.starts) {
            EXPECT_EQ(calls.of(gva::AddSideMeter).at(0).words, (std::vector<uint32_t>{0, fw(-50.0f)})) << c.name;
            EXPECT_EQ(calls.of(gva::SetPlayerState).at(0).words, (std::vector<uint32_t>{p(), 31, 0, 0, 1})) << c.name;
            EXPECT_EQ(f(p() + kHeading), 1.25f) << c.name;  // WrapAngle(+304)
            EXPECT_EQ(load32(p() + kSteerMode), 8u) << c.name;
            EXPECT_EQ(load32(p() + 548), 62u) << c.name;
            // The state fake clears the flag word, so this bit is present just because the handler
            // sets it after changing the state.
            EXPECT_EQ(load32(p() + kFlags) & kTimed, kTimed) << c.name;  // set after the state change
        } else {
            EXPECT_EQ(calls.count(gva::AddSideMeter) + calls.count(gva::SetPlayerState), 0u) << c.name;
        }
    }
}

struct RoleCase {
    const char* name;
    std::set<uint32_t> pressed;
    bool held;
    // The strong form costs 50 for role 6 and 30 for roles 5 and 7. One point less falls back to
    // the plain form and spends nothing.
    float meter;
    uint32_t phase;
    // In phase 2 the ball's distance decides whether role 6 acts. At x = 150 with no opponent near
    // it is refused, while at x = 200 it goes ahead.
    float ball_x;
    uint32_t opponents;
    GuestVa picker;
    // Kept as float bits so that it compares directly with the recorded argument, with 0 free to
    // mean that nothing was spent.
    uint32_t spent;  // the bits of -cost, 0 none
    bool meter_asked;
};

// Role 6 goes before 5 and 7, and holding role 1 asks for the strong form. An accepted press ends
// the call before the plan and its clock, and so does the one refused near a clear ball.
TEST_F(CatchTest, RoleActions) {
    const RoleCase cases[] = {
        {"6 strong", {6}, true, 50.0f, 4, 900.0f, 0, gva::PickState233to235, fw(-50.0f), true},
        {"6 held, short", {6}, true, 49.0f, 4, 900.0f, 0, gva::PickState236or237, 0, true},
        {"6 plain", {6}, false, 60.0f, 4, 900.0f, 0, gva::PickState236or237, 0, false},
        {"5 strong", {5}, true, 30.0f, 4, 900.0f, 0, gva::SetPlayerState242, fw(-30.0f), true},
        {"5 held, short", {5}, true, 29.0f, 4, 900.0f, 0, gva::PickState243or244, 0, true},
        {"7 strong", {7}, true, 30.0f, 4, 900.0f, 0, gva::PickState238to241, fw(-30.0f), true},
        {"7 plain", {7}, false, 30.0f, 4, 900.0f, 0, gva::PickState230to232, 0, false},
        {"6, 5 and 7: only 6", {5, 6, 7}, false, 0.0f, 4, 900.0f, 0, gva::PickState236or237, 0, false},
        {"6 in phase 2 near a clear ball", {6}, true, 60.0f, 2, 150.0f, 0, 0, 0, false},
        {"6 in phase 2 near, an opponent by it", {6}, false, 0.0f, 2, 150.0f, 1, gva::PickState236or237, 0, false},
        {"6 in phase 2 at the limit", {6}, false, 0.0f, 2, 200.0f, 0, gva::PickState236or237, 0, false},
        {"6 in phase 4 near", {6}, false, 0.0f, 4, 150.0f, 0, gva::PickState236or237, 0, false},
    };
    for (const RoleCase& c : cases) {
        reset();
        pressed = c.pressed;
        if (c.held) held = {1};
        meter = c.meter;
        at(c.phase, 3);
        put_vec(kBallState, c.ball_x, 0.0f, 0.0f);
        opponents_near = c.opponents;
        store32(p() + kPlanState, 12);
        store32(p() + kPlanFrames, 30);
        handle();
        EXPECT_EQ(picker(), c.picker) << c.name;
        if (c.picker) {
            EXPECT_EQ(calls.of(c.picker)[0].words, std::vector<uint32_t>{p()}) << c.name;
        }
        EXPECT_EQ(calls.count(gva::AddSideMeter), c.spent ? 1u : 0u) << c.name;
        if (c.spent) {
            EXPECT_EQ(calls.of(gva::AddSideMeter)[0].word(1), c.spent) << c.name;
            // The meter is charged before the picker runs.
            EXPECT_EQ(order_of({gva::AddSideMeter, c.picker}), (std::vector<GuestVa>{gva::AddSideMeter, c.picker})) << c.name;
        }
        // The meter is consulted just when role 1 is held and the action is not refused
        // beforehand. A full meter alone does not select the strong form.
        EXPECT_EQ(calls.count(gva::SideMeterAtLeast) != 0, c.meter_asked) << c.name;
        EXPECT_EQ(f(p() + kHeading), 1.75f) << c.name;
        EXPECT_EQ(load32(p() + kPlanFrames), 30u) << c.name;
        EXPECT_EQ(calls.count(gva::NearestSidePlayerToBallVec6), 0u) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The interception plan.

TEST_F(CatchTest, PlanForTheNearestMate) {
    // The handler's player has role 3 pressed, but the whole plan goes into the record of the mate
    // nearest to the meeting area.
    at(2, 14);
    pressed = {3};
    planner = player(kMate);
    const GuestVa q = planner;
    set_position(q, 100.0f, 0.0f, 20.0f);
    // This value must not reach the prediction, since the frame-rate fake replaces it with 8
    // before the speed is used.
    guest_store<float>(q + kSpeed, 4.0f);
    handle();
    const GuestCall c = calls.of(gva::PredictBallInterception).at(0);
    // The fifth and sixth arguments point into the mate's own record, so the prediction writes the
    // target and the time straight there.
    EXPECT_EQ(c.words, (std::vector<uint32_t>{q, fw(12.0f), fw(250.0f), fw(100.0f), q + kTarget, q + kTime464, fw(15.0f)}));
    EXPECT_EQ(load32(q + kHandOver), 1u);
    EXPECT_EQ(f(q + kMoveHeading), kPlanAngle);
    EXPECT_EQ(words(q + kVecF, 4), (std::vector<uint32_t>{fw(kMinusHalfPi), fw(kPlanAngle), 0, fw(1.0f)}));
    EXPECT_EQ(calls.of(gva::PlanSectorMove).at(0).words, std::vector<uint32_t>{q});
    EXPECT_EQ(load32(q + kWord584), kNoPlayer);
    EXPECT_EQ(load_s32(q + kPlanFrames), 7);  // trunc(12.9) - 5, the roll of 40 under the threshold 50.5
    EXPECT_EQ(random.bounds, std::vector<uint32_t>{100});
    EXPECT_EQ(calls.of(gva::TeamStatFactor1).at(0).words, (std::vector<uint32_t>{30, fw(50.0f), fw(5.0f)}));
    EXPECT_EQ(order_of({gva::GetFrameRateScale, gva::PredictBallInterception, gva::Vec3AngleXZ, gva::PlanSectorMove,
                        gva::RandomBelow, gva::GetMatchSideWord20, gva::TeamStatFactor1}),
              (std::vector<GuestVa>{gva::GetFrameRateScale, gva::PredictBallInterception, gva::Vec3AngleXZ,
                                    gva::PlanSectorMove, gva::RandomBelow, gva::GetMatchSideWord20, gva::TeamStatFactor1}));
    // P's own countdown is not the mate's.
    EXPECT_EQ(load32(p() + kHandOver), 0u);
}

struct NoPlanCase {
    const char* name;
    uint32_t phase, mode;
    bool planning, nearest;
    double t;
    float height;
    bool predicted;
};

// Phase 2 accepts modes 8 and 14, while phase 5 accepts 5, 6 and 19. A usable prediction also
// needs a time not below zero and a height above 10, and NaN fails both tests.
TEST_F(CatchTest, PlanNeedsTheRightPlayAPointAndATime) {
    const NoPlanCase cases[] = {
        {"phase 2 mode 6", 2, 6, false, true, 12.9, 15.0f, false},
        {"phase 5 mode 14", 5, 14, false, true, 12.9, 15.0f, false},
        {"already planning", 5, 19, true, true, 12.9, 15.0f, false},
        {"nobody near vector 6", 5, 5, false, false, 12.9, 15.0f, false},
        {"a time below zero", 2, 8, false, true, -1.0, 15.0f, true},
        {"a NaN time", 2, 8, false, true, NAN, 15.0f, true},
        {"the point at the lowest height", 5, 6, false, true, 12.9, 10.0f, true},
        {"a NaN height", 5, 6, false, true, 12.9, NAN, true},
    };
    for (const NoPlanCase& c : cases) {
        reset();
        at(c.phase, c.mode);
        pressed = {3};
        // The plan already running belongs to the handler's own player, not to the mate who would
        // receive the new one.
        store32(p() + kHandOver, c.planning ? 1 : 0);
        planner = c.nearest ? player(kMate) : 0;
        prediction = c.t, meet_height = c.height;
        handle();
        EXPECT_EQ(calls.count(gva::PredictBallInterception), c.predicted ? 1u : 0u) << c.name;
        EXPECT_EQ(calls.count(gva::PlanSectorMove), 0u) << c.name;
        EXPECT_EQ(load32(player(kMate) + kHandOver), 0u) << c.name;
        if (c.predicted) {
            // The prediction's outputs stay.
            EXPECT_EQ(f(player(kMate) + kTime464), 9.0f) << c.name;
        }
    }
    // A time of exactly zero is not below: the plan is made.
    reset();
    at(2, 8);
    pressed = {3};
    planner = player(kMate);
    prediction = 0.0;
    handle();
    // The countdown is not clamped: a time of 0 less the 5 planned frames gives -5.
    EXPECT_EQ(load_s32(player(kMate) + kPlanFrames), -5);
}

struct RollCase {
    uint32_t setting;
    uint32_t phase, mode;
    uint32_t roll;
    double threshold;
    // The base handed to the team factor, which identifies the body that ran: 50, 60, 70 and 80
    // for settings 0 to 3.
    float base;
    bool shortened;
};

// A roll plus the setting's bonus strictly above the threshold cuts the countdown from 7 to 1. The
// bonuses are 0, 10, 20 and 30 and count in modes 14 and 8. For setting 3 a roll of 30 becomes 60,
// which is above 50, so the countdown is cut. For setting 2 it becomes 50, which is not.
TEST_F(CatchTest, RollBySideSetting) {
    const RollCase cases[] = {
        {0, 2, 14, 40, 45.0, 50.0f, false},   // no bonus for the first body
        {1, 2, 14, 40, 45.0, 60.0f, true},    // 40 + 10 above 45
        {1, 5, 6, 40, 45.0, 60.0f, false},    // no bonus outside modes 14 and 8
        {2, 2, 8, 30, 50.0, 70.0f, false},    // 30 + 20 equal to the threshold
        {3, 2, 8, 30, 50.0, 80.0f, true},     // 30 + 30
        {0, 5, 5, 46, 45.0, 50.0f, true},
    };
    for (const bool permuted : {false, true}) {
        for (const RollCase& c : cases) {
            reset();
            uint32_t s = c.setting;
            if (permuted) {
                // With the labels reversed, setting 3 - n lands on the body that setting n had
                // before, so the same expectations hold. They would fail for a handler that chose
                // the body without reading the guest table.
                write_jump_labels(kBodies, {kBody[3], kBody[2], kBody[1], kBody[0]});
                s = 3 - c.setting;
            }
            at(c.phase, c.mode);
            pressed = {3};
            planner = player(kMate);
            setting = s;
            // Drops the default answer, so the roll comes from the scripted queue.
            random.fallback = nullptr;
            random.queue({c.roll});
            threshold = c.threshold;
            handle();
            EXPECT_EQ(calls.of(gva::TeamStatFactor1).at(0).words, (std::vector<uint32_t>{30, fw(c.base), fw(5.0f)}))
                << c.setting << permuted;
            EXPECT_EQ(load_s32(player(kMate) + kPlanFrames), c.shortened ? 1 : 7) << c.setting << " " << permuted;
        }
    }
    // A setting above 3 leaves the countdown as computed.
    reset();
    at(2, 14);
    pressed = {3};
    planner = player(kMate);
    setting = 4;
    handle();
    // The range check comes before the jump, so no body runs and no threshold is asked for.
    EXPECT_EQ(calls.count(gva::TeamStatFactor1), 0u);
    EXPECT_EQ(load_s32(player(kMate) + kPlanFrames), 7);
}

// P nearest to vector 6 plans for itself, and the same call counts its new countdown once.
TEST_F(CatchTest, PlanForItselfCountsDownOnce) {
    // Planning comes before the plan's clock in the call. The countdown is set to 12 - 5 = 7 and
    // then counted once, which leaves 6.
    at(5, 19);
    pressed = {3};
    planner = p();
    handle();
    EXPECT_EQ(load32(p() + kHandOver), 1u);
    EXPECT_EQ(load_s32(p() + kPlanFrames), 6);
    EXPECT_EQ(calls.count(gva::SetPlayerState), 0u);
}

// ---------------------------------------------------------------------------------------------
// The plan's clock.

TEST_F(CatchTest, PlanClock) {
    // The count goes up in the listed modes other than 3. Once it passes the stored time, the two
    // angles are replaced by the no-angle value.
    struct Case {
        uint32_t mode, frames;
        bool counts, clears;
    } cases[] = {{5, 3, true, false}, {6, 4, true, true}, {19, 4, true, true}, {9, 4, true, true},
                 {14, 4, true, true}, {8, 4, true, true}, {3, 4, false, false}};
    for (const Case& c : cases) {
        reset();
        at(5, c.mode);
        store32(p() + kHandOver, 1);
        store32(p() + kWord584, c.frames);
        // With 4.5 as the stored time, a count going from 3 to 4 keeps the angles, and one going
        // from 4 to 5 clears them.
        guest_store<float>(p() + kTime464, 4.5f);
        store32(p() + kMoveHeading, fw(0.25f));
        store32(p() + kMarkB, fw(0.5f));
        handle();
        EXPECT_EQ(load32(p() + kWord584), c.counts ? c.frames + 1 : c.frames) << c.mode;
        EXPECT_EQ(load32(p() + kMoveHeading), c.clears ? kNoAngleBits : fw(0.25f)) << c.mode;
        EXPECT_EQ(load32(p() + kMarkB), c.clears ? kNoAngleBits : fw(0.5f)) << c.mode;
    }
    // The countdown: below 0 with the plan still set starts the planned state; without it, only
    // the count goes on; nothing without a planned state.
    for (const auto& [hand_over, state, want_state] : {std::tuple{1u, 12u, true}, std::tuple{0u, 12u, false},
                                                       std::tuple{1u, 0u, false}}) {
        reset();
        at(5, 3);
        store32(p() + kHandOver, hand_over);
        store32(p() + kPlanState, state);
        // One step from zero makes the countdown -1, the first value that counts as run out.
        store32(p() + kPlanFrames, 0);
        handle();
        EXPECT_EQ(calls.count(gva::SetPlayerState), want_state ? 1u : 0u);
        if (want_state) {
            EXPECT_EQ(calls.of(gva::SetPlayerState)[0].words, (std::vector<uint32_t>{p(), 12, 0, 0, 1}));
            EXPECT_EQ(load32(p() + kPlanState), 0u);
            EXPECT_EQ(load32(p() + kPlanFrames), 0u);
        } else {
            // Without the plan the state stays pending and the count is left at -1. Without a
            // planned state the count is not touched.
            EXPECT_EQ(load_s32(p() + kPlanFrames), state ? -1 : 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Contacts.

struct ContactCase {
    const char* name;
    // The owner goes into match slot 0. It matters in phase 3, where the catch is tried just when
    // nobody owns the ball.
    uint32_t phase, mode, flags, owner, hand_over;
    float speed, height;
    std::vector<std::vector<uint32_t>> contacts;
    std::vector<uint32_t> kinds;
    // The first marks a ball too fast to catch, which sends the player into state 269. The second
    // marks a ball that ends up in his control.
    bool state269, take;
    unsigned releases, moves;
};

// A catch fails above speed 12, and between 6 and 12 it also fails if the ball is higher than 20.
// The hold of phase 5 has 4 as its lower limit. At 7 and 20.5 the ball is deflected with action
// 12, while at 6 and 50 it is taken. A NaN speed or height makes the comparisons false, so those
// cases end in a take.
TEST_F(CatchTest, Contacts) {
    const uint32_t r25 = fw(25.5f), r24 = fw(24.5f), r20 = fw(20.0f), c25 = fw(25.0f);
    const GuestVa P = p();
    const ContactCase cases[] = {
        {"flagged in phase 2", 2, 3, kFlagged, 2, 0, 20.0f, 30.0f, {{P, 0, r25}, {P, 19, c25}}, {9, 12}, true, false, 1, 0},
        {"flagged in phase 4: no test", 4, 3, kFlagged, 2, 0, 1.0f, 1.0f, {}, {}, false, false, 0, 0},
        {"flagged in mode 9: no test", 2, 9, kFlagged, 2, 0, 20.0f, 30.0f, {{P, 19, c25}}, {12}, true, false, 0, 0},
        {"phase 6 early and late", 6, 3, kEarly, 2, 0, 1.0f, 1.0f, {{P, 0, r20}, {P, 0, r20}}, {12, 12}, false, false, 2, 2},
        {"phase 6 mode 16", 6, 16, kEarly, 2, 0, 1.0f, 1.0f, {{P, 0, r20}, {P, 0, r20}}, {}, false, false, 2, 2},
        {"phase 6 mode 8: late only not", 6, 8, kEarly, 2, 0, 1.0f, 1.0f, {{P, 0, r20}}, {12}, false, false, 1, 1},
        {"phase 6 without the flag: late", 6, 3, 0, 2, 0, 1.0f, 1.0f, {{P, 0, r20}}, {12}, false, false, 1, 1},
        {"catch too fast", 2, 3, 0, 2, 0, 12.5f, 1.0f, {{P, 19, c25}}, {12}, true, false, 0, 0},
        {"catch at the upper limit, low", 2, 3, 0, 2, 0, 12.0f, 20.0f, {{P, 19, c25}}, {}, false, true, 1, 0},
        {"catch between the limits, high", 2, 3, 0, 2, 0, 7.0f, 20.5f, {{P, 19, c25}}, {12}, false, false, 0, 0},
        {"catch slow and high", 2, 3, 0, 2, 0, 6.0f, 50.0f, {{P, 19, c25}}, {}, false, true, 1, 0},
        {"catch with a NaN speed", 2, 3, 0, 2, 0, NAN, 50.0f, {{P, 19, c25}}, {}, false, true, 1, 0},
        {"catch with a NaN height", 2, 3, 0, 2, 0, 7.0f, NAN, {{P, 19, c25}}, {}, false, true, 1, 0},
        {"phase 3 without an owner", 3, 3, 0, kNoPlayer, 0, 1.0f, 1.0f, {{P, 19, c25}}, {}, false, true, 1, 0},
        {"phase 3 with an owner", 3, 3, 0, 2, 0, 1.0f, 1.0f, {}, {}, false, false, 0, 0},
        {"planning: no catch", 2, 14, 0, 2, 1, 1.0f, 1.0f, {}, {}, false, false, 0, 0},
        {"hold too fast", 5, 3, 0, 2, 1, 12.5f, 1.0f, {{P, 0, r24}}, {12}, false, false, 1, 0},
        {"hold between, high", 5, 3, 0, 2, 1, 5.0f, 20.5f, {{P, 0, r24}}, {12}, false, false, 1, 0},
        {"hold slow, high", 5, 3, 0, 2, 1, 4.0f, 50.0f, {{P, 0, r24}}, {}, false, true, 1, 0},
        {"hold between, low", 5, 3, 0, 2, 0, 5.0f, 20.0f, {{P, 0, r24}}, {}, false, true, 1, 0},
    };
    for (const ContactCase& c : cases) {
        reset();
        at(c.phase, c.mode);
        store32(p() + kFlags, c.flags);
        set_slot(0, c.owner);
        store32(p() + kHandOver, c.hand_over);
        // Each contact test hits, so the recorded list shows exactly which tests the phase, mode
        // and flags let through.
        contact = [](uint32_t, float) { return 1u; };
        put_vec(kBallState, 0.0f, c.height, 0.0f);
        // The velocity lies along one axis, so its length equals the case's speed.
        put_vec(kBallState + 0x90, 0.0f, 0.0f, c.speed);
        handle();
        EXPECT_EQ(contacts(), c.contacts) << c.name;
        EXPECT_EQ(kinds(), c.kinds) << c.name;
        EXPECT_EQ(calls.count(gva::SetPlayerState), c.state269 ? 1u : 0u) << c.name;
        if (c.state269) {
            EXPECT_EQ(calls.of(gva::SetPlayerState)[0].words, (std::vector<uint32_t>{p(), 269, 0, 0, 1})) << c.name;
        }
        EXPECT_EQ(calls.count(gva::TakeControlFromNearestMate), c.take ? 1u : 0u) << c.name;
        EXPECT_EQ(calls.count(gva::ReleaseSlot3And4Players), c.releases) << c.name;
        EXPECT_EQ(calls.count(gva::PickMoveTowardBallVec5), c.moves) << c.name;
        // Mode 16 still moves the player toward the ball, but leaves out the reset of the opposing
        // player's move.
        EXPECT_EQ(calls.count(gva::ResetOpposingLastPlayerMove), c.moves && c.mode != 16 ? c.moves : 0u) << c.name;
        if (!c.kinds.empty()) {
            // A case that applies an action starts in phase 2, 5 or 6 and must end in phase 2.
            EXPECT_EQ(load32(kMatchPhase), 2u) << c.name;
        }
        if (c.mode == 16) {
            EXPECT_EQ(load32(kMatchPhase), 6u) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The takes.

class CatchTakeTest : public CatchTest {
protected:
    // The velocity accessors read live guest memory, and the last returns the address of the
    // ball's velocity. Both the values and the order in which the handler fetches them can then be
    // checked.
    void SetUp() override {
        CatchTest::SetUp();
        calls.fake_f(gva::GetPlayerVec284Z, 1, [](const GuestCall& c) { return double(f(c.word(0) + kStepZ)); });
        calls.fake_f(gva::GetBallVec9Y, 0, [](const GuestCall&) { return double(f(kBallState + 0x94)); });
        calls.fake_f(gva::GetPlayerVec284X, 1, [](const GuestCall& c) { return double(f(c.word(0) + kStepX)); });
        calls.fake(gva::GetBallVec9, 0, kBallState + 0x90);
    }
    // Prepares a contact that ends in a take in phase 2 or 5. It resets first, so it has to be the
    // first call of each round.
    void lay_out_take(uint32_t phase, uint32_t side) {
        reset();
        at(phase, 3);
        store32(p() + kSide, side);
        contact = [](uint32_t, float) { return 1u; };
        // The speed is the root of 0.25 + 9 + 0.0625, about 3.05. That is below the lower limits
        // of both the catch and the hold, so the ball's height plays no part.
        put_vec(kBallState + 0x90, 0.5f, 3.0f, 0.25f, 7.0f);
        // The 9 must not show up in the ball's velocity, because the vertical part comes from the
        // ball itself.
        put_vec(p() + kStep, 2.5f, 9.0f, -1.5f);
        store32(p() + kPadHeld, 0x1234);
        store32(p() + kPadPrevious, 0x99);
    }
    // What both takes leave behind. The ball gets the player's horizontal step and half its own
    // vertical speed, 3 becoming 1.5, with 1 as the fourth word. The held pad word is copied to
    // the previous one, and the input lock is set to 8.
    void expect_take_state() {
        EXPECT_EQ(words(kBallState + 0x90, 4), (std::vector<uint32_t>{fw(2.5f), fw(1.5f), fw(-1.5f), fw(1.0f)}));
        EXPECT_EQ(load32(p() + kPadPrevious), 0x1234u);
        EXPECT_EQ(load32(p() + kInputLock), 8u);
        EXPECT_EQ(calls.of(gva::SetCameraShotDelay).at(0).words, std::vector<uint32_t>{0});
        EXPECT_EQ(calls.of(gva::SetPendingCameraShot).at(0).words, std::vector<uint32_t>{gva::CameraShotViewWordBall});
        const auto velocity = order_of({gva::GetPlayerVec284Z, gva::GetBallVec9Y, gva::GetPlayerVec284X, gva::GetBallVec9});
        // Guards the step back by four below. Just the last four accessor calls are compared, so
        // earlier ones in the same call are allowed.
        ASSERT_GE(velocity.size(), 4u);
        EXPECT_EQ(std::vector<GuestVa>(velocity.end() - 4, velocity.end()),
                  (std::vector<GuestVa>{gva::GetPlayerVec284Z, gva::GetBallVec9Y, gva::GetPlayerVec284X, gva::GetBallVec9}));
    }
};

// The catch releases the slot players before control is taken, while the hold in the next test
// releases them after the hand-over words are cleared.
TEST_F(CatchTakeTest, CatchTakesInItsOrder) {
    lay_out_take(2, 0);
    handle();
    expect_take_state();
    EXPECT_EQ(order_of({gva::ReleaseSlot3And4Players, gva::TakeControlFromNearestMate, gva::SetModesByOwnerSide,
                        gva::ClearHandOverWords, gva::PlayPossessionChangeCues, gva::SetCameraShotDelay,
                        gva::SetPendingCameraShot}),
              (std::vector<GuestVa>{gva::ReleaseSlot3And4Players, gva::TakeControlFromNearestMate, gva::SetModesByOwnerSide,
                                    gva::ClearHandOverWords, gva::PlayPossessionChangeCues, gva::SetCameraShotDelay,
                                    gva::SetPendingCameraShot}));
    // The catch passes a second word of 1 to its cues, where the hold uses another routine that
    // takes the player alone.
    EXPECT_EQ(calls.of(gva::PlayPossessionChangeCues)[0].words, (std::vector<uint32_t>{kP, 1}));
    EXPECT_EQ(calls.of(gva::TakeControlFromNearestMate)[0].words, std::vector<uint32_t>{p()});
    EXPECT_EQ(calls.count(gva::IncFlowSideCount4), 0u);
}

// Both sides are run because the count goes to the opposite one: a hold by side 0 is counted for
// side 1 and the reverse. The team factor still uses the holder's own team, 30 or 31.
TEST_F(CatchTakeTest, HoldTakesInItsOrderAndCountsForTheOtherSide) {
    for (const uint32_t side : {0u, 1u}) {
        lay_out_take(5, side);
        handle();
        expect_take_state();
        EXPECT_EQ(order_of({gva::TakeControlFromNearestMate, gva::SetModesByOwnerSide, gva::ClearHandOverWords,
                            gva::ReleaseSlot3And4Players, gva::PlayPossessionCues, gva::IncFlowSideCount4,
                            gva::SetCameraShotDelay, gva::SetPendingCameraShot}),
                  (std::vector<GuestVa>{gva::TakeControlFromNearestMate, gva::SetModesByOwnerSide, gva::ClearHandOverWords,
                                        gva::ReleaseSlot3And4Players, gva::PlayPossessionCues, gva::IncFlowSideCount4,
                                        gva::SetCameraShotDelay, gva::SetPendingCameraShot}));
        EXPECT_EQ(calls.of(gva::PlayPossessionCues)[0].words, std::vector<uint32_t>{kP});
        EXPECT_EQ(calls.of(gva::IncFlowSideCount4)[0].words, std::vector<uint32_t>{side == 0 ? 1u : 0u});
        EXPECT_EQ(calls.of(gva::TeamStatFactor1).at(0).words, (std::vector<uint32_t>{30 + side, fw(24.0f), fw(3.0f)}));
    }
}
}  // namespace
