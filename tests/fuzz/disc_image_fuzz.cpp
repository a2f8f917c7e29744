// talvero_import over arbitrary disc images: the input is laid at the volume descriptor's
// place (0x10000, sector 32) and imported with a small manifest whose default.xbe is empty, so
// inputs can reach the second pass.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/common/sha256.h"
#include "tools/talvero_import/import_run.h"
#include "tools/talvero_import/prepare.h"

namespace {

using talvero_import::ManifestEntry;

constexpr ManifestEntry kRows[] = {{"A/B.BIN", 16}, {"C.BIN", 4}, {"default.xbe", 0}};

// One folder for the whole run, removed when the fuzzer exits.
const std::string& scratch() {
    static const TempFolder folder("disc_image_fuzz_");
    return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t empty_digest[32];
    static const bool digest_ready = [] {
        tools::Sha256 h;
        return h.finish(empty_digest);
    }();
    (void)digest_ready;
    static const talvero_import::Manifest manifest = {kRows, 3, 20, empty_digest};

    const std::string image = scratch() + "/image.iso", dest = scratch() + "/out";
    const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    if (::ftruncate(fd, 0x10000) != 0 || ::pwrite(fd, data, size, 0x10000) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    ::close(fd);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    talvero_import::ImportState state(manifest, null, null);
    talvero_import::import_game_files(state, image, dest);
    ::close(null);
    talvero_import::delete_folder_silently(dest);
    return 0;
}
