#pragma once
// The state one run of talvero_import shares between the copy, the image walk, the import
// run and the prepared install. One run per process in the program; tests make their own.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/talvero_import/manifest.h"

namespace talvero_import {

// Why a walk of the disc image stopped.
enum WalkError : int {
    kWalkNone = 0,
    kWalkDamaged = 3,      // a directory that cannot be read, or a tree that is not a tree
    kWalkWrongSize = 5,    // a file whose size differs from the manifest, or whose data is cut off
    kWalkCopyFailed = 6,   // writing into the install folder failed
    kWalkSizeUnknown = 7,  // a manifest row this build has no size for (missing_row names it)
};

constexpr size_t kCopyBlock = 1u << 20;
// Paths are kept to what the installer's 260-character buffers can hold.
constexpr size_t kMaxPathChars = 259;

struct ImportState {
    const Manifest* manifest = nullptr;
    int out_fd = 1;

    std::string install_root;  // without trailing separators
    uint64_t copied_bytes = 0;
    uint32_t copied_files = 0;
    std::vector<uint8_t> found_flags;
    bool fraction_progress = false;

    // Disc image.
    int image_fd = -1;
    uint64_t image_base = 0;
    uint64_t image_size = 0;
    int walk_error = kWalkNone;
    bool xbe_only_pass = false;
    int missing_row = -1;          // with kWalkSizeUnknown
    std::string xbe_copy;          // where the first pass wrote default.xbe
    std::vector<uint32_t> walked;  // directory extents already walked (first sectors)

    std::vector<uint8_t> copy_buffer = std::vector<uint8_t>(kCopyBlock);
    std::vector<uint8_t> digest_buffer = std::vector<uint8_t>(kCopyBlock);

    explicit ImportState(const Manifest& m, int fd = 1) : manifest(&m), out_fd(fd), found_flags(m.count) {}
    ~ImportState();
    ImportState(const ImportState&) = delete;
    ImportState& operator=(const ImportState&) = delete;

    int xbe_row() const { return static_cast<int>(manifest->count) - 1; }
};

// Prints the line "ERROR <message>" and returns code.
int fail(ImportState& s, int code, const char* message);
// The ERROR line for a manifest value this build lacks: the size of a row, or the digest.
int fail_size_unknown(ImportState& s, int row);
int fail_digest_unknown(ImportState& s);

}  // namespace talvero_import
