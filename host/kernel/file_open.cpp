#include "host/kernel/file_open.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/kernel/file_io.h"
#include "host/kernel/kernel_config.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/missing_files.h"
#include "host/platform/files.h"
#include "host/platform/log.h"

FileHooks g_file_hooks;

namespace {

std::atomic<uint32_t> g_last_open_error{0};

// ASCII letters alone have a case, in every locale (the console's file system matches so).
bool equal_ignoring_case(const char* a, const char* b) { return platform::same_name_ignoring_case(a, b); }

bool names_raw_disc(const char* name) {
    // "\\??\\Device\\CdRom0" is the same device as "\\Device\\CdRom0".
    if (std::strlen(name) >= 4 && equal_ignoring_case(std::string(name, 4).c_str(), "\\??\\")) name += 3;
    return equal_ignoring_case(name, "\\Device\\CdRom0");
}

bool access_reads(uint32_t access) { return (access & 0x90000001u) != 0 || (access & kWriteAccessBits) == 0; }
bool access_writes(uint32_t access) { return (access & (kWriteAccessBits | 0x4u)) != 0; }

// A directory request that names a partition image (the title opens a partition device as a
// folder) opens the folder holding the image. Any other file is not a folder.
bool directory_of_device_image(platform::RootedPath& path) {
    const std::string& name = path.rel;
    const bool image = path.root == save_root() && name.size() == 14 && name.compare(0, 9, "Partition") == 0 &&
                       name.compare(10, 4, ".img") == 0;
    if (!image) return false;
    path.rel.clear();
    kernel_log(kLogInfo, "FILE", "NtCreateFile: directory open of a device image, using its containing directory instead");
    return true;
}

NTSTATUS open_failed(HostIoStatus* io, uint32_t error, const platform::RootedPath& path) {
    g_last_open_error.store(error);
    kernel_log(kLogWarn, "FILE", "NtCreateFile FAILED: %s (err=%u)", path.full().c_str(), error);
    const NTSTATUS st = status_from_file_error(error);
    io->status = st;
    io->information = 0;
    return st;
}

FileObjectPtr new_file_object(int fd, bool directory, uint32_t access, const platform::RootedPath& path) {
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    f->directory = directory;
    f->access = access;
    f->path = path;
    return f;
}

const char* error_suffix(uint32_t e) {
    switch (e) {
    case platform::kFileErrSharing: return " ERROR_SHARING_VIOLATION";
    case platform::kFileErrNotFound: return " ERROR_FILE_NOT_FOUND";
    case platform::kFileErrPathNotFound: return " ERROR_PATH_NOT_FOUND";
    default: return "";
    }
}

bool ends_with_ignoring_case(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && equal_ignoring_case(s.c_str() + s.size() - n, tail);
}

void maybe_start_movie() {
    if (!kernel_config().fmv_host || !g_file_hooks.movie_start) return;
    const std::string path = last_host_path();
    if (path.size() < 5 || !(ends_with_ignoring_case(path, ".wmv") || ends_with_ignoring_case(path, ".avi"))) return;
    if (g_kernel_hooks.movie_is_playing && g_kernel_hooks.movie_is_playing()) return;
    g_file_hooks.movie_start(path.c_str());
}

}  // namespace

HostObjectAttributes object_attributes_to_host(GuestVa oa) {
    HostObjectAttributes out;
    if (!oa || !guest_range_valid(oa, 12)) return out;
    const uint32_t root = load32(oa);
    const GuestVa name = load32(oa + 4);
    if (root != 0 && root != kDosDevicesRootHandle) {
        out.root_given = true;
        out.root = file_object_for(root);
    }
    if (!name || !guest_range_valid(name, 8)) return out;
    const uint16_t length = load16(name);
    const uint16_t maximum = load16(name + 2);
    const GuestVa buffer = load32(name + 4);
    if (!buffer || maximum < length || (length && !guest_range_valid(buffer, length))) return out;
    char* text = cpu.object_name;
    guest_read(buffer, text, length);
    text[length] = 0;
    out.name = text;
    out.length = static_cast<uint16_t>(std::strlen(text));
    out.maximum = static_cast<uint16_t>(out.length + 1);
    // Text after a NUL would be silently dropped, so "save\0..\x" would open "save". NULs
    // that only pad the end of the count still end the name.
    for (uint16_t i = out.length; i < length; ++i)
        if (text[i]) out.embedded_nul = true;
    return out;
}

PathResult host_path_from_attributes(const HostObjectAttributes& attrs, platform::RootedPath* out) {
    if (!attrs.name) return PathResult::bad_argument;
    if (attrs.embedded_nul) return PathResult::bad_name;
    const bool absolute = attrs.name[0] == '\\' || (attrs.name[0] && attrs.name[1] == ':');
    if (attrs.root_given && !absolute) {
        // Relative to a directory handle: only a folder the title opened can be the base, and
        // the name stays below that folder's root.
        if (!attrs.root || !attrs.root->directory) return PathResult::bad_argument;
        return join_host_relative(attrs.root->rooted_path(), attrs.name, attrs.length, out);
    }
    return translate_xbox_path(attrs.name, out);
}

uint32_t access_to_host(uint32_t desired) {
    uint32_t a = desired & (0x80000000u | 0x40000000u | 0x10000000u | 0x1u | 0x2u | 0x4u | 0x80u | 0x100u |
                            0x00100000u | 0x00010000u);
    if (a == 0 || a == 0x00100000u) a |= 0x80000000u;
    return a;
}

uint32_t last_open_error() { return g_last_open_error.load(); }

NTSTATUS nt_create_file_host(FileObjectPtr* out, uint32_t desired_access, const HostObjectAttributes& attrs,
                             HostIoStatus* io, uint32_t file_attributes, uint32_t share_access,
                             uint32_t disposition, uint32_t options) {
    (void)share_access;  // the host has no share modes; concurrent opens always succeed
    if (!out || !io) return kStatusInvalidParameter;
    platform::RootedPath path;
    const PathResult pr = host_path_from_attributes(attrs, &path);
    if (pr != PathResult::ok) {
        kernel_log(kLogError, "FILE", "NtCreateFile: path translation failed");
        io->status = status_from_path_result(pr);
        io->information = 0;
        return io->status;
    }
    const uint32_t access = access_to_host(desired_access);
    // What the path names now; a pipe, socket or device in a file's place is refused by the
    // open itself, which never waits for it.
    platform::FileInfo info;
    bool exists = staged_file_info(path, &info, nullptr);
    bool directory = (options & kFileDirectoryFile) != 0;
    if (directory && exists && !info.is_dir) {
        if (!directory_of_device_image(path)) {
            io->status = kStatusNotADirectory;
            io->information = 0;
            return io->status;
        }
        exists = platform::file_info_path(path, &info, nullptr);
    }
    if (!directory && !(options & kFileNonDirectoryFile) && exists && info.is_dir) directory = true;

    uint32_t err = 0;
    if (directory) {
        // A folder made here is on the disk before the title is told of it: the saves it will
        // hold are lost with it otherwise. One that cannot be made is reported by the open.
        bool made = false;
        if ((disposition == kFileCreate || disposition == kFileOpenIf) && !make_folder_synced(path, &made, &err) &&
            made) {
            platform::remove_dir(path, nullptr);
            return open_failed(io, err, path);
        }
        const int fd = platform::dir_open(path, &err);
        if (fd < 0) return open_failed(io, err, path);
        *out = new_file_object(fd, true, access, path);
    } else {
        const bool reads = access_reads(access), writes = access_writes(access);
        const bool read_only = (file_attributes & 1) != 0;
        const bool overwrite =
            disposition == kFileSupersede || disposition == kFileOverwrite || disposition == kFileOverwriteIf;
        const bool writes_over = overwrite && (access & kWriteAccessBits);
        const bool creates = disposition == kFileCreate || disposition == kFileSupersede || disposition == kFileOverwriteIf;
        // The user's files are rewritten, and made, through a copy that replaces them whole (or
        // appears whole) at the end, and every open of a file being staged works on that copy.
        const bool rewriting = staging_find(path) != nullptr;
        if (rewriting && disposition == kFileCreate) return open_failed(io, platform::kFileErrExists, path);
        const bool stage = rewriting || (((exists && writes_over && !info.is_dir) || (!exists && creates)) &&
                                         staging_applies(path));
        if (stage) {
            const StagedStart start = disposition == kFileCreate      ? StagedStart::new_only
                                      : disposition == kFileOverwrite ? StagedStart::overwrite
                                                                      : StagedStart::overwrite_or_new;
            StagedRewritePtr rewrite;
            const int fd = staging_open(path, reads, writes, start, read_only, &rewrite, &err);
            if (fd < 0) return open_failed(io, err, path);
            *out = new_file_object(fd, false, access, path);
            (*out)->staged = rewrite;
            platform::FileInfo copy;
            if (writes_over && platform::file_info_fd(fd, &copy, nullptr) && copy.size > 0)
                (*out)->pending_truncation.store(true);
        } else if (writes_over && exists && info.is_regular && info.size > 0) {
            // Opened as it is; the first use that must see it empty cuts it (so an end-of-file
            // set first keeps the old bytes).
            const int fd = platform::file_open(path, reads, writes, platform::Disposition::open_existing, read_only, &err);
            if (fd >= 0) {
                *out = new_file_object(fd, false, access, path);
                (*out)->pending_truncation.store(true);
            }
        }
        if (!*out) {
            platform::Disposition d = platform::Disposition::open_existing;
            switch (disposition) {
            case kFileSupersede:
            case kFileOverwriteIf: d = platform::Disposition::create_always; break;
            case kFileCreate: d = platform::Disposition::create_new; break;
            case kFileOpenIf: d = platform::Disposition::open_always; break;
            case kFileOverwrite: d = platform::Disposition::truncate_existing; break;
            default: break;
            }
            const int fd = platform::file_open(path, reads, writes, d, read_only, &err);
            if (fd < 0) return open_failed(io, err, path);
            // A file made here in place is on the disk before the title is told of it, as a
            // folder is; one whose name cannot be synced is taken back (unless another program
            // wrote into it meanwhile).
            if (!exists && d != platform::Disposition::open_existing && !sync_names(path.parent(), &err)) {
                platform::FileInfo made;
                if (platform::file_info_fd(fd, &made, nullptr) && made.size == 0) platform::delete_file(path, nullptr);
                platform::file_close(fd);
                return open_failed(io, err, path);
            }
            *out = new_file_object(fd, false, access, path);
        }
    }
    io->status = kStatusSuccess;
    io->information = disposition == kFileCreate ? kFileCreated : kFileOpened;
    return kStatusSuccess;
}

NTSTATUS open_file_bridge(GuestVa file_handle, uint32_t desired_access, GuestVa object_attributes,
                          GuestVa io_status_block, uint32_t file_attributes, uint32_t share_access,
                          uint32_t disposition, uint32_t options, bool log_success) {
    const HostObjectAttributes attrs = object_attributes_to_host(object_attributes);
    if (!attrs.name) {
        write_io_status(io_status_block, kStatusObjectPathNotFound, 0);
        return kStatusObjectPathNotFound;
    }
    char name[160];
    std::snprintf(name, sizeof name, "%s", attrs.name);

    if (!attrs.embedded_nul && names_raw_disc(attrs.name)) {
        LOG_INFO(kernel, "[FILE] %s -> synthetic DVD device handle", name);
        if (file_handle && guest_range_valid(file_handle, 4)) store32(file_handle, kRawDiscHandle);
        write_io_status(io_status_block, kStatusSuccess, 1);
        return kStatusSuccess;
    }

    FileObjectPtr file;
    HostIoStatus io;
    const NTSTATUS st = nt_create_file_host(&file, desired_access, attrs, &io, file_attributes, share_access,
                                            disposition, options);
    if (st == kStatusSuccess) {
        GuestHandleToken token = handle_table_insert(file, false);
        if (token == 0) {
            // A full table: the title could never close the file, so the open fails (and puts
            // nothing in place).
            file->withdraw_staged();
            io.status = kStatusInsufficientResources;
            io.information = 0;
            write_io_status(io_status_block, io.status, 0);
            return kStatusInsufficientResources;
        }
        if (file_handle && guest_range_valid(file_handle, 4)) store32(file_handle, token);
        write_io_status(io_status_block, io.status, io.information);
        if (log_success || verbose_file_log()) {
            LOG_DEBUG(kernel, "[FILE] %s (disp %u opts 0x%X from 0x%08X) -> 0x%08X", name, disposition,
                         options, kernel_caller(), 0u);
        }
        return kStatusSuccess;
    }
    write_io_status(io_status_block, st, 0);
    if (!missing_file_known(name)) {
        const uint32_t e = last_open_error();
        LOG_INFO(kernel, "[FILE] %s (disp %u) -> 0x%08X FAILED (error %u%s)", name, disposition, st, e,
                     error_suffix(e));
    }
    missing_file_record(name, st, desired_access, disposition, options, false);
    return st;
}

namespace {

NTSTATUS open_export(GuestVa file_handle, uint32_t desired_access, GuestVa object_attributes, GuestVa iosb,
                     uint32_t file_attributes, uint32_t share_access, uint32_t disposition, uint32_t options,
                     bool log_success, bool movies) {
    const NTSTATUS st = open_file_bridge(file_handle, desired_access, object_attributes, iosb, file_attributes,
                                         share_access, disposition, options, log_success);
    if (st == kStatusSuccess && file_handle && guest_range_valid(file_handle, 4) &&
        !(options & (kFileSynchronousIoAlert | kFileSynchronousIoNonalert)))
        file_event_register(load32(file_handle));
    if (st == kStatusSuccess && movies) maybe_start_movie();
    return st;
}

}  // namespace

NTSTATUS nt_create_file(GuestVa file_handle, uint32_t desired_access, GuestVa object_attributes,
                        GuestVa io_status_block, GuestVa, uint32_t file_attributes, uint32_t share_access,
                        uint32_t disposition, uint32_t options) {
    return open_export(file_handle, desired_access, object_attributes, io_status_block, file_attributes,
                       share_access, disposition, options, true, true);
}

NTSTATUS nt_open_file(GuestVa file_handle, uint32_t desired_access, GuestVa object_attributes,
                      GuestVa io_status_block, uint32_t share_access, uint32_t options) {
    return open_export(file_handle, desired_access, object_attributes, io_status_block, 0, share_access, kFileOpen,
                       options, false, false);
}

NTSTATUS io_create_file(GuestVa file_handle, uint32_t desired_access, GuestVa object_attributes,
                        GuestVa io_status_block, GuestVa, uint32_t file_attributes, uint32_t share_access,
                        uint32_t disposition, uint32_t options, uint32_t) {
    return open_export(file_handle, desired_access, object_attributes, io_status_block, file_attributes,
                       share_access, disposition, options, false, false);
}
