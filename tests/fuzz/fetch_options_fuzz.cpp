// texture_fetch's command line: the input split at zero bytes into the arguments after the
// program's name, read as the program reads them, then the cache paths built and the URL put to
// the rule. A command line is taken only with every required option (a URL and a cache folder,
// a size above 0, a digest of 64 hexadecimal digits) and every value within its length; a
// refused one always says why; "--help" anywhere only asks for the usage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/lines.h"
#include "tools/texture_fetch/options.h"
#include "tools/texture_fetch/url.h"

namespace {
using namespace texture_fetch;

void check(bool ok) {
    if (!ok) std::abort();
}

bool hex_digest(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    std::vector<std::string> args{"texture_fetch"};
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 0) args.push_back(arg);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    FetchState s;
    std::string problem;
    const bool taken = parse_options(static_cast<int>(args.size()), argv.data(), &s.opt, &problem);
    check(taken == problem.empty());
    if (!taken || s.opt.help) return 0;  // "--help" anywhere asks for the usage, nothing else
    const FetchOptions& o = s.opt;
    check(!o.url.empty() && !o.cache.empty() && o.bytes > 0 && hex_digest(o.sha256));
    for (const std::string* v : {&o.url, &o.cache, &o.local, &o.cancel})
        check(tools::utf8_length(*v) <= kMaxOptionChars);
    if (build_cache_paths(s)) check(s.part_path.rfind(s.bin_path, 0) == 0 && s.etag_path.rfind(s.bin_path, 0) == 0);
    UrlParts parts;
    const char* why = nullptr;
    check((check_url(o.url, &parts, &why) == UrlVerdict::unusable) == (why != nullptr));
    return 0;
}
