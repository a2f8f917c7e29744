// The POSIX file layer: what the console's file exports rely on beyond plain POSIX.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/platform/files.h"
#include "tests/support/temp_folder.h"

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

}  // namespace
