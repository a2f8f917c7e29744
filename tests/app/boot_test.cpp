#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/boot.h"
#include "host/core/core_config.h"
#include "host/gpu/gpu_config.h"
#include "host/kernel/kernel_config.h"
#include "host/core/translated.h"
#include "host/kernel/partitions.h"
#include "host/platform/paths.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_layout.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xbe_builder.h"

namespace fs = std::filesystem;

namespace {

// The title's entry routine in these tests: one kernel call through the first import (the
// rewritten thunk word), then back to the host.
uint32_t g_thunk_word_seen;
void fake_entry() {
    g_thunk_word_seen = load32(test_title::kThunkVa);
    call_indirect(g_thunk_word_seen, 0x1D5730);
    std::printf("[TEST] entry ran, thunk word %08X\n", g_thunk_word_seen);
}

// What game_files/default.xbe is in a test's folder.
enum class Image { none, valid, folder, first_512_bytes, magic_changed, huge_section_count, noise };

TempFolder make_folder(Image kind) {
    TempFolder folder("boot_test_");
    const std::string& dir = folder.path();
    if (kind == Image::none) return folder;
    fs::create_directories(dir + "/game_files");
    const std::string path = dir + "/game_files/default.xbe";
    std::vector<uint8_t> image = test_title_image();
    switch (kind) {
    case Image::folder: fs::create_directories(path); return folder;
    case Image::first_512_bytes: image.resize(512); break;
    case Image::magic_changed: image[0] = 'Y'; break;
    case Image::huge_section_count: put32(image, kXbeSectionCount, 0x7FFFFFFF); break;
    case Image::noise:
        image.resize(100000);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        break;
    default: break;
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return folder;
}

std::string g_dir;
std::string g_app_data;            // LOCALAPPDATA of boot_in_folder; empty: g_dir
rlim_t g_file_size_limit = 0;      // the file-size limit boot_in_folder starts under; 0: none
char g_arg0[] = "talvero_zuzaze";
std::vector<std::string> g_args;

// The start as the program's main makes it, in g_dir.
void boot_in_folder() {
    setenv("ZUZAZE_LOG", "0", 1);
    setenv("LOCALAPPDATA", (g_app_data.empty() ? g_dir : g_app_data).c_str(), 1);
    unsetenv("ZUZAZE_AC97_READY");
    if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
    if (g_file_size_limit) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = g_file_size_limit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(91);
    }
    dispatch_replace(0x1D5723, fake_entry);
    char* argv[] = {g_arg0, nullptr};
    std::_Exit(host_main(boot_main, 1, argv));
}

size_t pos(const std::string& out, const std::string& s) { return out.find(s); }

}  // namespace

TEST(Boot, RunsTheEntryOnTheMainThreadAndShutsDownCleanly) {
    const TempFolder folder = make_folder(Image::valid);
    g_dir = folder.path();
    ChildResult r = run_in_child(boot_in_folder);
    const std::string& out = r.output;
    EXPECT_TRUE(r.exited(0)) << out;
    // The boot order, as the lines show it.
    const char* order[] = {"=== Talvero Cup - Static Recompilation ===", "Loading XBE...", "XBE loaded: ",
                           "Initializing Xbox memory layout...", "Xbox memory mapped. Offset: 0x",
                           "Initializing Xbox kernel replacement...", "[PATH] save/profile root: ",
                           "Initializing kernel bridge...", "=== Initialization complete ===",
                           "Entry point: 0x001D5723", "Starting game...", "[TEST] entry ran, thunk word FE000000",
                           "Game returned. Cleaning up..."};
    size_t last = 0;
    for (const char* line : order) {
        size_t at = pos(out, line);
        ASSERT_NE(at, std::string::npos) << "missing: " << line << "\n" << out;
        EXPECT_GE(at, last) << "out of order: " << line << "\n" << out;
        last = at;
    }
    EXPECT_TRUE(fs::is_directory(g_dir + "/Talvero Cup"));
}

// --help and a refused option end before anything is set up: no log, no folders, no image read;
// the usage names the settings folder of the user's folders all the same.
TEST(Boot, HelpPrintsTheUsageAndAnUnknownOptionIsRefused) {
    const struct {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> lines;
    } cases[] = {
        {{"--help"}, 0, {"usage: talvero_zuzaze [--help] [--input-check] [--runtime-check]", "  --input-check  ",
                         "  --runtime-check  lay out guest memory from the game image (game_files/default.xbe)",
                         "F1 settings, Esc quit, F11 or Alt+Enter full screen"}},
        {{"-h", "--input-check"}, 0, {"usage: talvero_zuzaze "}},
        {{"--input-chek"}, 2, {"talvero_zuzaze: unknown option '--input-chek'", "usage: talvero_zuzaze "}},
        {{"--input-check", "-x"}, 2, {"unknown option '-x'"}},
        {{"--input-checks"}, 2, {"unknown option '--input-checks'"}},
    };
    for (const auto& c : cases) {
        const TempFolder folder = make_folder(Image::valid);
        g_dir = folder.path();
        g_args = c.args;
        ChildResult r = run_in_child([] {
            unsetenv("ZUZAZE_LOG");
            setenv("LOCALAPPDATA", g_dir.c_str(), 1);
            if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
            std::vector<char*> argv{g_arg0};
            for (std::string& a : g_args) argv.push_back(a.data());
            argv.push_back(nullptr);
            std::_Exit(boot_main(static_cast<int>(argv.size()) - 1, argv.data()));
        });
        EXPECT_TRUE(r.exited(c.code)) << c.args[0] << "\n" << r.output;
        for (const std::string& line : c.lines) EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
        EXPECT_NE(r.output.find("\n  " + g_dir + "/TalveroCup\n"), std::string::npos) << "the user's folders\n" << r.output;
        EXPECT_EQ(r.output.find("Loading XBE"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(g_dir + "/Talvero Cup")) << c.args[0];
    }
}

TEST(Boot, SwitchDefaultsDoNotOverrideWhatIsSet) {
    ChildResult r = run_in_child([] {
        setenv("ZUZAZE_HEAP_RECLAIM", "0", 1);
        setenv("ZUZAZE_AC97_READY", "0", 1);
        setenv("ZUZAZE_PB_WALK", "scan", 1);
        unsetenv("ZUZAZE_VBLANK");
        host_configure(host_config_from_environment());
        std::printf("reclaim=%d ac97=%d walk_dma=%d vblank=%d\n", core_config().heap_reclaim ? 1 : 0,
                    core_config().apu_ready ? 1 : 0, gpu_config().walk_dma ? 1 : 0, kernel_config().vblank);
    });
    // ZUZAZE_HEAP_RECLAIM is tested for presence only: "0" set before the start turns reclaim on.
    EXPECT_NE(r.output.find("reclaim=1 ac97=0 walk_dma=0 vblank=2"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[TL] ZUZAZE_HEAP_RECLAIM default on"), std::string::npos) << r.output;
}

// A start that stops before the title runs says why on the terminal it was started from,
// although the log has taken the streams, and writes the same to the log.
void boot_with_log() {
    unsetenv("ZUZAZE_LOG");
    setenv("LOCALAPPDATA", g_dir.c_str(), 1);
    unsetenv("ZUZAZE_AC97_READY");
    if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
    dispatch_replace(0x1D5723, nullptr);  // a build without the start-up
    char* argv[] = {g_arg0, nullptr};
    std::_Exit(boot_main(1, argv));
}

std::string log_text(const std::string& dir) {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir + "/Talvero Cup/logs")) {
        std::ifstream f(e.path());
        all.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return all;
}

TEST(Boot, StopsBeforeTheTitleSayWhyOnTheTerminalAndInTheLog) {
    const std::string program_folder = fs::canonical("/proc/self/exe").parent_path().string();
    const struct {
        Image image;
        std::string line;
    } cases[] = {
        {Image::none, "Cannot open XBE: game_files/default.xbe (searched "},
        {Image::none, "Place the game files in the 'game_files' subdirectory."},
        {Image::valid, "Missing recompiled entry point"},
        {Image::folder, "Damaged or not a game image: game_files/default.xbe is a folder, not a file\n"},
        {Image::first_512_bytes,
         "Damaged or not a game image: 0 of the 3 sections the header declares could be loaded: section header 0 "
         "at VA 0x00010300 lies outside the 512-byte file\n"},
        {Image::magic_changed, "Damaged or not a game image: the file does not begin with the XBE magic \"XBEH\"\n"},
        {Image::huge_section_count,
         "Damaged or not a game image: 3 of the 2147483647 sections the header declares could be loaded: "},
        {Image::noise, "Damaged or not a game image: the file does not begin with the XBE magic"},
    };
    for (const auto& c : cases) {
        const TempFolder folder = make_folder(c.image);
        g_dir = folder.path();
        ChildResult r = run_in_child(boot_with_log);
        EXPECT_TRUE(r.exited(1)) << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("(the log of this run: " + g_dir + "/Talvero Cup/logs/"), std::string::npos)
            << r.output;
        EXPECT_NE(log_text(g_dir).find(c.line), std::string::npos) << log_text(g_dir);
        if (c.image == Image::none) {  // both folders searched: where the user started and beside the program
            EXPECT_NE(r.output.find(g_dir + "/game_files and " + program_folder + "/game_files)"), std::string::npos)
                << r.output;
        }
        if (c.image != Image::none && c.image != Image::valid) {  // refused before any memory is laid out
            EXPECT_EQ(log_text(g_dir).find("Initializing Xbox memory layout"), std::string::npos) << log_text(g_dir);
        }
    }
}

TEST(Boot, RuntimeCheckRunsAfterTheLayoutAndReturnsItsVerdict) {
    const TempFolder folder = make_folder(Image::valid);
    g_dir = folder.path();
    ChildResult r = run_in_child([] {
        setenv("LOCALAPPDATA", g_dir.c_str(), 1);
        if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
        char arg1[] = "--runtime-check";
        char* argv[] = {g_arg0, arg1, nullptr};
        std::_Exit(boot_main(2, argv));
    });
    EXPECT_TRUE(r.exited(0)) << r.output;
    EXPECT_NE(r.output.find("[CRT CHECK] 20 checks, 0 failures"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(g_dir + "/logs")) << "self-checks open no log file";
}

// What stands in the image's place and is no readable file is refused in one line with its
// cause: a named pipe without the wait for a writer (the run has a time bound, so a start that
// hangs again fails here instead of holding the suite), and an image the system does not let the
// user read with the system's words and its path, without advice to place files that are there.
TEST(Boot, APipeOrAnUnreadableImageIsRefusedWithItsCause) {
    enum class Block { pipe, file_mode, folder_mode };
    const struct {
        Block block;
        std::string line;
    } cases[] = {
        {Block::pipe, "Damaged or not a game image: game_files/default.xbe is a special file, not a file\n"},
        {Block::file_mode, "/game_files/default.xbe: Permission denied\n"},
        {Block::folder_mode, "/game_files/default.xbe: Permission denied\n"},
    };
    for (const auto& c : cases) {
        TempFolder folder = make_folder(c.block == Block::pipe ? Image::none : Image::valid);
        g_dir = folder.path();
        chmod(g_dir.c_str(), 0755);  // the user the run drops to may enter it
        if (c.block == Block::pipe) {
            fs::create_directories(g_dir + "/game_files");
            ASSERT_TRUE(place_fifo(g_dir + "/game_files/default.xbe", 0644));
        }
        if (c.block == Block::file_mode) chmod((g_dir + "/game_files/default.xbe").c_str(), 0);
        if (c.block == Block::folder_mode) chmod((g_dir + "/game_files").c_str(), 0);
        ChildResult r = run_in_child(
            [] {
                // Modes do not stop root: the run drops to an ordinary user first.
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(91);
                boot_in_folder();
            },
            10);
        EXPECT_TRUE(r.exited(1)) << r.output;
        const std::string expected = c.block == Block::pipe ? c.line : "Cannot open XBE: " + g_dir + c.line;
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
        EXPECT_EQ(r.output.find("Place the game files"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Initializing Xbox memory layout"), std::string::npos) << r.output;
        chmod((g_dir + "/game_files").c_str(), 0755);
    }
}

// A user whose data folder does not exist yet: the run makes it (mode 0700, as the XDG rules ask)
// with the log in it; where it cannot be made, the terminal says in one line why there is no log,
// and the lines meant for the log file do not reach it.
TEST(Boot, AMissingDataFolderIsMadeOrTheTerminalSaysWhyThereIsNoLog) {
    const char* kLogLines[] = {"ZUZAZE_HEAP_RECLAIM default on", "NV2A fence mirror", "Loading XBE...",
                               "Initializing kernel bridge..."};
    for (const bool can_make : {true, false}) {
        SCOPED_TRACE(can_make ? "the folder can be made" : "a file stands in the folder's way");
        const TempFolder folder = make_folder(Image::valid);
        g_dir = folder.path();
        if (!can_make) std::ofstream(g_dir + "/home") << "a file, not a folder";
        ChildResult r = run_in_child([] {
            unsetenv("ZUZAZE_LOG");
            unsetenv("LOCALAPPDATA");
            setenv("XDG_DATA_HOME", (g_dir + "/home/.local/share").c_str(), 1);
            unsetenv("ZUZAZE_AC97_READY");
            if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
            dispatch_replace(0x1D5723, fake_entry);
            char* argv[] = {g_arg0, nullptr};
            std::_Exit(boot_main(1, argv));
        });
        const std::string& terminal = r.output;
        const std::string data = g_dir + "/home/.local/share";
        if (can_make) {
            EXPECT_TRUE(r.exited(0)) << terminal;
            struct stat st {};
            ASSERT_EQ(stat(data.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            ASSERT_TRUE(fs::is_directory(data + "/Talvero Cup/logs"));
            EXPECT_NE(terminal.find("  log: " + data + "/Talvero Cup/logs/talvero_"), std::string::npos) << terminal;
            EXPECT_NE(log_text(data).find("Loading XBE..."), std::string::npos);
        } else {
            const std::string why = "[app] warning: no log file for this run: " + g_dir +
                                    "/home/.local could not be made: Not a directory (ZUZAZE_LOG=0 shows every line "
                                    "here instead)\n";
            EXPECT_NE(terminal.find(why), std::string::npos) << terminal;
            EXPECT_EQ(terminal.find("  log: "), std::string::npos) << terminal;
        }
        // Both folders of the user's data, each with what it holds.
        EXPECT_NE(terminal.find("  settings and keys: " + data + "/TalveroCup (settings.ini, keymap.ini)\n"),
                  std::string::npos)
            << terminal;
        EXPECT_NE(terminal.find("  saves: " + data + "/Talvero Cup\n"), std::string::npos) << terminal;
        for (const char* line : kLogLines)
            EXPECT_EQ(terminal.find(line), std::string::npos) << line << "\n" << terminal;
    }
}

// Under the user's file-size limit the start never dies of SIGXFSZ: what could not grow is named
// with the limit. At 16 KB the guest RAM's memory file cannot be made and nothing runs (its cause
// is the limit, not the address range); at 100 MB the RAM fits and the game runs, and each
// partition image that could not grow is named. A run without the limit then grows them all.
TEST(Boot, UnderTheFileSizeLimitTheStartNamesWhatCouldNotGrowAndTheNextRunClearsUp) {
    const std::string limit = "File too large (the file-size limit, ulimit -f, stopped it)";
    const TempFolder folder = make_folder(Image::valid);
    g_dir = folder.path();
    const auto image = [](int n) { return g_dir + "/Talvero Cup/Partition" + std::to_string(n) + ".img"; };
    const auto refused = [&](int n) {
        return "[PATH] the partition image " + image(n) + " could not grow to " +
               std::to_string(partition_image_size(n)) + " bytes: " + limit;
    };

    g_file_size_limit = 16 << 10;
    ChildResult r = run_in_child(boot_in_folder);
    EXPECT_TRUE(r.exited(1)) << r.output;
    EXPECT_NE(r.output.find("the guest memory layout of " + g_dir +
                            "/game_files/default.xbe failed: the guest RAM (a memory file of 64 MB) could not be "
                            "made: " + limit),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("virtual address range"), std::string::npos) << r.output;

    g_file_size_limit = 100 << 20;
    r = run_in_child(boot_in_folder);
    EXPECT_TRUE(r.exited(0)) << r.output;
    EXPECT_NE(r.output.find("[TEST] entry ran"), std::string::npos) << r.output;
    for (int n = 1; n <= 5; ++n) EXPECT_NE(r.output.find(refused(n)), std::string::npos) << n << "\n" << r.output;

    g_file_size_limit = 0;
    r = run_in_child(boot_in_folder);
    EXPECT_TRUE(r.exited(0)) << r.output;
    EXPECT_EQ(r.output.find("could not grow"), std::string::npos) << r.output;
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(fs::file_size(image(n)), partition_image_size(n)) << n;
}

// What the C++ library throws when memory or threads run out ends the run with a line that names
// it and exit code 1, not with "terminate called" and SIGABRT: an allocation past the
// address-space limit, and a thread past the limit on processes and threads (as an ordinary
// user: the limit does not hold for root).
TEST(Boot, WhatTheLibraryThrowsWhenMemoryOrThreadsRunOutEndsTheRunNamingIt) {
    const struct {
        const char* what;
        int (*body)(int, char**);
        std::string line;
    } cases[] = {
        {"memory",
         [](int, char**) {
             rlimit room{};
             getrlimit(RLIMIT_AS, &room);
             room.rlim_cur = 256ull << 20;  // far below what the process holds already
             if (setrlimit(RLIMIT_AS, &room) != 0) return 91;
             std::vector<char> big(size_t{1} << 30, 'x');
             return big[12] == 'x' ? 0 : 92;
         },
         "talvero_zuzaze stopped: the C++ library ran out of memory (std::bad_alloc): Cannot allocate memory (out "
         "of memory or of address space, ulimit -v)\n"},
        {"threads",
         [](int, char**) {
             if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 91;
             const rlimit one{1, 1};
             if (setrlimit(RLIMIT_NPROC, &one) != 0) return 91;
             std::thread t([] {});
             t.join();
             return 0;
         },
         "talvero_zuzaze stopped: the C++ library failed (std::system_error: Resource temporarily unavailable): "
         "Resource temporarily unavailable (the limit on processes and threads, ulimit -u, is reached)\n"},
    };
    static int (*g_body)(int, char**) = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        if (std::string(c.what) == "memory") continue;  // the sanitizer's allocator ends the process itself
#endif
        g_body = c.body;
        const ChildResult r = run_in_child([] {
            char* argv[] = {g_arg0, nullptr};
            std::_Exit(host_main(g_body, 1, argv));
        });
        EXPECT_TRUE(r.exited(1)) << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
    }
}

// A user's data folder past the one bound is refused by every part of the start, each naming it
// and the bound, and nothing is made in it: no log, no settings, no save folder with its partition
// images (2.2 GB apparent); the saves go to the working folder, as without a data folder.
TEST(Boot, ADataFolderPastTheBoundIsNamedAndNothingIsMadeInIt) {
    const TempFolder folder = make_folder(Image::valid);
    g_dir = folder.path();
    const std::string app_data = g_dir + "/" + std::string(kUserDataFolderMax - g_dir.size(), 'd');
    ASSERT_EQ(app_data.size(), 221u);
    fs::create_directories(app_data);
    g_app_data = app_data;
    const ChildResult r = run_in_child(boot_in_folder);
    g_app_data.clear();
    const std::string refused =
        "the user's data folder " + app_data + " is 221 bytes long, longer than the 220 bytes it may have";
    EXPECT_TRUE(r.exited(0)) << r.output;
    for (const std::string& line : {"[PATH] " + refused + ": the saves go to " + g_dir + "/Talvero Cup instead",
                                    "  settings and keys: (no settings folder: " + refused + "; the built-in settings)",
                                    "  saves: " + g_dir + "/Talvero Cup\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    EXPECT_TRUE(fs::is_empty(app_data));
    EXPECT_TRUE(fs::is_regular_file(g_dir + "/Talvero Cup/Partition1.img"));
}
