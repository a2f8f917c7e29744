// Guest path translation on arbitrary console paths and drive links: a translated path always
// lies under one of the three host roots and never climbs out of it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/kernel/xbox_paths.h"
#include "tests/support/temp_folder.h"

namespace {

// One folder for the whole run, removed when the fuzzer exits.
std::string g_tmp;

void roots_once() {
    if (!g_tmp.empty()) return;
    static const TempFolder folder("zuzaze_fuzz_paths_");
    if (folder.path().empty()) std::abort();
    g_tmp = folder.path();
    std::filesystem::create_directories(g_tmp + "/game/media");
    init_paths((g_tmp + "/game").c_str(), (g_tmp + "/save").c_str());
}

bool under(const std::string& path, const std::string& root) {
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

// Input: lines "name=target" create drive links; the last line is the path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    roots_once();
    symbolic_links_clear();
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        const std::string line = text.substr(start, nl - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) symbolic_link_create(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
    }
    const std::string path = text.substr(start);
    std::string out;
    classify_xbox_path(path.c_str());
    if (translate_xbox_path(path.c_str(), &out) != PathResult::ok) return 0;
    if (out.size() > kHostPathMax) std::abort();
    if (!under(out, game_folder_root()) && !under(out, save_root()) && !under(out, user_data_root())) std::abort();
    if (out.find("/../") != std::string::npos || (out.size() >= 3 && out.compare(out.size() - 3, 3, "/..") == 0))
        std::abort();
    return 0;
}
