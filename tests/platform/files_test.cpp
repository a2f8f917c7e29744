// The POSIX file layer: what the console's file exports rely on beyond plain POSIX.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/platform/files.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/support/fifo_watchdog.h"

namespace {

// Files in a fresh folder of the test's own.
class FolderFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    const TempFolder folder_{"zuzaze_pf_"};
    const std::string dir_ = folder_.path();
};

TEST(SearchMasks, WildcardsIgnoreCase) {
    const struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"save.dat", "*", true},      {"noext", "*.*", true},        {"SAVE.DAT", "save.*", true},
        {"save.dat", "*.DAT", true},  {"save.dat", "s?ve.dat", true}, {"save.dat", "s?e.dat", false},
        {"save.dat", "*.bin", false}, {"a", "a*", true},             {"ab", "a", false},
        {"profile1", "PROFILE*1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::name_matches_mask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST_F(FolderFiles, MissingNameAndMissingFolderAreToldApart) {
    uint32_t err = 0;
    EXPECT_LT(platform::file_open(dir_ + "/absent", true, false, platform::Disposition::open_existing, false, &err), 0);
    EXPECT_EQ(err, platform::kFileErrNotFound);
    EXPECT_LT(platform::file_open(dir_ + "/no/absent", true, false, platform::Disposition::open_existing, false, &err), 0);
    EXPECT_EQ(err, platform::kFileErrPathNotFound);
    const int fd = platform::file_open(dir_ + "/new", true, true, platform::Disposition::create_new, false, &err);
    ASSERT_GE(fd, 0);
    platform::file_close(fd);
    EXPECT_LT(platform::file_open(dir_ + "/new", true, true, platform::Disposition::create_new, false, &err), 0);
    EXPECT_EQ(err, platform::kFileErrExists);
    // A folder is never opened as a file.
    EXPECT_LT(platform::file_open(dir_, true, false, platform::Disposition::open_existing, false, &err), 0);
    EXPECT_EQ(err, platform::kFileErrAccessDenied);
}

TEST_F(FolderFiles, CaseResolutionFindsExistingComponentsOnly) {
    ASSERT_TRUE(platform::make_dirs(dir_ + "/Data/Sub"));
    std::ofstream(dir_ + "/Data/Sub/File.BIN") << "x";
    EXPECT_EQ(platform::resolve_case(dir_, "data/SUB/file.bin"), dir_ + "/Data/Sub/File.BIN");
    EXPECT_EQ(platform::resolve_case(dir_, "DATA/new/file.bin"), dir_ + "/Data/new/file.bin");
    EXPECT_EQ(platform::resolve_case(dir_, "Data//Sub/"), dir_ + "/Data/Sub");
}

// Paths below a root, resolved by openat2 and, where that call is missing, one component at a
// time: a link never leads an operation out of the root, nothing is created through a link to
// nothing, and links inside the root work only where openat2 resolves them.
class RootedFiles : public FolderFiles, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FolderFiles::SetUp();
        platform::resolve_by_components_for_tests(GetParam());
        root_ = dir_ + "/root";
        outside_ = dir_ + "/outside";
        ASSERT_TRUE(platform::make_dirs(root_ + "/sub"));
        ASSERT_TRUE(platform::make_dirs(outside_));
        std::ofstream(root_ + "/file") << "data";
        std::ofstream(outside_ + "/secret") << "secret";
        ASSERT_EQ(symlink("file", (root_ + "/in").c_str()), 0);
        ASSERT_EQ(symlink((outside_ + "/secret").c_str(), (root_ + "/out").c_str()), 0);
        ASSERT_EQ(symlink("../outside/secret", (root_ + "/climbs").c_str()), 0);
        ASSERT_EQ(symlink((outside_ + "/made").c_str(), (root_ + "/dangling").c_str()), 0);
        ASSERT_EQ(symlink(outside_.c_str(), (root_ + "/outdir").c_str()), 0);
        ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0666), 0);
    }
    void TearDown() override {
        platform::resolve_by_components_for_tests(false);
        platform::unnamed_files_off_for_tests(false);
    }
    platform::RootedPath at(const std::string& rel) const { return {root_, rel}; }
    // The open's error number, or 0 when it opened (and was closed again).
    uint32_t open_error(const std::string& rel, platform::Disposition d, bool write = false) const {
        uint32_t err = 0;
        const int fd = platform::file_open(at(rel), true, write, d, false, &err);
        platform::file_close(fd);
        return fd >= 0 ? 0 : err;
    }

    std::string root_, outside_;
};

TEST_P(RootedFiles, LinksNeverLeadOutOfTheRoot) {
    using platform::Disposition;
    const bool by_components = GetParam();
    EXPECT_EQ(open_error("file", Disposition::open_existing), 0u);
    EXPECT_EQ(open_error("in", Disposition::open_existing), by_components ? platform::kFileErrAccessDenied : 0u);
    for (const char* rel : {"out", "climbs", "outdir/secret", "dangling"}) {
        SCOPED_TRACE(rel);
        for (Disposition d : {Disposition::open_existing, Disposition::open_always, Disposition::create_always,
                              Disposition::truncate_existing})
            EXPECT_EQ(open_error(rel, d, true), platform::kFileErrAccessDenied) << static_cast<int>(d);
        platform::FileInfo fi;
        EXPECT_FALSE(platform::file_info_path(at(rel), &fi, nullptr));
    }
    EXPECT_EQ(open_error("dangling", Disposition::create_new, true), platform::kFileErrExists);
    EXPECT_EQ(open_error("outdir/new", Disposition::create_new, true), platform::kFileErrAccessDenied);
    EXPECT_FALSE(platform::make_dir(at("outdir/newdir"), nullptr));
    std::vector<std::string> names;
    EXPECT_FALSE(platform::dir_list(at("outdir"), &names, nullptr));
    EXPECT_LT(platform::dir_open(at("outdir"), nullptr), 0);
    // Case is never looked up through the outward folder.
    EXPECT_EQ(platform::resolve_case(at(""), "OUTDIR/SECRET").rel, "outdir/SECRET");
    EXPECT_EQ(platform::resolve_case(at(""), "SUB").rel, "sub");

    // Deleting and renaming act on the links themselves.
    EXPECT_FALSE(platform::rename_path(at("file"), at("outdir/taken"), false, nullptr));
    EXPECT_TRUE(platform::rename_path(at("climbs"), at("sub/moved"), false, nullptr));
    EXPECT_TRUE(platform::delete_file(at("out"), nullptr));
    EXPECT_TRUE(platform::delete_file(at("sub/moved"), nullptr));
    EXPECT_FALSE(platform::remove_dir(at(""), nullptr));  // the root is not removed
    EXPECT_TRUE(platform::path_is_dir(at("")));
    EXPECT_TRUE(platform::dir_list(at(""), &names, nullptr));
    EXPECT_EQ(names, (std::vector<std::string>{"dangling", "fifo", "file", "in", "outdir", "sub"}));
    EXPECT_TRUE(platform::dir_list(platform::RootedPath{outside_, ""}, &names, nullptr));
    EXPECT_EQ(names, std::vector<std::string>{"secret"});
    EXPECT_EQ(std::ifstream(outside_ + "/secret").rdbuf()->sgetc(), 's');
}

// A FIFO is refused by every open without waiting for a writer or a reader; so is a device.
TEST_P(RootedFiles, SpecialFilesAreRefusedWithoutWaiting) {
    using platform::Disposition;
    ASSERT_EQ(symlink("/dev/zero", (dir_ + "/zero").c_str()), 0);
    for (Disposition d : {Disposition::open_existing, Disposition::open_always, Disposition::create_always,
                          Disposition::truncate_existing}) {
        for (bool write : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(d)) + (write ? " write" : " read"));
            uint32_t rooted = 0, plain = 0;
            EXPECT_TRUE(ends_by_itself_beside(root_ + "/fifo", [&] {
                rooted = open_error("fifo", d, write);
                uint32_t err = 0;
                const int fd = platform::file_open(root_ + "/fifo", !write, write, d, false, &err);
                platform::file_close(fd);
                plain = fd >= 0 ? 0 : err;
            })) << "waited on the FIFO until it was let go";
            EXPECT_EQ(rooted, platform::kFileErrAccessDenied);
            EXPECT_EQ(plain, platform::kFileErrAccessDenied);
            uint32_t err = 0;
            EXPECT_LT(platform::file_open(dir_ + "/zero", !write, write, d, false, &err), 0);
            EXPECT_EQ(err, platform::kFileErrAccessDenied);
        }
    }
    struct stat st {};
    ASSERT_EQ(lstat((root_ + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    platform::FileInfo fi;
    ASSERT_TRUE(platform::file_info_path(at("fifo"), &fi, nullptr));  // asked about, not opened
    EXPECT_FALSE(fi.is_regular);
    EXPECT_FALSE(fi.is_dir);
}

// A file made without a name is seen by nobody until it is named, below the root only, and never
// over a name that stands; its lock is refused to every other open of it until its own closes.
TEST_P(RootedFiles, UnnamedFilesAndTheirLocks) {
    uint32_t err = 0;
    const int fd = platform::file_create_unnamed(at("sub"), &err);
    ASSERT_GE(fd, 0) << "error " << err;
    uint32_t done = 0;
    ASSERT_TRUE(platform::file_write(fd, "copy", 4, -1, &done, nullptr));
    ASSERT_TRUE(platform::file_lock(fd, false));
    std::vector<std::string> names;
    ASSERT_TRUE(platform::dir_list(at("sub"), &names, nullptr));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(platform::file_link_unnamed(fd, at("file"), &err));
    EXPECT_EQ(err, platform::kFileErrExists);
    EXPECT_FALSE(platform::file_link_unnamed(fd, at("dangling"), &err));  // the link stays a link
    EXPECT_FALSE(platform::file_link_unnamed(fd, at("outdir/copy"), &err));
    ASSERT_TRUE(platform::file_link_unnamed(fd, at("sub/copy"), &err)) << "error " << err;
    EXPECT_EQ(std::ifstream(root_ + "/sub/copy").rdbuf()->sgetc(), 'c');
    EXPECT_EQ(std::ifstream(root_ + "/file").rdbuf()->sgetc(), 'd');
    ASSERT_TRUE(platform::dir_list(platform::RootedPath{outside_, ""}, &names, nullptr));
    EXPECT_EQ(names, std::vector<std::string>{"secret"});
    EXPECT_LT(platform::file_create_unnamed(at("outdir"), &err), 0);
    EXPECT_LT(platform::file_create_unnamed(at("none"), &err), 0);
    EXPECT_EQ(err, platform::kFileErrPathNotFound);

    const int other = platform::file_open(at("sub/copy"), true, false, platform::Disposition::open_existing, false, nullptr);
    ASSERT_GE(other, 0);
    EXPECT_FALSE(platform::file_lock(other, false)) << "a second open took the lock its maker holds";
    platform::file_close(fd);
    EXPECT_TRUE(platform::file_lock(other, false));
    platform::file_close(other);

    bool taken = false;
    for (const char* rel : {"file", "dangling", "fifo", "sub"}) {
        EXPECT_TRUE(platform::file_name_taken(at(rel), &taken, nullptr)) << rel;
        EXPECT_TRUE(taken) << rel;
    }
    EXPECT_TRUE(platform::file_name_taken(at("free"), &taken, nullptr));
    EXPECT_FALSE(taken);
    EXPECT_FALSE(platform::file_name_taken(at("none/free"), &taken, &err));
    EXPECT_EQ(err, platform::kFileErrPathNotFound);
    EXPECT_FALSE(platform::file_name_taken(at("outdir/secret"), &taken, &err));

    platform::unnamed_files_off_for_tests(true);
    EXPECT_LT(platform::file_create_unnamed(at("sub"), &err), 0);
    EXPECT_EQ(err, platform::kFileErrNotSupported);
    platform::unnamed_files_off_for_tests(false);
}

INSTANTIATE_TEST_SUITE_P(ByResolution, RootedFiles, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Components" : "Openat2"; });

TEST_F(FolderFiles, ReadsMoveThePositionLikeTheConsole) {
    std::ofstream(dir_ + "/f") << "0123456789";
    uint32_t err = 0, done = 0;
    const int fd = platform::file_open(dir_ + "/f", true, false, platform::Disposition::open_existing, false, &err);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    ASSERT_TRUE(platform::file_read(fd, buf, 3, 4, &done, &err));
    EXPECT_EQ(std::string(buf, done), "456");
    ASSERT_TRUE(platform::file_read(fd, buf, 8, -1, &done, &err));
    EXPECT_EQ(std::string(buf, done), "789");
    ASSERT_TRUE(platform::file_read(fd, buf, 8, -1, &done, &err));
    EXPECT_EQ(done, 0u);
    platform::file_close(fd);
}

// Reading what stands where a file of the user's should be: a regular file is read (no further
// than asked), anything else is refused at once with its cause.
TEST_F(FolderFiles, OnlyARegularFileIsReadAndNoFurtherThanAsked) {
    std::ofstream(dir_ + "/file") << "0123456789";
    const std::string pipe = dir_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir_ + "/zero");
    const struct {
        std::string path;
        size_t limit;
        int cause;  // 0: read
        const char* text;
    } cases[] = {
        {dir_ + "/file", 4, 0, "0123"},   {dir_ + "/file", 100, 0, "0123456789"},
        {pipe, 100, ENXIO, ""},           {dir_ + "/zero", 100, ENXIO, ""},
        {dir_, 100, EISDIR, ""},          {dir_ + "/absent", 100, ENOENT, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = "old";
        bool read = false;
        int cause = 0;
        ASSERT_TRUE(ends_without_waiting_on(pipe, [&] {
            read = platform::file_read_regular(c.path, &text, c.limit);
            cause = errno;
        })) << "the read waited on the pipe " << pipe;
        EXPECT_EQ(read, c.cause == 0);
        if (!read) {
            EXPECT_EQ(cause, c.cause);
        }
        EXPECT_EQ(text, c.text);
    }
}

// Writing a file of the user's (a log, a dump): only ever into a regular file at that very name.
// A link is not followed, so what it points at is neither made nor changed; a pipe is never
// waited on or written to, whether something reads it or not.
TEST_F(FolderFiles, WritesGoOnlyIntoARegularFileAtTheName) {
    const std::string outside = dir_ + "/outside";
    std::ofstream(outside) << "kept";
    std::ofstream(dir_ + "/old") << "old text";
    const std::string pipe = dir_ + "/pipe", read_pipe = dir_ + "/read_pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(read_pipe.c_str(), 0600), 0);
    const int reader = open(read_pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::filesystem::create_symlink(outside, dir_ + "/link");
    std::filesystem::create_symlink(dir_ + "/made", dir_ + "/dangling");
    std::filesystem::create_directory(dir_ + "/folder");
    const struct {
        std::string name;
        bool exclusive;
        int cause;  // 0: written
    } cases[] = {
        {"new", false, 0},       {"old", false, 0},         {"old", true, EEXIST},  {"link", false, ELOOP},
        {"link", true, EEXIST},  {"dangling", false, ELOOP}, {"pipe", false, ENXIO}, {"read_pipe", false, ENXIO},
        {"folder", false, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.exclusive ? " (exclusive)" : ""));
        const std::string path = dir_ + "/" + c.name;
        int fd = -1, cause = 0;
        ASSERT_TRUE(ends_without_waiting_on(pipe, [&] {
            fd = platform::file_create_regular(path, c.exclusive);
            cause = errno;
        })) << "the open waited on the pipe " << pipe;
        if (c.cause != 0) {
            EXPECT_LT(fd, 0);
            EXPECT_EQ(cause, c.cause);
            continue;
        }
        ASSERT_GE(fd, 0) << std::strerror(cause);
        EXPECT_EQ(write(fd, "new", 3), 3);
        close(fd);
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    }
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/made"));
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0);  // nothing was written into the pipe
    close(reader);
}

}  // namespace

// What a path leads to is looked at before anything is opened for reading: a pipe or a device
// behind a link is never opened (an open alone can start a device, or let a pipe's writer go on),
// and a regular file is read as before, through /proc or, without it, through its name again.
class ReadLooksFirst : public FolderFiles, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FolderFiles::SetUp();
        platform::reopen_by_name_for_tests(GetParam());
    }
    void TearDown() override { platform::reopen_by_name_for_tests(false); }
};

TEST_P(ReadLooksFirst, NothingButARegularFileIsEverOpened) {
    namespace fs = std::filesystem;
    std::ofstream(dir_ + "/file") << "text";
    const std::string pipe = dir_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir_ + "/folder");
    fs::create_symlink("file", dir_ + "/to_file");
    fs::create_symlink("to_file", dir_ + "/to_link");
    fs::create_symlink("pipe", dir_ + "/to_pipe");
    fs::create_symlink("folder", dir_ + "/to_folder");
    fs::create_symlink("/dev/null", dir_ + "/to_device");
    // Every open of the pipe (not a look at it) shows here.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, pipe.c_str(), IN_OPEN), 0);
    const struct {
        const char* name;
        int cause;  // 0: read
    } cases[] = {
        {"to_file", 0}, {"to_link", 0}, {"to_pipe", ENXIO}, {"pipe", ENXIO}, {"to_folder", EISDIR},
        {"to_device", ENXIO}, {"absent", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        bool read = false;
        int cause = 0;
        ASSERT_TRUE(ends_without_waiting_on(pipe, [&] {
            read = platform::file_read_regular(dir_ + "/" + c.name, &text, 100);
            cause = errno;
        }));
        EXPECT_EQ(read, c.cause == 0);
        EXPECT_EQ(read ? 0 : cause, c.cause);
        EXPECT_EQ(text, read ? "text" : "");
        char event[sizeof(inotify_event) + NAME_MAX + 1];
        EXPECT_EQ(::read(watch, event, sizeof event), -1) << "the pipe was opened";
    }
    close(watch);
}

INSTANTIATE_TEST_SUITE_P(Reopen, ReadLooksFirst, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "ByName" : "ThroughProc"; });

// A whole file is read only when it holds no more than the limit; a larger one is refused by
// its size, sparse or not, without a read of it.
TEST_F(FolderFiles, AWholeFileIsReadOnlyWithinItsLimit) {
    const struct {
        uint64_t size;
        bool read;
    } cases[] = {{0, true}, {10, true}, {11, false}, {uint64_t{8} << 30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = dir_ + "/file";
        {
            std::ofstream(path, std::ios::trunc) << std::string(std::min<uint64_t>(c.size, 11), 'x');
        }
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        std::string text = "old";
        uint64_t size = 0;
        const bool read = platform::file_read_regular_whole(path, &text, 10, &size);
        EXPECT_EQ(read, c.read);
        if (read) {
            EXPECT_EQ(text.size(), c.size);
        } else {
            EXPECT_EQ(errno, EFBIG);
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(text, "");
        }
    }
}
