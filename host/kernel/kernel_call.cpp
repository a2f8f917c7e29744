/*
 * Turns the title's kernel imports into calls of host bridges. Boot records where the import table
 * lies, takes a census of it, then rewrites each ordinal entry and fills a row of g_slots for it.
 * At run time the resolver turns a synthetic address into a slot number in cpu.kernel_slot, and
 * the dispatcher uses that number to find the row. Calls through the table and direct export calls
 * meet in kernel_call_row, which does the counting, tracing, watching and stack work. The buffer
 * helpers at the end let bridges test guest pointers before using them.
 */
#include "host/kernel/kernel_call.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/kernel/export_table.h"
#include "host/kernel/kernel_config.h"
#include "host/kernel/rtl_guest.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "host/platform/log.h"

namespace {

// Where the title image keeps its import table: the title's description says it, the memory
// layout says otherwise when the image names one.
GuestVa g_table_va = 0;
// The title's imports as its description lists them (ends with 0): the census's list when no
// table is known.
const uint32_t* g_title_ordinals = nullptr;
// Stays at full capacity until the image declares a count of its own.
uint32_t g_table_count = kKernelSlotCount;
// Once set, the description can no longer move g_table_va, and kernel_thunk_bridge agrees to run.
bool g_table_from_image = false;

KernelSlotRow g_slots[kKernelSlotCount] = {};

std::atomic<int64_t> g_total_calls{0};
std::atomic<uint64_t> g_ordinal_calls[kKernelSlotCount];
// 0 means that no interval has started yet; the first kernel call starts it.
std::atomic<uint32_t> g_last_summary_tick{0};

// Census result, kept for the life of the kernel (boot log only).
uint8_t g_census[kKernelSlotCount] = {};

constexpr uint32_t kSummaryIntervalMs = 2000;
constexpr int64_t kSummaryMinCalls = 200;

// Watched guest word: ZUZAZE_KERNEL_WATCH, read at the first kernel call.
GuestVa watched_address() {
    return kernel_config().kernel_watch;
}
// Last value printed by the watch-all mode, compared at the start of the next call.
std::atomic<uint32_t> g_watch_last{0xDEADBEEF};

uint32_t guest_word_or_zero(GuestVa va) { return va ? load32(va) : 0; }

void print_summary(int64_t total, uint32_t ordinal, int32_t slot) {
    LOG_INFO(kernel, "summary: %lld total calls, latest ordinal %u (slot %d) esp=0x%08X",
                 static_cast<long long>(total), ordinal, slot, cpu.esp);
    // Picks the six busiest ordinals by scanning for the largest count not yet listed, once per
    // line printed. The comparison is strict, so of two equal counts the lower ordinal comes
    // first.
    bool listed[kKernelSlotCount] = {};
    for (int n = 0; n < 6; ++n) {
        int best = -1;
        uint64_t best_count = 0;
        for (uint32_t o = 0; o < kKernelSlotCount; ++o) {
            uint64_t c = g_ordinal_calls[o].load(std::memory_order_relaxed);
            if (c && !listed[o] && c > best_count) {
                best = static_cast<int>(o);
                best_count = c;
            }
        }
        // Fewer than six ordinals have been called so far.
        if (best < 0) break;
        listed[best] = true;
        LOG_INFO(kernel, "  ordinal %3d x%llu", best, static_cast<unsigned long long>(best_count));
    }
}

// Fills a slot row for an ordinal. False when the ordinal has neither a bridge nor an
// argument size: nothing can serve it and a call would leave its arguments on the stack.
bool fill_slot(uint32_t slot, uint32_t ordinal) {
    KernelSlotRow& row = g_slots[slot];
    // A negative size means unknown. It is stored as 0 bytes with no_size set, so the dispatcher
    // pops nothing and can say why when it warns.
    int32_t bytes = stdcall_args_for_ordinal(ordinal);
    row.ordinal = ordinal;
    row.bridge = bridge_for_ordinal(ordinal);
    row.arg_bytes = bytes < 0 ? 0 : static_cast<uint32_t>(bytes);
    row.no_size = bytes < 0;
    row.warned = 0;
    // Only the lack of both is refused. A size without a bridge still gives a balanced stack and a
    // result of 0; a bridge without a size runs with no arguments popped.
    if (!row.bridge && row.no_size) {
        LOG_WARN(kernel, "refusing kernel import: ordinal %u (slot %u) has neither a bridge nor an "
                     "argument size; a call would leave its arguments on the guest stack",
                     ordinal, slot);
        return false;
    }
    return true;
}

uint32_t protect_writable(GuestVa va, uint32_t size) {
    // Without a hook the token is 0 and the memory is used as it is.
    return g_kernel_hooks.protect_writable ? g_kernel_hooks.protect_writable(va, size) : 0;
}
void protect_restore(GuestVa va, uint32_t size, uint32_t token) {
    if (g_kernel_hooks.protect_restore) g_kernel_hooks.protect_restore(va, size, token);
}

}  // namespace

void kernel_title_imports_set(GuestVa table, const uint32_t* ordinals) {
    // The image's own address wins whichever of the two setters runs first.
    if (!g_table_from_image) g_table_va = table;
    g_title_ordinals = ordinals;
}

void kernel_thunk_table_set(GuestVa table, uint32_t count) {
    // A null table changes nothing, while a table with a count of 0 sets the address and keeps the
    // earlier count.
    if (!table) return;
    g_table_va = table;
    g_table_from_image = true;
    if (!count) return;
    // g_slots is indexed by table position, so a larger count would run past it: 400 declared
    // slots become 378.
    if (count > kKernelSlotCount) {
        LOG_INFO(kernel, "  Kernel thunk bridge: XBE declares %u thunk slots, clamping to %d", count,
                     static_cast<int>(kKernelSlotCount));
        count = kKernelSlotCount;
    }
    g_table_count = count;
}

void kernel_thunk_table_info(GuestVa* table, uint32_t* count) {
    if (table) *table = g_table_va;
    if (count) *count = g_table_count;
}

void kernel_install_thunk_resolver() { g_kernel_thunk_target = kernel_thunk_resolve; }

void kernel_init() {
    kernel_log_start();
    kernel_install_thunk_resolver();
    kernel_log(kLogInfo, "THUNK", "=== Xbox Kernel Replacement Layer initializing ===");
    kernel_log(kLogInfo, "THUNK", "Kernel version: %u.%u.%u.%u (emulated)", 1u, 0u, 5849u, 1u);

    // Census of the imports: the title's table when the layout named it, else the import list
    // of the title's description.
    bool from_table = g_table_from_image && guest_memory_base;
    uint32_t resolved = 0, unresolved = 0;
    for (uint32_t i = 0; i < kKernelSlotCount; ++i) {
        uint32_t ordinal = 0;
        if (from_table) {
            // The top bit marks an import by ordinal and is masked off: 0x80000005 is ordinal 5.
            // Past the declared count the ordinal stays 0, which ends the loop below.
            if (i < g_table_count) ordinal = load32(g_table_va + 4 * i) & 0x7FFFFFFFu;
        } else if (g_title_ordinals) {
            ordinal = g_title_ordinals[i];
        }
        if (!ordinal) break;
        // This asks only whether the export is known. A miss is logged and boot goes on; the
        // decision to refuse a title falls in kernel_thunk_bridge.
        if (kernel_export_for_ordinal(ordinal)) {
            g_census[i] = 1;
            ++resolved;
        } else {
            kernel_log(kLogError, "THUNK", "Unresolved kernel ordinal %u", ordinal);
            ++unresolved;
        }
    }
    kernel_log(kLogInfo, "THUNK", "Thunk table: %u/%u resolved, %u unresolved", resolved, kKernelSlotCount,
               unresolved);
    if (unresolved)
        kernel_log(kLogWarn, "THUNK", "WARNING: %u kernel imports are unresolved - game may crash!", unresolved);
    kernel_log(kLogInfo, "THUNK", "=== Xbox Kernel Replacement Layer ready ===");
}

void kernel_shutdown() {
    kernel_log(kLogInfo, "THUNK", "=== Xbox Kernel Replacement Layer shutting down ===");
    for (uint8_t& c : g_census) c = 0;
}

bool kernel_thunk_bridge() {
    // The hooks are optional here and throughout the file; an unset one is skipped.
    if (g_kernel_hooks.gate_mark_guest_thread) g_kernel_hooks.gate_mark_guest_thread();
    if (g_kernel_hooks.guest_cpu_register_thread) g_kernel_hooks.guest_cpu_register_thread();
    kernel_install_thunk_resolver();
    if (!g_table_from_image) {
        LOG_INFO(kernel, "  Kernel thunk bridge: the title image named no kernel import table");
        return false;
    }
    if (kernel_bridge_table_check()) {
        LOG_INFO(kernel, "  Kernel thunk bridge: the host's bridge table is inconsistent");
        return false;
    }

    const GuestVa table = g_table_va;
    const uint32_t count = g_table_count;
    LOG_INFO(kernel, "  Kernel thunk bridge: resolving %d entries at 0x%08X", static_cast<int>(count), table);
    // The token goes back to protect_restore once all entries are written, so no return may be
    // added between the two.
    uint32_t token = protect_writable(table, count * 4);

    // The data objects are filled before their addresses are written into the table.
    kernel_data_exports_init();

    for (KernelSlotRow& row : g_slots) row = KernelSlotRow{};
    bool refused = false;
    int resolved = 0, bridged = 0, stubs = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t w = load32(table + 4 * i);
        // Without the top bit the entry is no ordinal import; it is left alone and its row stays
        // empty.
        if (!(w & 0x80000000u)) continue;
        uint32_t ordinal = w & 0x7FFFFFFFu;
        // Recorded ahead of the data check, so a data import's row still names its ordinal, with
        // no bridge.
        g_slots[i] = KernelSlotRow{ordinal, nullptr, 0, 0, 0};
        if (GuestVa data = kernel_data_export_address(ordinal)) {
            store32(table + 4 * i, data);
            ++resolved;
            ++bridged;
            continue;
        }
        // The loop goes on after a refusal, so that one boot reports every import that cannot be
        // served.
        if (!fill_slot(i, ordinal)) refused = true;
        // The address encodes the table position, not the ordinal: entry 5 becomes 0xFE000014,
        // whatever it imports.
        GuestVa synthetic = kKernelThunkBase + 4 * i;
        store32(table + 4 * i, synthetic);
        ++resolved;
        if (g_slots[i].bridge) {
            ++bridged;
        } else {
            ++stubs;
            LOG_INFO(kernel, "unbridged function thunk: ordinal %lu (slot %u, VA 0x%08X)",
                         static_cast<unsigned long>(ordinal), i, synthetic);
        }
    }

    // Imports the linker placed just below the table get the slots after it.
    const GuestVa below = table - 64;
    uint32_t below_token = protect_writable(below, 64);
    for (uint32_t k = 1; k <= 16; ++k) {
        // k starts at 1, so slot number count itself stays unused: with 100 entries, the word at
        // table - 4 gets slot 101 and the one at table - 8 gets slot 102.
        uint32_t slot = count + k;
        // With 377 entries the first extra slot would already be 378, beyond the last row.
        if (slot >= kKernelSlotCount) break;
        GuestVa at = table - 4 * k;
        uint32_t w = load32(at);
        uint32_t ordinal = w & 0x7FFFFFFFu;
        // These words lie outside the declared table and may be anything, so the ordinal must also
        // be in range before one is overwritten.
        if (!(w & 0x80000000u) || ordinal < 1 || ordinal > kKernelOrdinalLimit) continue;
        // A data import down here still needs its object: a thunk address would be read as data.
        if (GuestVa data = kernel_data_export_address(ordinal)) {
            store32(at, data);
            LOG_INFO(kernel, "extra data import at 0x%08X: ordinal %u", at, ordinal);
            ++resolved;
            ++bridged;
            continue;
        }
        if (!fill_slot(slot, ordinal)) refused = true;
        store32(at, kKernelThunkBase + 4 * slot);
        LOG_INFO(kernel, "extra thunk at 0x%08X: ordinal %u (slot %d)", at, ordinal,
                     static_cast<int>(slot));
        ++resolved;
        if (g_slots[slot].bridge) ++bridged; else ++stubs;
    }
    // Undone in the reverse order of the two changes, as the ranges are adjacent and can share a
    // page.
    protect_restore(below, 64, below_token);

    protect_restore(table, count * 4, token);
    LOG_INFO(kernel, "  Kernel thunk bridge: %d/%d resolved (%d bridged, %d stub)", resolved,
                 static_cast<int>(count), bridged, stubs);
    LOG_INFO(kernel, "  Synthetic VA range: 0x%08X-0x%08X", kKernelThunkBase,
                 kKernelThunkBase + 4 * static_cast<uint32_t>(resolved) - 4);
    if (refused)
        LOG_ERROR(kernel, "Kernel thunk bridge: the title imports kernel exports the host cannot serve");
    return !refused;
}

GuestFn kernel_thunk_resolve(GuestVa va) {
    // An address below the base wraps to a huge unsigned offset and fails the same range test as
    // one above it.
    uint32_t d = va - kKernelThunkBase;
    // 0x5E7 is 4 x 377 + 3, the last byte of the last slot. The division drops the low two bits:
    // 0xFE000010 gives offset 16 and slot 4.
    if (d > 0x5E7 || d / 4 >= kKernelSlotCount) return nullptr;
    cpu.kernel_slot = static_cast<int32_t>(d / 4);
    return kernel_call_dispatch;
}

int64_t kernel_call_count() { return g_total_calls.load(std::memory_order_relaxed); }
// Only the total restarts; the counts per ordinal carry on.
void kernel_call_count_restart() { g_total_calls.store(0, std::memory_order_relaxed); }

const KernelSlotRow& kernel_slot_row(uint32_t slot) {
    static const KernelSlotRow kNone{};
    // An index out of range gets an empty row, so the reference is valid for any argument.
    return slot < kKernelSlotCount ? g_slots[slot] : kNone;
}

namespace {
// The body of a thunk call once its row is known: the guest CPU released around the call, the
// safe point, the trace, the return address and the arguments popped around the bridge.
void kernel_call_row(KernelSlotRow& row, int32_t slot) {
    bool released = false;
    if (g_kernel_hooks.guest_cpu_release_for_call) released = g_kernel_hooks.guest_cpu_release_for_call(row.ordinal);
    if (g_kernel_hooks.gate_safe_point) g_kernel_hooks.gate_safe_point();

    // fetch_add returns the old value, so the first call is number 1 and no two threads share a
    // number.
    const int64_t total = g_total_calls.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint32_t ordinal = row.ordinal;
    // An ordinal too large for the array is counted in the total only.
    if (ordinal < kKernelSlotCount) g_ordinal_calls[ordinal].fetch_add(1, std::memory_order_relaxed);

    // With a budget of 200, calls 1 to 200 are traced and call 201 is not.
    const bool traced = total <= kernel_log_budget();
    if (traced) {
        LOG_DEBUG(kernel, "#%lld: ordinal %u (slot %d) esp=0x%08X ret=0x%08X",
                     static_cast<long long>(total), ordinal, slot, cpu.esp, guest_word_or_zero(cpu.esp));
    }

    const uint32_t now = g_kernel_host.tick_ms();
    uint32_t last = g_last_summary_tick.load(std::memory_order_relaxed);
    if (last == 0) {
        g_last_summary_tick.store(now, std::memory_order_relaxed);
        last = now;
    }
    // The unsigned difference survives a wrap of the tick: from 0xFFFFFF00 to 0x00000800 it is
    // 0x900, or 2304 ms, and a summary is due.
    if (now - last >= kSummaryIntervalMs && total > kSummaryMinCalls) {
        g_last_summary_tick.store(now, std::memory_order_relaxed);
        print_summary(total, ordinal, slot);
    }

    // The return address comes off before the bridge runs, so the bridge finds its first argument
    // at esp. With two arguments and esp 0x1000 on entry, the bridge sees 0x1004 and the caller
    // gets back 0x100C.
    cpu.kernel_call_return = guest_word_or_zero(cpu.esp);
    cpu.esp += 4;

    const GuestVa watch = watched_address();
    uint32_t before = 0;
    if (watch) {
        before = load32(watch);
        // Catches changes made between calls. g_watch_last moves only here, so a change made by a
        // bridge is printed after that bridge and again before the next call.
        if (kernel_config().kernel_watch_all && before != g_watch_last.load(std::memory_order_relaxed)) {
            LOG_INFO(kernel, "[KWATCH] 0x%08X = %08X before ordinal %u (call #%lld)", watch, before, ordinal,
                         static_cast<long long>(total));
            g_watch_last.store(before, std::memory_order_relaxed);
        }
    }

    if (row.bridge) [[likely]] {
        row.bridge();
    } else {
        // Several threads may meet the slot at once; one of them warns.
        if (!std::atomic_ref<uint8_t>(row.warned).exchange(1, std::memory_order_relaxed)) {
            LOG_WARN(kernel, "WARNING: no bridge for ordinal %u (slot %d), returning 0", ordinal,
                         slot);
            if (row.no_size)
                LOG_INFO(kernel, "  ordinal %u has no entry in stdcall_args_for_ordinal(). If it takes "
                             "arguments, this call is corrupting the caller's stack -- add its argument size "
                             "there before anything else.",
                             ordinal);
        }
        cpu.eax = 0;
    }

    // Arguments are popped here for bridged and unbridged rows alike, so a bridge must not pop its
    // own.
    cpu.esp += row.arg_bytes;

    if (watch) {
        uint32_t after = load32(watch);
        if (after != before) {
            LOG_INFO(kernel, "[KWATCH] ordinal %u changed Xbox VA 0x%08X: %08X -> %08X", ordinal, watch,
                         before, after);
        }
    }

    if (traced) {
        LOG_DEBUG(kernel, "\xE2\x86\x92 returned 0x%08X", cpu.eax);
    }
    // Taken back only if the release hook reported a release, and after the last log line, so
    // logging does not hold the guest CPU.
    if (released && g_kernel_hooks.guest_cpu_reacquire) g_kernel_hooks.guest_cpu_reacquire();
}
}  // namespace

void kernel_call_dispatch() {
    const int32_t slot = cpu.kernel_slot;
    if (slot < 0 || slot >= static_cast<int32_t>(kKernelSlotCount)) {
        bool released = false;
        if (g_kernel_hooks.guest_cpu_release_for_call) released = g_kernel_hooks.guest_cpu_release_for_call(0);
        if (g_kernel_hooks.gate_safe_point) g_kernel_hooks.gate_safe_point();
        LOG_INFO(kernel, "bad slot %d", slot);
        // Without a row the argument size is unknown, so only the return address is popped.
        cpu.esp += 4;
        cpu.eax = 0;
        if (released && g_kernel_hooks.guest_cpu_reacquire) g_kernel_hooks.guest_cpu_reacquire();
        return;
    }
    kernel_call_row(g_slots[slot], slot);
}

void kernel_call_export(KernelExport export_ordinal, GuestVa return_va) {
    // These rows are indexed by ordinal and separate from g_slots, so exports that the title does
    // not import can be called too. The static initializer runs once, even when several threads
    // arrive together.
    const uint32_t ordinal = kernel_ordinal(export_ordinal);
    // One row per ordinal, filled once as the import rewrite fills a slot's row.
    static KernelSlotRow* const rows = [] {
        static KernelSlotRow table[kKernelOrdinalLimit + 1];
        for (uint32_t o = 1; o <= kKernelOrdinalLimit; ++o) {
            const int32_t bytes = stdcall_args_for_ordinal(o);
            table[o] = KernelSlotRow{o, bridge_for_ordinal(o), bytes < 0 ? 0u : static_cast<uint32_t>(bytes),
                                     static_cast<uint8_t>(bytes < 0), 0};
        }
        return table;
    }();
    // Pushes the return address that kernel_call_row pops, giving the stack the same shape as a
    // call made by guest code.
    cpu.esp -= 4;
    store32(cpu.esp, return_va);
    if (ordinal == 0 || ordinal > kKernelOrdinalLimit) {
        LOG_INFO(kernel, "call of ordinal %u, which does not exist", ordinal);
        // Takes back the push above; the caller's arguments stay on the stack.
        cpu.esp += 4;
        cpu.eax = 0;
        return;
    }
    KernelSlotRow& row = rows[ordinal];
    // Slot -1 marks a call in the log that did not come through the import table.
    kernel_call_row(row, -1);
}

uint32_t guest_readable(GuestVa va, uint32_t max) {
    uint64_t end = rtl::guest_region_end(va);
    if (end == 0) return 0;
    // The difference is taken in 64 bits and narrowed only when below max. For a region ending at
    // 0x04000000, va 0x03FFFFF0 and max 64 give 16.
    return end - va < max ? static_cast<uint32_t>(end - va) : max;
}

bool guest_buffer_check(GuestVa va, uint32_t length, const char* caller) {
    if (rtl::guest_range_ok(va, length)) return true;
    // Each caller is reported once, for the first 16 callers.
    static std::atomic<const char*> reported[16];
    static std::atomic<uint32_t> reported_count{0};
    uint32_t n = reported_count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n && i < 16; ++i) {
        const char* name = reported[i].load(std::memory_order_acquire);
        // A null name is an entry claimed but not yet stored by another thread, so it is passed
        // over. The pointers are kept, not copied, so caller must be a string that outlives the
        // call, such as a literal.
        if (name && caller && std::strcmp(name, caller) == 0) return false;
    }
    uint32_t slot = reported_count.load(std::memory_order_relaxed);
    // Claims an entry by raising the count; a failed exchange reloads slot and tries again. Once
    // sixteen are taken, further callers are not stored and are printed at every refusal.
    while (slot < 16 && !reported_count.compare_exchange_weak(slot, slot + 1, std::memory_order_acq_rel)) {
    }
    if (slot < 16) reported[slot].store(caller, std::memory_order_release);
    LOG_INFO(kernel, "%s: buffer 0x%08X length %u is not mapped guest memory; returning "
                 "STATUS_ACCESS_VIOLATION",
                 caller ? caller : "?", va, length);
    return false;
}
