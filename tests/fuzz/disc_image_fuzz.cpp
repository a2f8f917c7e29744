// talvero_import over arbitrary disc images: the input is laid at the volume descriptor's
// place (0x10000, sector 32) and imported with a small manifest whose default.xbe is empty, so
// inputs can reach the second pass.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/fuzz/import_fuzz.h"
#include "tests/support/temp_folder.h"
#include "tools/talvero_import/import_run.h"
#include "tools/talvero_import/prepare.h"

namespace {

// One folder for the whole run, removed when the fuzzer exits.
const std::string& scratch() {
    static const TempFolder folder("disc_image_fuzz_");
    return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const talvero_import::Manifest& manifest = import_fuzz::manifest();
    const std::string image = scratch() + "/image.iso", dest = scratch() + "/out";
    const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    if (::ftruncate(fd, 0x10000) != 0 || ::pwrite(fd, data, size, 0x10000) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    ::close(fd);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    talvero_import::ImportState state(manifest, null);
    talvero_import::import_game_files(state, image, dest);
    ::close(null);
    talvero_import::delete_folder_silently(dest);
    return 0;
}
