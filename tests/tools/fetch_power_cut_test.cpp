// texture_fetch under a power cut at any moment of a run: its test build records every sync and
// change of a name below a root folder, and what it said on standard output, and each state a
// power cut could leave (ext4's ordered mode, the POSIX minimum) must keep three rules:
// texture.bin is the old one (none, or the pack already there) or the pack, whole; once READY was
// said, the pack is there; and the next run ends as a normal run does, READY with the pack alone
// in the cache.
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "tests/support/power_cut_rules.h"
#include "tests/tools/fetch_test_util.h"

using namespace fetch_test;

namespace {

struct PowerCutCase {
    const char* what;
    std::string cache;  // below the root
    bool relative;      // --cache is given relative to the working folder, the root
    // What the root holds at the start, given the cache folder's full path.
    std::function<void(const std::string& cache)> before;
};

struct FetchPowerCut : FetchCase {
    std::string root = tmp / "root", record = tmp / "record";

    std::vector<std::string> args_for(const PowerCutCase& c) const {
        std::vector<std::string> a = args();
        a[3] = c.relative ? c.cache : root + "/" + c.cache;
        return a;
    }

    void check(const PowerCutCase& c) {
        std::system(("rm -rf '" + root + "' '" + record + "'").c_str());
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        const std::string full = root + "/" + c.cache;
        if (c.before) c.before(full);
        const std::optional<std::string> old = power_cut::text_at(full + "/texture.bin");
        const std::string cwd = c.relative ? root : std::string();
        const ToolRun run = run_tool(TEXTURE_FETCH_TESTKIT, args_for(c), power_cut::record_env(root, record), cwd);
        ASSERT_EQ(run.exit_code, 0) << run.text();
        ASSERT_EQ(run.last(), "READY cache");

        power_cut::Recording r;
        std::string error;
        ASSERT_TRUE(r.load(record, &error)) << error;
        // The next run ends READY with the pack alone in the cache.
        const auto run_again = [&](std::string* why) {
            const ToolRun next = run_tool(TEXTURE_FETCH_PROGRAM, args_for(c), {}, cwd);
            std::vector<std::string> names;
            platform::dir_list(full, &names, nullptr);
            *why = next.text();
            return next.exit_code == 0 && next.last() == "READY cache" &&
                   names == std::vector<std::string>{"texture.bin"};
        };
        power_cut::expect_power_cut_rules(r, r.said("READY "), {{c.cache + "/texture.bin", old, archive}}, root,
                                          run_again);
    }
};

// A new cache folder is synced in its parent, and each new folder above it in its own, before
// anything goes into it: under the POSIX minimum a folder whose name was never written through
// is gone after a power cut, with the texture.bin that READY promised.
TEST_F(FetchPowerCut, ADownloadIntoANewCacheFolderKeepsThePackOnceReady) {
    const PowerCutCase cases[] = {
        {"a new cache folder", "cache", false, nullptr},
        {"a new cache folder in a new parent (~/.cache/talvero-texture-pack without ~/.cache)",
         ".cache/talvero-texture-pack", false, nullptr},
        {"a new cache folder given relative to the working folder", "new/cache", true, nullptr},
    };
    for (const PowerCutCase& c : cases) {
        SCOPED_TRACE(c.what);
        check(c);
        if (HasFailure()) return;
    }
}

TEST_F(FetchPowerCut, ADownloadOrAResumeIntoAnExistingCacheKeepsThePackOnceReady) {
    const auto folder = [](const std::string& cache) { ASSERT_TRUE(platform::make_dirs(cache)); };
    const PowerCutCase cases[] = {
        {"a download into an empty cache", "cache", false, folder},
        {"a resume of a partial download", "cache", false,
         [&](const std::string& cache) {
             folder(cache);
             write_file(cache + "/texture.bin.part", archive.substr(0, 100000));
             write_file(cache + "/texture.bin.etag", utf16le(server.etag()));
         }},
        // The pack is already there: the run deletes what a killed run left beside it.
        {"a verified pack with a tag left beside it", "cache", false,
         [&](const std::string& cache) {
             folder(cache);
             write_file(cache + "/texture.bin", archive);
             write_file(cache + "/texture.bin.etag", utf16le(server.etag()));
         }},
    };
    for (const PowerCutCase& c : cases) {
        SCOPED_TRACE(c.what);
        check(c);
        if (HasFailure()) return;
    }
}

// The server now serves another version of the pack under another tag: the part file of the old
// one starts over from the first byte. Its cut is written through before the new tag is saved,
// so no power cut leaves the old bytes with the new tag, which the next run would resume from
// and end with a checksum failure.
TEST_F(FetchPowerCut, ARestartedDownloadNeverLeavesTheOldBytesWithTheNewTag) {
    const std::string old_pack = make_archive(kSize, 2);
    check({"a partial download of an older pack", "cache", false, [&](const std::string& cache) {
               ASSERT_TRUE(platform::make_dirs(cache));
               write_file(cache + "/texture.bin.part", old_pack.substr(0, 100000));
               write_file(cache + "/texture.bin.etag", utf16le("\"pack-0\""));
           }});
}

}  // namespace
