// talvero_import's command forms.
#include "host/platform/files.h"
#include "tests/tools/import_test_util.h"

using namespace import_test;

namespace {

constexpr char kUsage[] =
    "usage: talvero_import <iso or folder> <dest folder> | --prepare <iso or folder> <dest folder>";
constexpr char kNotFound[] = "ERROR The disc image or folder was not found.";

TEST(ImportArgs, FewerThanTwoArgumentsPrintTheUsageLine) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"only"}}) {
        const ToolRun r = run_import(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.lines, std::vector<std::string>{kUsage});
        EXPECT_EQ(r.errors, "");
    }
}

TEST(ImportArgs, OnlyExactlyPrepareWithTwoFurtherArgumentsIsAPreparedInstall) {
    TempDir tmp;
    const std::string src = tmp / "src", game = tmp / "game";
    import_fixture::write_game_folder(src);

    ToolRun r = run_import({"--prepare", src, game});
    EXPECT_EQ(r.exit_code, 0) << r.text();
    EXPECT_EQ(r.last(), "progress 1 Game files are ready");

    // Any other shape takes "--PREPARE" or "--prepare" as the source path of an import run.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--PREPARE", src, game},
                                                 std::vector<std::string>{"--prepare", src},
                                                 std::vector<std::string>{"--prepare", src, game, "x"}}) {
        r = run_import(args, tmp.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.lines, std::vector<std::string>{kNotFound});
    }
}

TEST(ImportArgs, FurtherArgumentsAfterTheFirstTwoAreIgnored) {
    TempDir tmp;
    import_fixture::write_game_folder(tmp / "src");
    const ToolRun r = run_import({tmp / "src", tmp / "out", tmp / "ignored", "--prepare"});
    expect_complete(r, tmp / "out");
    EXPECT_FALSE(platform::path_exists(tmp / "ignored"));
}

}  // namespace
