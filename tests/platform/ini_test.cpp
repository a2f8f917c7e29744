#include "host/platform/ini.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/platform/process_limits.h"
#include "tests/support/child_process.h"
#include "tests/support/file_modes_bind.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/power_cut_rules.h"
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

// The names in a folder, sorted: what a save leaves beside the file it wrote.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}
using Names = std::vector<std::string>;

// The temporary files a save left in a folder.
Names temporaries_in(const fs::path& dir) {
    Names out;
    for (const std::string& n : names_in(dir))
        if (n.find(".tmp-") != std::string::npos) out.push_back(n);
    return out;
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
    EXPECT_EQ(names_in(dir_), (Names{"keymap.ini", "keymap.ini.lock"})) << "no temporary file, the lock stays";

    // A folder that refuses new files: the save fails naming the folder (not the temporary file
    // it could not make there, which the user never saw) and the old file stays whole.
    {
        const FileModesBind as_user;
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        ini.set("keys", "a", "3");
        std::string why;
        EXPECT_FALSE(ini.save(path, &why));
        EXPECT_EQ(why, "the folder " + dir_.string() + " cannot be written: Permission denied");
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
        EXPECT_EQ(temporaries_in(dir_), Names{});
        if (pipe) {
            EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
        } else {
            fs::permissions(path, fs::perms::owner_read);
            EXPECT_EQ(contents(path), kOld);
        }
    }
}

// The file a save replaces keeps its mode; whatever else lies beside it (a link or a pipe under
// the temporary name of earlier versions, at the lock's name) is neither followed, written into
// nor removed.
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
    EXPECT_TRUE(fs::is_symlink(tmp));
    EXPECT_EQ(names_in(dir_), (Names{"keymap.ini", "keymap.ini.lock", "keymap.ini.tmp", "other.txt"}));

    // A pipe under the old temporary name, with a reader (so that no open of it could wait).
    fs::remove(tmp);
    ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
    const int reader = open(tmp.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ini.set("keys", "a", "3");
    EXPECT_TRUE(ini.save(path));
    EXPECT_EQ(contents(path), "[keys]\na=3\n");
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), -1) << "nothing was written into the pipe";
    close(reader);
    EXPECT_EQ(fs::status(tmp).type(), fs::file_type::fifo);

    // Where the lock should be, a link or a pipe fails the save, is kept, and the file stays.
    const std::string lock = path + ".lock";
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "link");
        fs::remove(lock);
        if (pipe)
            ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
        else
            fs::create_symlink(other, lock);
        std::string why;
        bool saved = true;
        ASSERT_TRUE(ends_without_waiting_on(lock, [&] {
            ini.set("keys", "a", "4");
            saved = ini.save(path, &why);
        }));
        EXPECT_FALSE(saved);
        EXPECT_EQ(why, lock + (pipe ? ": No such device or address" : ": Too many levels of symbolic links"));
        EXPECT_EQ(contents(path), "[keys]\na=3\n");
        EXPECT_EQ(contents(other), "not yours");
        EXPECT_EQ(fs::symlink_status(lock).type(), pipe ? fs::file_type::fifo : fs::file_type::symlink);
    }
    umask(umask_before);
}

// A writer killed in the middle of its save (here by the file-size limit's signal, after it wrote
// part of its temporary file) leaves the old file whole; the next save clears its temporary file
// and nothing else of the folder. With the signal ignored, as every program's start has it, the
// same short write is a failure whose cause the save names with the limit, and the old file
// stays.
std::string g_killed_path;
void save_past_the_size_limit() {
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    IniDocument ini;
    ini.load(g_killed_path);
    ini.set("keys", "a", std::string(64, '7'));
    std::string why;
    const bool saved = ini.save(g_killed_path, &why);
    std::printf("saved=%d why=%s\n", saved, why.c_str());
}

void ignore_the_size_signal_and_save() {
    platform::process_limits_as_errors();
    save_past_the_size_limit();
}

TEST_F(IniFileTest, AWriterKilledInItsSaveLeavesTheOldFileAndTheNextSaveClearsItsTemporary) {
    g_killed_path = (dir_ / "keymap.ini").string();
    constexpr const char* kOld = "; mine\n[keys]\na=1\n";
    std::ofstream(g_killed_path) << kOld;
    // Names that are not a temporary file of keymap.ini's saves: another file's, the user's own.
    // (Named here, not read from the folder: a child's run of the test reads it after the kill.)
    Names others = {"keymap.ini"};
    for (const char* name : {"settings.ini.tmp-0123456789ab", "keymap.ini.tmp-backup", "keymap.ini.tmp-0123456789AB",
                             "keymap.ini.tmp-0123456789abc", "keymap.ini.tmp"}) {
        std::ofstream(dir_ / name) << "kept";
        others.push_back(name);
    }
    std::sort(others.begin(), others.end());

    const ChildResult killed = run_in_child(save_past_the_size_limit);
    ASSERT_TRUE(killed.killed_by(SIGXFSZ)) << killed.status << "\n" << killed.output;
    EXPECT_EQ(contents(g_killed_path), kOld);
    Names left = names_in(dir_);
    ASSERT_EQ(left.size(), others.size() + 2) << "the lock and one temporary file";

    const ChildResult failed = run_in_child(ignore_the_size_signal_and_save);
    ASSERT_TRUE(failed.exited(0)) << failed.output;
    EXPECT_EQ(failed.output,
              "saved=0 why=" + g_killed_path + ": File too large (the file-size limit, ulimit -f, stopped it)\n");
    EXPECT_EQ(contents(g_killed_path), kOld);

    IniDocument ini;
    ASSERT_TRUE(ini.load(g_killed_path));
    ini.set("keys", "a", "2");
    ASSERT_TRUE(ini.save(g_killed_path));
    EXPECT_EQ(contents(g_killed_path), "; mine\n[keys]\na=2\n");
    Names want = others;
    want.push_back("keymap.ini.lock");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in(dir_), want);
    for (const char* name : {"settings.ini.tmp-0123456789ab", "keymap.ini.tmp-backup"})
        EXPECT_EQ(contents((dir_ / name).string()), "kept");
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

// A file far larger than any settings file is refused by its size, before a byte of it is read,
// and a save never replaces it; one of the most a settings file may hold is read as usual. Each
// load runs in a child, where a reader that took the whole file would meet the deadline.
std::string g_large_path;
void load_and_save_large() {
    IniDocument ini;
    const bool loaded = ini.load(g_large_path);
    const int cause = errno;
    ini.set("display", "msaa", "2");
    std::string why;
    const bool saved = !loaded && ini.save(g_large_path, &why);
    std::printf("loaded=%d cause=%d msaa=%ld saved=%d\nload: %s\nsave: %s\n", loaded, loaded ? 0 : cause,
                ini.get_int("display", "msaa", 1), saved, ini.load_error().c_str(), why.c_str());
}

TEST_F(IniFileTest, AFileLargerThanASettingsFileIsRefusedBySizeAndKept) {
    g_large_path = (dir_ / "settings.ini").string();
    const std::string& path = g_large_path;
    for (const uint64_t size : {uint64_t{kSettingsFileMax}, uint64_t{kSettingsFileMax} + 1, uint64_t{4} << 30}) {
        SCOPED_TRACE(size);
        {
            std::ofstream(path, std::ios::trunc) << "[display]\nmsaa=4\n";
        }
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);  // sparse: costs no disk
        const ChildResult r = run_in_child(load_and_save_large, 20);
        ASSERT_TRUE(r.exited(0)) << "the load did not end in time\n" << r.output;
        if (size == kSettingsFileMax) {
            EXPECT_EQ(r.output.substr(0, r.output.find('\n')), "loaded=1 cause=0 msaa=2 saved=0");
            continue;
        }
        const std::string why = path + " cannot be read: it holds " + std::to_string(size) +
                                " bytes, more than the 1048576 a settings file may hold";
        EXPECT_EQ(r.output, "loaded=0 cause=" + std::to_string(EFBIG) + " msaa=2 saved=0\nload: " + why +
                                "\nsave: " + why + "\n");
        EXPECT_EQ(fs::file_size(path), size);
        EXPECT_EQ(temporaries_in(dir_), Names{});
    }
}

// A link the user made at a settings file's name (a dotfiles folder, settings on another disk)
// stays as it is: a save writes the file its chain of links leads to, through a temporary file in
// that file's own folder. A link that leads nowhere, or into a folder that cannot be written,
// fails the save with its cause, and nothing is made or changed.
TEST_F(IniFileTest, ASaveWritesThroughTheUsersLinkAndKeepsIt) {
    const fs::path dotfiles = dir_ / "dotfiles", settings = dir_ / "TalveroCup";
    enum class Kind { to_file, chain, dangling, loop, folder_read_only };
    const struct {
        Kind kind;
        const char* before;  // the cause is before, the test's folder, then why
        const char* why;     // empty: saved
    } cases[] = {
        {Kind::to_file, "", ""},
        {Kind::chain, "", ""},
        {Kind::dangling, "", "TalveroCup/settings.ini is a link to ../dotfiles/settings.ini: No such file or directory"},
        {Kind::loop, "", "TalveroCup/settings.ini cannot be read: Too many levels of symbolic links"},
        {Kind::folder_read_only, "the folder ", "dotfiles cannot be written: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        fs::remove_all(dotfiles);
        fs::remove_all(settings);
        fs::create_directories(dotfiles);
        fs::create_directories(settings);
        const std::string path = (settings / "settings.ini").string(), target = (dotfiles / "settings.ini").string();
        if (c.kind != Kind::dangling) {
            std::ofstream(target) << "; mine\n[display]\nmsaa=4\n";
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        }
        const std::string link_text = c.kind == Kind::chain ? "../dotfiles/link" : "../dotfiles/settings.ini";
        if (c.kind == Kind::chain) fs::create_symlink("settings.ini", dotfiles / "link");
        if (c.kind == Kind::loop) {
            fs::remove(target);
            fs::create_symlink("../TalveroCup/settings.ini", target);
        }
        fs::create_symlink(link_text, path);
        bool saved = false;
        std::string why;
        {
            const FileModesBind as_user;  // the folder's mode binds root too
            if (c.kind == Kind::folder_read_only) fs::permissions(dotfiles, fs::perms::owner_read | fs::perms::owner_exec);
            IniDocument ini;
            ini.load(path);
            ini.set("display", "msaa", "8");
            saved = ini.save(path, &why);
            fs::permissions(dotfiles, fs::perms::owner_all);
        }
        EXPECT_EQ(saved, *c.why == 0);
        EXPECT_EQ(why, *c.why ? c.before + dir_.string() + "/" + c.why : "");
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::read_symlink(path), link_text);
        if (c.kind == Kind::dangling) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        } else if (c.kind != Kind::loop) {
            EXPECT_EQ(contents(target), saved ? "; mine\n[display]\nmsaa=8\n" : "; mine\n[display]\nmsaa=4\n");
            EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        }
        EXPECT_EQ(names_in(settings), Names{"settings.ini"}) << "the lock lies beside the file written";
        EXPECT_EQ(temporaries_in(dotfiles), Names{});
    }
}

// A power cut at any moment of a save leaves the old file or the new one whole, the new one once
// the save said it was done, and a next save that ends as usual. Through the user's link the
// names that must reach the disk are those of the folder the link leads to.
TEST_F(IniFileTest, APowerCutInASaveLeavesTheOldFileOrTheNewAndTheNewOnceSaved) {
    constexpr const char* kOld = "; mine\n[display]\nmsaa=4\n";
    const IniChange change = [](IniDocument& ini, std::string*) {
        ini.set("display", "msaa", "8");
        return true;
    };
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "through a link" : "a file");
        const fs::path root = dir_ / (link ? "link" : "file");
        const std::string written = link ? "dotfiles/settings.ini" : "TalveroCup/settings.ini";
        fs::create_directories(root / "TalveroCup");
        fs::create_directories(root / "dotfiles");
        std::ofstream(root / written) << kOld;
        if (link) fs::create_symlink("../dotfiles/settings.ini", root / "TalveroCup/settings.ini");
        const std::string path = (root / "TalveroCup/settings.ini").string(), record = root.string() + ".record";

        ASSERT_TRUE(power_cut::record_start(root.string(), record));
        std::string why;
        const bool saved = IniDocument::update(path, change, &why);
        if (saved) power_cut::record_mark("done");
        power_cut::record_stop();
        ASSERT_TRUE(saved) << why;
        power_cut::Recording r;
        ASSERT_TRUE(r.load(record, &why)) << why;

        const fs::path folder = (root / written).parent_path();
        power_cut::expect_power_cut_rules(
            r, r.mark("done"), {{written, kOld, "; mine\n[display]\nmsaa=8\n"}}, root.string(), [&](std::string* why) {
                if (!IniDocument::update(path, change, why)) return false;
                if (!temporaries_in(folder).empty()) *why = "a temporary file is left: " + temporaries_in(folder)[0];
                return temporaries_in(folder).empty() && fs::is_symlink(root / "TalveroCup/settings.ini") == link;
            });
    }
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
