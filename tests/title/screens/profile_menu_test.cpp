// Screen 38, the profile menu: its locks, the two questions naming the profile and their answers,
// and the frame that runs only the save-all dialog while it is requested.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/files/storage_names.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"

using namespace screens::profile;
namespace dialog = screens::dialog;

namespace {
constexpr GuestVa kCursor = 0x34AFCC, kEntryFlags = 0x34B244, kAction = 0x36D1C8;

// Replaces the dialog, the storage steps and the screen set-up with recording fakes, leaving the
// menu's own decisions to be seen in the cursor, the entry flags and the calls made.
class ProfileMenu : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<std::pair<std::string, std::string>> opened;  // title, body
    void SetUp() override {
        ScreenTest::SetUp();
        test_guest_clear(descriptor(0), kProfileBytes - kDescriptor);
        for (uint32_t i = 0; i < 6; ++i) store32(kEntryFlags + 4 * i, 0);
        // The frame looks at these words to decide whether a dialog is running, so each test
        // starts with them at zero.
        for (GuestVa w : {kVariantRequest, kVariantKind, kVariantStep, kVariantState, dialog::kState}) store32(w, 0);
        for (GuestVa va : {gva::SetCursorList, gva::InitScreenItemEffects, gva::StartSaveAllDialog,
                           gva::ResetProfileAndPage, gva::BuildScreenVariant, gva::StorageScreenStep})
            trace.fake(va);
        trace.fake(gva::GetText, 0, [] {
            // Returns the id as text, with a name slot added when argument 1 is 1. Id 556 gives
            // "556:%s" and so "556:PLAYER". The four ids checked below fall into different cells
            // modulo 64, so title and body do not overwrite each other.
            const GuestVa va = 0x5F0000 + 0x40 * (stack_arg32(0) % 64);
            put_text(va, std::to_string(stack_arg32(0)) + (stack_arg32(1) == 1 ? ":%s" : ""));
            cpu.eax = va;
        });
        trace.fake(gva::OpenScreenDialog, 1, [this] {
            opened.emplace_back(text_at(stack_arg32(0)), text_at(stack_arg32(1)));
            EXPECT_EQ(stack_arg32(2), 0u);
            EXPECT_EQ(stack_arg32(3), 2u);
            EXPECT_EQ(stack_arg32(6), 12u);
            // The bits of the float 170.0, compared as a plain word.
            EXPECT_EQ(stack_arg32(7), 0x432A0000u);
            // The real dialog is not run, so the fake marks it open itself; the following frames
            // depend on this state.
            store32(dialog::kState, dialog::kOpen);
        });
    }
    static void in_use(bool yes) {
        put_text(descriptor(0), yes ? "PLAYER" : "");
        // The load state is the same in both cases, leaving the name as the difference.
        store32(descriptor(0) + storage::kHdrLoadState, 1);
    }
    // Bit 0 of an entry's flag word is its lock.
    static bool disabled(uint32_t entry) { return (load32(kEntryFlags + 4 * entry) & 1) != 0; }
    // Plays the part of the dialog: writes its state and chosen value, then runs one frame to let
    // the menu act on them.
    void answer(uint32_t state, uint32_t value) {
        store32(dialog::kState, state);
        store32(dialog::kValue0, value);
        EXPECT_EQ(call_guest(gva::ProfileMenuFrame, {}), 1u);
    }
};

TEST_F(ProfileMenu, LocksOfBothForms) {
    for (const bool used : {false, true}) {
        in_use(used);
        for (uint32_t i = 0; i < 6; ++i) store32(kEntryFlags + 4 * i, 0);
        // The cursor starts on an entry that is locked when no profile is in use. It must then
        // move to 0, and stay at 2 when the entry is open.
        store32(kCursor, 2);
        EXPECT_EQ(call_guest(gva::ProfileMenuSetupB, {}), 1u);
        EXPECT_EQ(trace.of(gva::SetCursorList).back().arg[0], 0x2B3CA8u);
        EXPECT_EQ(disabled(1), !used);
        EXPECT_EQ(disabled(2), !used);
        EXPECT_FALSE(disabled(3));
        EXPECT_EQ(load32(kCursor), used ? 2u : 0u);
    }
    // The two values differ in bit 0 alone, the bit that opens entry 1. Bit 8 is set in both and
    // must not open it.
    for (const uint32_t flag : {0x100u, 0x101u}) {
        for (uint32_t i = 0; i < 6; ++i) store32(kEntryFlags + 4 * i, 0);
        store32(descriptor(0) + kFlagWord, flag);
        store32(kCursor, 1);
        call_guest_v(gva::ProfileMenuSetupA, {});
        EXPECT_EQ(trace.of(gva::SetCursorList).back().arg[0], 0x2B3C6Cu);
        EXPECT_EQ(disabled(1), flag == 0x100u);
        EXPECT_FALSE(disabled(2));
        EXPECT_EQ(load32(kCursor), flag == 0x100u ? 0u : 1u);
    }
    // Two passes through each of the two set-ups.
    EXPECT_EQ(trace.of(gva::InitScreenItemEffects).size(), 4u);
}

TEST_F(ProfileMenu, QuestionsAndTheirAnswers) {
    in_use(false);
    store32(kCursor, 1);
    EXPECT_EQ(call_guest(gva::ProfileMenuButton, {0x41, 0}), 0u);
    EXPECT_TRUE(opened.empty()) << "no profile, no question";

    in_use(true);
    // Two presses but one question: 0x82 has neither bit 0 nor bit 6, the bits carried by the
    // other presses in this test.
    EXPECT_EQ(call_guest(gva::ProfileMenuButton, {0x82, 0}), 0u);
    EXPECT_EQ(call_guest(gva::ProfileMenuButton, {0x40, 0}), 0u);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (std::pair<std::string, std::string>{"530", "556:PLAYER"}));
    EXPECT_EQ(load32(kAction), 0u);
    // The value already says yes, but the state is still open, so nothing may start until the
    // state says accepted.
    answer(dialog::kOpen, 1);
    EXPECT_TRUE(trace.of(gva::StartSaveAllDialog).empty()) << "not answered yet";
    answer(dialog::kAccepted, 1);
    EXPECT_EQ(trace.of(gva::StartSaveAllDialog).size(), 1u);
    EXPECT_EQ(load32(dialog::kState), 0u);

    store32(kCursor, 2);
    call_guest(gva::ProfileMenuButton, {0x01, 0});
    EXPECT_EQ(opened.back(), (std::pair<std::string, std::string>{"531", "490:PLAYER"}));
    // The action word remembers which question was asked, 0 from cursor 1 and 1 from cursor 2, so
    // that the answer leads to the right routine.
    EXPECT_EQ(load32(kAction), 1u);
    answer(dialog::kCancelled, 1);
    EXPECT_TRUE(trace.of(gva::ResetProfileAndPage).empty()) << "back closes without action";
    EXPECT_EQ(load32(dialog::kState), 0u);
    // The question has to be opened again after each answer, because answering closes the dialog.
    call_guest(gva::ProfileMenuButton, {0x01, 0});
    answer(dialog::kAccepted, 0);
    EXPECT_TRUE(trace.of(gva::ResetProfileAndPage).empty()) << "no";
    call_guest(gva::ProfileMenuButton, {0x01, 0});
    answer(dialog::kAccepted, 1);
    const GuestCall reset = trace.of(gva::ResetProfileAndPage).at(0);
    EXPECT_EQ(reset.arg[0], 0u);
    EXPECT_EQ(reset.arg[1], 0xFFFFFFFFu);
    // ResetProfileAndPage is a fake that changes nothing, so the move to 0 is the frame's own
    // work.
    EXPECT_EQ(load32(kCursor), 0u) << "in the same frame";
}

// While the save-all dialog is requested the frame runs only it; the locks wait for its end.
TEST_F(ProfileMenu, FrameRunsOnlyTheVariantFlow) {
    in_use(false);
    store32(kVariantRequest, 9);
    store32(kVariantKind, 9);
    EXPECT_EQ(call_guest(gva::ProfileMenuFrame, {}), 1u);
    EXPECT_EQ(trace.of(gva::BuildScreenVariant).size(), 1u);
    EXPECT_FALSE(disabled(1));
    // Ending takes several frames: this one closes the dialog and clears the kind without building
    // again, the next clears the request, and the locks return in the one after that.
    store32(kVariantStep, 99);
    store32(dialog::kState, dialog::kAccepted);
    call_guest(gva::ProfileMenuFrame, {});
    EXPECT_EQ(trace.of(gva::BuildScreenVariant).size(), 1u);
    EXPECT_EQ(load32(kVariantKind), 0u);
    EXPECT_EQ(load32(dialog::kState), 0u);
    call_guest(gva::ProfileMenuFrame, {});
    EXPECT_EQ(load32(kVariantRequest), 0u);
    EXPECT_FALSE(disabled(1));
    call_guest(gva::ProfileMenuFrame, {});
    EXPECT_TRUE(disabled(1)) << "the locks again once the flow has ended";
}
}  // namespace
