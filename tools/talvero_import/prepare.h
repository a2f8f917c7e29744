#pragma once
// The prepared install: import into a stage folder beside the game folder, and only after a
// complete import swap it into place, so the game folder is always either the previous one
// or the complete new one.
#include <string>

#include "tools/talvero_import/import_state.h"

namespace talvero_import {

constexpr size_t kMaxGameFolderChars = 195;

// Returns the exit code (0, the import's code, or 6).
int prepare_install(ImportState& s, const std::string& source, const std::string& game_folder);

// Removes a folder with everything in it, or a file, without following symbolic links and
// without reporting anything. An empty path or one of 260 or more characters is ignored.
void delete_folder_silently(const std::string& path);

}  // namespace talvero_import
