#pragma once
// The worker thread: the --local archive, or the cache under its lock: a verified texture.bin,
// else texture.bin.part completed by up to four HTTP attempts, verified and renamed.
#include <string>

#include "tools/texture_fetch/fetch_state.h"

namespace texture_fetch {

// Returns the exit code: 0 ready, 1 transient failure, 2 stopped, 3 permanent failure,
// 4 digest failure after download, 5 --local archive mismatch.
int download_worker(FetchState& s);

// What a look at an archive found. wrong: the file was read whole, or its size told enough,
// and it is not the pack; only such a file may be deleted or replaced. A pipe or a device in
// its place holds no archive and counts as wrong too. unreadable: it is there but could not
// be judged (no permission, a read error, a folder in its place); it is kept. limited: a limit of
// the process (open files, memory) kept it from being judged; it is kept, its cause is recorded
// and the final line names the limit (exit code 3). stopped: a stop came during the hashing.
// A hash that cannot be set up throws std::bad_alloc.
enum class PackCheck { valid, absent, wrong, unreadable, limited, stopped };

// Checks that the file has exactly --bytes bytes and its SHA-256 is --sha256 (either case).
// When it is not valid, *why (if given) says what was found.
PackCheck check_pack_file(FetchState& s, const std::string& path, std::string* why = nullptr);

}  // namespace texture_fetch
