// The product's game-file manifest, as far as this project knows it, and what the product
// program does without the data it lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "host/platform/files.h"
#include "tests/tools/tool_process.h"
#include "tools/talvero_import/manifest.h"

using talvero_import::game_manifest;
using talvero_import::kSizeUnknown;

namespace {

TEST(GameManifest, HoldsThreeHundredRowsInByteOrderByFolder) {
    // The count has to hold before anything else runs, because rows[0] and rows[299] are read by
    // index further down.
    ASSERT_EQ(game_manifest.count, 300u);
    // Strictly less also rules out duplicate names. Byte order puts capitals before lower case,
    // which is why default.xbe comes last, after the TEXTURES rows.
    for (size_t i = 1; i < game_manifest.count; ++i)
        EXPECT_LT(std::strcmp(game_manifest.rows[i - 1].name, game_manifest.rows[i].name), 0) << i;
    std::map<std::string, int> per_folder;
    for (size_t i = 0; i < game_manifest.count; ++i) {
        const std::string name = game_manifest.rows[i].name;
        // The key is the text before the first slash, so ANIM/DATA/gamexbox.can counts under ANIM;
        // a name without a slash counts under the empty key.
        per_folder[name.find('/') == std::string::npos ? "" : name.substr(0, name.find('/'))]++;
    }
    // The counts add up to the 300 rows, and comparing whole maps also fails on a folder not
    // listed here.
    EXPECT_EQ(per_folder, (std::map<std::string, int>{{"STADIUMS", 127}, {"IMAGES", 70}, {"TEAMS", 64}, {"SOUNDS", 11},
                                                      {"MODELS", 10}, {"TEXTURES", 10}, {"MOVIES", 3}, {"ANIM", 2},
                                                      {"CROWD", 1}, {"PARTICLE", 1}, {"", 1}}));
    EXPECT_STREQ(game_manifest.rows[0].name, "ANIM/DATA/gamexbox.can");
    EXPECT_STREQ(game_manifest.rows[299].name, "default.xbe");
    // The twelve sizes listed in the next test add up to 2,045,946,706, so this total cannot be
    // had by summing the known rows.
    EXPECT_EQ(game_manifest.total_bytes, 2495154938ull);
}

TEST(GameManifest, KnowsTheTwelveSizesAndNoOthers) {
    const std::map<std::string, uint64_t> known = {
        {"ANIM/DATA/gamexbox.can", 2490424}, {"MODELS/BALLSHAD.DFF", 752},     {"MOVIES/intro_n.avi", 121060352},
        {"MOVIES/logo_n.avi", 9327616},      {"MOVIES/vumlogo_n.avi", 8577024}, {"SOUNDS/TLENGSND.ZIP", 333199532},
        {"SOUNDS/TLFRNSND.ZIP", 359572510},  {"SOUNDS/TLGERSND.ZIP", 398554914}, {"SOUNDS/TLITLSND.ZIP", 364103764},
        {"SOUNDS/TLSPNSND.ZIP", 445594242},  {"SOUNDS/dsstdfx.bin", 24936},     {"default.xbe", 3440640},
    };
    // Going through the rows checks both sides: a listed row must have exactly its size, and a row
    // not listed must still be kSizeUnknown.
    for (size_t i = 0; i < game_manifest.count; ++i) {
        const auto it = known.find(game_manifest.rows[i].name);
        EXPECT_EQ(game_manifest.rows[i].size, it == known.end() ? kSizeUnknown : it->second) << game_manifest.rows[i].name;
    }
    EXPECT_EQ(game_manifest.xbe_digest, nullptr);
}

TEST(GameManifest, LookupIgnoresCaseButNotSeparators) {
    struct Case {
        const char* path;
        int row;
    };
    const int ball = talvero_import::find_manifest_entry(game_manifest, "TEXTURES/BALL.XTD", 17);
    // A failed lookup gives -1; without this stop the lower-case path below would be expected to
    // give -1 too, and would pass without finding anything.
    ASSERT_GE(ball, 0);
    // The last path is one character short of a real name, so a match on a mere prefix would show
    // here.
    for (const Case& c : {Case{"DeFaUlT.XbE", 299}, Case{"textures/ball.xtd", ball}, Case{"TEXTURES\\BALL.XTD", -1},
                          Case{"TEXTURES/BALL.XT", -1}})
        EXPECT_EQ(talvero_import::find_manifest_entry(game_manifest, c.path, std::strlen(c.path)), c.row) << c.path;
}

TEST(GameManifest, TheProductSaysItCannotVerifyInsteadOfPassing) {
    TempDir tmp;
    platform::make_dirs(tmp / "src");
    // This is the size the manifest has for default.xbe, so the refusal cannot come from a wrong
    // size.
    write_file(tmp / "src/default.xbe", std::string(3440640, 'x'));
    const ToolRun r = run_tool(TALVERO_IMPORT_PROGRAM, {tmp / "src", tmp / "out"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.lines, std::vector<std::string>{
                           "ERROR This build cannot verify the game files, so it cannot import them; nothing was copied."});
    EXPECT_EQ(r.errors, "");
    EXPECT_FALSE(platform::path_exists(tmp / "out"));

    // A source that is not there is named as such, before the build's own lack.
    for (const bool prepare : {false, true}) {
        // These are the plain run's arguments and output; --prepare adds one item to the front of
        // each, and the comparison below checks the order as well.
        std::vector<std::string> args{tmp / "absent.iso", tmp / "out"}, lines{"ERROR The disc image or folder was not found."};
        if (prepare) {
            args.insert(args.begin(), "--prepare");
            lines.insert(lines.begin(), "progress 0.02 Checking your Xbox game source");
        }
        const ToolRun missing = run_tool(TALVERO_IMPORT_PROGRAM, args);
        EXPECT_EQ(missing.exit_code, 2);
        EXPECT_EQ(missing.lines, lines);
        EXPECT_EQ(missing.errors, "");
    }
    EXPECT_FALSE(platform::path_exists(tmp / "out"));
}

}  // namespace
