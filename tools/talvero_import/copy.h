#pragma once
// Copying one game file into the install folder, and the title-image check.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tools/talvero_import/import_state.h"

namespace talvero_import {

enum class CopyResult { ok, read_failed, write_failed };

// Copies byte_count bytes of src_fd from src_offset into install_root plus rel ("/"-separated),
// joining existing folders and files that differ only in letter case. The file is written
// under a temporary name, synced and renamed into place, so a failed copy leaves nothing of
// itself, a file copied over itself keeps its contents, and after a power cut the name holds the
// old file or the whole new one. With show_progress each block adds to copied_bytes and prints a
// progress line. New files and folders are noted in the state's created_files and created_dirs,
// the folder renamed into in renamed_into; a failure fills in s.failure.
CopyResult copy_game_file(ImportState& s, const std::string& rel, int src_fd, uint64_t src_offset,
                          uint64_t byte_count, bool show_progress);

// Prints the run's copy progress line: "PROGRESS <copied> <total>", or in a prepared install
// "progress <fraction> Copying game files".
void print_progress(ImportState& s);

// Removes, after a failed run, the files and then the folders (those left empty) that the run
// created. Files it replaced stay: what they held before is gone either way.
void remove_what_was_copied(ImportState& s);

// Makes path and every missing folder above it, appending the ones it made to *made
// (outermost first). False, errno saying why, when path is not a folder afterwards.
bool make_dirs_noting(const std::string& path, std::vector<std::string>* made);
// Syncs each folder's list of names, inner folders first (a folder's path sorts after its
// parent's), calling after_each after each one. False at the first that fails, with *failure
// naming it.
bool sync_folders(const std::set<std::string>& folders, ImportState::Failure* failure,
                  const std::function<void()>& after_each = {});
// Removes the folders of make_dirs_noting, innermost first, where they are empty.
void remove_dirs_made(const std::vector<std::string>& made);

// Whether the byte_count bytes of fd from offset are the supported default.xbe. unreadable:
// they could not be read whole or their digest could not be computed (s.failure says why).
XbeCheck check_default_xbe(ImportState& s, int fd, uint64_t offset, uint64_t byte_count);

}  // namespace talvero_import
