#include "tools/talvero_import/copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/platform/files.h"
#include "tools/common/lines.h"
#include "tools/common/sha256.h"

namespace talvero_import {
namespace {

// Reads exactly n bytes at offset unless the file ends first; -1 on a read error (errno says why).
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

// Makes the temporary copy's file, a new regular file of this run's own: nothing that stands in
// its place is opened (a pipe could wait for a reader, a link could lead the copy anywhere).
// A regular file there is a copy that an earlier process of the same id left, and is replaced.
int create_own_file(const std::string& path) {
    int fd = platform::file_create_regular(path, true, 0644);
    struct stat st;
    if (fd < 0 && errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::unlink(path.c_str()) == 0)
        fd = platform::file_create_regular(path, true, 0644);
    return fd;
}

}  // namespace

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

CopyResult copy_game_file(ImportState& s, const std::string& rel, int src_fd, uint64_t src_offset,
                          uint64_t byte_count, bool show_progress) {
    const std::string target = platform::resolve_case(s.install_root, rel);
    const auto write_failed = [&](const std::string& path) {
        s.failure = {path, errno};
        return CopyResult::write_failed;
    };
    const size_t slash = target.find_last_of('/');
    const std::string parent = target.substr(0, slash);
    if (!parent.empty() && !make_dirs_noting(parent, &s.created_dirs)) return write_failed(parent);

    const std::string temp = target + ".~import-" + std::to_string(::getpid());
    const int out = create_own_file(temp);
    if (out < 0) return write_failed(target);

    CopyResult result = CopyResult::ok;
    // A failed sync of the pacing names the earlier copy it was for, or (no path) this one.
    const auto sync_failed = [&] {
        if (s.failure.path.empty()) s.failure.path = target;
        return CopyResult::write_failed;
    };
    pace_copy(s, out);
    uint64_t remaining = byte_count, offset = src_offset;
    while (remaining > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, kCopyBlock));
        const ssize_t got = read_at(src_fd, s.copy_buffer.data(), want, offset);
        if (got <= 0) {
            s.failure = {std::string(), got < 0 ? errno : 0};
            break;
        }
        if (!make_room(s, static_cast<uint64_t>(got))) {
            result = sync_failed();
            break;
        }
        if (!write_all(out, s.copy_buffer.data(), static_cast<size_t>(got))) {
            result = write_failed(target);
            break;
        }
        if (!start_write_back(s, static_cast<uint64_t>(got))) {
            result = sync_failed();
            break;
        }
        remaining -= static_cast<uint64_t>(got);
        offset += static_cast<uint64_t>(got);
        if (show_progress) {
            s.copied_bytes += static_cast<uint64_t>(got);
            print_progress(s);
        }
        if (static_cast<size_t>(got) < want) {
            s.failure = {std::string(), 0};
            break;
        }
    }
    if (result == CopyResult::ok && remaining > 0) result = CopyResult::read_failed;
    // The copy's bytes reach the disk before its name does: a power cut after the rename finds
    // the whole new file under the game's name, never an empty or cut one. (The pacing left at
    // most its bound of them for this sync.)
    if (result == CopyResult::ok && s.sync_each_copy && !platform::file_flush(out, nullptr))
        result = write_failed(target);
    const bool settled = copy_settled(s);
    if (result != CopyResult::ok || s.sync_each_copy) end_pacing(s);
    if (::close(out) != 0 && result == CopyResult::ok) result = write_failed(target);
    struct stat before;
    const bool existed = ::lstat(target.c_str(), &before) == 0;
    if (result == CopyResult::ok && ::rename(temp.c_str(), target.c_str()) != 0) result = write_failed(target);
    if (result != CopyResult::ok) {
        const int e = errno;
        end_pacing(s);
        ::unlink(temp.c_str());
        errno = e;
        return result;
    }
    s.renamed_into.insert(parent);
    if (!s.sync_each_copy) {
        s.staged.push_back({target, settled});
        leave_unsynced(s, s.staged.size() - 1);
    }
    if (!existed) s.created_files.push_back(target);
    return CopyResult::ok;
}

void remove_what_was_copied(ImportState& s) {
    for (const std::string& file : s.created_files) ::unlink(file.c_str());
    remove_dirs_made(s.created_dirs);
    s.created_files.clear();
    s.created_dirs.clear();
}

bool make_dirs_noting(const std::string& path, std::vector<std::string>* made) {
    std::vector<std::string> missing;  // innermost first
    struct stat st;
    for (std::string p = path; !p.empty() && ::lstat(p.c_str(), &st) != 0 && errno == ENOENT;) {
        missing.push_back(p);
        const size_t slash = p.find_last_of('/');
        if (slash == std::string::npos || slash == 0) break;
        p.resize(slash);
    }
    const bool ok = platform::make_dirs(path) && platform::path_is_dir(path);
    const int e = errno;  // why it failed, for the caller's words
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (platform::path_is_dir(*it)) made->push_back(*it);
    errno = e;
    return ok;
}

bool sync_folders(const std::set<std::string>& folders, ImportState::Failure* failure,
                  const std::function<void()>& after_each) {
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (!platform::folder_sync(*it, nullptr)) {
            *failure = {*it, errno};
            return false;
        }
        if (after_each) after_each();
    }
    return true;
}

void remove_dirs_made(const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
}

XbeCheck check_default_xbe(ImportState& s, int fd, uint64_t offset, uint64_t byte_count) {
    // The digest's own failures are OpenSSL running out of memory: the file was not checked.
    const auto no_digest = [&] {
        s.failure = {std::string(), ENOMEM};
        return XbeCheck::unreadable;
    };
    tools::Sha256 hash;
    if (!hash.ok()) return no_digest();
    for (uint64_t done = 0; done < byte_count;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(byte_count - done, s.digest_buffer.size()));
        const ssize_t got = read_at(fd, s.digest_buffer.data(), want, offset + done);
        if (got != static_cast<ssize_t>(want)) {
            s.failure = {std::string(), got < 0 ? errno : 0};
            return XbeCheck::unreadable;
        }
        if (!hash.update(s.digest_buffer.data(), want)) return no_digest();
        done += want;
    }
    uint8_t digest[32];
    if (!hash.finish(digest)) return no_digest();
    return std::memcmp(digest, s.manifest->xbe_digest, 32) == 0 ? XbeCheck::supported : XbeCheck::differs;
}

}  // namespace talvero_import
