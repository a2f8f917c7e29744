#pragma once
// Console paths to host paths. The title names its files by device ("\\Device\\CdRom0",
// "\\Device\\Harddisk0\\Partition1"), by drive letter ("D:\\", "T:\\") and by the "\\??\\"
// forms of those; each lands under one of three host roots: the game folder (the title's own
// files, read-only), the save root (system data, caches, partition images) and the user-data
// root (saves). Drive letters may also be symbolic links the title creates at start-up.
//
// A guest path is outside input: its remainder can never climb out of its root ("..", or a
// '/' that would act as a host separator, is refused), a path that no prefix names is refused
// rather than used as a host path, and a result longer than a host path may be fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/platform/files.h"

// Longest host path in bytes, without the terminator.
inline constexpr size_t kHostPathMax = 259;
// Longest folder ZUZAZE_SAVE_DIR may name (bytes of its absolute path): the title's saves below
// it then stay within kHostPathMax. A longer one is refused, naming it, and nothing is made there.
inline constexpr size_t kSaveDirMax = 163;

// Sets the roots, creates the save folders and the partition images, and reads
// ZUZAZE_SAVE_DIR. Either argument may be null: the game folder is then the working folder,
// the save root the project's save folder. Runs once at boot; a translation before that runs
// it with the defaults.
void init_paths(const char* game_folder, const char* save_root);
bool paths_initialised();
// Forgets the roots and the links, so tests can initialise again under other folders.
void paths_reset_for_tests();

const std::string& game_folder_root();
const std::string& save_root();
const std::string& user_data_root();

enum class PathResult {
    ok,
    bad_argument,  // missing path
    bad_name,      // the remainder would leave its root
    unknown,       // no prefix names the path
    too_long,      // the host path would pass kHostPathMax
};

// Translates a console path (8-bit console text). On ok, out is the host path with the
// existing spelling of every component that exists (letter case may differ from the title's),
// rooted at the host root its row names (the game folder, the save root or the user-data
// root): every file operation on it stays below that root, whatever links it meets.
PathResult translate_xbox_path(const char* path, platform::RootedPath* out);
// The same as one host path (root and remainder joined).
PathResult translate_xbox_path(const char* path, std::string* out);

// Appends a relative console name to a host folder (opens relative to a directory handle),
// with the same rules for its remainder; the result keeps the folder's root.
PathResult join_host_relative(const platform::RootedPath& folder, const char* name, size_t n,
                              platform::RootedPath* out);

// 0 not a console path or no row matches, 1 game folder, 2 save root, 3 user-data root,
// 4 a device (a partition or the raw disc).
int32_t classify_xbox_path(const char* path);

// The prefix rows, for the tests and the missing-file log.
struct XboxPathPrefix {
    const char* prefix;
    int32_t root_kind;      // 0 game folder, 1 save root, 2 user-data root
    const char* subfolder;  // host form ("/UDATA"), or null
};
inline constexpr int kXboxPathPrefixCount = 24;
const XboxPathPrefix& xbox_path_prefix(int row);
// Prefix length when path begins with the row's prefix ignoring case (a row of the user-data
// root also needs the end or a backslash after it), else 0.
int32_t match_path_prefix(const char* path, int row);
// '1'..'9' for "\\Device\\Harddisk0\\PartitionN" with at most one trailing separator, else 0.
char partition_device_digit(const char* path);

// Resolves a drive-letter path through the link table into a console path that some row
// names; false when there is no such link.
bool resolve_drive_link(const char* path, char* out, size_t capacity);

// The symbolic-link table (32 entries, names up to 63 and targets up to 127 characters).
inline constexpr int kSymbolicLinkCount = 32;
enum class LinkResult { ok, exists, full, not_found };
LinkResult symbolic_link_create(const char* name, const char* target);
LinkResult symbolic_link_delete(const char* name);
// The target of the first link of that exact name, or an empty string.
std::string symbolic_link_target(const char* name);
void symbolic_links_clear();

// The calling thread's last host path from a prefix-row translation (UTF-8).
std::string last_host_path();
