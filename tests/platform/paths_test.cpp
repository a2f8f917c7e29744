/*
 * Hands rows of three folders to the host and checks the data folder and the save root it derives:
 * the first folder that is not empty wins, and trailing slashes are dropped.
 */
#include "host/platform/paths.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(LocalAppData, LocalAppDataThenXdgThenHomeOfTheFoldersHandedIn) {
    // The row with no folders expects the home in the user database, so the test needs such an
    // entry to compare with.
    const passwd* pw = getpwuid(getuid());
    ASSERT_TRUE(pw && pw->pw_dir && *pw->pw_dir);
    const std::string user_home = pw->pw_dir;
    const struct {
        UserFolders folders;
        std::string want;
    } cases[] = {
        {{"/tmp/lad", "/tmp/xdg", "/home/u"}, "/tmp/lad"},
        {{"/tmp/lad//", "", "/home/u"}, "/tmp/lad"},
        {{"", "/tmp/xdg/", "/home/u"}, "/tmp/xdg"},
        {{"", "", "/home/u/"}, "/home/u/.local/share"},
        {{"", "", "/"}, "/.local/share"},
        {{}, (user_home == "/" ? "" : user_home) + "/.local/share"},  // HOME unset: the user database's
    };
    // The environment is the program's start's to read, not these functions'.
    setenv("LOCALAPPDATA", "/tmp/from-the-environment", 1);
    for (const auto& c : cases) {
        user_folders_configure(c.folders);
        EXPECT_EQ(local_app_data_dir(), c.want) << c.folders.local_app_data << "|" << c.folders.home;
        EXPECT_EQ(save_root_dir(), c.want + "/Talvero Cup");
    }
    unsetenv("LOCALAPPDATA");
    // The configured folders outlast the test, so they are emptied again.
    user_folders_configure({});
}

}  // namespace
