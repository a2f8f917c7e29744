#pragma once
// The worker thread: the --local archive, or the cache under its lock: a verified texture.bin,
// else texture.bin.part completed by up to four HTTP attempts, verified and renamed.
#include <string>

#include "tools/texture_fetch/fetch_state.h"

namespace texture_fetch {

// Returns the exit code: 0 ready, 1 transient failure, 2 stopped, 3 permanent failure,
// 4 digest failure after download, 5 --local archive mismatch.
int download_worker(FetchState& s);

// True when the file has exactly --bytes bytes and its SHA-256 is --sha256 (either case).
// When not, *why (if given) says which and what was found.
bool verify_pack_file(FetchState& s, const std::string& path, std::string* why = nullptr);

}  // namespace texture_fetch
