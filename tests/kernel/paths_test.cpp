// Console paths to host paths under temporary roots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "host/kernel/partitions.h"
#include "host/kernel/xbox_paths.h"
#include "host/platform/files.h"
#include "tests/support/switches.h"
#include "tests/kernel/file_test_fixture.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/log_capture.h"

using file_test::RootsFixture;

namespace {

enum Root { kGame, kSave };

struct Case {
    const char* guest;
    Root root;
    const char* host_tail;  // appended to the root
};

// Matching ignores letter case, takes both kinds of slash, and drops "." parts and a trailing
// separator. A partition named alone, with or without the final backslash, means its image file,
// while a name below it leads to a folder: Partition3 is Partition3.img, but Partition3\file is
// Cache/file, the folder that Z: uses too. On partition 1 the more specific UDATA and CACHE rows
// go to the save root, the rest to the game folder.
const Case kCases[] = {
    {"d:\\media\\intro.xmv", kGame, "/media/intro.xmv"},
    {"D:\\", kGame, ""},
    {"\\??\\D:\\x.bin", kGame, "/x.bin"},
    {"\\Device\\CdRom0\\a\\b.bin", kGame, "/a/b.bin"},
    {"\\Device\\Harddisk0\\Partition1\\UDATA\\7e31002c\\save.dat", kSave, "/UDATA/7e31002c/save.dat"},
    {"\\Device\\Harddisk0\\Partition1\\UDATA", kSave, "/UDATA"},
    // A longer last word is not the UDATA row: it falls to the partition-1 row (game folder).
    {"\\Device\\Harddisk0\\Partition1\\UDATAX\\f", kGame, "/UDATAX/f"},
    {"\\Device\\Harddisk0\\Partition1\\CACHE\\c", kSave, "/TitleCache/c"},
    {"\\Device\\Harddisk0\\Partition3", kSave, "/Partition3.img"},
    {"\\Device\\Harddisk0\\Partition3\\", kSave, "/Partition3.img"},
    {"\\Device\\Harddisk0\\Partition3\\file", kSave, "/Cache/file"},
    {"\\Device\\Harddisk0\\Partition2/x", kSave, "/SystemData/x"},
    {"T:\\settings.bin", kSave, "/TitleData/settings.bin"},
    {"\\??\\T:\\s", kSave, "/TitleData/s"},
    {"U:\\a", kSave, "/UserData/a"},
    {"Z:\\tmp\\", kSave, "/Cache/tmp"},
    {"D:\\media/sub\\.\\f", kGame, "/media/sub/f"},
};

TEST_F(RootsFixture, TranslatesEveryPrefixFormUnderItsRoot) {
    for (const Case& c : kCases) {
        std::string out;
        // The files need not exist: the translation builds the name, and whether anything is there
        // is left to the open.
        ASSERT_EQ(translate_xbox_path(c.guest, &out), PathResult::ok) << c.guest;
        EXPECT_EQ(out, (c.root == kGame ? game_ : save_) + c.host_tail) << c.guest;
    }
}

TEST_F(RootsFixture, RefusesPathsThatLeaveTheirRootOrNameNothing) {
    // Three kinds of refusal: bad_name for a path that climbs above its root with "..", whichever
    // slash is used; unknown for one without a known device or drive, which includes host paths;
    // bad_argument for an empty or null one.
    const struct {
        const char* guest;
        PathResult result;
    } cases[] = {
        {"D:\\..\\etc\\passwd", PathResult::bad_name},
        {"D:\\media\\..\\..\\x", PathResult::bad_name},
        {"D:\\a/../../x", PathResult::bad_name},
        {"T:\\..\\..\\x", PathResult::bad_name},
        {"\\Device\\Harddisk0\\Partition1\\UDATA\\..\\..\\x", PathResult::bad_name},
        {"Q:\\foo", PathResult::unknown},
        {"foo.txt", PathResult::unknown},
        {"/etc/passwd", PathResult::unknown},
        {"", PathResult::bad_argument},
    };
    for (const auto& c : cases) {
        // The caller's string is written only on success, so a refused path cannot leave a
        // half-built name behind.
        std::string out = "untouched";
        EXPECT_EQ(translate_xbox_path(c.guest, &out), c.result) << c.guest;
        EXPECT_EQ(out, "untouched") << c.guest;
    }
    EXPECT_EQ(translate_xbox_path(nullptr, static_cast<std::string*>(nullptr)), PathResult::bad_argument);
}

TEST_F(RootsFixture, PathTooLongForTheHostFailsInsteadOfBeingCut) {
    std::string out;
    // The host path is the game folder, one slash and the name, so this name length gives exactly
    // kHostPathMax. One letter more must be refused, since a shortened path would name a different
    // file.
    const std::string fits = "D:\\" + std::string(kHostPathMax - game_.size() - 1, 'a');
    EXPECT_EQ(translate_xbox_path(fits.c_str(), &out), PathResult::ok);
    EXPECT_EQ(out.size(), kHostPathMax);
    EXPECT_EQ(translate_xbox_path((fits + "b").c_str(), &out), PathResult::too_long);
}

TEST_F(RootsFixture, ExistingComponentsKeepTheirSpellingNewOnesKeepTheTitles) {
    ASSERT_TRUE(platform::make_dirs(game_ + "/Media"));
    file_test::write_file(game_ + "/Media/Intro.XMV", "x");
    std::string out;
    // The console ignores letter case and the host may not, so each part is matched against what
    // is on disk and takes the spelling found there.
    ASSERT_EQ(translate_xbox_path("D:\\MEDIA\\intro.xmv", &out), PathResult::ok);
    EXPECT_EQ(out, game_ + "/Media/Intro.XMV");
    // Nothing matches NewSave, so it keeps the title's spelling, while its parent still takes the
    // spelling on disk.
    ASSERT_EQ(translate_xbox_path("D:\\media\\NewSave", &out), PathResult::ok);
    EXPECT_EQ(out, game_ + "/Media/NewSave");
    EXPECT_EQ(last_host_path(), game_ + "/Media/NewSave");
}

TEST_F(RootsFixture, DriveLinksRedirectAndALoopStops) {
    std::string out;
    ASSERT_EQ(translate_xbox_path("T:\\x", &out), PathResult::ok);
    EXPECT_EQ(out, save_ + "/TitleData/x");

    // A link made by the title takes the place of the built-in meaning of T:, which the lines
    // above show to be TitleData.
    ASSERT_EQ(symbolic_link_create("\\??\\T:", "\\Device\\Harddisk0\\Partition1\\TDATA\\4d530064"), LinkResult::ok);
    ASSERT_EQ(translate_xbox_path("T:\\x", &out), PathResult::ok);
    EXPECT_EQ(out, save_ + "/TDATA/4d530064/x");
    // The kind follows the link: T: is kind 2 by itself, but 3 once it leads to TDATA on partition
    // 1.
    EXPECT_EQ(classify_xbox_path("t:\\x"), 3);

    // A target that no row names is ignored; a link back to its own letter stops.
    ASSERT_EQ(symbolic_link_create("\\??\\Y:", "\\Device\\Nowhere"), LinkResult::ok);
    // With the link ignored, Y: falls back to its built-in place, the game folder.
    ASSERT_EQ(translate_xbox_path("Y:\\y", &out), PathResult::ok);
    EXPECT_EQ(out, game_ + "/y");
    ASSERT_EQ(symbolic_link_create("\\??\\D:", "D:\\"), LinkResult::ok);
    // Following this link would lead back to D: without end; the translation stops and uses the
    // built-in game folder.
    ASSERT_EQ(translate_xbox_path("D:\\z", &out), PathResult::ok);
    EXPECT_EQ(out, game_ + "/z");
}

TEST_F(RootsFixture, ClassifiesConsolePaths) {
    // Kind 1 is game data, 2 the title's own T: drive, 3 saves on partition 1, 4 a device named
    // with nothing below it, and 0 a path that no row knows. Partition 1 shows why the folder
    // matters: \x is kind 1, \UDATA\a kind 3.
    const struct {
        const char* path;
        int32_t kind;
    } cases[] = {
        {"D:\\a", 1},
        {"\\Device\\Harddisk0\\Partition1\\x", 1},
        {"T:\\a", 2},
        {"\\Device\\Harddisk0\\Partition1\\UDATA\\a", 3},
        {"\\Device\\CdRom0", 4},
        {"\\device\\cdrom0\\", 4},
        {"\\Device\\Harddisk0\\Partition2", 4},
        {"Q:\\x", 0},
        {"foo", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_xbox_path(c.path), c.kind) << c.path;
}

TEST(PartitionTable, HoldsTheMagicAndFiveEntries) {
    uint8_t t[kPartitionTableSize];
    build_partition_table(t);
    EXPECT_EQ(std::memcmp(t, "****PARTINFO****", 16), 0);
    // Puts the number together byte by byte, lowest first, so the check depends neither on the
    // host's byte order nor on alignment.
    auto u32 = [&](size_t at) { return uint32_t(t[at]) | uint32_t(t[at + 1]) << 8 | uint32_t(t[at + 2]) << 16 | uint32_t(t[at + 3]) << 24; };
    // Start and length are in sectors of 512 bytes, and each entry begins where the one before it
    // ends: 1024 + 1536000 = 1537024. The names are padded with spaces to 16 bytes and compared
    // without a terminator.
    const struct {
        const char* name;
        uint32_t first, count;
    } entries[] = {{"XBOX_PART_X     ", 1024, 1536000},
                   {"XBOX_PART_Y     ", 1537024, 1536000},
                   {"XBOX_PART_Z     ", 3073024, 1536000},
                   {"XBOX_PART_C     ", 4609024, 1024000},
                   {"XBOX_PART_E     ", 5633024, 4609024}};
    for (int i = 0; i < 5; ++i) {
        // The entries follow a 48-byte head, 32 bytes each: the fifth starts at 176 and the
        // table's used part ends at 208. The two loops below require zeros in the rest of the head
        // and behind that end.
        const size_t e = 48 + 32 * i;
        EXPECT_EQ(std::memcmp(t + e, entries[i].name, 16), 0) << i;
        EXPECT_EQ(u32(e + 16), 0x80000000u);
        EXPECT_EQ(u32(e + 20), entries[i].first);
        EXPECT_EQ(u32(e + 24), entries[i].count);
        EXPECT_EQ(u32(e + 28), 0u);
    }
    for (size_t i = 16; i < 48; ++i) EXPECT_EQ(t[i], 0) << i;
    for (size_t i = 48 + 32 * 5; i < kPartitionTableSize; ++i) EXPECT_EQ(t[i], 0) << i;
    // An image's size is its sector count times 512: 4609024 sectors give 2359820288 bytes for
    // partition 1, 1024000 give 524288000 for partition 2.
    EXPECT_EQ(partition_image_size(1), 2359820288ull);
    EXPECT_EQ(partition_image_size(2), 524288000ull);
    EXPECT_EQ(partition_image_size(5), 786432000ull);
}

TEST(PartitionImages, AreCreatedOrGrownButNeverCut) {
    file_test::TempDir tmp;
    const std::string root = tmp.path();
    // An image holding more than its size (the user's data) and a short one.
    const uint64_t big = partition_image_size(2) + 4096;
    ASSERT_TRUE(platform::file_grow_to({root, "Partition2.img"}, big, nullptr));
    file_test::write_file(root + "/Partition3.img", "keep");
    // Partition0.img is treated differently: it is not grown, and only the table is written into
    // it at offset 2048. The 3000 bytes of Q make visible what else would be overwritten.
    file_test::write_file(root + "/Partition0.img", std::string(3000, 'Q'));
    partition_images_prepare(root);

    platform::FileInfo fi;
    ASSERT_TRUE(platform::file_info_path(root + "/Partition2.img", &fi, nullptr));
    EXPECT_EQ(fi.size, big);
    // 1, 4 and 5 did not exist and are created; 3 grows from 4 bytes. Partition 2 was checked
    // above, as it is larger than its set size.
    for (int n : {1, 3, 4, 5}) {
        ASSERT_TRUE(platform::file_info_path(root + "/Partition" + std::to_string(n) + ".img", &fi, nullptr));
        EXPECT_EQ(fi.size, partition_image_size(n)) << n;
    }
    char head[4] = {};
    // Reads just the first four bytes, since the grown image is hundreds of megabytes long.
    std::ifstream(root + "/Partition3.img", std::ios::binary).read(head, 4);
    EXPECT_EQ(std::string(head, 4), "keep");

    const std::string p0 = file_test::read_file(root + "/Partition0.img");
    ASSERT_EQ(p0.size(), 3000u);
    EXPECT_EQ(p0.substr(0, 2048), std::string(2048, 'Q'));
    uint8_t table[kPartitionTableSize];
    build_partition_table(table);
    EXPECT_EQ(std::memcmp(p0.data() + 2048, table, 512), 0);
    // 2048 bytes before the table and 512 for it leave 3000 - 2560 = 440 bytes that must be
    // unchanged.
    EXPECT_EQ(p0.substr(2560), std::string(440, 'Q'));
}

// What stands in an image's place at boot is prepared only when it is a regular file below
// the save root: a FIFO does not hold the boot, and a link writes nothing elsewhere.
TEST(PartitionImages, AreOnlyRegularFilesBelowTheSaveRoot) {
    file_test::TempDir tmp;
    const std::string root = tmp.path() + "/save", outside = tmp.path() + "/outside";
    ASSERT_TRUE(platform::make_dirs(root));
    ASSERT_TRUE(platform::make_dirs(outside));
    file_test::write_file(outside + "/table", "keep");
    file_test::write_file(outside + "/data", "user data");
    ASSERT_EQ(symlink((outside + "/table").c_str(), (root + "/Partition0.img").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/data").c_str(), (root + "/Partition1.img").c_str()), 0);
    // This link points at a file that does not exist. Creating the image through it would make
    // that file outside the save root, which is checked below.
    ASSERT_EQ(symlink((outside + "/made").c_str(), (root + "/Partition2.img").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/Partition3.img").c_str(), 0666), 0);

    // Opening a FIFO normally blocks until something opens its other end, so the preparation runs
    // under a helper that tells whether it finished without being let go.
    EXPECT_TRUE(ends_by_itself_beside(root + "/Partition3.img", [&] { partition_images_prepare(root); }))
        << "the boot waited on the FIFO until it was let go";
    struct stat st {};
    // lstat looks at the name itself and does not follow a link, so this shows that the FIFO was
    // neither replaced nor removed.
    ASSERT_EQ(lstat((root + "/Partition3.img").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    platform::FileInfo fi;
    // Sizes first: a file grown to an image's size is not read whole.
    ASSERT_TRUE(platform::file_info_path(outside + "/table", &fi, nullptr));
    EXPECT_EQ(fi.size, 4u);
    ASSERT_TRUE(platform::file_info_path(outside + "/data", &fi, nullptr));
    // Stops the test on a wrong size, because the next lines would otherwise read a grown file of
    // over two gigabytes into memory.
    ASSERT_EQ(fi.size, 9u);
    EXPECT_EQ(file_test::read_file(outside + "/table"), "keep");
    EXPECT_EQ(file_test::read_file(outside + "/data"), "user data");
    EXPECT_FALSE(platform::path_exists(outside + "/made"));
    // The entries refused above must not keep the later images from being made.
    for (int n : {4, 5}) {
        ASSERT_TRUE(platform::file_info_path(root + "/Partition" + std::to_string(n) + ".img", &fi, nullptr));
        EXPECT_EQ(fi.size, partition_image_size(n)) << n;
    }
}

TEST(SaveDirSwitch, UsesUpTo163CharactersAndFallsBackBeyond) {
    file_test::TempDir tmp;
    const std::string save = tmp.path() + "/save";
    // The length counts the temporary folder and the slash: with a folder of 20 characters, 163
    // leaves 142 letters. The temporary path must be shorter than n - 1, or the subtraction wraps.
    auto dir_of_length = [&](size_t n) { return tmp.path() + "/" + std::string(n - tmp.path().size() - 1, 'u'); };

    switch_set("ZUZAZE_SAVE_DIR", dir_of_length(163).c_str());
    // The roots are kept from one call to the next, so they are dropped before init_paths is given
    // the new switch value.
    paths_reset_for_tests();
    init_paths(tmp.path().c_str(), save.c_str());
    EXPECT_EQ(user_data_root(), dir_of_length(163));
    EXPECT_TRUE(platform::path_is_dir(dir_of_length(163)));

    // One byte more is refused naming the folder and the bound, and nothing is made there.
    switch_set("ZUZAZE_SAVE_DIR", dir_of_length(164).c_str());
    paths_reset_for_tests();
    log_capture_begin();
    init_paths(tmp.path().c_str(), save.c_str());
    const std::string said = log_capture_end();
    EXPECT_NE(said.find("ZUZAZE_SAVE_DIR is too long for title data: " + dir_of_length(164) +
                        " is 164 bytes long, longer than the 163 bytes it may have; using the default save dir " +
                        save),
              std::string::npos)
        << said;
    // The fallback is the save folder given to init_paths, not a shortened form of the long name.
    EXPECT_EQ(user_data_root(), save);
    EXPECT_FALSE(platform::path_exists(dir_of_length(164)));
    // The switch and the roots outlive the test, so both are cleared for the tests that follow.
    switch_unset("ZUZAZE_SAVE_DIR");
    paths_reset_for_tests();
}

TEST(LegacySaves, AUdataFolderInTheGameFolderStaysInUse) {
    file_test::TempDir tmp;
    const std::string game = tmp.path() + "/game", save = tmp.path() + "/save";
    // The folder has to exist before init_paths runs, which is when the roots are settled.
    ASSERT_TRUE(platform::make_dirs(game + "/UDATA"));
    // A save folder from the switch would take the place of the one passed in, which the last
    // check expects.
    switch_unset("ZUZAZE_SAVE_DIR");
    paths_reset_for_tests();
    init_paths(game.c_str(), save.c_str());
    std::string out;
    ASSERT_EQ(translate_xbox_path("\\Device\\Harddisk0\\Partition1\\UDATA\\s", &out), PathResult::ok);
    EXPECT_EQ(out, game + "/UDATA/s");
    // The exception covers just the folder found: TDATA, absent from the game folder, still goes
    // to the save root.
    ASSERT_EQ(translate_xbox_path("\\Device\\Harddisk0\\Partition1\\TDATA\\s", &out), PathResult::ok);
    EXPECT_EQ(out, save + "/TDATA/s");
    paths_reset_for_tests();
}

}  // namespace
