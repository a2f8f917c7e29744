// What a power cut at any moment of an import or a prepared install leaves on the disk, under
// ext4's ordered mode and under the POSIX minimum: the tests' build of the tool records its syncs,
// changes of names and lines while it runs, and every state a cut after any of them could leave
// is checked. A game file (and, for a prepared install, the game folder) is the old one or the
// new one, whole; once the tool said it was done the new one is there; and the next run on what
// the cut left ends as a normal run does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "host/platform/files.h"
#include "tests/power_cut/crash_states.h"
#include "tests/power_cut/record.h"
#include "tests/tools/import_test_util.h"

using namespace import_test;
using power_cut::Model;
using power_cut::Recording;
using power_cut::State;

namespace {

const talvero_import::Manifest& m = talvero_import::game_manifest;

std::string new_bytes(size_t row) { return as_string(import_fixture::file_contents(static_cast<int>(row))); }
// An earlier version of the row's file: its size, other bytes.
std::string old_bytes(size_t row) {
    std::string bytes = new_bytes(row);
    for (char& c : bytes) c = static_cast<char>(c ^ 0x5a);
    return bytes;
}

void write_files(const std::string& folder, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
        const std::string path = folder + "/" + name;
        platform::make_dirs(path.substr(0, path.find_last_of('/')));
        write_file(path, bytes);
    }
}

// What a state holds as far as the next run can tell: the tool looks at the names, kinds and sizes
// of what its destination holds and reads none of its files. (The states of the two models
// overlap too.)
std::string tree_key(const State& s) {
    std::string key;
    for (const auto& [path, node] : s.tree) {
        const size_t dash = node.content.rfind('-');
        const std::string size = dash == std::string::npos ? node.content : node.content.substr(dash + 1);
        key += path + "\t" + node.type + "\t" + size + "\n";
    }
    return key;
}

// Under a sanitizer each run of the tool costs many times as much: the next run goes on one
// distinct state of each moment (each event, each model) rather than on every distinct state.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// name -> "<word> <name>" for every game file: what versions_below tells of a whole set.
std::map<std::string, std::string> all_of(const std::string& word) {
    std::map<std::string, std::string> out;
    for (size_t row = 0; row < m.count; ++row) out[m.rows[row].name] = word + " " + m.rows[row].name;
    return out;
}

struct PowerCutCase : ::testing::Test {
    TempDir tmp;
    const std::string src = tmp / "src", root = tmp / "root", record = tmp / "record";
    // The game's files as this run writes them, and as an earlier version held them.
    std::map<std::string, std::string> fresh, earlier;
    const std::map<std::string, std::string> all_new = all_of("new"), all_old = all_of("old");
    std::map<std::string, std::string> told;  // a content of the record -> what it is

    // What each regular file below folder holds in state s, by its path below folder: "new <name>"
    // or "old <name>" for a version of the game file <name>, else its size. Each distinct content
    // of the record is read and told once.
    std::map<std::string, std::string> versions_below(const Recording& r, const State& s, const std::string& folder) {
        std::map<std::string, std::string> out;
        const std::string prefix = folder + "/";
        for (const auto& [path, node] : s.tree) {
            if (path.compare(0, prefix.size(), prefix) != 0 || node.type != 'f') continue;
            auto [it, added] = told.emplace(node.content, std::string());
            if (added) it->second = tell(r, node.content);
            out[path.substr(prefix.size())] = it->second;
        }
        return out;
    }
    std::string tell(const Recording& r, const std::string& content) {
        std::string bytes;
        if (!r.bytes(content, &bytes)) return "content " + content + " (not recorded)";
        for (const auto& [name, version] : fresh) {
            if (bytes == version) return "new " + name;
            if (bytes == earlier.at(name)) return "old " + name;
        }
        return std::to_string(bytes.size()) + " bytes of neither version";
    }

    void SetUp() override {
        import_fixture::write_game_folder(src);
        platform::make_dirs(root);
        for (size_t row = 0; row < m.count; ++row) {
            fresh[m.rows[row].name] = new_bytes(row);
            earlier[m.rows[row].name] = old_bytes(row);
        }
    }

    void fresh_root() {
        std::filesystem::remove_all(root);
        platform::make_dirs(root);
    }

    // Runs the tool with root recorded; the run must succeed.
    void record_run(const std::vector<std::string>& args, Recording* r) {
        std::filesystem::remove_all(record);
        const ToolRun run = run_tool(TALVERO_IMPORT_TESTKIT, args, power_cut::record_env(root, record));
        ASSERT_EQ(run.exit_code, 0) << run.text();
        std::string error;
        ASSERT_TRUE(r->load(record, &error)) << error;
    }

    // Checks every state of both models with rule (which returns what is wrong, or ""), and then
    // runs the tool again on each distinct state with next(place), which checks that run of the
    // tool in place, a folder made to hold the state (see kSanitized). The next runs go on side by side, each in
    // a place of its own. Each failure names the state; the first few of each kind are shown.
    template <typename Rule, typename Next>
    void check_every_state(const Recording& r, size_t done_at, Rule rule, Next next) {
        ASSERT_NE(done_at, SIZE_MAX) << "the run never said it was done:\n" << r.story();
        std::vector<State> states;
        for (const Model model : {Model::ext4_ordered, Model::posix_minimum})
            for (State& s : power_cut::crash_states(r, model, done_at)) states.push_back(std::move(s));
        size_t broken = 0;
        std::set<std::string> seen;
        std::set<std::pair<Model, size_t>> moments;
        std::vector<const State*> distinct;
        for (const State& s : states) {
            const std::string wrong = rule(s);
            if (!wrong.empty() && ++broken <= 3) ADD_FAILURE() << wrong << "\n" << s.describe(r);
            if (!seen.insert(tree_key(s)).second) continue;
            if (kSanitized && !moments.insert({s.model, s.after}).second) continue;
            distinct.push_back(&s);
        }
        EXPECT_EQ(broken, 0u) << "of " << states.size() << " states";

        std::mutex mutex;
        std::vector<std::string> failures;
        std::atomic<size_t> taken{0};
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < std::clamp(std::thread::hardware_concurrency(), 1u, 8u); ++w) {
            workers.emplace_back([&, w] {
                const std::string place = tmp / ("next-" + std::to_string(w));
                platform::make_dirs(place);
                for (size_t i; (i = taken++) < distinct.size();) {
                    std::string wrong;
                    if (!power_cut::materialize(r, *distinct[i], place, &wrong)) wrong = "the state cannot be made: " + wrong;
                    else wrong = next(place);
                    if (wrong.empty()) continue;
                    std::lock_guard<std::mutex> lock(mutex);
                    failures.push_back("the next run: " + wrong + "\n" + distinct[i]->describe(r));
                }
            });
        }
        for (std::thread& t : workers) t.join();
        for (size_t i = 0; i < failures.size() && i < 3; ++i) ADD_FAILURE() << failures[i];
        EXPECT_EQ(failures.size(), 0u) << "of " << distinct.size() << " distinct states";
    }
};

// An import: each game file is absent (where it was), the earlier one or the new one, whole; after
// "OK" every new one is there; and an import run on what the cut left completes and leaves no
// temporary copy. Once into a folder that holds an earlier version of two of the files, once
// into folders the import makes (their names are the disk's only once the folders that hold
// them are synced).
TEST_F(PowerCutCase, AnImportKeepsEachFileWholeAndItsFilesOnceItSaysOK) {
    struct Case {
        const char* what;
        std::string dest;  // below the root
        std::map<std::string, std::string> before;
    };
    const Case cases[] = {
        {"over an earlier version of two files", "out",
         {{"MODELS/Flag.DFF", earlier["MODELS/Flag.DFF"]}, {"default.xbe", earlier["default.xbe"]}}},
        {"into folders it makes", "new/out", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_root();
        write_files(root + "/" + c.dest, c.before);
        Recording r;
        ASSERT_NO_FATAL_FAILURE(record_run({src, root + "/" + c.dest}, &r));

        const auto rule = [&](const State& s) -> std::string {
            const auto files = versions_below(r, s, c.dest);
            for (const auto& [name, version] : all_new) {
                const auto it = files.find(name);
                const bool was = c.before.count(name) != 0;
                if (it == files.end()) {
                    if (s.told_done) return name + " is missing after OK";
                    if (was) return name + " is gone";
                    continue;
                }
                if (it->second == version) continue;
                if (!s.told_done && was && it->second == all_old.at(name)) continue;
                return name + " holds " + it->second + (s.told_done ? " after OK" : "");
            }
            return "";
        };
        const auto next = [&](const std::string& place) -> std::string {
            const std::string dest = place + "/" + c.dest;
            const ToolRun run = run_import({src, dest});
            if (run.exit_code != 0 || run.last() != "OK 10 files") return "ended with " + run.text();
            for (const auto& [name, bytes] : fresh)
                if (read_file(dest + "/" + name) != bytes) return name + " is not the new one";
            for (const auto& e : std::filesystem::recursive_directory_iterator(dest))
                if (e.path().filename().string().find(".~import-") != std::string::npos)
                    return "a temporary copy is left: " + e.path().string();
            return "";
        };
        check_every_state(r, r.said("OK 10 files"), rule, next);
    }
}

// A prepared install: the game folder is the earlier one or the new one, whole, or (for the
// moment between the two renames) missing while the earlier one is parked beside it, whole; a
// parked name never holds less than the whole earlier folder; after "Game files are ready" the new
// one is in place; and the next prepared install puts the game folder in place and leaves nothing
// beside it. Once over an earlier game folder, once into a folder whose parent it makes.
TEST_F(PowerCutCase, APreparedInstallKeepsTheGameFolderWholeAndInPlaceOnceItIsReady) {
    struct Case {
        const char* what;
        std::string game;  // below the root
        bool earlier_game;
    };
    const Case cases[] = {{"over an earlier game folder", "game", true}, {"into a folder it makes", "new/game", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_root();
        if (c.earlier_game) write_files(root + "/" + c.game, earlier);
        Recording r;
        ASSERT_NO_FATAL_FAILURE(record_run({"--prepare", src, root + "/" + c.game}, &r));

        const std::string parked = c.game + ".old-";
        const auto rule = [&](const State& s) -> std::string {
            bool parked_whole = false;
            for (const auto& [path, node] : s.tree) {
                if (path.rfind(parked, 0) != 0 || path.find('/', parked.size()) != std::string::npos) continue;
                if (versions_below(r, s, path) != all_old) return path + " holds less than the earlier game folder";
                parked_whole = true;
            }
            if (s.find(c.game)) {
                const auto files = versions_below(r, s, c.game);
                if (files == all_new) return "";
                if (s.told_done) return "the game folder is not the new one after \"ready\"";
                return c.earlier_game && files == all_old ? "" : "the game folder is neither version, whole";
            }
            if (s.told_done) return "the game folder is missing after \"ready\"";
            return !c.earlier_game || parked_whole ? "" : "the game folder is missing and no earlier one is parked";
        };
        const auto next = [&](const std::string& place) -> std::string {
            const std::string game = place + "/" + c.game;
            const ToolRun run = run_import({"--prepare", src, game});
            if (run.exit_code != 0 || run.last() != "progress 1 Game files are ready") return "ended with " + run.text();
            std::vector<std::string> names;
            platform::dir_list(game.substr(0, game.find_last_of('/')), &names, nullptr);
            if (names != std::vector<std::string>{"game"})
                return "the game folder has " + std::to_string(names.size() - 1) + " other entries beside it";
            for (const auto& [name, bytes] : fresh)
                if (read_file(game + "/" + name) != bytes) return name + " is not the new one";
            return "";
        };
        check_every_state(r, r.said("progress 1 Game files are ready"), rule, next);
    }
}

}  // namespace
