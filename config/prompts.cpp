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
    return b == QMessageBox::Yes ? CloseAnswer::yes : b == QMessageBox::No ? CloseAnswer::no : CloseAnswer::cancel;
}

}  // namespace

ConfigPrompts& config_prompts() {
    static ConfigPrompts prompts{box_save_failed, box_read_failed, box_save_before_close};
    return prompts;
}
