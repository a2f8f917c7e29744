// talvero_import's readers of the names it finds in an install folder: each input line makes one
// entry below a fresh folder (a file of line[0] % 20 bytes at the path the rest of the line
// names, "/" between folders; a path ending in "/" is a folder), and then the tool tells its own
// files from anything a user keeps there and removes the temporary copies of runs that are gone.
// A folder said to hold only the tool's files holds nothing but the manifest's files at their
// sizes, folders on their way and temporary copies, and it still does after the removal; a
// folder that holds more names an entry that is there. The removal touches temporary copies only.
// The process id at the end of each name is read back as its digits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/talvero_import/import_state.h"
#include "tools/talvero_import/leftovers.h"
#include "tools/talvero_import/prepare.h"

namespace {
using namespace talvero_import;

constexpr ManifestEntry kRows[] = {{"A/B.BIN", 16}, {"A/C/D.BIN", kSizeUnknown}, {"E.BIN", 4}, {"default.xbe", 0}};
constexpr Manifest kManifest = {kRows, 4, 20, nullptr};
constexpr char kMark[] = ".~import-";

const std::string& scratch() {
    static const TempFolder folder("import_folder_fuzz_");
    return folder.path();
}

void check(bool ok) {
    if (!ok) std::abort();
}

// A path of the input: components that a folder can hold, none climbing out.
bool usable(const std::string& rel) {
    if (rel.empty() || rel.size() > 120 || rel[0] == '/') return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = rel.find('/', start);
        const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (slash == std::string::npos) return part.empty() ? rel.back() == '/' : part != "." && part != "..";
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
}

struct Entry {
    std::string rel;
    bool folder;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string root = scratch() + "/game";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root, ec);

    std::vector<Entry> made;
    for (size_t at = 0; at < input.size() && made.size() < 16;) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.size() < 2 || line.find('\0') != std::string::npos) continue;
        const std::string rel = line.substr(1);
        if (!usable(rel)) continue;
        const std::string path = root + "/" + rel;
        if (rel.back() == '/') {
            std::filesystem::create_directories(path, ec);
            if (!ec) made.push_back({rel.substr(0, rel.size() - 1), true});
            continue;
        }
        const size_t slash = rel.rfind('/');
        if (slash != std::string::npos) std::filesystem::create_directories(root + "/" + rel.substr(0, slash), ec);
        if (std::filesystem::exists(path, ec)) continue;
        std::ofstream f(path, std::ios::binary);
        if (!f) continue;
        f << std::string(static_cast<unsigned char>(line[0]) % 20, 'x');
        f.close();
        made.push_back({rel, false});
    }

    // The process id at the end of each name.
    for (const Entry& e : made) {
        const std::string name = e.rel.substr(e.rel.rfind('/') + 1);
        const size_t mark = name.rfind(kMark);
        const pid_t pid = pid_after(mark == std::string::npos ? name : name.substr(mark), kMark);
        if (pid == 0) continue;
        const std::string digits = name.substr(mark + sizeof kMark - 1);
        check(pid > 0 && digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string::npos &&
              std::stoll(digits) == pid);
    }

    std::string other;
    const bool own = holds_only_own_files(kManifest, root, &other);
    if (own) {
        check(other.empty());
        for (const Entry& e : made) {
            if (e.folder) continue;
            struct stat st;
            check(::lstat((root + "/" + e.rel).c_str(), &st) == 0);
            const int row = find_manifest_entry(kManifest, e.rel.data(), e.rel.size());
            const bool sized = row >= 0 && (kRows[row].size == kSizeUnknown ||
                                            static_cast<uint64_t>(st.st_size) == kRows[row].size);
            check(sized || e.rel.find(kMark) != std::string::npos);
        }
    } else {
        struct stat st;
        check(!other.empty() && ::lstat((root + "/" + other).c_str(), &st) == 0);
    }

    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    {
        ImportState state(kManifest, null);
        state.install_root = root;
        remove_stale_temporaries(state);
    }
    ::close(null);
    for (const Entry& e : made) {
        struct stat st;
        if (e.rel.find(kMark) == std::string::npos) check(::lstat((root + "/" + e.rel).c_str(), &st) == 0);
    }
    if (own) check(holds_only_own_files(kManifest, root, &other));
    return 0;
}
