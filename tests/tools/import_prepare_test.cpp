// talvero_import --prepare: import into a stage folder, then swap it into place.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/platform/files.h"
#include "tests/tools/import_test_util.h"

using namespace import_test;

namespace {

constexpr char kNotPlain[] = "ERROR The game folder is not a plain folder.";

struct PrepareCase : ::testing::Test {
    TempDir tmp;
    std::string src = tmp / "src";
    std::string game = tmp / "game";

    void SetUp() override { import_fixture::write_game_folder(src); }
    // The folder's entries other than the source: the game folder and any stage or old folder.
    std::vector<std::string> siblings() {
        std::vector<std::string> names;
        platform::dir_list(tmp.path(), &names, nullptr);
        names.erase(std::remove(names.begin(), names.end(), "src"), names.end());
        return names;
    }
};

TEST_F(PrepareCase, ReportsFractionsAndPutsTheGameFolderInPlace) {
    const ToolRun r = run_import({"--prepare", src, game + "/"});
    ASSERT_EQ(r.exit_code, 0) << r.text();
    ASSERT_GE(r.lines.size(), 4u);
    EXPECT_EQ(r.lines.front(), "progress 0.02 Checking your Xbox game source");
    double previous = 0.05;
    for (size_t i = 1; i + 2 < r.lines.size(); ++i) {
        double fraction = 0;
        char text[64] = {};
        ASSERT_EQ(std::sscanf(r.lines[i].c_str(), "progress %lf %63[^\n]", &fraction, text), 2) << r.lines[i];
        EXPECT_STREQ(text, "Copying game files");
        // Four decimals: small files can repeat the fraction before them.
        if (i == 1) {
            EXPECT_GT(fraction, 0.05);
        }
        EXPECT_GE(fraction, previous);
        previous = fraction;
    }
    EXPECT_EQ(r.lines[r.lines.size() - 3], "progress 0.9500 Copying game files");
    EXPECT_EQ(r.lines[r.lines.size() - 2], "OK 10 files");
    EXPECT_EQ(r.last(), "progress 1 Game files are ready");
    EXPECT_EQ(siblings(), std::vector<std::string>{"game"});
    EXPECT_EQ(read_file(game + "/default.xbe"), as_string(import_fixture::file_contents(import_fixture::kXbeRow)));
}

TEST_F(PrepareCase, AcceptsGameFolderPathsUpTo195Characters) {
    // Characters are counted, not bytes: "é" is one character in two bytes.
    const std::string base = tmp.path() + "/é";
    const size_t base_chars = base.size() - 1;
    const std::string accepted = base + std::string(195 - base_chars, 'g');
    const std::string refused = base + std::string(196 - base_chars, 'g');

    ToolRun r = run_import({"--prepare", src, refused});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR The game folder path is not usable."});

    r = run_import({"--prepare", src, accepted});
    EXPECT_EQ(r.exit_code, 0) << r.text();
    EXPECT_TRUE(platform::path_is_file(accepted + "/default.xbe"));
}

TEST_F(PrepareCase, ARelativeFolderIsMadeAbsolute) {
    const ToolRun r = run_import({"--prepare", src, "rel/game"}, tmp.path());
    EXPECT_EQ(r.exit_code, 0) << r.text();
    EXPECT_TRUE(platform::path_is_file(tmp / "rel/game/default.xbe"));
    std::vector<std::string> names;
    platform::dir_list(tmp / "rel", &names, nullptr);
    EXPECT_EQ(names, std::vector<std::string>{"game"});
}

TEST_F(PrepareCase, AnExistingFolderIsReplacedAndItsOldContentsDeleted) {
    platform::make_dirs(game + "/MOVIES");
    write_file(game + "/MOVIES/old.avi", "old");
    const ToolRun r = run_import({"--prepare", src, game});
    EXPECT_EQ(r.exit_code, 0) << r.text();
    EXPECT_FALSE(platform::path_exists(game + "/MOVIES/old.avi"));
    EXPECT_EQ(siblings(), std::vector<std::string>{"game"});
}

TEST_F(PrepareCase, AFileOrSymbolicLinkAtThePathIsRefusedAndTheStageRemoved) {
    platform::make_dirs(tmp / "elsewhere");
    write_file(tmp / "elsewhere/keep.txt", "keep");
    for (bool link : {false, true}) {
        SCOPED_TRACE(link);
        ::unlink(game.c_str());
        if (link)
            ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), game.c_str()), 0);
        else
            write_file(game, "a file");
        const ToolRun r = run_import({"--prepare", src, game});
        EXPECT_EQ(r.exit_code, 6);
        EXPECT_EQ(r.last(), kNotPlain);
        auto names = siblings();
        names.erase(std::remove(names.begin(), names.end(), "elsewhere"), names.end());
        EXPECT_EQ(names, std::vector<std::string>{"game"});
    }
    EXPECT_EQ(read_file(tmp / "elsewhere/keep.txt"), "keep");
}

TEST_F(PrepareCase, AFailingImportLeavesNoStageFolder) {
    write_file(src + "/default.xbe", "not the supported title image");
    const ToolRun r = run_import({"--prepare", src, game});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.lines.front(), "progress 0.02 Checking your Xbox game source");
    EXPECT_EQ(r.lines.size(), 2u);
    EXPECT_TRUE(siblings().empty());
}

TEST_F(PrepareCase, AKilledInstallLeavesThePreviousGameFolderUntouched) {
    platform::make_dirs(game);
    write_file(game + "/default.xbe", "previous");
    // The third row is a FIFO: the copy blocks opening it, after the first row's lines.
    const std::string fifo = src + "/" + talvero_import::game_manifest.rows[2].name;
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    ToolProcess p(TALVERO_IMPORT_TESTKIT, {"--prepare", src, game});
    std::string line;
    ASSERT_TRUE(p.next_line(&line));
    EXPECT_EQ(line, "progress 0.02 Checking your Xbox game source");
    ASSERT_TRUE(p.next_line(&line));
    EXPECT_EQ(line.rfind("progress 0.4", 0), 0u) << line;  // 0.05 + 0.9 x 1 MiB / total
    p.kill(SIGKILL);
    const ToolRun r = p.finish();
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(read_file(game + "/default.xbe"), "previous");
    std::vector<std::string> names;
    platform::dir_list(game, &names, nullptr);
    EXPECT_EQ(names, std::vector<std::string>{"default.xbe"});
}

}  // namespace
