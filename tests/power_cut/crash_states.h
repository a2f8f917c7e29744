#pragma once
// What a power cut could leave on the disk at any moment of a recorded run (record.h), under two
// models of a file system, and a way to make a folder hold one such state, so that a test can
// check it and run the writer on it again.
//
//  ext4_ordered   ext4's default (data=ordered): changes of names reach the disk in the order
//                 they were made, every one up to the last sync of anything and any number of
//                 the later ones; a file's bytes only as far as that file was synced, or where a
//                 rename put it in the place of an existing file (ext4 writes its bytes first
//                 then). A new file renamed to a new name without a sync can come back empty.
//  posix_minimum  what POSIX promises (xfs, btrfs and network file systems come closer to it): a
//                 file's bytes and size once that file is synced; a new name, a rename or a
//                 removal once the folder it is made in (for a rename, the folder it leads to) is
//                 synced. Any unsynced change of a name may be lost, alone or with every later
//                 unsynced change.
// Under both, unsynced bytes may be lost or kept. States are told apart by what the disk holds,
// each keeping the first moment it arises at.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace power_cut {

struct Node {
    char type = 'f';      // 'f' file, 'd' folder, 'l' symbolic link, 'o' anything else
    uint32_t mode = 0644;
    std::string content;  // a file's content id in the record ("" for nothing but a file's)
    std::string link;     // a link's target
    uint64_t inode = 0;   // which file of the run it is (not the system's number, which it reuses)
};
// Paths below the root ("a/b"), the root itself not among them.
using Tree = std::map<std::string, Node>;

struct Event {
    std::string kind;            // "start", "sync", "range", "syncall", "name", "said", "mark"
    std::string text;            // the call and its paths, what was said, or the mark's label
    uint64_t synced = 0;         // "sync", "range": the inode synced
    std::string synced_content;  // "sync" of a file: its bytes then
    uint64_t root_inode = 0;
    Tree tree;                   // what the root held right after the event
};

class Recording {
public:
    // Reads the record folder that record_start wrote; false with *error when it is missing or
    // cut short.
    bool load(const std::string& folder, std::string* error);
    const std::vector<Event>& events() const { return events_; }
    // The first event at which the run said something holding text, or the mark named label;
    // SIZE_MAX when there is none.
    size_t said(const std::string& text) const;
    size_t mark(const std::string& label) const;
    // The bytes of a content id; false when they were not kept (a file recorded by its size, one
    // that could not be read).
    bool bytes(const std::string& content, std::string* out) const;
    // Every event, one line each, for a failure message.
    std::string story() const;

private:
    void tell_files_apart();

    std::string folder_;
    std::vector<Event> events_;
};

// What a record tells of the bytes the writer left to the system's cache, the events counted
// from the start (0).
//  most_unsynced       the most bytes its files held beyond what a sync or a range wait had
//                      brought to the medium, all files together, at any moment (what a file
//                      gained between two events counts from the later one on)
//  most_synced_unsaid  the most bytes its syncs and range waits brought to the medium between
//                      two things it said (or before the first, or after the last): the longest
//                      it was silent while the medium caught up, in the medium's work
//  most_syncs_unsaid   the most syncs (of files or folders, range waits not counted) between
//                      two things it said: each may cost a flush of the medium's cache
// Each with the event at which it was reached (for the last two, the one that ended the stretch:
// the next thing said, or the number of events).
struct SyncFigures {
    uint64_t most_unsynced = 0;
    size_t most_unsynced_at = 0;
    uint64_t most_synced_unsaid = 0;
    size_t most_synced_unsaid_at = 0;
    size_t most_syncs_unsaid = 0;
    size_t most_syncs_unsaid_at = 0;
};
SyncFigures sync_figures(const Recording& r);

enum class Model { ext4_ordered, posix_minimum };
const char* model_name(Model m);

struct State {
    Model model = Model::ext4_ordered;
    size_t after = 0;  // the power went after this event (0: right after the start)
    bool told_done = false;  // after the moment crash_states was given as done_at
    std::string how;   // what of the run the disk lost, in words
    Tree tree;

    const Node* find(const std::string& path) const;
    // The model, the moment, what was lost and what the disk holds, for a failure message.
    std::string describe(const Recording& r) const;
};

// Every state a power cut after each event (the start included) could leave under model. With
// done_at (the event at which the writer told its user it was done), a state that arises both
// before and at or after it is listed twice, once with told_done.
std::vector<State> crash_states(const Recording& r, Model model, size_t done_at = SIZE_MAX);

// Makes the folder root hold exactly what state holds: everything in it goes first (root itself
// stays). False with *error on a failure.
bool materialize(const Recording& r, const State& state, const std::string& root, std::string* error);

// The bytes of the regular file at path in state; nullopt when no regular file is there.
std::optional<std::string> file_bytes(const Recording& r, const State& state, const std::string& path);

}  // namespace power_cut
