/*
 * Finds a path's manifest row by a linear scan that compares lengths, then characters with ASCII
 * letters folded to upper case.
 */
#include "tools/talvero_import/manifest.h"

#include <cstring>

namespace talvero_import {
namespace {

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

int find_manifest_entry(const Manifest& manifest, const char* path, size_t length) {
    for (size_t i = 0; i < manifest.count; ++i) {
        const char* name = manifest.rows[i].name;
        // Without the length test, a path that is only the beginning of a name would match.
        if (std::strlen(name) == length && equal_ignoring_case(name, path, length)) return static_cast<int>(i);
    }
    return -1;
}

bool equal_ignoring_case(const char* a, const char* b, size_t n) {
    // With n 0 the loop is skipped and the answer is true.
    for (size_t k = 0; k < n; ++k)
        if (upper_ascii(a[k]) != upper_ascii(b[k])) return false;
    return true;
}

}  // namespace talvero_import
