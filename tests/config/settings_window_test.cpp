/*
 * Drives the settings window through its own widgets and checks that the widgets, the shared
 * state, the status line and the files on disk agree. A test puts its files in the temporary
 * settings folder before open(), then clicks buttons and boxes by number: 105 resets the page, 106
 * saves, 107 closes, 300 to 306 are the texture switches. Message boxes are answered and counted
 * through prompt_log(), so an answer has to be set before the click that asks for it. Tests that
 * loop over cases call SetUp() and TearDown() themselves to give each case a fresh folder and
 * window.
 */
#include "config/settings_window.h"

#include <QLabel>
#include <QTabBar>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/key_page.h"
#include "tests/config/window_fixture.h"
#include "tests/support/file_modes_bind.h"
#include "tests/support/user_folders.h"

namespace {

// Stands on the Video page while nothing has changed, and has to come back when a key capture is
// broken off by returning to that page.
constexpr const char* kVideoStatus =
    "Video: these are also in the game's F1 menu. Changes apply the next time the game starts.";
constexpr const char* kChanged = "Changed. Click Save to keep it.";

// Closing asks nothing because nothing was changed, and neither opening nor closing may create
// settings.ini.
TEST_F(WindowTest, StartWithoutFilesShowsTheDefaultsAndClosesWithoutAsking) {
    open();
    EXPECT_EQ(window->windowTitle(), "Talvero Cup - Settings");
    EXPECT_EQ(window->size(), QSize(600, 590));
    EXPECT_FALSE(window->windowIcon().isNull());
    // The texts follow the row order of kVideoOptions. The default entries are 0, 0, 0, 1, 1, 0,
    // 0, so row 3 shows its second entry, "On", and row 4 its second, "60 (original)".
    const char* shown[] = {"1x (640x480)", "Off", "Off (4:3)", "On", "60 (original)", "Off", "Off"};
    for (int r = 0; r < kVideoOptionCount; ++r) {
        EXPECT_EQ(choice(r)->currentText().toStdString(), shown[r]);
        EXPECT_TRUE(choice(r)->isVisible());
    }
    // The widgets of the other pages can be looked up from the start; being hidden is what tells
    // that their page is not the current one.
    EXPECT_FALSE(list()->isVisible());
    EXPECT_FALSE(check(300)->isVisible());
    EXPECT_EQ(status(), kVideoStatus);
    click(107);
    EXPECT_EQ(prompt_log().asked, 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(folder->exists("settings.ini"));
}

TEST_F(WindowTest, EveryChoiceCountsAsAChangeAlsoOfTheSameEntry) {
    open();
    // Row 4 already stands at entry 1, so the state keeps its value and the window still counts as
    // unsaved: the act of choosing marks the change, not a comparison of values.
    choose(4, 1);  // "60 (original)" again
    EXPECT_TRUE(window->unsaved());
    EXPECT_EQ(status(), kChanged);
    EXPECT_EQ(state.video_index[4], 1);
    choose(4, 4);
    // The state holds the position in the row's list, not the value: entry 4 is the rate 240.
    EXPECT_EQ(state.video_index[4], 4);
    EXPECT_EQ(choice(4)->currentText(), "240");
}

TEST_F(WindowTest, CheckBoxClicksChangeTheSwitches) {
    // With 1 the window opens as if the texture pack were installed, which enables the boxes;
    // without a pack they are disabled and a click would change nothing.
    open(1);
    page(SettingsWindow::kTextures);
    // A box's number less 300 is its index in the state: 303 is textures[3].
    click(303);
    EXPECT_EQ(state.textures[3], 0);
    EXPECT_TRUE(window->unsaved());
    EXPECT_EQ(status(), kChanged);
}

TEST_F(WindowTest, ResetRestoresTheDefaultsOfTheCurrentPageOnly) {
    // Each page gets at least one value that differs from its default, so a reset that reached
    // another page would show.
    folder->write("settings.ini", "[display]\nmsaa=8\nframe_rate=30\n[textures]\nenabled=0\nteams=0\n");
    folder->write("keymap.ini", "[keys]\na=65\n");
    open(0);

    click(105);  // Video
    // The drop-down lists themselves must move back, not just the values behind them.
    for (int r = 0; r < kVideoOptionCount; ++r) EXPECT_EQ(choice(r)->currentIndex(), kVideoOptions[r].default_index);
    EXPECT_EQ(status(), "Default video settings restored. Click Save to keep them.");
    EXPECT_EQ(state.textures[0], 0) << "other pages keep their values";
    EXPECT_EQ(state.keys[8].key, 65);
    EXPECT_TRUE(window->unsaved());

    page(SettingsWindow::kTextures);  // no pack, and still every box is ticked
    click(105);
    // The file switched off 300 and 305 or another kind besides; the reset has to tick them
    // although the boxes are disabled without a pack.
    for (int id = 300; id <= 306; ++id) EXPECT_TRUE(check(id)->isChecked()) << id;
    for (int32_t t : state.textures) EXPECT_EQ(t, 1);
    EXPECT_EQ(status(), "All textures switched on. Click Save to keep it.");

    page(SettingsWindow::kControls);
    click(105);
    // Key code 90 is Z, the default of action 8, in place of the 65 from the file; the list has to
    // show it at once.
    EXPECT_EQ(state.keys[8].key, 90);
    EXPECT_EQ(cell(8, 1), "Z");
    EXPECT_EQ(status(), "Default keys restored. Click Save to keep them.");
}

TEST_F(WindowTest, TexturePageEnablesBoxesByPackAndSwitchAndKeepsTheirMarks) {
    folder->write("settings.ini", "[textures]\ncrowd=0\n");
    open(0);
    page(SettingsWindow::kTextures);
    for (int id = 300; id <= 306; ++id) {
        EXPECT_FALSE(check(id)->isEnabled()) << id;
        // crowd=0 is switch 1, so box 301 alone is unticked. A disabled box still shows its stored
        // value.
        EXPECT_EQ(check(id)->isChecked(), id != 301) << id;
    }
    EXPECT_EQ(status(), "Textures: pack not found. Get it with texture_fetch and unpack it into a folder the game "
                        "looks in (see below).");
    // How to get the pack with the project's own tool, and the folders by their Linux paths.
    const QString intro = window->findChild<QLabel*>("textures_intro")->text();
    EXPECT_TRUE(intro.contains("texture_fetch")) << intro.toStdString();
    EXPECT_TRUE(intro.contains(QString::fromStdString(folder->dir() + "/texture_pack."))) << intro.toStdString();
    const QString folders = window->findChild<QLabel*>("textures_folders")->text();
    EXPECT_TRUE(folders.startsWith(QString::fromStdString("Settings and keys are kept in " + folder->dir() + " (")))
        << folders.toStdString();
    // Saving while the boxes are disabled must not turn crowd back on. The expected text also
    // fixes the layout: crowd=0 stays where it was, the six missing switches follow it in the
    // group, and [display] is added as a new group at the end.
    ASSERT_TRUE(window->save());  // the stored switches go out unchanged
    EXPECT_EQ(folder->read("settings.ini"),
              "[textures]\ncrowd=0\nenabled=1\nimages=1\nparticle=1\nstadiums=1\nteams=1\ntextures=1\n\n[display]\n"
              "resolution_scale=1\nfullscreen=0\nstretch=0\nvsync=1\nframe_rate=60\nmsaa=1\nanisotropy=1\n");

    // The first window is destroyed before the second opens on the same folder, this time with a
    // pack.
    window.reset();
    open(1);
    page(SettingsWindow::kTextures);
    EXPECT_EQ(status(), "Textures: the hi-res pack is installed. Changes apply the next time the game starts.");
    for (int id = 300; id <= 306; ++id) EXPECT_TRUE(check(id)->isEnabled()) << id;
    click(300);  // hi-res off: the kinds keep their marks but cannot change
    // The main switch has to stay enabled while it is off, or it could not be ticked again.
    EXPECT_TRUE(check(300)->isEnabled());
    for (int id = 301; id <= 306; ++id) {
        EXPECT_FALSE(check(id)->isEnabled()) << id;
        EXPECT_EQ(check(id)->isChecked(), id != 301) << id;
    }
    click(300);
    for (int id = 301; id <= 306; ++id) EXPECT_TRUE(check(id)->isEnabled()) << id;
}

TEST_F(WindowTest, ClosePromptYesNoAndCancel) {
    struct Case {
        CloseAnswer answer;
        bool closed, saved;
    };
    for (const Case& c : {Case{CloseAnswer::cancel, false, false}, Case{CloseAnswer::no, true, false},
                          Case{CloseAnswer::yes, true, true}}) {
        // GoogleTest has already called SetUp() before the body and calls TearDown() once more
        // after it, so both have to bear being run twice in a row.
        SetUp();
        open();
        // Entry 3 of row 5 is written as msaa=8, while the default would be written as msaa=1, so
        // finding that text proves that this choice was saved.
        choose(5, 3);
        prompt_log().answer = c.answer;
        click(107);
        EXPECT_EQ(prompt_log().asked, 1);
        EXPECT_EQ(window->isVisible(), !c.closed);
        // Where nothing was saved the file does not exist and reads as empty text, which counts as
        // not found.
        EXPECT_EQ(folder->read("settings.ini").find("msaa=8") != std::string::npos, c.saved);
        TearDown();
    }
}

TEST_F(WindowTest, YesWithAFailingSaveShowsTheFailureAndStaysOpen) {
    open();
    choose(0, 2);
    std::filesystem::create_directories(folder->path("settings.ini.lock"));  // the save cannot lock the file
    prompt_log().answer = CloseAnswer::yes;
    // Closing the window directly leads to the same question as the Close button.
    window->close();
    EXPECT_EQ(prompt_log().asked, 1);
    EXPECT_EQ(prompt_log().save_failed, 1);
    // If the window closed after the failed save, the user's choice would be lost with it.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->unsaved());

    std::filesystem::remove(folder->path("settings.ini.lock"));
    // The same window saves once the obstacle is gone: a failure leaves nothing behind that blocks
    // the next try. The count of failure boxes stays at 1, from the first try.
    click(106);
    EXPECT_FALSE(window->unsaved());
    EXPECT_EQ(status(), "Saved. The new settings apply the next time the game starts.");
    EXPECT_EQ(prompt_log().save_failed, 1);
}

// A settings.ini the start could not read: a box says so with its cause, and Save writes nothing
// over it. Once it reads again, Save shows what it holds in place of the defaults instead of
// writing it; the Save after that writes it with the user's values kept.
TEST_F(WindowTest, AFileThatCouldNotBeReadIsSaidAndNotOverwritten) {
    constexpr const char* kSettings = "; mine\n[display]\nmsaa=2\n";
    folder->write("settings.ini", kSettings);
    const std::string path = folder->path("settings.ini");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    {
        const FileModesBind as_user;
        open();
        // Pending events are handled first, so that a box put off until the event loop runs is
        // counted too.
        QApplication::processEvents();
        EXPECT_EQ(prompt_log().read_failed, 1);
        EXPECT_EQ(prompt_log().unread, path + " cannot be read: Permission denied\n\nThe window shows the defaults "
                                              "in their place, and Save writes nothing over such a file until it can "
                                              "be read.");
        EXPECT_EQ(choice(5)->currentText(), "Off");
        // This choice is made on top of defaults that stand in for unread values; it is given up
        // below when the file's own values take their place.
        choose(0, 1);  // 2x
        click(106);
        EXPECT_EQ(prompt_log().save_failed, 1);
        EXPECT_EQ(prompt_log().cause, path + " cannot be read: Permission denied");
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    click(106);
    // The file can be read now, but this Save still counts as failed, because it loads the file
    // instead of writing it.
    EXPECT_EQ(prompt_log().save_failed, 2);
    EXPECT_EQ(prompt_log().cause.rfind(path + " could not be read before and can be read now", 0), 0u);
    EXPECT_EQ(choice(5)->currentText(), "2x MSAA");
    EXPECT_EQ(choice(0)->currentText(), "1x (640x480)") << "what the file holds";
    // The window stays unsaved, and the next click on Save writes what is now shown.
    EXPECT_TRUE(window->unsaved());
    EXPECT_EQ(folder->read("settings.ini"), kSettings);
    click(106);
    EXPECT_EQ(prompt_log().save_failed, 2);
    EXPECT_FALSE(window->unsaved());
    // The file's own 2x is written back, not the msaa=1 that the default shown at the start would
    // have given.
    EXPECT_NE(folder->read("settings.ini").find("msaa=2\n"), std::string::npos);
    EXPECT_EQ(prompt_log().read_failed, 1);
}

TEST_F(WindowTest, WithoutASettingsFolderSaveFailsWithTheBox) {
    // Builds a path of exactly 221 bytes, one over the limit. A temporary folder of 30 bytes gets
    // a slash and 190 letters: 30 + 1 + 190 = 221. The temporary path itself must not be longer
    // than 220 bytes, since the subtraction is unsigned.
    std::string base = folder->base() + "/" + std::string(221 - folder->base().size() - 1, 'x');
    user_folders_point_at(base);
    open();
    click(106);
    EXPECT_EQ(prompt_log().save_failed, 1);
    EXPECT_EQ(prompt_log().cause, "there is no settings folder: the user's data folder " + base +
                                      " is 221 bytes long, longer than the 220 bytes it may have");
    EXPECT_NE(status(), "Saved. The new settings apply the next time the game starts.");
    // The Textures page says where the settings are not kept, and why.
    const QString folders = window->findChild<QLabel*>("textures_folders")->text();
    EXPECT_TRUE(folders.startsWith(QString::fromStdString("Settings and keys cannot be kept: the user's data folder " +
                                                          base + " is 221 bytes long")))
        << folders.toStdString();
}

// Runs as an ordinary user while it lives (when asked), so that modes stop writes also in a run
// as root.
struct AsOrdinaryUser {
    // Without the request, or when the process is not root, the chain stops early and nothing
    // changes. The group goes first, because a process that has given up user 0 may no longer
    // change its group.
    explicit AsOrdinaryUser(bool drop)
        : dropped(drop && geteuid() == 0 && setegid(65534) == 0 && seteuid(65534) == 0) {}
    // True when both ids were changed, so the destructor leaves any other run alone.
    bool dropped;
    ~AsOrdinaryUser() {
        // The user id comes back first, as it gives the right to restore the group. A destructor
        // cannot report a failure, and going on under the wrong ids would upset the tests that
        // follow.
        if (dropped && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
    }
};

// Caps the size of every file the process writes while it lives (RLIM_INFINITY: no cap); a
// write past it fails with "File too large" instead of ending the process, the signal ignored
// here as the program's start ignores it (limits_test.cpp runs the program itself so).
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &kept);
        rlimit capped = kept;
        // The soft limit may not exceed the hard one, so it takes the smaller of the two: 16 stays
        // 16, while RLIM_INFINITY becomes the hard limit. The hard limit is left alone, which lets
        // the destructor raise the soft one again.
        capped.rlim_cur = bytes < kept.rlim_max ? bytes : kept.rlim_max;
        // Ignored before the cap takes effect, as the signal's default action would end the test
        // run; the destructor undoes the two steps in the opposite order.
        signal_kept = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &kept);
        std::signal(SIGXFSZ, signal_kept);
    }
    rlimit kept{};
    void (*signal_kept)(int) = SIG_DFL;
};

// The box of a failed save names the file and what the system said.
TEST_F(WindowTest, AFailedSaveNamesTheFileAndTheSystemsCause) {
    namespace fs = std::filesystem;
    enum class Block { read_only_folder, folder_for_file, file_too_large, file_for_folder };
    const struct {
        Block block;
        // The expected message is before, then the folder's path, then cause, as in "the folder "
        // + path + " cannot be written: Permission denied".
        std::string before, cause;  // around the settings folder's path
    } cases[] = {
        // The folder, not the lock file the user never made there.
        {Block::read_only_folder, "the folder ", " cannot be written: Permission denied"},
        {Block::folder_for_file, "", "/settings.ini cannot be read: Is a directory"},
        {Block::file_too_large, "", "/settings.ini: File too large (the file-size limit, ulimit -f, stopped it)"},
        {Block::file_for_folder, "", " is not a folder"},
    };
    for (const auto& c : cases) {
        SetUp();
        // The window opens before the obstacle is set up, so the start finds nothing unreadable
        // and the failure comes from the save alone.
        open();
        choose(0, 1);
        // Lets other users pass through the temporary folder; otherwise the ordinary user would be
        // stopped here and the message would name the wrong place.
        fs::permissions(folder->base(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        switch (c.block) {
        case Block::read_only_folder:
            fs::create_directories(folder->dir());
            // The bits for others matter when a root run has changed its user, the owner's bits
            // when the run was an ordinary user from the start.
            fs::permissions(folder->dir(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
            break;
        case Block::folder_for_file: fs::create_directories(folder->path("settings.ini")); break;
        case Block::file_too_large: fs::create_directories(folder->dir()); break;  // a file limit, below
        case Block::file_for_folder: std::ofstream(folder->dir()) << "a file"; break;
        }
        {
            // The other obstacles stop root as well, so the user changes for this case alone. Both
            // guards end with the block: the size cap holds for every file of the process, and the
            // cleanup needs the old rights.
            AsOrdinaryUser user(c.block == Block::read_only_folder);
            // Every file of the save may grow to 16 bytes: the temporary file's write fails.
            const FileSizeLimit limit(c.block == Block::file_too_large ? 16 : RLIM_INFINITY);
            click(106);
        }
        SCOPED_TRACE(static_cast<int>(c.block));
        EXPECT_EQ(prompt_log().save_failed, 1);
        EXPECT_EQ(prompt_log().cause, c.before + folder->dir() + c.cause);
        EXPECT_TRUE(window->unsaved());
        // The rights come back from the outside in, so that TearDown() can remove the folder.
        // Where a plain file took the settings folder's place there are no folder rights to
        // restore.
        fs::permissions(folder->base(), fs::perms::owner_all);
        if (fs::is_directory(folder->dir())) fs::permissions(folder->dir(), fs::perms::owner_all);
        TearDown();
    }
}

// A hand-written keymap.ini with a key the game keeps (F1) or a key given twice: the list shows
// the keys as the page's rules leave them, one line on the status line says what changed, and a
// save says which actions are left without a key.
TEST_F(WindowTest, AKeyMapWithAReservedAndADuplicateKeyIsShownByThePagesRules) {
    const struct {
        const char* keymap;
        const char* note;
        // The action whose key was changed, which need not be the one named in the file: with
        // b=90, B keeps Z and row 8, A, loses its default.
        int row;
        const char* key;  // the row's key in the list
        const char* saved;
    } cases[] = {
        {"dpad_up=112",
         "keymap.ini gives \"D-pad up\" F1, a key the game keeps for itself; it is Up arrow again. Click Save to keep "
         "this.",
         0, "Up arrow", "Saved. The new settings apply the next time the game starts."},
        {"a=90\nb=90",
         "keymap.ini gives \"B\" Z, the key of \"A\" too; it is X again. Click Save to keep this.", 9, "X",
         "Saved. The new settings apply the next time the game starts."},
        {"b=90", "keymap.ini gives Z to \"B\", the default key of \"A\"; it has no key now. Click Save to keep this.",
         8, "(none)", "Saved. The new settings apply the next time the game starts. No key at all: \"A\"."},
        {"dpad_up=112\nb=90",
         "keymap.ini gives 2 keys that the game keeps or that another control has too (\"D-pad up\" and \"A\"): they "
         "are back at their defaults, or empty. Click Save to keep this.",
         8, "(none)", "Saved. The new settings apply the next time the game starts. No key at all: \"A\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keymap);
        SetUp();
        folder->write("keymap.ini", std::string("[keys]\n") + c.keymap + "\n");
        open();
        EXPECT_EQ(status(), c.note);
        // The repaired keys differ from the file, so the window counts as changed before the user
        // has done anything.
        EXPECT_TRUE(window->unsaved());
        page(SettingsWindow::kControls);
        EXPECT_EQ(cell(c.row, 1), c.key);
        click(106);
        EXPECT_EQ(status(), c.saved);
        const std::string saved = folder->read("keymap.ini");
        // The line breaks on both sides make this match a whole line. For dpad_up=112 it is
        // dpad_up=38, and for b=90 it is a=0, since an action without a key is stored as 0.
        EXPECT_NE(saved.find("\n" + std::string(kKeyActions[c.row].name) + "=" +
                             std::to_string(state.keys[c.row].key) + "\n"),
                  std::string::npos)
            << saved;
        TearDown();
    }
}

TEST_F(WindowTest, TabMovesTheFocusOutsideACapture) {
    open();
    // Keyboard focus belongs to the active window; without this no widget would be reported as
    // having it.
    view->activateWindow();
    choice(0)->setFocus();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), choice(1));
    // Qt delivers Shift+Tab as a key of its own, Backtab.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), choice(0));
}

TEST_F(WindowTest, SwitchingPagesEndsACaptureSilently) {
    open();
    page(SettingsWindow::kControls);
    EXPECT_EQ(status(), "Controls: select an action, click Change key (or double-click it), then press the key you want.");
    EXPECT_TRUE(list()->isVisible());
    EXPECT_FALSE(choice(0)->isVisible());
    capture(0, false);
    // Stops the test if no capture is running, since the checks below would then pass without
    // proving anything.
    ASSERT_TRUE(window->key_page().capturing());
    page(SettingsWindow::kVideo);
    EXPECT_FALSE(window->key_page().capturing());
    EXPECT_EQ(status(), kVideoStatus);
    // Had the capture lived on, W would now be the key of row 0; the key stays 38 and nothing is
    // marked as changed.
    press(Qt::Key_W);
    EXPECT_EQ(state.keys[0].key, 38);
    EXPECT_FALSE(window->unsaved());
}

}  // namespace
