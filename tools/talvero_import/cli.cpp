#include "tools/talvero_import/cli.h"

#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "tools/common/lines.h"
#include "tools/talvero_import/import_run.h"
#include "tools/talvero_import/prepare.h"

namespace talvero_import {

int run_command_line(int argc, const char* const* argv, const Manifest& manifest, int out_fd,
                     uint64_t unsynced_bound) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The installer's two forms and nothing else: every other argument is a path, whatever it
    // looks like, since a path may begin with '-'.
    if (args.size() < 2) {
        tools::write_line(out_fd, "%s", kUsage);
        return 2;
    }
    // Memory (the run's two 1 MiB buffers first of all) or threads that run out end the run with
    // its ERROR line, never with the C++ library's abort.
    try {
        ImportState state(manifest, out_fd);
        state.write_back.bound_override = unsynced_bound;
        if (args.size() == 3 && args[0] == "--prepare") return prepare_install(state, args[1], args[2]);
        return import_game_files(state, args[0], args[1]);
    } catch (const std::bad_alloc& e) {
        return fail_out_of_resources(out_fd, e);
    } catch (const std::system_error& e) {
        return fail_out_of_resources(out_fd, e);
    }
}

}  // namespace talvero_import
