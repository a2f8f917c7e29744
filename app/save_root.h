#pragma once
// The save root: fixed at boot, old saves moved into it once, profile folders listed in the log.
#include <string>

struct SaveRootPaths {
    std::string base;          // the local application-data folder, or the working folder when it is
                               // unknown or refused (usable_app_data_dir)
    std::string root;          // <base>/Talvero Cup
    std::string legacy;        // <base>/hollowpine/UDATA/7e31002c (an older host's saves)
    std::string title_saves;   // <root>/UDATA/7e31002c
};

// Builds the paths; false (with a warning) when one would pass 260 bytes. A refused or unknown
// data folder is named in a warning that says where the saves go instead.
bool save_root_paths(SaveRootPaths& out);

// Creates the root and moves the legacy save folder into it when the new one does not exist
// yet. Nothing here can stop the boot: failures only change the messages.
void save_root_prepare(const SaveRootPaths& paths);

// One line per profile folder with the name decoded from its SaveMeta.xbx.
void save_root_list_profiles(const SaveRootPaths& paths);

// The profile name held by the first bytes of a SaveMeta.xbx (UTF-16LE, optional byte-order
// mark, ends at 0, CR or LF, at most 127 characters; non-ASCII letters become '?').
std::string save_meta_name(const unsigned char* bytes, size_t n);
