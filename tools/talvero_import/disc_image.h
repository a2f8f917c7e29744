#pragma once
// Reading the game partition's XDVDFS file system out of an Xbox disc image.
//
// All numbers are little-endian; a sector is 2048 bytes, counted from the partition's start.
// The volume descriptor lies 0x10000 bytes into the partition: the magic
// "MICROSOFT*XBOX*MEDIA", then the root directory's first sector and size. A directory is one
// extent of 14-byte entry headers (left, right: child offsets in 4-byte units; sector; size;
// attributes; name length) each followed by its name, forming a binary tree rooted at offset 0.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/talvero_import/import_state.h"

namespace talvero_import {

constexpr uint64_t kSectorSize = 2048;
constexpr uint64_t kDescriptorOffset = 0x10000;
constexpr uint64_t kImagePartitionOffsets[4] = {0, 0x18300000, 0xFD90000, 0x2080000};
constexpr size_t kWalkStackSlots = 512;
constexpr size_t kMaxImagePath = 599;
// Deeper nesting, a directory walked twice (a tree pointing back into itself) or an extent
// beyond these limits means the image is damaged; real discs stay far inside them.
constexpr int kMaxDirectoryDepth = 64;
constexpr uint32_t kMaxDirectoryExtent = 16u << 20;
// The walk holds the extent of every directory on its way down while it walks the ones below;
// more than this at once is damage too (a real disc's directories hold a few kilobytes). Real
// directories never overlap either, so the extents one walk reads add up to no more than the
// image: a walk that would read more is going over the same bytes again, and is damage too.
constexpr uint64_t kMaxDirectoryBytesHeld = 2 * uint64_t{kMaxDirectoryExtent};

// Opens the image and finds the partition and its root directory. Returns 0, or the exit code
// after printing its ERROR line (2 unopenable, 6 when a limit of the machine's stopped the open,
// 3 not an Xbox disc image).
int open_disc_image(ImportState& s, const std::string& path, uint32_t* root_sector, uint32_t* root_size);

// True only when exactly n bytes were read at the absolute image offset; else errno is why, 0
// when the image ended first.
bool read_image_at(const ImportState& s, uint64_t offset, void* buffer, size_t n);

// Walks one directory and everything below it, handing each manifest file to the copy;
// reports through walk_error, found_flags and copied_files.
void walk_image_directory(ImportState& s, uint32_t sector, uint32_t size, uint32_t start, const std::string& prefix,
                          int depth = 0);

void close_disc_image(ImportState& s);

}  // namespace talvero_import
