#pragma once
// Whether the optional hi-res texture pack is present: an image file somewhere below one of
// the folders where the game host takes the pack from.
#include <string>
#include <vector>

// Whether folder, or a folder at most eight levels below it, holds a pack image: a file whose
// name is longer than 20 characters and ends in ".dds", ".png" or ".bmp" (any case). Names
// beginning with a full stop are never looked at; a folder that cannot be listed holds none.
bool find_texture_images(const std::string& folder, int depth);

// The pack folders in search order: "texture_pack" beside the program, then the one in the
// settings folder; either is left out when its place is unknown.
std::vector<std::string> pack_folders();

// The index of the first of folders that holds a pack image, or -1.
int first_pack_folder(const std::vector<std::string>& folders);
