// Screen 28, the cup's hub: its set-up questions after a result or a new cup, the locks of entry
// 1, the new-cup question, the reply rules through the placed phase table, the storage variant
// and the winner box, over fakes of the dialog opener, the texts and the save starters.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/files/storage_names.h"
#include "title/screens/cup_screens.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"

GUEST_EXTERN(GetText, 0x0F093B)

using namespace screens;

namespace {
constexpr GuestVa kPhase = 0x36D284, kPhaseTable = 0x0FB209;
constexpr GuestVa kRecord = kScreenScratch + 0x8000, kTexts = kScreenScratch + 0x100;
constexpr uint32_t kWidth = 0x432A0000;

// GetText(id, form) answers a text of its own for the ids the screen reads.
GuestVa text(uint32_t id, uint32_t form) { return kTexts + 0x40 * (id % 100) + 0x20 * form; }

class CupMenu : public ScreenTest {
protected:
    CallTrace trace;
    uint32_t profile_in_use = 1;
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::GetText, 0, [] { cpu.eax = text(stack_arg32(0), stack_arg32(1)); });
        put_text(text(550, 1), "save new cup, %s?");
        put_text(text(548, 1), "save cup, %s?");
        put_text(text(472, 1), "%s won");
        trace.fake(gva::IsProfileInUse, 0, [this] { cpu.eax = profile_in_use; });
        for (const GuestVa va : {gva::StartScreenItemEffects, gva::SetCursorList, gva::InitScreenItemEffects,
                                 gva::OpenScreenDialog, gva::OpenScreenDialogById, gva::StorageScreenStep,
                                 gva::BuildScreenVariant, gva::StartSaveModeTwoDialog, gva::OpenScreen})
            trace.fake(va, 1);
        put_text(profile_name(0), "Ann");
        put_text(kResultInfoName, "Bob");
        store32(kCompetitionMode, kCupMode);
        run_cup(true);
        // The phase table in case order.
        for (uint32_t p = 0; p < 4; ++p) store32(kPhaseTable + 4 * p, gva::ModeTwoMenuFrame + 0x40 + 8 * p);
    }
    static void run_cup(bool runs, bool finished = false) {
        store32(cup::kRecordWord, kRecord);
        store32(kRecord + cup::kRunning, runs ? 1 : 0);
        store32(kRecord + cup::kFinished, finished ? 1 : 0);
    }
    std::vector<GuestCall> dialogs() const {
        std::vector<GuestCall> out;
        for (const GuestCall& c : trace.calls())
            if (c.va == gva::OpenScreenDialog || c.va == gva::OpenScreenDialogById) out.push_back(c);
        return out;
    }
    // The opener's arguments after the two texts: value, flags, count, edit, edit max, edit width.
    static void expect_dialog(const GuestCall& c, GuestVa va, uint32_t title, uint32_t body, uint32_t flags) {
        EXPECT_EQ(c.va, va);
        EXPECT_EQ(c.arg[0], title);
        EXPECT_EQ(c.arg[1], body);
        const uint32_t rest[6] = {0, flags, 0, 0, 12, kWidth};
        for (unsigned n = 0; n < 6; ++n) EXPECT_EQ(c.arg[2 + n], rest[n]) << n;
    }
};

// After a result or a new cup: the save question worded by the opponent index, or without a
// profile the winner box; the flag is cleared either way.
TEST_F(CupMenu, SetupAsksToSaveAfterAResult) {
    struct Case {
        uint32_t in_use, opponent;
        uint32_t title;
        const char* body;
    };
    const Case cases[] = {{1, 0xFFFFFFFF, 401, "save new cup, Ann?"}, {1, 3, 402, "save cup, Ann?"}, {0, 3, 0, ""}};
    for (const Case& c : cases) {
        trace.clear();
        profile_in_use = c.in_use;
        store32(kOpponentIndex, c.opponent);
        store32(kResultRecorded, 1);
        store32(kVariantRequest, 5);
        store32(kResultInfoPending, 1);
        store32(kResultInfoShown, 0);
        store32(kResultInfoVariant, 1);
        EXPECT_EQ(call_guest(gva::ModeTwoMenuSetup, {}), 1u);
        EXPECT_EQ(load32(kResultRecorded), 0u);
        EXPECT_EQ(load32(kVariantRequest), 0u);
        EXPECT_EQ(trace.of(gva::SetCursorList).at(0).arg[0], 0x2B3EEC);
        ASSERT_EQ(dialogs().size(), 1u);
        if (c.in_use) {
            expect_dialog(dialogs()[0], gva::OpenScreenDialog, text(c.title, 0), kMessageText, dialog::kYesNo);
            EXPECT_EQ(text_at(kMessageText), c.body);
            EXPECT_EQ(load32(kPhase), 1u);
            EXPECT_EQ(load32(kResultInfoShown), 0u);
        } else {
            expect_dialog(dialogs()[0], gva::OpenScreenDialog, text(424, 0), kMessageText, dialog::kMessage);
            EXPECT_EQ(text_at(kMessageText), "Bob won");
            EXPECT_EQ(load32(kPhase), 2u);
        }
    }
    // Another mode, or no result: nothing asked, the phase back to 0.
    for (const auto& [mode, recorded] : {std::pair{1u, 1u}, std::pair{2u, 0u}}) {
        trace.clear();
        store32(kPhase, 2);
        store32(kCompetitionMode, mode);
        store32(kResultRecorded, recorded);
        call_guest(gva::ModeTwoMenuSetup, {});
        EXPECT_TRUE(dialogs().empty());
        EXPECT_EQ(load32(kPhase), 0u);
        EXPECT_EQ(load32(kResultRecorded), recorded);
    }
}

// Entry 1 is locked unless a cup runs; a cursor on a locked entry goes to 0, at set-up and on
// every frame.
TEST_F(CupMenu, EntryOneLockedUnlessACupRuns) {
    struct Case {
        GuestVa record;
        bool runs, finished, locked;
    };
    const Case cases[] = {
        {0, true, false, true}, {kRecord, false, false, true}, {kRecord, true, true, true}, {kRecord, true, false, false}};
    for (const GuestVa routine : {gva::ModeTwoMenuSetup, gva::ModeTwoMenuFrame}) {
        for (const Case& c : cases) {
            run_cup(c.runs, c.finished);
            store32(cup::kRecordWord, c.record);
            store32(kCursorEntryFlags + 4, 0x10);
            store32(kCursorIndex, 1);
            store32(dialog::kState, 0);
            call_guest(routine, {});
            EXPECT_EQ(load32(kCursorEntryFlags + 4), c.locked ? 0x11u : 0x10u);
            EXPECT_EQ(load32(kCursorIndex), c.locked ? 0u : 1u);
        }
    }
    // The cursor follows the lock of its own entry only.
    store32(kCursorEntryFlags + 8, 1);
    store32(kCursorIndex, 2);
    call_guest(gva::ModeTwoMenuLockEntries, {});
    EXPECT_EQ(load32(kCursorIndex), 0u);
}

// Accept on entry 0 while a cup runs asks first; nothing else does; the button always goes on.
TEST_F(CupMenu, AcceptOnAnotherCupAsksFirst) {
    store32(kPhase, 2);
    store32(kCursorIndex, 0);
    EXPECT_EQ(call_guest(gva::ModeTwoMenuButton, {0x01, 0}), 0u);
    ASSERT_EQ(dialogs().size(), 1u);
    expect_dialog(dialogs()[0], gva::OpenScreenDialogById, 401, 412, dialog::kYesNo | dialog::kBodyForm1);
    EXPECT_EQ(load32(kPhase), 0u);

    struct Case {
        uint32_t code, cursor;
        bool runs;
    };
    for (const Case& c : {Case{0x41, 0, false}, Case{0x41, 1, true}, Case{0x82, 0, true}, Case{0x1000, 0, true}}) {
        trace.clear();
        run_cup(c.runs);
        store32(kCursorIndex, c.cursor);
        EXPECT_EQ(call_guest(gva::ModeTwoMenuButton, {c.code, 0}), 0u);
        EXPECT_TRUE(dialogs().empty()) << c.code;
    }
}

// The reply rules by phase and answer, reached through the placed table.
TEST_F(CupMenu, ReplyRulesByPhase) {
    enum Effect { kClosed, kRefused, kNothing };
    struct Case {
        uint32_t phase, state, value, cursor;
        Effect effect;
        GuestVa follow;  // the call that follows, 0 none
    };
    const Case cases[] = {
        {0, 3, 1, 0, kClosed, gva::OpenScreen},
        {0, 3, 0, 0, kClosed, 0},
        {0, 4, 1, 0, kClosed, 0},
        {0, 3, 1, 1, kNothing, 0},  // the question is entry 0's
        {1, 3, 1, 1, kClosed, gva::StartSaveModeTwoDialog},
        {1, 3, 0, 1, kClosed, 0},  // the winner box follows (not due here)
        {1, 4, 1, 1, kRefused, 0},
        {2, 3, 0, 1, kClosed, 0},
        {2, 4, 0, 1, kRefused, 0},
        {3, 3, 0, 1, kClosed, 0},
        {3, 4, 0, 1, kClosed, 0},
        {0, 2, 1, 0, kNothing, 0},
        {1, 1, 1, 0, kNothing, 0},
        {4, 3, 1, 0, kNothing, 0},
        {0xFFFFFFFF, 4, 1, 0, kNothing, 0},
    };
    store32(kResultInfoPending, 0);
    for (const Case& c : cases) {
        trace.clear();
        store32(kPhase, c.phase);
        store32(dialog::kState, c.state);
        store32(dialog::kValue0, c.value);
        store32(kCursorIndex, c.cursor);
        store32(kVariantState, 6);
        EXPECT_EQ(call_guest(gva::ModeTwoMenuFrame, {}), 0u);
        const uint32_t want_state = c.effect == kClosed ? 0 : c.effect == kRefused ? 2 : c.state;
        EXPECT_EQ(load32(dialog::kState), want_state) << c.phase << " " << c.state;
        EXPECT_EQ(load32(kVariantState), c.effect == kClosed ? 0u : 6u);
        EXPECT_EQ(trace.of(gva::StorageScreenStep).size(), 1u);
        for (const GuestVa va : {gva::OpenScreen, gva::StartSaveModeTwoDialog})
            EXPECT_EQ(trace.of(va).size(), va == c.follow ? 1u : 0u) << c.phase << " " << c.state;
        if (c.follow == gva::OpenScreen) {
            EXPECT_EQ(trace.of(gva::OpenScreen).at(0).arg[0], 29u);
        }
    }
    // With no box open the frame only locks.
    trace.clear();
    store32(dialog::kState, 0);
    call_guest(gva::ModeTwoMenuFrame, {});
    EXPECT_TRUE(trace.of(gva::StorageScreenStep).empty());

    // The table decides: phases 0 and 2 swapped, phase 0 refuses a cancel.
    store32(kPhaseTable, gva::ModeTwoMenuFrame + 0x50);
    store32(kPhaseTable + 8, gva::ModeTwoMenuFrame + 0x40);
    store32(kPhase, 0);
    store32(dialog::kState, 4);
    call_guest(gva::ModeTwoMenuFrame, {});
    EXPECT_EQ(load32(dialog::kState), 2u);
}

TEST_F(CupMenu, StorageVariantRunsUntilAnswered) {
    store32(kVariantRequest, 1);
    store32(kVariantKind, 7);
    store32(kVariantStep, 98);
    store32(dialog::kState, 3);
    EXPECT_EQ(call_guest(gva::ModeTwoMenuFrame, {}), 1u);
    EXPECT_EQ(trace.of(gva::BuildScreenVariant).size(), 1u);
    store32(kVariantStep, 99);
    store32(dialog::kState, 2);
    call_guest(gva::ModeTwoMenuFrame, {});
    EXPECT_EQ(trace.of(gva::BuildScreenVariant).size(), 2u);

    store32(dialog::kState, 3);
    store32(kVariantState, 3);
    EXPECT_EQ(call_guest(gva::ModeTwoMenuFrame, {}), 1u);
    EXPECT_EQ(trace.of(gva::BuildScreenVariant).size(), 2u);
    EXPECT_EQ(load32(kVariantKind), 0u);
    EXPECT_EQ(load32(kVariantState), 0u);
    EXPECT_EQ(load32(dialog::kState), 0u);
    EXPECT_EQ(load32(kVariantRequest), 1u);

    // The variant over: the request ends and the winner box follows.
    store32(kResultInfoPending, 1);
    store32(kResultInfoShown, 0);
    store32(kResultInfoVariant, 0);
    EXPECT_EQ(call_guest(gva::ModeTwoMenuFrame, {}), 1u);
    EXPECT_EQ(load32(kVariantRequest), 0u);
    ASSERT_EQ(dialogs().size(), 1u);
    expect_dialog(dialogs()[0], gva::OpenScreenDialogById, 424, 427, dialog::kMessage);
    EXPECT_TRUE(trace.of(gva::StorageScreenStep).empty());
}

// The winner box once while ResultInfoShown is 1, only in mode 2 with a result due.
TEST_F(CupMenu, WinnerBoxShownOnce) {
    struct Case {
        uint32_t mode, pending, shown;
        bool opens;
    };
    for (const Case& c : {Case{2, 1, 0, true}, Case{1, 1, 0, false}, Case{2, 0, 0, false}, Case{2, 1, 1, false}}) {
        trace.clear();
        store32(kPhase, 0);
        store32(kCompetitionMode, c.mode);
        store32(kResultInfoPending, c.pending);
        store32(kResultInfoShown, c.shown);
        store32(kResultInfoVariant, 0);
        call_guest(gva::ShowModeTwoInfo, {});
        EXPECT_EQ(dialogs().size(), c.opens ? 1u : 0u);
        EXPECT_EQ(load32(kPhase), c.opens ? 2u : 0u);
        EXPECT_EQ(load32(kResultInfoShown), c.opens || c.shown ? 1u : 0u);
    }
    trace.clear();
    call_guest(gva::ShowModeTwoInfo, {});
    EXPECT_TRUE(dialogs().empty());
}
}  // namespace
