#pragma once
// What a run of talvero_import may leave behind when it is killed (temporary copies
// "<file>.~import-<pid>", stage folders "<game>.stage-<pid>", parked game folders
// "<game>.old-<pid>", parked folders it had begun to remove "<game>.del-<pid>"), and telling
// the tool's own files apart from anything a user keeps.
#include <sys/types.h>

#include <string>

#include "tools/talvero_import/import_state.h"

namespace talvero_import {

// The names beside the game folder, each followed by the run's process id. Only a folder under
// the parked name ever goes back into the game folder's place: it is renamed to the removal
// name before anything in it is removed.
inline constexpr char kStageMark[] = ".stage-";
inline constexpr char kParkedMark[] = ".old-";
inline constexpr char kRemovalMark[] = ".del-";

// The process id that ends name after prefix ("<prefix><digits>"), or 0 for another form.
pid_t pid_after(const std::string& name, const std::string& prefix);
// True when no process of that id runs (a run of this tool that was killed).
bool process_is_gone(pid_t pid);

// How a file under a game file's name is told to be this tool's: at its size (a game folder, or
// a parked one that may go back in its place, where a file of another size may be a user's), or
// whatever its size (a stage or removal folder, which only this tool writes).
enum class OwnFiles { at_their_sizes, any_size };

// Whether everything below folder is what this tool writes: the manifest's files (names matched
// ignoring case, sizes as own says), the folders that lead to them, and temporary copies of
// runs that are gone. When not, *other is the first other entry as a path relative to folder,
// or empty when the folder cannot be listed.
bool holds_only_own_files(const Manifest& manifest, const std::string& folder, std::string* other,
                          OwnFiles own = OwnFiles::at_their_sizes);

// Removes the temporary copies that killed runs left in the folders of the manifest's files
// below install_root.
void remove_stale_temporaries(ImportState& s);

}  // namespace talvero_import
