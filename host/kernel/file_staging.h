#pragma once
// Crash-safe writes of the user's files. A file under the save root that the title opens to
// overwrite it (supersede, overwrite, overwrite-if) is not cut in place, and one that an open
// creates (create, and supersede or overwrite-if of a missing file) is not made under its name:
// its bytes (none for a new file) are copied to a temporary file beside it, every handle on the
// file works on that copy (so the title sees the overwrite exactly as it would in place: the
// deferred truncation, sizes, times, other handles, listings; a new file is there for the
// title's own opens, queries and listings, and nowhere else), and the copy is renamed over the
// file at its last close or at a flush. A process killed at any moment leaves the old file or
// the new one whole (for a new file: none or the whole one), and so does a full disk: a copy
// that a write or its flush to the disk failed for is never put in place, its last close gives
// it up, tells the title so and the old file stays.
//
// Copies are named "<file>.zuzaze-partial-<pid>-<n>". Another process (a second host started
// on the same save folder) may rewrite the same file at the same time, and each rewrite starts
// by removing the copies that killed runs left behind. A copy is live while its maker holds an
// exclusive lock on it: it is locked before it has a name (made unnamed and then linked where
// the file system can, else locked as soon as it is made) and stays locked until it is renamed
// into place or removed. A copy is stale, and removed, only when its lock can be taken at once
// and the process named in it no longer runs (that covers the moment between the making and
// the lock where a copy is made under its name). Two rewrites of one file thus each land whole,
// and the last close wins.
// Partition images are never staged: they are only ever grown.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/platform/files.h"

struct StagedRewrite {
    platform::RootedPath target;  // host path of the file being rewritten
    platform::RootedPath temp;    // the copy beside it that the handles work on
    int lock_fd = -1;             // the copy, locked while the rewrite is active (under the registry lock)
    bool fresh = false;    // a new file: nothing was at the target when it started (set at the start)
    bool replace = true;   // the copy may replace a file at the target; false for a create, which
                           // never replaces a file that appeared meanwhile (set at the start)
    bool read_only = false;  // a new file made read-only (set at the start)
    int users = 0;       // open file objects on the copy (under the registry lock)
    bool finished = false;  // renamed into place or given up; the handles now work in place
    uint32_t failure = 0;   // host error of the first failed write or flush of the copy, 0 when
                            // none (under the registry lock)
    const char* failure_cause = nullptr;  // what failed, for the log line
};
using StagedRewritePtr = std::shared_ptr<StagedRewrite>;

// Whether an overwrite or a create of this host path is staged: a file under the save root or
// the user-data root that is not a partition image, and that no handle has open already (that
// handle must see the overwrite, so it happens in place).
bool staging_applies(const platform::RootedPath& path);

// How a staged file starts.
enum class StagedStart {
    overwrite,         // the file's bytes are copied; a missing file is not found
    overwrite_or_new,  // as overwrite when the file is there, else a new file, which replaces
                       // whatever stands at its name when it is put in place
    new_only,          // a new file, which never replaces one that appeared meanwhile
};

// Starts a rewrite of path and opens its copy; or, when path is being rewritten already, opens
// the copy of that rewrite. Returns the descriptor (-1 with *error) and the rewrite in *out. Only
// a regular file is copied, and only as many bytes as it holds when the copy starts; a name that
// stands for no file (a link to nothing) is never staged as a new file (access denied).
int staging_open(const platform::RootedPath& path, bool read, bool write, StagedStart start, bool read_only,
                 StagedRewritePtr* out, uint32_t* error);
// The rewrite in progress for path, or null.
StagedRewritePtr staging_find(const platform::RootedPath& path);
// The names of the new files being staged in folder (which are not on the disk yet).
std::vector<std::string> staging_new_names(const platform::RootedPath& folder);

// Puts the copy in place now (a flush, or before the file is renamed): fsync of the copy,
// rename over the target, fsync of the folder. Later writes through the handles go to the file
// in place, and a later commit only flushes fd. False with *error when the rename failed (the
// copy stays and is tried again at the last close), when a write or the fsync of the copy
// failed (the error of that failure; the copy is never put in place), and when the folder's
// sync failed (the copy is in place, but its name may not survive a power cut).
bool staging_commit(StagedRewrite& rewrite, int fd, uint32_t* error);
// A write to the copy failed with the host error: the copy lacks bytes the title wrote.
void staging_write_failed(StagedRewrite& rewrite, uint32_t error);
// The host error of a failure that keeps the copy from ever being put in place, 0 while none.
uint32_t staging_failure(StagedRewrite& rewrite);
// The target was deleted: the copy is dropped and nothing is renamed. True when there was a
// copy to drop (false when the rewrite was in place already).
bool staging_abandon(StagedRewrite& rewrite);
// A file object on the copy is done with it (its last handle closed): the last one puts the copy
// in place, or, when that cannot be done (a write, the fsync or the rename failed), gives it up:
// the copy is deleted, one error line names the file, and the host error is returned (0 when
// the copy is in place and its folder synced; the error of that sync when it failed).
uint32_t staging_release(StagedRewrite& rewrite);
// A file object whose open failed leaves the rewrite without putting anything in place; the
// last one drops the copy.
void staging_withdraw(StagedRewrite& rewrite);
// Tests: the fsync of a copy goes through sync (null: the platform's flush again).
void staging_sync_for_tests(bool (*sync)(int fd, uint32_t* error));

// Changes of names that the title is told of (a folder made, a rename, a delete, a copy put in
// place) survive a power cut only once the folder that holds the name is synced: a file's own
// fsync writes its bytes, not its name. Each is synced before the call that made it answers, and
// a sync that fails is answered as the call's failure (the change is made, but may not last).
// sync_names syncs folder's list of names; false with *error when that failed.
bool sync_names(const platform::RootedPath& folder, uint32_t* error);
// Makes the folder at path (one level) and, when this call made it, syncs its name in its
// parent. *made says whether it was made here (false when it was there already). False with
// *error when it could not be made, or its name not synced (the folder is there then).
bool make_folder_synced(const platform::RootedPath& path, bool* made, uint32_t* error);
// Tests: sync_names goes through sync (null: the platform's folder_sync again).
void sync_names_for_tests(bool (*sync)(const platform::RootedPath& folder, uint32_t* error));

// Information of path as the title must see it: that of the copy while it is rewritten.
bool staged_file_info(const platform::RootedPath& path, platform::FileInfo* out, uint32_t* error);
// Names of copies, which listings leave out.
bool staging_is_temp_name(const std::string& name);
