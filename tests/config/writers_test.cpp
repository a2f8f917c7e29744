// Two writers of one settings file at once, in processes of their own, as users run them: the
// game's settings overlay saving its values while the settings application saves, or two
// settings applications saving keymap.ini; a third process reads the file all along. Every read
// finds the file whole with the user's own lines, no save fails, and at the end the file holds
// each writer's last values (the last whole save, where both write the same keys), the user's
// lines, and no temporary file is left.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings_store.h"
#include "host/platform/ini.h"
#include "host/render/settings_ini.h"
#include "tests/config/settings_folder.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUserLines = "; the user's own comment\n[user]\nname=kept\n";
// Saves per writer: the old single temporary name lost a file or a save within the first few.
constexpr int kSaves = 400;

bool holds_the_users_lines(const std::string& text) {
    IniDocument ini;
    ini.parse(text);
    return text.rfind("; the user's own comment\n", 0) == 0 && ini.get("user", "name").value_or("") == "kept";
}

// One process of the test: it starts when the test lets all of them go, and its exit code says
// whether it met what it expects (its log says what it met otherwise).
struct Process {
    const char* name;
    std::function<bool()> body;
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
};

class TwoWriters : public ::testing::Test {
protected:
    // Runs the processes at once; the reader (last) reads until the others have ended.
    void run(std::vector<Process> writers, const std::string& read_path) {
        int go[2], stop[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(stop), 0);
        writers.push_back({"reader", [&] { return read_until_stopped(read_path, stop[0]); }});
        for (Process& p : writers) {
            std::fflush(stdout);
            std::fflush(stderr);
            p.pid = fork();
            ASSERT_GE(p.pid, 0);
            if (p.pid == 0) {
                close(go[1]);
                close(stop[1]);
                const std::string log = logs_.path() + "/" + p.name + ".log";
                std::FILE* out = std::fopen(log.c_str(), "w");
                if (!out) _exit(3);
                dup2(fileno(out), 1);
                dup2(fileno(out), 2);
                char byte;
                while (read(go[0], &byte, 1) > 0) {
                }  // the end of the pipe: everyone goes
                const bool ok = p.body();
                std::fflush(stdout);
                std::fflush(stderr);
                _exit(ok ? 0 : 1);
            }
        }
        close(go[0]);
        close(stop[0]);
        close(go[1]);
        const auto reap = [](Process& p) {
            if (!p.ended && waitpid(p.pid, &p.status, WNOHANG) == p.pid) p.ended = true;
            return p.ended;
        };
        const auto writers_ended = [&] {
            bool all = true;
            for (size_t i = 0; i + 1 < writers.size(); ++i) all = reap(writers[i]) && all;
            return all;
        };
        const bool ended = wait_until(writers_ended, std::chrono::minutes(3), "the end of the writers' saves");
        close(stop[1]);
        const bool reader_ended = ended && wait_until([&] { return reap(writers.back()); }, kEventLimit, "the reader's end");
        for (Process& p : writers) {
            if (!p.ended) {
                kill(p.pid, SIGKILL);
                waitpid(p.pid, &p.status, 0);
            }
            EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0)
                << p.name << " (status " << p.status << "):\n"
                << log_of(p.name);
        }
        EXPECT_TRUE(reader_ended);
    }

    std::string log_of(const std::string& name) const {
        std::ifstream in(logs_.path() + "/" + name + ".log");
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Reads the file as a reader of it does (the game host at its start, the settings
    // application), until stop ends; every read must find it there and whole.
    static bool read_until_stopped(const std::string& path, int stop) {
        long reads = 0, bad = 0;
        for (;;) {
            pollfd p{stop, POLLIN, 0};
            const bool last = poll(&p, 1, 0) > 0;  // one more read after the writers ended
            std::string text, too_large;
            if (!settings_file_read(path, &text, &too_large)) {
                if (bad++ == 0) std::printf("read %ld: %s: %s\n", reads, path.c_str(), std::strerror(errno));
            } else if (!holds_the_users_lines(text)) {
                if (bad++ == 0) std::printf("read %ld found:\n%s\n", reads, text.c_str());
            }
            ++reads;
            if (last) break;
        }
        std::printf("%ld reads, %ld of them bad\n", reads, bad);
        return bad == 0;
    }

    // The files as the settings application loads them at its start. Loaded before the writers
    // are let go, so that what an application holds is the file as it was, never a save of the
    // other writer that a slow start met.
    static ConfigState loaded() {
        ConfigState s;
        load_key_map(&s);
        load_video_options(&s);
        load_texture_settings(&s);
        return s;
    }

    // The settings application, started with what it loaded: saves its user's changes one after
    // the other. change(s, i) is the i-th change.
    static bool application(ConfigState s, const std::function<void(ConfigState*, int)>& change) {
        for (int i = 1; i <= kSaves; ++i) {
            change(&s, i);
            std::string why;
            if (!save_settings(&s, &why)) {
                std::printf("save %d failed: %s\n", i, why.c_str());
                return false;
            }
        }
        return true;
    }

    // The game's overlay, saving one value after the other; a save that fails says so in the log.
    static bool overlay() {
        for (int i = 1; i <= kSaves; ++i) settings_write_value("display", "overlay_saves", i);
        return true;
    }

    // What the saves left beside the file: nothing but the file and its lock.
    static void expect_no_temporary(const std::string& dir) {
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << dir << ": " << name;
        }
    }

    SettingsFolder folder_;
    TempFolder logs_{"writers_logs_"};
};

// The overlay's saves of its value and the application's saves of its values, at once: the file
// is whole at every read and keeps both writers' last values and the user's lines; a link the
// user made at settings.ini stays, with the file it leads to written.
TEST_F(TwoWriters, TheOverlayAndTheApplicationSaveSettingsIniAtOnce) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "settings.ini is a link" : "settings.ini is a file");
        fs::remove_all(folder_.dir());
        fs::remove_all(folder_.base() + "/dotfiles");
        const std::string written = link ? folder_.base() + "/dotfiles/settings.ini" : folder_.path("settings.ini");
        fs::create_directories(fs::path(written).parent_path());
        std::ofstream(written) << kUserLines << "[display]\nmsaa=4\n";
        fs::create_directories(folder_.dir());
        if (link) fs::create_symlink("../dotfiles/settings.ini", folder_.path("settings.ini"));

        // The application changes the anti-aliasing and one texture switch at each save.
        const auto change = [](ConfigState* s, int i) {
            s->video_index[kSettingMsaa] = i % 4;
            s->textures[3] = i % 2;
        };
        const ConfigState start = loaded();
        run({{"overlay", overlay}, {"application", [&] { return application(start, change); }}},
            folder_.path("settings.ini"));
        EXPECT_EQ(log_of("overlay").find("kept for this run only"), std::string::npos) << log_of("overlay");

        std::ifstream in(written);
        std::ostringstream text;
        text << in.rdbuf();
        IniDocument ini;
        ini.parse(text.str());
        EXPECT_TRUE(holds_the_users_lines(text.str())) << text.str();
        EXPECT_EQ(ini.get_int("display", "overlay_saves", 0), kSaves) << text.str();
        EXPECT_EQ(ini.get_int("display", "msaa", 0), kVideoOptions[kSettingMsaa].values[kSaves % 4]) << text.str();
        EXPECT_EQ(ini.get_int("textures", "particle", -1), kSaves % 2) << text.str();
        EXPECT_EQ(link, fs::is_symlink(folder_.path("settings.ini")));
        expect_no_temporary(folder_.dir());
        expect_no_temporary(fs::path(written).parent_path().string());
    }
}

// Two settings applications saving keymap.ini at once, each its own control's key: the file is
// whole at every read, and at the end it is one application's last save, whole.
TEST_F(TwoWriters, TwoApplicationsSaveKeymapIniAtOnce) {
    folder_.write("keymap.ini", std::string(kUserLines) + "[keys]\nmystery=12\n");
    folder_.write("settings.ini", kUserLines);
    const auto first = [](ConfigState* s, int i) { s->keys[0].key = 100 + i % 50; };   // D-pad up
    const auto second = [](ConfigState* s, int i) { s->keys[1].key = 150 + i % 50; };  // D-pad down
    const ConfigState start = loaded();
    run({{"first", [&] { return application(start, first); }}, {"second", [&] { return application(start, second); }}},
        folder_.path("keymap.ini"));

    const std::string text = folder_.read("keymap.ini");
    IniDocument ini;
    ini.parse(text);
    EXPECT_TRUE(holds_the_users_lines(text)) << text;
    EXPECT_EQ(ini.get_int("keys", "mystery", 0), 12);
    const long up = ini.get_int("keys", "dpad_up", 0), down = ini.get_int("keys", "dpad_down", 0);
    const bool first_last = up == 100 + kSaves % 50 && down == kKeyActions[1].key;
    const bool second_last = up == kKeyActions[0].key && down == 150 + kSaves % 50;
    EXPECT_TRUE(first_last || second_last) << text;
    EXPECT_TRUE(holds_the_users_lines(folder_.read("settings.ini")));
    expect_no_temporary(folder_.dir());
}

}  // namespace
