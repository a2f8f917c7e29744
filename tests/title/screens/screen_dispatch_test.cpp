// The five screen-event dispatchers: the set-up jump tables, the direct handlers of screens 20,
// 38 and 39, the dialog box first for buttons and pad states, and the three groups in order.
#include <cstdint>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_a_names.h"

namespace {
// Drives the five screen dispatchers by guest address while recording fakes stand in for the
// handlers and group dispatchers they call. Each test sets the fakes' answers, calls a dispatcher,
// then compares its return value with the expected one and the trace with the callees, order and
// arguments. The answers set on the fakes stay in force after trace.clear(), which drops recorded
// calls, so one test can run several cases in a row. The set-up test also writes the two guest
// tables its dispatcher reads, and must do so before the first call.
constexpr GuestVa kCaseBytes = 0x0F45D6, kCaseLabels = 0x0F45C2;
// Code addresses that the label table may hold. Indexes 0 to 3 belong to the entries of handlers
// in the set-up test, in the same order, and index 4 is the branch to the groups.
constexpr GuestVa kTargets[5] = {0x0F454A, 0x0F4556, 0x0F455D, 0x0F4564, 0x0F456B};

class ScreenDispatch : public ScreenTest {
protected:
    CallTrace trace;
    // Group answers by group address (0 unless set).
    void fake_groups(std::initializer_list<GuestVa> groups, GuestVa answering = 0) {
        // An answering group gives 7 and the dispatchers are expected to return 1, so the tests
        // notice if a group's raw answer is passed on. The default answering address 0 matches no
        // group, which leaves them all at 0.
        for (const GuestVa g : groups) trace.fake(g, g == answering ? 7u : 0u);
    }
};

// The byte table permuted: numbers 19..39 choose their target through both tables; 0, 18, 40,
// -1 and the fifth target go to the chain, which stops at the first group that answers.
TEST_F(ScreenDispatch, SetupFollowsThePlacedTables) {
    // Entry order of the label table permuted: entry e holds target perm[e].
    const unsigned perm[5] = {3, 0, 4, 2, 1};
    // Entry 0 gets kTargets[3], so a dispatcher with a built-in order instead of a table read
    // would reach the wrong handler.
    for (unsigned e = 0; e < 5; ++e) store32(kCaseLabels + 4 * e, kTargets[perm[e]]);
    // Byte i belongs to screen 19 + i. Screen 22 has byte 3, entry 3 holds perm[3] = 2, and so
    // SaveSelectSetup must be called.
    for (uint32_t i = 0; i < 21; ++i) store8(kCaseBytes + i, static_cast<uint8_t>(i % 5));
    const GuestVa handlers[4] = {gva::ProfileMenuSetupA, gva::ProfileMenuSetupB, gva::SaveSelectSetup,
                                 gva::ResultChoiceSetup};
    // The direct handlers answer 0 while the dispatcher must still return 1: set-up does not pass
    // their answer on.
    for (const GuestVa h : handlers) trace.fake(h, 0);
    fake_groups({gva::DispatchModeOneGroupSetup, gva::DispatchCupGroupSetup, gva::DispatchModeThreeGroupSetup},
                gva::DispatchCupGroupSetup);

    for (uint32_t number = 19; number <= 39; ++number) {
        trace.clear();
        EXPECT_EQ(call_guest(gva::DispatchScreenSetup, {number, 5}), 1u) << number;
        // Repeats both look-ups by hand: screen 21 takes entry 2, which holds target 4, the
        // groups.
        const unsigned target = perm[(number - 19) % 5];
        if (target == 4) {
            ASSERT_EQ(trace.order(), (std::vector<GuestVa>{gva::DispatchModeOneGroupSetup, gva::DispatchCupGroupSetup}));
            EXPECT_EQ(trace.calls()[0].arg[0], number);
            EXPECT_EQ(trace.calls()[0].arg[1], 5u);
        } else {
            EXPECT_EQ(trace.order(), std::vector<GuestVa>{handlers[target]}) << number;
        }
    }
    // 18 and 40 are the neighbours of the 21-byte table, and 0xFFFFFFFF is -1; an unchecked index
    // would read outside it.
    for (const uint32_t number : {0u, 18u, 40u, 0xFFFFFFFFu}) {
        trace.clear();
        EXPECT_EQ(call_guest(gva::DispatchScreenSetup, {number, 0}), 1u);
        EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::DispatchModeOneGroupSetup, gva::DispatchCupGroupSetup}));
    }
}

// Screen 40 bypasses the tables, so this test does not write them.
TEST_F(ScreenDispatch, SetupChainWithNoGroupAnswersZero) {
    fake_groups({gva::DispatchModeOneGroupSetup, gva::DispatchCupGroupSetup, gva::DispatchModeThreeGroupSetup});
    EXPECT_EQ(call_guest(gva::DispatchScreenSetup, {40, 0}), 0u);
    EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::DispatchModeOneGroupSetup, gva::DispatchCupGroupSetup,
                                                  gva::DispatchModeThreeGroupSetup}));
}

// Draw: 20 and 39 pass their handler's answer, 38 answers 0 without the groups, others the chain.
TEST_F(ScreenDispatch, DrawAnswers) {
    trace.fake(gva::ResultChoiceDraw, 5);
    trace.fake(gva::SaveSelectDraw, 0);
    fake_groups({gva::DispatchModeOneGroupDraw, gva::DispatchCupGroupDraw, gva::DispatchModeThreeGroupDraw},
                gva::DispatchModeThreeGroupDraw);
    EXPECT_EQ(call_guest(gva::DispatchScreenDraw, {20}), 5u);
    EXPECT_EQ(call_guest(gva::DispatchScreenDraw, {39}), 0u);
    // Drops the calls made for 20 and 39, which would spoil the check that 38 calls nothing.
    trace.clear();
    EXPECT_EQ(call_guest(gva::DispatchScreenDraw, {38}), 0u);
    EXPECT_TRUE(trace.calls().empty());
    EXPECT_EQ(call_guest(gva::DispatchScreenDraw, {21}), 1u);
    EXPECT_EQ(trace.of(gva::DispatchModeThreeGroupDraw).at(0).arg[0], 21u);
}

// Button: the dialog box first (a consumed button reaches nothing else); 20 consumes every
// button with its empty handler; 38 and 39 get (code, pad); others the chain with the number.
TEST_F(ScreenDispatch, ButtonGoesToTheDialogFirst) {
    uint32_t dialog_answer = 1;
    // The lambda reads dialog_answer at each call, so changing the variable closes or opens the
    // dialog without a new fake.
    trace.fake(gva::NameEntryHandleInput, 0, [&] { cpu.eax = dialog_answer; });
    trace.fake(gva::ProfileMenuButton, 3);
    trace.fake(gva::SaveSelectButton, 0);
    fake_groups({gva::DispatchModeOneGroupButton, gva::DispatchCupGroupButton, gva::DispatchModeThreeGroupButton});

    EXPECT_EQ(call_guest(gva::DispatchScreenButton, {38, 0x41, 2}), 1u);
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::NameEntryHandleInput});
    // The dialog gets code and pad without the screen number, so each moves down one place.
    EXPECT_EQ(trace.calls()[0].arg[0], 0x41u);
    EXPECT_EQ(trace.calls()[0].arg[1], 2u);

    dialog_answer = 0;
    trace.clear();
    EXPECT_EQ(call_guest(gva::DispatchScreenButton, {20, 0x41, 1}), 1u);
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::NameEntryHandleInput});
    EXPECT_EQ(call_guest(gva::DispatchScreenButton, {38, 0x800, 1}), 3u);
    EXPECT_EQ(trace.of(gva::ProfileMenuButton).at(0).arg[0], 0x800u);
    EXPECT_EQ(trace.of(gva::ProfileMenuButton).at(0).arg[1], 1u);
    EXPECT_EQ(call_guest(gva::DispatchScreenButton, {39, 4, 0}), 0u);
    trace.clear();
    // The groups get the screen number first, which leaves the pad at argument 2; the direct
    // handlers have it at argument 1.
    EXPECT_EQ(call_guest(gva::DispatchScreenButton, {25, 4, 3}), 0u);
    ASSERT_EQ(trace.of(gva::DispatchModeThreeGroupButton).size(), 1u);
    EXPECT_EQ(trace.of(gva::DispatchCupGroupButton).at(0).arg[0], 25u);
    EXPECT_EQ(trace.of(gva::DispatchCupGroupButton).at(0).arg[2], 3u);
}

// Pad state: the dialog first; 38 consumed; 39 its handler; 20 reaches the groups.
TEST_F(ScreenDispatch, PadStateGoesToTheDialogFirst) {
    uint32_t dialog_answer = 1;
    trace.fake(gva::DialogPadState, 0, [&] { cpu.eax = dialog_answer; });
    trace.fake(gva::SaveSelectPadState, 1);
    fake_groups({gva::DispatchModeOneGroupPadState, gva::DispatchCupGroupPadState, gva::DispatchModeThreeGroupPadState},
                gva::DispatchModeOneGroupPadState);
    EXPECT_EQ(call_guest(gva::DispatchScreenPadState, {39, 0x10, 0x30, 2}), 1u);
    // SaveSelectPadState would answer 1 as well, so the trace and not the return value proves that
    // the dialog took it.
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::DialogPadState});
    EXPECT_EQ(trace.calls()[0].arg[0], 0x10u);
    EXPECT_EQ(trace.calls()[0].arg[1], 0x30u);
    EXPECT_EQ(trace.calls()[0].arg[2], 2u);

    dialog_answer = 0;
    trace.clear();
    EXPECT_EQ(call_guest(gva::DispatchScreenPadState, {38, 1, 1, 0}), 1u);
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::DialogPadState});
    EXPECT_EQ(call_guest(gva::DispatchScreenPadState, {39, 1, 2, 3}), 1u);
    EXPECT_EQ(trace.of(gva::SaveSelectPadState).at(0).arg[2], 3u);
    trace.clear();
    // Unlike a button, a pad state on screen 20 is not consumed. The first group answers, so the
    // second must not be asked.
    EXPECT_EQ(call_guest(gva::DispatchScreenPadState, {20, 1, 2, 3}), 1u);
    ASSERT_EQ(trace.of(gva::DispatchModeOneGroupPadState).size(), 1u);
    EXPECT_EQ(trace.of(gva::DispatchModeOneGroupPadState)[0].arg[0], 20u);
    EXPECT_EQ(trace.of(gva::DispatchModeOneGroupPadState)[0].arg[3], 3u);
    EXPECT_TRUE(trace.of(gva::DispatchCupGroupPadState).empty());
}

// Frame: 20, 38 and 39 answer their handlers; others the chain.
TEST_F(ScreenDispatch, FrameHandlersThenGroups) {
    // The answers 2, 0 and 9 differ, which shows that each comes back unchanged.
    trace.fake(gva::ResultChoiceFrame, 2);
    trace.fake(gva::ProfileMenuFrame, 0);
    trace.fake(gva::SaveSelectFrame, 9);
    fake_groups({gva::DispatchModeOneGroupFrame, gva::DispatchCupGroupFrame, gva::DispatchModeThreeGroupFrame});
    EXPECT_EQ(call_guest(gva::DispatchScreenFrame, {20}), 2u);
    EXPECT_EQ(call_guest(gva::DispatchScreenFrame, {38}), 0u);
    EXPECT_EQ(call_guest(gva::DispatchScreenFrame, {39}), 9u);
    EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::ResultChoiceFrame, gva::ProfileMenuFrame, gva::SaveSelectFrame}));
    trace.clear();
    EXPECT_EQ(call_guest(gva::DispatchScreenFrame, {30}), 0u);
    EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::DispatchModeOneGroupFrame, gva::DispatchCupGroupFrame,
                                                  gva::DispatchModeThreeGroupFrame}));
}
}  // namespace
