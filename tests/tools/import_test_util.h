#pragma once
// Helpers of the import tests: the fixture's disc files and running the tests' build of
// talvero_import.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/disc_image_writer.h"
#include "tests/tools/import_fixture.h"
#include "tests/tools/tool_process.h"

namespace import_test {

inline ToolRun run_import(const std::vector<std::string>& args, const std::string& cwd = {}, int timeout_ms = 60000) {
    return run_tool(TALVERO_IMPORT_TESTKIT, args, {}, cwd, timeout_ms);
}

inline std::string as_string(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The id of a process that has ended, as a killed run's is.
inline pid_t gone_pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Every file of the manifest, default.xbe first so that the data of the last table row ends
// the image.
inline std::vector<disc_writer::DiscFile> disc_files() {
    const talvero_import::Manifest& m = talvero_import::game_manifest;
    std::vector<disc_writer::DiscFile> files{{"default.xbe", import_fixture::file_contents(import_fixture::kXbeRow)}};
    for (int row = 0; row < import_fixture::kXbeRow; ++row)
        files.push_back({m.rows[row].name, import_fixture::file_contents(row)});
    return files;
}

// The PROGRESS lines' byte counts, checked for form and rise; the first non-progress line's
// index in *rest.
inline std::vector<unsigned long long> progress_counts(const ToolRun& r, size_t* rest = nullptr) {
    std::vector<unsigned long long> counts;
    size_t i = 0;
    for (; i < r.lines.size(); ++i) {
        unsigned long long done = 0, total = 0;
        char tail = 0;
        if (std::sscanf(r.lines[i].c_str(), "PROGRESS %llu %llu%c", &done, &total, &tail) != 2) break;
        EXPECT_EQ(total, import_fixture::kTotal);
        if (!counts.empty()) {
            EXPECT_GT(done, counts.back());
        }
        counts.push_back(done);
    }
    if (rest) *rest = i;
    return counts;
}

// Expects a complete import into dest: progress up to the total, "OK 10 files", exit 0 and
// every file with its contents.
inline void expect_complete(const ToolRun& r, const std::string& dest) {
    size_t rest = 0;
    const auto counts = progress_counts(r, &rest);
    ASSERT_EQ(r.exit_code, 0) << r.text();
    ASSERT_FALSE(counts.empty()) << r.text();
    EXPECT_EQ(counts.back(), import_fixture::kTotal);
    ASSERT_EQ(rest + 1, r.lines.size()) << r.text();
    EXPECT_EQ(r.last(), "OK 10 files");
    EXPECT_EQ(r.errors, "");
    const talvero_import::Manifest& m = talvero_import::game_manifest;
    for (size_t row = 0; row < m.count; ++row)
        EXPECT_EQ(read_file(dest + "/" + m.rows[row].name), as_string(import_fixture::file_contents(int(row))))
            << m.rows[row].name;
}

}  // namespace import_test
