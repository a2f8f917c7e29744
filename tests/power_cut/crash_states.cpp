/*
 * Reads the record of a run as a list of events, each with a listing of the root, and works out
 * which disks a power cut could leave. Loading gives each file an identity of its own in place of
 * the inode number. The search then turns successive listings into changes of names and notes when
 * files and folders were synced. For each moment it picks sets of changes to keep, replays them on
 * the first listing and fills in file bytes, dropping disks already seen. A state found this way
 * can be written out as a real folder. The sync figures come from the same events by a separate
 * pass, and all of it needs a recording that loaded with success, since event 0 is the starting
 * point.
 */
#include "tests/power_cut/crash_states.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace power_cut {
namespace {

// The content id of an empty file: what a new file whose bytes were never synced holds.
constexpr const char* kEmpty = "empty";

// Decodes a text field: an underscore, then two lowercase hex digits a byte, so "_6162" gives "ab"
// and "_" alone gives an empty string. The underscore makes the length of a well-formed field odd.
// On a malformed field out is left empty.
bool unhex(const std::string& field, std::string* out) {
    out->clear();
    if (field.empty() || field[0] != '_' || field.size() % 2 == 0) return false;
    // Letters lie above the digits in ASCII, so one comparison tells them apart: 'b' gives 11 and
    // '7' gives 7. Uppercase letters and other characters are not checked for.
    const auto digit = [](char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; };
    for (size_t i = 1; i + 1 < field.size(); i += 2)
        out->push_back(static_cast<char>(digit(field[i]) * 16 + digit(field[i + 1])));
    return true;
}

// Keeps empty fields, so "T\t\tx" gives three and a trailing tab gives an empty last one. There is
// at least one field even for an empty line, which is why load may look at f[0] without a check.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = 0;
    for (;;) {
        const size_t tab = line.find('\t', i);
        fields.push_back(line.substr(i, tab == std::string::npos ? std::string::npos : tab - i));
        if (tab == std::string::npos) return fields;
        i = tab + 1;
    }
}

// "a/b/c" gives "a/b". A name directly below the root gives the empty string, which callers take
// to mean the root itself.
std::string parent_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder's entry: which folder (its inode) and the name in it.
using Key = std::pair<uint64_t, std::string>;
using Entries = std::map<Key, uint64_t>;  // -> the inode it names

// Keys each entry by its folder's inode and not by its path, so renaming a folder shows up as one
// change and not as one for everything below it. The root is not in the tree, so its inode comes
// from the event.
Entries entries_of(const Event& e) {
    Entries out;
    for (const auto& [path, node] : e.tree) {
        const std::string parent = parent_of(path);
        uint64_t dir = e.root_inode;
        if (!parent.empty()) {
            const auto it = e.tree.find(parent);
            // Without its parent in the listing an entry has no folder inode to be keyed by, so it
            // is left out.
            if (it == e.tree.end()) continue;
            dir = it->second.inode;
        }
        out[{dir, name_of(path)}] = node.inode;
    }
    return out;
}

// One change of a name between two listings: a new name (from empty), a removal (to empty) or
// a rename (both). A change persists under the POSIX minimum once `folder` is synced.
struct Change {
    // The first event whose listing shows the change. The change itself happened after the listing
    // before it.
    size_t event = 0;
    bool has_from = false, has_to = false;
    Key from, to;
    uint64_t inode = 0;
    bool replaced = false;  // put in the place of another file (ext4 then writes its bytes first)
    // The folder whose sync makes the change last: the one holding the new name, or for a removal
    // the one that held the old name.
    uint64_t folder = 0;
    std::string words;
};

struct Run {
    const Recording& r;
    // Sorted by event, which the loops that stop at the first change later than a given moment
    // depend on. The kept vectors used later are indexed by position in this list.
    std::vector<Change> changes;                       // in the order they were made
    std::vector<uint64_t> dir_inodes;                  // every folder seen
    std::map<uint64_t, std::vector<std::pair<size_t, std::string>>> contents;  // inode -> (event, content)
    std::map<uint64_t, std::vector<size_t>> file_syncs;                      // inode -> events
    std::map<uint64_t, std::vector<std::pair<size_t, std::string>>> synced;   // inode -> (event, content)
    // Events are added in ascending order here and in the sync lists around it, as the binary
    // searches over them need.
    std::map<uint64_t, std::vector<size_t>> folder_syncs;                    // folder inode -> events
    std::vector<size_t> all_syncs;                                           // sync and syncfs
    std::vector<size_t> any_syncs;                                           // every sync event
    std::map<uint64_t, std::pair<size_t, Node>> first_seen;                  // inode -> its node
};

// Gives right answers only once build has filled dir_inodes, which it does before it sorts the
// syncs into files and folders.
bool is_folder(const Run& m, uint64_t inode) {
    return std::find(m.dir_inodes.begin(), m.dir_inodes.end(), inode) != m.dir_inodes.end();
}

// Takes two passes over the events before comparing listings: the first must find every folder,
// since a sync event carries only an inode and does not say whether that is a file or a folder.
void build(Run& m) {
    const auto& events = m.r.events();
    std::set<uint64_t> dirs;
    for (size_t k = 0; k < events.size(); ++k) {
        const Event& e = events[k];
        dirs.insert(e.root_inode);
        for (const auto& [path, node] : e.tree) {
            if (node.type == 'd') dirs.insert(node.inode);
            if (node.type == 'f') {
                auto& list = m.contents[node.inode];
                if (list.empty() || list.back().second != node.content) list.emplace_back(k, node.content);
            }
            // emplace does nothing for a key that is already there, so the earliest listing of
            // each inode stays.
            m.first_seen.emplace(node.inode, std::make_pair(k, node));
        }
    }
    m.dir_inodes.assign(dirs.begin(), dirs.end());
    // Event 0 is the start, with nothing before it to compare, so syncs and changes are counted
    // from event 1. Range events match neither branch: they make no name last and count as no sync
    // for either model.
    for (size_t k = 1; k < events.size(); ++k) {
        const Event& e = events[k];
        if (e.kind == "syncall") {
            m.all_syncs.push_back(k);
            m.any_syncs.push_back(k);
        } else if (e.kind == "sync") {
            m.any_syncs.push_back(k);
            if (is_folder(m, e.synced)) {
                m.folder_syncs[e.synced].push_back(k);
            } else {
                m.file_syncs[e.synced].push_back(k);
                m.synced[e.synced].emplace_back(k, e.synced_content);
                auto& list = m.contents[e.synced];
                if (list.empty() || list.back().second != e.synced_content) list.emplace_back(k, e.synced_content);
            }
        }
    }
    // The changes of names, from one listing to the next.
    for (size_t k = 1; k < events.size(); ++k) {
        // Example: the listing before has data as inode 5 and tmp as inode 7 in folder 1, the one
        // after has only data, now inode 7. That gives one change: from (1, tmp) to (1, data),
        // inode 7, replaced set, folder 1. Nothing separate is recorded for inode 5, whose entry
        // the rename overwrites.
        const Entries before = entries_of(events[k - 1]), after = entries_of(events[k]);
        // Turns a key back into a path for the words of a change. If no path in the listing
        // matches, the bare name is used.
        const auto path_in = [](const Event& e, const Key& key) {
            for (const auto& [path, node] : e.tree) {
                if (name_of(path) != key.second) continue;
                const std::string parent = parent_of(path);
                const uint64_t dir = parent.empty() ? e.root_inode : e.tree.at(parent).inode;
                if (dir == key.first) return path;
            }
            return key.second;
        };
        // Old names already explained by a rename. Without this set, two new names of one inode
        // could both claim the same old name, and the removal loop would report that name again.
        std::set<Key> consumed;
        for (const auto& [key, inode] : after) {
            const auto was = before.find(key);
            if (was != before.end() && was->second == inode) continue;
            Change c;
            c.event = k;
            c.has_to = true;
            c.to = key;
            c.inode = inode;
            // An entry naming the same inode was skipped above, so a name found in the earlier
            // listing held a different file.
            c.replaced = was != before.end();
            c.folder = key.first;
            // A rename: the inode had another name before that it no longer has.
            for (const auto& [old_key, old_inode] : before) {
                if (old_inode != inode || consumed.count(old_key)) continue;
                const auto now = after.find(old_key);
                // The old name still stands, so the file has gained a second name (a hard link)
                // and was not renamed.
                if (now != after.end() && now->second == inode) continue;
                c.has_from = true;
                c.from = old_key;
                consumed.insert(old_key);
                break;
            }
            c.words = c.has_from ? "rename " + path_in(events[k - 1], c.from) + " -> " + path_in(events[k], key)
                                 : "new name " + path_in(events[k], key);
            m.changes.push_back(c);
        }
        for (const auto& [key, inode] : before) {
            // A name that is still there with another inode was handled above as a replacement, so
            // it is no removal.
            if (consumed.count(key) || after.count(key)) continue;
            Change c;
            c.event = k;
            c.has_from = true;
            c.from = key;
            c.inode = inode;
            c.folder = key.first;
            c.words = "removal of " + path_in(events[k - 1], key);
            m.changes.push_back(c);
        }
    }
}

// The last event at or before `after` in a sorted list; SIZE_MAX for none.
size_t last_at_or_before(const std::vector<size_t>& list, size_t after) {
    const auto it = std::upper_bound(list.begin(), list.end(), after);
    return it == list.begin() ? SIZE_MAX : *(it - 1);
}

// Looks for a sync between the change and the power cut, both ends included: a sync of everything,
// or one of the change's folder. A folder sync from before the change does not count, and a sync
// in the event that first lists the change does.
bool change_synced(const Run& m, const Change& c, size_t after) {
    const auto first_from = [&](const std::vector<size_t>& list) {
        const auto it = std::lower_bound(list.begin(), list.end(), c.event);
        return it != list.end() && *it <= after;
    };
    if (first_from(m.all_syncs)) return true;
    const auto it = m.folder_syncs.find(c.folder);
    return it != m.folder_syncs.end() && first_from(it->second);
}

// What a file's bytes are on the disk at `after` when only synced bytes survive.
std::string synced_content(const Run& m, uint64_t inode, size_t after) {
    std::string best = kEmpty;
    size_t best_at = 0;
    bool found = false;
    if (const auto it = m.synced.find(inode); it != m.synced.end()) {
        // The list is ascending, so the last match is the latest sync up to the moment.
        for (const auto& [k, content] : it->second)
            if (k <= after) best = content, best_at = k, found = true;
    }
    // A sync of everything, or the start, holds the bytes the file had then.
    const size_t all = last_at_or_before(m.all_syncs, after);
    const auto content_at = [&](size_t k) -> const std::string* {
        const auto& tree = m.r.events()[k].tree;
        for (const auto& [path, node] : tree)
            if (node.inode == inode && node.type == 'f') return &node.content;
        return nullptr;
    };
    // A sync of everything wins only if it came later than the file's own. With the file synced at
    // 3 and everything at 7, a cut after 5 gives the bytes of 3 and a cut after 8 those listed at
    // 7. If the file had no name at that event, the search falls through to the other answers.
    if (all != SIZE_MAX && (!found || all > best_at)) {
        if (const std::string* c = content_at(all)) return *c;
    }
    // A file never synced on its own still has what it held at the start, if it was there then.
    // Otherwise it is empty.
    if (!found) {
        if (const std::string* c = content_at(0)) return *c;
    }
    return best;
}

// What a file's bytes are at `after` when the page cache had written everything.
std::string latest_content(const Run& m, uint64_t inode, size_t after) {
    const auto it = m.contents.find(inode);
    if (it == m.contents.end()) return kEmpty;
    std::string best = kEmpty;
    for (const auto& [k, content] : it->second)
        if (k <= after) best = content;
    return best;
}

// The node an inode has at `after` (its latest listing up to then).
Node node_at(const Run& m, uint64_t inode, size_t after) {
    // The first listing is only a fallback for an inode not listed by that moment. The inode must
    // appear in some listing, or at() throws. Callers take inodes from the changes and the first
    // listing, so it does.
    Node out = m.first_seen.at(inode).second;
    const auto& events = m.r.events();
    for (size_t k = 0; k <= after && k < events.size(); ++k)
        for (const auto& [path, node] : events[k].tree)
            if (node.inode == inode) out = node;
    return out;
}

// The disk after the changes kept (kept[i] for changes[i]), with each file's bytes from bytes().
template <typename Bytes>
Tree disk(const Run& m, size_t after, const std::vector<bool>& kept, Bytes bytes) {
    Entries names = entries_of(m.r.events()[0]);
    for (size_t i = 0; i < m.changes.size() && m.changes[i].event <= after; ++i) {
        if (!kept[i]) continue;
        const Change& c = m.changes[i];
        if (c.has_from) {
            const auto it = names.find(c.from);
            // Erases the old name only while it still leads to this file. When a (5) and b (6)
            // swap names, the first change erases b and puts 6 at a. The second then finds 6 at a,
            // not 5, and must leave it alone.
            if (it != names.end() && it->second == c.inode) names.erase(it);
        }
        if (c.has_to) names[c.to] = c.inode;
    }
    std::map<uint64_t, std::vector<std::pair<std::string, uint64_t>>> children;
    for (const auto& [key, inode] : names) children[key.first].emplace_back(key.second, inode);
    Tree tree;
    std::set<uint64_t> entered;
    std::vector<std::pair<std::string, uint64_t>> todo{{"", m.r.events()[0].root_inode}};
    while (!todo.empty()) {
        // Copied, not referred to, because pop_back destroys the element.
        const auto [path, dir] = todo.back();
        todo.pop_back();
        // A folder can end up under two names: if a -> b is lost and the later b -> c is kept,
        // both a and c name it. Entering each folder once puts its contents under one of them and
        // keeps the walk finite should folders lead back to each other.
        if (!entered.insert(dir).second) continue;
        for (const auto& [name, inode] : children[dir]) {
            const std::string child = path.empty() ? name : path + "/" + name;
            Node node = node_at(m, inode, after);
            if (node.type == 'f') node.content = bytes(inode);
            tree[child] = node;
            if (node.type == 'd') todo.emplace_back(child, inode);
        }
    }
    return tree;
}

// Two states are the same when these strings match. The inode is left out, since it does not show
// on the disk, and told_done goes in so that a disk from before the writer was done stays apart
// from the same disk afterwards.
std::string key_of(const Tree& tree, bool told_done) {
    std::string out = told_done ? "done\n" : "before\n";
    for (const auto& [path, node] : tree)
        out += path + "\t" + node.type + "\t" + std::to_string(node.mode) + "\t" + node.content + "\t" + node.link + "\n";
    return out;
}

std::string lost_words(const Run& m, const std::vector<bool>& kept, size_t after) {
    std::string out;
    for (size_t i = 0; i < m.changes.size() && m.changes[i].event <= after; ++i)
        if (!kept[i]) out += (out.empty() ? "" : "; ") + m.changes[i].words + " (event " + std::to_string(m.changes[i].event) + ")";
    return out.empty() ? "no change of a name" : out;
}

}  // namespace

// An E line opens an event, R gives its root inode, each T line one entry of its listing, and a
// lone "." closes it. A line of another shape, or one that comes before the first E, makes the
// load fail. The identities are assigned last, once every listing is known.
bool Recording::load(const std::string& folder, std::string* error) {
    folder_ = folder;
    events_.clear();
    std::ifstream in(folder + "/events");
    if (!in) {
        *error = folder + "/events cannot be read";
        return false;
    }
    std::string line;
    Event* e = nullptr;
    // Set to false by each E line and back by ".", so a record that ends inside an event is
    // refused.
    bool closed = true;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split_tabs(line);
        if (f[0] == "E" && f.size() == 6) {
            events_.emplace_back();
            // Taken anew for each event, since emplace_back may move the vector's elements and
            // leave the old pointer dangling.
            e = &events_.back();
            e->kind = f[2];
            unhex(f[3], &e->text);
            e->synced = std::stoull(f[4]);
            e->synced_content = f[5];
            closed = false;
        } else if (f[0] == "R" && f.size() == 2 && e) {
            e->root_inode = std::stoull(f[1]);
        } else if (f[0] == "T" && f.size() == 8 && e) {
            Node n;
            n.type = f[1][0];
            n.inode = std::stoull(f[2]);
            // The mode is written in octal: "644" becomes 0644, which is 420.
            n.mode = static_cast<uint32_t>(std::stoul(f[3], nullptr, 8));
            n.content = n.type == 'f' ? f[5] : std::string();
            std::string path;
            unhex(f[6], &path);
            unhex(f[7], &n.link);
            e->tree[path] = n;
        } else if (f[0] == "." && e) {
            closed = true;
        } else {
            *error = folder + "/events holds a line it should not: " + line.substr(0, 80);
            return false;
        }
    }
    if (events_.empty() || !closed || events_[0].kind != "start") {
        *error = folder + "/events is cut short";
        return false;
    }
    tell_files_apart();
    return true;
}

// The system gives the inode number of a file that went to the next file or folder it makes, so
// a number names one file only from its first listing to its last: a number that comes back
// after a listing without it, or as another kind, is another file of the run.
void Recording::tell_files_apart() {
    struct Seen {
        uint64_t id;
        char type;
        size_t last;  // the last event that listed it
    };
    std::map<uint64_t, Seen> current;
    // Identities start at 1, so a synced value of 0 is never mistaken for a file of the run.
    uint64_t next = 1;
    // Returns the current identity of an inode number and notes that event k listed it.
    const auto identity = [&](uint64_t inode, char type, size_t k) {
        auto it = current.find(inode);
        // A number last listed at event 3 keeps its identity at event 4, but at event 5 it has
        // missed a listing (3 + 1 < 5) and gets a new one.
        if (it == current.end() || it->second.type != type || it->second.last + 1 < k)
            it = current.insert_or_assign(inode, Seen{next++, type, k}).first;
        it->second.last = k;
        return it->second.id;
    };
    for (size_t k = 0; k < events_.size(); ++k) {
        Event& e = events_[k];
        // The system's number is kept aside because e.synced still holds such numbers when it is
        // compared below, after root_inode has been replaced.
        const uint64_t root = e.root_inode;
        e.root_inode = identity(root, 'd', k);
        for (auto& [path, node] : e.tree) node.inode = identity(node.inode, node.type, k);
        // A file synced while it has no name below the root (made unnamed, or named elsewhere)
        // keeps the identity its next listing gives it.
        const bool syncs = e.kind == "sync" || e.kind == "range";
        if (syncs && e.synced == root) {
            e.synced = e.root_inode;
        } else if (syncs && e.synced != 0) {
            const auto it = current.find(e.synced);
            // Passing k + 1 marks the file as if the next event had listed it, so a listing there
            // finds the same identity and the sync counts for that file. The listing of this event
            // has to be handled first, or last == k could not tell whether the file had a name in
            // it.
            e.synced = it != current.end() && it->second.last == k ? it->second.id : identity(e.synced, 'f', k + 1);
        }
    }
}

size_t Recording::said(const std::string& text) const {
    for (size_t k = 0; k < events_.size(); ++k)
        if (events_[k].kind == "said" && events_[k].text.find(text) != std::string::npos) return k;
    return SIZE_MAX;
}

size_t Recording::mark(const std::string& label) const {
    for (size_t k = 0; k < events_.size(); ++k)
        if (events_[k].kind == "mark" && events_[k].text == label) return k;
    return SIZE_MAX;
}

// Only "empty" and ids beginning with 'f' have bytes to give. For other ids it returns false and
// out is left empty.
bool Recording::bytes(const std::string& content, std::string* out) const {
    out->clear();
    if (content == kEmpty) return true;
    if (content.empty() || content[0] != 'f') return false;
    std::ifstream in(folder_ + "/content/" + content, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *out = all.str();
    return true;
}

std::string Recording::story() const {
    std::string out;
    for (size_t k = 0; k < events_.size(); ++k) {
        std::string text = events_[k].text;
        // Keeps each event on one line even when the writer's text has line breaks.
        std::replace(text.begin(), text.end(), '\n', ' ');
        out += "  " + std::to_string(k) + " " + events_[k].kind + " " + text.substr(0, 160) + "\n";
    }
    return out;
}

namespace {

// The size of a file whose content id is id.
uint64_t content_size(const std::string& id) {
    if (id.empty() || id == kEmpty) return 0;
    if (id[0] == 'z' || id[0] == 'u') return std::stoull(id.substr(1));
    const size_t dash = id.rfind('-');
    return dash == std::string::npos ? 0 : std::stoull(id.substr(dash + 1));
}

}  // namespace

// Models the medium as one length per file, the bytes from the start of the file that have reached
// it. Files present at event 0 begin with their whole size there.
SyncFigures sync_figures(const Recording& r) {
    SyncFigures out;
    const auto& events = r.events();
    std::map<uint64_t, uint64_t> on_medium;  // a file -> its bytes from the first on the medium
    for (const auto& [path, node] : events[0].tree)
        if (node.type == 'f') on_medium[node.inode] = content_size(node.content);
    uint64_t stretch = 0;  // bytes brought to the medium since the writer last said something
    size_t syncs = 0;      // and its syncs since then
    // Ends a silent stretch. The comparisons are strict, so when two stretches tie the earlier one
    // keeps its event.
    const auto close_stretch = [&](size_t k) {
        if (stretch > out.most_synced_unsaid) out.most_synced_unsaid = stretch, out.most_synced_unsaid_at = k;
        if (syncs > out.most_syncs_unsaid) out.most_syncs_unsaid = syncs, out.most_syncs_unsaid_at = k;
        stretch = 0;
        syncs = 0;
    };
    // Credits only bytes that extend the part already there. With 100 bytes done, a range from 50
    // to 300 adds 200, while one from 400 to 500 adds nothing because it would leave a gap. The
    // length never goes down, even if the file shrinks.
    const auto bring = [&](uint64_t inode, uint64_t from, uint64_t to) {
        uint64_t& done = on_medium[inode];
        if (from > done || to <= done) return;
        stretch += to - done;
        done = to;
    };
    for (size_t k = 1; k < events.size(); ++k) {
        const Event& e = events[k];
        // Every byte a file gained since the last event was in the cache alone until this one.
        uint64_t unsynced = 0;
        for (const auto& [path, node] : e.tree) {
            if (node.type != 'f') continue;
            const uint64_t size = content_size(node.content), done = on_medium[node.inode];
            // The check also keeps the unsigned subtraction from wrapping when a file is now
            // shorter than what was once synced.
            if (size > done) unsynced += size - done;
        }
        // Measured before this event's own sync is credited. A file that grows by 500 bytes and is
        // then synced at event 3 counts 500 unsynced at 3, and nothing at 4 if it has not grown.
        if (unsynced > out.most_unsynced) out.most_unsynced = unsynced, out.most_unsynced_at = k;
        if (e.kind == "sync" || e.kind == "syncall") ++syncs;
        // The sync is still counted above, but "-" must not reach content_size: nothing follows
        // its dash, and stoull throws on an empty string.
        if (e.kind == "sync" && e.synced_content != "-") {
            bring(e.synced, 0, content_size(e.synced_content));
        } else if (e.kind == "range") {
            unsigned long long from = 0, to = 0;
            if (std::sscanf(e.text.c_str(), "sync_file_range %llu %llu", &from, &to) == 2) bring(e.synced, from, to);
        } else if (e.kind == "syncall") {
            for (const auto& [path, node] : e.tree)
                if (node.type == 'f') bring(node.inode, 0, content_size(node.content));
        } else if (e.kind == "said") {
            close_stretch(k);
        }
    }
    // The stretch after the last thing said has no event to end it, so the number of events stands
    // in.
    close_stretch(events.size());
    return out;
}

const char* model_name(Model m) { return m == Model::ext4_ordered ? "ext4 (data=ordered)" : "the POSIX minimum"; }

// The pointer leads into this state's tree, so it must not be used after the state is gone or its
// tree has changed.
const Node* State::find(const std::string& path) const {
    const auto it = tree.find(path);
    return it == tree.end() ? nullptr : &it->second;
}

std::string State::describe(const Recording& r) const {
    std::string out = std::string("under ") + model_name(model) + ", a power cut after event " + std::to_string(after);
    if (after < r.events().size()) out += " (" + r.events()[after].kind + " " + r.events()[after].text.substr(0, 160) + ")";
    out += (told_done ? ", after the writer said it was done" : "") + std::string("; lost: ") + how + "\nthe disk holds:\n";
    for (const auto& [path, node] : tree) {
        out += "  " + path + (node.type == 'd' ? "/" : node.type == 'l' ? " -> " + node.link : "");
        if (node.type == 'f') {
            const size_t dash = node.content.rfind('-');
            // Shows the size part of the id, so "f3a-120" reads as 120 bytes. An id without a dash
            // is printed whole, letter included.
            out += " (" + (node.content == kEmpty ? std::string("0") : dash == std::string::npos ? node.content : node.content.substr(dash + 1)) + " bytes)";
        }
        out += "\n";
    }
    return out + "the run:\n" + r.story();
}

// For each moment it builds lists of which changes survive, then tries each list with unsynced
// bytes lost and with them kept. Many combinations give the same disk, so the result is far
// shorter than the number of tries.
std::vector<State> crash_states(const Recording& r, Model model, size_t done_at) {
    Run m{r, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    build(m);
    std::vector<State> out;
    std::set<std::string> seen;
    // Builds one disk and stores it unless an equal one is there already. As moments are tried in
    // ascending order, the one stored has the earliest moment.
    const auto add = [&](size_t after, const std::vector<bool>& kept, bool bytes_kept,
                         const std::map<uint64_t, std::string>& written_at_rename) {
        State s;
        s.model = model;
        s.after = after;
        s.told_done = done_at != SIZE_MAX && after >= done_at;
        s.tree = disk(m, after, kept, [&](uint64_t inode) {
            if (bytes_kept) return latest_content(m, inode, after);
            if (const auto it = written_at_rename.find(inode); it != written_at_rename.end()) return it->second;
            return synced_content(m, inode, after);
        });
        if (!seen.insert(key_of(s.tree, s.told_done)).second) return;
        s.how = lost_words(m, kept, after) + (bytes_kept ? "" : "; every unsynced byte");
        out.push_back(std::move(s));
    };
    const size_t n = r.events().size();
    for (size_t after = 0; after < n; ++after) {
        // The changes made up to this moment, by their index in m.changes.
        std::vector<size_t> made;
        for (size_t i = 0; i < m.changes.size() && m.changes[i].event <= after; ++i) made.push_back(i);
        std::vector<std::vector<bool>> choices;
        if (model == Model::ext4_ordered) {
            // Every change up to the last sync of anything, then any number of the later ones in
            // their order.
            const size_t last = last_at_or_before(m.any_syncs, after);
            size_t first_free = 0;
            while (first_free < made.size() && last != SIZE_MAX && m.changes[made[first_free]].event <= last) ++first_free;
            // With changes at events 1, 2 and 4 and a sync at 3, a cut after 4 gives first_free =
            // 2, so two lists: the first two changes, or all three. The bound is inclusive, so
            // there is a list even when no change was made.
            for (size_t upto = first_free; upto <= made.size(); ++upto) {
                std::vector<bool> kept(m.changes.size(), false);
                for (size_t i = 0; i < upto; ++i) kept[made[i]] = true;
                choices.push_back(kept);
            }
        } else {
            // Synced changes stay; of the rest, all or none may be lost, each one alone, or each
            // one with every later unsynced one.
            std::vector<size_t> unsynced;
            std::vector<bool> all(m.changes.size(), false);
            for (const size_t i : made) {
                all[i] = true;
                if (!change_synced(m, m.changes[i], after)) unsynced.push_back(i);
            }
            choices.push_back(all);
            // For unsynced changes A, B and C this loses A, then A B C, then B, then B C, then C
            // twice over. The repeat does no harm since add drops equal disks, and losing
            // everything unsynced is the onwards case of the first.
            for (size_t u = 0; u < unsynced.size(); ++u) {
                std::vector<bool> alone = all, onwards = all;
                alone[unsynced[u]] = false;
                for (size_t v = u; v < unsynced.size(); ++v) onwards[unsynced[v]] = false;
                choices.push_back(alone);
                choices.push_back(onwards);
            }
        }
        for (const std::vector<bool>& kept : choices) {
            // ext4 writes a file's bytes before a rename that puts it in the place of another.
            std::map<uint64_t, std::string> written_at_rename;
            if (model == Model::ext4_ordered) {
                for (const size_t i : made) {
                    const Change& c = m.changes[i];
                    // A lost rename forced nothing out, a new name in a free place does not
                    // either, and a folder has no bytes of its own.
                    if (!kept[i] || !c.replaced || is_folder(m, c.inode)) continue;
                    const auto syncs = m.file_syncs.find(c.inode);
                    const size_t synced_at = syncs == m.file_syncs.end() ? SIZE_MAX : last_at_or_before(syncs->second, after);
                    // The entry made below would take precedence over the file's synced bytes, so
                    // it is left out when the file's own sync came at or after the rename and
                    // holds what counts.
                    if (synced_at != SIZE_MAX && synced_at >= c.event) continue;
                    written_at_rename[c.inode] = latest_content(m, c.inode, c.event);
                }
            }
            add(after, kept, false, written_at_rename);
            add(after, kept, true, written_at_rename);
        }
    }
    return out;
}

// The root must already exist. Each name becomes a file of its own, so two names that were hard
// links to one file come out as two files with equal bytes.
bool materialize(const Recording& r, const State& state, const std::string& root, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        fs::remove_all(entry.path(), ec);
        // remove_all clears ec when it succeeds, so going on after a failure could hide it from
        // the check below.
        if (ec) break;
    }
    if (ec) {
        *error = root + " cannot be emptied: " + ec.message();
        return false;
    }
    std::vector<std::pair<std::string, uint32_t>> folders;  // their modes go on last
    // The map's order puts "a" before "a/b", so a folder is made before anything inside it.
    for (const auto& [path, node] : state.tree) {
        const std::string full = root + "/" + path;
        bool ok = true;
        if (node.type == 'd') {
            // Made writable for now, because a folder recorded as read-only would refuse the
            // entries still to come.
            ok = ::mkdir(full.c_str(), 0755) == 0;
            folders.emplace_back(full, node.mode);
        } else if (node.type == 'l') {
            ok = ::symlink(node.link.c_str(), full.c_str()) == 0;
        } else if (node.type == 'f') {
            const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ok = fd >= 0;
            std::string bytes;
            // Handled before r.bytes, which refuses ids beginning with 'z'. Growing an empty file
            // with ftruncate gives the recorded size, reading as zeros, without writing any bytes.
            if (ok && node.content[0] == 'z') {
                ok = ::ftruncate(fd, static_cast<off_t>(std::stoull(node.content.substr(1)))) == 0;
            } else if (ok && r.bytes(node.content, &bytes)) {
                for (size_t done = 0; ok && done < bytes.size();) {
                    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
                    ok = w > 0;
                    // write may take fewer bytes than it was given, so the loop goes on from where
                    // it stopped.
                    if (ok) done += static_cast<size_t>(w);
                }
            } else if (ok) {
                *error = full + ": its bytes were not recorded (" + node.content + ")";
                ::close(fd);
                return false;
            }
            // fchmod sets the exact mode, which the mode given to open would not, since the umask
            // is taken off that one.
            if (fd >= 0 && (::fchmod(fd, node.mode) != 0 || ::close(fd) != 0)) ok = false;
        }
        // Anything else (a pipe, a device) is not made again.
        if (!ok) {
            *error = full + " cannot be made: " + std::strerror(errno);
            return false;
        }
    }
    // Goes deepest first: once a folder loses its search permission, nothing below it can be
    // reached by path to set its mode.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::chmod(it->first.c_str(), it->second);
    return true;
}

// Also gives nullopt for a regular file whose id has no recorded bytes, such as one beginning with
// 'z'. An empty file gives an empty string, so test the optional and not the length.
std::optional<std::string> file_bytes(const Recording& r, const State& state, const std::string& path) {
    const Node* node = state.find(path);
    std::string bytes;
    if (!node || node->type != 'f' || !r.bytes(node->content, &bytes)) return std::nullopt;
    return bytes;
}

}  // namespace power_cut
