// talvero_import: copies the game files from the user's Xbox disc image or an extracted copy
// into the game folder and proves them complete (see cli.h for the two command forms).
#include "tools/talvero_import/cli.h"

int main(int argc, char** argv) { return talvero_import::run_command_line(argc, argv, talvero_import::game_manifest); }
