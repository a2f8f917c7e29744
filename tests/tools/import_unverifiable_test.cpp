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
        const char* detail;
    };
    const Lack lacks[] = {
        {"a size", {sizeless.data(), sizeless.size(), known.total_bytes, known.xbe_digest},
         "talvero_import: this build lacks 1 of the 10 game file sizes\n"},
        {"the digest", {known.rows, known.count, known.total_bytes, nullptr},
         "talvero_import: this build lacks the SHA-256 digest of the supported default.xbe\n"},
    };

    TempDir tmp;
    import_fixture::write_game_folder(tmp / "src");
    disc_writer::DiscImage image;
    image.files = disc_files();
    disc_writer::write_disc_image(tmp / "game.iso", image);

    for (const Lack& lack : lacks) {
        for (const std::string source : {"src", "game.iso", "--prepare"}) {
            SCOPED_TRACE(std::string(lack.what) + ", " + source);
            const std::string out_path = tmp / "out.txt", err_path = tmp / "err.txt", dest = tmp / "parent/game";
            const int out = ::open(out_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const int err = ::open(err_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            talvero_import::ImportState state(lack.manifest, out, err);
            const int code = source == "--prepare" ? talvero_import::prepare_install(state, tmp / "src", dest)
                                                   : talvero_import::import_game_files(state, tmp / source, dest);
            ::close(out);
            ::close(err);
            EXPECT_EQ(code, 4);
            EXPECT_EQ(read_file(out_path),
                      "ERROR This build cannot verify the game files, so it cannot import them; nothing was copied.\n");
            EXPECT_EQ(read_file(err_path), lack.detail);
            EXPECT_FALSE(platform::path_exists(tmp / "parent"));
        }
    }
}

}  // namespace
