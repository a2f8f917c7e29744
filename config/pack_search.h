#pragma once
// Whether the optional hi-res texture pack is present: an image file somewhere below one of
// the folders where the game host takes the pack from (host/platform/texture_pack_folders.h).
#include <string>
#include <vector>

// Whether folder, or a folder at most eight levels below it, holds a pack image: a file whose
// name is longer than 20 characters and ends in ".dds", ".png" or ".bmp" (any case). Names
// beginning with a full stop are never looked at; a folder that cannot be listed holds none.
bool find_texture_images(const std::string& folder, int depth);

// The folder of the game host's program "talvero_zuzaze" for a settings application at
// own_program: beside it, or one folder up (a build keeps this program in a folder of its own
// below the host's); the settings application's own folder when the host is in neither.
// Empty when own_program has no folder.
std::string game_program_folder(const std::string& own_program);

// ZUZAZE_TEXPACK as the program's start read it (empty: unset), which the game honours too.
void pack_search_configure(const std::string& texpack_override);
const std::string& pack_override();

// The folders the game takes the pack from, in its order (texture_pack_folders with the
// override handed in and the game host's folder).
std::vector<std::string> pack_folders();

// The index of the first of folders that holds a pack image, or -1.
int first_pack_folder(const std::vector<std::string>& folders);
