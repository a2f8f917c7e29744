#include "app/boot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "app/connect.h"
#include "app/host_config.h"
#include "app/host_ending.h"
#include "app/main_log.h"
#include "app/save_root.h"
#include "app/self_check.h"
#include "app/settings_startup.h"
#include "app/watchdog.h"
#include "host/core/crash_report.h"
#include "host/core/dispatch.h"
#include "host/core/guest_clock.h"
#include "host/core/memory_layout.h"
#include "host/core/translated.h"
#include "host/devices/apu_device.h"
#include "host/devices/ohci.h"
#include "host/gpu/pb_poller.h"
#include "host/kernel/file_io.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/missing_files.h"
#include "host/kernel/xbox_paths.h"
#include "host/platform/ini.h"
#include "host/platform/audio_out.h"
#include "host/platform/host_pads.h"
#include "host/platform/message_box.h"
#include "host/platform/paths.h"
#include "host/platform/process_limits.h"
#include "host/platform/sdl_start.h"
#include "host/render/d3d11_backend.h"
#include "host/render/settings_ini.h"
#include "host/platform/log.h"
#include "title/description/title_description.h"

namespace {

constexpr const char* kImagePath = "game_files/default.xbe";
constexpr const char* kCaption = "Zuzaze";

// The folders searched for the title image, for the message when it is found in neither.
std::string g_searched_folders;

std::string current_folder() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

// A reason the host stops before the title runs: an error of the log, so the terminal the user
// started from shows it too, and a start without a display still says why it ended; box_text
// also shows a message box when there is a display (which logs its text as an error as well).
void boot_stop(const char* box_text, const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (line[0]) LOG_ERROR(app, "%s", line);
    if (box_text) message_box_error(kCaption, box_text);
    static bool log_named = false;
    if (!main_log_path().empty() && !log_named) {
        log_named = true;
        log_summary("(the log of this run: %s)", main_log_path().c_str());
    }
}

// A part of the host the start needs could not be made (a thread the system refused at the
// user's limit): the host stops, naming the part and the cause, on the terminal, in the log and
// in a message box.
int boot_stop_part(const char* part, const std::string& cause) {
    const std::string box = std::string("The game cannot start: ") + part + ":\n" + cause;
    boot_stop(box.c_str(), "[BOOT] stopping: %s: %s\n", part, cause.c_str());
    return 1;
}

// The start-up summary, the only lines of a good start on the terminal: what runs, from where,
// on what, and where its saves and its log are.
void boot_summary(const MCPXAPUState* apu, bool ac97, const SaveRootPaths* saves) {
    log_summary("Talvero Cup %s", main_log_version());
    log_summary("  game folder: %s/game_files", current_folder().c_str());
    log_summary("  renderer: OpenGL 4.5, render scale %dx, MSAA %dx", d3d11_render_scale(), d3d11_msaa());
    if (!ac97)
        log_summary("  audio: off (ZUZAZE_AC97_READY=0)");
    else if (apu && audio_out_active())
        log_summary("  audio: the sound device");
    else if (apu && audio_out_fallback_active())
        log_summary("  audio: the sound device (plain output)");
    else
        log_summary("  audio: no sound device: the game runs silent");
    int pads = 0;
    for (uint32_t port = 0; port < 4; ++port) pads += host_pads_connection(port) != 0;
    log_summary("  pads: %d controller%s connected", pads, pads == 1 ? "" : "s");
    // Two folders of nearly one name: each with what it holds.
    std::string why;
    std::string settings = settings_dir(&why);
    settings = settings.empty() ? "(no settings folder: " + why + "; the built-in settings)"
                                : settings + " (settings.ini, keymap.ini)";
    log_summary("  settings and keys: %s", settings.c_str());
    log_summary("  saves: %s", saves ? saves->root.c_str() : "(no save folder)");
    if (!main_log_path().empty()) log_summary("  log: %s", main_log_path().c_str());
}

// The documented options. Each is one whole argument; an argument that begins with '-' and is
// none of them is refused, so a mistyped option never starts the game. Other arguments are
// only written to the log.
struct BootOptions {
    bool help = false;
    bool input_check = false;
    bool runtime_check = false;
    const char* unknown = nullptr;  // the first refused argument
};

BootOptions parse_options(int argc, char** argv) {
    BootOptions o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)
            o.help = true;
        else if (std::strcmp(a, "--input-check") == 0)
            o.input_check = true;
        else if (std::strcmp(a, "--runtime-check") == 0)
            o.runtime_check = true;
        else if (a[0] == '-' && !o.unknown)
            o.unknown = a;
    }
    return o;
}

void print_usage(FILE* out) {
    std::string why;
    std::string settings = settings_dir(&why), saves = save_root_dir();
    if (settings.empty()) settings = "(none: " + why + ")";
    if (saves.empty()) saves = "\"Talvero Cup\" in the working folder (" + why + ")";
    std::fprintf(out,
                 "usage: talvero_zuzaze [--help] [--input-check] [--runtime-check]\n"
                 "\n"
                 "Runs Talvero Cup from %s in the current folder, or beside the program\n"
                 "when the current folder has none.\n"
                 "\n"
                 "  -h, --help       show this text and exit\n"
                 "  --input-check    follow every key of the key map through to the pad's USB report\n"
                 "                   and exit (code 1 when a key does not arrive)\n"
                 "  --runtime-check  lay out guest memory from the game image (%s),\n"
                 "                   check the translated math against the host's C library and\n"
                 "                   exit (code 1 on a difference)\n"
                 "\n"
                 "In the game: F1 settings, Esc quit, F11 or Alt+Enter full screen.\n"
                 "Settings and key map (the settings application, config, edits them):\n"
                 "  %s\n"
                 "Saves and logs:\n"
                 "  %s\n"
                 "Run-time switches are environment variables named ZUZAZE_*; see the README.\n",
                 kImagePath, kImagePath, settings.c_str(), saves.c_str());
}

// Only an image that is not there at all: one that is there but refused (its permissions, a
// folder on the way that cannot be entered) is reported where it is.
bool image_absent() {
    struct stat st;
    return ::stat(kImagePath, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// When the title image is not in the working folder, the program's own folder becomes the
// working folder, so game_files and the logs resolve beside the program.
void choose_working_folder() {
    g_searched_folders = current_folder() + "/game_files";
    if (!image_absent()) return;
    std::string exe = program_path();
    size_t slash = exe.rfind('/');
    if (exe.empty() || exe.size() >= 260 || slash == std::string::npos) return;
    std::string folder = slash == 0 ? std::string("/") : exe.substr(0, slash);
    if (chdir(folder.c_str()) != 0) {
        LOG_WARN(app, "could not change to %s", folder.c_str());
        return;
    }
    const std::string beside = current_folder() + "/game_files";
    if (beside != g_searched_folders) g_searched_folders += " and " + beside;
}

}  // namespace

void host_configure(const HostConfig& config) {
    host_config_hand_in(config);
    if (config.app.heap_reclaim_by_default)
        LOG_INFO(app, "ZUZAZE_HEAP_RECLAIM default on (contig + heap free reclaim; set before launch to override)");
    d3d11_backend_register();
    title_connect();
}

std::vector<uint8_t>* boot_read_image() {
    auto* image = new std::vector<uint8_t>;
    std::string cause;
    switch (xbe_load_file(kImagePath, kGuestRamSize, image, &cause)) {
    case XbeLoad::loaded:
        std::printf("XBE loaded: %zu bytes\n", image->size());
        return image;
    case XbeLoad::cannot_open: {
        const std::string searched =
            g_searched_folders.empty() ? current_folder() + "/game_files" : g_searched_folders;
        boot_stop(nullptr, "Cannot open XBE: %s (%s%ssearched %s)\n", kImagePath, cause.c_str(),
                  cause.empty() ? "" : "; ", searched.c_str());
        boot_stop("Failed to load default.xbe.\nPlace the game files in the 'game_files' subdirectory.", "");
        break;
    }
    case XbeLoad::unreadable: {
        // The file is there: the system's cause, and no advice to place what is in place.
        const std::string line = "Cannot open XBE: " + current_folder() + "/" + cause;
        boot_stop(nullptr, "%s\n", line.c_str());
        message_box_error(kCaption, line.c_str());
        break;
    }
    case XbeLoad::damaged: {
        const std::string line = "Damaged or not a game image: " + cause;
        boot_stop(nullptr, "%s\n", line.c_str());
        message_box_error(kCaption, line.c_str());
        break;
    }
    }
    delete image;
    return nullptr;
}

int host_main(int (*body)(int, char**), int argc, char** argv) {
    platform::process_limits_as_errors();
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc&) {
        boot_stop(nullptr, "talvero_zuzaze stopped: the C++ library ran out of memory (std::bad_alloc): %s\n",
                  platform::error_cause(ENOMEM).c_str());
    } catch (const std::system_error& e) {
        const std::error_category& kind = e.code().category();
        const std::string cause = kind == std::generic_category() || kind == std::system_category()
                                      ? platform::thread_error_cause(e.code().value())
                                      : e.code().message();
        boot_stop(nullptr, "talvero_zuzaze stopped: the C++ library failed (std::system_error: %s): %s\n", e.what(),
                  cause.c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return 1;
}

int boot_main(int argc, char** argv) {
    // The command line first: help and a refused option touch nothing. The user's folders
    // before anything names them: the usage text, settings.ini and the log are in them.
    const BootOptions options = parse_options(argc, argv);
    user_folders_configure(user_folders_from_environment());
    if (options.unknown) {
        std::fprintf(stderr, "talvero_zuzaze: unknown option '%s'\n\n", options.unknown);
        print_usage(stderr);
        return 2;
    }
    if (options.help) {
        print_usage(stdout);
        std::fflush(stdout);
        return 0;
    }
    const bool input_check = options.input_check;
    const bool runtime_check = options.runtime_check;
    // From here on Ctrl+C, a terminate and a hang-up end the run with its ending, at start-up too.
    host_ending_install();

    // 1-3: working folder, the configuration (settings.ini and the run-time switches), log,
    // unbuffered streams.
    choose_working_folder();
    const HostConfig config = host_config_from_environment();
    if (!input_check && !runtime_check) init_logging(config.app);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    // 4: the configuration handed to the subsystems.
    host_configure(config);

    // 5: the controller-mapping check; nothing else is set up for it but SDL's pads.
    if (input_check) {
        sdl_start(kSdlPads);
        int rc = input_self_check();
        std::fflush(stdout);
        std::fflush(stderr);
        return rc;
    }

    // 6-9: banner, crash reports, title image.
    std::printf("=== Talvero Cup - Static Recompilation ===\n");
    std::printf("Loading XBE...\n");
    crash_handlers_install();
    std::vector<uint8_t>* image = boot_read_image();
    if (!image) return 1;

    // 10-12: guest memory window.
    std::printf("Initializing Xbox memory layout...\n");
    layout_hooks_connect();
    if (!xbox_MemoryLayoutInit(image->data(), image->size())) {
        // The cause the layout found: an address window it could not reserve, or a resource
        // of the user's limits (the guest RAM's memory file under the file-size limit).
        const std::string& why = memory_layout_failure();
        const std::string box =
            "Failed to initialize Xbox memory layout.\n" +
            (why.empty() ? std::string("The required virtual address range may be unavailable.") : why);
        boot_stop(box.c_str(), "[BOOT] stopping: the guest memory layout of %s/%s failed: %s\n",
                  current_folder().c_str(), kImagePath, why.empty() ? "see the lines above" : why.c_str());
        delete image;
        return 1;
    }
    layout_publish();
    // Without its poller the GPU completes no fence: the title's first wait would stall.
    if (const int e = pb_poller_layout_start_error()) {
        delete image;
        return boot_stop_part("the GPU's push-buffer thread could not be started", platform::thread_error_cause(e));
    }
    if (runtime_check) {
        int rc = runtime_self_check();
        std::fflush(stdout);
        std::fflush(stderr);
        return rc;
    }
    std::printf("Xbox memory mapped. Offset: 0x%llX\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(guest_memory_base)));

    // SDL, on this thread, before the devices' threads and any of SDL's own: the window's video
    // when the window is on, the sound output's audio when the audio processor is, and the
    // pads. What does not come up stays down for the run, and its users say so.
    sdl_start(kSdlPads | (config.render.fb_window ? kSdlVideo : 0u) | (config.core.apu_ready ? kSdlAudio : 0u));

    // 14: the USB host controllers (when ZUZAZE_USB is set), whose interrupts, like the audio
    // processor's, the kernel serves.
    interrupt_lines_connect();
    if (int e = 0; !usb_init(&e)) {
        delete image;
        return boot_stop_part("the USB controllers' thread could not be started", platform::thread_error_cause(e));
    }

    // 15: the emulated audio processor; the watchdog closes its WAV dump before ending the process.
    const MCPXAPUState* apu = nullptr;
    const bool ac97 = config.core.apu_ready;
    if (ac97) {
        // The register window is trapped for the device: without it the title's first sound
        // register access would find nobody to answer, so the start stops.
        std::string why;
        apu = apu_init(guest_memory_base, &why);
        if (!apu) {
            delete image;
            return boot_stop_part("the emulated sound chip (APU) could not start", why);
        }
        LOG_INFO(app, "emulated APU up");
    }
    watchdog_connect();

    // 16: kernel replacement.
    const GuestMemory& layout = guest_memory_state();
    std::printf("Initializing Xbox kernel replacement...\n");
    kernel_thunk_table_set(layout.kernel_thunk_va, layout.kernel_thunk_count);
    kernel_data_set_toolkit_base(layout.toolkit);
    boot_kernel_connect();

    // 17, 19: save root, legacy migration and the profile listing.
    SaveRootPaths saves;
    const bool have_save_root = save_root_paths(saves);
    if (have_save_root) {
        save_root_prepare(saves);
        LOG_INFO(app, "[PATH] save/profile root: %s", saves.root.c_str());
        save_root_list_profiles(saves);
    }

    // 18: Xbox paths (the game folder and the save root), the file exports' hooks and the
    // missing-file summary at exit.
    init_paths("game_files", have_save_root ? saves.root.c_str() : nullptr);
    kernel_files_connect();
    set_exit_hook(missing_file_exit_hook);

    // 20: kernel imports.
    std::printf("Initializing kernel bridge...\n");
    if (!kernel_thunk_bridge()) {
        boot_stop(nullptr, "[BOOT] the title's kernel imports could not be bridged; stopping\n");
        return 1;
    }

    // 21-25: main thread stack, flat dispatch, watchdog.
    cpu.esp = layout.stack_base + layout.stack_size - 16;
    std::printf("\n=== Initialization complete ===\n");
    std::printf("Entry point: 0x%08X\n", title_description().entry);
    std::printf("ESP: 0x%08X\n", cpu.esp);
    dispatch_build_flat();
    boot_summary(apu, ac97, have_save_root ? &saves : nullptr);
    watchdog_start(config.app.watchdog_secs);
    std::printf("\nStarting game...\n");
    std::fflush(stdout);

    // 26-27: the title runs on this thread; its return ends the process.
    GuestFn entry = dispatch_lookup(title_description().entry);
    if (!entry) {
        boot_stop(nullptr, "Missing recompiled entry point\n");
        return 1;
    }
    entry();
    std::printf("\nGame returned. Cleaning up...\n");
    run_exit_hooks("guest returned");
    kernel_shutdown();
    // Threads that touch guest memory (poller, kernel timers, devices) may still run: the window
    // is left to the process exit rather than unmapped under them.
    pb_poller_stop();
    delete image;
    std::fflush(stdout);
    std::fflush(stderr);
    return 0;
}
