// The cup screen group: numbers outside 28..31 untouched, the three jump tables placed with their
// labels permuted (and one pointing outside the dispatcher), the draw and pad-state chains, and
// screen 29's pad state carried inline.
#include <cstdint>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/cup_screens.h"
#include "title/screens/screens_a_names.h"

using namespace screens;

namespace {
class CupGroup : public ScreenTest {
protected:
    CallTrace trace;
    void SetUp() override {
        ScreenTest::SetUp();
        // Every handler answers 7 except the bracket's, which answers 0.
        for (const GuestVa h : {gva::ModeTwoMenuSetup, gva::ModeTwoMenuButton, gva::ModeTwoMenuFrame,
                                gva::ModeTwoEntriesSetup, gva::ModeTwoEntriesDraw, gva::ModeTwoEntriesButton,
                                gva::ModeTwoEntriesFrame, gva::SideSelectSetup,
                                gva::SideSelectDraw, gva::SideSelectButton, gva::SideSelectFrame})
            trace.fake(h, 7);
        for (const GuestVa h : {gva::CupBracketSetup, gva::CupBracketDraw, gva::CupBracketButton,
                                gva::CupBracketPadState, gva::CupBracketFrame})
            trace.fake(h, 0);
        for (uint32_t r = 0; r < cup::kRows; ++r) store32(cup::kEntryMarks + 4 * r, 2);
    }
};

struct Tabled {
    GuestVa dispatcher, table;
    GuestVa handlers[4];  // screens 28..31
};
const Tabled kTabled[] = {
    {gva::DispatchCupGroupSetup, 0x0FAB6A,
     {gva::ModeTwoMenuSetup, gva::ModeTwoEntriesSetup, gva::CupBracketSetup, gva::SideSelectSetup}},
    {gva::DispatchCupGroupButton, 0x0FAC2E,
     {gva::ModeTwoMenuButton, gva::ModeTwoEntriesButton, gva::CupBracketButton, gva::SideSelectButton}},
    {gva::DispatchCupGroupFrame, 0x0FACF3,
     {gva::ModeTwoMenuFrame, gva::ModeTwoEntriesFrame, gva::CupBracketFrame, gva::SideSelectFrame}},
};

TEST_F(CupGroup, NumbersOutsideTheGroupAnswerZeroAndTouchNothing) {
    const GuestVa all[5] = {gva::DispatchCupGroupSetup, gva::DispatchCupGroupDraw, gva::DispatchCupGroupButton,
                            gva::DispatchCupGroupPadState, gva::DispatchCupGroupFrame};
    for (const uint32_t number : {27u, 32u, 0u, 0xFFFFFFFFu})
        for (const GuestVa d : all) EXPECT_EQ(call_guest(d, {number, 0x41, 0, 0}), 0u) << number;
    EXPECT_TRUE(trace.calls().empty());
    for (uint32_t r = 0; r < cup::kRows; ++r) EXPECT_EQ(load32(cup::kEntryMarks + 4 * r), 2u);
}

// Each table's labels lie in the dispatcher's body in case order; the table names them in a
// permuted order, so screen 28 + i reaches the case its entry names. A label outside the body is
// jumped to and answers for the dispatcher.
TEST_F(CupGroup, TabledEventsFollowThePlacedTable) {
    const unsigned perm[4] = {2, 0, 3, 1};  // entry i holds the label of case perm[i]
    for (const Tabled& t : kTabled) {
        for (uint32_t i = 0; i < 4; ++i) store32(t.table + 4 * i, t.dispatcher + 0x10 + 4 * perm[i]);
        for (uint32_t i = 0; i < 4; ++i) {
            trace.clear();
            const uint32_t answer = call_guest(t.dispatcher, {28 + i, 0x800, 3});
            ASSERT_EQ(trace.order(), std::vector<GuestVa>{t.handlers[perm[i]]}) << std::hex << t.dispatcher << " " << i;
            EXPECT_EQ(answer, perm[i] == 2 ? 1u : 7u);  // the bracket's 0 counts as consumed
            if (t.dispatcher == gva::DispatchCupGroupButton) {
                EXPECT_EQ(trace.calls()[0].arg[0], 0x800u);
                EXPECT_EQ(trace.calls()[0].arg[1], 3u);
            }
        }
        trace.clear();
        ScopedFake elsewhere(0x0E0000, [] { answer_eax(9); ret(); });
        store32(t.table + 4, 0x0E0000);
        EXPECT_EQ(call_guest(t.dispatcher, {29, 0x800, 3}), 9u);
        EXPECT_TRUE(trace.calls().empty());
    }
}

TEST_F(CupGroup, DrawAndPadStateByCompareChain) {
    EXPECT_EQ(call_guest(gva::DispatchCupGroupDraw, {28}), 0u);
    EXPECT_TRUE(trace.calls().empty());
    EXPECT_EQ(call_guest(gva::DispatchCupGroupDraw, {29}), 7u);
    EXPECT_EQ(call_guest(gva::DispatchCupGroupDraw, {30}), 1u);
    EXPECT_EQ(call_guest(gva::DispatchCupGroupDraw, {31}), 7u);
    EXPECT_EQ(trace.order(),
              (std::vector<GuestVa>{gva::ModeTwoEntriesDraw, gva::CupBracketDraw, gva::SideSelectDraw}));

    trace.clear();
    EXPECT_EQ(call_guest(gva::DispatchCupGroupPadState, {28, 0, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::DispatchCupGroupPadState, {31, 0, 0, 0}), 1u);
    EXPECT_TRUE(trace.calls().empty());
    EXPECT_EQ(call_guest(gva::DispatchCupGroupPadState, {30, 0x10, 0x20, 2}), 1u);
    ASSERT_EQ(trace.order(), std::vector<GuestVa>{gva::CupBracketPadState});
    EXPECT_EQ(trace.calls()[0].arg[0], 0x10u);
    EXPECT_EQ(trace.calls()[0].arg[1], 0x20u);
    EXPECT_EQ(trace.calls()[0].arg[2], 2u);
    for (uint32_t r = 0; r < cup::kRows; ++r) EXPECT_EQ(load32(cup::kEntryMarks + 4 * r), 2u);
}

// Screen 29's pad state, inline in the group and at its own entry: the marks clear only for the
// pad of the last button, with its repeat run out and nothing held.
TEST_F(CupGroup, EntriesPadStateClearsTheMarks) {
    constexpr GuestVa kLastPad = 0x36D098, kRepeat = 0x34AE18;
    struct Case {
        uint32_t last_pad, repeat, held;
        bool clears;
    };
    const Case cases[] = {
        {1, 0xFFFFFFFF, 0, true},
        {2, 0xFFFFFFFF, 0, false},  // another pad
        {1, 0, 0, false},           // a repeat still pending
        {1, 0xFFFFFFFF, 0x40, false},
    };
    for (const GuestVa via : {gva::DispatchCupGroupPadState, gva::ModeTwoEntriesPadState}) {
        for (const Case& c : cases) {
            for (uint32_t r = 0; r < cup::kRows; ++r) store32(cup::kEntryMarks + 4 * r, 1 + r);
            store32(kLastPad, c.last_pad);
            store32(kRepeat + 4, c.repeat);
            const uint32_t answer = via == gva::ModeTwoEntriesPadState
                                        ? call_guest(via, {c.held, 0x55, 1})
                                        : call_guest(via, {29, c.held, 0x55, 1});
            EXPECT_EQ(answer, 1u);
            for (uint32_t r = 0; r < cup::kRows; ++r)
                EXPECT_EQ(load32(cup::kEntryMarks + 4 * r), c.clears ? 0u : 1 + r) << c.last_pad << " " << c.held;
        }
    }
    EXPECT_TRUE(trace.calls().empty());
}
}  // namespace
