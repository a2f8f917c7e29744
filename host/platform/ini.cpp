#include "host/platform/ini.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "host/platform/clock.h"
#include "host/platform/files.h"
#include "host/platform/paths.h"
#include "host/platform/process_limits.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The name of a section header line ("[name]"), or nothing when the line is no header.
std::optional<std::string_view> section_name(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// Splits a key line at its first '='; false for comments and lines without '='.
bool split_key(std::string_view line, std::string_view* key, std::string_view* value) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    *key = trim(t.substr(0, eq));
    *value = trim(t.substr(eq + 1));
    return true;
}

// Why a file that is there cannot be read, in the words a save's failure gives.
std::string cannot_read(const std::string& path, int cause) {
    return path + " cannot be read: " +
           (cause == ENXIO ? "it is not a file (a pipe or a device)" : platform::error_cause(cause));
}

bool failed_with(std::string* why, std::string what) {
    if (why) *why = std::move(what);
    return false;
}

}  // namespace

bool settings_file_read(const std::string& path, std::string* text, std::string* too_large) {
    uint64_t size = 0;
    if (platform::file_read_regular_whole(path, text, kSettingsFileMax, &size)) return true;
    const int cause = errno;
    if (cause == EFBIG)
        *too_large = path + " cannot be read: it holds " + std::to_string(size) + " bytes, more than the " +
                     std::to_string(kSettingsFileMax) + " a settings file may hold";
    errno = cause;
    return false;
}

bool IniDocument::load(const std::string& path) {
    lines_.clear();
    unreadable_.clear();
    const auto failed = [this, &path](int cause) {
        // Only a missing file holds nothing to keep; what could not be read must not be replaced.
        if (cause != ENOENT) unreadable_ = cannot_read(path, cause);
        errno = cause;
        return false;
    };
    // A pipe or device in the file's place would block the open or never end; a file far larger
    // than any settings file would cost its size in memory and time.
    std::string text, too_large;
    if (!settings_file_read(path, &text, &too_large)) {
        if (errno != EFBIG) return failed(errno);
        unreadable_ = std::move(too_large);
        errno = EFBIG;
        return false;
    }
    parse(text);
    return true;
}

void IniDocument::parse(std::string_view text) {
    lines_.clear();
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

long IniDocument::find_section(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = section_name(lines_[i]);
        if (name && equal_nocase(*name, section)) return static_cast<long>(i);
    }
    return -1;
}

long IniDocument::find_key(long section_line, std::string_view key) const {
    for (size_t i = static_cast<size_t>(section_line) + 1; i < lines_.size(); ++i) {
        if (section_name(lines_[i])) break;
        std::string_view k, v;
        if (split_key(lines_[i], &k, &v) && equal_nocase(k, key)) return static_cast<long>(i);
    }
    return -1;
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    long s = find_section(section);
    if (s < 0) return std::nullopt;
    long k = find_key(s, key);
    if (k < 0) return std::nullopt;
    std::string_view name, value;
    split_key(lines_[static_cast<size_t>(k)], &name, &value);
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

long IniDocument::get_int(std::string_view section, std::string_view key, long fallback) const {
    std::optional<std::string> v = get(section, key);
    if (!v) return fallback;
    const char* p = v->c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(p, &end, base);
    // A sign of its own inside the digits ("--5", "0x-5") is no number either.
    if (end == p || *p == '-' || *p == '+' || errno == ERANGE) return fallback;
    return negative ? -n : n;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    std::string line = std::string(key) + "=" + std::string(value);
    long s = find_section(section);
    if (s < 0) {
        if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(line);
        return;
    }
    long k = find_key(s, key);
    if (k >= 0) {
        lines_[static_cast<size_t>(k)] = line;
        return;
    }
    // After the section's last key line, ahead of the blank lines that part it from the next.
    size_t at = static_cast<size_t>(s) + 1;
    for (size_t i = at; i < lines_.size() && !section_name(lines_[i]); ++i)
        if (!trim(lines_[i]).empty()) at = i + 1;
    lines_.insert(lines_.begin() + static_cast<long>(at), line);
}

std::string IniDocument::text() const {
    std::string out;
    for (const std::string& l : lines_) {
        out += l;
        out += '\n';
    }
    return out;
}

namespace {

// How long a save waits for another writer's save of the same file: far longer than any save
// takes, short enough that a writer stopped while it holds the lock costs a failed save, never a
// window that hangs.
constexpr auto kLockWait = std::chrono::seconds(10);

// The name a locked save resolves: the file the user's link at path leads to, or path itself.
bool replace_target(const std::string& path, std::string* target, std::string* why) {
    if (platform::file_replace_target(path, target)) return true;
    const int cause = errno;
    if (cause != ENOENT) return failed_with(why, cannot_read(path, cause));
    char to[4096];
    const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
    return failed_with(why, path + " is a link to " + (n > 0 ? std::string(to, static_cast<size_t>(n)) : std::string("?")) +
                                ": " + platform::error_cause(cause));
}

// A folder that refuses what a save must change in it: a new file (the lock, a temporary file)
// or its list of names on the disk.
std::string folder_refuses(const std::string& folder, int cause) {
    return "the folder " + folder + " cannot be written: " + platform::error_cause(cause);
}

// Why the new file name (the lock, a temporary file) could not be made beside a settings file.
// Neither is a file the user knows: where the folder refused it (its mode, a read-only or full
// disk) the folder is named.
std::string cannot_make(const std::string& name, int cause) {
    switch (cause) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSPC:
    case EDQUOT: return folder_refuses(platform::parent_of(name), cause);
    default: return name + ": " + platform::error_cause(cause);
    }
}

// The lock every writer of the file at target holds over its read, change and write: an flock
// on "<target>.lock". Not on the file itself: each save puts a new file in its place, and a
// writer that waited on the old one would then hold a lock no later writer takes. An flock, not
// a record lock: it belongs to the open, so two writers in one process exclude each other too,
// and it ends with the process that dies holding it. The lock file holds nothing and is never
// removed: a writer could still hold the removed file while another made the name anew.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }

    bool take(const std::string& target, std::string* why) {
        const std::string name = target + ".lock";
        // Only a regular file: no link is followed, no pipe or device is opened.
        fd_ = platform::file_create_regular(name, false, 0666);
        if (fd_ < 0) {
            const int cause = errno;
            struct stat st;
            // The user never made the lock: where it is missing, what refused it is the folder.
            if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return failed_with(why, cannot_make(name, cause));
            return failed_with(why, name + ": " + platform::error_cause(cause));
        }
        // Polled, as a blocking flock has no bound. The wait counts the time this process ran
        // (a stop of it is no time the other program held the lock against it), and the lock is
        // tried once more after the look that found the wait used up.
        RunningTime waited;
        waited.start();
        auto pause = std::chrono::microseconds(50);
        for (;;) {
            const bool used_up = waited.look_ms() >= static_cast<uint64_t>(kLockWait.count()) * 1000;
            if (platform::file_lock(fd_, false)) break;
            if (errno != EWOULDBLOCK) return failed_with(why, name + ": " + platform::error_cause(errno));
            if (used_up)
                return failed_with(why, name + ": another program has held the lock for " +
                                            std::to_string(kLockWait.count()) + " s (stopped while saving?)");
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(1000));
        }
        return true;
    }

private:
    int fd_ = -1;
};

// "<name>.tmp-" and kTempDigits hexadecimal digits: the temporary file of one save.
constexpr size_t kTempDigits = 12;

std::string temp_prefix(const std::string& target) { return target + ".tmp-"; }

bool is_temp_of(const std::string& entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + kTempDigits || entry.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(entry[i])) || std::isupper(static_cast<unsigned char>(entry[i])))
            return false;
    return true;
}

// Temporary files of target that a writer left when it was killed. Called under the lock, when
// no live writer has one.
void remove_stale_temporaries(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = platform::parent_of(target);
    const std::string prefix = temp_prefix(slash == std::string::npos ? target : target.substr(slash + 1));
    std::vector<std::string> names;
    if (!platform::dir_list(folder, &names, nullptr)) return;
    for (const std::string& n : names)
        if (is_temp_of(n, prefix)) platform::delete_file(folder + "/" + n, nullptr);  // a link goes itself
}

// A fresh temporary file beside target, made by this save alone; -1 with errno set.
int make_temporary(const std::string& target, std::string* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = 0;
        if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
            bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u ^
                   static_cast<uint64_t>(::getpid()) << 32;
        char digits[kTempDigits + 1];
        std::snprintf(digits, sizeof digits, "%012llx",
                      static_cast<unsigned long long>(bits & ((uint64_t{1} << (4 * kTempDigits)) - 1)));
        *name = temp_prefix(target) + digits;
        const int fd = platform::file_create_regular(*name, true, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool IniDocument::save(const std::string& path, std::string* why) const {
    if (!unreadable_.empty()) return failed_with(why, unreadable_);
    return locked(path, why, [this](const std::string& target, std::string* cause) { return save_to(target, cause); });
}

bool IniDocument::update(const std::string& path, const IniChange& change, std::string* why) {
    return locked(path, why, [&](const std::string& target, std::string* cause) {
        // The file as it stands now, with whatever another writer saved before the lock was ours.
        IniDocument ini;
        if (!ini.load(path) && !ini.load_error().empty()) return failed_with(cause, ini.load_error());
        return change(ini, cause) && ini.save_to(target, cause);
    });
}

bool IniDocument::locked(const std::string& path, std::string* why,
                         const std::function<bool(const std::string& target, std::string* why)>& body) {
    // A link at the name is the user's (a dotfiles folder, settings on another disk): it stays,
    // and the file it leads to gets the text, through a temporary file in that file's folder.
    // Its lock lies beside that file, so every writer of it takes the same lock by any name.
    std::string target;
    if (!replace_target(path, &target, why)) return false;
    FileLock lock;
    if (!lock.take(target, why)) return false;
    remove_stale_temporaries(target);
    return body(target, why);
}

bool IniDocument::save_to(const std::string& path, std::string* why) const {
    const auto failed = [why](std::string what) { return failed_with(why, std::move(what)); };
    const auto failed_errno = [&failed](const std::string& name) {
        return failed(name + ": " + platform::error_cause(errno));
    };

    // The file being replaced: it must be one the user lets us write, and it keeps its mode.
    struct stat old;
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    if (replacing) {
        if (S_ISFIFO(old.st_mode) || S_ISCHR(old.st_mode) || S_ISBLK(old.st_mode) || S_ISSOCK(old.st_mode))
            return failed(path + " is not a file (a pipe or a device)");
        // Root passes every access test, so the mode itself decides: a file without its owner's
        // write permission is one the user keeps as it is.
        if (S_ISREG(old.st_mode) && (old.st_mode & S_IWUSR) == 0) return failed(path + " is read-only");
        if (S_ISREG(old.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return failed_errno(path);
    }

    // A name of this save's own: whatever else lies beside the file (another writer's temporary
    // file, a link or a pipe someone left) is neither followed, written into nor removed.
    std::string tmp;
    const int fd = make_temporary(path, &tmp);
    if (fd < 0) return failed(cannot_make(tmp, errno));
    const std::string all = text();
    // The first failure's cause is kept: a full disk shows at the write, or only at the flush.
    int cause = 0;
    const auto step = [&cause](bool ok) {
        if (!ok && cause == 0) cause = errno ? errno : EIO;
    };
    for (size_t done = 0; done < all.size() && cause == 0;) {
        errno = 0;
        const ssize_t n = ::write(fd, all.data() + done, all.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            step(false);
    }
    if (replacing && S_ISREG(old.st_mode)) step(::fchmod(fd, old.st_mode & 07777) == 0);
    step(::fsync(fd) == 0);
    step(::close(fd) == 0);
    if (cause == 0) {
        if (std::rename(tmp.c_str(), path.c_str()) == 0) {
            // The new name lasts only once the folder's list of names is on the disk: until then a
            // power cut can bring the old file back after the save said it was done.
            errno = 0;
            if (platform::folder_sync(platform::parent_of(path), nullptr)) return true;
            return failed(folder_refuses(platform::parent_of(path), errno ? errno : EIO));
        }
        cause = errno;
    }
    ::unlink(tmp.c_str());
    errno = cause;
    return failed_errno(path);
}

std::string settings_dir(std::string* why) {
    const std::string base = usable_app_data_dir(why);
    return base.empty() ? std::string() : base + "/TalveroCup";
}
