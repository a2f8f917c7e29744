#include "tests/tools/import_fixture.h"

#include <fstream>

#include "host/platform/files.h"

namespace talvero_import {
namespace {

// Row order matters, since contents depend on the index and callers address rows by number.
constexpr ManifestEntry kRows[] = {
    {"ANIM/DATA/gamexbox.can", 2500000}, {"MODELS/BALLSHAD.DFF", 752},  {"MODELS/Flag.DFF", 1000},
    {"SOUNDS/dsstdfx.bin", 3000},        {"STADIUMS/CITY/CITY.DFF", 2048}, {"STADIUMS/SKY.DFF", 10},
    {"TEAMS/AFR/AFR_TEAM.XRS", 4097},    {"TEXTURES/BALL.XTD", 5000},   {"TEXTURES/FONT.XTD", 300},
    {"default.xbe", 8192},
};

// SHA-256 of file_contents(kXbeRow).
constexpr uint8_t kXbeDigest[32] = {0xbd, 0x6a, 0xee, 0x92, 0xba, 0xb4, 0x48, 0x54, 0x4a, 0xa4, 0x47,
                                    0x1d, 0x12, 0x39, 0xde, 0x02, 0x18, 0x70, 0x3e, 0x5d, 0x4c, 0xd0,
                                    0xf0, 0x7f, 0x90, 0x51, 0x64, 0x8c, 0x26, 0xf3, 0x4c, 0xbd};

}  // namespace

extern const Manifest game_manifest = {kRows, 10, import_fixture::kTotal, kXbeDigest};

}  // namespace talvero_import

namespace import_fixture {

std::vector<uint8_t> file_contents(int row) {
    const uint64_t size = talvero_import::game_manifest.rows[row].size;
    std::vector<uint8_t> data(size);
    // The j >> 8 term makes successive 256-byte blocks differ: in row 9, byte 0 is 153 and byte
    // 256 is 154.
    for (uint64_t j = 0; j < size; ++j) data[j] = static_cast<uint8_t>(j * 131 + (j >> 8) + uint64_t(row) * 17);
    return data;
}

void write_game_folder(const std::string& folder) {
    const talvero_import::Manifest& m = talvero_import::game_manifest;
    for (size_t row = 0; row < m.count; ++row) {
        const std::string path = folder + "/" + m.rows[row].name;
        // For default.xbe, which has no subfolder, this yields the folder itself.
        platform::make_dirs(path.substr(0, path.find_last_of('/')));
        const std::vector<uint8_t> data = file_contents(static_cast<int>(row));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
}

}  // namespace import_fixture
