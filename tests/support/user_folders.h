#pragma once
// Points the user's folders at a folder of the test's own, as LOCALAPPDATA does for the program.
#include <string>

#include "host/platform/paths.h"

inline void user_folders_point_at(const std::string& local_app_data) {
    UserFolders folders;
    folders.local_app_data = local_app_data;
    user_folders_configure(folders);
}
