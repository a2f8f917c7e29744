#pragma once
// The Controls page: the list of the 24 pad controls with their two keys, and the capture in
// which the next key press becomes the key of the selected control. A key is bound to one slot
// only: taking a key that another slot holds moves it there and says so. The keys the game keeps
// for itself (the Windows keys, F1, F11, Alt) cannot be bound, and Escape cancels a capture.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "config/settings_store.h"

class QPushButton;
class QTableWidget;

class KeyPage {
public:
    struct Window {
        QWidget* widget;                             // takes the keyboard during a capture
        std::function<void(const QString&)> status;  // the status line
        std::function<void()> changed;               // marks unsaved changes
    };

    KeyPage(ConfigState* state, Window window);

    // The list and its three buttons, in page order.
    std::vector<QWidget*> controls() const;

    bool capturing() const { return capture_row_ >= 0; }
    int capture_row() const { return capture_row_; }
    bool capture_alternate() const { return capture_alt_; }

    // Buttons "Change key" (false) and "Change alternate" (true): capture for the selected row.
    void begin_key_capture(bool alternate);
    // One key press during a capture (a Windows virtual-key code; 0 for a key without one).
    void assign_captured_key(int code);
    // Ends a capture without a word (a page switch).
    void end_capture();
    // Button "Clear": both keys of the selected row.
    void clear_selected();
    // Reset to defaults on this page.
    void reset_defaults();

    void refresh_key_rows();
    void refresh_key_row(int action);

    // What the key map's load changed (ConfigState::key_map_fixes), for the status line; empty
    // when it took the file as it stood.
    QString load_note() const;
    // The sentence a save adds for the actions left without any key; empty when there are none.
    QString keyless_note() const;

private:
    int selected_row() const;
    void double_clicked(int row, int column);

    ConfigState* state_;
    Window window_;
    QTableWidget* list_;
    QPushButton* change_;
    QPushButton* change_alt_;
    QPushButton* clear_;
    int capture_row_ = -1;
    bool capture_alt_ = false;
};
