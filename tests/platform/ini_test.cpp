#include "host/platform/ini.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/file_modes_bind.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kText =
    "; user's comment\r\n"
    "[Keys]\r\n"
    "  A = 32  \r\n"
    "a=99\r\n"
    "name=\"quoted value\"\r\n"
    "\r\n"
    "[other]\r\n"
    "a=7\r\n";

TEST(IniDocument, PrivateProfileLookups) {
    IniDocument ini;
    ini.parse(kText);
    EXPECT_EQ(ini.get("keys", "a").value_or("-"), "32");  // case ignored, first of two wins, blanks trimmed
    EXPECT_EQ(ini.get("KEYS", "NAME").value_or("-"), "quoted value");
    EXPECT_EQ(ini.get("other", "a").value_or("-"), "7");
    EXPECT_FALSE(ini.get("keys", "b"));
    EXPECT_FALSE(ini.get("missing", "a"));
}

TEST(IniDocument, NumbersFallBackWhenMissingOrNotNumeric) {
    struct Case {
        const char* value;
        long want;
    };
    const Case cases[] = {
        {"32", 32}, {"-1", -1}, {"+5", 5}, {"0x41", 0x41}, {"0X1f", 0x1F}, {"65 ; Z", 65}, {"010", 10},
        {"abc", -7}, {"", -7}, {"-", -7}, {"--3", -7}, {"0x", -7}, {"0x-5", -7}, {"99999999999999999999", -7},
    };
    for (const Case& c : cases) {
        IniDocument ini;
        ini.parse(std::string("[s]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.get_int("s", "k", -7), c.want) << c.value;
    }
    IniDocument empty;
    EXPECT_EQ(empty.get_int("s", "k", 3), 3);
}

TEST(IniDocument, WritesChangeOnlyTheirOwnLine) {
    IniDocument ini;
    ini.parse(kText);
    ini.set("KEYS", "a", "65");       // replaces the first A line, keeps its twin
    ini.set("keys", "b_alt", "66");   // new key after the section's last key line
    ini.set("new", "x", "1");         // new section at the end
    EXPECT_EQ(ini.text(),
              "; user's comment\n"
              "[Keys]\n"
              "a=65\n"
              "a=99\n"
              "name=\"quoted value\"\n"
              "b_alt=66\n"
              "\n"
              "[other]\n"
              "a=7\n"
              "\n"
              "[new]\n"
              "x=1\n");
}

class IniFileTest : public testing::Test {
protected:
    // A test may leave the folder read-only: it is opened again for its removal.
    void TearDown() override { fs::permissions(dir_, fs::perms::owner_all); }
    const TempFolder folder_{"ini_test_"};
    const fs::path dir_ = folder_.path();
};

TEST_F(IniFileTest, SaveReplacesTheFileThroughATemporaryName) {
    std::string path = (dir_ / "keymap.ini").string();
    std::ofstream(path) << "[keys]\na=1\n";
    IniDocument ini;
    ASSERT_TRUE(ini.load(path));
    ini.set("keys", "a", "2");
    ASSERT_TRUE(ini.save(path));
    std::stringstream back;
    back << std::ifstream(path).rdbuf();
    EXPECT_EQ(back.str(), "[keys]\na=2\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // A folder that refuses new files: the save fails and the old file stays whole.
    {
        const FileModesBind as_user;
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        ini.set("keys", "a", "3");
        EXPECT_FALSE(ini.save(path));
        std::stringstream kept;
        kept << std::ifstream(path).rdbuf();
        EXPECT_EQ(kept.str(), "[keys]\na=2\n");
    }
    EXPECT_FALSE(IniDocument().load((dir_ / "missing.ini").string()));
}

std::string contents(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// A save never costs the user a file it could not keep: a file the load could not read (its
// mode, a pipe in its place) or one that is read-only stays as it was, mode and all, and the
// save says why. Modes bind root too here, as they bind the user the game runs for.
TEST_F(IniFileTest, ASaveNeverReplacesAFileItCouldNotReadOrMayNotWrite) {
    constexpr const char* kOld = "; mine\n[display]\nresolution_scale=3\nmsaa=4\n[textures]\ncrowd=0\n";
    enum class Kind { unreadable, read_only, pipe, pipe_not_loaded };
    struct Case {
        Kind kind;
        bool loaded;
        const char* why;
    };
    const Case cases[] = {
        {Kind::unreadable, false, "settings.ini cannot be read: Permission denied"},
        {Kind::read_only, true, "settings.ini is read-only"},
        {Kind::pipe, false, "settings.ini cannot be read: it is not a file (a pipe or a device)"},
        {Kind::pipe_not_loaded, false, "settings.ini is not a file (a pipe or a device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = (dir_ / "settings.ini").string();
        fs::remove(path);
        const bool pipe = c.kind == Kind::pipe || c.kind == Kind::pipe_not_loaded;
        if (pipe) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            std::ofstream(path) << kOld;
            fs::permissions(path, c.kind == Kind::unreadable ? fs::perms::none : fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        const fs::perms mode = fs::status(path).permissions();
        bool loaded = false, saved = true;
        std::string why;
        ASSERT_TRUE(ends_without_waiting_on(path, [&] {
            const FileModesBind as_user;
            IniDocument ini;
            if (c.kind == Kind::pipe_not_loaded)
                ini.parse(kOld);
            else
                loaded = ini.load(path);
            ini.set("display", "stretch", "1");
            saved = ini.save(path, &why);
        }));
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_FALSE(saved);
        EXPECT_EQ(why, path.substr(0, path.size() - std::string("settings.ini").size()) + c.why);
        EXPECT_EQ(fs::status(path).permissions(), mode);
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        if (pipe) {
            EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
        } else {
            fs::permissions(path, fs::perms::owner_read);
            EXPECT_EQ(contents(path), kOld);
        }
    }
}

// The file a save replaces keeps its mode; whatever lies under the temporary name (a link a
// crash or someone else left, a pipe) is neither followed nor written into.
TEST_F(IniFileTest, ASaveKeepsTheFilesModeAndTakesATemporaryFileOfItsOwn) {
    const std::string path = (dir_ / "keymap.ini").string();
    const std::string tmp = path + ".tmp";
    const std::string other = (dir_ / "other.txt").string();
    const mode_t umask_before = umask(022);
    std::ofstream(path) << "[keys]\na=1\n";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(other) << "not yours";
    fs::create_symlink(other, tmp);
    IniDocument ini;
    ASSERT_TRUE(ini.load(path));
    ini.set("keys", "a", "2");
    EXPECT_TRUE(ini.save(path));
    EXPECT_EQ(contents(path), "[keys]\na=2\n");
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(contents(other), "not yours");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));

    // A pipe under the temporary name, with a reader (so that no open of it could wait).
    ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
    const int reader = open(tmp.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ini.set("keys", "a", "3");
    EXPECT_TRUE(ini.save(path));
    EXPECT_EQ(contents(path), "[keys]\na=3\n");
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), -1) << "nothing was written into the pipe";
    close(reader);
    umask(umask_before);
}

// A folder, a pipe or a device where a settings file should be is refused at once: a pipe
// would otherwise hold the reader (the first keyboard poll, the settings application's start)
// until something writes to it, and a device may never end.
TEST_F(IniFileTest, OnlyARegularFileIsRead) {
    const std::string fifo = (dir_ / "keymap.ini").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir_ / "settings.ini");
    fs::create_symlink("/dev/null", dir_ / "mkb.ini");
    struct Case {
        std::string path;
        int cause;
    };
    for (const Case& c : {Case{fifo, ENXIO}, Case{(dir_ / "settings.ini").string(), EISDIR},
                          Case{(dir_ / "mkb.ini").string(), ENXIO}}) {
        SCOPED_TRACE(c.path);
        bool loaded = true;
        int cause = 0;
        ASSERT_TRUE(ends_without_waiting_on(fifo, [&] {
            IniDocument ini;
            ini.parse("[keys]\na=1\n");
            loaded = ini.load(c.path);
            cause = errno;
            loaded = loaded || !ini.text().empty();
        }));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(cause, c.cause);
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

TEST(SettingsDir, TalveroCupUnderAppDataUnlessThePathIsTooLong) {
    user_folders_point_at("/tmp/lad");
    EXPECT_EQ(settings_dir(), "/tmp/lad/TalveroCup");
    user_folders_point_at("/" + std::string(219, 'x'));  // 220 characters
    EXPECT_EQ(settings_dir(), "/" + std::string(219, 'x') + "/TalveroCup");
    user_folders_point_at("/" + std::string(220, 'x'));
    EXPECT_EQ(settings_dir(), "");
}

}  // namespace
