#pragma once
// The kernel replacement's run-time switches, each in its own type. The program builds them once
// (app/host_config.h: defaults, then settings.ini, then the ZUZAZE_* environment switches of the
// same names) and hands them in before the kernel starts; a test hands in its own. Every member
// starts at what the kernel does when nothing is set.
#include <cstdint>
#include <string>

#include "host/core/guest_types.h"
#include "host/platform/decided_per_generation.h"

enum class MissingFilesMode : int32_t { off = 0, on = 1, all = 2 };
enum class CritSecTrace : int32_t { off = 0, on, all };

struct KernelConfig {
    // The one-CPU dispatch gate and its interrupt delivery.
    bool dispatch_gate = false;    // ZUZAZE_DISPATCH_GATE: a number other than 0
    bool irq_safe_points = true;   // ZUZAZE_IRQ_SAFE_POINTS: off when the number 0
    bool irq_safe_force = false;   // ZUZAZE_IRQ_SAFE_FORCE: set, not beginning with '0'
    uint64_t irq_safe_ms = 250;    // ZUZAZE_IRQ_SAFE_MS
    bool dpc_on_raise = true;      // ZUZAZE_DPC_ON_RAISE: off when the number 0
    bool irql_trace = false;       // ZUZAZE_IRQL_TRACE: set at all

    // The vblank source: 0 none, 1 free-running, 2 paced ("paced", or the gate or flip pacing on).
    int32_t vblank = 0;            // ZUZAZE_VBLANK: unset, empty or "0" none; "paced" 2; else 1
    bool flip_pacing_set = false;  // ZUZAZE_FLIP_PACING set at all: the flips want paced vblanks
    uint32_t vblank_hz = 0;        // settings.ini frame_rate, then ZUZAZE_VBLANK_HZ; 0 keeps 60

    // Guest threads.
    bool guest_lock = false;            // ZUZAZE_GUEST_LOCK: beginning with '1'
    uint32_t guest_quantum_ms = 4;      // ZUZAZE_GUEST_QUANTUM
    uint32_t guest_cpu_trace_ms = 0;    // ZUZAZE_GUEST_CPU_TRACE: 0 off; set but empty 1
    bool workers_inline = false;        // ZUZAZE_WORKERS=inline
    std::string guest_cpus;             // ZUZAZE_GUEST_CPUS: "", "all", or a core number
    bool title_kevents = false;         // ZUZAZE_TITLE_KEVENTS: beginning with '1'
    bool wait_log = false;              // ZUZAZE_WAIT_LOG: set and not "0"
    CritSecTrace cs_trace = CritSecTrace::off;  // ZUZAZE_CS_TRACE_CRT: set on, "all" all
    GuestVa cs_watch = 0;               // ZUZAZE_CS_WATCH
    std::string cs_mode;                // ZUZAZE_CS_MODE: "single", "guest", else the table

    // Files and the launch.
    MissingFilesMode missing_files = MissingFilesMode::on;  // ZUZAZE_MISSING_FILES: "0" off, "all" all
    std::string missing_files_list;     // ZUZAZE_MISSING_FILES_LIST: a file for the list at exit
    bool async_io = true;               // ZUZAZE_ASYNC_IO: off when "0"
    std::string save_dir;               // ZUZAZE_SAVE_DIR
    bool fmv_host = false;              // ZUZAZE_FMV_HOST: set at all
    std::string cmdline;                // ZUZAZE_CMDLINE: the launch data's command line

    // The kernel log and the call watch.
    int32_t log_level = 2;              // XBOX_LOG_LEVEL, 0..4 (kLogInfo)
    int32_t log_budget = 200;           // ZUZAZE_KERNEL_LOG_BUDGET
    GuestVa kernel_watch = 0;           // ZUZAZE_KERNEL_WATCH
    bool kernel_watch_all = false;      // ZUZAZE_KERNEL_WATCH_ALL: set at all
};

// Takes the switches; the kernel reads them from here on. Before any kernel thread runs.
void kernel_configure(const KernelConfig& config);
const KernelConfig& kernel_config();
// Moves at every kernel_configure: what a part derives from the switches it derives again.
uint32_t kernel_config_generation();

// A part's settings derived by read() from the kernel's switches: read at the first use and
// again after each kernel_configure (the program hands them in once, before any kernel thread
// runs, so the settings stay as first read).
template <class T, T (*read)()>
const T& kernel_derived_config() {
    static T config;
    static DecidedPerGeneration decided;
    decide_per_generation(decided, kernel_config_generation() + 1, [] { config = read(); });
    return config;
}
