// The power-cut states of small writers whose faults are known: the states must show each fault
// (a file that comes back empty, a name that comes back old, a folder that is gone) and none for
// the writer that syncs what it must.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/power_cut/crash_states.h"
#include "tests/power_cut/record.h"
#include "tests/support/temp_folder.h"

namespace {

using power_cut::Model;

void put(const std::string& path, const std::string& text, bool sync) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    if (sync) {
        ASSERT_EQ(::fsync(fd), 0);
    }
    ::close(fd);
}

void sync_folder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
}

// A writer recorded from a start where root holds what prepare made; done is marked after it.
struct Recorded {
    TempFolder folder{"power_cut_"};
    std::string root, record;
    power_cut::Recording r;

    Recorded(const std::function<void(const std::string&)>& prepare, const std::function<void(const std::string&)>& writer) {
        root = folder.path() + "/root";
        record = folder.path() + "/record";
        ::mkdir(root.c_str(), 0755);
        prepare(root);
        EXPECT_TRUE(power_cut::record_start(root, record));
        writer(root);
        power_cut::record_mark("done");
        power_cut::record_stop();
        std::string error;
        EXPECT_TRUE(r.load(record, &error)) << error;
    }

    // Whether some state (after done, when asked) holds at path what wanted says.
    bool some_state(Model model, bool after_done, const std::function<bool(const std::optional<std::string>&)>& wanted,
                    const std::string& path, std::string* which = nullptr) const {
        for (const power_cut::State& s : power_cut::crash_states(r, model, r.mark("done"))) {
            if (after_done && !s.told_done) continue;
            if (wanted(power_cut::file_bytes(r, s, path))) {
                if (which) *which = s.describe(r);
                return true;
            }
        }
        return false;
    }
};

bool is_empty(const std::optional<std::string>& b) { return b && b->empty(); }
bool is_missing(const std::optional<std::string>& b) { return !b; }
bool holds(const std::optional<std::string>& b, const char* text) { return b && *b == text; }

void old_settings(const std::string& root) { put(root + "/settings.ini", "old\n", true); }

TEST(CrashStates, AnUnsyncedReplacementComesBackOldOrEmptyAsEachModelSays) {
    // Written, renamed over the old file, no sync at all.
    const Recorded run(old_settings, [](const std::string& root) {
        put(root + "/settings.ini.tmp", "new\n", false);
        ASSERT_EQ(std::rename((root + "/settings.ini.tmp").c_str(), (root + "/settings.ini").c_str()), 0);
    });
    const auto old_text = [](const std::optional<std::string>& b) { return holds(b, "old\n"); };
    // ext4 writes the bytes of a file renamed over another first: old or new, never empty.
    EXPECT_FALSE(run.some_state(Model::ext4_ordered, false, is_empty, "settings.ini"));
    EXPECT_TRUE(run.some_state(Model::ext4_ordered, true, old_text, "settings.ini"));
    // The POSIX minimum keeps neither the name nor the bytes.
    EXPECT_TRUE(run.some_state(Model::posix_minimum, true, is_empty, "settings.ini"));
    EXPECT_TRUE(run.some_state(Model::posix_minimum, true, old_text, "settings.ini"));
}

TEST(CrashStates, ANewFileRenamedToANewNameUnsyncedComesBackEmptyUnderExt4) {
    const Recorded run([](const std::string&) {}, [](const std::string& root) {
        put(root + "/texture.bin.part", "archive", false);
        ASSERT_EQ(std::rename((root + "/texture.bin.part").c_str(), (root + "/texture.bin").c_str()), 0);
    });
    EXPECT_TRUE(run.some_state(Model::ext4_ordered, true, is_empty, "texture.bin"));
}

TEST(CrashStates, AWriterThatSyncsTheFileAndItsFolderKeepsTheOldOrTheNewAndTheNewOnceDone) {
    const Recorded run(old_settings, [](const std::string& root) {
        put(root + "/settings.ini.tmp", "new\n", true);
        ASSERT_EQ(std::rename((root + "/settings.ini.tmp").c_str(), (root + "/settings.ini").c_str()), 0);
        sync_folder(root);
    });
    // The recorder saw each call: the start, the file's sync, the rename, the folder's sync, done.
    ASSERT_EQ(run.r.events().size(), 5u) << run.r.story();
    EXPECT_EQ(run.r.events()[2].kind, "name") << run.r.story();
    for (const Model model : {Model::ext4_ordered, Model::posix_minimum}) {
        size_t seen = 0;
        for (const power_cut::State& s : power_cut::crash_states(run.r, model, run.r.mark("done"))) {
            ++seen;
            const auto b = power_cut::file_bytes(run.r, s, "settings.ini");
            EXPECT_TRUE(holds(b, "old\n") || holds(b, "new\n")) << s.describe(run.r);
            if (s.told_done) {
                EXPECT_TRUE(holds(b, "new\n")) << s.describe(run.r);
            }
        }
        EXPECT_GT(seen, 1u) << power_cut::model_name(model);
    }
}

TEST(CrashStates, AFileInANewFolderIsGoneUnderPosixUntilTheParentIsSynced) {
    const auto writer = [](bool sync_parent) {
        return [sync_parent](const std::string& root) {
            ASSERT_EQ(::mkdir((root + "/cache").c_str(), 0755), 0);
            put(root + "/cache/texture.bin", "archive", true);
            sync_folder(root + "/cache");
            if (sync_parent) sync_folder(root);
        };
    };
    const Recorded without([](const std::string&) {}, writer(false));
    std::string which;
    EXPECT_TRUE(without.some_state(Model::posix_minimum, true, is_missing, "cache/texture.bin", &which));
    // ext4 keeps the order of names: the file's sync commits the folder with it.
    EXPECT_FALSE(without.some_state(Model::ext4_ordered, true, is_missing, "cache/texture.bin"));

    const Recorded with([](const std::string&) {}, writer(true));
    EXPECT_FALSE(with.some_state(Model::posix_minimum, true, is_missing, "cache/texture.bin", &which)) << which;
}

TEST(CrashStates, AStateIsMadeAgainOnDiskAsItWasListed) {
    const Recorded run(
        [](const std::string& root) {
            ::mkdir((root + "/keep").c_str(), 0700);
            put(root + "/keep/a", "aaa", true);
            ASSERT_EQ(::symlink("keep/a", (root + "/link").c_str()), 0);
        },
        [](const std::string& root) {
            put(root + "/keep/b", "bb", true);
            sync_folder(root + "/keep");
        });
    const auto states = power_cut::crash_states(run.r, Model::posix_minimum, run.r.mark("done"));
    ASSERT_FALSE(states.empty());
    const power_cut::State& last = states.back();
    TempFolder target("power_cut_target_");
    put(target.path() + "/stray", "x", false);
    std::string error;
    ASSERT_TRUE(power_cut::materialize(run.r, last, target.path(), &error)) << error;
    struct stat st;
    EXPECT_NE(::lstat((target.path() + "/stray").c_str(), &st), 0);
    ASSERT_EQ(::lstat((target.path() + "/keep").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    char link[64] = {};
    ASSERT_GT(::readlink((target.path() + "/link").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "keep/a");
    for (const auto& [path, text] : {std::pair<const char*, const char*>{"keep/a", "aaa"}, {"keep/b", "bb"}}) {
        std::FILE* f = std::fopen((target.path() + "/" + path).c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        char buffer[16] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        std::fclose(f);
        EXPECT_EQ(std::string(buffer, n), text) << path;
    }
}

// A record as the recorder writes it, line by line: "E" events, "R" the root's inode, "T" the
// entries (type, inode, mode, size, content, path and link in hexadecimal after '_'), ".".
std::string hexed(const std::string& text) {
    std::string out = "_";
    char byte[3];
    for (const unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        out += byte;
    }
    return out;
}

TEST(CrashStates, AnInodeNumberTheSystemGivesAgainIsAnotherFile) {
    // settings.ini (inode 7) is replaced by a new file (inode 8), and the system gives 7 to the
    // folder made next: a lost rename brings back the old file, never a folder in its place.
    TempFolder folder("power_cut_");
    ::mkdir((folder.path() + "/content").c_str(), 0755);
    put(folder.path() + "/content/fold-3", "old", false);
    put(folder.path() + "/content/fnew-3", "new", false);
    const auto entry = [](char type, int inode, const char* content, const char* path) {
        return std::string("T\t") + type + "\t" + std::to_string(inode) + "\t644\t3\t" + content + "\t" + hexed(path) +
               "\t" + hexed("") + "\n";
    };
    const std::string file = entry('f', 7, "fold-3", "settings.ini"), replaced = entry('f', 8, "fnew-3", "settings.ini");
    put(folder.path() + "/events",
        "E\t0\tstart\t_\t0\t-\nR\t100\n" + file + ".\n" +
            "E\t1\tsync\t_\t8\tfnew-3\nR\t100\n" + file + entry('f', 8, "fnew-3", "settings.ini.tmp") + ".\n" +
            "E\t2\tname\t_\t0\t-\nR\t100\n" + replaced + ".\n" +
            "E\t3\tname\t_\t0\t-\nR\t100\n" + replaced + entry('d', 7, "-", "logs") + ".\n",
        false);
    power_cut::Recording r;
    std::string error;
    ASSERT_TRUE(r.load(folder.path(), &error)) << error;
    size_t old_seen = 0;
    for (const power_cut::State& s : power_cut::crash_states(r, Model::posix_minimum)) {
        const power_cut::Node* at = s.find("settings.ini");
        ASSERT_NE(at, nullptr) << s.describe(r);
        EXPECT_EQ(at->type, 'f') << s.describe(r);
        if (holds(power_cut::file_bytes(r, s, "settings.ini"), "old")) ++old_seen;
    }
    EXPECT_GT(old_seen, 0u);
}

TEST(CrashStates, AStoppedRecorderRecordsNothing) {
    TempFolder folder("power_cut_");
    const std::string root = folder.path() + "/root", events = folder.path() + "/record/events";
    ::mkdir(root.c_str(), 0755);
    ASSERT_TRUE(power_cut::record_start(root, folder.path() + "/record"));
    power_cut::record_stop();
    struct stat before, after;
    ASSERT_EQ(::stat(events.c_str(), &before), 0);
    put(root + "/f", "x", true);
    ASSERT_EQ(std::rename((root + "/f").c_str(), (root + "/g").c_str()), 0);
    ASSERT_EQ(::unlink((root + "/g").c_str()), 0);
    ASSERT_EQ(::stat(events.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
}

}  // namespace
