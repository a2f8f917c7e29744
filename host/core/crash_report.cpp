/*
 * Sorts memory faults into device accesses and crashes. The vectored handler first offers a fault
 * to the registered device windows and resumes if one takes it; otherwise it writes the guest
 * registers, the guest stack and the native stack, and passes the fault on. Registration changes
 * the window table under a mutex, while the fault path reads it without a lock, relying on the
 * function pointer being stored last. Stack memory is read through fault_safe_read, because the
 * stack pointers may themselves be bad.
 */
#include "host/core/crash_report.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <mutex>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/core/icall.h"

namespace {

constexpr int kMaxWindows = 16;
// A null fn marks a free slot. host is set only when registration added a protected range, so
// unregistering removes just what was added.
struct DeviceWindow {
    std::atomic<DeviceTrapFn> fn{nullptr};
    std::atomic<void*> device{nullptr};
    std::atomic<uint64_t> lo{0}, hi{0};  // guest addresses, hi exclusive
    const void* host = nullptr;
};
DeviceWindow g_windows[kMaxWindows];
std::mutex g_windows_mutex;

// Where the host's code lies: the module that holds the runtime and the program that runs it
// (the same image in the game host, which links the runtime in; a test program beside the
// runtime's library).
std::atomic<uintptr_t> g_image_base{0};
std::atomic<uintptr_t> g_program_base{0};

void note_image_base() {
    Dl_info di{};
    if (dladdr(reinterpret_cast<void*>(&crash_vectored_handler), &di) && di.dli_fbase)
        g_image_base.store(reinterpret_cast<uintptr_t>(di.dli_fbase), std::memory_order_relaxed);
    // The first module the loader lists is the program.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // Returning 1 ends the walk after the first module.
            g_program_base.store(info->dlpi_addr, std::memory_order_relaxed);
            return 1;
        },
        nullptr);
}

// A rough test: whatever lies within 256 MB above a base counts, so a base of 0x400000 covers
// addresses below 0x10400000. A base of 0 is skipped.
bool in_host_image(uint64_t a) {
    constexpr uint64_t kSpan = uint64_t{256} << 20;
    for (uintptr_t base : {g_image_base.load(std::memory_order_relaxed), g_program_base.load(std::memory_order_relaxed)})
        if (base && a >= base && a - base < kSpan) return true;
    return false;
}

void write_symbol(FaultWriter& out, uint64_t addr) {
    Dl_info di{};
    if (!dladdr(reinterpret_cast<void*>(addr), &di) || !di.dli_sname || !di.dli_saddr) return;
    // A fixed buffer avoids allocating during a fault; longer names are cut to 255 characters.
    char name[256];
    size_t i = 0;
    for (; di.dli_sname[i] && i < 255; ++i) name[i] = di.dli_sname[i];
    name[i] = 0;
    out.str("  in ").str(name).str("+0x").hex(addr - reinterpret_cast<uintptr_t>(di.dli_saddr)).chr('\n');
}

void write_icall_ring(FaultWriter& out) {
    out.str("  recent ICALL targets:");
    // The count is masked to 16 slots: at 18 writes the list starts at slot 2 and wraps round to
    // slot 1.
    uint32_t w = g_icall_ring.writes.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < 16; ++i)
        out.chr(' ').hex(g_icall_ring.targets[(w + i) & 15].load(std::memory_order_relaxed), 8);
    out.chr('\n');
}

}  // namespace

bool guest_code_contains(uint32_t v) { return v > g_code_range_lo && v < g_code_range_hi; }

// Returns how many leading dwords were read, which is 0 without guest memory and may be less than
// count.
size_t guest_dwords_read(GuestVa va, uint32_t* out, size_t count) {
    uint8_t* base = guest_memory_base;
    if (!base) return 0;
    // One read for the whole block; when part of it is unreadable, dword by dword.
    if (fault_safe_read(out, base + va, count * 4)) return count;
    // If only the first 10 dwords are readable, the loop fills those and returns 10.
    for (size_t i = 0; i < count; ++i)
        if (!fault_safe_read(&out[i], base + static_cast<GuestVa>(va + 4 * i), 4)) return i;
    return count;
}

// Returns the slot number that device_trap_unregister takes, or -1 for a null function, a zero
// size or a full table. Overlaps are not rejected; the lower slot is asked first.
int device_trap_register(GuestVa va, uint32_t size, DeviceTrapFn fn, void* device) {
    if (!fn || size == 0) return -1;
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    for (int i = 0; i < kMaxWindows; ++i) {
        DeviceWindow& w = g_windows[i];
        if (w.fn.load(std::memory_order_relaxed)) continue;
        w.device.store(device, std::memory_order_relaxed);
        w.lo.store(va, std::memory_order_relaxed);
        // Kept in 64 bits so that a window at 0xFFFF0000 of size 0x10000 ends at 0x100000000
        // rather than at 0.
        w.hi.store(uint64_t{va} + size, std::memory_order_relaxed);
        w.host = nullptr;
        if (guest_memory_base && fault_protected_add(guest_memory_base + va, size)) w.host = guest_memory_base + va;
        // Stored last with release order: a fault handler that sees the function through its
        // acquire load also sees this device and these bounds.
        w.fn.store(fn, std::memory_order_release);
        return i;
    }
    return -1;
}

void device_trap_unregister(int id) {
    if (id < 0 || id >= kMaxWindows) return;
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    DeviceWindow& w = g_windows[id];
    // Cleared before the protected range is removed, so later faults no longer match this slot.
    w.fn.store(nullptr, std::memory_order_release);
    if (w.host) fault_protected_remove(w.host);
    w.host = nullptr;
}

int device_trap_route(FaultInfo& info) {
    if (info.signo == SIGTRAP) return 0;
    const uintptr_t base = reinterpret_cast<uintptr_t>(guest_memory_base);
    if (!base || info.addr < base || info.addr - base >= (uint64_t{1} << 32)) return 0;
    // The distance from the base is the guest address, already known to be below 4 GB.
    const uint64_t off = info.addr - base;
    for (DeviceWindow& w : g_windows) {
        DeviceTrapFn fn = w.fn.load(std::memory_order_acquire);
        if (!fn || off < w.lo.load(std::memory_order_relaxed) || off >= w.hi.load(std::memory_order_relaxed)) continue;
        // The first matching window decides: if its function declines, no later window is tried
        // and the fault counts as unhandled.
        return fn(info.uc, static_cast<GuestVa>(off), info.is_write, w.device.load(std::memory_order_relaxed)) ? 1 : 0;
    }
    return 0;
}

void crash_guest_stack_report(FaultWriter& out, uint64_t host_rip) {
    write_symbol(out, host_rip);
    const uint32_t esp = cpu.esp;
    // A thread's context starts with esp 0, so there is no guest stack to show before guest code
    // has set one.
    if (!guest_memory_base || esp == 0) return;

    out.str("  guest stack (return addresses, innermost first):\n");
    uint32_t words[256];
    const size_t n = guest_dwords_read(esp, words, 256);
    int found = 0;
    // This is a scan, not a frame walk: a word within the code range is listed, so stale values
    // can appear among the real return addresses. At most 24 are printed.
    for (size_t i = 0; i < n && found < 24; ++i) {
        if (!guest_code_contains(words[i])) continue;
        out.str("    [esp+").dec(static_cast<int64_t>(4 * i), 4).str("] 0x").hex(words[i], 8).chr('\n');
        ++found;
    }
    if (found) return;
    out.str("    (no return addresses in range)\n");
    write_icall_ring(out);
    // With nothing found, the first 20 words are shown raw; an unreadable stack gives n = 0 and
    // prints none.
    for (size_t i = 0; i < n && i < 20; ++i)
        out.str("    raw[esp+").dec(static_cast<int64_t>(4 * i), 4).str("] 0x").hex(words[i], 8).chr('\n');
}

FaultAction crash_vectored_handler(FaultInfo& info, void*) {
    if (info.signo != SIGSEGV && info.signo != SIGBUS) return FaultAction::Pass;
    // A guest NV2A address used as a host pointer: not ours to report.
    if (info.addr >= 0xFD000000u && info.addr <= 0xFDFFFFFFu) return FaultAction::Pass;
    // Tried before any output, since accesses to device windows fault in normal running and must
    // not leave a crash report.
    if (device_trap_route(info)) return FaultAction::Resume;

    const uint64_t rip = fault_rip(info.uc);
    FaultWriter out;
    out.str("[CRASH] Access violation at RIP=0x").hex(rip).str(", fault addr=0x").hex(info.addr)
        .str(info.is_write ? " (write)\n" : " (read)\n");
    out.str("  Xbox regs: eax=0x").hex(cpu.eax, 8).str(" ecx=0x").hex(cpu.ecx, 8).str(" edx=0x").hex(cpu.edx, 8)
        .str(" esp=0x").hex(cpu.esp, 8).chr('\n');
    out.str("  Xbox regs: ebx=0x").hex(cpu.ebx, 8).str(" esi=0x").hex(cpu.esi, 8).str(" edi=0x").hex(cpu.edi, 8)
        .chr('\n');
    // Only meaningful for a fault inside guest memory; for other host addresses it is the low 32
    // bits of the distance.
    out.str("  Xbox VA of fault: 0x")
        .hex(static_cast<uint32_t>(info.addr - reinterpret_cast<uintptr_t>(guest_memory_base)), 8).chr('\n');
    crash_guest_stack_report(out, rip);

    out.str("  Native stack (first 8 return addrs):\n");
    uint64_t stack[64];
    const uint64_t* rsp = reinterpret_cast<const uint64_t*>(fault_rsp(info.uc));
    for (int i = 0; i < 64; ++i) {
        // The scan ends at the first zero or unreadable word. The printed index counts 8-byte
        // words, so [3] is rsp + 24.
        if (!fault_safe_read(&stack[i], rsp + i, 8) || stack[i] == 0) break;
        if (in_host_image(stack[i]))
            out.str("    [").dec(i).str("] 0x").hex(stack[i]).chr('\n');
    }
    out.flush();
    return FaultAction::Pass;
}

void crash_unhandled_filter(const FaultInfo& info) {
    uint32_t code = 0xC0000005u;  // access violation
    // A trace trap is shown as the single-step code and other traps as the breakpoint code; the
    // remaining signals keep the access violation code.
    if (info.signo == SIGTRAP) code = info.code == TRAP_TRACE ? 0x80000004u : 0x80000003u;
    FaultWriter out;
    out.str("[CRASH] unhandled exception ").hex(code, 8).str(" at ").ptr(fault_rip(info.uc))
        .str("; the game is closing\n");
    out.str("[TL CPU] eax=").hex(cpu.eax, 8).str(" ecx=").hex(cpu.ecx, 8).str(" edx=").hex(cpu.edx, 8)
        .str(" ebx=").hex(cpu.ebx, 8).str(" esi=").hex(cpu.esi, 8).str(" edi=").hex(cpu.edi, 8)
        .str(" esp=").hex(cpu.esp, 8).str(" ebp=").hex(cpu.ebp, 8).chr('\n');
}

void crash_handlers_install() {
    // The static initialiser runs once, so repeated calls do not add the handler twice.
    static const int id = [] {
        note_image_base();
        fault_install();
        return fault_handler_add(crash_vectored_handler, nullptr, FaultOrder::First);
    }();
    (void)id;
}

// Does its own set-up, so it does not depend on crash_handlers_install having run.
void crash_unhandled_install() {
    note_image_base();
    fault_install();
    fault_set_unhandled_hook(crash_unhandled_filter);
}
