#pragma once
// Where the hi-res texture pack is looked for, written once: the game host scans these folders
// and the settings application searches and names the same, so a pack put where the settings
// application says is the pack the game loads.
#include <climits>
#include <string>
#include <vector>

#include "host/platform/ini.h"

// Whether a file of the pack can be opened by its path, which the game keeps for each
// replacement: any path the system takes (shorter than PATH_MAX). The game loads every such file
// and the settings application counts no other, so the two agree on what is installed.
inline bool texture_pack_path_usable(const std::string& path) { return path.size() < PATH_MAX; }

struct TexturePackPlaces {
    std::string override_folder;  // ZUZAZE_TEXPACK of the program's start; empty when unset
    std::string host_folder;      // the folder of the game host's program; empty when unknown
};

// The folder the override names, alone, when it is not empty; else "texture_pack" in the
// settings folder, then "texture_pack" beside the game host's program (the first file found
// for a key wins, so the settings folder's pack comes first). A folder whose place is unknown
// is left out.
inline std::vector<std::string> texture_pack_folders(const TexturePackPlaces& places) {
    if (!places.override_folder.empty()) return {places.override_folder};
    std::vector<std::string> out;
    if (const std::string dir = settings_dir(); !dir.empty()) out.push_back(dir + "/texture_pack");
    if (!places.host_folder.empty()) out.push_back(places.host_folder + "/texture_pack");
    return out;
}
