// The import on a slow medium: the tests' build of the tool records its syncs, range waits and
// lines (tests/power_cut/record.h), and the record tells how many bytes of its copies were in the
// system's cache alone at any moment, and how much the medium had to take between two lines. The
// tool is given a bound of two copy blocks, which the tests' largest file (2.5 MB) passes. A stop
// (SIGINT, SIGTERM) sent while the tool waits for the medium to take that file, with each synced
// byte costing time as on a slow medium, ends the tool after at most the bound's sync, leaves
// what a kill leaves, and the next run clears it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/platform/files.h"
#include "tests/power_cut/crash_states.h"
#include "tests/power_cut/record.h"
#include "tests/support/wait_until.h"
#include "tests/tools/import_test_util.h"

using namespace import_test;
using power_cut::Recording;
using power_cut::SyncFigures;

namespace {

const talvero_import::Manifest& m = talvero_import::game_manifest;
constexpr uint64_t kBound = uint64_t{2} << 20;
// A medium of 2 MB/s: the bound's sync takes about a second, the big file's copy longer.
constexpr uint64_t kNsPerByte = 500;

std::string new_bytes(size_t row) { return as_string(import_fixture::file_contents(static_cast<int>(row))); }

struct Way {
    const char* name;
    bool fuse;  // the file system says it is a FUSE one: fdatasync every bound
};
constexpr Way kRanges{"ranges written back", false}, kDatasync{"fdatasync on FUSE", true};

struct SlowMediumCase : ::testing::Test {
    TempDir tmp;
    const std::string src = tmp / "src", root = tmp / "root", record = tmp / "record";

    void SetUp() override {
        import_fixture::write_game_folder(src);
        platform::make_dirs(root);
    }

    std::vector<std::string> env(const Way& way, uint64_t ns_per_byte = 0) const {
        std::vector<std::string> e = power_cut::record_env(root, record, ns_per_byte);
        e.push_back("TESTKIT_UNSYNCED_BOUND=" + std::to_string(kBound));
        if (way.fuse) e.push_back("TESTKIT_FS_KIND=fuse");
        return e;
    }

    // The record's figures within the bound.
    void expect_bounded(const Recording& r) const {
        const SyncFigures f = power_cut::sync_figures(r);
        EXPECT_LE(f.most_unsynced, kBound) << "unsynced bytes at event " << f.most_unsynced_at << "\n" << r.story();
        EXPECT_LE(f.most_synced_unsaid, kBound)
            << "bytes the medium took before the line of event " << f.most_synced_unsaid_at << "\n" << r.story();
    }
    // The way the copies were brought to the medium.
    void expect_way(const Recording& r, const Way& way) const {
        size_t ranges = 0, datasyncs = 0;
        for (const power_cut::Event& e : r.events()) {
            ranges += e.kind == "range";
            datasyncs += e.kind == "sync" && e.text.rfind("fdatasync ", 0) == 0;
        }
        if (way.fuse) {
            EXPECT_GT(datasyncs, 0u) << r.story();
            EXPECT_EQ(ranges, 0u) << r.story();
        } else {
            EXPECT_GT(ranges, 0u) << r.story();
            EXPECT_EQ(datasyncs, 0u) << r.story();
        }
    }

    // Whether the record so far holds a sync or a range wait after the line `said`. The recorder
    // writes a sync's event before the writer pays the medium's time, so the writer is then in it.
    bool in_sync_after(const std::string& said) const {
        static const char digits[] = "0123456789abcdef";
        std::string text = "_";  // the record's form of what was said: its bytes in hexadecimal
        for (const unsigned char b : said + "\n") text += {digits[b >> 4], digits[b & 15]};
        std::ifstream in(record + "/events");
        bool after = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("E\t", 0) != 0) continue;
            // E <n> <kind> <text> ...
            const size_t kind = line.find('\t', 2) + 1, end = line.find('\t', kind);
            if (end == std::string::npos) continue;
            const std::string k = line.substr(kind, end - kind);
            if (!after) {
                after = k == "said" && line.compare(end + 1, text.size() + 1, text + "\t") == 0;
            } else if (k == "sync" || k == "range") {
                return true;
            }
        }
        return false;
    }

    // Waits, at most the tests' limit for an event, until in_sync_after(said).
    bool wait_for_sync_after(const std::string& said) const {
        const auto start = std::chrono::steady_clock::now();
        while (!in_sync_after(said)) {
            if (std::chrono::steady_clock::now() - start > kEventLimit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void load(Recording* r) const {
        std::string error;
        ASSERT_TRUE(r->load(record, &error)) << error;
    }
};

// A whole import and a whole prepared install, each way: no moment has more of the copies'
// bytes in the cache alone than the bound (without the pacing the big file's 2.5 MB were, or a
// prepared install's whole 2.5 MB until its closing syncs), the medium never takes more than the
// bound between two lines, and a prepared install's closing syncs print a line after each one.
TEST_F(SlowMediumCase, NoMomentLeavesMoreThanTheBoundUnsyncedOrTheToolSilentForLonger) {
    struct Case {
        const char* what;
        bool prepare;
        Way way;
    };
    const Case cases[] = {
        {"an import", false, kRanges},
        {"an import", false, kDatasync},
        {"a prepared install", true, kRanges},
        {"a prepared install", true, kDatasync},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.way.name);
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(record);
        platform::make_dirs(root);
        const std::string dest = root + "/game";
        const std::vector<std::string> args =
            c.prepare ? std::vector<std::string>{"--prepare", src, dest} : std::vector<std::string>{src, dest};
        const ToolRun run = run_tool(TALVERO_IMPORT_TESTKIT, args, env(c.way));
        ASSERT_EQ(run.exit_code, 0) << run.text();
        EXPECT_EQ(run.last(), c.prepare ? "progress 1 Game files are ready" : "OK 10 files");
        for (size_t row = 0; row < m.count; ++row) EXPECT_EQ(read_file(dest + "/" + m.rows[row].name), new_bytes(row));
        Recording r;
        ASSERT_NO_FATAL_FAILURE(load(&r));
        expect_bounded(r);
        expect_way(r, c.way);
        if (c.prepare) {
            // Its closing syncs (a file's or a folder's) each end with a line; around the swap a
            // few more syncs come between two lines.
            const SyncFigures f = power_cut::sync_figures(r);
            EXPECT_LE(f.most_syncs_unsaid, 3u) << "syncs before the line of event " << f.most_syncs_unsaid_at << "\n"
                                               << r.story();
        }
    }
}

// SIGINT or SIGTERM while the big file is copied onto a slow medium: the tool ends by the signal
// once the sync it is in returns, which the bound keeps to the bound's bytes; it says no OK; the
// files at the game's names are whole (the destination was empty; a prepared install's earlier
// game folder stays as it was); and the next run clears what the stop left and ends OK.
TEST_F(SlowMediumCase, AStopInTheMiddleOfALargeCopyEndsAfterAtMostTheBoundAndTheNextRunClearsIt) {
    struct Case {
        const char* what;
        bool prepare;
        int signal;
        Way way;
    };
    const Case cases[] = {
        {"an import, SIGINT", false, SIGINT, kRanges},
        {"an import, SIGTERM", false, SIGTERM, kDatasync},
        {"a prepared install, SIGTERM", true, SIGTERM, kRanges},
        {"a prepared install, SIGINT", true, SIGINT, kDatasync},
    };
    // The big file's last copy line (the first row, copied first): what follows is the sync of
    // what the pacing left of it, the bound's worth (a plain import's sync before its rename, a
    // prepared install's wait for it before the next copy), during which the stop comes. Without
    // the pacing the plain import's sync would be of the whole file, more than the bound.
    const uint64_t big = m.rows[0].size;
    char import_line[64], prepare_line[64];
    std::snprintf(import_line, sizeof import_line, "PROGRESS %llu %llu", static_cast<unsigned long long>(big),
                  static_cast<unsigned long long>(import_fixture::kTotal));
    std::snprintf(prepare_line, sizeof prepare_line, "progress %.4f Copying game files",
                  0.05 + 0.9 * static_cast<double>(big) / static_cast<double>(import_fixture::kTotal));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + std::string(", ") + c.way.name);
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(record);
        platform::make_dirs(root);
        const std::string dest = root + "/game";
        std::map<std::string, std::string> earlier;  // a prepared install's game folder before
        if (c.prepare) {
            for (size_t row = 0; row < m.count; ++row) {
                std::string bytes = new_bytes(row);
                for (char& b : bytes) b = static_cast<char>(b ^ 0x5a);
                const std::string path = dest + "/" + m.rows[row].name;
                platform::make_dirs(path.substr(0, path.find_last_of('/')));
                write_file(path, bytes);
                earlier[m.rows[row].name] = bytes;
            }
        }
        const std::vector<std::string> args =
            c.prepare ? std::vector<std::string>{"--prepare", src, dest} : std::vector<std::string>{src, dest};
        ToolProcess tool(TALVERO_IMPORT_TESTKIT, args, env(c.way, kNsPerByte));
        const std::string wanted = c.prepare ? prepare_line : import_line;
        std::string line;
        bool reached = false;
        while (!reached && tool.next_line(&line, kEventLimitMs)) reached = line == wanted;
        ASSERT_TRUE(reached) << "the line \"" << wanted << "\" never came";
        ASSERT_TRUE(wait_for_sync_after(wanted)) << "no sync after the line \"" << wanted << "\" came";
        tool.kill(c.signal);
        const ToolRun run = tool.finish(kEventLimitMs);
        EXPECT_EQ(run.signal, c.signal) << run.text();
        EXPECT_EQ(run.text().find("OK "), std::string::npos) << run.text();

        // The stop came in a sync after the line and the tool ended as that sync returned: the
        // medium took no more than the bound after the line (the record's last stretch), so the
        // stop waited at most the bound's time.
        Recording r;
        ASSERT_NO_FATAL_FAILURE(load(&r));
        expect_bounded(r);

        // What the stop left: whole files at the game's names, nothing else but the tool's own
        // leftovers (a temporary copy, a stage folder) beside them.
        for (size_t row = 0; row < m.count; ++row) {
            const std::string path = dest + "/" + m.rows[row].name;
            if (c.prepare) {
                EXPECT_EQ(read_file(path), earlier[m.rows[row].name]) << path;
            } else if (platform::path_exists(path)) {
                EXPECT_EQ(read_file(path), new_bytes(row)) << path;
            }
        }
        const ToolRun next = run_import(args);
        ASSERT_EQ(next.exit_code, 0) << next.text();
        EXPECT_EQ(next.last(), c.prepare ? "progress 1 Game files are ready" : "OK 10 files");
        for (size_t row = 0; row < m.count; ++row) EXPECT_EQ(read_file(dest + "/" + m.rows[row].name), new_bytes(row));
        std::vector<std::string> beside;
        platform::dir_list(root, &beside, nullptr);
        EXPECT_EQ(beside, std::vector<std::string>{"game"});
        for (const auto& e : std::filesystem::recursive_directory_iterator(dest))
            EXPECT_EQ(e.path().filename().string().find(".~import-"), std::string::npos) << e.path();
    }
}

}  // namespace
