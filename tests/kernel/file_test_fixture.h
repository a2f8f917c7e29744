#pragma once
// Temporary host roots for the path and file tests: a game folder, a save root and the guest
// records (OBJECT_STRING, OBJECT_ATTRIBUTES) the file exports read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "host/core/guest_memory.h"
#include "host/kernel/xbox_paths.h"
#include "host/platform/files.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/support/temp_folder.h"

namespace file_test {

// A fresh folder for one file test, removed with its contents at the end.
class TempDir : public TempFolder {
public:
    TempDir() : TempFolder("zuzaze_files_") {}
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Game folder <tmp>/game, save root <tmp>/save, paths initialised over them.
class RootsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        game_ = tmp_.path() + "/game";
        save_ = tmp_.path() + "/save";
        ASSERT_TRUE(platform::make_dirs(game_));
        paths_reset_for_tests();
        init_paths(game_.c_str(), save_.c_str());
    }
    void TearDown() override { paths_reset_for_tests(); }

    TempDir tmp_;
    std::string game_, save_;
};

// An OBJECT_STRING over console text, in guest scratch memory.
inline GuestVa object_string(const std::string& text) {
    const GuestVa buffer = kernel_test::guest_bytes(text.data(), static_cast<uint32_t>(text.size() + 1));
    const GuestVa s = kernel_test::guest_scratch(8);
    store16(s, static_cast<uint16_t>(text.size()));
    store16(s + 2, static_cast<uint16_t>(text.size() + 1));
    store32(s + 4, buffer);
    return s;
}

// OBJECT_ATTRIBUTES {RootDirectory, ObjectName, Attributes}.
inline GuestVa object_attributes(const std::string& name, uint32_t root = 0) {
    const GuestVa oa = kernel_test::guest_scratch(12);
    store32(oa, root);
    store32(oa + 4, object_string(name));
    store32(oa + 8, 0x40);
    return oa;
}

}  // namespace file_test
