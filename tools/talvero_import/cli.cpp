#include "tools/talvero_import/cli.h"

#include <cstring>

#include "tools/common/lines.h"
#include "tools/talvero_import/import_run.h"
#include "tools/talvero_import/prepare.h"

namespace talvero_import {

int run_command_line(int argc, const char* const* argv, const Manifest& manifest, int out_fd, int err_fd) {
    ImportState state(manifest, out_fd, err_fd);
    if (argc == 4 && std::strcmp(argv[1], "--prepare") == 0) return prepare_install(state, argv[2], argv[3]);
    if (argc >= 3) return import_game_files(state, argv[1], argv[2]);
    tools::write_line(out_fd, "%s", kUsage);
    return 2;
}

}  // namespace talvero_import
