#pragma once
// Files and folders over POSIX, shaped by what the console's file exports expect of the host:
// opens with the five create dispositions, reads and writes at an offset or at the file
// position, sizes, times and attributes, sorted directory listings, renames, deletes, and
// files that are only ever grown.
//
// Errors are reported as the console host's error numbers (2 file not found, 3 path not
// found, 5 access denied, 80 file exists ...): the kernel's log lines print them and its
// status mapping is written in them. A missing name is told apart from a missing folder by
// whether its parent exists.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

enum FileError : uint32_t {
    kFileErrNone = 0,
    kFileErrNotFound = 2,
    kFileErrPathNotFound = 3,
    kFileErrTooManyOpen = 4,
    kFileErrAccessDenied = 5,
    kFileErrInvalidHandle = 6,
    kFileErrGeneric = 31,
    kFileErrSharing = 32,
    kFileErrNotSupported = 50,
    kFileErrExists = 80,
    kFileErrDiskFull = 112,
    kFileErrDirNotEmpty = 145,
    kFileErrNameTooLong = 206,
};

// The error number of errno e for an operation on path (ENOENT: 2 when the parent folder
// exists, else 3).
uint32_t file_error_from_errno(int e, const std::string& path);

// A host path whose operations stay below a root folder. root is taken as it is (it may itself
// be a link the user made); rel is resolved beneath it, so a symbolic link in rel may lead
// elsewhere inside root but never out of it, however the link is written. The files behind
// the title's drives are reached only this way: the folders they live in are the user's and
// may hold links, pipes and devices that nobody meant for the title.
struct RootedPath {
    std::string root;
    std::string rel;  // '/'-separated below root, no "." or ".." components; empty: root itself

    std::string full() const;                           // root/rel, for logs and comparisons
    RootedPath child(const std::string& name) const;    // rel/name
    RootedPath parent() const;                          // rel's folder (root for a top-level name)
    std::string name() const;                           // rel's last component
};

enum class Disposition { create_new, create_always, open_existing, open_always, truncate_existing };

// Opens a regular file for reading and/or writing; -1 with *error on failure. A new file gets
// mode 0444 when read_only is set, else 0666 (less the umask). Whatever stands in the file's
// place, the open never blocks: a folder, pipe, socket or device is refused (access denied)
// without waiting for a writer and without a read that never ends, and a truncating
// disposition cuts only a regular file. A name that is a link to nothing is never followed to
// create its target (access denied). The rooted form also refuses a link that leads out of
// its root (access denied).
int file_open(const std::string& path, bool read, bool write, Disposition disposition, bool read_only,
              uint32_t* error);
int file_open(const RootedPath& path, bool read, bool write, Disposition disposition, bool read_only,
              uint32_t* error);
// Opens an existing folder (for listing and information).
int dir_open(const std::string& path, uint32_t* error);
int dir_open(const RootedPath& path, uint32_t* error);
void file_close(int fd);

// Times are 100-ns units since 1601 (the console's file times).
struct FileInfo {
    bool is_dir = false;
    bool is_regular = false;  // neither a folder nor a pipe, socket or device
    uint64_t size = 0;
    uint64_t creation = 0, last_access = 0, last_write = 0, change = 0;
    uint32_t attributes = 0;  // 0x01 read-only, 0x10 directory, 0x80 normal
    uint64_t device = 0, inode = 0;  // which file it is
};
bool file_info_fd(int fd, FileInfo* out, uint32_t* error);
// Of what the path names (a link's target); never opens the file itself, so a pipe answers
// at once.
bool file_info_path(const std::string& path, FileInfo* out, uint32_t* error);
bool file_info_path(const RootedPath& path, FileInfo* out, uint32_t* error);

// How file_read stores what it reads: fill(buffer, n, user) reads into buffer. Direct by
// default; the host's fault layer installs its bounce routine when it first protects guest
// memory, so reads into watched pages go through its store emulation. This library itself
// knows nothing of the host runtime (the console tools link it alone).
using FileFillFn = ssize_t (*)(void* buffer, size_t n, void* user);
using FileReadIntoFn = ssize_t (*)(void* dst, size_t n, FileFillFn fill, void* user);
void set_file_read_into(FileReadIntoFn fn);

// Reads up to n bytes into dst (guest memory is fine once the fault layer installed its
// bounce routine). offset < 0 reads at the file position; otherwise at the
// offset, and the position moves past the bytes read, as on the console. *done is the count
// read (0 at the end of the file).
bool file_read(int fd, void* dst, uint32_t n, int64_t offset, uint32_t* done, uint32_t* error);
bool file_write(int fd, const void* src, uint32_t n, int64_t offset, uint32_t* done, uint32_t* error);

bool file_position(int fd, int64_t* position);
bool file_seek(int fd, int64_t position);
bool file_set_size(int fd, uint64_t size, uint32_t* error);
// Last access and last write times (0 leaves a time unchanged); the host keeps no settable
// creation time.
bool file_set_times(int fd, uint64_t last_access, uint64_t last_write, uint32_t* error);
bool file_flush(int fd, uint32_t* error);
// Writes a folder's list of names through to the disk. A name made, changed or removed in a
// folder (a create, a mkdir, a rename, a removal) survives a power cut only once its folder is
// synced: a file's own fsync writes its bytes, not its name. A writer syncs the folder after such
// a change and before it tells anyone it is done.
bool folder_sync(const std::string& path, uint32_t* error);
bool folder_sync(const RootedPath& path, uint32_t* error);
// The folder path lies in, the folder a writer syncs after a change of its name: what comes
// before the last '/' ("." for a bare name, "/" for a name in the root folder).
std::string parent_of(const std::string& path);

bool path_exists(const std::string& path);
bool path_exists(const RootedPath& path);
bool path_is_dir(const std::string& path);
bool path_is_dir(const RootedPath& path);
bool path_is_file(const std::string& path);
// Opens path for reading only when it is a regular file: a pipe, device or folder in its place
// is refused at once (errno EISDIR for a folder, ENXIO for the others) instead of blocking the
// open or giving a read that never ends. What the path leads to is looked at before anything is
// opened, so no device is ever opened and no pipe's writer ever meets a reader. The descriptor,
// or -1 with errno set.
int file_open_regular(const std::string& path);
// file_open_regular opens the file it looked at through /proc; where /proc is missing it opens
// the name again and checks it is still that file. Tests force the second way to check it.
void reopen_by_name_for_tests(bool on);
// file_open_regular as a stdio stream for reading; nullptr with errno set.
std::FILE* file_fopen_regular(const std::string& path);
// Whether path is a regular file this process may read (opened and closed again, never waiting).
bool file_readable_regular(const std::string& path);
// Reads at most limit bytes of the regular file at path into *out (what it held is replaced);
// false with errno set when the file is refused or a read fails.
bool file_read_regular(const std::string& path, std::string* out, size_t limit);
// Reads the whole regular file at path into *out when it holds at most limit bytes. A larger one
// is refused (errno EFBIG, *size its size when given) after a look at its size, or after
// limit + 1 bytes when it grows while it is read, so it never costs more than the limit;
// otherwise as file_read_regular.
bool file_read_regular_whole(const std::string& path, std::string* out, size_t limit, uint64_t* size = nullptr);

// Opens path for writing as a regular file: made with mode (less the umask) when missing,
// else emptied. The write never goes anywhere but into a regular file at that very name: a
// symbolic link there is not followed (errno ELOOP; EEXIST with exclusive), a pipe is never
// waited on and, like a device, never written to (ENXIO), a folder fails (EISDIR). With
// exclusive, any existing name fails with EEXIST. The descriptor, or -1 with errno set.
int file_create_regular(const std::string& path, bool exclusive, mode_t mode = 0666);
// file_create_regular (not exclusive) as a stdio stream for writing; nullptr with errno set.
std::FILE* file_fopen_write_regular(const std::string& path);
// The name that a file of the user's at path is replaced under: path itself when no symbolic
// link stands there, else the file that its chain of links leads to (every link resolved, the
// chain bounded by the system's limit on links). A link the user made (a dotfiles folder,
// settings on another disk) thus keeps leading to the file that gets the new text. False with
// errno set when the chain leads nowhere (ENOENT) or round in circles (ELOOP); nothing is ever
// created through a link to nothing.
bool file_replace_target(const std::string& path, std::string* target);
// Whether a file moved to path would replace nothing but a regular file: false when a link,
// a pipe, a device or a folder stands there (it is left as it is), true when nothing does.
bool file_name_replaceable(const std::string& path);

// One level; an existing folder counts as success. make_dirs creates every missing parent.
bool make_dir(const std::string& path, uint32_t* error);
bool make_dir(const RootedPath& path, uint32_t* error);
bool make_dirs(const std::string& path);
// A link is removed itself, never what it names.
bool delete_file(const std::string& path, uint32_t* error);
bool delete_file(const RootedPath& path, uint32_t* error);
bool remove_dir(const std::string& path, uint32_t* error);
bool remove_dir(const RootedPath& path, uint32_t* error);
bool dir_is_empty(const std::string& path);
bool dir_is_empty(const RootedPath& path);
// Moves from to to; an existing target is replaced only with replace (else error 80). A link
// is moved itself.
bool rename_path(const std::string& from, const std::string& to, bool replace, uint32_t* error);
bool rename_path(const RootedPath& from, const RootedPath& to, bool replace, uint32_t* error);

// A file that is written whole before anything may see it (a copy that replaces a file, say)
// and that no other process may take for one that was left behind while its maker works on it.
// file_create_unnamed makes a regular file without a name in folder (mode 0666 less the umask),
// open for reading and writing; -1 with *error, which is 50 (not supported) where the file
// system cannot make one. file_link_unnamed gives it its name at path (in a folder below the same
// root): an existing name is never replaced (error 80); any other failure leaves it unnamed, and
// the caller names a file as it creates it instead.
int file_create_unnamed(const RootedPath& folder, uint32_t* error);
bool file_link_unnamed(int fd, const RootedPath& path, uint32_t* error);
// An exclusive lock (flock) on the open file of fd, held by every descriptor of that open (also
// across a fork) until the last of them closes, and refused to any other open of the file, in
// this process or another. With wait false, false at once when another open holds it.
bool file_lock(int fd, bool wait);
// Whether anything stands at path's name, a link to nothing included (*taken); false with *error
// when path's folder cannot be reached.
bool file_name_taken(const RootedPath& path, bool* taken, uint32_t* error);
// Tests: file_create_unnamed answers "not supported", as on a file system without unnamed files.
void unnamed_files_off_for_tests(bool off);
// The open file becomes read-only (mode 0444).
bool file_make_read_only(int fd, uint32_t* error);

// The names of a folder (without "." and ".."), sorted by their upper-case form as the
// console's file system returns them.
bool dir_list(const std::string& path, std::vector<std::string>* names, uint32_t* error);
bool dir_list(const RootedPath& path, std::vector<std::string>* names, uint32_t* error);
// dir_list's order: whether a comes before b.
bool dir_name_before(const std::string& a, const std::string& b);

bool disk_space(const std::string& path, uint64_t* total, uint64_t* available);

// Creates the file when missing and extends it (sparse) when shorter than size; a longer file
// is left as it is. Files the user keeps are never cut. When the growth or the write fails
// once the file is open, errno holds the system's cause (EFBIG past the file-size limit).
bool file_grow_to(const RootedPath& path, uint64_t size, uint32_t* error);
// Writes n bytes at offset, creating the file when missing; nothing else of the file changes.
bool file_write_at_path(const RootedPath& path, uint64_t offset, const void* data, size_t n, uint32_t* error);

// The existing spelling of rel below base: each component is taken as it is when it exists,
// else the first entry of its folder that matches it ignoring ASCII case; components that
// match nothing (new names) keep their own spelling. base is not touched. rel uses '/'.
std::string resolve_case(const std::string& base, const std::string& rel);
// The same below a root: nothing is looked up through a link that leads out of it.
RootedPath resolve_case(const RootedPath& base, const std::string& rel);

// Rooted paths are resolved by the kernel's openat2 (links inside the root work); where that
// call is missing, component by component without following any link. Tests force the second
// way to check it.
void resolve_by_components_for_tests(bool on);

// Whether two names are one but for the case of ASCII letters, as resolve_case, name_matches_mask
// and dir_list's order take them (the console's file system): in every locale alike, where the C
// library's strcasecmp and tolower follow the locale a process adopts (in Turkish, 'I' is not the
// capital of 'i').
bool same_name_ignoring_case(const std::string& a, const std::string& b);

// Wildcard match of a folder entry against a search mask: '*' any run, '?' one character,
// ASCII case ignored; "*.*" also matches names without a dot.
bool name_matches_mask(const std::string& name, const std::string& mask);

// The absolute form of path (relative to the working folder); path itself when the working
// folder cannot be read.
std::string absolute_path(const std::string& path);

// Opens path for writing, keeping what it holds, as a regular file (made with mode, less the
// umask, when missing): a symbolic link there is not followed (errno ELOOP), a pipe is never
// waited on and, like a device, never written to (ENXIO), a folder fails (EISDIR). For files
// that are extended in place. The descriptor, or -1 with errno set.
int file_open_regular_for_update(const std::string& path, mode_t mode = 0666);

}  // namespace platform
