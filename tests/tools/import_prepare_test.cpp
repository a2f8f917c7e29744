// talvero_import --prepare: import into a stage folder, then swap it into place.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/platform/files.h"
#include "tests/tools/import_test_util.h"
#include "tools/talvero_import/leftovers.h"
#include "tools/talvero_import/prepare.h"

using namespace import_test;

namespace {

constexpr char kNotPlain[] = "ERROR The game folder is not a plain folder.";

struct PrepareCase : ::testing::Test {
    TempDir tmp;
    std::string src = tmp / "src";
    std::string game = tmp / "game";

    void SetUp() override { import_fixture::write_game_folder(src); }
    // The game folder holds the fixture's files and nothing else.
    void expect_complete_game_folder() {
        const talvero_import::Manifest& m = talvero_import::game_manifest;
        for (size_t row = 0; row < m.count; ++row)
            EXPECT_EQ(read_file(game + "/" + m.rows[row].name), as_string(import_fixture::file_contents(int(row))))
                << m.rows[row].name;
        std::string other;
        EXPECT_TRUE(talvero_import::holds_only_own_files(m, game, &other)) << other;
    }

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
    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR The game folder path is not usable. " + refused +
                                                ": the path has 196 characters, at most 195 fit."});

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

// The game folder is replaced only when it holds nothing but game files; anything else in it
// is a user's and is never deleted: the run is refused and every file stays.
TEST_F(PrepareCase, AnExistingFolderIsReplacedOnlyWhenItHoldsNothingButGameFiles) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    const std::string ball = as_string(import_fixture::file_contents(import_fixture::kBallRow));
    const std::string xbe = as_string(import_fixture::file_contents(import_fixture::kXbeRow));
    struct Case {
        const char* what;
        bool whole_game;  // the fixture's game files first
        Files files;
        const char* refused_for;  // the entry the ERROR line names, or nullptr: replaced
    };
    const Case cases[] = {
        {"a user's files", false, {{"OtherGame/save.dat", "save"}, {"notes.txt", "notes"}}, "notes.txt"},
        {"saves kept beside the game files", true, {{"UDATA/7e31002c/SaveMeta.xbx", "meta"}}, "UDATA"},
        {"a game file's name at another size", false, {{"MODELS/Flag.DFF", "abc"}}, "MODELS/Flag.DFF"},
        {"a file beside a game file", true, {{"TEXTURES/readme.txt", "hi"}}, "TEXTURES/readme.txt"},
        {"an earlier game folder, other letter case", false, {{"Textures/BALL.XTD", ball}, {"default.xbe", xbe}},
         nullptr},
        {"an empty folder", false, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + game + "'").c_str());
        platform::make_dirs(game);
        if (c.whole_game) import_fixture::write_game_folder(game);
        for (const auto& [path, data] : c.files) {
            platform::make_dirs((game + "/" + path).substr(0, (game + "/" + path).find_last_of('/')));
            write_file(game + "/" + path, data);
        }
        const ToolRun r = run_import({"--prepare", src, game});
        EXPECT_EQ(siblings(), std::vector<std::string>{"game"});
        if (!c.refused_for) {
            EXPECT_EQ(r.exit_code, 0) << r.text();
            expect_complete_game_folder();
            EXPECT_FALSE(platform::path_exists(game + "/Textures"));
            continue;
        }
        EXPECT_EQ(r.exit_code, 6);
        EXPECT_EQ(r.lines, (std::vector<std::string>{
                               "progress 0.02 Checking your Xbox game source",
                               std::string("ERROR The game folder already holds files other than the game's (") +
                                   c.refused_for + "). Choose an empty folder; nothing was changed."}));
        for (const auto& [path, data] : c.files) EXPECT_EQ(read_file(game + "/" + path), data) << path;
    }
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

TEST_F(PrepareCase, AKilledInstallLeavesThePreviousGameFolderAndTheNextRunClearsItsStage) {
    platform::make_dirs(game + "/TEXTURES");
    const std::string font = as_string(import_fixture::file_contents(8));
    write_file(game + "/TEXTURES/FONT.XTD", font);
    // Standard output has room for the first line alone: the run is held at its first copy
    // line, after the first block of the first file was written into the stage folder.
    ToolProcess p(TALVERO_IMPORT_TESTKIT, {"--prepare", src, game}, {}, {}, /*stdout_room=*/50);
    const std::string stage = "game.stage-" + std::to_string(p.pid());
    const std::string copying =
        tmp / (stage + "/" + talvero_import::game_manifest.rows[0].name + ".~import-" + std::to_string(p.pid()));
    struct stat st {};
    for (int waited = 0; ::stat(copying.c_str(), &st) != 0 || st.st_size < 1048576; waited += 10) {
        ASSERT_LT(waited, 60000) << "the first block of the first file never reached " << copying;
        ::usleep(10000);
    }
    p.kill(SIGKILL);
    ToolRun r = p.finish();
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(r.lines, std::vector<std::string>{"progress 0.02 Checking your Xbox game source"});
    EXPECT_EQ(siblings(), (std::vector<std::string>{"game", stage}));
    std::vector<std::string> names;
    platform::dir_list(game, &names, nullptr);
    EXPECT_EQ(names, std::vector<std::string>{"TEXTURES"});
    EXPECT_EQ(read_file(game + "/TEXTURES/FONT.XTD"), font);

    r = run_import({"--prepare", src, game});
    EXPECT_EQ(r.exit_code, 0) << r.text();
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(siblings(), std::vector<std::string>{"game"});
    expect_complete_game_folder();
}

// Beside the game folder, the next run clears the stage and parked folders of runs that are
// gone, when they hold nothing but this tool's files, and touches nothing else.
TEST_F(PrepareCase, LeftoversOfRunsThatAreGoneAreClearedAndNothingElse) {
    const std::string dead = std::to_string(gone_pid()), also_dead = std::to_string(gone_pid()),
                      cut = std::to_string(gone_pid());
    const std::string alive = std::to_string(::getpid());
    const std::string partial = "ANIM/DATA/gamexbox.can.~import-" + dead;
    struct Leftover {
        std::string folder, file, data;
        bool removed;
    };
    const Leftover leftovers[] = {
        {"game.stage-" + dead, partial, "part of a copy", true},
        {"game.old-" + dead, "TEXTURES/FONT.XTD", as_string(import_fixture::file_contents(8)), true},
        {"game.del-" + dead, "TEXTURES/FONT.XTD", as_string(import_fixture::file_contents(8)), true},
        {"game.del-" + alive, "TEXTURES/FONT.XTD", "a removal that still goes on", false},
        {"game.del-" + also_dead, "notes.txt", "not this tool's", false},
        {"game.stage-" + alive, partial, "a run that still goes on", false},
        {"game.stage-" + also_dead, "notes.txt", "not this tool's", false},
        // A stage or removal folder holds nothing but this tool's copies: one that a power cut cut
        // short under its game name goes with it. A parked folder may go back in place; there a
        // file of another size may be a user's, as in the game folder.
        {"game.stage-" + cut, "ANIM/DATA/gamexbox.can", "cut short", true},
        {"game.del-" + cut, "TEXTURES/FONT.XTD", "cut short", true},
        {"game.old-" + cut, "TEXTURES/FONT.XTD", "not the game's size", false},
        {"games.stage-" + dead, partial, "another folder's", false},
        {"game.stage-" + dead + "x", partial, "not a process id", false},
    };
    platform::make_dirs(game);
    for (const Leftover& l : leftovers) {
        const std::string path = tmp / (l.folder + "/" + l.file);
        platform::make_dirs(path.substr(0, path.find_last_of('/')));
        write_file(path, l.data);
    }
    const ToolRun r = run_import({"--prepare", src, game});
    EXPECT_EQ(r.exit_code, 0) << r.text();
    expect_complete_game_folder();
    for (const Leftover& l : leftovers) {
        SCOPED_TRACE(l.folder);
        EXPECT_EQ(platform::path_exists(tmp / l.folder), !l.removed);
        if (!l.removed) {
            EXPECT_EQ(read_file(tmp / (l.folder + "/" + l.file)), l.data);
        }
    }
}

// A run killed between its two renames left the previous game folder parked and none in its
// place: the next run puts it back first, so even when that run fails the game stays.
TEST_F(PrepareCase, AParkedGameFolderOfAKilledRunIsPutBack) {
    const std::string parked = "game.old-" + std::to_string(gone_pid());
    platform::make_dirs(tmp / (parked + "/TEXTURES"));
    write_file(tmp / (parked + "/TEXTURES/FONT.XTD"), as_string(import_fixture::file_contents(8)));
    write_file(src + "/default.xbe", "not the supported title image");
    const ToolRun r = run_import({"--prepare", src, game});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(siblings(), std::vector<std::string>{"game"});
    EXPECT_EQ(read_file(game + "/TEXTURES/FONT.XTD"), as_string(import_fixture::file_contents(8)));
}

// Files below folder, in all its subfolders.
size_t files_below(const std::string& folder) {
    size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) n += e.is_regular_file();
    return n;
}

// A run killed while it removes the previous game folder after its swap leaves part of it
// beside the game folder. Once the game folder is gone (an uninstall), a later run, even one
// that fails, must not put that part in its place: the game folder is then absent or whole.
TEST_F(PrepareCase, AFolderARunHadBegunToRemoveNeverGoesBack) {
    ASSERT_EQ(run_import({"--prepare", src, game}).exit_code, 0);

    // The second run is killed by its own hand as it removes the second of the ten files of
    // the folder it parked.
    ToolRun r = run_tool(TALVERO_IMPORT_TESTKIT, {"--prepare", src, game}, {"TESTKIT_KILL_AT_UNLINK=" + game + ".:2"});
    ASSERT_EQ(r.signal, SIGKILL) << r.text();
    expect_complete_game_folder();
    auto names = siblings();
    ASSERT_EQ(names.size(), 2u);
    const std::string half = tmp / (names[0] == "game" ? names[1] : names[0]);
    EXPECT_EQ(files_below(half), 9u);
    EXPECT_TRUE(platform::path_is_file(half + "/default.xbe"));

    std::filesystem::remove_all(game);
    const std::string other_src = tmp / "other";
    import_fixture::write_game_folder(other_src);
    write_file(other_src + "/default.xbe", "not the supported title image");
    r = run_import({"--prepare", other_src, game});
    EXPECT_EQ(r.exit_code, 4) << r.text();
    names = siblings();
    names.erase(std::remove(names.begin(), names.end(), "other"), names.end());
    if (platform::path_exists(game)) {
        SCOPED_TRACE("the game folder is back with " + std::to_string(files_below(game)) + " of the 10 files");
        expect_complete_game_folder();
    }
    // The part was removed: nothing is left beside the game folder's place.
    names.erase(std::remove(names.begin(), names.end(), "game"), names.end());
    EXPECT_TRUE(names.empty()) << names.size() << " entries, " << (names.empty() ? "" : names[0]) << " first";
}

// What another run's swap takes away between the listing of the game folder and the look at
// an entry is no file of anyone's: the folder is still replaced.
TEST_F(PrepareCase, AnEntryGoneBeforeItIsLookedAtIsNoForeignFile) {
    import_fixture::write_game_folder(game);
    const ToolRun r =
        run_tool(TALVERO_IMPORT_TESTKIT, {"--prepare", src, game}, {"TESTKIT_GONE_AT_LSTAT=" + game + "/TEXTURES/FONT.XTD"});
    EXPECT_EQ(r.exit_code, 0) << r.text();
    EXPECT_EQ(siblings(), std::vector<std::string>{"game"});
    expect_complete_game_folder();
}

// The removal of a stage or parked folder takes every link in it, and a link in the folder's own
// place, as links: what they lead to stays.
TEST(DeleteFolderSilently, TakesLinksThemselvesAndNothingTheyLeadTo) {
    TempDir tmp;
    const std::string stage = tmp / "game.stage-1", outside = tmp / "outside";
    platform::make_dirs(stage + "/ANIM/DATA");
    platform::make_dirs(outside);
    write_file(stage + "/ANIM/DATA/a.bin", "copied");
    write_file(outside + "/user.txt", "the user's");
    ASSERT_EQ(::symlink(outside.c_str(), (stage + "/ANIM/folder_link").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/user.txt").c_str(), (stage + "/file_link").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.path().c_str(), (stage + "/ANIM/DATA/up").c_str()), 0);
    talvero_import::delete_folder_silently(stage);
    EXPECT_FALSE(platform::path_exists(stage));
    EXPECT_EQ(read_file(outside + "/user.txt"), "the user's");

    const std::string parked = tmp / "game.old-1";
    ASSERT_EQ(::symlink(outside.c_str(), parked.c_str()), 0);
    talvero_import::delete_folder_silently(parked);
    struct stat st;
    EXPECT_NE(::lstat(parked.c_str(), &st), 0);
    EXPECT_EQ(read_file(outside + "/user.txt"), "the user's");
}

}  // namespace
