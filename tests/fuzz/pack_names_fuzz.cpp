// The texture pack's names: each input line makes one empty file in a fresh pack folder, at the
// name the line gives or, for "<folder>/<name>", in a folder of that name (a category folder
// when it names one, in any case). The game host's scan takes a file as the replacement of the
// key its first 16 hexadecimal digits give when its name is longer than 20 characters and ends
// in ".dds" (the first such file of a key wins), under the category of its first-level folder;
// the settings application then finds a pack in the folder too.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "config/pack_search.h"
#include "host/render/texpack.h"
#include "tests/support/temp_folder.h"

namespace {
const std::string& scratch() {
    static const TempFolder folder("pack_names_fuzz_");
    return folder.path();
}

void check(bool ok) {
    if (!ok) std::abort();
}

bool usable(const std::string& part) {
    return !part.empty() && part != "." && part != ".." && part.find('\0') == std::string::npos && part.size() < 100;
}

// The key a replacement file's name gives, or false.
bool key_of(const std::string& name, uint64_t* key) {
    if (name.size() <= 20 || strcasecmp(name.c_str() + name.size() - 4, ".dds") != 0) return false;
    uint64_t k = 0;
    for (size_t i = 0; i < 16; ++i) {
        const char c = name[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        k = k << 4 | static_cast<uint64_t>(d);
    }
    *key = k;
    return true;
}

uint8_t category_of(const std::string& folder) {
    for (uint32_t c = 0; c < kTexpackCategoryCount; ++c)
        if (strcasecmp(folder.c_str(), kTexpackCategories[c]) == 0) return static_cast<uint8_t>(c);
    return kTexpackCategoryCount - 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string pack = scratch() + "/pack";
    std::error_code ec;
    std::filesystem::remove_all(pack, ec);
    std::filesystem::create_directories(pack, ec);

    std::map<std::string, std::pair<uint64_t, uint8_t>> replacements;  // path -> key, category
    for (size_t at = 0, files = 0; at < input.size() && files < 8;) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        const size_t slash = line.find('/');
        const std::string folder = slash == std::string::npos ? "" : line.substr(0, slash);
        const std::string name = slash == std::string::npos ? line : line.substr(slash + 1);
        if (!usable(name) || name.find('/') != std::string::npos || (slash != std::string::npos && !usable(folder))) continue;
        const std::string dir = folder.empty() ? pack : pack + "/" + folder;
        std::filesystem::create_directories(dir, ec);
        const std::string path = dir + "/" + name;
        if (ec || std::filesystem::exists(path, ec) || std::filesystem::is_directory(path, ec)) continue;
        if (!std::ofstream(path)) continue;
        ++files;
        uint64_t key;
        if (name[0] != '.' && (folder.empty() || folder[0] != '.') && key_of(name, &key))
            replacements[path] = {key, folder.empty() ? kTexpackCategoryCount - 1 : category_of(folder)};
    }

    texpack_reset();
    texpack_scan_folder(pack, 0, kTexpackCategoryCount - 1);
    uint32_t count = 0;
    const TexturePackEntry* entries = texpack_entries(&count);
    std::map<uint64_t, int> keys;
    for (uint32_t i = 0; i < count; ++i) {
        const auto it = replacements.find(entries[i].path);
        check(it != replacements.end() && it->second.first == entries[i].key && it->second.second == entries[i].category);
        check(++keys[entries[i].key] == 1);
    }
    for (const auto& [path, r] : replacements) check(keys.count(r.first) == 1);
    if (count > 0) check(find_texture_images(pack, 0));
    return 0;
}
