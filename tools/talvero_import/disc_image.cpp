#include "tools/talvero_import/disc_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/platform/files.h"
#include "tools/common/lines.h"
#include "tools/talvero_import/copy.h"

namespace talvero_import {
namespace {

constexpr char kMagic[] = "MICROSOFT*XBOX*MEDIA";
constexpr size_t kEntryHeader = 14;
constexpr uint16_t kFillerLeft = 0xFFFF;
constexpr uint8_t kAttrDirectory = 0x10;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

struct WalkFrame {
    uint32_t offset;
    uint32_t stage;  // 0 left subtree next, 1 the entry itself next, 2 right subtree next
};

// Ends the walk with error.
void damaged(ImportState& s, int error) { s.walk_error = error; }

void handle_file(ImportState& s, const std::string& path, uint32_t sector, uint32_t size) {
    const int row = find_manifest_entry(*s.manifest, path.data(), path.size());
    if (row < 0) return;
    if (s.xbe_only_pass && row != s.xbe_row()) return;
    // A path recorded twice is copied once: its bytes are counted in the progress total once.
    if (s.found_flags[static_cast<size_t>(row)]) return;
    const uint64_t expected = s.manifest->rows[row].size;
    if (size != expected) {
        damaged(s, kWalkWrongSize);
        return;
    }
    const uint64_t start = s.image_base + uint64_t{sector} * kSectorSize;
    if (s.xbe_only_pass) {
        // The title image is proven where it lies, so a different one never overwrites a
        // default.xbe the destination already holds.
        s.xbe_check = check_default_xbe(s, s.image_fd, start, size);
        if (s.xbe_check == XbeCheck::unreadable) return damaged(s, kWalkDataCut);
        s.found_flags[static_cast<size_t>(row)] = 1;
        return;
    }
    switch (copy_game_file(s, path, s.image_fd, start, size, true)) {
    case CopyResult::write_failed: s.walk_error = kWalkCopyFailed; return;
    case CopyResult::read_failed: return damaged(s, kWalkDataCut);
    case CopyResult::ok: break;
    }
    s.found_flags[static_cast<size_t>(row)] = 1;
    ++s.copied_files;
}

}  // namespace

int open_disc_image(ImportState& s, const std::string& path, uint32_t* root_sector, uint32_t* root_size) {
    close_disc_image(s);
    // Only a regular file is an image: a pipe would wait for a writer that never comes, a device
    // gives data without end.
    s.image_fd = platform::file_open_regular(path);
    struct stat st;
    if (s.image_fd < 0 || ::fstat(s.image_fd, &st) != 0) {
        constexpr const char kCannotOpen[] = "The disc image could not be opened.";
        if (errno == ENXIO || errno == EISDIR)
            return fail(s, 2, std::string(kCannotOpen) + " " + tools::printable(path, kMaxPrintedPath) +
                                  ": it is not a regular file.");
        return fail_naming(s, 2, kCannotOpen, path, errno);
    }
    s.image_size = static_cast<uint64_t>(st.st_size);
    ::posix_fadvise(s.image_fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    uint8_t descriptor[24];
    bool found = false;
    for (uint64_t base : kImagePartitionOffsets) {
        if (read_image_at(s, base + kDescriptorOffset, descriptor, sizeof descriptor) &&
            std::memcmp(descriptor, kMagic, 20) == 0) {
            s.image_base = base;
            found = true;
            break;
        }
    }
    if (!found) return fail(s, 3, "This is not an Xbox disc image.");
    *root_sector = le32(descriptor + 20);
    uint8_t size_bytes[4];
    if (!read_image_at(s, s.image_base + kDescriptorOffset + 24, size_bytes, 4))
        return fail(s, 3, "This is not an Xbox disc image.");
    *root_size = le32(size_bytes);
    return 0;
}

bool read_image_at(const ImportState& s, uint64_t offset, void* buffer, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r =
            ::pread(s.image_fd, static_cast<uint8_t*>(buffer) + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) errno = 0;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

void walk_image_directory(ImportState& s, uint32_t sector, uint32_t size, uint32_t start, const std::string& prefix,
                          int depth) {
    if (s.walk_error != kWalkNone || size == 0) return;
    const uint64_t extent = s.image_base + uint64_t{sector} * kSectorSize;
    // Too deep, too large, past the image's end, more than the walk may hold or read, or walked
    // before (a tree pointing back into itself, or two directories sharing one extent): the
    // image is damaged.
    if (depth > kMaxDirectoryDepth || size > kMaxDirectoryExtent || extent + size > s.image_size ||
        s.directory_bytes_held + size > kMaxDirectoryBytesHeld || s.directory_bytes_read + size > s.image_size ||
        !s.walked.insert(sector).second)
        return damaged(s, kWalkDamaged);
    struct Held {
        ImportState& s;
        uint32_t size;
        ~Held() { s.directory_bytes_held -= size; }
    } held{s, size};
    s.directory_bytes_held += size;
    s.directory_bytes_read += size;
    s.directory_bytes_peak = std::max(s.directory_bytes_peak, s.directory_bytes_held);
    std::vector<uint8_t> dir(size);
    std::vector<bool> visited(size / 4 + 1);  // one flag per 4-byte slot: an entry reached twice is a loop
    if (!read_image_at(s, extent, dir.data(), size)) {
        s.failure = {std::string(), errno};
        return damaged(s, kWalkDamaged);
    }

    WalkFrame stack[kWalkStackSlots];
    size_t depth_in_tree = 0;
    stack[depth_in_tree++] = {start, 0};
    while (depth_in_tree > 0 && s.walk_error == kWalkNone) {
        WalkFrame& top = stack[depth_in_tree - 1];
        const uint64_t at = top.offset;
        if (at + kEntryHeader > size) {
            --depth_in_tree;
            continue;
        }
        const uint8_t* e = dir.data() + at;
        const uint16_t left = le16(e), right = le16(e + 2);
        const uint8_t name_length = e[13];
        // Filler, and an entry whose name runs past the extent, are skipped with their subtrees.
        if (left == kFillerLeft || at + kEntryHeader + name_length > size) {
            --depth_in_tree;
            continue;
        }
        if (top.stage == 0) {
            if (visited[at / 4]) {
                damaged(s, kWalkDamaged);
                break;
            }
            visited[at / 4] = true;
            top.stage = 1;
            if (left != 0 && depth_in_tree < kWalkStackSlots) stack[depth_in_tree++] = {uint32_t{left} * 4u, 0};
        } else if (top.stage == 1) {
            top.stage = 2;
            std::string path = prefix;
            path.append(reinterpret_cast<const char*>(e + kEntryHeader), name_length);
            // A longer path names no game file; it is skipped, never cut to a shorter one.
            if (path.size() > kMaxImagePath) continue;
            if (e[12] & kAttrDirectory)
                walk_image_directory(s, le32(e + 4), le32(e + 8), 0, path + "/", depth + 1);
            else
                handle_file(s, path, le32(e + 4), le32(e + 8));
        } else {
            if (right != 0 && depth_in_tree < kWalkStackSlots)
                top = {uint32_t{right} * 4u, 0};
            else
                --depth_in_tree;
        }
    }
}

void close_disc_image(ImportState& s) {
    if (s.image_fd >= 0) ::close(s.image_fd);
    s.image_fd = -1;
}

}  // namespace talvero_import
