// The boot of the synthetic title in a child process, the readings of its output, and the
// calls its routines make as title code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/boot.h"
#include "host/core/dispatch.h"
#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"
#include "tests/integration/first_light_fixture.h"
#include "tests/integration/scenes.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_layout.h"
#include "title/console/system/system_names.h"

namespace fs = std::filesystem;

namespace {

// What the child boots with (set before the fork).
std::string g_dir;
GuestFn g_entry = nullptr;
void (*g_before_boot)() = nullptr;
std::vector<std::pair<std::string, std::string>> g_env;
char g_arg0[] = "talvero_zuzaze";

void boot_body() {
    setenv("ZUZAZE_LOG", "0", 1);  // the boot's lines stay on the streams the test reads
    setenv("LOCALAPPDATA", g_dir.c_str(), 1);
    setenv("ZUZAZE_AUDIO_WAV", (g_dir + "/dump.wav").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const auto& [name, value] : g_env) setenv(name.c_str(), value.c_str(), 1);
    if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
    dispatch_replace(0x1D5723, g_entry);
    if (g_before_boot) g_before_boot();
    char* argv[] = {g_arg0, nullptr};
    std::_Exit(boot_main(1, argv));
}

}  // namespace

TempFolder first_light_temp_folder(const std::vector<uint8_t>& image) {
    TempFolder folder("first_light_");
    const std::string& dir = folder.path();
    fs::create_directories(dir + "/game_files");
    const std::vector<uint8_t> bytes = image.empty() ? test_title_image() : image;
    std::ofstream(dir + "/game_files/default.xbe", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return folder;
}

std::string first_light_folder(const std::vector<uint8_t>& image) { return first_light_temp_folder(image).release(); }

ChildResult first_light_run(const std::string& dir, GuestFn entry,
                            const std::vector<std::pair<std::string, std::string>>& env, int timeout_s,
                            void (*before_boot)()) {
    g_dir = dir;
    g_entry = entry;
    g_before_boot = before_boot;
    g_env = env;
    return run_in_child(boot_body, timeout_s);
}

std::vector<std::vector<double>> first_light_values(const std::string& output, const std::string& key) {
    std::vector<std::vector<double>> rows;
    const std::string tag = "[FL] " + key + " ";
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(tag);
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + tag.size()));
        std::vector<double> row;
        for (double v; words >> v;) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

FirstLightPicture first_light_picture(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    FirstLightPicture p;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return p;
    int32_t w = 0, h = 0;
    uint16_t bits = 0;
    std::memcpy(&w, &b[18], 4);
    std::memcpy(&h, &b[22], 4);
    std::memcpy(&bits, &b[28], 2);
    if (bits != 32 || w <= 0 || h >= 0 || b.size() < 54 + size_t(w) * size_t(-h) * 4) return p;
    p.w = w;
    p.h = -h;
    p.px.resize(size_t(p.w) * p.h);
    for (size_t i = 0; i < p.px.size(); ++i) {
        uint32_t v;
        std::memcpy(&v, &b[54 + 4 * i], 4);
        p.px[i] = v & 0xFFFFFF;
    }
    return p;
}

// ---- What the title's routines share -------------------------------------------------------------

uint32_t title_call(GuestVa va, std::initializer_list<uint32_t> args) {
    guest::HostRoutine rt;
    const uint32_t esp0 = cpu.esp;
    call_stdcall(rt, va, kTestReturn, args);
    cpu.esp = esp0;
    return cpu.eax;
}

void title_sleep(uint32_t ms) { title_call(gva::SysSleep, {ms, 0}); }
void title_pause() { title_sleep(5); }

// The host's vertical blank, and with it the presents' pacing, runs on the kernel's timer
// thread, which the title's first armed timer starts: the start-up arms a one-shot timer
// (a second ahead, no DPC) through the kernel's exports.
void title_start_timer() {
    constexpr GuestVa kTimer = 0x00220A00;  // 40-byte timer object
    constexpr GuestVa kEntry = 0x1D5723;
    push32(0);  // notification timer
    push32(kTimer);
    kernel_call_export(KernelExport::KeInitializeTimerEx, kEntry);
    push32(0);            // no DPC
    push32(0xFFFFFFFFu);  // due time: -1 s, relative
    push32(static_cast<uint32_t>(-10000000));
    push32(kTimer);
    kernel_call_export(KernelExport::KeSetTimer, kEntry);
}
