/*
 * Remembers failed file lookups by console path so that a path is logged once, and sums them up at
 * exit. A failure passes the mode's filter, is hashed to a case-insensitive key and claims a slot
 * in a fixed table; the thread that claimed it classifies and logs it, while later failures only
 * raise counts. The same table answers whether a path is already settled as missing. One lock
 * guards the table, and the totals are atomics, so the summary reads them without it.
 */
#include "host/kernel/kernel_config.h"
#include "host/kernel/missing_files.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "host/core/cpu_context.h"
#include "host/kernel/file_text.h"
#include "host/kernel/rtl_guest.h"
#include "host/kernel/xbox_paths.h"
#include "host/platform/files.h"
#include "host/platform/log.h"

namespace {

constexpr uint32_t kTableSize = 1024;
constexpr uint32_t kFileOpenDisposition = 1;
constexpr uint32_t kWriteLikeAccess = 0x50010116;
constexpr uint32_t kNameNotFound = 0xC0000034;
constexpr uint32_t kPathNotFound = 0xC000003A;

// An entry goes from kFree to kFilling and then to one of the four final states. The order
// matters: the list file takes the range kMissing to kProbe and indexes its words by the value.
enum State : uint32_t { kFree = 0, kFilling = 1, kMissing = 2, kAbsentDir = 3, kOther = 4, kProbe = 5 };

struct Entry {
    uint32_t state;
    uint32_t count;
    uint32_t hash;
    char path[160];
    char key[160];
    char host_path[260];
    int32_t path_class;
};

Entry g_table[kTableSize];
std::shared_mutex g_lock;

std::atomic<uint32_t> g_missing{0}, g_absent{0}, g_other{0}, g_probes{0}, g_failed_opens{0}, g_repeats{0},
    g_past_table{0};
std::atomic<bool> g_full_printed{false}, g_summary_printed{false}, g_list_written{false}, g_hooks_registered{false};

const char* class_name(int32_t c) {
    switch (c) {
    case 1: return "game";
    case 2: return "hdd";
    case 3: return "user";
    case 4: return "device";
    default: return "unknown";
    }
}

bool console_form(const char* p) {
    return p[0] == '\\' || (rtl::letter8(static_cast<uint8_t>(p[0])) && p[1] == ':');
}

// The entry of key, or a free one, or null when the table is full. Called under the lock.
Entry* lookup(const char* key, uint32_t hash) {
    // Linear probing from the hash, wrapped by a mask that needs a power-of-two size: hash 1023
    // tries slot 1023, then 0. Stopping at the first free slot works because entries are not
    // removed singly; a removal would hide those stored past it.
    for (uint32_t i = 0; i < kTableSize; ++i) {
        Entry& e = g_table[(hash + i) & (kTableSize - 1)];
        if (e.state == kFree || (e.hash == hash && std::strcmp(e.key, key) == 0)) return &e;
    }
    return nullptr;
}

void at_exit() { missing_file_summary("exit"); }

const char* plural(uint32_t n) { return n == 1 ? "" : "s"; }

}  // namespace

namespace {
int32_t read_mode() { return static_cast<int32_t>(kernel_config().missing_files); }
}  // namespace

int32_t missing_file_mode() { return kernel_derived_config<int32_t, read_mode>(); }

bool verbose_file_log() { return missing_file_mode() == 2; }

// Characters past the 159th are dropped, so paths that differ only after them share one entry. A
// null or empty path gives an empty key and the starting hash.
uint32_t missing_file_hash(const char* path, char key[160]) {
    uint32_t h = 0x811C9DC5u;
    size_t i = 0;
    for (; path && path[i] && i < 159; ++i) {
        key[i] = static_cast<char>(rtl::lower8(static_cast<uint8_t>(path[i])));
        h = (h ^ static_cast<uint8_t>(key[i])) * 16777619u;
    }
    key[i] = 0;
    return h;
}

bool parent_is_directory(const char* path) {
    if (!path) return false;
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    // The later of the two separators wins, so a/b\c is cut to a/b.
    if (back && (!slash || back > slash)) slash = back;
    if (!slash || slash == path) return false;
    const size_t n = static_cast<size_t>(slash - path);
    if (n >= 260) return false;
    return platform::path_is_dir(std::string(path, n));
}

void missing_file_record(const char* path, uint32_t status, uint32_t desired_access, uint32_t disposition,
                         uint32_t options, bool probe) {
    const int32_t mode = missing_file_mode();
    if (mode == 0 || !path || !*path) return;
    // Only the two not-found codes with the open disposition count; a kWriteLikeAccess bit or
    // option bit 0 drops the failure before it touches a counter or the table.
    if ((status != kNameNotFound && status != kPathNotFound) || disposition != kFileOpenDisposition ||
        (desired_access & kWriteLikeAccess) || (options & 1))
        return;
    int32_t cls = 0;
    if (mode == 1) {
        if (probe || !console_form(path)) return;
        cls = classify_xbox_path(path);
        if (cls != 1) return;
    } else {
        cls = console_form(path) ? classify_xbox_path(path) : 0;
    }
    // Counted before the table lookup, so repeats and opens past a full table are included: three
    // recorded failures of one game file add 3 here but claim one entry.
    if (!probe && cls == 1) g_failed_opens.fetch_add(1);

    char key[160];
    const uint32_t hash = missing_file_hash(path, key);
    Entry* entry;
    bool fresh = false;
    {
        // Finding and claiming the slot share one exclusive lock, so two threads failing on the
        // same path cannot both see it as fresh.
        std::unique_lock<std::shared_mutex> g(g_lock);
        entry = lookup(key, hash);
        if (entry && entry->state == kFree) {
            *entry = Entry{};
            entry->state = kFilling;
            entry->hash = hash;
            std::memcpy(entry->key, key, sizeof key);
            std::snprintf(entry->path, sizeof entry->path, "%s", path);
            entry->path_class = cls;
            fresh = true;
        }
        if (entry) entry->count++;
    }
    if (!entry) {
        g_past_table.fetch_add(1);
        if (!g_full_printed.exchange(true)) {
            LOG_INFO(kernel, "[FILE] missing-file table full (%d paths): further misses are counted, not named",
                         static_cast<int>(kTableSize));
        }
        return;
    }
    // The pointer stays valid without the lock because the table is static and entries do not
    // move. Only the claiming thread goes on from here.
    if (!fresh) return;
    // The exit paths of the host run the summary through their exit hook (installed at
    // boot); atexit catches the rest.
    if (!g_hooks_registered.exchange(true)) std::atexit(at_exit);
    const std::string host = (cls >= 1 && cls <= 3) ? last_host_path() : std::string("?");
    // Worked out without the lock because the folder test goes to the file system. A probe is
    // kProbe whatever its class; a game file under an absent folder is kAbsentDir, which mode 1
    // counts but does not print.
    uint32_t state = probe ? kProbe : cls == 1 ? (parent_is_directory(host.c_str()) ? kMissing : kAbsentDir) : kOther;
    {
        // Host path and final state are set under one lock, so a reader that sees a final state
        // also finds the path. Until then the entry is kFilling, which the list file skips.
        std::unique_lock<std::shared_mutex> g(g_lock);
        std::snprintf(entry->host_path, sizeof entry->host_path, "%s", host.c_str());
        entry->state = state;
    }
    switch (state) {
    case kMissing:
        g_missing.fetch_add(1);
        LOG_INFO(kernel, "[FILE] missing %s -> %s", path, host.c_str());
        break;
    case kAbsentDir:
        g_absent.fetch_add(1);
        if (mode == 2) LOG_INFO(kernel, "[FILE] not found (no such directory) %s -> %s", path, host.c_str());
        break;
    case kProbe:
        g_probes.fetch_add(1);
        LOG_INFO(kernel, "[FILE] not found (%s, probe) %s -> %s", class_name(cls), path, host.c_str());
        break;
    default:
        g_other.fetch_add(1);
        LOG_INFO(kernel, "[FILE] not found (%s) %s -> %s", class_name(cls), path, host.c_str());
        break;
    }
}

bool missing_file_known(const char* path) {
    if (missing_file_mode() != 1 || g_missing.load() == 0 || !path) return false;
    char key[160];
    const uint32_t hash = missing_file_hash(path, key);
    bool known;
    {
        std::shared_lock<std::shared_mutex> g(g_lock);
        // A shared lock is enough because nothing is written: lookup may return a free slot, but
        // its state fails the test below.
        const Entry* e = lookup(key, hash);
        known = e && e->state == kMissing;
    }
    if (known) g_repeats.fetch_add(1);
    return known;
}

int missing_file_summary(const char* reason) {
    const int32_t mode = missing_file_mode();
    if (mode == 0) return 0;
    const char* list = kernel_config().missing_files_list.c_str();
    // Done before the checks for an empty summary, so the list is written even when nothing was
    // missed. The flag is taken before the open, so a failed open is not tried again.
    if (list && *list && !g_list_written.exchange(true)) {
        if (FILE* f = platform::file_fopen_write_regular(list)) {
            std::shared_lock<std::shared_mutex> g(g_lock);
            static const char* const kWords[] = {"", "", "high", "low", "other", "probe"};
            for (const Entry& e : g_table)
                if (e.state >= kMissing && e.state <= kProbe)
                    std::fprintf(f, "%s %ld %s %s\n", kWords[e.state], static_cast<long>(e.count), e.path, e.host_path);
            std::fclose(f);
        } else {
            LOG_ERROR(kernel, "[FILE] ZUZAZE_MISSING_FILES_LIST: cannot write %s", list);
        }
    }
    const uint32_t missing = g_missing.load(), absent = g_absent.load(), other = g_other.load(),
                   probes = g_probes.load(), failed = g_failed_opens.load(), repeats = g_repeats.load(),
                   past = g_past_table.load();
    // Returning before g_summary_printed is taken lets a later call still print if misses come in
    // between.
    if (mode == 1 && missing == 0) return 0;
    if (mode == 2 && missing + absent + other + probes + past == 0) return 0;
    if (g_summary_printed.exchange(true)) return 0;

    char extras[160] = "";
    size_t n = 0;
    auto add = [&](const char* fmt, auto... args) {
        // snprintf returns the length it wanted, so after a cut n can pass the buffer size; the
        // test stops further pieces before the remaining size would wrap around.
        if (n < sizeof extras) n += std::snprintf(extras + n, sizeof extras - n, fmt, args...);
    };
    if (repeats) add(", %ld repeat%s not printed", static_cast<long>(repeats), plural(repeats));
    if (mode == 2 && other) add(", %ld other", static_cast<long>(other));
    if (mode == 2 && probes) add(", %ld probe%s", static_cast<long>(probes), plural(probes));
    if (past) add(", %ld past the %d-path table", static_cast<long>(past), static_cast<int>(kTableSize));
    const bool place = mode == 2 && reason;
    const char* hint = (!place && mode == 1 && absent) ? " (ZUZAZE_MISSING_FILES=all lists them)" : "";
    LOG_WARN(kernel, "[FILE] summary: %ld game file%s missing, %ld not found under absent directories, %ld failed "
                 "open%s%s%s%s%s%s",
                 static_cast<long>(missing), plural(missing), static_cast<long>(absent), static_cast<long>(failed),
                 plural(failed), extras, hint, place ? " [at " : "", place ? reason : "", place ? "]" : "");
    return 1;
}

void missing_file_exit_hook(const char* reason) { missing_file_summary(reason); }

void missing_file_counts(uint32_t* missing, uint32_t* absent, uint32_t* failed_opens) {
    if (missing) *missing = g_missing.load();
    if (absent) *absent = g_absent.load();
    if (failed_opens) *failed_opens = g_failed_opens.load();
}

void missing_files_reset_for_tests() {
    std::unique_lock<std::shared_mutex> g(g_lock);
    for (Entry& e : g_table) e = Entry{};
    for (auto* c : {&g_missing, &g_absent, &g_other, &g_probes, &g_failed_opens, &g_repeats, &g_past_table})
        c->store(0);
    // g_hooks_registered stays set: an atexit registration cannot be undone, and clearing the flag
    // would add a second one.
    for (auto* f : {&g_full_printed, &g_summary_printed, &g_list_written}) f->store(false);
}
