#include "tools/texture_fetch/options.h"

#include <cstring>

#include "tools/common/lines.h"

namespace texture_fetch {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

uint64_t parse_number(const std::string& text, uint64_t max) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    return value;
}

bool parse_options(int argc, const char* const* argv, FetchOptions* opt) {
    if (argc < 2 || (argc - 1) % 2 != 0) return false;
    std::string bytes, parent;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        size_t limit = kMaxOptionChars;
        std::string* target = nullptr;
        if (name == "--url") target = &opt->url;
        else if (name == "--cache") target = &opt->cache;
        else if (name == "--local") target = &opt->local;
        else if (name == "--cancel") target = &opt->cancel;
        else if (name == "--sha256") target = &opt->sha256, limit = 64;
        else if (name == "--bytes") target = &bytes;
        else if (name == "--parent") target = &parent;
        else return false;
        if (tools::utf8_length(value) > limit) return false;
        *target = value;
    }
    opt->bytes = parse_number(bytes, UINT64_MAX);
    opt->parent = static_cast<uint32_t>(parse_number(parent, UINT32_MAX));
    if (opt->url.empty() || opt->cache.empty() || opt->bytes == 0 || opt->sha256.size() != 64) return false;
    for (char c : opt->sha256)
        if (!is_hex(c)) return false;
    return true;
}

}  // namespace texture_fetch
