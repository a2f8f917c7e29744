#pragma once
// Crash-safe rewrites of the user's files. A file under the save root that the title opens to
// overwrite it (supersede, overwrite, overwrite-if) is not cut in place: its bytes are copied
// to a temporary file beside it, every handle on the file works on that copy (so the title
// sees the overwrite exactly as it would in place: the deferred truncation, sizes, times,
// other handles, listings), and the copy is renamed over the file at its last close or at a
// flush. A process killed at any moment leaves the old file or the new one whole, and so does
// a full disk: a copy that a write or its flush to the disk failed for is never put in place,
// its last close gives it up and the old file stays.
// Partition images are never staged: they are only ever grown.
#include <cstdint>
#include <memory>
#include <string>

#include "host/platform/files.h"

struct StagedRewrite {
    platform::RootedPath target;  // host path of the file being rewritten
    platform::RootedPath temp;    // the copy beside it that the handles work on
    int users = 0;       // open file objects on the copy (under the registry lock)
    bool finished = false;  // renamed into place or given up; the handles now work in place
    uint32_t failure = 0;   // host error of the first failed write or flush of the copy, 0 when
                            // none (under the registry lock)
};
using StagedRewritePtr = std::shared_ptr<StagedRewrite>;

// Whether an overwrite of this host path is staged: a file under the save root or the
// user-data root that is not a partition image, and that no handle has open already (that
// handle must see the overwrite, so it happens in place).
bool staging_applies(const platform::RootedPath& path);

// Starts a rewrite of path (created empty first when it does not exist, as the overwrite
// would create it) and opens its copy; or, when path is being rewritten already, opens the
// copy of that rewrite. Returns the descriptor (-1 with *error) and the rewrite in *out. Only a
// regular file is copied, and only as many bytes as it holds when the copy starts.
int staging_open(const platform::RootedPath& path, bool read, bool write, bool read_only, StagedRewritePtr* out,
                 uint32_t* error);
// The rewrite in progress for path, or null.
StagedRewritePtr staging_find(const platform::RootedPath& path);

// Puts the copy in place now (a flush, or before the file is renamed): fsync of fd, rename
// over the target, fsync of the folder. Later writes through the handles go to the file in
// place, and a later commit only flushes fd. False with *error when the rename failed (the
// copy stays and is retried at close), and when a write or the fsync of the copy failed (the
// error of that failure; the copy is never put in place).
bool staging_commit(StagedRewrite& rewrite, int fd, uint32_t* error);
// A write to the copy failed with the host error: the copy lacks bytes the title wrote.
void staging_write_failed(StagedRewrite& rewrite, uint32_t error);
// The target was deleted: the copy is dropped and nothing is renamed.
void staging_abandon(StagedRewrite& rewrite);
// A file object on the copy is going away (its descriptor fd still open): the last one puts
// the copy in place, or gives it up (deletes it, one log line) when it saw a failure.
void staging_release(StagedRewrite& rewrite, int fd);
// Tests: the fsync of a copy goes through sync (null: the platform's flush again).
void staging_sync_for_tests(bool (*sync)(int fd, uint32_t* error));

// Information of path as the title must see it: that of the copy while it is rewritten.
bool staged_file_info(const platform::RootedPath& path, platform::FileInfo* out, uint32_t* error);
// Names of copies, which listings leave out.
bool staging_is_temp_name(const std::string& name);
