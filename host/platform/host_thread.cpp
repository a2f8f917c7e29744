#include "host/platform/host_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "host/platform/clock.h"
#include "host/platform/fault.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

namespace {

struct StartRecord {
    HostThreadEntry entry;
    void* param;
    char name[16];
};

std::atomic<uint32_t> g_refuse_countdown{0};

// The pause between two tries of a join: far below the gap that RunningTime takes for a stop.
constexpr uint32_t kJoinStepMs = 1;

// Whether this start is the one a test asked to refuse.
bool refused_by_test() {
    uint32_t left = g_refuse_countdown.load(std::memory_order_relaxed);
    while (left && !g_refuse_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left == 1;
}

// What the C++ library threw on a host thread: the work of that thread is lost and nobody waits
// for its answer, so the process ends, saying which thread and what ran out.
// (The words are built without allocating: memory may be what ran out.)
[[noreturn]] void thread_ended_by(const char* name, const char* cause) {
    LOG_ERROR(platform, "the %s thread could not go on: %s; the host ends", name, cause);
    std::fflush(nullptr);
    std::_Exit(3);
}

void* thread_trampoline(void* p) {
    StartRecord r = *static_cast<StartRecord*>(p);
    delete static_cast<StartRecord*>(p);
    // These threads touch guest memory: a fault there (a device trap, a stack overflow) must
    // be reportable from a signal stack of the thread's own.
    if (!fault_thread_init())
        LOG_WARN(platform, "the %s thread has no signal stack (%s): a crash on it ends the run without the crash report",
                 r.name, platform::error_cause(errno).c_str());
    try {
        r.entry(r.param);
    } catch (const std::bad_alloc&) {
        thread_ended_by(r.name, "out of memory (std::bad_alloc)");
    } catch (const std::system_error& e) {
        const bool system = e.code().category() == std::generic_category() || e.code().category() == std::system_category();
        const std::string cause =
            (system ? platform::thread_error_cause(e.code().value()) : std::string(e.what())) + " (std::system_error)";
        thread_ended_by(r.name, cause.c_str());
    }
    return nullptr;
}

int start_thread(size_t stack_size, HostThreadEntry entry, void* param, const char* name, bool detached,
                 pthread_t* out) {
    auto* record = new (std::nothrow) StartRecord{entry, param, {}};
    if (!record) return ENOMEM;
    std::strncpy(record->name, name ? name : "host", sizeof record->name - 1);
    pthread_attr_t attr;
    if (const int rc = pthread_attr_init(&attr); rc != 0) {
        delete record;
        return rc;
    }
    pthread_attr_setdetachstate(&attr, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
    const long page = sysconf(_SC_PAGESIZE);
    if (stack_size < static_cast<size_t>(PTHREAD_STACK_MIN)) stack_size = PTHREAD_STACK_MIN;
    const size_t p = page > 0 ? static_cast<size_t>(page) : 4096;
    stack_size = (stack_size + p - 1) / p * p;
    pthread_attr_setstacksize(&attr, stack_size);
    char short_name[16];
    std::memcpy(short_name, record->name, sizeof short_name);
    pthread_t t;
    const int rc = refused_by_test() ? EAGAIN : pthread_create(&t, &attr, thread_trampoline, record);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete record;
        return rc;
    }
    pthread_setname_np(t, short_name);
    if (out) *out = t;
    return 0;
}

bool answer(int rc, int* error) {
    if (error) *error = rc;
    return rc == 0;
}

}  // namespace

bool host_thread_start(size_t stack_size, HostThreadEntry entry, void* param, const char* name, int* error) {
    return answer(start_thread(stack_size, entry, param, name, true, nullptr), error);
}

HostThreadHandle host_thread_start_joinable(size_t stack_size, HostThreadEntry entry, void* param, const char* name,
                                            int* error) {
    pthread_t t;
    if (!answer(start_thread(stack_size, entry, param, name, false, &t), error)) return 0;
    static_assert(sizeof(pthread_t) <= sizeof(HostThreadHandle));
    return static_cast<HostThreadHandle>(t);
}

void host_thread_join(HostThreadHandle thread) {
    if (thread) pthread_join(static_cast<pthread_t>(thread), nullptr);
}

bool host_thread_join_within(HostThreadHandle thread, uint32_t timeout_ms) {
    if (!thread) return true;
    const pthread_t t = static_cast<pthread_t>(thread);
    // The limit counts the time this process ran, in steps on the monotonic clock: a step of the
    // wall clock neither stretches the wait to hours nor ends it at once, and a stop of the
    // process in the middle leaves the thread the time it was given. A last look follows the
    // step that found the limit used up.
    // The join is tried between pauses of a millisecond: ThreadSanitizer follows a join only
    // through the calls it knows (pthread_clockjoin_np is not one of them).
    RunningTime waited;
    waited.start();
    for (;;) {
        const bool used_up = waited.look_ms() >= timeout_ms;
        const int rc = pthread_tryjoin_np(t, nullptr);
        if (rc == 0) return true;
        if (used_up || rc != EBUSY) break;
        platform_sleep_ms(kJoinStepMs);
    }
    pthread_detach(t);
    return false;
}

void host_thread_refuse_start(uint32_t nth) { g_refuse_countdown.store(nth, std::memory_order_relaxed); }

unsigned long host_thread_id() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

void host_thread_yield() { sched_yield(); }

uint64_t host_process_affinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        if (CPU_ISSET(i, &set)) mask |= uint64_t{1} << i;
    return mask;
}

bool host_thread_bind_core(int core) {
    if (core < 0 || core >= CPU_SETSIZE) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}
