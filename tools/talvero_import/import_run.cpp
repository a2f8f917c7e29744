#include "tools/talvero_import/import_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "host/platform/files.h"
#include "host/platform/process_limits.h"
#include "tools/common/lines.h"
#include "tools/talvero_import/copy.h"
#include "tools/talvero_import/disc_image.h"
#include "tools/talvero_import/leftovers.h"

namespace talvero_import {
namespace {

constexpr const char kNotSupported[] = "This is not the supported version of Talvero Cup (default.xbe differs).";
constexpr const char kCannotWrite[] = "Could not write to the install folder.";
constexpr const char kDamaged[] = "The disc image is damaged or incomplete.";
constexpr const char kXbeUnreadable[] = "default.xbe could not be read.";
constexpr const char kFileUnreadable[] = "A game file could not be read.";

// An open that found no regular file at the name (nothing there, a pipe or a device): the game
// file counts as missing.
bool counts_as_missing(int e) { return e == ENOENT || e == ENOTDIR || e == EISDIR || e == ENXIO || e == ELOOP; }

// The folder's default.xbe, matched ignoring case as on the disc's own file system; empty when
// it holds none.
std::string xbe_in(const std::string& folder) {
    const std::string path = platform::resolve_case(folder, "default.xbe");
    return platform::path_is_file(path) ? path : std::string();
}

// The folder of a folder source that holds default.xbe: the source itself, or the first of
// its immediate subfolders (names beginning with "." are not searched). Empty for none.
std::string find_game_root(const std::string& source) {
    if (!xbe_in(source).empty()) return source;
    std::vector<std::string> names;
    if (!platform::dir_list(source, &names, nullptr)) return {};
    for (const std::string& name : names) {
        if (name[0] == '.') continue;
        const std::string sub = source + "/" + name;
        if (platform::path_is_dir(sub) && !xbe_in(sub).empty()) return sub;
    }
    return {};
}

// The folder source's default.xbe, checked before anything is written. Only a regular file is
// read: a pipe in its place would wait for a writer, a device would never end; either is no
// title image.
int check_folder_xbe(ImportState& s, const std::string& path) {
    const int fd = platform::file_open_regular(path);
    if (fd < 0 && (errno == ENXIO || errno == EISDIR)) return fail(s, 4, kNotSupported);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int e = errno;
        if (fd >= 0) ::close(fd);
        return fail_naming(s, 4, kXbeUnreadable, path, e);
    }
    // A title image of another size is another one: it is not read at all, however large.
    const XbeCheck check = static_cast<uint64_t>(st.st_size) != s.manifest->rows[s.xbe_row()].size
                               ? XbeCheck::differs
                               : check_default_xbe(s, fd, 0, static_cast<uint64_t>(st.st_size));
    ::close(fd);
    if (check == XbeCheck::supported) return 0;
    if (check == XbeCheck::unreadable) return fail_naming(s, 4, kXbeUnreadable, path, s.failure.error);
    return fail(s, 4, kNotSupported);
}

int import_folder(ImportState& s, const std::string& source) {
    const std::string root = find_game_root(source);
    if (root.empty()) return fail(s, 4, "default.xbe was not found in that folder.");
    if (const int code = check_folder_xbe(s, xbe_in(root))) return code;

    for (size_t row = 0; row < s.manifest->count; ++row) {
        const ManifestEntry& entry = s.manifest->rows[row];
        const std::string path = platform::resolve_case(root, entry.name);
        // A game file that is no regular file (a pipe, a device) counts as missing; one that is
        // there but cannot be opened or read is named with the cause.
        const int fd = platform::file_open_regular(path);
        if (fd < 0 && counts_as_missing(errno)) continue;
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int e = errno;
            if (fd >= 0) ::close(fd);
            return fail_naming(s, 5, kFileUnreadable, path, e);
        }
        if (static_cast<uint64_t>(st.st_size) == entry.size) {
            const CopyResult r = copy_game_file(s, entry.name, fd, 0, entry.size, true);
            ::close(fd);
            if (r == CopyResult::write_failed) return fail_writing(s);
            // A file that ended before it was read whole (it shrank meanwhile) counts as missing.
            if (r == CopyResult::read_failed && s.failure.error != 0)
                return fail_naming(s, 5, kFileUnreadable, path, s.failure.error);
            if (r == CopyResult::ok) {
                ++s.copied_files;
                s.found_flags[row] = 1;
            }
            continue;
        }
        ::close(fd);
    }
    return 0;
}

void start_pass(ImportState& s, bool xbe_only) {
    s.walk_error = kWalkNone;
    s.xbe_only_pass = xbe_only;
    s.xbe_check = XbeCheck::differs;
    s.walked.clear();
    s.failure = {};
    s.directory_bytes_held = s.directory_bytes_peak = s.directory_bytes_read = 0;
    std::fill(s.found_flags.begin(), s.found_flags.end(), 0);
}

int import_image(ImportState& s, const std::string& source) {
    uint32_t root_sector = 0, root_size = 0;
    if (const int code = open_disc_image(s, source, &root_sector, &root_size)) return code;

    // First pass: default.xbe alone, proven before anything is written. A walk that stops
    // before it was proven (a directory it cannot read, a default.xbe it cannot read whole or
    // of another size) leaves no checked title image; damage after it is met again, and
    // reported as damage, by the second pass.
    start_pass(s, true);
    walk_image_directory(s, root_sector, root_size, 0, "");
    if (s.walk_error == kWalkCopyFailed) return fail_writing(s);
    const bool xbe_found = s.found_flags[static_cast<size_t>(s.xbe_row())] != 0;
    // An image without any default.xbe is not another version of the game: it lacks the file.
    if (s.walk_error == kWalkNone && !xbe_found) return fail(s, 4, "default.xbe was not found in that disc image.");
    // A read that failed (rather than an image that ends early) is named with its cause.
    if (s.walk_error != kWalkNone && s.failure.error != 0) return fail_naming(s, 4, kXbeUnreadable, source, s.failure.error);
    if (!xbe_found || s.xbe_check != XbeCheck::supported) return fail(s, 4, kNotSupported);

    start_pass(s, false);
    walk_image_directory(s, root_sector, root_size, 0, "");
    if (s.walk_error == kWalkCopyFailed) return fail_writing(s);
    if (s.walk_error != kWalkNone && s.failure.error != 0) return fail_naming(s, 5, kDamaged, source, s.failure.error);
    if (s.walk_error != kWalkNone) return fail(s, 5, kDamaged);
    return 0;
}

// What the run wrote reaches the disk before it says OK: the copies it did not sync as it made
// them, then each folder a copy was renamed into and the folder that holds each folder the run
// made. A run that left its copies' syncs to the end (a prepared install) prints its progress
// line again after each of them, so that the installer sees it go on while the medium catches
// up; the pacing of the copies left at most its bound of bytes for all of them together. False
// with s.failure on a failed sync.
bool sync_what_was_written(ImportState& s) {
    const auto tell = [&] {
        if (!s.sync_each_copy) print_progress(s);
    };
    for (const StagedCopy& copy : s.staged) {
        if (copy.synced) continue;
        const int fd = platform::file_open_regular(copy.path);
        const bool synced = fd >= 0 && platform::file_flush(fd, nullptr);
        const int e = errno;
        if (fd >= 0) ::close(fd);
        if (!synced) {
            s.failure = {copy.path, e};
            return false;
        }
        tell();
    }
    std::set<std::string> folders = s.renamed_into;
    for (const std::string& made : s.created_dirs) folders.insert(platform::parent_of(made));
    return sync_folders(folders, &s.failure, tell);
}

int report(ImportState& s) {
    int missing = 0;
    for (size_t row = 0; row < s.manifest->count; ++row) {
        if (s.found_flags[row]) continue;
        if (++missing <= 5) tools::write_line(s.out_fd, "MISSING %s", s.manifest->rows[row].name);
    }
    if (missing != 0) {
        char message[96];
        std::snprintf(message, sizeof message, "%d game files are missing or the wrong size (bad or incomplete dump).",
                      missing);
        return fail(s, 5, message);
    }
    if (!sync_what_was_written(s)) return fail_writing(s);
    tools::write_line(s.out_fd, "OK %u files", s.copied_files);
    return 0;
}

// A destination that is empty (its game files would land in the root folder) or whose game-file
// paths would pass the installer's 259 characters is refused before anything is made in it. 0,
// or 6 after the ERROR line.
int refuse_unusable_destination(ImportState& s) {
    if (s.install_root.empty()) return fail(s, 6, std::string(kCannotWrite) + " The path is empty.");
    size_t longest = 0;
    for (size_t row = 0; row < s.manifest->count; ++row)
        longest = std::max(longest, tools::utf8_length(s.manifest->rows[row].name));
    const size_t chars = tools::utf8_length(s.install_root);
    if (chars + 1 + longest <= kMaxPathChars) return 0;
    return fail(s, 6, std::string(kCannotWrite) + " " + tools::printable(s.install_root, kMaxPrintedPath) +
                          ": the path has " + std::to_string(chars) +
                          " characters, the game's files fit below a folder of at most " +
                          std::to_string(kMaxPathChars - 1 - std::min(longest, kMaxPathChars - 1)) + ".");
}

}  // namespace

std::string trim_separators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

ImportState::~ImportState() { close_disc_image(*this); }

int fail(ImportState& s, int code, const std::string& message) {
    tools::write_line(s.out_fd, "ERROR %s", message.c_str());
    return code;
}

int fail_naming(ImportState& s, int code, const char* sentence, const std::string& path, int error) {
    const std::string cause = error == 0 ? "it ended before all of it was read" : platform::error_cause(error);
    return fail(s, platform::error_is_limit(error) ? 6 : code,
                std::string(sentence) + " " + tools::printable(path, kMaxPrintedPath) + ": " + cause + ".");
}

int fail_writing(ImportState& s) {
    if (s.failure.path.empty()) return fail(s, 6, kCannotWrite);
    return fail_naming(s, 6, kCannotWrite, s.failure.path, s.failure.error);
}

int fail_out_of_resources(int out_fd, const std::exception& e) {
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    const std::string words = system ? "The import could not go on: " +
                                           platform::thread_error_cause(system->code().value()) + "."
                                     : "The import ran out of memory: " + platform::error_cause(ENOMEM) + ".";
    tools::write_line(out_fd, "ERROR %s", words.c_str());
    return 6;
}

int refuse_missing_source(ImportState& s, const std::string& source) {
    struct stat st;
    if (::stat(source.c_str(), &st) == 0) return 0;
    return fail(s, 2, "The disc image or folder was not found.");
}

int refuse_unverifiable(ImportState& s) {
    const Manifest& m = *s.manifest;
    size_t unknown = 0;
    for (size_t row = 0; row < m.count; ++row) unknown += m.rows[row].size == kSizeUnknown;
    if (m.xbe_digest && unknown == 0) return 0;
    return fail(s, 4, "This build cannot verify the game files, so it cannot import them; nothing was copied.");
}

int import_game_files(ImportState& s, const std::string& source, const std::string& destination) {
    s.copied_bytes = 0;
    s.copied_files = 0;
    s.image_base = 0;
    s.created_files.clear();
    s.created_dirs.clear();
    s.renamed_into.clear();
    s.staged.clear();
    s.write_back.tails.clear();
    s.write_back.tail_bytes = 0;
    start_pass(s, false);
    close_disc_image(s);
    s.install_root = trim_separators(destination);
    // A missing source is named as such, also by a build that could not verify a present one.
    if (const int code = refuse_missing_source(s, source)) return code;
    if (const int code = refuse_unverifiable(s)) return code;

    struct stat st;
    if (::stat(source.c_str(), &st) != 0) return fail(s, 2, "The disc image or folder was not found.");
    if (const int code = refuse_unusable_destination(s)) return code;
    remove_stale_temporaries(s);
    int code = S_ISDIR(st.st_mode) ? import_folder(s, source) : import_image(s, source);
    if (code == 0) code = report(s);
    close_disc_image(s);
    if (code != 0) remove_what_was_copied(s);
    s.created_files.clear();
    s.created_dirs.clear();
    s.renamed_into.clear();
    s.staged.clear();
    s.write_back.tails.clear();
    s.write_back.tail_bytes = 0;
    return code;
}

}  // namespace talvero_import
