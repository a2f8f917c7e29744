#include "tools/talvero_import/cli.h"

#include <cstring>
#include <string>
#include <vector>

#include "tools/common/lines.h"
#include "tools/talvero_import/import_run.h"
#include "tools/talvero_import/prepare.h"

namespace talvero_import {
namespace {

constexpr const char kAbout[] =
    "\n\n"
    "Copies the game files from an Xbox disc image, or from a folder holding a copy of the disc,\n"
    "into <dest folder> and proves them complete. --prepare imports into a stage folder beside\n"
    "<dest folder> and puts it in place only when the import succeeded. Progress and the result\n"
    "are lines on standard output (PROGRESS, OK, ERROR); a failure's detail goes to standard error.";

// The command line is refused: why on the error stream, the usage line where the installer
// reads it.
int refuse(int out_fd, int err_fd, const std::string& why) {
    tools::write_line(err_fd, "talvero_import: %s", why.c_str());
    tools::write_line(out_fd, "%s", kUsage);
    return 2;
}

bool is_option(const char* a) { return a[0] == '-' && a[1] != 0; }

}  // namespace

int run_command_line(int argc, const char* const* argv, const Manifest& manifest, int out_fd, int err_fd) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            tools::write_line(out_fd, "%s%s", kUsage, kAbout);
            return 0;
        }
    }
    const bool prepare = !args.empty() && args[0] == "--prepare";
    const size_t first = prepare ? 1 : 0;
    // A path never begins with '-' here: such an argument is a mistyped option, not a source.
    for (size_t i = first; i < args.size(); ++i)
        if (is_option(args[i].c_str())) return refuse(out_fd, err_fd, "unknown option '" + tools::printable(args[i]) + "'");
    const size_t paths = args.size() - first;
    if (paths > 2)
        return refuse(out_fd, err_fd,
                      "one argument too many: '" + tools::printable(args[first + 2]) +
                          "' (a path with spaces needs quotes)");
    if (prepare && paths < 2)
        return refuse(out_fd, err_fd,
                      paths == 0 ? "--prepare needs the disc image or folder and the game folder"
                                 : "--prepare needs the game folder after the disc image or folder");
    if (paths < 2) {
        tools::write_line(out_fd, "%s", kUsage);
        return 2;
    }
    ImportState state(manifest, out_fd, err_fd);
    if (prepare) return prepare_install(state, args[1], args[2]);
    return import_game_files(state, args[0], args[1]);
}

}  // namespace talvero_import
