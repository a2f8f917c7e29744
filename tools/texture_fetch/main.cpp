// texture_fetch: accepts or downloads the optional texture pack for the outside installer,
// proving it by size and SHA-256 (see cli.h).
#include "host/platform/process_limits.h"
#include "tools/texture_fetch/cli.h"

int main(int argc, char** argv) {
    // A write past the file-size limit then fails with EFBIG and ends with an ERROR line, instead
    // of the limit's signal killing the program without a word.
    platform::process_limits_as_errors();
    return texture_fetch::run_command_line(argc, argv);
}
