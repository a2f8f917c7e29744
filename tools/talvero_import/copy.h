#pragma once
// Copying one game file into the install folder, and the title-image check.
#include <cstdint>
#include <string>

#include "tools/talvero_import/import_state.h"

namespace talvero_import {

enum class CopyResult { ok, read_failed, write_failed };

// Copies byte_count bytes of src_fd from src_offset into install_root plus rel ("/"-separated),
// joining existing folders and files that differ only in letter case. The file is written
// under a temporary name and renamed into place, so a failed copy leaves nothing of itself and
// a file copied over itself keeps its contents. With show_progress each block adds to
// copied_bytes and prints a progress line. *written receives the target path.
CopyResult copy_game_file(ImportState& s, const std::string& rel, int src_fd, uint64_t src_offset,
                          uint64_t byte_count, bool show_progress, std::string* written = nullptr);

enum class XbeCheck { supported, differs, digest_unknown };

// Whether the file at path is the supported default.xbe (an unreadable file differs).
XbeCheck check_default_xbe(ImportState& s, const std::string& path);

}  // namespace talvero_import
