/*
 * Looks for an installed texture pack by walking candidate folders until one pack image turns up.
 * The override stored at start and the host's program folder go into texture_pack_folders, and
 * first_pack_folder walks the resulting folders in order. pack_search_configure has to run before
 * pack_folders, or the list is built with an empty override.
 */
#include "config/pack_search.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/platform/files.h"
#include "host/platform/folder_walk.h"
#include "host/platform/ini.h"
#include "host/platform/paths.h"
#include "host/platform/texture_pack_folders.h"

namespace {

constexpr int kMaxDepth = 8;
std::string g_override;

bool is_pack_image(const char* name) {
    const size_t size = std::strlen(name);
    // Also keeps the step back of four characters below inside the name.
    if (size <= 20) return false;
    const char* ext = name + size - 4;
    return strcasecmp(ext, ".dds") == 0 || strcasecmp(ext, ".png") == 0 || strcasecmp(ext, ".bmp") == 0;
}

platform::WalkStep search_entry(const platform::WalkEntry& e, uint32_t*, void*) {
    if (e.name[0] == '.') return platform::WalkStep::next;
    if (e.kind == platform::WalkKind::folder) return platform::WalkStep::enter;
    // Stopping is the signal for a hit: find_texture_images reads WalkEnd::stopped as found.
    return is_pack_image(e.name) && texture_pack_path_usable(e.path) ? platform::WalkStep::stop
                                                                       : platform::WalkStep::next;
}

}  // namespace

bool find_texture_images(const std::string& folder, int depth) {
    platform::WalkVisitor visitor;
    visitor.visit = search_entry;
    platform::WalkBounds bounds;
    // depth counts levels already used: 3 leaves 5, and 8 or more gives 0, never a negative bound.
    bounds.max_depth = std::max(kMaxDepth - depth, 0);
    // Links are followed, as the game's scan follows them; each folder is entered once and the
    // walk ends at its bound, whatever the links.
    const platform::WalkResult r = platform::walk_folders(folder, platform::WalkLinks::follow, 0, visitor, bounds);
    if (r.end == platform::WalkEnd::bounded)
        std::fprintf(stderr, "config: texture pack: %s\n", platform::walk_bounded_text(folder, r).c_str());
    return r.end == platform::WalkEnd::stopped;
}

std::string game_program_folder(const std::string& own_program) {
    const size_t slash = own_program.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string own = slash == 0 ? std::string("/") : own_program.substr(0, slash);
    if (platform::path_is_file(own + "/talvero_zuzaze")) return own;
    // From "/opt/game/cfg/app", own is "/opt/game/cfg" and the parent tried is "/opt/game". With
    // up at 0, as for "/opt", the root is not tried.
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
    // Order decides: later folders are not walked after a hit, and an empty list gives -1.
    for (size_t i = 0; i < folders.size(); ++i)
        if (find_texture_images(folders[i], 0)) return static_cast<int>(i);
    return -1;
}
