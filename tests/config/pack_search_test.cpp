#include "config/pack_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/platform/paths.h"
#include "tests/config/settings_folder.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kImage21 = "0123456789abcdef0.dds";  // 21 characters

// A pack folder holding one file at a path below it.
struct PackTree {
    SettingsFolder folder;
    std::string root = folder.base() + "/texture_pack";
    explicit PackTree(const std::string& file) {
        fs::create_directories(root);
        if (file.empty()) return;
        fs::create_directories(fs::path(root + "/" + file).parent_path());
        std::ofstream(root + "/" + file) << "x";
    }
};

std::string levels(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "d" + std::to_string(i) + "/";
    return out;
}

TEST(PackSearch, WhatCountsAsAPackImage) {
    struct Case {
        std::string file;
        bool found;
    };
    const Case cases[] = {
        {"0123456789abcdef.dds", false},  // 20 characters: too short
        {kImage21, true},
        {"0123456789ABCDEF0.PNG", true},
        {"some_longer_texture_name.bMp", true},
        {"some_longer_texture_name.jpg", false},
        {"some_longer_texture_name.dds.txt", false},
        {"crowd/stands/0123456789abcdef0.dds", true},
        {levels(8) + kImage21, true},     // eight folders down: still seen
        {levels(9) + kImage21, false},    // nine: out of reach
        {std::string(".cache/") + kImage21, false},  // dot folders are never entered
        {std::string(".") + kImage21, false},
        {"", false},
    };
    for (const Case& c : cases) {
        PackTree tree(c.file);
        EXPECT_EQ(find_texture_images(tree.root, 0), c.found) << c.file;
    }
    EXPECT_FALSE(find_texture_images("/nonexistent/texture_pack", 0));
}

// The search runs in a child, so a walk that does not end fails by the child's timeout instead of
// holding the suite.
std::string g_searched;
void search_and_print() { std::printf("found=%d\n", find_texture_images(g_searched, 0) ? 1 : 0); }

// Links in any layout end the search at once: links to the pack folder itself, to the folder
// above it and to "/" find nothing that the pack does not hold. An image in a folder linked
// from another disk is found, and so is a pack folder that is itself a link.
TEST(PackSearch, LinksNeverHoldTheSearchAndLinkedFoldersAreSearched) {
    PackTree tree("");
    const std::string disk = tree.folder.base() + "/disk";
    fs::create_directories(disk + "/elsewhere/deeper");
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) ASSERT_TRUE(place_link(".", tree.root + "/" + name));
    ASSERT_TRUE(place_link("..", tree.root + "/up"));
    ASSERT_TRUE(place_link("/", tree.root + "/top"));
    ASSERT_TRUE(place_link(disk + "/elsewhere", tree.root + "/linked"));
    ASSERT_TRUE(place_link(tree.root, disk + "/pack_link"));
    struct Case {
        std::string folder;
        bool image_elsewhere, found;
    };
    const Case cases[] = {
        {tree.root, false, false},
        {tree.root, true, true},
        {disk + "/pack_link", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + (c.image_elsewhere ? " with an image elsewhere" : ""));
        if (c.image_elsewhere) std::ofstream(disk + "/elsewhere/deeper/" + kImage21) << "x";
        g_searched = c.folder;
        const ChildResult r = run_in_child(search_and_print, 15);
        EXPECT_TRUE(r.exited(0)) << r.output;
        EXPECT_EQ(r.output, c.found ? "found=1\n" : "found=0\n");
    }
}

// The game's folders in the game's order: the settings folder's pack, then the one beside the
// game's program; ZUZAZE_TEXPACK alone when it is set.
TEST(PackSearch, TheFoldersAreTheGamesInItsOrder) {
    SettingsFolder folder;
    std::vector<std::string> order = pack_folders();
    std::string exe = program_path();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], folder.dir() + "/texture_pack");
    EXPECT_EQ(order[1], exe.substr(0, exe.rfind('/')) + "/texture_pack");
    pack_search_configure("/somewhere/pack");
    EXPECT_EQ(pack_folders(), std::vector<std::string>{"/somewhere/pack"});
    pack_search_configure("");

    PackTree beside(kImage21), user(kImage21), empty("");
    EXPECT_EQ(first_pack_folder({beside.root, user.root}), 0);
    EXPECT_EQ(first_pack_folder({empty.root, user.root}), 1);
    EXPECT_EQ(first_pack_folder({empty.root, "/nonexistent"}), -1);
}

// The settings application finds the game's program beside itself, or one folder up where a
// build keeps it in a folder of its own.
TEST(PackSearch, TheGamesProgramIsBesideOrOneFolderUp) {
    SettingsFolder folder;
    const std::string root = folder.base();
    fs::create_directories(root + "/build/config");
    fs::create_directories(root + "/installed");
    fs::create_directories(root + "/alone");
    std::ofstream(root + "/build/talvero_zuzaze") << "x";
    std::ofstream(root + "/installed/talvero_zuzaze") << "x";
    EXPECT_EQ(game_program_folder(root + "/build/config/config"), root + "/build");
    EXPECT_EQ(game_program_folder(root + "/installed/config"), root + "/installed");
    EXPECT_EQ(game_program_folder(root + "/alone/config"), root + "/alone");
    EXPECT_EQ(game_program_folder("config"), "");
}

}  // namespace
