// talvero_import copying from folders that hold an extracted disc.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/platform/files.h"
#include "tests/tools/import_test_util.h"

using namespace import_test;

namespace {

struct FolderCase : ::testing::Test {
    TempDir tmp;
    std::string src = tmp / "src";
    std::string dest = tmp / "out";
    const talvero_import::Manifest& m = talvero_import::game_manifest;

    void SetUp() override { import_fixture::write_game_folder(src); }
    std::string row_path(int row) const { return src + "/" + m.rows[row].name; }
};

TEST_F(FolderCase, CopiesEveryFileWithProgressInBlocksOfOneMebibyte) {
    const ToolRun r = run_import({src, dest + "///"});
    expect_complete(r, dest);
    // The 2,500,000-byte first row prints three lines.
    const auto counts = progress_counts(r);
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(std::vector<unsigned long long>(counts.begin(), counts.begin() + 3),
              (std::vector<unsigned long long>{1048576, 2097152, 2500000}));
    EXPECT_FALSE(platform::path_exists(dest + "///" + ".stage"));
}

TEST_F(FolderCase, FindsDefaultXbeOneLevelDownButNotInDotFoldersOrDeeper) {
    struct Case {
        const char* layout;  // where the game lies below the given source folder
        int exit_code;
    };
    const Case cases[] = {{"disc", 0}, {".hidden", 4}, {"a/b", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        TempDir t;
        import_fixture::write_game_folder(t / c.layout);
        const ToolRun r = run_import({t.path(), t / "out"});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.text();
        if (c.exit_code == 4) {
            EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR default.xbe was not found in that folder."});
        }
    }
}

TEST_F(FolderCase, MissingAndWrongSizedFilesAreCountedInTableOrder) {
    ::unlink(row_path(6).c_str());
    write_file(row_path(2), "short");
    ToolRun r = run_import({src, dest});
    EXPECT_EQ(r.exit_code, 5);
    std::vector<std::string> tail(r.lines.end() - 3, r.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"MISSING MODELS/Flag.DFF", "MISSING TEAMS/AFR/AFR_TEAM.XRS",
                                              "ERROR 2 game files are missing or the wrong size (bad or incomplete dump)."}));

    for (int row : {0, 1, 3, 4, 5}) ::unlink(row_path(row).c_str());
    r = run_import({src, dest});
    EXPECT_EQ(r.exit_code, 5);
    tail.assign(r.lines.end() - 6, r.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "MISSING ANIM/DATA/gamexbox.can", "MISSING MODELS/BALLSHAD.DFF", "MISSING MODELS/Flag.DFF",
                        "MISSING SOUNDS/dsstdfx.bin", "MISSING STADIUMS/CITY/CITY.DFF",
                        "ERROR 7 game files are missing or the wrong size (bad or incomplete dump)."}));
}

TEST_F(FolderCase, ADifferentDefaultXbeStopsBeforeAnythingIsWritten) {
    std::string xbe = read_file(row_path(import_fixture::kXbeRow));
    xbe[10] ^= 1;
    write_file(row_path(import_fixture::kXbeRow), xbe);
    const ToolRun r = run_import({src, dest});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.lines,
              std::vector<std::string>{"ERROR This is not the supported version of Talvero Cup (default.xbe differs)."});
    EXPECT_FALSE(platform::path_exists(dest));
}

// A folder's default.xbe of another size is another title image and is not read at all, however
// large: here one 4 GiB longer than the supported one (sparse, so it costs no disk), which has
// the supported size in its low 32 bits. inotify tells whether anything read from it.
TEST_F(FolderCase, ADefaultXbeOfAnotherSizeIsRefusedWithoutBeingRead) {
    const std::string xbe = row_path(import_fixture::kXbeRow);
    const uint64_t size = m.rows[import_fixture::kXbeRow].size + (uint64_t{1} << 32);
    ASSERT_EQ(::truncate(xbe.c_str(), static_cast<off_t>(size)), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, xbe.c_str(), IN_ACCESS), 0);
    const ToolRun r = run_import({src, dest});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.lines,
              std::vector<std::string>{"ERROR This is not the supported version of Talvero Cup (default.xbe differs)."});
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "default.xbe was read";
    ::close(watch);
    EXPECT_FALSE(platform::path_exists(dest));
}

TEST_F(FolderCase, NamesMatchIgnoringCaseAndJoinFoldersThatDifferInCase) {
    // The source spells some names otherwise; the destination already has "Textures".
    platform::rename_path(row_path(import_fixture::kXbeRow), src + "/DEFAULT.XBE", false, nullptr);
    platform::rename_path(src + "/TEXTURES", src + "/textures", false, nullptr);
    platform::rename_path(src + "/textures/BALL.XTD", src + "/textures/ball.xtd", false, nullptr);
    platform::make_dirs(dest + "/Textures");
    const ToolRun r = run_import({src, dest});
    EXPECT_EQ(r.last(), "OK 10 files") << r.text();
    EXPECT_EQ(read_file(dest + "/Textures/BALL.XTD"),
              as_string(import_fixture::file_contents(import_fixture::kBallRow)));
    EXPECT_FALSE(platform::path_exists(dest + "/TEXTURES"));
}

TEST_F(FolderCase, CopyingAFolderOntoItselfLosesNothing) {
    const ToolRun r = run_import({src, src});
    expect_complete(r, src);
}

// The write line names the path and the cause.
TEST_F(FolderCase, AnUnwritableOrTooLongDestinationFailsWithTheWriteLine) {
    write_file(dest, "a file where the folder should be");
    ToolRun r = run_import({src, dest});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.last(), "ERROR Could not write to the install folder. " + dest + "/ANIM/DATA: Not a directory.");

    // A target past 259 characters is refused whole, never cut to a shorter path: a destination
    // that cannot hold the longest of the game's paths (22 characters here, and a separator) is
    // refused before anything is made in it, naming the bound.
    const std::string base = tmp / "new/";
    const std::string fits = base + std::string(259 - 23 - base.size(), 'd');
    r = run_import({src, fits + "x"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR Could not write to the install folder. " + fits +
                                                "x: the path has 237 characters, the game's files fit below a "
                                                "folder of at most 236."});
    EXPECT_FALSE(platform::path_exists(base));
    expect_complete(run_import({src, fits}), fits);

    // An empty destination would put the game files in the root folder.
    r = run_import({src, ""}, tmp.path());
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR Could not write to the install folder. The path is empty."});
    EXPECT_FALSE(platform::path_exists("/default.xbe"));
}

// Temporary copies that killed runs left are removed when the next run starts; one of a run
// that still goes on, and files that only look alike, stay.
TEST_F(FolderCase, TemporaryCopiesOfKilledRunsAreRemovedAtTheStart) {
    const std::string dead = std::to_string(gone_pid());
    struct Leftover {
        std::string path;
        bool removed;
    };
    const Leftover leftovers[] = {
        {"MODELS/Flag.DFF.~import-" + dead, true},
        {"Anim/Data/gamexbox.can.~import-" + dead, true},  // joined ignoring case, like the copies
        {"default.xbe.~import-" + dead, true},
        {"MODELS/Flag.DFF.~import-" + std::to_string(::getpid()), false},
        {"MODELS/notes.txt.~import-" + dead, false},
        {"MODELS/Flag.DFF.~import-" + dead + "x", false},
    };
    for (const Leftover& l : leftovers) {
        platform::make_dirs((dest + "/" + l.path).substr(0, (dest + "/" + l.path).find_last_of('/')));
        write_file(dest + "/" + l.path, "part of a copy");
    }
    const ToolRun r = run_import({src, dest});
    EXPECT_EQ(r.exit_code, 0) << r.text();
    EXPECT_EQ(r.last(), "OK 10 files");
    for (const Leftover& l : leftovers) EXPECT_EQ(platform::path_exists(dest + "/" + l.path), !l.removed) << l.path;
    EXPECT_EQ(r.errors, "");
}

// A pipe in a game file's place would wait for a writer that never comes: it is not opened. As
// default.xbe it is no title image; as another file it counts as missing.
TEST_F(FolderCase, APipeInAGameFilesPlaceIsNeverWaitedFor) {
    struct Case {
        int row;
        std::vector<std::string> lines;  // the last lines
    };
    const Case cases[] = {
        {import_fixture::kXbeRow,
         {"ERROR This is not the supported version of Talvero Cup (default.xbe differs)."}},
        {2, {"MISSING MODELS/Flag.DFF", "ERROR 1 game files are missing or the wrong size (bad or incomplete dump)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(m.rows[c.row].name);
        std::system(("rm -rf '" + src + "'").c_str());
        import_fixture::write_game_folder(src);
        ::unlink(row_path(c.row).c_str());
        ASSERT_EQ(::mkfifo(row_path(c.row).c_str(), 0644), 0);
        const ToolRun r = run_import({src, dest}, {}, 20000);
        EXPECT_EQ(r.signal, 0) << "the import did not end by itself; killed after 20 s";
        EXPECT_EQ(r.exit_code, c.row == import_fixture::kXbeRow ? 4 : 5) << r.text();
        ASSERT_GE(r.lines.size(), c.lines.size());
        EXPECT_EQ(std::vector<std::string>(r.lines.end() - static_cast<long>(c.lines.size()), r.lines.end()), c.lines);
        EXPECT_EQ(r.errors, "");
        EXPECT_FALSE(platform::path_exists(dest));
    }
}

TEST_F(FolderCase, AMissingSourceIsReported) {
    const ToolRun r = run_import({tmp / "nowhere", dest});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR The disc image or folder was not found."});
}

}  // namespace
