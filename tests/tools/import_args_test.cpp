// talvero_import's command forms.
#include "host/platform/files.h"
#include "tests/tools/import_test_util.h"

using namespace import_test;

namespace {

constexpr char kUsage[] =
    "usage: talvero_import <iso or folder> <dest folder> | --prepare <iso or folder> <dest folder>";
constexpr char kNotFound[] = "ERROR The disc image or folder was not found.";
constexpr char kChecking[] = "progress 0.02 Checking your Xbox game source";

// Exactly "--prepare" and two more arguments is the prepared install; any other two or more
// arguments import the first into the second and ignore the rest; fewer print the usage line.
// Nothing goes to standard error. The runs take place in tmp, which holds no "--prepare".
TEST(ImportArgs, TheCommandLinesAndTheirExitCodes) {
    TempDir tmp;
    const std::string src = tmp / "src", game = tmp / "game";
    import_fixture::write_game_folder(src);
    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::vector<std::string> lines;  // all of standard output; for exit code 0 its last line
        std::string imported_into;       // the folder that holds the game files afterwards, if any
    } cases[] = {
        {{}, 2, {kUsage}, ""},
        {{"only"}, 2, {kUsage}, ""},
        {{"--help"}, 2, {kUsage}, ""},
        {{"--prepare"}, 2, {kUsage}, ""},
        // An import run of the first two; the rest is ignored.
        {{src, game, "extra", "more"}, 0, {"OK 10 files"}, game},
        {{src, "-h"}, 0, {"OK 10 files"}, tmp / "-h"},
        // The source is the text itself.
        {{"--PREPARE", src, game}, 2, {kNotFound}, ""},
        {{"--prepare", src}, 2, {kNotFound}, ""},
        {{"--prepare", src, game, "x"}, 2, {kNotFound}, ""},
        {{"--bogus", src}, 2, {kNotFound}, ""},
        {{tmp / "absent.iso", game}, 2, {kNotFound}, ""},
        // The prepared install's first line comes before the import looks at the source.
        {{"--prepare", tmp / "absent.iso", game}, 2, {kChecking, kNotFound}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::system(("rm -rf '" + game + "' '" + tmp / "-h" + "'").c_str());
        const ToolRun r = run_import(c.args, tmp.path());
        EXPECT_EQ(r.exit_code, c.exit_code) << r.text();
        if (c.exit_code == 0) {
            EXPECT_EQ(r.last(), c.lines.back());
        } else {
            EXPECT_EQ(r.lines, c.lines);
        }
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(platform::path_exists(game), c.imported_into == game);
        if (!c.imported_into.empty()) {
            EXPECT_TRUE(platform::path_is_file(c.imported_into + "/default.xbe"));
        }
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
