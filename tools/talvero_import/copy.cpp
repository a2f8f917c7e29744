#include "tools/talvero_import/copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/platform/files.h"
#include "tools/common/lines.h"
#include "tools/common/sha256.h"

namespace talvero_import {
namespace {

// Reads exactly n bytes at offset unless the file ends first; -1 on a read error.
ssize_t read_at(int fd, uint8_t* dst, size_t n, uint64_t offset) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, dst + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool write_all(int fd, const uint8_t* src, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, src, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        src += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

void print_progress(ImportState& s) {
    if (s.fraction_progress) {
        const double fraction = 0.05 + 0.9 * static_cast<double>(s.copied_bytes) /
                                           static_cast<double>(s.manifest->total_bytes);
        tools::write_line(s.out_fd, "progress %.4f Copying game files", fraction);
    } else {
        tools::write_line(s.out_fd, "PROGRESS %llu %llu", static_cast<unsigned long long>(s.copied_bytes),
                          static_cast<unsigned long long>(s.manifest->total_bytes));
    }
}

}  // namespace

CopyResult copy_game_file(ImportState& s, const std::string& rel, int src_fd, uint64_t src_offset,
                          uint64_t byte_count, bool show_progress, std::string* written) {
    const std::string target = platform::resolve_case(s.install_root, rel);
    if (tools::utf8_length(target) > kMaxPathChars) return CopyResult::write_failed;
    const size_t slash = target.find_last_of('/');
    const std::string parent = target.substr(0, slash);
    if (!parent.empty() && !platform::make_dirs(parent)) return CopyResult::write_failed;

    const std::string temp = target + ".~import-" + std::to_string(::getpid());
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return CopyResult::write_failed;

    CopyResult result = CopyResult::ok;
    uint64_t remaining = byte_count, offset = src_offset;
    while (remaining > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, kCopyBlock));
        const ssize_t got = read_at(src_fd, s.copy_buffer.data(), want, offset);
        if (got <= 0) break;
        if (!write_all(out, s.copy_buffer.data(), static_cast<size_t>(got))) {
            result = CopyResult::write_failed;
            break;
        }
        remaining -= static_cast<uint64_t>(got);
        offset += static_cast<uint64_t>(got);
        if (show_progress) {
            s.copied_bytes += static_cast<uint64_t>(got);
            print_progress(s);
        }
        if (static_cast<size_t>(got) < want) break;
    }
    if (result == CopyResult::ok && remaining > 0) result = CopyResult::read_failed;
    if (::close(out) != 0 && result == CopyResult::ok) result = CopyResult::write_failed;
    if (result == CopyResult::ok && ::rename(temp.c_str(), target.c_str()) != 0) result = CopyResult::write_failed;
    if (result != CopyResult::ok) {
        ::unlink(temp.c_str());
        return result;
    }
    if (written) *written = target;
    return CopyResult::ok;
}

XbeCheck check_default_xbe(ImportState& s, const std::string& path) {
    if (!s.manifest->xbe_digest) return XbeCheck::digest_unknown;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return XbeCheck::differs;
    tools::Sha256 hash;
    bool ok = hash.ok();
    uint64_t offset = 0;
    while (ok) {
        const ssize_t got = read_at(fd, s.digest_buffer.data(), s.digest_buffer.size(), offset);
        if (got < 0) ok = false;
        if (got <= 0) break;
        ok = hash.update(s.digest_buffer.data(), static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
    }
    ::close(fd);
    uint8_t digest[32];
    if (!ok || !hash.finish(digest)) return XbeCheck::differs;
    return std::memcmp(digest, s.manifest->xbe_digest, 32) == 0 ? XbeCheck::supported : XbeCheck::differs;
}

}  // namespace talvero_import
