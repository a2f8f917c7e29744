#pragma once
// The one set of game files talvero_import accepts: names, sizes, the total that every
// progress line is measured against, and the SHA-256 digest of the supported default.xbe.
#include <cstddef>
#include <cstdint>

namespace talvero_import {

// A size this build does not know (see game_manifest.cpp).
constexpr uint64_t kSizeUnknown = ~0ull;

struct ManifestEntry {
    const char* name;  // relative to the game folder, "/" between folders, the disc's case
    uint64_t size;     // exact size in bytes, or kSizeUnknown
};

struct Manifest {
    const ManifestEntry* rows;  // ascending byte order of the names; default.xbe is the last
    size_t count;
    uint64_t total_bytes;       // the denominator of the progress lines
    const uint8_t* xbe_digest;  // 32 bytes, or nullptr when this build does not know it
};

// The product's table, or the tests' own: each program links exactly one definition.
extern const Manifest game_manifest;

// The first row whose name equals path ignoring the case of ASCII letters; -1 for none.
// "/" is the only separator (a backslash matches nothing).
int find_manifest_entry(const Manifest& manifest, const char* path, size_t length);

// Whether the first n characters of a and b are equal ignoring the case of ASCII letters
// (and of nothing else), as the disc's own file system compares names.
bool equal_ignoring_case(const char* a, const char* b, size_t n);

}  // namespace talvero_import
