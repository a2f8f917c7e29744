/*
 * Shows the key bindings in a table and rebinds them by capturing a key press. The bindings live
 * in the ConfigState and the table only mirrors them, so a changed slot needs its row refreshed. A
 * button or double click stores the target row and slot and grabs the keyboard;
 * assign_captured_key then fills the slot and ends the capture, but goes on waiting after a code
 * it ignores or refuses. Two further methods word the load's fixes and the actions without keys.
 */
#include "config/key_page.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "config/key_names.h"

namespace {

constexpr int kEscape = 27;

QString name_of(int code) { return QString::fromStdString(key_display_name(code)); }

QPushButton* make_button(QWidget* parent, int id, const char* text, int x, int w) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString("ctl%1").arg(id));
    b->setGeometry(x, 458, w, 28);
    return b;
}

}  // namespace

// The parent widget owns the table and the buttons, so the page never deletes them. Their handlers
// hold this, so the page must stay alive and in place while they can fire, as must state.
KeyPage::KeyPage(ConfigState* state, Window window) : state_(state), window_(std::move(window)) {
    QWidget* parent = window_.widget;
    list_ = new QTableWidget(kKeyActionCount, 3, parent);
    list_->setObjectName("ctl101");
    list_->setGeometry(20, 48, 560, 400);
    list_->setHorizontalHeaderLabels({"Action", "Key", "Alternate key"});
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->verticalHeader()->hide();
    list_->setColumnWidth(0, 210);
    list_->setColumnWidth(1, 165);
    list_->setColumnWidth(2, 165);
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTabKeyNavigation(false);
    // Each cell needs its item before refresh_key_rows, which calls setText on what item()
    // returns: a null pointer for a cell never set.
    for (int i = 0; i < kKeyActionCount; ++i) {
        list_->setItem(i, 0, new QTableWidgetItem(kKeyActions[i].label));
        list_->setItem(i, 1, new QTableWidgetItem);
        list_->setItem(i, 2, new QTableWidgetItem);
    }
    refresh_key_rows();
    list_->setCurrentCell(0, 0);
    list_->selectRow(0);

    change_ = make_button(parent, 102, "Change key", 20, 100);
    change_alt_ = make_button(parent, 103, "Change alternate", 126, 120);
    clear_ = make_button(parent, 104, "Clear", 252, 70);
    QObject::connect(change_, &QPushButton::clicked, [this] { begin_key_capture(false); });
    QObject::connect(change_alt_, &QPushButton::clicked, [this] { begin_key_capture(true); });
    QObject::connect(clear_, &QPushButton::clicked, [this] { clear_selected(); });
    QObject::connect(list_, &QTableWidget::cellDoubleClicked, [this](int row, int column) { double_clicked(row, column); });
}

std::vector<QWidget*> KeyPage::controls() const { return {list_, change_, change_alt_, clear_}; }

void KeyPage::refresh_key_rows() {
    for (int i = 0; i < kKeyActionCount; ++i) refresh_key_row(i);
}

void KeyPage::refresh_key_row(int action) {
    list_->item(action, 1)->setText(name_of(state_->keys[action].key));
    list_->item(action, 2)->setText(name_of(state_->keys[action].alt));
}

// Reads the selection, not the current cell; -1 means no row, which callers must check before
// indexing.
int KeyPage::selected_row() const {
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The row is selected first because begin_key_capture takes its target from the selection. Column
// 2 captures the alternate key, column 0 or 1 the main one.
void KeyPage::double_clicked(int row, int column) {
    if (row < 0) return;
    list_->setCurrentCell(row, column);
    list_->selectRow(row);
    begin_key_capture(column == 2);
}

void KeyPage::begin_key_capture(bool alternate) {
    int row = selected_row();
    if (row < 0) {
        window_.status("Select an action in the list first.");
        return;
    }
    capture_row_ = row;
    capture_alt_ = alternate;
    window_.status(QString("Press the new %1 for \"%2\"  (Esc cancels).")
                       .arg(alternate ? "alternate key" : "key", kKeyActions[row].label));
    // Every key, Tab, Enter, Escape, the arrows, Alt and F10 among them, comes to the capture.
    window_.widget->setFocus();
    window_.widget->grabKeyboard();
}

// Can be called with no capture running: the keyboard is released only if one was, and a second
// call changes nothing.
void KeyPage::end_capture() {
    if (capture_row_ >= 0) window_.widget->releaseKeyboard();
    capture_row_ = -1;
}

void KeyPage::assign_captured_key(int code) {
    if (capture_row_ < 0 || code <= 0 || code > 255) return;
    // Tested before key_is_reserved, so Escape cancels whatever that function says of it.
    if (code == kEscape) {
        end_capture();
        window_.status("Cancelled.");
        return;
    }
    // The Windows keys, F1 (the game's settings overlay), F11 and Alt (full screen, Alt+Enter).
    if (key_is_reserved(code)) {
        window_.status(QString("%1 is used by the game itself (menus, fullscreen, Alt+Enter, Esc) and can't be "
                               "assigned. Press another key.")
                           .arg(name_of(code)));
        return;
    }
    bool moved = false;
    // Empties a slot that holds the new code. The code is at least 1 here, so empty slots, which
    // hold 0, never match.
    auto take = [&](int i, int32_t* slot) {
        if (*slot != code) return;
        *slot = 0;
        refresh_key_row(i);
        window_.status(QString("%1 was moved here from \"%2\".").arg(name_of(code), kKeyActions[i].label));
        moved = true;
    };
    for (int i = 0; i < kKeyActionCount; ++i) {
        // Each slot but the one being assigned is searched. With row 3 captured for its alternate,
        // row 3's main key is still checked, so pressing that very key moves it across and leaves
        // the main slot empty.
        if (i != capture_row_ || capture_alt_) take(i, &state_->keys[i].key);
        if (i != capture_row_ || !capture_alt_) take(i, &state_->keys[i].alt);
    }
    KeyBinding& b = state_->keys[capture_row_];
    (capture_alt_ ? b.alt : b.key) = code;
    refresh_key_row(capture_row_);
    // After a move, the message naming the old holder stays up instead.
    if (!moved) window_.status(QString("\"%1\" is now %2.").arg(kKeyActions[capture_row_].label, name_of(code)));
    // Comes after the lines above because it sets capture_row_ to -1, and they index with it.
    end_capture();
    window_.changed();
}

namespace {

QString label_of(int action) { return QString("\"%1\"").arg(kKeyActions[action].label); }

// The first two labels and how many more: "A", "B" and 3 more.
QString some_labels(const std::vector<int>& actions) {
    // Needs at least one action. Given four, it names the first two and says 2 more.
    QString out = label_of(actions[0]);
    if (actions.size() == 2) out += " and " + label_of(actions[1]);
    if (actions.size() > 2) out += QString(", %1 and %2 more").arg(label_of(actions[1])).arg(actions.size() - 2);
    return out;
}

}  // namespace

QString KeyPage::load_note() const {
    const std::vector<KeyMapFix>& fixes = state_->key_map_fixes;
    if (fixes.empty()) return {};
    constexpr const char* kKeep = " Click Save to keep this.";
    if (fixes.size() > 1) {
        std::vector<int> actions;
        // Drops neighbouring repeats only, so that an action with both slots fixed is named once:
        // fixes for actions 2, 2 and 5 are counted as 3 keys but give two labels.
        for (const KeyMapFix& f : fixes)
            if (actions.empty() || actions.back() != f.action) actions.push_back(f.action);
        return QString("keymap.ini gives %1 keys that the game keeps or that another control has too (%2): they "
                       "are back at their defaults, or empty.")
                   .arg(fixes.size())
                   .arg(some_labels(actions)) +
               kKeep;
    }
    const KeyMapFix& f = fixes.front();
    const QString slot = f.alternate ? QString("%1 %2 as its alternate key").arg(label_of(f.action), name_of(f.code))
                                     : QString("%1 %2").arg(label_of(f.action), name_of(f.code));
    // A held_by below 0 means the game holds the key; it is no index, so it must not reach
    // label_of.
    const QString why = f.held_by < 0 ? QString("a key the game keeps for itself")
                                      : QString("the key of %1 too").arg(label_of(f.held_by));
    const QString now = f.now ? QString("it is %1 again").arg(name_of(f.now))
                              : QString(f.alternate ? "it has no alternate key now" : "it has no key now");
    if (!f.from_file)  // the slot's default, which the file gave another control
        return QString("keymap.ini gives %1 to %2, the default key of %3; %4.")
                   .arg(name_of(f.code), label_of(f.held_by), label_of(f.action), now) +
               kKeep;
    return QString("keymap.ini gives %1, %2; %3.").arg(slot, why, now) + kKeep;
}

// The text starts with a space so that it can follow another sentence.
QString KeyPage::keyless_note() const {
    const std::vector<int> none = actions_without_keys(*state_);
    if (none.empty()) return {};
    return QString(" No key at all: %1.").arg(some_labels(none));
}

void KeyPage::clear_selected() {
    int row = selected_row();
    if (row < 0) {
        window_.status("Select an action in the list first.");
        return;
    }
    state_->keys[row] = {0, 0};
    refresh_key_row(row);
    window_.changed();
    window_.status("Cleared. That action has no key until you assign one.");
}

void KeyPage::reset_defaults() {
    default_key_map(state_);
    refresh_key_rows();
    // Drops a running capture, so that the next key press cannot overwrite a restored default.
    end_capture();
    window_.changed();
    window_.status("Default keys restored. Click Save to keep them.");
}
