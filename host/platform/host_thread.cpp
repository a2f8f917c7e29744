#include "host/platform/host_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "host/platform/fault.h"

namespace {

struct StartRecord {
    HostThreadEntry entry;
    void* param;
};

void* thread_trampoline(void* p) {
    StartRecord r = *static_cast<StartRecord*>(p);
    delete static_cast<StartRecord*>(p);
    // These threads touch guest memory: a fault there (a device trap, a stack overflow) must
    // be reportable from a signal stack of the thread's own.
    fault_thread_init();
    r.entry(r.param);
    return nullptr;
}

}  // namespace

namespace {

bool start_thread(size_t stack_size, HostThreadEntry entry, void* param, const char* name, bool detached,
                  pthread_t* out) {
    auto* record = new (std::nothrow) StartRecord{entry, param};
    if (!record) return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete record;
        return false;
    }
    pthread_attr_setdetachstate(&attr, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
    const long page = sysconf(_SC_PAGESIZE);
    if (stack_size < static_cast<size_t>(PTHREAD_STACK_MIN)) stack_size = PTHREAD_STACK_MIN;
    const size_t p = page > 0 ? static_cast<size_t>(page) : 4096;
    stack_size = (stack_size + p - 1) / p * p;
    pthread_attr_setstacksize(&attr, stack_size);
    pthread_t t;
    const int rc = pthread_create(&t, &attr, thread_trampoline, record);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete record;
        return false;
    }
    if (name) {
        char short_name[16] = {};
        std::strncpy(short_name, name, sizeof short_name - 1);
        pthread_setname_np(t, short_name);
    }
    if (out) *out = t;
    return true;
}

}  // namespace

bool host_thread_start(size_t stack_size, HostThreadEntry entry, void* param, const char* name) {
    return start_thread(stack_size, entry, param, name, true, nullptr);
}

HostThreadHandle host_thread_start_joinable(size_t stack_size, HostThreadEntry entry, void* param, const char* name) {
    pthread_t t;
    if (!start_thread(stack_size, entry, param, name, false, &t)) return 0;
    static_assert(sizeof(pthread_t) <= sizeof(HostThreadHandle));
    return static_cast<HostThreadHandle>(t);
}

void host_thread_join(HostThreadHandle thread) {
    if (thread) pthread_join(static_cast<pthread_t>(thread), nullptr);
}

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
