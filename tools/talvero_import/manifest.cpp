#include "tools/talvero_import/manifest.h"

#include <cstring>

namespace talvero_import {
namespace {

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

int find_manifest_entry(const Manifest& manifest, const char* path, size_t length) {
    for (size_t i = 0; i < manifest.count; ++i) {
        const char* name = manifest.rows[i].name;
        if (std::strlen(name) != length) continue;
        size_t k = 0;
        while (k < length && upper_ascii(name[k]) == upper_ascii(path[k])) ++k;
        if (k == length) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace talvero_import
