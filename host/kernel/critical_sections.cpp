/*
 * Makes guest critical sections exclude host threads. In guest mode, enter, leave and try-enter
 * work on the 28-byte guest record with atomic operations and one wait semaphore per section,
 * falling back to the host path when the record cannot be used that way. The host path maps the
 * address through critsec_lookup to a HostLock in g_table, or to g_single. Table slots stay
 * claimed until critsec_reset, so a looked-up lock can be used after the table lock is dropped.
 * Counters, holder notes and traces feed the log and do not decide who gets a lock.
 */
#include "host/kernel/critical_sections.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/kernel/handles.h"
#include "host/kernel/kernel_config.h"
#include "host/platform/waitable.h"
#include "host/platform/log.h"

namespace {

// Guest record offsets.
constexpr GuestVa kLockCount = 16;
constexpr GuestVa kRecursionCount = 20;
constexpr GuestVa kOwningThread = 24;
constexpr uint32_t kContentionReports = 16;

// A recursive host lock that knows its owner, so a leave by a thread that does not hold it is
// refused instead of breaking the lock.
struct HostLock {
    std::mutex m;
    std::atomic<unsigned long> owner{0};
    int32_t recursion = 0;  // touched by the owner only

    // A relaxed read of owner is enough: a thread's id is stored by that thread alone, so a match
    // means it really holds the lock. A repeated take raises recursion without touching the mutex.
    bool try_lock(unsigned long tid) {
        if (owner.load(std::memory_order_relaxed) == tid) {
            ++recursion;
            return true;
        }
        if (!m.try_lock()) return false;
        owner.store(tid, std::memory_order_relaxed);
        recursion = 1;
        return true;
    }
    // The first try also catches the recursive case, which must not reach m.lock(): locking a
    // std::mutex again from its own thread is undefined behaviour.
    void lock(unsigned long tid) {
        if (try_lock(tid)) return;
        m.lock();
        owner.store(tid, std::memory_order_relaxed);
        recursion = 1;
    }
    bool held_by(unsigned long tid) const { return owner.load(std::memory_order_relaxed) == tid; }
    // The caller must hold the lock. Owner is cleared before the mutex is released; the other way
    // round, the store could wipe out the next owner's id.
    void unlock() {
        if (--recursion > 0) return;
        owner.store(0, std::memory_order_relaxed);
        m.unlock();
    }
};

// One hash slot: key is the guest address, 0 while free. The last three fields are notes for the
// contention log; ownership itself is kept in lock.
struct TableEntry {
    std::atomic<GuestVa> key{0};
    HostLock lock;
    std::atomic<GuestVa> taken_at{0};
    std::atomic<unsigned long> holder{0};
    std::atomic<int32_t> depth{0};
};

struct FoundLock {
    HostLock* lock = nullptr;
    TableEntry* entry = nullptr;  // null for the single lock
};

// A mode chosen by critsec_select_mode, with the generation of the switches it was chosen under
// above its low byte (the mode plus one); 0 when none was chosen.
std::atomic<uint64_t> g_selected{0};
std::shared_mutex g_table_lock;
TableEntry g_table[kCritSecTableEntries];
HostLock g_single;
std::atomic<bool> g_table_full_logged{false};
std::atomic<long> g_enters{0}, g_leaves{0}, g_contentions{0};

std::mutex g_semaphore_lock;
struct SemaphoreEntry {
    GuestVa va = 0;
    platform::WaitablePtr semaphore;
};
SemaphoreEntry g_semaphores[kCritSecTableEntries];

std::atomic<GuestVa> g_crt_table{0};
std::atomic<uint32_t> g_crt_count{0};

// Drops the low four bits and keeps the next twelve: 0x00012340 starts at slot 0x234. Addresses 64
// KiB apart share a start, and linear probing separates them.
uint32_t probe_start(GuestVa va) { return (va >> 4) & (kCritSecTableEntries - 1); }

struct TraceSettings {
    bool on = false;
    bool all = false;
    GuestVa watched = 0;
};

// Read from the configuration at each use, so a new configuration takes effect at once.
TraceSettings trace_settings() {
    TraceSettings t;
    const KernelConfig& k = kernel_config();
    if (k.cs_trace == CritSecTrace::off) return t;
    t.on = true;
    t.all = k.cs_trace == CritSecTrace::all;
    t.watched = k.cs_watch;
    return t;
}

// Scans up to 256 words from the guest stack pointer and logs the first n that lie in the title's
// code range. The result approximates the call chain: stale return addresses and stored function
// pointers show up too.
void guest_stack_code_addresses(int n) {
    const KernelObjectHooks& hooks = kernel_object_hooks();
    GuestVa begin = 0, end = 0;
    if (!hooks.title_code_range || !hooks.title_code_range(&begin, &end) || cpu.esp == 0) return;
    if (!kobj_buffer_ok(cpu.esp, 256 * 4, "guest stack")) return;
    int printed = 0;
    for (uint32_t i = 0; i < 256 && printed < n; ++i) {
        const GuestVa v = load32(cpu.esp + 4 * i);
        if (v >= begin && v < end) {
            LOG_INFO(kernel, "[CS]     guest 0x%08X", v);
            ++printed;
        }
    }
}

// A watched section gets an extra line with guest stack addresses. Unless everything is traced,
// the normal line appears just for sections in the CRT lock table.
void critsec_trace(const char* word, GuestVa section) {
    const TraceSettings t = trace_settings();
    if (!t.on) return;
    const int index = critsec_crt_lock_index(section);
    const unsigned long tid = platform::current_thread_id();
    if (section == t.watched) {
        LOG_INFO(kernel, "[CSWATCH] t%-6lu %s 0x%08X", tid, word, section);
        guest_stack_code_addresses(8);
    }
    if (t.all) {
        LOG_INFO(kernel, "[CSTRACE] t%-6lu %-4s 0x%08X idx %d", tid, word, section, index);
    } else if (index >= 0) {
        LOG_INFO(kernel, "[CSTRACE] t%-6lu %-4s lock %d", tid, word, index);
    }
}

// Slots are not freed one by one, so the first free slot proves that va is absent and the walk can
// stop. The acquire load pairs with the release store in critsec_lookup.
TableEntry* probe(GuestVa va, bool stop_at_free) {
    const uint32_t start = probe_start(va);
    for (uint32_t i = 0; i < kCritSecTableEntries; ++i) {
        TableEntry& e = g_table[(start + i) & (kCritSecTableEntries - 1)];
        const GuestVa key = e.key.load(std::memory_order_acquire);
        if (key == va) return &e;
        if (key == 0 && stop_at_free) return nullptr;
    }
    return nullptr;
}

// The host lock of a section. A full table makes later sections share the single lock, so
// they stay protected (more serialised than they need to be, never unprotected).
FoundLock critsec_lookup(GuestVa section) {
    if (critsec_mode() == CritSecMode::single) return {&g_single, nullptr};
    {
        std::shared_lock<std::shared_mutex> g(g_table_lock);
        if (TableEntry* e = probe(section, true)) return {&e->lock, e};
    }
    {
        // Another thread may have claimed the section after the shared lock was dropped, so the
        // walk starts over and compares keys again. Otherwise one section could end up with two
        // locks.
        std::unique_lock<std::shared_mutex> g(g_table_lock);
        const uint32_t start = probe_start(section);
        for (uint32_t i = 0; i < kCritSecTableEntries; ++i) {
            TableEntry& e = g_table[(start + i) & (kCritSecTableEntries - 1)];
            const GuestVa key = e.key.load(std::memory_order_relaxed);
            if (key == section) return {&e.lock, &e};
            if (key == 0) {
                e.key.store(section, std::memory_order_release);
                return {&e.lock, &e};
            }
        }
    }
    if (!g_table_full_logged.exchange(true))
        kobj_log(0, "RTL", "critical-section table full at %d entries; further locks share one lock",
                 static_cast<int>(kCritSecTableEntries));
    return {&g_single, nullptr};
}

// Finds or creates the semaphore under one mutex, so waiter and leaver get the same object
// whichever comes first. Null means that creation failed, the table is full, or create is false
// and there is none yet.
platform::WaitablePtr critsec_wait_semaphore(GuestVa section, bool create) {
    std::lock_guard<std::mutex> g(g_semaphore_lock);
    const uint32_t start = probe_start(section);
    for (uint32_t i = 0; i < kCritSecTableEntries; ++i) {
        SemaphoreEntry& e = g_semaphores[(start + i) & (kCritSecTableEntries - 1)];
        if (e.va == section) return e.semaphore;
        if (e.va == 0) {
            if (!create) return nullptr;
            e.semaphore = platform::semaphore_create(0, 0x7FFFFFFF);
            if (!e.semaphore) return nullptr;
            e.va = section;
            return e.semaphore;
        }
    }
    return nullptr;
}

void note_holder(const FoundLock& l, unsigned long tid) {
    if (!l.entry) return;
    l.entry->taken_at.store(cpu.kernel_call_return, std::memory_order_relaxed);
    l.entry->holder.store(tid, std::memory_order_relaxed);
    l.entry->depth.fetch_add(1, std::memory_order_relaxed);
}

void host_enter(GuestVa section) {
    const FoundLock l = critsec_lookup(section);
    const unsigned long tid = platform::current_thread_id();
    // Counted before the lock is obtained, so the outstanding figure logged below includes threads
    // that still wait, this one too.
    g_enters.fetch_add(1);
    critsec_trace("take", section);
    if (l.lock->try_lock(tid)) {
        note_holder(l, tid);
        return;
    }
    const long contention = g_contentions.fetch_add(1) + 1;
    const bool report = contention <= static_cast<long>(kContentionReports);
    if (report) {
        LOG_INFO(kernel, "[CS] thread %lu waiting on guest lock 0x%08X (held by thread %lu)", tid, section,
                     l.lock->owner.load());
        const int crt = critsec_crt_lock_index(section);
        if (crt >= 0) LOG_INFO(kernel, "[CS]   that is CRT lock %d", crt);
        if (l.entry && l.entry->holder.load())
            LOG_INFO(kernel, "[CS]   holder thread %lu took it at guest 0x%08X (depth %ld)",
                         l.entry->holder.load(), l.entry->taken_at.load(), static_cast<long>(l.entry->depth.load()));
        const long enters = g_enters.load(), leaves = g_leaves.load();
        LOG_INFO(kernel, "[CS] enters=%ld leaves=%ld (outstanding %ld)", enters, leaves, enters - leaves);
        guest_stack_code_addresses(10);
    }
    if (const auto wake = kernel_object_hooks().guest_cpu_wake_waiters) wake();
    l.lock->lock(tid);
    note_holder(l, tid);
    if (report) {
        LOG_INFO(kernel, "[CS] thread %lu acquired 0x%08X", tid, section);
    }
}

// A failed try is not recorded: enters, trace and holder notes follow success, and contentions
// stays as it is.
bool host_try_enter(GuestVa section) {
    const FoundLock l = critsec_lookup(section);
    const unsigned long tid = platform::current_thread_id();
    if (!l.lock->try_lock(tid)) return false;
    g_enters.fetch_add(1);
    critsec_trace("take", section);
    note_holder(l, tid);
    return true;
}

void host_leave(GuestVa section) {
    const FoundLock l = critsec_lookup(section);
    const unsigned long tid = platform::current_thread_id();
    if (!l.lock->held_by(tid)) return;  // only the owner may leave
    g_leaves.fetch_add(1);
    critsec_trace("drop", section);
    // The notes are cleared while the lock is still held; after unlock() the next owner could
    // already be writing its own.
    if (l.entry && l.entry->depth.fetch_sub(1) - 1 <= 0) {
        l.entry->depth.store(0);
        l.entry->holder.store(0);
    }
    l.lock->unlock();
}

// Guest-mode record access: the lock word changes only by locked operations.
int32_t* lock_count(GuestVa s) { return reinterpret_cast<int32_t*>(guest_ptr(s + kLockCount)); }
uint32_t* owning_thread(GuestVa s) { return reinterpret_cast<uint32_t*>(guest_ptr(s + kOwningThread)); }
uint32_t header_word(GuestVa s) { return __atomic_load_n(reinterpret_cast<uint32_t*>(guest_ptr(s)), __ATOMIC_ACQUIRE); }

// Guest-mode identity of the calling thread. Host thread ids are unique, where guest TIB
// addresses are not: threads without a TIB of their own share one.
uint32_t guest_identity() { return static_cast<uint32_t>(platform::current_thread_id()); }

// For a caller that already has the section to itself. LockCount is left alone because it counts
// the caller by now.
void take_as_owner(GuestVa s, uint32_t id) {
    __atomic_store_n(owning_thread(s), id, __ATOMIC_RELAXED);
    store32(s + kRecursionCount, 1);
}

enum class GuestPath { taken, busy, not_guest };

// One attempt at the guest protocol without waiting. busy: the section is held by another
// thread (for a blocking enter, LockCount already counts the caller when `count_waiter`).
GuestPath guest_acquire(GuestVa s, uint32_t id, bool count_waiter) {
    for (int claim_waits = 0;; ++claim_waits) {
        if (header_word(s) == kCritSecHeaderWord) {
            // LockCount is -1 when free and 0 when held once; each recursive take or waiter adds
            // one. The swap from -1 to 0 therefore lets a single thread in.
            int32_t expected = -1;
            if (__atomic_compare_exchange_n(lock_count(s), &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
                take_as_owner(s, id);
                return GuestPath::taken;
            }
            // A match means this thread is the owner, so no contest is needed: a second enter
            // moves LockCount from 0 to 1 and RecursionCount from 1 to 2.
            if (__atomic_load_n(owning_thread(s), __ATOMIC_RELAXED) == id) {
                __atomic_add_fetch(lock_count(s), 1, __ATOMIC_ACQ_REL);
                store32(s + kRecursionCount, load32(s + kRecursionCount) + 1);
                return GuestPath::taken;
            }
            // A try-enter stops before counting itself, or a later leave would release the
            // semaphore for a waiter that does not exist.
            if (!count_waiter) return GuestPath::busy;
            // A result of 0 means LockCount had returned to -1 and the section is now the
            // caller's. Otherwise the caller stays counted and has to go on to
            // guest_wait_for_handoff.
            if (__atomic_add_fetch(lock_count(s), 1, __ATOMIC_ACQ_REL) == 0) {
                take_as_owner(s, id);  // the owner left meanwhile
                return GuestPath::taken;
            }
            return GuestPath::busy;
        }
        // A zero-filled section that nobody initialised is claimed by its first user.
        if (load_s32(s + kLockCount) != 0 || load32(s + kRecursionCount) != 0 || load32(s + 8) != 0 ||
            claim_waits > 10000)
            return GuestPath::not_guest;
        // The swap of OwningThread from 0 picks one claimant. The others yield until the header
        // appears and then follow the normal protocol, or give up with not_guest after about 10000
        // rounds.
        uint32_t none = 0;
        if (__atomic_compare_exchange_n(owning_thread(s), &none, id, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            __atomic_store_n(reinterpret_cast<uint32_t*>(guest_ptr(s)), kCritSecHeaderWord, __ATOMIC_RELEASE);
            store32(s + 4, 0);
            __atomic_store_n(lock_count(s), 0, __ATOMIC_RELEASE);
            store32(s + kRecursionCount, 1);
            return GuestPath::taken;
        }
        // Another thread is claiming it right now: its header appears in a moment.
        std::this_thread::yield();
    }
}

void guest_wait_for_handoff(GuestVa s, uint32_t id) {
    if (platform::WaitablePtr sem = critsec_wait_semaphore(s, true)) {
        platform::wait_one(sem.get(), platform::kWaitInfinite, false);
        // Plain stores are enough here: the leave kept LockCount at 0 or above, so newcomers find
        // the section busy, and each release lets one waiter through.
        take_as_owner(s, id);
        return;
    }
    // No semaphore to be had: the caller is counted in LockCount, so the owner's leave clears
    // OwningThread without handing over; take it from there.
    for (;;) {
        uint32_t none = 0;
        if (__atomic_compare_exchange_n(owning_thread(s), &none, id, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            store32(s + kRecursionCount, 1);
            return;
        }
        std::this_thread::yield();
    }
}

// Returns false when the header word does not match, which sends critsec_leave to the host lock. A
// leave by a thread other than the owner returns true and changes nothing.
bool guest_leave(GuestVa s, uint32_t id) {
    if (header_word(s) != kCritSecHeaderWord) return false;
    if (__atomic_load_n(owning_thread(s), __ATOMIC_RELAXED) != id) return true;
    const uint32_t recursion = load32(s + kRecursionCount) - 1;
    store32(s + kRecursionCount, recursion);
    if (recursion > 0) {
        __atomic_sub_fetch(lock_count(s), 1, __ATOMIC_ACQ_REL);
        return true;
    }
    // The owner is cleared before LockCount drops: once the count reaches -1 another thread can
    // take the section, and a later clear would erase its id.
    __atomic_store_n(owning_thread(s), 0, __ATOMIC_RELEASE);
    // With one waiter the old value is 1 and drops to 0, which then stands for the waiter's own
    // hold. With none it goes from 0 to -1, free.
    if (__atomic_fetch_sub(lock_count(s), 1, __ATOMIC_ACQ_REL) >= 1) {
        // Somebody counted itself as a waiter. The semaphore is created here when the waiter
        // has not made it yet, so the hand-over is kept for it instead of lost.
        if (platform::WaitablePtr sem = critsec_wait_semaphore(s, true))
            platform::semaphore_release(sem.get(), 1, nullptr);
    }
    return true;
}

bool guest_record_ok(GuestVa s, const char* caller) { return kobj_buffer_ok(s, 28, caller); }

}  // namespace

namespace {
CritSecMode read_mode() {
    const std::string& v = kernel_config().cs_mode;
    CritSecMode chosen = CritSecMode::table;
    if (v == "single") chosen = CritSecMode::single;
    if (v == "guest") chosen = CritSecMode::guest;
    if (chosen == CritSecMode::single)
        LOG_INFO(kernel, "[CS] ZUZAZE_CS_MODE=single: every guest lock shares one recursive lock");
    return chosen;
}
}  // namespace

CritSecMode critsec_mode() {
    const uint64_t selected = g_selected.load(std::memory_order_acquire);
    // A selection holds while its generation is current. Guest mode (2) chosen in generation 5 is
    // stored as 0x503: the upper part gives 5, the low byte minus one gives 2.
    if (selected && selected >> 8 == kernel_config_generation())
        return static_cast<CritSecMode>(static_cast<int>(selected & 0xFF) - 1);
    return kernel_derived_config<CritSecMode, read_mode>();
}

// One atomic word carries both values, so a reader cannot pair a mode with another selection's
// generation. Adding one to the mode keeps 0 free even in generation 0.
void critsec_select_mode(CritSecMode mode) {
    g_selected.store(uint64_t{kernel_config_generation()} << 8 | static_cast<uint64_t>(static_cast<int>(mode) + 1),
                     std::memory_order_release);
}

void critsec_set_crt_lock_table(GuestVa table, uint32_t count) {
    g_crt_count.store(0);
    g_crt_table.store(table);
    g_crt_count.store(table ? count : 0);
}

// Address 0 returns -1 at once, so it cannot match a table entry whose lock word is 0.
int critsec_crt_lock_index(GuestVa section) {
    const GuestVa table = g_crt_table.load();
    const uint32_t count = g_crt_count.load();
    if (!table || section == 0) return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (load32(table + 8 * i) == section) return static_cast<int>(i);
    return -1;
}

// Guest mode writes the free state: LockCount -1, no owner, and a list at offsets 8 and 12 that
// points to itself, meaning empty. Table mode leaves the guest record alone and claims a slot
// ahead of the first enter; a lock already there keeps its state.
void critsec_init(GuestVa section) {
    if (section == 0) return;
    if (critsec_mode() == CritSecMode::guest) {
        if (!guest_record_ok(section, "RtlInitializeCriticalSection")) return;
        store64(section, kCritSecHeaderWord);
        store32(section + 8, section + 8);
        store32(section + 12, section + 8);
        store32(section + kLockCount, 0xFFFFFFFF);
        store32(section + kRecursionCount, 0);
        store32(section + kOwningThread, 0);
        return;
    }
    critsec_lookup(section);
}

void critsec_enter(GuestVa section) {
    if (section == 0) return;
    if (critsec_mode() == CritSecMode::guest && guest_record_ok(section, "RtlEnterCriticalSection")) {
        const uint32_t id = guest_identity();
        switch (guest_acquire(section, id, true)) {
        case GuestPath::taken: return;
        case GuestPath::busy: guest_wait_for_handoff(section, id); return;
        case GuestPath::not_guest: break;
        }
    }
    // Reached in the two host modes, and in guest mode when the record check fails or
    // guest_acquire returns not_guest.
    host_enter(section);
}

void critsec_leave(GuestVa section) {
    if (section == 0) return;
    if (critsec_mode() == CritSecMode::guest && guest_record_ok(section, "RtlLeaveCriticalSection") &&
        guest_leave(section, guest_identity()))
        return;
    host_leave(section);
}

// Like critsec_enter but without waiting: busy becomes false, and address 0 reports failure.
bool critsec_try_enter(GuestVa section) {
    if (section == 0) return false;
    if (critsec_mode() == CritSecMode::guest && guest_record_ok(section, "RtlTryEnterCriticalSection")) {
        switch (guest_acquire(section, guest_identity(), false)) {
        case GuestPath::taken: return true;
        case GuestPath::busy: return false;
        case GuestPath::not_guest: break;
        }
    }
    return host_try_enter(section);
}

uint32_t rtl_initialize_critical_section(GuestVa section) {
    critsec_init(section);
    return 0;
}
uint32_t rtl_enter_critical_section(GuestVa section) {
    critsec_enter(section);
    return 0;
}
uint32_t rtl_leave_critical_section(GuestVa section) {
    critsec_leave(section);
    return 0;
}
uint32_t rtl_try_enter_critical_section(GuestVa section) { return critsec_try_enter(section) ? 1 : 0; }

// Three separate loads, so the values may belong to different moments. Sections handled by the
// guest protocol are not counted, as the counting is done in the host functions.
CritSecCounters critsec_counters() { return {g_enters.load(), g_leaves.load(), g_contentions.load()}; }

// Looks without claiming a slot. A section that shares the single lock because the table was full
// also gives -1.
int critsec_table_index(GuestVa section) {
    std::shared_lock<std::shared_mutex> g(g_table_lock);
    TableEntry* e = probe(section, true);
    return e ? static_cast<int>(e - g_table) : -1;
}

// Clears the keys but not the host locks behind them, so a lock still held would stay taken for
// whichever section gets its slot next. The selected mode and the CRT table are kept.
void critsec_reset() {
    {
        std::unique_lock<std::shared_mutex> g(g_table_lock);
        for (TableEntry& e : g_table) {
            e.key.store(0);
            e.holder.store(0);
            e.depth.store(0);
            e.taken_at.store(0);
        }
    }
    {
        std::lock_guard<std::mutex> g(g_semaphore_lock);
        for (SemaphoreEntry& e : g_semaphores) e = {};
    }
    g_table_full_logged.store(false);
    g_enters.store(0);
    g_leaves.store(0);
    g_contentions.store(0);
}
