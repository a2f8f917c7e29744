// The settings application's command line, as a user runs the program from a terminal: help, a
// refused argument and a start without a display end at once with their exit codes, before any
// window (every run has a time bound).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tools/tool_process.h"

namespace {

constexpr int kTimeoutMs = 20000;

TEST(ConfigCommandLine, HelpUnknownArgumentsAndNoDisplay) {
    TempDir tmp;
    const std::vector<std::string> no_display{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                              "LOCALAPPDATA=" + tmp.path()};
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exit_code;
        std::string out_first;  // the first line of standard output
        std::string errors;     // what standard error begins with
    } cases[] = {
        {{"--help"}, no_display, 0, "usage: config [--help]", ""},
        {{"-h"}, no_display, 0, "usage: config [--help]", ""},
        {{"--bogus"}, no_display, 2, "", "config: unknown option '--bogus'\n\nusage: config [--help]\n"},
        {{"settings.ini"}, no_display, 2, "", "config: unknown argument 'settings.ini'\n\nusage: config [--help]\n"},
        {{}, no_display, 1, "",
         "config: the settings window cannot be shown: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n"},
        // A display that is named but not there: Qt's failure, in one line of its own words.
        {{}, {"DISPLAY=:4077", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb", "LOCALAPPDATA=" + tmp.path()}, 1, "",
         "config: the settings window cannot be shown: no usable display ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.env));
        const ToolRun r = run_tool(CONFIG_PROGRAM, c.args, c.env, {}, kTimeoutMs);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.text();
        EXPECT_EQ(r.signal, 0) << r.text();
        if (c.out_first.empty()) {
            EXPECT_TRUE(r.lines.empty()) << r.text();
        } else {
            ASSERT_FALSE(r.lines.empty());
            EXPECT_EQ(r.lines[0], c.out_first);
            EXPECT_NE(r.text().find("  " + tmp.path() + "/TalveroCup\n"), std::string::npos) << r.text();
        }
        EXPECT_EQ(r.errors.rfind(c.errors, 0), 0u) << r.errors;
        if (c.exit_code == 1) {  // one line, and none of Qt's advice to reinstall
            EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        }
    }
}

TEST(ConfigCommandLine, HelpNamesWhyThereIsNoSettingsFolder) {
    TempDir tmp;
    const std::string base = tmp.path() + "/" + std::string(221 - tmp.path().size() - 1, 'x');
    const ToolRun r = run_tool(CONFIG_PROGRAM, {"--help"}, {"LOCALAPPDATA=" + base}, {}, kTimeoutMs);
    EXPECT_EQ(r.exit_code, 0) << r.text();
    EXPECT_NE(r.text().find("  (no settings folder: the user's data folder " + base +
                            " is 221 bytes long, longer than the 220 bytes it may have)"),
              std::string::npos)
        << r.text();
}

}  // namespace
