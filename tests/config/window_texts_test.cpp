// Every text of the settings window shows whole in the place it has at the window's default size:
// labels (wrapped ones by the height their lines need), check boxes, buttons, the entries of the
// choice boxes, the key list's cells and every status text the window shows.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyleOptionComboBox>

#include <string>
#include <vector>

#include "config/key_page.h"
#include "tests/config/window_fixture.h"

namespace {

std::string name_of(const QWidget* w) {
    return (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString());
}

// Why the text of a label does not show whole in its geometry; empty when it does.
std::string label_cut(const QLabel* l) {
    const QString text = l->text();
    if (text.isEmpty()) return {};
    const QFontMetrics fm = l->fontMetrics();
    const QRect r = l->contentsRect();
    const std::string what = "label \"" + text.toStdString() + "\"";
    if (!l->wordWrap()) {
        if (fm.horizontalAdvance(text) > r.width() || fm.height() > r.height())
            return what + ": " + std::to_string(fm.horizontalAdvance(text)) + " x " + std::to_string(fm.height()) +
                   " px of text in " + std::to_string(r.width()) + " x " + std::to_string(r.height());
        return {};
    }
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
        if (fm.horizontalAdvance(word) > r.width())
            return what + ": the word \"" + word.toStdString() + "\" is wider than the label";
    const int need = l->heightForWidth(l->width());
    if (need > l->height())
        return what + ": its lines need " + std::to_string(need) + " px, it has " + std::to_string(l->height());
    return {};
}

// The same for the other controls with text: check boxes and buttons by their contents, choice
// boxes by each entry against their text field, the key list by each cell against its column.
std::string control_cut(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) return label_cut(l);
    const QFontMetrics fm = w->fontMetrics();
    if (const auto* c = qobject_cast<const QCheckBox*>(w)) {
        const QSize need = c->sizeHint();
        if (need.width() > c->width() || need.height() > c->height())
            return "check box \"" + c->text().toStdString() + "\" needs " + std::to_string(need.width()) + " px";
        return {};
    }
    if (const auto* b = qobject_cast<const QPushButton*>(w)) {
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        if (fm.horizontalAdvance(b->text()) + 2 * margin > b->width() || fm.height() > b->height())
            return "button \"" + b->text().toStdString() + "\" is too narrow for its text";
        return {};
    }
    if (const auto* box = qobject_cast<const QComboBox*>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        for (int i = 0; i < box->count(); ++i)
            if (fm.horizontalAdvance(box->itemText(i)) > field.width())
                return "choice \"" + box->itemText(i).toStdString() + "\" is wider than its box";
        return {};
    }
    if (const auto* t = qobject_cast<const QTableWidget*>(w)) {
        const int margin = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
        for (int c = 0; c < t->columnCount(); ++c) {
            const QString head = t->horizontalHeaderItem(c)->text();
            if (fm.horizontalAdvance(head) + margin > t->columnWidth(c))
                return "column \"" + head.toStdString() + "\" is too narrow for its title";
            for (int r = 0; r < t->rowCount(); ++r)
                if (fm.horizontalAdvance(t->item(r, c)->text()) + margin > t->columnWidth(c))
                    return "cell \"" + t->item(r, c)->text().toStdString() + "\" is wider than its column";
        }
    }
    return {};
}

class WindowTextsTest : public WindowTest {
protected:
    // Notes every visible control of the window whose text is cut.
    void check_visible(const std::string& when) {
        for (QWidget* w : view->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(view) || w->objectName() == "ctl108") continue;  // the status line: below
            if (const std::string why = control_cut(w); !why.empty()) cuts.push_back(when + ", " + name_of(w) + ": " + why);
        }
    }
    void check_status(const std::string& when) {
        const auto* line = view->findChild<QLabel*>("ctl108");
        if (const std::string why = label_cut(line); !why.empty()) cuts.push_back(when + ", status line: " + why);
    }
    std::vector<std::string> cuts;
};

TEST_F(WindowTextsTest, EveryTextShowsWholeAtTheDefaultSize) {
    for (int pack : {0, 1}) {
        open(pack);
        const std::string with = pack ? "with the pack" : "without the pack";
        for (int p : {SettingsWindow::kVideo, SettingsWindow::kControls, SettingsWindow::kTextures}) {
            page(p);
            check_visible(with + ", page " + std::to_string(p));
            check_status(with + ", page " + std::to_string(p));
        }
        window.reset();
    }

    open(0);
    choose(0, 1);
    check_status("a change");
    click(105);
    check_status("reset on the video page");
    page(SettingsWindow::kTextures);
    click(105);
    check_status("reset on the textures page");
    ASSERT_TRUE(view->save());
    check_status("a save");

    // The key page's texts, with its longest action label and key names.
    page(SettingsWindow::kControls);
    int longest = 0;
    for (int i = 0; i < kKeyActionCount; ++i)
        if (QString(kKeyActions[i].label).size() > QString(kKeyActions[longest].label).size()) longest = i;
    list()->clearSelection();
    click(104);
    check_status("clear without a row");
    capture(longest, true);
    check_status("the capture prompt");
    press(Qt::Key_F11);
    check_status("a refused key");
    press(Qt::Key_Escape);
    check_status("a cancelled capture");
    capture(longest, false);
    press(Qt::Key_Down);  // the d-pad's key: moved from another action
    check_status("a moved key");
    capture(longest, true);
    press(Qt::Key_F5);
    check_status("a bound key");
    click(104);
    check_status("a cleared action");
    click(105);
    check_status("reset on the controls page");
    check_visible("the key list after the changes");

    // What a load of keymap.ini says about the keys it changed, with the longest labels, and a
    // save that names the actions left without a key.
    const struct {
        const char* keymap;
        const char* when;
    } key_maps[] = {
        {"lstick_right_alt=80\nrstick_right_alt=80\n", "a key given twice"},
        {"rstick_right_alt=39\n", "a default taken by the file"},
        {"rthumb=112\nrstick_right=122\nlstick_right=91\nlthumb=18\n", "four changed keys"},
    };
    for (const auto& k : key_maps) {
        window.reset();
        folder->write("keymap.ini", std::string("[keys]\n") + k.keymap);
        open(0);
        check_status(k.when);
    }
    for (int i = 0; i < kKeyActionCount; ++i) state.keys[i] = {0, 0};
    ASSERT_TRUE(view->save());
    check_status("a save with every action left without a key");

    for (const std::string& cut : cuts) ADD_FAILURE() << cut;
}

}  // namespace
