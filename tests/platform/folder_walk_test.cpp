// The one folder walk: each folder once however links lead to it, never a folder that holds the
// start, bounded work, and a removal that takes links themselves.
#include "host/platform/folder_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::WalkEnd;
using platform::WalkEntry;
using platform::WalkKind;
using platform::WalkLinks;
using platform::WalkStep;

void write(const std::string& path, const std::string& text = "x") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// What a walk met: every entry below the start as "relative path:kind", in the walk's order.
struct Seen {
    std::string start;
    std::vector<std::string> entries;
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const std::string& e : entries)
            if (e.size() > 5 && e.compare(e.size() - 5, 5, ":file") == 0) out.push_back(e.substr(0, e.size() - 5));
        return out;
    }
};

WalkStep record(const WalkEntry& e, uint32_t*, void* user) {
    Seen& seen = *static_cast<Seen*>(user);
    static const char* const kinds[] = {"file", "folder", "link", "other"};
    seen.entries.push_back(e.path.substr(seen.start.size() + 1) + ":" + kinds[static_cast<int>(e.kind)]);
    return e.kind == WalkKind::folder ? WalkStep::enter : WalkStep::next;
}

platform::WalkResult walk(const std::string& start, WalkLinks links, Seen* seen,
                          const platform::WalkBounds& bounds = platform::WalkBounds{}) {
    seen->start = start;
    platform::WalkVisitor visitor;
    visitor.visit = record;
    visitor.user = seen;
    return platform::walk_folders(start, links, 0, visitor, bounds);
}

class FolderWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.empty());
        write(start_ + "/a.dds");
        write(start_ + "/sub/b.dds");
        write(root_ + "/elsewhere/c.dds");
    }
    void link(const std::string& target, const std::string& name) const {
        ASSERT_EQ(::symlink(target.c_str(), (start_ + "/" + name).c_str()), 0) << name;
    }
    const TempFolder folder_{"zuzaze_walk_"};
    const std::string root_ = folder_.path();
    const std::string start_ = root_ + "/pack";
};

// Whatever the links, a walk that follows them meets each file once and enters nothing that
// holds its start: links round to the start, up to a folder above, to "/", and several links to
// one folder elsewhere (which is still entered, through the first of them).
TEST_F(FolderWalk, LinksNeverMakeAFolderCountTwiceNorLeadAboveTheStart) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // target, name below the start
        std::vector<std::string> files;
        uint64_t folders;  // entered, the start among them
    };
    const std::vector<std::string> own = {"a.dds", "sub/b.dds"};
    const Case cases[] = {
        {"six links to the start", {{".", "l1"}, {".", "l2"}, {".", "l3"}, {".", "l4"}, {".", "l5"}, {".", "l6"}}, own, 2},
        {"a loop between a folder and the start", {{"..", "sub/back"}, {"../sub", "sub/again"}}, own, 2},
        {"a link to the folder above", {{"..", "up"}, {root_, "up_by_name"}}, own, 2},
        {"a link to the top", {{"/", "top"}}, own, 2},
        {"two links to one folder elsewhere", {{root_ + "/elsewhere", "m1"}, {"../elsewhere", "m2"}},
         {"a.dds", "m1/c.dds", "sub/b.dds"}, 3},
        {"a linked file and a dangling link", {{root_ + "/elsewhere/c.dds", "linked.dds"}, {root_ + "/none", "gone"}},
         {"a.dds", "linked.dds", "sub/b.dds"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<fs::path> old_links;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(start_))
            if (e.is_symlink()) old_links.push_back(e.path());
        for (const fs::path& p : old_links) fs::remove(p);
        for (const auto& [target, name] : c.links) link(target, name);
        Seen seen;
        const platform::WalkResult r = walk(start_, WalkLinks::follow, &seen);
        EXPECT_EQ(r.end, WalkEnd::done);
        EXPECT_EQ(r.folders, c.folders);
        EXPECT_EQ(seen.files(), c.files);
    }
}

// A pack folder that is itself a link, and a subfolder that links to another disk, are walked
// when links are followed; where they are not, a link is an entry and a linked start is not
// walked at all.
TEST_F(FolderWalk, LinkedStartsAndSubfoldersFollowOnlyWhereAsked) {
    link(root_ + "/elsewhere", "linked");
    const std::string linked_start = root_ + "/pack_link";
    ASSERT_EQ(::symlink(start_.c_str(), linked_start.c_str()), 0);

    Seen followed;
    EXPECT_EQ(walk(linked_start, WalkLinks::follow, &followed).end, WalkEnd::done);
    EXPECT_EQ(followed.files(), (std::vector<std::string>{"a.dds", "linked/c.dds", "sub/b.dds"}));

    Seen kept;
    EXPECT_EQ(walk(start_, WalkLinks::never, &kept).end, WalkEnd::done);
    EXPECT_EQ(kept.entries, (std::vector<std::string>{"a.dds:file", "linked:link", "sub:folder", "sub/b.dds:file"}));
    Seen none;
    EXPECT_EQ(walk(linked_start, WalkLinks::never, &none).end, WalkEnd::unreadable);
    EXPECT_TRUE(none.entries.empty());
    EXPECT_EQ(walk(root_ + "/missing", WalkLinks::follow, &none).end, WalkEnd::unreadable);
    EXPECT_EQ(walk(start_ + "/a.dds", WalkLinks::follow, &none).end, WalkEnd::unreadable);
}

// The walk ends at each of its bounds, says how far it came, and a visit can end it early.
TEST_F(FolderWalk, TheWorkIsBoundedAndAVisitCanEndIt) {
    for (int i = 0; i < 4; ++i) write(start_ + "/f" + std::to_string(i) + "/x/y.dds");
    struct Case {
        platform::WalkBounds bounds;
        WalkEnd end;
        uint64_t folders, entries;
    };
    platform::WalkBounds few_folders, few_entries, shallow;
    few_folders.max_folders = 3;
    few_entries.max_entries = 5;
    shallow.max_depth = 0;
    const Case cases[] = {
        {platform::WalkBounds{}, WalkEnd::done, 10, 15},  // the start, sub, 4 x (f, x)
        {few_folders, WalkEnd::bounded, 3, 8},
        {few_entries, WalkEnd::bounded, 2, 5},
        {shallow, WalkEnd::done, 1, 6},
    };
    for (const Case& c : cases) {
        Seen seen;
        const platform::WalkResult r = walk(start_, WalkLinks::follow, &seen, c.bounds);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.folders, c.folders);
        EXPECT_EQ(r.entries, c.entries);
    }
    Seen seen;
    const platform::WalkResult r = walk(start_, WalkLinks::follow, &seen, few_folders);
    EXPECT_EQ(platform::walk_bounded_text(start_, r), "the walk below " + start_ +
                                                          " stopped at its bound (3 folders, 8 entries); what lies "
                                                          "beyond was not looked at");

    platform::WalkVisitor first_file;
    first_file.visit = [](const WalkEntry& e, uint32_t*, void*) {
        return e.kind == WalkKind::file ? WalkStep::stop : WalkStep::enter;
    };
    EXPECT_EQ(platform::walk_folders(start_, WalkLinks::follow, 0, first_file).end, WalkEnd::stopped);
}

// Tags flow from a folder to everything below it.
TEST_F(FolderWalk, AFolderPassesItsTagDown) {
    struct Tags {
        std::vector<std::pair<std::string, uint32_t>> files;
    } tags;
    platform::WalkVisitor visitor;
    visitor.user = &tags;
    visitor.visit = [](const WalkEntry& e, uint32_t* below, void* user) {
        if (e.kind != WalkKind::folder) {
            static_cast<Tags*>(user)->files.emplace_back(e.name, e.tag);
            return WalkStep::next;
        }
        *below = e.tag + 10;
        return WalkStep::enter;
    };
    platform::walk_folders(start_, WalkLinks::follow, 1, visitor);
    EXPECT_EQ(tags.files, (std::vector<std::pair<std::string, uint32_t>>{{"a.dds", 1}, {"b.dds", 11}}));
}

// A removal takes the tree and every link in it, never what a link leads to; a link or a file
// in the tree's own place goes alone.
TEST_F(FolderWalk, RemovalTakesLinksThemselvesAndNothingOutside) {
    link(root_ + "/elsewhere", "sub/to_folder");
    link(root_ + "/elsewhere/c.dds", "to_file");
    link(root_, "up");
    link(root_ + "/none", "gone");
    ASSERT_EQ(::mkfifo((start_ + "/pipe").c_str(), 0600), 0);
    fs::create_directories(start_ + "/deep/er/still");
    fs::create_directories(start_ + "/closed");
    ::chmod((start_ + "/closed").c_str(), 0);  // empty and unreadable: still removable
    EXPECT_TRUE(platform::remove_tree(start_));
    EXPECT_FALSE(fs::exists(fs::symlink_status(start_)));
    std::ifstream kept(root_ + "/elsewhere/c.dds");
    EXPECT_TRUE(kept.good());

    const std::string linked = root_ + "/linked_tree";
    ASSERT_EQ(::symlink((root_ + "/elsewhere").c_str(), linked.c_str()), 0);
    EXPECT_TRUE(platform::remove_tree(linked));
    EXPECT_FALSE(fs::exists(fs::symlink_status(linked)));
    EXPECT_TRUE(fs::exists(root_ + "/elsewhere/c.dds"));
    EXPECT_TRUE(platform::remove_tree(root_ + "/elsewhere/c.dds"));
    EXPECT_FALSE(fs::exists(root_ + "/elsewhere/c.dds"));
    EXPECT_TRUE(platform::remove_tree(root_ + "/missing"));
}

}  // namespace
