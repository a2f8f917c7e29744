// Every bridged kernel export, called the way the title calls it, with hostile argument words:
// null and near-null pointers, words at the ends of guest RAM and the contiguous window,
// unmapped addresses, huge lengths, negative time-outs, small valid handles and random words.
// Bad guest input must come back as a status: the host never faults, every call returns and
// the callee pops exactly its own arguments. The sweep runs in a forked child that prints each
// call before making it, so a crash names the ordinal and the argument words that caused it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "host/core/cpu_context.h"
#include "host/core/guest_heap.h"
#include "host/core/guest_memory.h"
#include "host/kernel/export_table.h"
#include "host/kernel/file_io.h"
#include "host/kernel/handles.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/memory_exports.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/xbox_paths.h"
#include "tests/support/switches.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_layout.h"
#include "tests/support/temp_folder.h"

using namespace kernel_test;

namespace {

// Exports the sweep leaves out, each for the reason beside it.
struct Excluded {
    uint32_t ordinal;
    const char* why;
};
constexpr Excluded kExcluded[] = {
    {49, "HalReturnToFirmware ends the process"},
    {360, "HalInitiateShutdown ends the process"},
    {151, "KeStallExecutionProcessor spins for the microseconds it is given (up to an hour)"},
    {152, "KeSuspendThread can suspend the calling thread"},
    {231, "NtSuspendThread can suspend the calling thread"},
    {254, "PsCreateSystemThread starts a thread that runs guest code"},
    {255, "PsCreateSystemThreadEx starts a thread that runs guest code"},
    {119, "KeInsertQueueDpc runs a guest routine on a kernel thread after the call"},
    {149, "KeSetTimer runs a guest DPC on a kernel thread when the timer fires"},
    {150, "KeSetTimerEx runs a guest DPC on a kernel thread when the timer fires"},
    {229, "NtSetTimerEx runs a guest APC when the timer fires"},
};

// The waits and the delay are swept too, but their time-out argument (by address) is either
// hostile or a time-out of at most a millisecond, never absent or long, so no call can block.
struct BoundedWait {
    uint32_t ordinal;
    uint32_t timeout_arg;  // index of the time-out pointer among the arguments
};
constexpr BoundedWait kBoundedWaits[] = {
    {99, 2},   // KeDelayExecutionThread(mode, alertable, interval)
    {158, 6},  // KeWaitForMultipleObjects(count, objects, type, reason, mode, alertable, timeout, blocks)
    {159, 4},  // KeWaitForSingleObject(object, reason, mode, alertable, timeout)
    {233, 2},  // NtWaitForSingleObject(handle, alertable, timeout)
    {234, 3},  // NtWaitForSingleObjectEx(handle, mode, alertable, timeout)
    {235, 5},  // NtWaitForMultipleObjectsEx(count, handles, type, mode, alertable, timeout)
};

// Time-out pointers the waits must refuse: the null page, the top of the address space, the GPU
// aperture, unmapped space, a RAM mirror, and 8 bytes that run past the end of RAM or of the
// contiguous window.
constexpr uint32_t kBadTimeouts[] = {1, 0xFFFFFFFC, 0xFD000000, 0xA0000000, 0x03FFFFFC, 0x83FFFFFC, 0x50000000};

int bounded_timeout_arg(uint32_t ordinal) {
    for (const BoundedWait& w : kBoundedWaits)
        if (w.ordinal == ordinal) return static_cast<int>(w.timeout_arg);
    return -1;
}

const char* excluded_reason(uint32_t ordinal) {
    for (const Excluded& e : kExcluded)
        if (e.ordinal == ordinal) return e.why;
    return nullptr;
}

// The variable-argument exports: the caller removes their arguments.
bool is_cdecl(uint32_t ordinal) { return ordinal == 8 || ordinal == 363 || ordinal == 364; }

constexpr uint32_t kScratchSize = 0x1000;

// The argument words of the sweep. Scratch, handle and random entries are filled in per call.
struct Hostile {
    GuestVa scratch = 0;
    GuestVa short_timeout = 0;  // a time-out of at most a millisecond
    uint32_t handles[3] = {};

    static constexpr uint32_t kFixed[] = {
        0,          1,          0xFFFFFFFF, 0xFFFFFFFC, 0x7FFFFFFF, 0x80000000, 0x83FFFFF0,
        0x03FFFFFC, 0x04000000, 0xFD000000, 0x50000000, 0x90000000, 0xA0000000, 0x7FFE0000,
        0xFFF00000, 0x00000FFF, 0x10000000, 0x00100000, 0xFFFFFFFE, 0xFFFFFFFD, 0x80000001,
    };

    uint32_t pick(std::mt19937& rng) const {
        constexpr uint32_t kChoices = std::size(kFixed) + 6;
        const uint32_t k = rng() % kChoices;
        if (k < std::size(kFixed)) return kFixed[k];
        switch (k - std::size(kFixed)) {
            case 0: return scratch;
            case 1: return scratch + 4 * (rng() % (kScratchSize / 4));
            case 2: return handles[rng() % 3];
            case 3: return rng() % 16;  // small counts, small fake handles
            case 4: return 0xFFFFFFFF - rng() % 0x10000000;  // negative (relative) time-outs
            default: return rng();
        }
    }

    // The scratch buffer holds hostile words too, so records reached through it lead anywhere.
    void refill_scratch(std::mt19937& rng) const {
        for (uint32_t off = 0; off < kScratchSize; off += 4) store32(scratch + off, pick_inner(rng));
    }

private:
    uint32_t pick_inner(std::mt19937& rng) const {
        const uint32_t k = rng() % 5;
        if (k == 0) return 0;
        if (k == 1) return rng() % 64;
        if (k == 2) return scratch + 4 * (rng() % (kScratchSize / 4));
        if (k == 3) return kFixed[rng() % std::size(kFixed)];  // buffers at the ends of regions
        return rng();
    }
};

// The folder holding the game and save folders, made by the parent before each child starts:
// the child ends without running destructors.
std::string g_root;

// Runs `body` in a child over a fresh folder for prepare(), removed when the child is done.
ChildResult run_with_folders(void (*body)(), int timeout_s) {
    const TempFolder root("export_robustness_");
    g_root = root.path();
    return run_in_child(body, timeout_s);
}

// The real layout, the title's import table, the real guest heap and the modules connected to
// the kernel call layer as at boot, with empty game and save folders.
void prepare() {
    switch_set("XBOX_LOG_LEVEL", "0");
    test_guest_layout();
    install_all_imports();
    g_kernel_hooks.heap_alloc = heap_alloc;
    g_kernel_hooks.heap_free = memory_heap_free;
    kernel_objects_connect_call_layer();
    kernel_threads_connect();
    if (g_root.empty()) std::abort();
    const std::string game = g_root + "/game", save = g_root + "/save";
    mkdir(game.c_str(), 0700);
    mkdir(save.c_str(), 0700);
    init_paths(game.c_str(), save.c_str());
    kernel_files_connect();
    cpu.fs_base = 0x4000;
}

// A few valid handles: events created through the title's own call.
void make_handles(Hostile& h) {
    for (uint32_t& handle : h.handles) {
        const GuestVa out = guest_scratch(4);
        call_ordinal(189, {out, 0, 0, 0});
        handle = load32(out);
    }
}

// The rewritten import table, as the bridge left it.
uint32_t g_imports[kKernelSlotCount];

// One call through the title's path; prints it first so a crash shows it as the last line.
bool sweep_call(uint32_t ordinal, const uint32_t* args, uint32_t count) {
    std::printf("call %u %s(", ordinal, kernel_export_name(ordinal) ? kernel_export_name(ordinal) : "?");
    for (uint32_t i = 0; i < count; ++i) std::printf("%s0x%08X", i ? ", " : "", args[i]);
    std::printf(") ecx=0x%08X edx=0x%08X\n", cpu.ecx, cpu.edx);
    std::fflush(stdout);
    // Earlier calls may have written anywhere in guest RAM, the import table included; it is put
    // back.
    guest_write(kTable, g_imports, sizeof g_imports);
    const uint32_t slot = slot_of(ordinal);
    CallResult r{};
    switch (count) {
#define CALL_N(...) r = call_slot(slot, {__VA_ARGS__}, is_cdecl(ordinal)); break
        case 0: CALL_N();
        case 1: CALL_N(args[0]);
        case 2: CALL_N(args[0], args[1]);
        case 3: CALL_N(args[0], args[1], args[2]);
        case 4: CALL_N(args[0], args[1], args[2], args[3]);
        case 5: CALL_N(args[0], args[1], args[2], args[3], args[4]);
        case 6: CALL_N(args[0], args[1], args[2], args[3], args[4], args[5]);
        case 7: CALL_N(args[0], args[1], args[2], args[3], args[4], args[5], args[6]);
        case 8: CALL_N(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]);
        case 9: CALL_N(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8]);
        default: CALL_N(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8], args[9]);
#undef CALL_N
    }
    if (!r.balanced()) {
        std::printf("UNBALANCED %u: esp 0x%08X before, 0x%08X after\n", ordinal, r.esp_before, r.esp_after);
        std::fflush(stdout);
        return false;
    }
    return true;
}

// The title may take access away from its own pages; the harness and the later calls of the
// sweep write to them, so after each protection call every page is made read-write again.
constexpr uint32_t kPageReadWriteValue = 4;

void restore_read_write() {
    const GuestVa stack = cpu.esp;
    call_slot(slot_of(KernelExport::MmSetAddressProtect), {0x1000, 0x04000000 - 0x1000, kPageReadWriteValue});
    call_slot(slot_of(KernelExport::MmSetAddressProtect), {0x80000000, 0x04000000, kPageReadWriteValue});
    cpu.esp = stack;
}

uint32_t arg_count(uint32_t ordinal) {
    if (is_cdecl(ordinal)) return 4;
    const int32_t bytes = stdcall_args_for_ordinal(ordinal);
    return bytes > 0 ? static_cast<uint32_t>(bytes) / 4 : 0;
}

constexpr uint32_t kCallsPerOrdinal = 300;

void sweep() {
    prepare();
    Hostile h;
    h.scratch = guest_scratch(kScratchSize);
    h.short_timeout = guest_scratch(8);
    make_handles(h);
    guest_read(kTable, g_imports, sizeof g_imports);
    const GuestVa stack = cpu.esp;
    const KernelBridgeList& list = kernel_bridge_rows();
    bool done[kKernelOrdinalLimit + 1] = {};
    for (uint32_t i = 0; i < list.count; ++i) {
        const uint32_t ordinal = list.rows[i]->ordinal;
        if (ordinal > kKernelOrdinalLimit || done[ordinal] || !bridge_for_ordinal(ordinal)) continue;
        done[ordinal] = true;
        if (excluded_reason(ordinal)) continue;
        std::mt19937 rng(ordinal * 7919u);
        const uint32_t count = arg_count(ordinal);
        for (uint32_t n = 0; n < kCallsPerOrdinal; ++n) {
            h.refill_scratch(rng);
            uint32_t args[10] = {};
            for (uint32_t a = 0; a < count && a < 10; ++a) args[a] = h.pick(rng);
            if (const int t = bounded_timeout_arg(ordinal); t >= 0) {
                // Zero polls; a small negative count waits at most a millisecond.
                store64(h.short_timeout, rng() % 2 ? 0 : static_cast<uint64_t>(-static_cast<int64_t>(rng() % 10000)));
                args[t] = rng() % 2 ? h.short_timeout : kBadTimeouts[rng() % std::size(kBadTimeouts)];
            }
            cpu.ecx = h.pick(rng);
            cpu.edx = h.pick(rng);
            cpu.esp = stack;
            sweep_call(ordinal, args, count);
            if (ordinal == kernel_ordinal(KernelExport::MmSetAddressProtect) || ordinal == kernel_ordinal(KernelExport::NtProtectVirtualMemory)) restore_read_write();
        }
    }
    std::printf("sweep done\n");
}

// The last call the child announced, for a crash or a hang.
std::string last_call(const std::string& output) {
    const size_t at = output.rfind("\ncall ");
    if (at == std::string::npos) return "(no call made)";
    const size_t end = output.find('\n', at + 1);
    return output.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// The last lines of the child's output (the call's own report of what went wrong).
std::string tail_of(const std::string& output) {
    size_t at = output.size();
    for (int lines = 0; lines < 12 && at > 0; ++lines) at = output.rfind('\n', at - 1);
    return at == std::string::npos ? output : output.substr(at + 1);
}

TEST(ExportRobustness, HostileArgumentsNeverCrashHangOrUnbalanceTheStack) {
    const ChildResult r = run_with_folders(sweep, 60);
    const bool finished = r.exited(0) && r.output.find("sweep done\n") != std::string::npos;
    EXPECT_TRUE(finished) << "the sweep stopped (status " << r.status << ") in or after: " << last_call(r.output)
                          << "\nits last output:\n" << tail_of(r.output);
    size_t at = 0;
    while ((at = r.output.find("UNBALANCED", at)) != std::string::npos) {
        const size_t end = r.output.find('\n', at);
        ADD_FAILURE() << r.output.substr(at, end - at);
        at = end;
    }
}

// Runs a focused case in a child (a crash fails the test, not the program) and expects each of
// the lines it must print.
void expect_child_lines(void (*body)(), std::initializer_list<std::string> lines) {
    const ChildResult r = run_with_folders(body, 30);
    ASSERT_TRUE(r.exited(0)) << r.output;
    for (const std::string& line : lines)
        EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << line << "\n" << r.output;
}

// A scatter/gather length near 4 GB once wrapped the size of its segment array to nothing, so
// an unmapped array passed the check and was read.
void segment_length_wrap() {
    prepare();
    for (const uint32_t ordinal : {220u, 237u}) {
        const CallResult r = call_ordinal(ordinal, {0, 0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFE, 0});
        std::printf("%u -> 0x%08X%s\n", ordinal, r.eax, r.balanced() ? "" : " unbalanced");
    }
}

TEST(ExportRobustness, ScatterGatherLengthNear4GbIsRefused) {
    expect_child_lines(segment_length_wrap, {"220 -> 0xC0000005", "237 -> 0xC0000005"});
}

// The waits read their time-out by address; an unmapped or truncated one was read before any
// check. Each wait gets a valid object, so only the time-out can be refused.
void waits_with_bad_timeouts() {
    prepare();
    const GuestVa out = guest_scratch(4);
    call_ordinal(189, {out, 0, 0, 0});  // NtCreateEvent: notification, not signalled
    const uint32_t handle = load32(out);
    const GuestVa handles = guest_bytes(&handle, 4);
    const GuestVa kevent = guest_scratch(16);
    call_ordinal(108, {kevent, 0, 0});  // KeInitializeEvent
    const GuestVa objects = guest_bytes(&kevent, 4);
    const GuestVa zero = guest_scratch(8);
    for (const uint32_t timeout : {kBadTimeouts[0], kBadTimeouts[1], kBadTimeouts[2], kBadTimeouts[3],
                                   kBadTimeouts[4], kBadTimeouts[5], kBadTimeouts[6], zero}) {
        const uint32_t results[] = {
            call_ordinal(158, {1, objects, 1, 0, 0, 0, timeout, 0}).eax,
            call_ordinal(159, {kevent, 0, 0, 0, timeout}).eax,
            call_ordinal(233, {handle, 0, timeout}).eax,
            call_ordinal(234, {handle, 0, 0, timeout}).eax,
            call_ordinal(235, {1, handles, 1, 0, 0, timeout}).eax,
        };
        std::printf("timeout 0x%08X:", timeout == zero ? 0u : timeout);
        for (const uint32_t r : results) std::printf(" 0x%08X", r);
        std::printf("\n");
    }
}

TEST(ExportRobustness, WaitsRefuseUnmappedTimeouts) {
    auto line = [](uint32_t timeout, const char* status) {
        char text[96];
        std::snprintf(text, sizeof text, "timeout 0x%08X: %s %s %s %s %s", timeout, status, status, status, status,
                      status);
        return std::string(text);
    };
    // A zero time-out polls: the unsignalled objects time out at once.
    expect_child_lines(waits_with_bad_timeouts,
                       {line(kBadTimeouts[0], "0xC0000005"), line(kBadTimeouts[1], "0xC0000005"),
                        line(kBadTimeouts[2], "0xC0000005"), line(kBadTimeouts[3], "0xC0000005"),
                        line(kBadTimeouts[4], "0xC0000005"), line(kBadTimeouts[5], "0xC0000005"),
                        line(kBadTimeouts[6], "0xC0000005"), line(0, "0x00000102")});
}

// With title-built events on, an event record in the last word of the contiguous window had its
// state word read past the end of the window.
void title_event_at_window_end() {
    switch_set("ZUZAZE_TITLE_KEVENTS", "1");
    prepare();
    const GuestVa last = 0x83FFFFFC;
    store32(last, 0x00040000);  // a notification event header
    std::printf("KeSetEvent -> 0x%08X\n", call_ordinal(145, {last, 0, 0}).eax);
    std::printf("KeWaitForSingleObject -> 0x%08X\n", call_ordinal(159, {last, 0, 0, 0, guest_scratch(8)}).eax);
}

TEST(ExportRobustness, TitleEventInTheLastWordOfTheWindowIsNotRead) {
    expect_child_lines(title_event_at_window_end, {"KeSetEvent -> 0x00000000", "KeWaitForSingleObject -> 0xC0000001"});
}

// Before the call layer connects its buffer check, the object exports fell back to taking any
// address above the first page as writable guest memory.
void objects_before_the_call_layer_connects() {
    test_guest_layout();
    install_all_imports();
    call_ordinal(108, {0xA0000000, 0, 0});                             // KeInitializeEvent
    const uint32_t created = call_ordinal(189, {0xFFF00000, 0, 0, 0}).eax;  // NtCreateEvent
    std::printf("NtCreateEvent -> 0x%08X\n", created);
}

TEST(ExportRobustness, ObjectExportsCheckAddressesBeforeTheCallLayerConnects) {
    expect_child_lines(objects_before_the_call_layer_connects, {"NtCreateEvent -> 0xC0000005"});
}

}  // namespace
