/*
 * Drives the settings window's key page with simulated clicks and key presses, then checks the
 * list's cells, the status text and the key map in memory. Most tests open the window, switch to
 * the controls page, start a capture for one row and slot, and press a key. An accepted key or
 * Escape ends the capture, while a refused key leaves it waiting. The last two tests need no
 * settings window: one runs a page over its own state and records its callbacks, the other checks
 * the names of key codes.
 */
#include "config/key_page.h"

#include <QKeyEvent>

#include <vector>

#include "config/key_names.h"
#include "tests/config/window_fixture.h"

namespace {

// The values serve both as row numbers in the list and as indexes into state.keys, so they must
// follow the order of the action table.
enum Action { kDpadUp = 0, kA = 8, kB = 9, kX = 10, kLstickUp = 16, kLstickDown = 17 };

TEST_F(WindowTest, KeyListShowsTheBindingsInThreeColumns) {
    // Written before open(), so that the window shows these bindings from the start.
    folder->write("keymap.ini", "[keys]\ndpad_up=300\nb=233\n");
    open();
    page(SettingsWindow::kControls);
    EXPECT_EQ(list()->horizontalHeaderItem(2)->text(), "Alternate key");
    EXPECT_EQ(list()->columnWidth(0), 210);
    EXPECT_EQ(cell(kDpadUp, 0), "D-pad up");
    EXPECT_EQ(cell(kDpadUp, 1), "Up arrow");  // 300 is no key code: the default
    EXPECT_EQ(cell(kDpadUp, 2), "(none)");
    EXPECT_EQ(cell(kB, 1), "Key 233");        // a code without a name
    EXPECT_EQ(cell(kLstickUp, 2), "Keypad 8");
    EXPECT_TRUE(list()->selectionModel()->isRowSelected(0));
}

TEST_F(WindowTest, TakingAnotherActionsKeyMovesIt) {
    open();
    page(SettingsWindow::kControls);
    // The second argument picks the slot: false for the key in column 1, true for the alternate in
    // column 2.
    capture(kLstickDown, false);
    EXPECT_EQ(status(), "Press the new key for \"Left stick down\"  (Esc cancels).");
    press(Qt::Key_W);
    // W is Left stick up's default. A code may sit in one slot only, so the old slot is emptied
    // and not left sharing the key.
    EXPECT_EQ(cell(kLstickUp, 1), "(none)");
    EXPECT_EQ(cell(kLstickDown, 1), "W");
    EXPECT_EQ(status(), "W was moved here from \"Left stick up\".");
    EXPECT_FALSE(window->key_page().capturing());
    EXPECT_TRUE(window->unsaved());
}

TEST_F(WindowTest, AKeyMovesBetweenTheTwoSlotsOfOneAction) {
    open();
    page(SettingsWindow::kControls);
    capture(kDpadUp, true);
    EXPECT_EQ(status(), "Press the new alternate key for \"D-pad up\"  (Esc cancels).");
    // Up arrow is already this action's own key, so the move stays within one row and the status
    // names the same action as the source.
    press(Qt::Key_Up);
    EXPECT_EQ(cell(kDpadUp, 1), "(none)");
    EXPECT_EQ(cell(kDpadUp, 2), "Up arrow");
    EXPECT_EQ(status(), "Up arrow was moved here from \"D-pad up\".");
}

TEST_F(WindowTest, TheKeyTheSlotHoldsMovesNothing) {
    open();
    page(SettingsWindow::kControls);
    capture(kA, false);
    // Z is A's default. The slot being assigned is not counted as another holder, so the text is
    // the plain one, yet the assignment still marks the window unsaved.
    press(Qt::Key_Z);
    EXPECT_EQ(cell(kA, 1), "Z");
    EXPECT_EQ(status(), "\"A\" is now Z.");
    EXPECT_TRUE(window->unsaved());
}

TEST_F(WindowTest, AHeldKeyBindsOnce) {
    open();
    page(SettingsWindow::kControls);
    capture(kX, false);
    QKeyEvent first(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &first);
    EXPECT_EQ(cell(kX, 1), "K");
    EXPECT_EQ(cell(21, 1), "(none)");  // Right stick down gave it up
    capture(kA, false);
    // The last argument sets Qt's auto-repeat flag. Without that check, holding K a little too
    // long would take it from X and give it to A.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(window.get(), &repeat);
    EXPECT_EQ(cell(kX, 1), "K") << "the repeat of the held key is dropped";
    EXPECT_TRUE(window->key_page().capturing());
}

TEST_F(WindowTest, GameKeysAreRefusedAndTheCaptureGoesOn) {
    open();
    page(SettingsWindow::kControls);
    capture(kA, false);
    press(Qt::Key_Alt);
    EXPECT_EQ(status(), "Alt is used by the game itself (menus, fullscreen, Alt+Enter, Esc) and can't be assigned. "
                        "Press another key.");
    EXPECT_TRUE(window->key_page().capturing());
    press(Qt::Key_F11);
    // Only the start is compared: the refusal names the key pressed last.
    EXPECT_EQ(status().substr(0, 4), "F11 ");
    press(Qt::Key_F4, Qt::AltModifier);  // Alt+F4 binds F4 and closes nothing
    EXPECT_EQ(cell(kA, 1), "F4");
    EXPECT_TRUE(window->isVisible());
    capture(kB, false);
    press(Qt::Key_F10);
    EXPECT_EQ(cell(kB, 1), "F10");
    // 0x79 is 121, the code of F10 counted from F1 at 112 (112 + 9).
    EXPECT_EQ(state.keys[kB].key, 0x79);
}

TEST_F(WindowTest, TabAndEscapeReachTheCapture) {
    open();
    page(SettingsWindow::kControls);
    capture(kA, false);
    // Qt normally uses Tab to move the focus between widgets, so the key must be caught before the
    // list handles it.
    list()->setFocus();  // the keyboard is the capture's wherever the focus is
    press(Qt::Key_Tab);
    EXPECT_EQ(cell(kA, 1), "Tab");
    capture(kB, true);
    press(Qt::Key_Escape);
    EXPECT_EQ(status(), "Cancelled.");
    EXPECT_EQ(cell(kB, 2), "(none)");
    EXPECT_FALSE(window->key_page().capturing());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, ClearEmptiesBothKeysAndNeedsARow) {
    open();
    page(SettingsWindow::kControls);
    // This row has both a key and an alternate by default (W and Keypad 8), so the test shows that
    // both slots are emptied.
    list()->selectRow(kLstickUp);
    click(104);
    EXPECT_EQ(cell(kLstickUp, 1), "(none)");
    EXPECT_EQ(cell(kLstickUp, 2), "(none)");
    EXPECT_EQ(status(), "Cleared. That action has no key until you assign one.");
    EXPECT_TRUE(window->unsaved());

    capture(kA, false);  // Clear and Save leave a capture running
    click(104);
    click(106);
    EXPECT_TRUE(window->key_page().capturing());
    EXPECT_EQ(cell(kA, 1), "(none)");
    // Ends the running capture, so the last check below can only fail if one of the buttons
    // started a new one.
    press(Qt::Key_Escape);

    list()->clearSelection();
    for (int id : {102, 103, 104}) {
        click(id);
        EXPECT_EQ(status(), "Select an action in the list first.") << id;
    }
    EXPECT_FALSE(window->key_page().capturing());
}

TEST_F(WindowTest, DoubleClickCapturesTheColumnsSlot) {
    open();
    page(SettingsWindow::kControls);
    QRect r = list()->visualItemRect(list()->item(kB, 2));
    // Qt's item views accept a double click only on the item that was pressed before, hence the
    // press and release first.
    QTest::mousePress(list()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    ASSERT_TRUE(window->key_page().capturing());
    EXPECT_EQ(window->key_page().capture_row(), kB);
    EXPECT_TRUE(window->key_page().capture_alternate());
}

// The key page alone, with every status text it shows recorded.
// (A key map that the load takes never holds one code twice; the page takes a key from every
// slot that holds it all the same.)
TEST(KeyPage, OneCodeInSeveralSlotsIsTakenFromEachWithOneTextPerMove) {
    ConfigState state;
    default_key_map(&state);
    // Together with Left stick up's default, W now sits in three slots: two primary keys and one
    // alternate.
    state.keys[8].key = 87;  // W, also Left stick up's default
    state.keys[9].alt = 87;
    QWidget window;
    std::vector<std::string> said;
    int changes = 0;
    KeyPage keys(&state, {&window, [&](const QString& t) { said.push_back(t.toStdString()); }, [&] { ++changes; }});
    window.show();
    keys.begin_key_capture(false);  // row 0, D-pad up
    // Starting the capture shows its own prompt, which is dropped here so that only the texts of
    // the assignment remain.
    said.clear();
    keys.assign_captured_key('W');
    EXPECT_EQ(said, (std::vector<std::string>{"W was moved here from \"A\".", "W was moved here from \"B\".",
                                              "W was moved here from \"Left stick up\"."}));
    // Starts at 1 because row 0 is the one that receives W.
    for (int i = 1; i < kKeyActionCount; ++i) {
        EXPECT_NE(state.keys[i].key, 'W') << i;
        EXPECT_NE(state.keys[i].alt, 'W') << i;
    }
    EXPECT_EQ(state.keys[0].key, 'W');
    // Three slots are emptied and one is filled, but the change callback runs once for the whole
    // assignment.
    EXPECT_EQ(changes, 1);
}

TEST(KeyNames, TheListsNamesOfCodes) {
    struct Case {
        int code;
        const char* name;
    };
    // 0 marks an empty slot. A code without a name is shown by its number, even 300, which lies
    // outside the 0 to 255 a key map accepts.
    const Case cases[] = {{0, "(none)"}, {8, "Backspace"}, {13, "Enter"}, {16, "Shift"}, {17, "Ctrl"},
                          {32, "Space"}, {38, "Up arrow"}, {104, "Keypad 8"}, {233, "Key 233"}, {300, "Key 300"}};
    for (const Case& c : cases) EXPECT_EQ(key_display_name(c.code), c.name) << c.code;
}

}  // namespace
