// talvero_import: copies the game files from the user's Xbox disc image or an extracted copy
// into the game folder and proves them complete (see cli.h for the two command forms).
#include "host/platform/process_limits.h"
#include "tools/talvero_import/cli.h"

int main(int argc, char** argv) {
    // A write past the user's file-size limit fails (and is reported) instead of killing the tool.
    platform::process_limits_as_errors();
    return talvero_import::run_command_line(argc, argv, talvero_import::game_manifest);
}
