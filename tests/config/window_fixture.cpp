/*
 * Drives the settings window the way a user would, for the tests built on this fixture. The prompt
 * handlers hold no state of their own: they count into one process-wide log, and a test sets its
 * answer there beforehand. Gestures go through view, so open() has to come first.
 */
#include "tests/config/window_fixture.h"

#include <QAbstractItemView>

PromptLog& prompt_log() {
    static PromptLog log;
    return log;
}

void answer_prompts_from_log() {
    config_prompts().save_failed = [](QWidget*, const QString& cause) {
        ++prompt_log().save_failed;
        prompt_log().cause = cause.toStdString();
    };
    config_prompts().read_failed = [](QWidget*, const QString& causes) {
        ++prompt_log().read_failed;
        prompt_log().unread = causes.toStdString();
    };
    config_prompts().save_before_close = [](QWidget*) {
        ++prompt_log().asked;
        return prompt_log().answer;
    };
}

void WindowTest::SetUp() {
    folder = std::make_unique<SettingsFolder>();
    // Counts and answer outlive a test, so each one starts again from zero and cancel.
    prompt_log() = PromptLog{};
    answer_prompts_from_log();
}

void WindowTest::TearDown() {
    view = nullptr;
    window.reset();
    folder.reset();
}

void WindowTest::open(int pack_found) {
    load_key_map(&state);
    load_video_options(&state);
    load_texture_settings(&state);
    // Done after the loads and before the window is built; -1 keeps the loaded value.
    if (pack_found >= 0) state.pack_found = pack_found;
    window = std::make_unique<SettingsWindow>(&state);
    view = window.get();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
}

void WindowTest::choose(int row, int index) {
    QComboBox* box = choice(row);
    box->showPopup();
    // This only highlights the entry; Return then commits it.
    box->view()->setCurrentIndex(box->model()->index(index, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
}

void WindowTest::click(int id) {
    QWidget* w = control<QWidget>(id);
    // Near the left edge, since a check box ignores clicks beyond its indicator and label.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(8, w->height() / 2));
}

void WindowTest::page(int p) { control<QTabWidget>(100)->setCurrentIndex(p); }

void WindowTest::capture(int row, bool alternate) {
    list()->selectRow(row);
    click(alternate ? 103 : 102);
}

void WindowTest::press(Qt::Key key, Qt::KeyboardModifiers mods) {
    QTest::keyClick(view->windowHandle(), key, mods);
}
