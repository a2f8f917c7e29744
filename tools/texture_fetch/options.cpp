/*
 * Turns the command line into a FetchOptions, or into one sentence saying why it was refused. A
 * first pass looks for a help request, a second stores name and value pairs as text, and the
 * checks after the loop cover required options, numbers and the digest. The numeric options wait
 * in local strings until then, so their order on the command line does not matter.
 */
#include "tools/texture_fetch/options.h"

#include <cstring>

#include "tools/common/lines.h"

namespace texture_fetch {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Blanks may surround the digits, but a sign or other character fails. *value is written on
// success only. max must be at least 9, or max - digit could wrap.
bool parse_number(const std::string& text, uint64_t max, uint64_t* value) {
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    const size_t digits = i;
    uint64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tested before multiplying, so v never wraps. With max 4294967295 and v 429496729, a next
        // digit 5 passes (429496729 is the bound) and 6 fails (the bound drops to 429496728).
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    if (i == digits) return false;
    while (i < text.size() && blank(text[i])) ++i;
    if (i != text.size()) return false;
    *value = v;
    return true;
}

// On false, *problem holds the reason and *opt may already be partly filled.
bool parse_options(int argc, const char* const* argv, FetchOptions* opt, std::string* problem) {
    auto refuse = [&](std::string why) {
        *problem = std::move(why);
        return false;
    };
    if (argc < 2) return refuse("no options were given");
    // Help wins at any position, even where a value would stand, and leaves the other arguments
    // unchecked.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            opt->help = true;
            return true;
        }
    }
    std::string bytes, parent;
    // A repeated option keeps its last value.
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
    if (opt->url.empty()) return refuse("--url is required");
    if (opt->cache.empty()) return refuse("--cache is required");
    // A number is digits and nothing else: "12abc" is a mistake, not 12.
    if (!parse_number(bytes, UINT64_MAX, &opt->bytes) || opt->bytes == 0)
        return refuse("--bytes must be the size of the pack, a number above 0");
    // The limit above counts characters, this counts bytes, so 64 multibyte characters fail here.
    bool hex = opt->sha256.size() == 64;
    for (char c : opt->sha256) hex = hex && is_hex(c);
    if (!hex) return refuse("--sha256 must be 64 hexadecimal digits");
    uint64_t pid = 0;
    if (!parent.empty() && !parse_number(parent, UINT32_MAX, &pid))
        return refuse("--parent must be a process id, a number");
    // Nothing is cut off, as pid is at most UINT32_MAX; it stays 0 without --parent.
    opt->parent = static_cast<uint32_t>(pid);
    return true;
}

}  // namespace texture_fetch
