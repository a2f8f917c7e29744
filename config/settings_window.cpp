#include "config/settings_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "config/key_page.h"
#include "config/prompts.h"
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
constexpr const char* kTexturesIntroMissing =
    "The hi-res texture pack is not installed. Run Setup and select the hi-res textures task (with texture_pack "
    "beside Setup), or copy texture_pack into the game folder / into %LOCALAPPDATA%\\TalveroCup\\.";
constexpr const char* kTexturesF1 =
    "The F1 menu in the game has one switch, Hi-res textures, that turns the whole pack on or off while you "
    "play. The kinds above are chosen here and apply the next time the game starts.";
constexpr const char* kChanged = "Changed. Click Save to keep it.";

QLabel* make_label(QWidget* parent, const char* text, int x, int y, int w, int h, bool wrap = true) {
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
        box->setCurrentIndex(state_->video_index[r]);
        // Every choice counts, also the entry that was already chosen.
        connect(box, &QComboBox::activated, this, [this, r](int index) {
            state_->video_index[r] = index;
            changed(kChanged);
        });
        choices_[r] = box;
        video.push_back(box);
    }
    video.push_back(make_label(this, kVideoExplanation, 30, 420, 540, 64));

    keys_ = std::make_unique<KeyPage>(
        state_, KeyPage::Window{this, [this](const QString& t) { set_status(t); }, [this] { unsaved_ = true; }});
    pages_[kControls] = keys_->controls();

    std::vector<QWidget*>& textures = pages_[kTextures];
    QLabel* intro = make_label(this, state_->pack_found ? kTexturesIntroFound : kTexturesIntroMissing, 30, 52, 540, 52);
    intro->setObjectName("textures_intro");
    textures.push_back(intro);
    for (int k = 0; k < kTextureSwitchCount; ++k) {
        auto* box = new QCheckBox(k == 0 ? kHiresLabel : kTextureKindLabels[k - 1], this);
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
    textures.push_back(make_label(this, kTexturesF1, 30, 400, 540, 56));
    refresh_texture_checks();

    status_ = make_label(this, "", 10, 520, 580, 20, false);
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
                       : "Textures: pack not found. Install it with Setup (hi-res task) or place texture_pack next "
                         "to the game.");
        refresh_texture_checks();
        break;
    }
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
        for (int r = 0; r < kVideoOptionCount; ++r) choices_[r]->setCurrentIndex(state_->video_index[r]);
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
    if (!save_settings(*state_)) {
        config_prompts().save_failed(this);
        return false;
    }
    unsaved_ = false;
    set_status("Saved. The new settings apply the next time the game starts.");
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
