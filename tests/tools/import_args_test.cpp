// talvero_import's command forms.
#include "host/platform/files.h"
#include "tests/tools/import_test_util.h"

using namespace import_test;

namespace {

constexpr char kUsage[] =
    "usage: talvero_import <iso or folder> <dest folder> | --prepare <iso or folder> <dest folder>";
constexpr char kNotFound[] = "ERROR The disc image or folder was not found.";

// Each form takes exactly its arguments: help is asked for and answered with exit code 0;
// anything the forms do not take is refused with the usage line and exit code 2 before a file
// is looked at, the cause on standard error.
TEST(ImportArgs, TheCommandLinesAndTheirExitCodes) {
    TempDir tmp;
    const std::string src = tmp / "src", game = tmp / "game";
    import_fixture::write_game_folder(src);
    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::vector<std::string> lines;  // the first lines of standard output
        std::string errors;
    } cases[] = {
        {{}, 2, {kUsage}, ""},
        {{"only"}, 2, {kUsage}, ""},
        {{"--help"}, 0, {kUsage, ""}, ""},
        {{src, "-h"}, 0, {kUsage, ""}, ""},
        {{"--prepare"}, 2, {kUsage}, "talvero_import: --prepare needs the disc image or folder and the game folder\n"},
        {{"--prepare", src}, 2, {kUsage},
         "talvero_import: --prepare needs the game folder after the disc image or folder\n"},
        {{"--bogus", src}, 2, {kUsage}, "talvero_import: unknown option '--bogus'\n"},
        {{src, game, "--bogus"}, 2, {kUsage}, "talvero_import: unknown option '--bogus'\n"},
        {{"--PREPARE", src, game}, 2, {kUsage}, "talvero_import: unknown option '--PREPARE'\n"},
        {{src, game, "extra"}, 2, {kUsage},
         "talvero_import: one argument too many: 'extra' (a path with spaces needs quotes)\n"},
        {{"--prepare", src, game, "x"}, 2, {kUsage},
         "talvero_import: one argument too many: 'x' (a path with spaces needs quotes)\n"},
        {{tmp / "absent.iso", game}, 2, {kNotFound}, ""},
        {{"--prepare", tmp / "absent.iso", game}, 2, {kNotFound}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun r = run_import(c.args, tmp.path());
        EXPECT_EQ(r.exit_code, c.exit_code) << r.text();
        ASSERT_GE(r.lines.size(), c.lines.size()) << r.text();
        const std::vector<std::string> first(r.lines.begin(), r.lines.begin() + static_cast<long>(c.lines.size()));
        EXPECT_EQ(first, c.lines);
        if (c.exit_code == 2) {
            EXPECT_EQ(r.lines.size(), 1u) << r.text();
        }
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_FALSE(platform::path_exists(game));
    }
}

TEST(ImportArgs, PrepareWithItsTwoArgumentsIsAPreparedInstall) {
    TempDir tmp;
    const std::string src = tmp / "src", game = tmp / "game";
    import_fixture::write_game_folder(src);
    const ToolRun r = run_import({"--prepare", src, game});
    EXPECT_EQ(r.exit_code, 0) << r.text();
    EXPECT_EQ(r.last(), "progress 1 Game files are ready");
}

}  // namespace
