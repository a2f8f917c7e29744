#include "host/platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string env_dir(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return {};
    std::string s(v);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::string local_app_data_dir() {
    if (std::string s = env_dir("LOCALAPPDATA"); !s.empty()) return s;
    if (std::string s = env_dir("XDG_DATA_HOME"); !s.empty()) return s;
    std::string home = env_dir("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) home = pw->pw_dir;
    }
    if (home.empty()) return {};
    if (home == "/") home.clear();
    return home + "/.local/share";
}

std::string save_root_dir() {
    std::string base = local_app_data_dir();
    return base.empty() ? std::string() : base + "/Talvero Cup";
}

std::string program_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

bool ensure_dir(const std::string& path) {
    if (path.empty()) return false;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
