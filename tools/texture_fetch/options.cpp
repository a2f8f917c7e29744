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

bool parse_options(int argc, const char* const* argv, FetchOptions* opt, std::string* problem) {
    auto refuse = [&](std::string why) {
        *problem = std::move(why);
        return false;
    };
    if (argc < 2) return refuse("no options were given");
    std::string bytes, parent;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        size_t limit = kMaxOptionChars;
        std::string* target = nullptr;
        if (name == "--url") target = &opt->url;
        else if (name == "--cache") target = &opt->cache;
        else if (name == "--local") target = &opt->local;
        else if (name == "--cancel") target = &opt->cancel;
        else if (name == "--sha256") target = &opt->sha256, limit = 64;
        else if (name == "--bytes") target = &bytes;
        else if (name == "--parent") target = &parent;
        else return refuse("unknown option \"" + tools::printable(name, 64) + "\"");
        if (i + 1 == argc) return refuse(name + " needs a value");
        const std::string value = argv[i + 1];
        if (tools::utf8_length(value) > limit) return refuse(name + " is longer than " + std::to_string(limit) + " characters");
        *target = value;
    }
    opt->bytes = parse_number(bytes, UINT64_MAX);
    opt->parent = static_cast<uint32_t>(parse_number(parent, UINT32_MAX));
    if (opt->url.empty()) return refuse("--url is required");
    if (opt->cache.empty()) return refuse("--cache is required");
    if (opt->bytes == 0) return refuse("--bytes must be the size of the pack, a number above 0");
    bool hex = opt->sha256.size() == 64;
    for (char c : opt->sha256) hex = hex && is_hex(c);
    if (!hex) return refuse("--sha256 must be 64 hexadecimal digits");
    return true;
}

}  // namespace texture_fetch
