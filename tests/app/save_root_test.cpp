/*
 * Runs the save-folder code against a throwaway user data folder and checks both what happens on
 * disk and the text written to standard error. In the fixture, the user folders are redirected
 * first and the paths computed from them, so a test can build old and new save folders before it
 * passes one step to run(). The redirection outlives a single test, so it is undone at the end of
 * each. The last two tests need no fixture: one feeds bytes straight to the name decoder, the
 * other tries data folders of different lengths.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/save_root.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

namespace fs = std::filesystem;

namespace {

class SaveRoot : public testing::Test {
protected:
    void SetUp() override {
        user_folders_point_at(dir_);
        ASSERT_TRUE(save_root_paths(paths_));
    }
    void TearDown() override { user_folders_configure({}); }
    static void write_file(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the step under test reads them.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string run(void (*step)(const SaveRootPaths&)) {
        testing::internal::CaptureStderr();
        step(paths_);
        return testing::internal::GetCapturedStderr();
    }
    // Declared before dir_, which is initialised from it; members are built in declaration order.
    const TempFolder folder_{"save_root_"};
    const std::string dir_ = folder_.path();
    SaveRootPaths paths_;
};

}  // namespace

TEST_F(SaveRoot, LegacySavesMoveOnceIntoTheNewRoot) {
    write_file(fs::path(paths_.legacy) / "Profile1" / "SaveMeta.xbx", "x");
    std::string out = run(save_root_prepare);
    EXPECT_NE(out.find("[PATH] migrated profile/save data\n  from " + paths_.legacy + "\n  to   " +
                       paths_.title_saves + "\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(fs::path(paths_.title_saves) / "Profile1" / "SaveMeta.xbx"));
    // The old folder must be gone, which tells a move from a copy.
    EXPECT_FALSE(fs::exists(paths_.legacy));
}

TEST_F(SaveRoot, BothFoldersPresentMovesNothingAndSaysSoEachStart) {
    fs::create_directories(paths_.legacy);
    fs::create_directories(paths_.title_saves);
    // The second pass shows that the first note does not silence later ones.
    for (int i = 0; i < 2; ++i) {
        std::string out = run(save_root_prepare);
        EXPECT_NE(out.find("[PATH] note: old hollowpine saves still at " + paths_.legacy), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(paths_.legacy));
}

TEST_F(SaveRoot, ProfileListingDecodesSaveMetaNames) {
    using namespace std::string_literals;
    // Byte-order mark, "J", e-acute (U+00E9), "n", then a line feed.
    write_file(fs::path(paths_.title_saves) / "A" / "SaveMeta.xbx", "\xFF\xFEJ\0\xE9\0n\0\n\0tail"s);
    write_file(fs::path(paths_.title_saves) / "B" / "SaveMeta.xbx", "x");  // a single byte
    fs::create_directories(fs::path(paths_.title_saves) / "C");            // no file at all
    fs::create_directories(fs::path(paths_.title_saves) / ".hidden");
    std::string out = run(save_root_list_profiles);
    // FF FE is skipped, 4A 00 gives J, E9 00 lies outside ASCII and gives ?, 6E 00 gives n, and 0A
    // 00 ends the name before "tail".
    EXPECT_NE(out.find("[PATH] profile folder A SaveMeta=\"J?n\"\n"), std::string::npos) << out;
    // One byte is only half a UTF-16 unit, so the file reads the same as an absent one.
    EXPECT_NE(out.find("[PATH] profile folder B SaveMeta=\"(missing)\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[PATH] profile folder C SaveMeta=\"(missing)\"\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(".hidden"), std::string::npos) << out;
}

// A named pipe in a profile's SaveMeta.xbx would hold the open until a writer came, and the
// boot with it: the profile shows as missing and the listing goes on.
TEST_F(SaveRoot, APipeAsSaveMetaIsListedAsMissingWithoutWaiting) {
    using namespace std::string_literals;
    fs::create_directories(fs::path(paths_.title_saves) / "A");
    const std::string fifo = (fs::path(paths_.title_saves) / "A" / "SaveMeta.xbx").string();
    // Has to be fatal: with no pipe there, A would be listed as missing anyway and the test would
    // prove nothing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // This name has no byte-order mark, so the mark is optional.
    write_file(fs::path(paths_.title_saves) / "B" / "SaveMeta.xbx", "B\0o\0"s);
    std::string out;
    EXPECT_TRUE(ends_without_waiting_on(fifo, [&] { out = run(save_root_list_profiles); }))
        << "the profile listing waited on the pipe " << fifo;
    EXPECT_NE(out.find("[PATH] profile folder A SaveMeta=\"(missing)\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[PATH] profile folder B SaveMeta=\"Bo\"\n"), std::string::npos) << out;
}

TEST(SaveMetaName, StopsAtTheLimitAndAtTerminators) {
    using namespace std::string_literals;
    std::string many;
    for (int i = 0; i < 200; ++i) many += "a\0"s;
    // The input holds 200 units in 400 bytes; the result is cut to 127 characters, while the size
    // passed in counts bytes.
    EXPECT_EQ(save_meta_name(reinterpret_cast<const unsigned char*>(many.data()), many.size()).size(), 127u);
    const unsigned char cr[] = {'A', 0, '\r', 0, 'B', 0};
    EXPECT_EQ(save_meta_name(cr, sizeof cr), "A");
}

// The data folder's one bound holds for the saves as for the settings and the log: a longer
// folder (one byte past it, or far past) is named with the bound, and the saves go to the working
// folder instead; nothing below the refused folder is used.
TEST(SaveRootPaths, ADataFolderPastTheBoundIsNamedAndTheSavesGoToTheWorkingFolder) {
    const TempFolder folder("save_root_");
    const std::string cwd = fs::current_path().string();
    for (const size_t length : {size_t{220}, size_t{221}, size_t{305}}) {
        SCOPED_TRACE(length);
        // The slash takes one byte, so base is exactly length bytes long: a 20-byte temporary path
        // gets 199 x's. The temporary path must be shorter than length - 1, or the unsigned
        // subtraction wraps.
        const std::string base = folder.path() + "/" + std::string(length - folder.path().size() - 1, 'x');
        user_folders_point_at(base);
        SaveRootPaths p;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(save_root_paths(p));
        const std::string out = testing::internal::GetCapturedStderr();
        if (length <= kUserDataFolderMax) {
            EXPECT_EQ(p.root, base + "/Talvero Cup");
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(p.root, cwd + "/Talvero Cup");
            EXPECT_EQ(p.title_saves.rfind(cwd + "/", 0), 0u) << p.title_saves;
            EXPECT_EQ(p.legacy.rfind(cwd + "/", 0), 0u) << p.legacy;
            EXPECT_NE(out.find("the user's data folder " + base + " is " + std::to_string(length) +
                               " bytes long, longer than the 220 bytes it may have: the saves go to " + cwd +
                               "/Talvero Cup instead"),
                      std::string::npos)
                << out;
        }
    }
    // A plain TEST has no TearDown, so the redirection is undone here; the checks above are
    // non-fatal and let control reach it.
    user_folders_configure({});
}
