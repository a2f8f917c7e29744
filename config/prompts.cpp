/*
 * Shows the settings application's modal message boxes through one table of function pointers.
 * Callers fetch the table through config_prompts() for each prompt, so a replaced entry takes
 * effect at the next one.
 */
#include "config/prompts.h"

#include <QMessageBox>

namespace {

constexpr const char* kCaption = "Talvero Cup";

void box_save_failed(QWidget* owner, const QString& cause) {
    QMessageBox::critical(owner, kCaption, "The settings could not be saved.\n\n" + cause);
}

void box_read_failed(QWidget* owner, const QString& causes) {
    QMessageBox::critical(owner, kCaption, "The settings could not be read.\n\n" + causes);
}

CloseAnswer box_save_before_close(QWidget* owner) {
    auto b = QMessageBox::question(owner, kCaption, "Save your changes before closing?",
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Anything but Yes or No counts as cancel, so dismissing the box with Escape keeps the window
    // open.
    return b == QMessageBox::Yes ? CloseAnswer::yes : b == QMessageBox::No ? CloseAnswer::no : CloseAnswer::cancel;
}

void box_cannot_go_on(const QString& cause) {
    QMessageBox::critical(nullptr, kCaption,
                          "The settings application has to stop. Changes not saved are lost.\n\n" + cause);
}

}  // namespace

ConfigPrompts& config_prompts() {
    // Built once, in the member order of ConfigPrompts.
    static ConfigPrompts prompts{box_save_failed, box_read_failed, box_save_before_close, box_cannot_go_on};
    return prompts;
}
