#include "tools/texture_fetch/worker.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "host/platform/files.h"
#include "host/platform/paths.h"
#include "host/platform/process_limits.h"
#include "tools/common/lines.h"
#include "tools/common/sha256.h"
#include "tools/texture_fetch/http_range.h"
#include "tools/texture_fetch/url.h"

namespace texture_fetch {
namespace {

constexpr int kLockStepMs = 250;

void real_pause_step(FetchState&) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

bool parent_ended(const FetchState& s) {
    if (s.parent_fd < 0) return false;
    pollfd p{s.parent_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Whether anything is at path. Only looked at, never opened: the cancel marker may be anything.
bool exists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Waits up to kLockStepMs for the cache lock: 1 taken, 0 still held by another run, -1 failed.
// A lock whose owner died is released by the system and taken like any other.
int wait_for_lock(int fd) {
    for (int waited = 0; waited < kLockStepMs; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
        if (errno != EWOULDBLOCK && errno != EINTR) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Moves the verified part file into place, writing its bytes through to the disk first (the
// folder's names follow in finish_download). 0, or the exit code.
int move_into_place(FetchState& s) {
    const int fd = platform::file_open_regular(s.part_path);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int e = errno;
    if (fd >= 0) ::close(fd);
    if (!synced || ::rename(s.part_path.c_str(), s.bin_path.c_str()) != 0) {
        const int cause = synced ? errno : e;
        record_failure(s, "%s could not be moved to %s: %s", s.part_path.c_str(), s.bin_path.c_str(),
                       platform::error_cause(cause).c_str());
        if (platform::error_is_limit(cause)) return end_on_limit(s, "The downloaded texture pack could not be put in place", cause);
        return 3;
    }
    return 0;
}

// With texture.bin verified the download is finished, and a part file and its saved tag are of
// no further use: the cache is left as a finished download leaves it. A run killed after its
// rename and before the tag's deletion left the tag, so the next run that finds texture.bin
// valid deletes what is there. The part goes first: a kill between the two leaves only a tag,
// which tells nothing and goes the same way next time, never a part without its tag.
// The folder's names are then written through, before READY promises texture.bin: the rename
// that made it too, which a run killed before its own folder sync left unwritten.
int finish_download(FetchState& s) {
    ::unlink(s.part_path.c_str());
    ::unlink(s.etag_path.c_str());
    if (platform::folder_sync(s.opt.cache, nullptr)) return 0;
    // The files module leaves errno as the failed open or sync set it.
    const int e = errno;
    record_failure(s, "the cache folder %s could not be written through to the disk: %s", s.opt.cache.c_str(),
                   platform::error_cause(e).c_str());
    if (platform::error_is_limit(e)) return end_on_limit(s, "The downloaded texture pack could not be put in place", e);
    s.failure_message = kCacheUnusable;
    return 3;
}

// A cache file that is there but cannot be judged is kept as it is, and the run ends: it may
// be the very pack, and deleting or replacing it would leave the user with nothing should the
// download then fail. Exit code 3, a permanent failure until the user sees to the file.
int keep_unjudged(FetchState& s, const std::string& why, bool downloaded = false) {
    record_failure(s, "%s; it is kept as it is%s", why.c_str(), downloaded ? "" : " and nothing is downloaded");
    s.failure_message = kCacheUnusable;
    return 3;
}

// Only a file that was read whole (or whose size told enough) and found wrong is deleted or
// replaced; one that cannot be read ends the run and stays.
int with_lock_held(FetchState& s) {
    std::string why;
    const PackCheck bin = check_pack_file(s, s.bin_path, &why);
    if (bin == PackCheck::valid) return finish_download(s);
    if (cancel_requested(s)) return 2;
    if (bin == PackCheck::limited) return 3;
    if (bin == PackCheck::unreadable) return keep_unjudged(s, why);
    int tag_error = 0;
    load_tag(s, &tag_error);
    if (tag_error != 0) {
        const std::string cause = s.etag_path + " cannot be read: " + platform::error_cause(tag_error);
        if (!platform::error_is_limit(tag_error)) return keep_unjudged(s, cause);
        record_failure(s, "%s", cause.c_str());
        return end_on_limit(s, "The saved download could not be checked", tag_error);
    }
    if (bin == PackCheck::wrong) ::unlink(s.bin_path.c_str());
    const PackCheck part = check_pack_file(s, s.part_path, &why);
    if (part == PackCheck::limited) return 3;
    if (part == PackCheck::unreadable) return keep_unjudged(s, why);
    if (part != PackCheck::valid) {
        int result = 1;
        for (int n = 0; n < kAttempts; ++n) {
            if (cancel_requested(s)) break;
            s.attempt = n + 1;
            result = download_range(s);
            // The last failed attempt is paused after too, before the worker gives up.
            if (result != 1) break;
            for (int step = 0; step < (10 << n) && !cancel_requested(s); ++step) {
                s.paused_ms += 100;
                (s.pause_step ? s.pause_step : real_pause_step)(s);
            }
        }
        s.attempt = 0;
        if (cancel_requested(s)) return 2;
        if (result != 0) return result;
        why.clear();
        const PackCheck done = check_pack_file(s, s.part_path, &why);
        if (done != PackCheck::valid) {
            if (cancel_requested(s)) return 2;
            if (done == PackCheck::limited) return 3;
            if (done == PackCheck::unreadable) return keep_unjudged(s, why, true);
            record_failure(s, "%s", why.c_str());
            ::unlink(s.part_path.c_str());
            ::unlink(s.etag_path.c_str());
            s.failure_message =
                "The downloaded texture pack failed checksum verification. Retry will start a fresh download.";
            return 4;
        }
    }
    if (const int code = move_into_place(s)) return code;
    return finish_download(s);
}

}  // namespace

const char* const kDownloadStateWords[6] = {"CHECKING", "WAITING", "DOWNLOADING", "RESUMING", "VERIFYING", "RESTARTING"};

bool build_cache_paths(FetchState& s) {
    std::string cache = s.opt.cache;
    while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
    s.bin_path = cache + "/texture.bin";
    s.part_path = cache + "/texture.bin.part";
    s.etag_path = cache + "/texture.bin.etag";
    return tools::utf8_length(s.etag_path) <= 32767;
}

bool cancel_requested(FetchState& s) {
    if (s.cancel_flag.load()) return true;
    if (parent_ended(s) || (!s.opt.cancel.empty() && exists(s.opt.cancel))) {
        s.cancel_flag.exchange(true);
        return true;
    }
    return false;
}

void record_failure(FetchState& s, const char* format, ...) {
    char cause[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(cause, sizeof cause, format, args);
    va_end(args);
    if (s.attempt > 0)
        tools::write_line(s.err_fd, "texture_fetch: %s (attempt %d of %d)", cause, s.attempt, kAttempts);
    else
        tools::write_line(s.err_fd, "texture_fetch: %s", cause);
}

int end_on_limit(FetchState& s, const char* what, int e) {
    s.failure_message = std::string(what) + ": " + platform::error_cause(e) + ".";
    return 3;
}

PackCheck check_pack_file(FetchState& s, const std::string& path, std::string* why) {
    // A file that cannot be judged for a limit of the process (open files, memory) ends the run
    // naming the limit; any other is unreadable, and the caller says why it is kept.
    auto unjudged = [&](const std::string& what, int e) {
        const std::string cause = path + " " + what + ": " + platform::error_cause(e);
        if (!platform::error_is_limit(e)) {
            if (why) *why = cause;
            return PackCheck::unreadable;
        }
        record_failure(s, "%s", cause.c_str());
        end_on_limit(s, "The texture pack could not be checked", e);
        return PackCheck::limited;
    };
    // Only a regular file is read: a pipe would wait for a writer that never comes, a device
    // gives data without end. Either holds no archive.
    const int fd = platform::file_open_regular(path);
    if (fd < 0) {
        const int cause = errno;
        if (cause == ENOENT || cause == ENXIO) {
            if (why) *why = path + " cannot be read: " + platform::error_cause(cause);
            return cause == ENOENT ? PackCheck::absent : PackCheck::wrong;
        }
        return unjudged("cannot be read", cause);
    }
    auto unreadable = [&](const std::string& what, int e) {
        ::close(fd);
        return unjudged(what, e);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return unreadable("cannot be read", errno);
    if (static_cast<uint64_t>(st.st_size) != s.opt.bytes) {
        if (why)
            *why = path + " holds " + std::to_string(st.st_size) + " bytes, " + std::to_string(s.opt.bytes) + " expected";
        ::close(fd);
        return PackCheck::wrong;
    }
    tools::Sha256 hash;
    // OpenSSL sets up a SHA-256 context only by allocating it: memory is what ran out.
    if (!hash.ok()) {
        ::close(fd);
        throw std::bad_alloc();
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<uint8_t> block(kCheckBlock);
    s.set_state(kVerifying);
    s.set_progress(0);
    uint64_t total = 0;
    while (true) {
        if (cancel_requested(s)) {
            ::close(fd);
            return PackCheck::stopped;
        }
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return unreadable("could not be read to its end", errno);
        if (got == 0) break;
        if (!hash.update(block.data(), static_cast<size_t>(got))) {
            if (why) *why = path + " could not be hashed";
            ::close(fd);
            return PackCheck::unreadable;
        }
        total += static_cast<uint64_t>(got);
        s.set_progress(total);
    }
    ::close(fd);
    uint8_t digest[32];
    char hex[65];
    if (!hash.finish(digest)) {
        if (why) *why = path + " could not be hashed";
        return PackCheck::unreadable;
    }
    tools::digest_hex(digest, hex);
    if (total != s.opt.bytes) {
        // It changed while it was read.
        if (why)
            *why = path + " held " + std::to_string(total) + " bytes when read, " + std::to_string(s.opt.bytes) +
                   " expected";
        return PackCheck::wrong;
    }
    if (::strcasecmp(hex, s.opt.sha256.c_str()) == 0) return PackCheck::valid;
    if (why) *why = "the SHA-256 of " + path + " is " + hex + ", " + s.opt.sha256 + " expected";
    return PackCheck::wrong;
}

int download_worker(FetchState& s) {
    if (!s.opt.local.empty() && exists(s.opt.local)) {
        std::string why;
        const PackCheck local = check_pack_file(s, s.opt.local, &why);
        if (local == PackCheck::valid) {
            s.used_local_archive = true;
            return 0;
        }
        if (cancel_requested(s)) return 2;
        if (local == PackCheck::limited) return 3;
        record_failure(s, "%s", why.c_str());
        s.failure_message = "The texture archive beside Setup does not match the required texture pack.";
        return 5;
    }
    // A URL that can never be downloaded from is refused before the cache is touched.
    UrlParts parts;
    if (const int code = refuse_download_url(s, &parts)) return code;
    // Each folder made is synced in its parent before anything goes into it: until then a power
    // cut may take it, with the texture.bin that a READY line promised.
    std::string why;
    if (!ensure_dir(s.opt.cache, &why)) {
        const int e = errno;  // what the failed call set
        record_failure(s, "%s", why.c_str());
        if (platform::error_is_limit(e)) return end_on_limit(s, "The texture download cache could not be created", e);
        s.failure_message = "The texture download cache could not be created.";
        return 3;
    }
    // The lock is the cache folder itself: every run that shares the folder shares the lock,
    // however it spells the digest, and no lock file is left behind.
    const int lock = ::open(s.opt.cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) {
        const int e = errno;
        record_failure(s, "the cache folder %s cannot be opened: %s", s.opt.cache.c_str(), platform::error_cause(e).c_str());
        return platform::error_is_limit(e) ? end_on_limit(s, "The texture download cache could not be opened", e) : 3;
    }

    s.set_state(kWaiting);
    s.set_progress(0);
    bool held = false;
    while (!s.cancel_flag.load()) {
        if (cancel_requested(s)) break;
        const int r = wait_for_lock(lock);
        if (r < 0) {
            record_failure(s, "the cache folder %s cannot be locked: %s", s.opt.cache.c_str(),
                           platform::error_cause(errno).c_str());
            break;
        }
        if (r == 1) {
            held = true;
            break;
        }
    }
    if (!held) {
        ::close(lock);
        return cancel_requested(s) ? 2 : 3;
    }
    const int result = with_lock_held(s);
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return result;
}

}  // namespace texture_fetch
