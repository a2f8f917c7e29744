#include "config/pack_search.h"

#include <strings.h>

#include "host/platform/files.h"
#include "host/platform/ini.h"
#include "host/platform/paths.h"
#include "host/platform/texture_pack_folders.h"

namespace {

constexpr int kMaxDepth = 8;
std::string g_override;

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

std::string game_program_folder(const std::string& own_program) {
    const size_t slash = own_program.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string own = slash == 0 ? std::string("/") : own_program.substr(0, slash);
    if (platform::path_is_file(own + "/talvero_zuzaze")) return own;
    if (const size_t up = own.rfind('/'); up != std::string::npos && up > 0) {
        const std::string parent = own.substr(0, up);
        if (platform::path_is_file(parent + "/talvero_zuzaze")) return parent;
    }
    return own;
}

void pack_search_configure(const std::string& texpack_override) { g_override = texpack_override; }

const std::string& pack_override() { return g_override; }

std::vector<std::string> pack_folders() {
    return texture_pack_folders({g_override, game_program_folder(program_path())});
}

int first_pack_folder(const std::vector<std::string>& folders) {
    for (size_t i = 0; i < folders.size(); ++i)
        if (find_texture_images(folders[i], 0)) return static_cast<int>(i);
    return -1;
}
