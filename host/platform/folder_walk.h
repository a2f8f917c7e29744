#pragma once
// One walk down folders for every part that goes below a folder it was given: the texture-pack
// scan and search, and the removal of a folder tree. The folders a user names may hold links in
// any layout, including loops, links to a folder above and links to "/", so a walk
//   - enters each folder once, known by its device and inode, however many links lead to it;
//   - never enters a folder that holds its start (all it could add is the start again and
//     what lies beside it: a link to "/" or to any folder above ends there at once);
//   - ends after a bound of folders and entries far above any real pack, and says so, so no
//     layout of links can hold a start for more than a moment.
// Folders are opened by descriptor below the folder that holds them, never by a path looked up
// again, so what is entered is what was looked at.
#include <cstdint>
#include <string>

namespace platform {

// What a walk does with a symbolic link.
enum class WalkLinks : uint8_t {
    follow,  // a link is what it leads to: a linked folder is entered (once), a linked file is a file
    never,   // a link is an entry of its own and never followed (a removal takes the link itself)
};
// Where links are followed the start too is taken for what it leads to (the user named it, and
// a pack folder may be a link to another disk); where they are not, a start that is a link is
// not walked at all.

enum class WalkKind : uint8_t {
    file,    // a regular file
    folder,
    link,    // only where links are never followed
    other,   // a pipe, socket or device, a link that leads nowhere, or a name gone meanwhile
};

struct WalkEntry {
    const std::string& path;  // the holding folder's path as the walk reached it, '/', the name
    const char* name;
    WalkKind kind;
    int depth;       // of the holding folder: 0 for the start's own entries
    int folder_fd;   // the holding folder, open (for *at calls)
    uint32_t tag;    // the holding folder's tag
};

enum class WalkStep : uint8_t {
    next,   // go on with the next entry (a folder is not entered)
    enter,  // a folder: enter it (while the depth allows)
    stop,   // end the whole walk
};

struct WalkVisitor {
    // Every entry of every folder entered, in dir_list's order. For a folder, *tag_below (the
    // holding folder's tag to begin with) becomes the tag of its entries when it is entered.
    WalkStep (*visit)(const WalkEntry& entry, uint32_t* tag_below, void* user) = nullptr;
    // A folder that visit answered with enter within the depth, once the walk has done what it
    // could below it (nothing, when it could not be opened or had been entered before); the
    // holding folder is still open. May be null. Not called once the walk has ended.
    void (*leave)(const WalkEntry& entry, void* user) = nullptr;
    void* user = nullptr;
};

// The walk's bounds. The defaults are far above a real texture pack (tens of thousands of files
// in some hundreds of folders) and still end any walk within a second or two.
struct WalkBounds {
    int max_depth = 8;               // folders of this depth are listed, their subfolders not entered
    uint64_t max_folders = 100000;   // folders entered, the start among them
    uint64_t max_entries = 1000000;  // names listed
};

enum class WalkEnd : uint8_t {
    done,        // every folder within reach was walked
    stopped,     // visit ended the walk
    bounded,     // a bound of WalkBounds was reached: the rest was not looked at
    unreadable,  // the start cannot be opened as a folder
};

struct WalkResult {
    WalkEnd end = WalkEnd::done;
    uint64_t folders = 0, entries = 0;  // entered and listed
};

// Walks the folder at start (depth 0, tag `tag`) and what lies below it within the bounds.
WalkResult walk_folders(const std::string& start, WalkLinks links, uint32_t tag, const WalkVisitor& visitor,
                        const WalkBounds& bounds = WalkBounds{});

// The one line for a walk that met its bound, e.g. "the walk below /x stopped at its bound
// (100000 folders, 731000 entries); what lies beyond was not looked at".
std::string walk_bounded_text(const std::string& start, const WalkResult& result);

// Removes path and everything below it. Links are removed themselves, never followed, so
// nothing outside the tree is touched; path itself, when a link or a file, is removed alone.
// False when something could not be removed (what could be removed is gone).
bool remove_tree(const std::string& path);

}  // namespace platform
