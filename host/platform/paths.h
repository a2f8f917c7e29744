#pragma once
// Folders of the user's data. Host paths use '/'.
#include <string>

// The user's local application-data folder: $LOCALAPPDATA when set, else $XDG_DATA_HOME, else
// ~/.local/share. Empty when none of them can be found. Never ends in '/'.
std::string local_app_data_dir();

// The save root: the folder "Talvero Cup" in the local application-data folder (not created
// here). Empty when the application-data folder is unknown.
std::string save_root_dir();

// The running program's path (from /proc/self/exe); empty when it cannot be read.
std::string program_path();

// Creates the folder when it is missing; true when it exists as a folder afterwards.
bool ensure_dir(const std::string& path);
