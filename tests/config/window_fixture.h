#pragma once
// The settings window over a settings folder of the test's own, with message boxes that the
// test answers, and the user's gestures: choosing an entry, clicking, switching pages and
// pressing keys through the window system.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/prompts.h"
#include "config/settings_store.h"
#include "config/settings_window.h"
#include "tests/config/settings_folder.h"

struct PromptLog {
    int save_failed = 0;
    std::string cause;  // what the last save-failure box said below its first line
    int read_failed = 0;
    std::string unread;  // what the read-failure box said below its first line
    int asked = 0;
    CloseAnswer answer = CloseAnswer::cancel;
};
PromptLog& prompt_log();
// Makes the message boxes answer from prompt_log() (and count what was shown).
void answer_prompts_from_log();

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the files as the program does and shows the window; pack_found overrides the search.
    void open(int pack_found = -1);

    template <typename T>
    T* control(int id) const {
        T* c = view->findChild<T*>(QString("ctl%1").arg(id));
        EXPECT_NE(c, nullptr) << "control " << id;
        return c;
    }
    QComboBox* choice(int row) const { return control<QComboBox>(200 + row); }
    QCheckBox* check(int id) const { return control<QCheckBox>(id); }
    QTableWidget* list() const { return control<QTableWidget>(101); }
    std::string status() const { return view->status().toStdString(); }
    std::string cell(int row, int column) const { return list()->item(row, column)->text().toStdString(); }

    // Picks an entry of a choice box from its open list, as a user does.
    void choose(int row, int index);
    void click(int id);
    void page(int p);
    // Selects a list row and starts a capture with button 102 or 103.
    void capture(int row, bool alternate);
    // One key press and release through the window system (where the keyboard grab applies).
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);

    std::unique_ptr<SettingsFolder> folder;
    ConfigState state;
    std::unique_ptr<SettingsWindow> window;
    SettingsWindow* view = nullptr;  // the window the gestures go to
};
