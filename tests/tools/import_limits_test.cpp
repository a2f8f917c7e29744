// talvero_import under the limits a user's shell can set before it starts (open files, file
// size, address space): it ends with its one ERROR line naming what ran out and the path it was
// working on, never dies of a signal, and leaves the destination as it was.
#include <sys/stat.h>

#include "host/platform/files.h"
#include "tests/tools/import_test_util.h"

using namespace import_test;

namespace {

struct LimitCase : ::testing::Test {
    TempDir tmp;
    std::string src = tmp / "src";
    std::string iso = tmp / "game.iso";
    std::string dest = tmp / "out";

    void SetUp() override {
        import_fixture::write_game_folder(src);
        disc_writer::DiscImage image;
        image.files = disc_files();
        disc_writer::write_disc_image(iso, image);
    }
};

TEST_F(LimitCase, ALimitThatRunsOutEndsWithAnErrorLineNamingItAndThePath) {
    struct Case {
        const char* what;
        std::string limit;
        bool image;                       // the disc image as the source, else the folder
        std::vector<std::string> names;   // what the ERROR line holds
    };
    std::vector<Case> cases = {
        // The title image's check opens default.xbe first of all.
        {"open files, at the title image", "nofile:4", false, {src + "/default.xbe", "ulimit -n"}},
        {"open files, at the disc image", "nofile:4", true, {iso, "ulimit -n"}},
        // The first file is 2,500,000 bytes.
        {"file size, in the first copy", "fsize:1000000", false,
         {dest + "/ANIM/DATA/gamexbox.can", "File too large", "ulimit -f"}},
        {"file size, from the disc image", "fsize:1000000", true, {dest + "/ANIM/DATA/gamexbox.can", "ulimit -f"}},
    };
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Less than one of the two 1 MiB copy and digest buffers. (A sanitizer's own allocator needs
    // more than that, and ends the tool itself.)
    cases.push_back({"address space", "as_room:262144", false, {"memory", "ulimit -v"}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dest);
        const ToolRun r = run_tool(TALVERO_IMPORT_TESTKIT, {c.image ? iso : src, dest}, {"TESTKIT_LIMIT=" + c.limit});
        EXPECT_EQ(r.signal, 0) << r.text();
        EXPECT_EQ(r.exit_code, 6) << r.text();
        EXPECT_EQ(r.errors, "");
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.last().rfind("ERROR ", 0), 0u) << r.last();
        for (const std::string& name : c.names) EXPECT_NE(r.last().find(name), std::string::npos) << r.last();
        for (size_t i = 0; i + 1 < r.lines.size(); ++i) {
            EXPECT_EQ(r.lines[i].rfind("PROGRESS ", 0), 0u) << r.lines[i];
        }
        EXPECT_FALSE(platform::path_exists(dest)) << "the failed import left the destination it made";
    }
}

// A prepared install that runs into the file-size limit leaves the game folder as it was and no
// stage folder.
TEST_F(LimitCase, APreparedInstallPastTheFileSizeLimitKeepsTheGameFolder) {
    const std::string game = tmp / "game";
    platform::make_dirs(game + "/TEXTURES");
    const std::string font = as_string(import_fixture::file_contents(8));
    write_file(game + "/TEXTURES/FONT.XTD", font);
    const ToolRun r = run_tool(TALVERO_IMPORT_TESTKIT, {"--prepare", src, game}, {"TESTKIT_LIMIT=fsize:1000000"});
    EXPECT_EQ(r.signal, 0) << r.text();
    EXPECT_EQ(r.exit_code, 6) << r.text();
    EXPECT_NE(r.last().find("ulimit -f"), std::string::npos) << r.last();
    std::vector<std::string> names;
    platform::dir_list(tmp.path(), &names, nullptr);
    EXPECT_EQ(names, (std::vector<std::string>{"game", "game.iso", "src"}));
    EXPECT_EQ(read_file(game + "/TEXTURES/FONT.XTD"), font);
}

}  // namespace
