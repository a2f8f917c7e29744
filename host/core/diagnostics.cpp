/*
 * Logs changes of one watched guest word and prints the values of chosen others. Both aids turn
 * text such as "[[base]]+offset" into an address with the same parser and resolver, and test it
 * against the present windows before reading. A watch on a plain address is armed at once; a
 * pointer chain is polled on its own thread until it resolves. Arming fills the one shared watch
 * state, then protects the page, after which trapped writes end in a callback that compares the
 * word with its last known value.
 */
#include "host/core/core_config.h"
#include "host/core/diagnostics.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "host/core/cpu_context.h"
#include "host/core/crash_report.h"
#include "host/core/guest_memory.h"
#include "host/core/icall.h"
#include "host/core/memory_layout.h"
#include "host/platform/clock.h"
#include "host/platform/fault.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

namespace {

GuestWindowPresence g_windows_override;
bool g_windows_overridden = false;

// Worked out afresh on each call, so a window that appears later counts from then on.
GuestWindowPresence current_windows() {
    if (g_windows_overridden) return g_windows_override;
    const GuestMemory& m = guest_memory_state();
    GuestWindowPresence w;
    w.ram_size = m.ram_size;
    w.contiguous = m.contig_view != nullptr;
    w.nv2a = m.nv2a != nullptr;
    w.mcpx = m.mcpx != nullptr;
    w.flash = m.flash != nullptr;
    return w;
}

bool read_dword(GuestVa a, uint32_t& v) { return watch_addr_mapped(a) && guest_dwords_read(a, &v, 1) == 1; }

// ---- Write watch -------------------------------------------------------------------------

struct WatchState {
    PageWriteTrap trap;
    // The arming thread writes these two words and the trap callback reads them on whichever
    // thread stores to the page, hence the atomics.
    std::atomic<GuestVa> addr{0};
    std::atomic<uint32_t> last{0};
    bool raw = false;   // ZUZAZE_WATCH_RAW, read when armed (the handler reads only this)
    // Set once the page is read-only and the arming line is written: every change from then on
    // is trapped and reported after that line. The trap's page is set before the page is
    // protected, so it cannot tell this.
    std::atomic<bool> armed{false};
    std::atomic<unsigned> resolver_rounds{0};
};
WatchState g_watch;

uint32_t* watch_step_flag() { return &cpu.watch_step_pending; }

// Runs inside the single-step trap on the writing thread: plain writes only.
void watch_after_write(PageWriteTrap&) {
    const GuestVa a = g_watch.addr.load(std::memory_order_relaxed);
    uint32_t now = 0;
    const uint32_t old = g_watch.last.load(std::memory_order_relaxed);
    // The whole page is trapped, so writes to neighbouring words arrive here too. They end here
    // silently, as does a store of the value already there.
    if (guest_dwords_read(a, &now, 1) != 1 || now == old) return;
    const uint32_t esp = cpu.esp;
    FaultWriter out;
    out.str("[WATCH] [").hex(a, 8).str("] ").hex(old, 8).str(" -> ").hex(now, 8).str("  (esp=").hex(esp, 8).str(")\n");
    // The next report takes this value as its old one.
    g_watch.last.store(now, std::memory_order_relaxed);
    if (esp == 0) return;
    // One read for the block, then only the part that lies in mapped windows.
    uint32_t words[256];
    size_t n = guest_dwords_read(esp, words, 256);
    // Setting n also ends the loop. With 64 MB of RAM and esp = 0x03FFFFC0, words 0 to 15 lie in
    // RAM; i = 16 gives 0x04000000, so n becomes 16.
    for (size_t i = 0; i < n; ++i)
        if (!watch_addr_mapped(esp + 4 * static_cast<uint32_t>(i))) n = i;
    int listed = 0;
    for (size_t i = 0; i < n && listed < 12; ++i) {
        // A word counts as a likely return address by its value alone, so stale stack contents can
        // be listed too.
        if (!guest_code_contains(words[i])) continue;
        out.str("         [esp+").dec(static_cast<int64_t>(4 * i), 4).str("] ").hex(words[i], 8).chr('\n');
        ++listed;
    }
    if (g_watch.raw)
        for (size_t i = 0; i < n && i < 24; ++i)
            out.str("         raw[esp+").dec(static_cast<int64_t>(4 * i), 4).str("] ").hex(words[i], 8).chr('\n');
}

}  // namespace

GuestWindowPresence diag_windows() { return current_windows(); }

void diag_windows_set(const GuestWindowPresence& windows) {
    g_windows_override = windows;
    g_windows_overridden = true;
}

bool watch_addr_mapped(GuestVa a) {
    // Tested ahead of the windows, because an override can claim windows while no guest memory
    // exists.
    if (!guest_memory_base) return false;
    const GuestWindowPresence w = current_windows();
    // 64-bit bounds keep the end from wrapping: 0xFFFFFFFE + 4 is 0x100000002 here, not 2.
    const uint64_t lo = a, hi = uint64_t{a} + 4;
    auto in = [&](uint64_t start, uint64_t size) { return lo >= start && hi <= start + size; };
    // The size test guards the unsigned subtraction, which would wrap to a huge window for RAM
    // smaller than 0x10000.
    return (w.ram_size > 0x10000 && in(0x10000, w.ram_size - 0x10000)) || (w.contiguous && in(kContigWindowVa, kContigWindowSize)) ||
           (w.nv2a && in(kNv2aApertureVa, kNv2aApertureSize)) || (w.mcpx && in(kMcpxApertureVa, kMcpxApertureSize)) ||
           (w.flash && in(kFlashApertureVa, kFlashApertureSize));
}

bool chain_item_parse(const char*& p, ChainItem& item) {
    // Works on a copy, so p stays put on failure; item is reset either way. "[[0x20000]]+0x10"
    // gives depth 2, base 0x20000, offset 0x10.
    const char* s = p;
    item = ChainItem{};
    while (*s == '[') {
        ++item.depth;
        ++s;
    }
    // A number in C notation: no sign, no blanks (strtoul would take them).
    if (*s < '0' || *s > '9') return false;
    char* end = nullptr;
    // Base 0 lets the prefix choose the notation: "0x10" is 16, "010" is 8, "10" is ten.
    const unsigned long base = std::strtoul(s, &end, 0);
    item.base = static_cast<uint32_t>(base);
    s = end;
    while (*s == ']') ++s;
    // A '+' with no digit after it is left unread, and the item still succeeds with offset 0.
    if (*s == '+' && s[1] >= '0' && s[1] <= '9') {
        const unsigned long off = std::strtoul(s + 1, &end, 0);
        item.offset = static_cast<uint32_t>(off);
        s = end;
    }
    p = s;
    return true;
}

// With depth 2, base 0x20000 holding 0x30000, 0x30000 holding 0x40000 and offset 0x10, the result
// is 0x40010. Depth 0 reads nothing. The final address is not tested here; callers do that.
bool chain_resolve(const ChainItem& item, GuestVa& out) {
    GuestVa a = item.base;
    for (unsigned i = 0; i < item.depth; ++i) {
        uint32_t next;
        // On failure, out names the word that was unreadable or zero, and peek_report prints that
        // address.
        if (!read_dword(a, next) || next == 0) {
            out = a;
            return false;
        }
        a = next;
    }
    out = a + item.offset;
    return true;
}

int watch_arm(GuestVa a) {
    if (!watch_addr_mapped(a)) {
        LOG_INFO(core, "  WATCH: 0x%08X is not in a mapped window; not armed", a);
        return 0;
    }
    if (g_watch.trap.page.load()) return 0;  // one watch at a time
    // Everything the callback reads is set before the page is protected, since a write may trap at
    // once.
    g_watch.trap.step_flag = watch_step_flag;
    g_watch.trap.after_write = watch_after_write;
    g_watch.raw = core_config().watch_raw;
    g_watch.last.store(load32(a), std::memory_order_relaxed);
    g_watch.addr.store(a, std::memory_order_relaxed);
    // Rounds the host pointer down to its 4096-byte page.
    uint8_t* page = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(guest_ptr(a)) & ~uintptr_t{4095});
    if (!page_write_trap_arm(g_watch.trap, page)) {
        LOG_ERROR(core, "WATCH: cannot trap 0x%08X; not armed", a);
        return 0;
    }
    LOG_INFO(core, "  WATCH: writes to the page of 0x%08X are trapped (current %08X)", a,
                 g_watch.last.load(std::memory_order_relaxed));
    g_watch.armed.store(true, std::memory_order_release);
    return 1;
}

void watch_disarm() {
    // The flag falls first, so it does not promise reports while the protection is being lifted.
    g_watch.armed.store(false, std::memory_order_release);
    page_write_trap_disarm(g_watch.trap);
}

bool watch_armed() { return g_watch.armed.load(std::memory_order_acquire); }

unsigned watch_resolver_rounds() { return g_watch.resolver_rounds.load(std::memory_order_acquire); }

void watch_resolver_thread(ChainItem chain) {
    for (int round = 0; round < 15000; ++round) {
        if (watch_armed()) return;
        GuestVa target;
        if (chain_resolve(chain, target) && watch_addr_mapped(target) && watch_arm(target)) return;
        // Also counts rounds in which the chain resolved but arming failed; those are tried again.
        g_watch.resolver_rounds.fetch_add(1, std::memory_order_release);
        platform_sleep_ms(20);
    }
    LOG_INFO(core, "  WATCH: %u-deep chain from 0x%08X never resolved", chain.depth, chain.base);
}

void write_watch_init() {
    const char* v = core_config().watch.c_str();
    if (!v || !*v || watch_armed()) return;
    ChainItem chain;
    const char* p = v;
    if (!chain_item_parse(p, chain)) {
        LOG_ERROR(core, "WATCH: cannot read ZUZAZE_WATCH \"%s\"; not armed", v);
        return;
    }
    if (chain.depth == 0) {
        watch_arm(chain.base + chain.offset);
        return;
    }
    LOG_INFO(core, "  WATCH: resolving %u-deep chain from 0x%08X +0x%X", chain.depth, chain.base, chain.offset);
    // The entry point takes one plain pointer, and this stack frame may be gone before the thread
    // reads it, so the chain travels in a heap copy.
    auto* item = new (std::nothrow) ChainItem(chain);
    // Preset for a failed allocation, which skips the thread start and leaves no other cause to
    // report.
    int error = ENOMEM;
    const HostThreadEntry entry = [](void* p) {
        const ChainItem c = *static_cast<ChainItem*>(p);
        // The thread owns the copy once started, and frees it before the long poll.
        delete static_cast<ChainItem*>(p);
        watch_resolver_thread(c);
    };
    if (item && host_thread_start(size_t{256} << 10, entry, item, "watch", &error)) return;
    delete item;
    // A debugging aid: the run goes on without it, and says so.
    LOG_ERROR(core, "WATCH: the chain resolver's thread could not be started (%s); not armed",
              platform::thread_error_cause(error).c_str());
}

void peek_report(const char* label) {
    const char* v = core_config().peek.c_str();
    if (!v || !*v || !guest_memory_base) return;
    char list[256];
    std::strncpy(list, v, 255);
    // strncpy adds no terminator when the text fills all 255 bytes.
    list[255] = 0;
    std::string line = std::string("  ") + (label ? label : "peek") + ":";
    const char* p = list;
    for (;;) {
        ChainItem item;
        // An unreadable item ends the list; the values gathered so far are still printed.
        if (!chain_item_parse(p, item)) break;
        GuestVa a;
        uint32_t value;
        char buf[32];
        if (chain_resolve(item, a) && read_dword(a, value))
            std::snprintf(buf, sizeof(buf), " [%08X]=%08X", a, value);
        else
            std::snprintf(buf, sizeof(buf), " [%08X]=??", a);
        line += buf;
        while (*p && *p != ',') ++p;
        if (*p != ',') break;
        ++p;
    }
    LOG_INFO(core, "%s", line.c_str());
}
