#pragma once
// The import run: check the title image, copy the manifest's files from a folder or a disc
// image into the destination, and print the report.
#include <string>

#include "tools/talvero_import/import_state.h"

namespace talvero_import {

// Returns the exit code (0, or 2-6 after the run's ERROR line).
int import_game_files(ImportState& s, const std::string& source, const std::string& destination);

// Drops trailing separators, keeping a lone root "/".
std::string trim_separators(std::string path);

}  // namespace talvero_import
