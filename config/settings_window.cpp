#include "config/settings_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>

#include "config/key_page.h"
#include "config/pack_search.h"
#include "config/prompts.h"
#include "host/platform/ini.h"
#include "host/platform/vk_keys.h"

namespace {

constexpr const char* kVideoIntro =
    "Video options. These are the same as the game's F1 menu; set them here before you start the game.";
constexpr const char* kVideoExplanation =
    "Fullscreen starts the game in a borderless full-screen window. Stretch image fills the window instead of "
    "keeping the 4:3 picture shape. Render Scale multiplies the size the game is drawn at: 1x is the Xbox's "
    "native 640x480. Anti-aliasing smooths edges (MSAA). Frame Rate raises the game above its original 60 "
    "frames a second (game speed stays the same; Uncapped is limited only by your PC). Anisotropic filtering "
    "sharpens the pitch when the camera pulls back.";
constexpr const char* kTexturesIntroFound =
    "The hi-res texture pack is installed. Switch it on or off here, and choose which kinds of texture use it.";
// Without the pack: how to get it with this project's texture_fetch, and where it goes (%1, the
// first folder the game looks in).
constexpr const char* kTexturesIntroMissing =
    "The hi-res texture pack is not installed. Get it with this project's texture_fetch tool (see the README) "
    "and unpack it into %1.";
// The folders this program and the game use: the settings folder (%1) and the pack's, as the
// game looks for it (texture_pack_folders).
constexpr const char* kTexturesFolders = "Settings and keys are kept in %1 (settings.ini, keymap.ini). %2";
constexpr const char* kTexturesNoFolder = "Settings and keys cannot be kept: %1. %2";
constexpr const char* kPackFoldersBoth = "The game looks for the texture pack in %1 and beside the game in %2.";
constexpr const char* kPackFolderOverride = "The game takes the texture pack from %1 (ZUZAZE_TEXPACK) only.";
constexpr const char* kPackFolderOne = "The game looks for the texture pack in %1.";
constexpr const char* kPackFolderNone = "The game has no folder to take a texture pack from.";
constexpr const char* kTexturesF1 =
    "The F1 menu in the game has one switch, Hi-res textures, that turns the whole pack on or off while you "
    "play. The kinds above are chosen here and apply the next time the game starts.";
constexpr const char* kChanged = "Changed. Click Save to keep it.";

// A path as the user knows it: the home folder as "~".
QString shown_path(const std::string& path) {
    const char* home = std::getenv("HOME");
    const std::string h = home ? home : "";
    if (h.size() > 1 && path.compare(0, h.size(), h) == 0 && (path.size() == h.size() || path[h.size()] == '/'))
        return "~" + QString::fromStdString(path.substr(h.size()));
    return QString::fromStdString(path);
}

// The window's font. The window has a fixed size with every control at a fixed place, as it was
// laid out for one dialog font, so its texts have a fixed font too: the desktop's font (of any
// size) would cut them. DejaVu Sans comes with the project's set-up; a similar font stands in
// where it is missing.
QFont window_font() {
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    return font;
}

QLabel* make_label(QWidget* parent, const QString& text, int x, int y, int w, int h, bool wrap = true) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QString name_of(int id) { return QString("ctl%1").arg(id); }

}  // namespace

SettingsWindow::SettingsWindow(ConfigState* state) : state_(state) {
    setWindowTitle("Talvero Cup - Settings");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(600, 590);
    setFont(window_font());
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QString(":/config/icon_%1.png").arg(size));
    setWindowIcon(icon);
    create_controls();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::create_controls() {
    // The tab control first: the page controls are its siblings, laid over it and drawn above.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(name_of(100));
    tabs_->setGeometry(10, 10, 580, 500);
    for (const char* title : {"Video", "Controls", "Textures"}) tabs_->addTab(new QWidget, title);

    std::vector<QWidget*>& video = pages_[kVideo];
    video.push_back(make_label(this, kVideoIntro, 30, 52, 540, 36));
    for (int r = 0; r < kVideoOptionCount; ++r) {
        const VideoOption& row = kVideoOptions[r];
        video.push_back(make_label(this, row.label, 40, 104 + 44 * r, 180, 22, false));
        auto* box = new QComboBox(this);
        box->setObjectName(name_of(200 + r));
        box->setGeometry(230, 100 + 44 * r, 320, 24);
        for (int i = 0; i < row.count; ++i) box->addItem(row.texts[i]);
        box->setToolTip(row.help);
        box->setCurrentIndex(state_->video_index[r]);
        // Every choice counts, also the entry that was already chosen.
        connect(box, &QComboBox::activated, this, [this, r](int index) {
            state_->video_index[r] = index;
            changed(kChanged);
        });
        choices_[r] = box;
        video.push_back(box);
    }
    // Right below the last choice, with room for its seven lines.
    video.push_back(make_label(this, kVideoExplanation, 30, 398, 540, 104));

    keys_ = std::make_unique<KeyPage>(
        state_, KeyPage::Window{this, [this](const QString& t) { set_status(t); }, [this] { unsaved_ = true; }});
    pages_[kControls] = keys_->controls();

    std::vector<QWidget*>& textures = pages_[kTextures];
    // The folders the game itself scans, named as the game finds them.
    const std::vector<std::string> folders = pack_folders();
    std::string no_folder;
    const std::string settings_folder = settings_dir(&no_folder);
    QString pack_where = kPackFolderNone;
    if (!pack_override().empty())
        pack_where = QString(kPackFolderOverride).arg(shown_path(folders.front()));
    else if (folders.size() == 2)
        pack_where = QString(kPackFoldersBoth).arg(shown_path(folders[0]), shown_path(folders[1]));
    else if (folders.size() == 1)
        pack_where = QString(kPackFolderOne).arg(shown_path(folders[0]));
    const QString first_pack = folders.empty() ? QString("texture_pack") : shown_path(folders.front());
    QLabel* intro = make_label(
        this, state_->pack_found ? QString(kTexturesIntroFound) : QString(kTexturesIntroMissing).arg(first_pack), 30,
        52, 540, 58);
    intro->setObjectName("textures_intro");
    textures.push_back(intro);
    for (int k = 0; k < kTextureSwitchCount; ++k) {
        auto* box = new QCheckBox(kTextureSwitches[k].label, this);
        box->setToolTip(kTextureSwitches[k].help);
        box->setObjectName(name_of(300 + k));
        if (k == 0)
            box->setGeometry(40, 116, 400, 24);
        else
            box->setGeometry(70, 150 + 32 * (k - 1), 480, 24);
        connect(box, &QCheckBox::clicked, this, [this, k, box] {
            state_->textures[k] = box->isChecked() ? 1 : 0;
            refresh_texture_checks();
            changed(kChanged);
        });
        switches_[k] = box;
        textures.push_back(box);
    }
    textures.push_back(make_label(this, kTexturesF1, 30, 396, 540, 44));
    const QString kept = settings_folder.empty()
                             ? QString(kTexturesNoFolder).arg(QString::fromStdString(no_folder), pack_where)
                             : QString(kTexturesFolders).arg(shown_path(settings_folder), pack_where);
    QLabel* where = make_label(this, kept, 30, 444, 540, 58);
    where->setObjectName("textures_folders");
    textures.push_back(where);
    refresh_texture_checks();

    // Two lines: the longest status texts need them.
    status_ = make_label(this, "", 10, 513, 580, 32);
    status_->setObjectName(name_of(108));
    struct Button {
        int id;
        const char* text;
        int x, w;
    };
    for (const Button& b : {Button{105, "Reset to defaults", 10, 130}, Button{106, "Save", 444, 70},
                            Button{107, "Close", 520, 70}}) {
        auto* button = new QPushButton(b.text, this);
        button->setObjectName(name_of(b.id));
        button->setGeometry(b.x, 548, b.w, 28);
        if (b.id == 105) connect(button, &QPushButton::clicked, this, [this] { reset_tab_defaults(); });
        if (b.id == 106) connect(button, &QPushButton::clicked, this, [this] { save(); });
        if (b.id == 107) connect(button, &QPushButton::clicked, this, [this] { close(); });
    }

    show_tab(kVideo);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) { show_tab(page); });
    // Keys of keymap.ini that the load had to change: the window shows them changed, so they are
    // unsaved until the user saves them.
    if (const QString note = keys_->load_note(); !note.isEmpty()) changed(note);
    // A file that could not be read is said at once, once the window is up: what it shows in its
    // place are the defaults.
    if (!state_->settings_unread.empty() || !state_->keymap_unread.empty())
        QTimer::singleShot(0, this, [this] { config_prompts().read_failed(this, unread_files()); });
}

QString SettingsWindow::unread_files() const {
    QString causes;
    for (const std::string* cause : {&state_->settings_unread, &state_->keymap_unread})
        if (!cause->empty()) causes += QString::fromStdString(*cause) + "\n";
    return causes + "\nThe window shows the defaults in their place, and Save writes nothing over such a file until it "
                    "can be read.";
}

void SettingsWindow::show_values() {
    refresh_video_choices();
    refresh_texture_checks();
    keys_->refresh_key_rows();
}

void SettingsWindow::show_tab(int page) {
    page_ = page;
    keys_->end_capture();
    for (int p = 0; p < 3; ++p)
        for (QWidget* w : pages_[p]) w->setVisible(p == page);
    switch (page) {
    case kVideo:
        set_status("Video: these are also in the game's F1 menu. Changes apply the next time the game starts.");
        break;
    case kControls:
        set_status("Controls: select an action, click Change key (or double-click it), then press the key you want.");
        break;
    case kTextures:
        set_status(state_->pack_found
                       ? "Textures: the hi-res pack is installed. Changes apply the next time the game starts."
                       : "Textures: pack not found. Get it with texture_fetch and unpack it into a folder the game "
                         "looks in (see below).");
        refresh_texture_checks();
        break;
    }
}

void SettingsWindow::refresh_video_choices() {
    for (int r = 0; r < kVideoOptionCount; ++r) choices_[r]->setCurrentIndex(state_->video_index[r]);
}

void SettingsWindow::refresh_texture_checks() {
    // The marks always show the stored switches, also on boxes that cannot be changed now.
    for (int k = 0; k < kTextureSwitchCount; ++k) {
        switches_[k]->setChecked(state_->textures[k] != 0);
        switches_[k]->setEnabled(state_->pack_found && (k == 0 || state_->textures[0]));
    }
}

void SettingsWindow::reset_tab_defaults() {
    switch (page_) {
    case kVideo:
        default_video_options(state_);
        refresh_video_choices();
        changed("Default video settings restored. Click Save to keep them.");
        break;
    case kTextures:
        default_texture_switches(state_);
        refresh_texture_checks();
        changed("All textures switched on. Click Save to keep it.");
        break;
    case kControls:
        keys_->reset_defaults();
        break;
    }
}

bool SettingsWindow::save() {
    std::string why;
    if (!save_settings(state_, &why)) {
        // A file read again at the save has given its values instead of being written.
        show_values();
        config_prompts().save_failed(this, QString::fromStdString(why));
        return false;
    }
    unsaved_ = false;
    set_status("Saved. The new settings apply the next time the game starts." + keys_->keyless_note());
    return true;
}

QString SettingsWindow::status() const { return status_->text(); }

void SettingsWindow::set_status(const QString& text) { status_->setText(text); }

void SettingsWindow::changed(const QString& text) {
    unsaved_ = true;
    set_status(text);
}

bool SettingsWindow::event(QEvent* e) {
    if (keys_ && keys_->capturing()) {
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            e->accept();
            return true;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            // A held key binds once: its repeats are dropped.
            if (!k->isAutoRepeat()) keys_->assign_captured_key(vk_from_qt_key(k->key(), k->modifiers() & Qt::KeypadModifier));
            return true;
        }
        case QEvent::KeyRelease: return true;
        default: break;
        }
    }
    return QWidget::event(e);
}

void SettingsWindow::closeEvent(QCloseEvent* e) {
    bool close = true;
    if (unsaved_) {
        switch (config_prompts().save_before_close(this)) {
        case CloseAnswer::yes: close = save(); break;  // a failed save has shown its box: stay
        case CloseAnswer::no: break;
        case CloseAnswer::cancel: close = false; break;
        }
    }
    e->setAccepted(close);
}
