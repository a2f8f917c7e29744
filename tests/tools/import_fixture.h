#pragma once
// The tests' own game-file manifest (ten rows, linked in place of the product's table) and the
// contents its files have in the fixtures.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/talvero_import/manifest.h"

namespace import_fixture {

constexpr int kBigRow = 0;  // ANIM/DATA/gamexbox.can, 2,500,000 bytes
constexpr int kBallRow = 7;  // TEXTURES/BALL.XTD
constexpr int kXbeRow = 9;   // default.xbe
constexpr uint64_t kTotal = 2524399;

// The contents of the row's file (the supported default.xbe for kXbeRow).
std::vector<uint8_t> file_contents(int row);

// A game folder with every file of the manifest (names as the table writes them).
void write_game_folder(const std::string& folder);

}  // namespace import_fixture
