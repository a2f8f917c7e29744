// Every thread the host starts, refused as the system refuses one at the user's limit on
// processes and threads: the real boot of the synthetic title in a child, with one thread start
// refused, at the boot or where the title's own call makes it. The start stops naming the thread
// and the cause, or the run goes on without it and says so; the title is told a failure where
// its call can carry one, and what failed works again once threads are there.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/watchdog.h"
#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "host/gpu/raster.h"
#include "host/gpu/raster_pool.h"
#include "host/kernel/irql.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/threads.h"
#include "host/kernel/vblank.h"
#include "host/platform/host_thread.h"
#include "tests/integration/first_light_fixture.h"
#include "title/common/guest_conventions.h"
#include "tests/integration/scenes.h"
#include "tests/support/wait_until.h"

namespace {

// What the system answers at the user's limit, as the host words it.
const std::string kLimit = "Resource temporarily unavailable (the limit on processes and threads, ulimit -u, is reached)";

// The title's own records for these runs (free guest RAM above the scenes' records).
constexpr GuestVa kArea = 0x00240000;
constexpr GuestVa kHandle = kArea, kTimeout = kArea + 0x08, kDue = kArea + 0x10, kIosb = kArea + 0x18;
constexpr GuestVa kTimer = kArea + 0x40, kInterrupt = kArea + 0x80, kName = kArea + 0xC0, kNameText = kArea + 0xD0;
constexpr GuestVa kAttributes = kArea + 0x100;
// Routines of the title served by the tests (inside the synthetic title's code range).
constexpr GuestVa kMainRoutine = 0x11100, kWorkerRoutine = 0x11200, kVblankRoutine = 0x11300;
constexpr GuestVa kEntry = 0x1D5723;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    // One write for the whole line: standard output is unbuffered in the host, and a line the
    // title's other threads log meanwhile must not land in the middle of it.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::printf("[RT] %s\n", text);
    std::fflush(stdout);
}

// A kernel export called as the title's import does; eax.
uint32_t kernel(KernelExport ordinal, std::initializer_list<uint32_t> args) {
    const uint32_t esp0 = cpu.esp;
    guest::push_args(args);
    kernel_call_export(ordinal, kEntry);
    cpu.esp = esp0;
    return cpu.eax;
}

void store_relative_ms(GuestVa va, int64_t ms) { store64(va, static_cast<uint64_t>(-ms * 10000)); }

// ---- The title's entries, each meeting one refused thread ----------------------------------------

// The software rasteriser's second worker of two is refused: it draws with the caller and one
// worker, every row shaded.
std::atomic<int32_t> g_rows{0};
void raster_entry() {
    host_thread_refuse_start(2);
    const int32_t threads = raster_thread_count();
    const uint64_t job = raster_pool_post(
        0, kRasterMaxRows, [](void*, int32_t begin, int32_t end, int32_t) { g_rows += end - begin; }, nullptr);
    raster_pool_wait(job);
    say("raster threads %d, rows shaded %d", threads, g_rows.load());
}

// The game window's display thread is refused at the device's creation.
void window_entry() {
    host_thread_refuse_start(1);
    const bool made = scene_create_device();
    say("device made %d", made);
}

// The guest timers' thread is refused at the first arms: NtSetTimerEx answers a failure, and a
// KeSetTimer armed then fires once a later arm has started the thread.
void timers_entry() {
    kernel(KernelExport::NtCreateTimer, {kHandle, 0, 0});
    const uint32_t handle = load32(kHandle);
    store_relative_ms(kDue, 50);
    store_relative_ms(kTimeout, 3000);
    host_thread_refuse_start(1);
    const uint32_t refused = kernel(KernelExport::NtSetTimerEx, {handle, kDue, 0, 0, 0, 0, 0, 0});
    kernel(KernelExport::KeInitializeTimerEx, {kTimer, 0});
    host_thread_refuse_start(1);
    const uint64_t due = load64(kDue);
    const uint32_t queued = kernel(KernelExport::KeSetTimer, {kTimer, uint32_t(due), uint32_t(due >> 32), 0});
    const uint32_t set = kernel(KernelExport::NtSetTimerEx, {handle, kDue, 0, 0, 0, 0, 0, 0});
    const uint32_t ke_wait = kernel(KernelExport::KeWaitForSingleObject, {kTimer, 0, 0, 0, kTimeout});
    const uint32_t nt_wait = kernel(KernelExport::NtWaitForSingleObject, {handle, 0, kTimeout});
    say("NtSetTimerEx refused %08X, KeSetTimer %u, NtSetTimerEx %08X, waits %08X %08X", refused, queued, set, ke_wait,
        nt_wait);
}

// A later thread of the title is refused: the title is told so, with no handle; the next start
// works.
std::atomic<int> g_worker_runs{0};
void worker_routine() {
    g_worker_runs.fetch_add(1);
    cpu.eax = 0;
    cpu.esp += 12;
}
void main_routine() {
    host_thread_refuse_start(1);
    const uint32_t refused = ps_create_system_thread_ex(kHandle, 0, 0, 0, 0, 1, 2, 0, 0, kWorkerRoutine);
    const uint32_t no_handle = load32(kHandle);
    const uint32_t made = ps_create_system_thread_ex(kHandle, 0, 0, 0, 0, 1, 2, 0, 0, kWorkerRoutine);
    const bool handle = load32(kHandle) != 0 && load32(kHandle) != kMainThreadToken;
    wait_until([] { return g_worker_runs.load() == 1; }, kEventLimit, "the second worker running");
    say("refused %08X handle %08X, then %08X with a handle %d, worker runs %d", refused, no_handle, made, handle,
        g_worker_runs.load());
    cpu.eax = 0;
    cpu.esp += 12;
}
void threads_entry() { ps_create_system_thread_ex(0, 0, 0, 0, 0, 0, 0, 0, 0, kMainRoutine); }

// The vblank watcher is refused at the first vblank that needs it and started at the next.
void vblank_routine() {
    cpu.eax = 1;
    cpu.esp += 12;
}
void vblank_entry() {
    ke_initialize_interrupt(kInterrupt, kVblankRoutine, 0, kVblankVector, 0, 0, 0);
    ke_connect_interrupt(kInterrupt);
    store32(kNv2aCrtcIntrEnable, 1);
    store32(kNv2aMasterIntrEnable, 0);  // the vblanks are declined, each one through the watcher
    host_thread_refuse_start(1);
    uint64_t next = 0;
    constexpr uint64_t kBase = 50000000000ull;
    vblank_paced_step(kBase, &next);
    const bool after_refusal = vblank_active();
    vblank_paced_step(next, &next);
    say("vblank watcher after the refusal %d, at the next vblank %d", after_refusal, vblank_active());
}

// A movie's thread is refused: the open goes on as for a movie that cannot play.
void movie_entry() {
    const std::string name = "\\Device\\CdRom0\\intro.wmv";
    for (size_t i = 0; i <= name.size(); ++i) store8(kNameText + uint32_t(i), uint8_t(name.c_str()[i]));
    store16(kName, uint16_t(name.size()));
    store16(kName + 2, uint16_t(name.size() + 1));
    store32(kName + 4, kNameText);
    store32(kAttributes, 0);
    store32(kAttributes + 4, kName);
    store32(kAttributes + 8, 0x40);
    host_thread_refuse_start(1);
    const uint32_t st = kernel(KernelExport::NtCreateFile, {kHandle, 0x80000000u, kAttributes, kIosb, 0, 0, 7, 1, 0x20});
    say("open %08X with a handle %d", st, load32(kHandle) != 0);
    kernel(KernelExport::NtClose, {load32(kHandle)});
}

// The watchdog is refused: the run goes on without it.
void watchdog_entry() {
    host_thread_refuse_start(1);
    say("watchdog started %d", watchdog_start(600));
}

void entry_runs() { say("entry ran"); }

// Arms the refusal of the nth thread start of the boot (0: none) in the child, and serves the
// title's routines.
uint32_t g_refuse_at_boot = 0;
void before_boot() {
    dispatch_replace(kMainRoutine, main_routine);
    dispatch_replace(kWorkerRoutine, worker_routine);
    dispatch_replace(kVblankRoutine, vblank_routine);
    host_thread_refuse_start(g_refuse_at_boot);
}

// The boot's thread starts in their order: the run's ending (it owns Ctrl+C, SIGTERM and
// SIGHUP from the start), the GPU's push-buffer poller (in the memory layout, then the write
// watch's resolver when ZUZAZE_WATCH names a chain), the USB controllers' thread and the sound
// chip's frame thread.
constexpr uint32_t kEndingStart = 1, kPollerStart = 2, kWatchStart = 3, kUsbStart = 3, kApuStart = 4;

struct Row {
    const char* site;
    GuestFn entry;
    uint32_t refuse_at_boot;
    std::vector<std::pair<std::string, std::string>> env;
    int exit_code;
    std::vector<std::string> lines;   // in the output
    std::vector<std::string> absent;  // never in it
};

}  // namespace

TEST(RefusedThreads, EachStopsTheStartNamingItOrTheRunGoesOnWithoutItAndSaysSo) {
    const std::vector<Row> rows = {
        {"raster workers", raster_entry, 0, {{"ZUZAZE_RASTER_THREADS", "3"}}, 0,
         {"raster: worker thread 2 of 2 could not be started (" + kLimit + "): drawing with 2 threads",
          "[RT] raster threads 2, rows shaded 1024"},
         {"terminate called"}},
        {"run's ending", entry_runs, kEndingStart, {}, 0,
         {"no thread for the run's ending (" + kLimit +
              "): Ctrl+C, SIGTERM and SIGHUP end the host at once, without closing the WAV dump or the log",
          "[RT] entry ran"},
         {}},
        {"push-buffer poller", entry_runs, kPollerStart, {}, 1,
         {"[BOOT] stopping: the GPU's push-buffer thread could not be started: " + kLimit},
         {"[RT] entry ran", "GPUWAIT"}},
        {"game window", window_entry, 0, {}, 1,
         {"The game window cannot open: its display thread could not be started:\n" + kLimit},
         {"[RT] device made"}},
        {"guest timers", timers_entry, 0, {}, 0,
         {"the guest timers' thread could not be started (" + kLimit + "): no timer fires until an arm can start it",
          "[RT] NtSetTimerEx refused C000009A, KeSetTimer 0, NtSetTimerEx 00000000, waits 00000000 00000000"},
         {}},
        {"title's later thread", threads_entry, 0, {}, 0,
         {"PsCreateSystemThreadEx: the thread of routine 0x00011200 could not be started (" + kLimit +
              "); answered STATUS_INSUFFICIENT_RESOURCES",
          "[RT] refused C000009A handle 00000000, then 00000000 with a handle 1, worker runs 1"},
         {}},
        {"vblank watcher", vblank_entry, 0, {}, 0,
         {"the vblank watcher's thread could not be started (" + kLimit + "): vblanks go unwatched",
          "the vblank watcher's thread started after 1 refusal",
          "[RT] vblank watcher after the refusal 0, at the next vblank 1"},
         {}},
        {"movie", movie_entry, 0, {{"ZUZAZE_FMV_HOST", "1"}}, 0,
         {"[VIDEO] not played: the movie's thread could not be started (" + kLimit + "): ",
          "[RT] open 00000000 with a handle 1"},
         {"[VIDEO] playing"}},
        {"watchdog", watchdog_entry, 0, {}, 0,
         {"the watchdog's thread could not be started (" + kLimit + "): the run goes on without a watchdog",
          "[RT] watchdog started 0"},
         {}},
        {"write watch", entry_runs, kWatchStart, {{"ZUZAZE_WATCH", "[0x200000]+4"}}, 0,
         {"WATCH: the chain resolver's thread could not be started (" + kLimit + "); not armed", "[RT] entry ran"},
         {}},
        {"USB controllers", entry_runs, kUsbStart, {}, 1,
         {"OHCI: the controller thread could not be started: " + kLimit,
          "[BOOT] stopping: the USB controllers' thread could not be started: " + kLimit},
         {"[RT] entry ran"}},
        {"sound chip", entry_runs, kApuStart, {}, 1,
         {"[BOOT] stopping: the emulated sound chip (APU) could not start: its frame thread could not be started: " +
          kLimit},
         {"[RT] entry ran", "[CRASH]"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.site);
        const TempFolder folder = first_light_temp_folder();
        std::ofstream(folder.path() + "/game_files/intro.wmv") << "not a movie";
        g_refuse_at_boot = row.refuse_at_boot;
        const ChildResult r = first_light_run(folder.path(), row.entry, row.env, 60, before_boot);
        EXPECT_TRUE(r.exited(row.exit_code)) << "status " << r.status << "\n" << r.output;
        for (const std::string& line : row.lines) EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
        for (const std::string& line : row.absent) EXPECT_EQ(r.output.find(line), std::string::npos) << line << "\n" << r.output;
        EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
    }
}
