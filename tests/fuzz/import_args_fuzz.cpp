// talvero_import's command line: the input split at zero bytes into the arguments after the
// program's name and run as the program runs them, with a small manifest that a prepared source
// folder ("src", holding its files) satisfies. Every argument is taken inside a scratch folder
// (a leading "/" dropped, each ".." component made "__"), so a run can neither read nor write
// anything else; only the "--prepare" of the prepared install's form ("--prepare" and two more)
// stays as it is, since anything else is a path to the tool. A run ends with one of the tool's
// exit codes, never changes its source, and an import that succeeds leaves every manifest file
// at its size in the folder it names.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fuzz/import_fuzz.h"
#include "tests/support/temp_folder.h"
#include "tools/talvero_import/cli.h"
#include "tools/talvero_import/prepare.h"

namespace {
using namespace talvero_import;

using import_fuzz::kRows;

const std::string& scratch() {
    static const TempFolder folder("import_args_fuzz_");
    return folder.path();
}
std::string arena() { return scratch() + "/arena"; }

void check(bool ok) {
    if (!ok) std::abort();
}

// The argument as a path inside the arena.
std::string confined(const std::string& arg) {
    std::string rel = arg.substr(std::min(arg.find_first_not_of('/'), arg.size()));
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t slash = rel.find('/', start);
        const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        out += part == ".." ? "__" : part;
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    return arena() + "/" + out;
}

// The size of a file, or -1.
long long file_size(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(n);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Manifest& manifest = import_fuzz::manifest();
    static const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (size > 2048) return 0;

    delete_folder_silently(arena());
    std::error_code ec;
    std::filesystem::create_directories(arena() + "/src/A", ec);
    for (const ManifestEntry& row : kRows) std::ofstream(arena() + "/src/" + row.name) << std::string(row.size, 's');

    std::vector<std::string> args{"talvero_import"};
    std::string arg;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    if (args.size() > 6) return 0;
    const bool prepare = args.size() == 4 && args[1] == "--prepare";
    for (size_t i = prepare ? 2 : 1; i < args.size(); ++i) args[i] = confined(args[i]);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    const int code = run_command_line(static_cast<int>(args.size()), argv.data(), manifest, null);
    check(code == 0 || (code >= 2 && code <= 6));
    for (const ManifestEntry& row : kRows) check(file_size(arena() + "/src/" + row.name) == static_cast<long long>(row.size));
    if (code == 0) {
        const std::string dest = args[prepare ? 3 : 2];
        for (const ManifestEntry& row : kRows) check(file_size(dest + "/" + row.name) == static_cast<long long>(row.size));
    }
    return 0;
}
