// A manifest row whose size this build lacks stops the import with a line naming it, from a
// folder and from a disc image alike, instead of passing or skipping the file.
#include <fcntl.h>
#include <unistd.h>

#include "tests/tools/import_test_util.h"
#include "tools/talvero_import/import_run.h"

using namespace import_test;

namespace {

TEST(ImportUnknownSize, EndsWithALineNamingTheRow) {
    const talvero_import::Manifest& known = talvero_import::game_manifest;
    std::vector<talvero_import::ManifestEntry> rows(known.rows, known.rows + known.count);
    rows[import_fixture::kBallRow].size = talvero_import::kSizeUnknown;
    const talvero_import::Manifest lacking = {rows.data(), rows.size(), known.total_bytes, known.xbe_digest};

    TempDir tmp;
    import_fixture::write_game_folder(tmp / "src");
    disc_writer::DiscImage image;
    image.files = disc_files();
    disc_writer::write_disc_image(tmp / "game.iso", image);

    for (const std::string source : {"src", "game.iso"}) {
        SCOPED_TRACE(source);
        const std::string lines_path = tmp / "lines.txt";
        const int fd = ::open(lines_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        talvero_import::ImportState state(lacking, fd);
        EXPECT_EQ(talvero_import::import_game_files(state, tmp / source, tmp / ("out-" + source)), 5);
        ::close(fd);
        const std::string lines = read_file(lines_path);
        const std::string last = "ERROR This build lacks the size of TEXTURES/BALL.XTD in its game-file manifest.\n";
        ASSERT_GE(lines.size(), last.size());
        EXPECT_EQ(lines.substr(lines.size() - last.size()), last);
        EXPECT_EQ(lines.find("ERROR"), lines.size() - last.size());
    }
}

}  // namespace
