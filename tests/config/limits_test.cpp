// The settings application under the limits a user's machine sets (its test build, run as a
// user runs it): a Save past the file-size limit shows its box and keeps the files, and memory or
// threads running out end the program with what ran out named on standard error and in a box,
// never with the system's signal or the C++ library's abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 20000;

TEST(ConfigLimits, ASaveOrTheProgramMeetingALimitSaysWhichInItsBox) {
    constexpr const char* kSettings = "; mine\n[display]\nmsaa=4\n";
    constexpr const char* kKeymap = "; mine\n[keys]\ndpad_up=38\n";
    const std::string stop = "The settings application has to stop. Changes not saved are lost. | ";
    const struct {
        const char* step;
        const char* file_size;  // the file-size limit in bytes, "" for none
        int exit_code;
        std::string box;     // the box's text after the settings folder's path, or after stop
        std::string errors;  // a line standard error holds ("" for none of ours)
    } cases[] = {
        // The temporary file of settings.ini meets the limit: the box, as for a full disk.
        {"save", "64", 0, "/settings.ini: File too large (the file-size limit, ulimit -f, stopped it)", ""},
        {"out_of_memory", "", 1, "std::bad_alloc: Cannot allocate memory (out of memory or of address space, ulimit -v)",
         "config: the settings application has to stop: std::bad_alloc: Cannot allocate memory (out of memory or of "
         "address space, ulimit -v)\n"},
        {"no_thread", "", 1,
         "std::system_error: Resource temporarily unavailable (the limit on processes and threads, ulimit -u, is "
         "reached)",
         "config: the settings application has to stop: std::system_error: Resource temporarily unavailable (the "
         "limit on processes and threads, ulimit -u, is reached)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TempDir tmp;
        const std::string dir = tmp.path() + "/TalveroCup";
        fs::create_directories(dir);
        write_file(dir + "/settings.ini", kSettings);
        write_file(dir + "/keymap.ini", kKeymap);
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "LOCALAPPDATA=" + tmp.path(),
                                     std::string("CONFIG_TESTKIT=") + c.step};
        if (*c.file_size) env.push_back(std::string("CONFIG_TESTKIT_FILE_SIZE=") + c.file_size);
        const ToolRun r = run_tool(CONFIG_TESTKIT, {}, env, {}, kTimeoutMs);

        EXPECT_EQ(r.signal, 0) << r.text() << r.errors;
        EXPECT_EQ(r.exit_code, c.exit_code) << r.text() << r.errors;
        const std::string box = c.exit_code == 0 ? "box: The settings could not be saved. | " + dir + c.box : "box: " + stop + c.box;
        EXPECT_EQ(r.lines, std::vector<std::string>{box}) << r.errors;
        if (!c.errors.empty()) {
            EXPECT_NE(r.errors.find(c.errors), std::string::npos) << r.errors;
        }
        EXPECT_EQ(r.errors.find("terminate called"), std::string::npos) << r.errors;
        EXPECT_EQ(read_file(dir + "/settings.ini"), kSettings);
        EXPECT_EQ(read_file(dir + "/keymap.ini"), kKeymap);
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }
}

}  // namespace
