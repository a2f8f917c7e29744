// A build whose manifest lacks the default.xbe digest or a file size can prove nothing: every
// run says so in plain words and stops before it writes anything, from a folder, from a disc
// image and in a prepared install alike.
#include <fcntl.h>
#include <unistd.h>

#include "host/platform/files.h"
#include "tests/tools/import_test_util.h"
#include "tools/talvero_import/import_run.h"
#include "tools/talvero_import/prepare.h"

using namespace import_test;

namespace {

TEST(ImportUnverifiable, RefusesBeforeWritingAnything) {
    const talvero_import::Manifest& known = talvero_import::game_manifest;
    std::vector<talvero_import::ManifestEntry> sizeless(known.rows, known.rows + known.count);
    sizeless[import_fixture::kBallRow].size = talvero_import::kSizeUnknown;
    struct Lack {
        const char* what;
        talvero_import::Manifest manifest;
    };
    const Lack lacks[] = {
        {"a size", {sizeless.data(), sizeless.size(), known.total_bytes, known.xbe_digest}},
        {"the digest", {known.rows, known.count, known.total_bytes, nullptr}},
    };

    TempDir tmp;
    import_fixture::write_game_folder(tmp / "src");
    disc_writer::DiscImage image;
    image.files = disc_files();
    disc_writer::write_disc_image(tmp / "game.iso", image);

    for (const Lack& lack : lacks) {
        for (const std::string source : {"src", "game.iso", "--prepare"}) {
            SCOPED_TRACE(std::string(lack.what) + ", " + source);
            const std::string out_path = tmp / "out.txt", dest = tmp / "parent/game";
            const int out = ::open(out_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            talvero_import::ImportState state(lack.manifest, out);
            const bool prepare = source == "--prepare";
            const int code = prepare ? talvero_import::prepare_install(state, tmp / "src", dest)
                                     : talvero_import::import_game_files(state, tmp / source, dest);
            ::close(out);
            EXPECT_EQ(code, 4);
            EXPECT_EQ(read_file(out_path),
                      std::string(prepare ? "progress 0.02 Checking your Xbox game source\n" : "") +
                          "ERROR This build cannot verify the game files, so it cannot import them; nothing was copied.\n");
            EXPECT_FALSE(platform::path_exists(tmp / "parent"));
        }
    }
}

}  // namespace
