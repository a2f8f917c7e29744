#pragma once
// The settings window: a fixed 600 x 590 window with the pages Video, Controls and Textures, a
// status line that says what just happened, and the buttons Reset to defaults, Save and Close.
// Values change in memory; Save writes them for the game's next start, and closing with
// unsaved changes asks first. Controls carry the object names "ctl<id>" of their control ids.
#include <QWidget>

#include <memory>
#include <vector>

#include "config/settings_store.h"

class KeyPage;
class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;

class SettingsWindow : public QWidget {
public:
    enum Page { kVideo = 0, kControls = 1, kTextures = 2 };

    explicit SettingsWindow(ConfigState* state);
    ~SettingsWindow() override;

    int current_page() const { return page_; }
    bool unsaved() const { return unsaved_; }
    QString status() const;
    KeyPage& key_page() { return *keys_; }

    // Button Save (and Yes in the close prompt): true when both files were written.
    bool save();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void create_controls();
    void show_tab(int page);
    void refresh_video_choices();
    void refresh_texture_checks();
    void reset_tab_defaults();
    void set_status(const QString& text);
    // Shows the values of the state in the choices, the check boxes and the key list.
    void show_values();
    // The files the window could not read, each with its cause, for the box that says so.
    QString unread_files() const;
    void changed(const QString& text);

    ConfigState* state_;
    QTabWidget* tabs_ = nullptr;
    QLabel* status_ = nullptr;
    QComboBox* choices_[kVideoOptionCount] = {};
    QCheckBox* switches_[kTextureSwitchCount] = {};
    std::vector<QWidget*> pages_[3];
    std::unique_ptr<KeyPage> keys_;
    int page_ = kVideo;
    bool unsaved_ = false;
};
