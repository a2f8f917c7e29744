#pragma once
// A settings folder of the test's own: the user's folders point at a temporary folder, and the
// files of its "TalveroCup" folder can be written and read back whole.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

class SettingsFolder {
public:
    SettingsFolder() { user_folders_point_at(base_.path()); }

    const std::string& base() const { return base_.path(); }
    std::string dir() const { return base() + "/TalveroCup"; }
    std::string path(const std::string& name) const { return dir() + "/" + name; }

    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

private:
    TempFolder base_{"config_test_"};
};
