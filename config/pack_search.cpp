#include "config/pack_search.h"

#include <strings.h>

#include "host/platform/files.h"
#include "host/platform/ini.h"
#include "host/platform/paths.h"

namespace {

constexpr int kMaxDepth = 8;

bool is_pack_image(const std::string& name) {
    if (name.size() <= 20) return false;
    const char* ext = name.c_str() + name.size() - 4;
    return strcasecmp(ext, ".dds") == 0 || strcasecmp(ext, ".png") == 0 || strcasecmp(ext, ".bmp") == 0;
}

}  // namespace

bool find_texture_images(const std::string& folder, int depth) {
    std::vector<std::string> names;
    if (!platform::dir_list(folder, &names, nullptr)) return false;
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '.') continue;
        std::string path = folder + "/" + name;
        if (platform::path_is_dir(path)) {
            if (depth < kMaxDepth && find_texture_images(path, depth + 1)) return true;
        } else if (is_pack_image(name)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> pack_folders() {
    std::vector<std::string> out;
    std::string exe = program_path();
    if (size_t slash = exe.rfind('/'); slash != std::string::npos)
        out.push_back(exe.substr(0, slash) + "/texture_pack");
    if (std::string dir = settings_dir(); !dir.empty()) out.push_back(dir + "/texture_pack");
    return out;
}

int first_pack_folder(const std::vector<std::string>& folders) {
    for (size_t i = 0; i < folders.size(); ++i)
        if (find_texture_images(folders[i], 0)) return static_cast<int>(i);
    return -1;
}
