#include "host/platform/paths.h"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace {

TEST(LocalAppData, LocalAppDataThenXdgThenHome) {
    struct Case {
        const char* local;
        const char* xdg;
        const char* home;
        const char* want;
    };
    const Case cases[] = {
        {"/tmp/lad", "/tmp/xdg", "/home/u", "/tmp/lad"},
        {"/tmp/lad/", nullptr, "/home/u", "/tmp/lad"},
        {"", "/tmp/xdg", "/home/u", "/tmp/xdg"},
        {nullptr, "/tmp/xdg", "/home/u", "/tmp/xdg"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share"},
    };
    auto put = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
    for (const Case& c : cases) {
        put("LOCALAPPDATA", c.local);
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(local_app_data_dir(), c.want);
        EXPECT_EQ(save_root_dir(), std::string(c.want) + "/Talvero Cup");
    }
}

}  // namespace
