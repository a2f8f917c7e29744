#include "tools/talvero_import/disc_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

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

// How notes name a directory: its path in the image without the trailing "/".
std::string directory_label(const std::string& prefix) {
    if (prefix.empty()) return "the root directory";
    return "the directory \"" + tools::printable(prefix.substr(0, prefix.size() - 1)) + "\"";
}

// Ends the walk with error, saying what is wrong.
void damaged(ImportState& s, int error, const char* format, ...) __attribute__((format(printf, 3, 4)));
void damaged(ImportState& s, int error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vnote(s, format, args);
    va_end(args);
    s.walk_error = error;
}

// The note for file data that could not be read whole from the image.
void data_cut(ImportState& s, const std::string& path, uint64_t start, uint64_t size) {
    if (start + size > s.image_size)
        damaged(s, kWalkDataCut, "the image ends inside %s (its data reaches byte %llu, the image has %llu bytes)",
                tools::printable(path).c_str(), static_cast<unsigned long long>(start + size),
                static_cast<unsigned long long>(s.image_size));
    else
        damaged(s, kWalkDataCut, "%s cannot be read from the image", tools::printable(path).c_str());
}

void handle_file(ImportState& s, const std::string& path, uint32_t sector, uint32_t size) {
    const int row = find_manifest_entry(*s.manifest, path.data(), path.size());
    if (row < 0) return;
    if (s.xbe_only_pass && row != s.xbe_row()) return;
    // A path recorded twice is copied once: its bytes are counted in the progress total once.
    if (s.found_flags[static_cast<size_t>(row)]) return;
    const uint64_t expected = s.manifest->rows[row].size;
    if (size != expected) {
        damaged(s, kWalkWrongSize, "%s is %u bytes in the image, %llu expected", tools::printable(path).c_str(), size,
                static_cast<unsigned long long>(expected));
        return;
    }
    const uint64_t start = s.image_base + uint64_t{sector} * kSectorSize;
    if (s.xbe_only_pass) {
        // The title image is proven where it lies, so a different one never overwrites a
        // default.xbe the destination already holds.
        s.xbe_check = check_default_xbe(s, s.image_fd, start, size);
        if (s.xbe_check == XbeCheck::unreadable) return data_cut(s, path, start, size);
        s.found_flags[static_cast<size_t>(row)] = 1;
        return;
    }
    switch (copy_game_file(s, path, s.image_fd, start, size, true)) {
    case CopyResult::write_failed: s.walk_error = kWalkCopyFailed; return;
    case CopyResult::read_failed: return data_cut(s, path, start, size);
    case CopyResult::ok: break;
    }
    s.found_flags[static_cast<size_t>(row)] = 1;
    ++s.copied_files;
}

}  // namespace

int open_disc_image(ImportState& s, const std::string& path, uint32_t* root_sector, uint32_t* root_size) {
    close_disc_image(s);
    s.image_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (s.image_fd < 0 || ::fstat(s.image_fd, &st) != 0 || S_ISDIR(st.st_mode))
        return fail(s, 2, "The disc image could not be opened.");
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
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

void walk_image_directory(ImportState& s, uint32_t sector, uint32_t size, uint32_t start, const std::string& prefix,
                          int depth) {
    if (s.walk_error != kWalkNone || size == 0) return;
    const uint64_t extent = s.image_base + uint64_t{sector} * kSectorSize;
    const std::string label = directory_label(prefix);
    if (depth > kMaxDirectoryDepth)
        return damaged(s, kWalkDamaged, "%s is nested more than %d folders deep", label.c_str(), kMaxDirectoryDepth);
    if (std::find(s.walked.begin(), s.walked.end(), sector) != s.walked.end())
        return damaged(s, kWalkDamaged, "%s points back to a directory already read (sector %u)", label.c_str(), sector);
    if (size > kMaxDirectoryExtent)
        return damaged(s, kWalkDamaged, "%s claims %u bytes, more than a directory can hold", label.c_str(), size);
    if (extent + size > s.image_size)
        return damaged(s, kWalkDamaged, "the image ends inside %s (it reaches byte %llu, the image has %llu bytes)",
                       label.c_str(), static_cast<unsigned long long>(extent + size),
                       static_cast<unsigned long long>(s.image_size));
    s.walked.push_back(sector);
    std::vector<uint8_t> dir(size);
    std::vector<uint8_t> visited(size / 4 + 1);  // one flag per 4-byte slot: an entry reached twice is a loop
    if (!read_image_at(s, extent, dir.data(), size))
        return damaged(s, kWalkDamaged, "%s cannot be read from the image", label.c_str());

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
                damaged(s, kWalkDamaged, "the entries of %s point back into themselves", label.c_str());
                break;
            }
            visited[at / 4] = 1;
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
