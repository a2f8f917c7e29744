// The event dispatcher: the handler first, the quit event, the default cases chosen through the
// title's tables, and the display block's reset and options.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "tests/support/guest_window.h"
#include "tests/title/flow/app_shell_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/app_shell_names.h"

namespace {
using namespace app_shell;
// Tests SendEvent by writing the two tables it picks a default case from into guest memory, then
// checking which faked routines ran and what came back. An event goes to AppEventHandler first; an
// answer of 2 sends it on to the byte at kBytes + event - 1, which gives a row of kLabels, and the
// address in that row selects the case. The four-byte labels end exactly where the bytes begin:
// 0x136F8D + 10 * 4 = 0x136FB5. Tests of a single routine call it directly with its own body in
// place and read the result from its answer, the log or guest memory.
constexpr GuestVa kBytes = 0x136FB5, kLabels = 0x136F8D;
// The default cases in the title's label order.
constexpr std::array<GuestVa, 10> kCaseLabels = {0x136ED1, 0x136EE4, 0x136EFE, 0x136F15, 0x136F25,
                                                 0x136F35, 0x136F43, 0x136F5A, 0x136F68, 0x136F78};

// The handler is faked for each test and answers 2, so an event reaches the default cases unless
// the test changes that answer. The case routines keep their own bodies until a test calls
// fake_cases.
class AppEventsTest : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        test_guest_clear(0x3B3F58, 0x50);
        fake({{gva::AppEventHandler, "AppEventHandler"}});
        write_labels(kCaseLabels);
        // Every event selects the last case (nothing, 2) unless a test says otherwise. The byte
        // just before the table (the high byte of the last label, 0) and the one just after it
        // select cases with a routine, so a read outside the table shows.
        for (uint32_t e = 0; e < 28; ++e) store8(kBytes + e, 9);
        store8(kBytes + 28, 5);
        answer[gva::AppEventHandler] = 2;
    }
    // The routines of the default cases.
    void fake_cases() {
        // With these fakes the log records each call and answer[] supplies its result. A test that
        // checks what one of these routines does itself must not call this first.
        fake({{gva::ApplyCurrentVideoMode, "ApplyCurrentVideoMode"},
              {gva::ResendAsEvent2, "ResendAsEvent2"},
              {gva::CompareEventArgString, "CompareEventArgString"},
              {gva::EventDefaultReturnOneA, "ReturnOneA"},
              {gva::EventDefaultReturnOneB, "ReturnOneB"},
              {gva::GraphicsShutdown, "GraphicsShutdown"},
              {gva::GraphicsStartup, "GraphicsStartup"},
              {gva::CallEmptyHook, "CallEmptyHook"},
              {gva::ResetDisplayBlock, "ResetDisplayBlock"}});
    }
    static void write_labels(const std::array<GuestVa, 10>& labels) {
        for (uint32_t i = 0; i < 10; ++i) store32(kLabels + 4 * i, labels[i]);
    }
    uint32_t send(uint32_t event, uint32_t arg) { return call_guest(gva::SendEvent, {event, arg}); }
};

// Event 5 reads byte 5 - 1 = 4, which is pointed at GraphicsShutdown here. A dispatcher that went
// on after 0 or 1 would add that name to the log, so the single entry shows that 0 is as final as
// 1.
TEST_F(AppEventsTest, TheHandlersAnswerStandsUnlessItIsTwo) {
    fake_cases();
    for (uint32_t handler : {0u, 1u}) {
        log.clear();
        answer[gva::AppEventHandler] = handler;
        store8(kBytes + 4, 5);  // event 5 would shut the graphics down
        EXPECT_EQ(send(5, 0x77), handler);
        EXPECT_EQ(called(), Names{"AppEventHandler"});
        EXPECT_EQ(log.calls()[0].arg[0], 5u);
        EXPECT_EQ(log.calls()[0].arg[1], 0x77u);
    }
}

// The quit word is cleared before each round, so every handler answer has to raise it afresh. With
// 2 the event also runs through the tables to the empty case and still comes back as 2. Event 20,
// the neighbour, must leave the word at 0.
TEST_F(AppEventsTest, EventTwentyOneRaisesQuitWhateverTheAnswer) {
    store8(kBytes + 21 - 1, 9);
    for (uint32_t handler : {1u, 0u, 2u}) {
        store32(kQuit, 0);
        answer[gva::AppEventHandler] = handler;
        EXPECT_EQ(send(21, 0), handler) << handler;
        EXPECT_EQ(load32(kQuit), 1u) << handler;
    }
    store32(kQuit, 0);
    send(20, 0);
    EXPECT_EQ(load32(kQuit), 0u);
}

// Event 0 would read the byte before the table, which is 0 and selects ApplyCurrentVideoMode;
// event 29 would read the 5 stored after it and select GraphicsShutdown. 0xFFFFFFFF covers a code
// that a signed upper-bound check would let through as -1.
TEST_F(AppEventsTest, EventsOutsideOneToTwentyEightReadNoTable) {
    fake_cases();
    for (uint32_t event : {0u, 29u, 0xFFFFFFFFu}) {
        log.clear();
        EXPECT_EQ(send(event, 0), 2u) << event;
        EXPECT_EQ(called(), Names{"AppEventHandler"}) << event;
    }
}

// Pairs of rows with the same label show how a routine's answer is used: label 0 turns 7 into 1
// and keeps 0, while label 1 gives 1 although its routine answered 0. Labels 2 and 6 are tried
// with both 1 and 0.
TEST_F(AppEventsTest, EveryDefaultLabelRunsItsCaseAndGivesItsAnswer) {
    const struct Case {
        uint32_t label;
        const char* routine;  // nullptr: no call
        uint32_t routine_answer, expect;
        bool passes_arg;
    } cases[] = {
        {0, "ApplyCurrentVideoMode", 7, 1, false}, {0, "ApplyCurrentVideoMode", 0, 0, false},
        {1, "ResendAsEvent2", 0, 1, true},         {2, "CompareEventArgString", 1, 1, true},
        {2, "CompareEventArgString", 0, 0, true},  {3, "ReturnOneA", 0, 1, false},
        {4, "ReturnOneB", 0, 1, false},            {5, "GraphicsShutdown", 0, 1, false},
        {6, "GraphicsStartup", 1, 1, true},        {6, "GraphicsStartup", 0, 0, true},
        {7, "CallEmptyHook", 0, 1, false},         {8, "ResetDisplayBlock", 0, 1, false},
        {9, nullptr, 0, 2, false},
    };
    fake_cases();
    const GuestVa routine_of[10] = {gva::ApplyCurrentVideoMode, gva::ResendAsEvent2,     gva::CompareEventArgString,
                                    gva::EventDefaultReturnOneA, gva::EventDefaultReturnOneB, gva::GraphicsShutdown,
                                    gva::GraphicsStartup,        gva::CallEmptyHook,      gva::ResetDisplayBlock,
                                    0};
    for (const Case& c : cases) {
        log.clear();
        // One event is enough for all the cases: event 13 reads byte 12, and rewriting that byte
        // moves it to the next label.
        store8(kBytes + 13 - 1, static_cast<uint8_t>(c.label));
        if (routine_of[c.label]) answer[routine_of[c.label]] = c.routine_answer;
        EXPECT_EQ(send(13, 0xABC), c.expect) << c.label;
        const Names expect = c.routine ? Names{"AppEventHandler", c.routine} : Names{"AppEventHandler"};
        EXPECT_EQ(called(), expect) << c.label;
        // Entry 0 in the log is the handler, so the routine's own argument is in entry 1.
        if (c.passes_arg) {
            EXPECT_EQ(log.calls()[1].arg[0], 0xABCu) << c.label;
        }
    }
}

TEST_F(AppEventsTest, TheTitlesTablesChooseTheCase) {
    // The label table reversed and two events pointed at new rows: a mapping built into the
    // code would run other cases.
    std::array<GuestVa, 10> reversed;
    // Row i takes label 9 - i, so row 1 gets entry 8 and row 3 gets entry 6. In the usual order
    // those rows would run ResendAsEvent2 and EventDefaultReturnOneA instead.
    for (uint32_t i = 0; i < 10; ++i) reversed[i] = kCaseLabels[9 - i];
    write_labels(reversed);
    fake_cases();
    store8(kBytes + 3 - 1, 1);   // row 1 now holds 0x136F68: ResetDisplayBlock
    store8(kBytes + 28 - 1, 3);  // row 3 now holds 0x136F43: GraphicsStartup
    send(3, 0);
    answer[gva::GraphicsStartup] = 1;
    EXPECT_EQ(send(28, 5), 1u);
    // The log is not cleared between the two sends, so the list shows both events in order, each
    // with its handler call first.
    EXPECT_EQ(called(), (Names{"AppEventHandler", "ResetDisplayBlock", "AppEventHandler", "GraphicsStartup"}));
}

// The routine runs with its own body here and its argument must arrive unchanged with event 2. The
// handler answers 0 so that a routine passing that answer on would fail the check for 1.
TEST_F(AppEventsTest, ResendAsEventTwoAnswersOneWhateverEventTwoGives) {
    answer[gva::AppEventHandler] = 0;
    EXPECT_EQ(call_guest(gva::ResendAsEvent2, {0x1234}), 1u);
    ASSERT_EQ(called(), Names{"AppEventHandler"});
    EXPECT_EQ(log.calls()[0].arg[0], 2u);
    EXPECT_EQ(log.calls()[0].arg[1], 0x1234u);
}

// The shorter and longer texts share a beginning with the stored one, so a comparison that stopped
// at the end of either string would wrongly answer 1.
TEST_F(AppEventsTest, TheEventTextIsComparedWhole) {
    put_text(0x2B78E8, "dash");
    const struct {
        const char* text;
        uint32_t expect;
    } cases[] = {{"dash", 1}, {"das", 0}, {"dashes", 0}, {"", 0}};
    for (const auto& c : cases) {
        put_text(kScratch, c.text);
        EXPECT_EQ(call_guest(gva::CompareEventArgString, {kScratch}), c.expect) << c.text;
    }
}

// An option takes 12 bytes: its index, a word that becomes 1 once it is set, and the value. Option
// 2, for example, ends as 2, 1, 52.
TEST_F(AppEventsTest, OnlyOptionsZeroToTwoAreSet) {
    call_guest(gva::ResetDisplayBlock, {});
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(call_guest(gva::SetDisplayOption, {i, 50 + i}), 1u);
        EXPECT_EQ(load32(kOptions + 12 * i + 0), i);
        EXPECT_EQ(load32(kOptions + 12 * i + 4), 1u);
        EXPECT_EQ(load32(kOptions + 12 * i + 8), 50 + i);
    }
    // The snapshot is taken after the three valid writes, so a refused index must also leave those
    // values as they are. 0xFFFFFFFF would land 12 bytes before the first option if it were taken
    // as -1.
    std::array<uint8_t, 0x50> before;
    for (uint32_t i = 0; i < before.size(); ++i) before[i] = load8(0x3B3F58 + i);
    for (uint32_t index : {3u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call_guest(gva::SetDisplayOption, {index, 99}), 0u);
        for (uint32_t i = 0; i < before.size(); ++i) ASSERT_EQ(load8(0x3B3F58 + i), before[i]) << index;
    }
}

// The aspect is compared bit for bit, with no tolerance: the 16:9 pattern plus 1 already falls
// back to 4:3, as do 1.5 and 0.
TEST_F(AppEventsTest, ResetKeepsOnlyExactAspects) {
    const struct {
        uint32_t before, after;
    } cases[] = {
        {kAspect16x9, kAspect16x9}, {kAspect4x3, kAspect4x3},   {std::bit_cast<uint32_t>(1.5f), kAspect4x3},
        {0, kAspect4x3},            {kAspect16x9 + 1, kAspect4x3},
    };
    EXPECT_EQ(std::bit_cast<uint32_t>(4.0f / 3.0f), kAspect4x3);
    EXPECT_EQ(std::bit_cast<uint32_t>(16.0f / 9.0f), kAspect16x9);
    for (const auto& c : cases) {
        // The filler makes each zero checked below a word the reset really wrote. The aspect is
        // stored after the fill, because the fill may cover it.
        for (GuestVa a = kModeRecord; a < kOptions + 36; a += 4) store32(a, 0xEEEEEEEE);
        store32(kAspect, c.before);
        EXPECT_EQ(call_guest(gva::ResetDisplayBlock, {}), 1u);
        EXPECT_EQ(load32(kAspect), c.after) << std::hex << c.before;
        EXPECT_EQ(load32(kModeRecord), 0x2B79B0u);
        EXPECT_EQ(load32(kWidth), 0u);
        EXPECT_EQ(load32(kHeight), 0u);
        EXPECT_EQ(load32(kSpareWord), 0u);
        EXPECT_EQ(load32(kQuit), 0u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(load32(kOptions + 12 * i + 0), i);
            EXPECT_EQ(load32(kOptions + 12 * i + 4), 0u);
            EXPECT_EQ(load32(kOptions + 12 * i + 8), 0u);
        }
    }
}
}  // namespace
