#include "host/platform/waitable.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// One lock for the state of every object, waiter list and APC queue: waits for several
// objects and hand-overs between objects stay simple and the critical sections are short.
std::mutex g_lock;

struct WaitBlock;

// A wait block's place in one object's waiter list.
struct WaitLink {
    WaitLink* prev = nullptr;
    WaitLink* next = nullptr;
    WaitBlock* block = nullptr;
};

struct ThreadState;

struct Apc {
    ApcRoutine routine;
    uintptr_t context;
};

}  // namespace

struct ApcTarget {
    std::condition_variable cv;
    std::deque<Apc> apcs;
    std::vector<WaitablePtr> owned_mutants;
    bool ended = false;
    bool blocked = false;  // inside the condition variable's wait of wait_many
};

namespace {

struct WaitBlock {
    ApcTarget* thread = nullptr;
    Waitable* const* objects = nullptr;
    uint32_t count = 0;
    bool wait_all = false;
    bool done = false;
    WaitResult result{WaitStatus::failed, 0};
    WaitLink links[kMaxWaitObjects];
};

enum class Kind { event_manual, event_auto, semaphore, mutant };

}  // namespace

struct Waitable {
    Kind kind;
    int32_t count = 0;     // event 0/1, semaphore count, mutant recursion count
    int32_t maximum = 0;   // semaphore limit
    ApcTarget* owner = nullptr;
    bool abandoned = false;
    WaitLink waiters;      // sentinel of a circular list

    explicit Waitable(Kind k) : kind(k) { waiters.prev = waiters.next = &waiters; }
};

namespace {

// The thread's state lives as long as anything names it (an APC target held elsewhere); the
// thread-local holder runs the thread's end: mutants still owned are abandoned.
void wake_waiters(Waitable* o);

struct ThreadHolder {
    std::shared_ptr<ApcTarget> state;
    ~ThreadHolder() {
        if (!state) return;
        std::lock_guard<std::mutex> g(g_lock);
        std::vector<WaitablePtr> owned = std::move(state->owned_mutants);
        for (const WaitablePtr& m : owned) {
            m->owner = nullptr;
            m->count = 0;
            m->abandoned = true;
            wake_waiters(m.get());
        }
        state->apcs.clear();
        state->ended = true;
    }
};

thread_local ThreadHolder t_self;

ApcTarget* self() {
    if (!t_self.state) t_self.state = std::make_shared<ApcTarget>();
    return t_self.state.get();
}

bool signaled_for(const Waitable* o, const ApcTarget* t) {
    if (o->kind == Kind::mutant) return o->count == 0 || o->owner == t;
    return o->count > 0;
}

// Takes the object for thread t; true when it was an abandoned mutant.
bool acquire(Waitable* o, ApcTarget* t) {
    switch (o->kind) {
    case Kind::event_manual: return false;
    case Kind::event_auto: o->count = 0; return false;
    case Kind::semaphore: --o->count; return false;
    case Kind::mutant: {
        bool was_abandoned = false;
        if (o->count == 0) {
            o->owner = t;
            was_abandoned = o->abandoned;
            o->abandoned = false;
        }
        ++o->count;
        return was_abandoned;
    }
    }
    return false;
}

// Mutants are tracked by their owner so that the owner's end can abandon them; the caller
// holds a reference to the object while it acquires it.
void note_owned(Waitable* o, ApcTarget* t, const WaitablePtr& ref) {
    if (o->kind == Kind::mutant && o->count == 1 && o->owner == t) t->owned_mutants.push_back(ref);
}

void unlink_all(WaitBlock* b) {
    for (uint32_t i = 0; i < b->count; ++i) {
        WaitLink& l = b->links[i];
        if (!l.prev) continue;
        l.prev->next = l.next;
        l.next->prev = l.prev;
        l.prev = l.next = nullptr;
    }
}

// Mutant references held by the thread's owned list need a shared pointer; the waiter only
// has raw pointers, so the objects keep a weak self reference.
struct WaitableWithSelf;

WaitablePtr self_ref(Waitable* o);

// When the wait can be satisfied now, takes its objects and records the result.
bool try_satisfy(WaitBlock* b) {
    ApcTarget* t = b->thread;
    if (b->wait_all) {
        for (uint32_t i = 0; i < b->count; ++i)
            if (!signaled_for(b->objects[i], t)) return false;
        int abandoned_at = -1;
        for (uint32_t i = 0; i < b->count; ++i) {
            Waitable* o = b->objects[i];
            if (acquire(o, t) && abandoned_at < 0) abandoned_at = static_cast<int>(i);
            note_owned(o, t, self_ref(o));
        }
        b->result = abandoned_at < 0 ? WaitResult{WaitStatus::signaled, 0}
                                     : WaitResult{WaitStatus::abandoned, static_cast<uint32_t>(abandoned_at)};
        return true;
    }
    for (uint32_t i = 0; i < b->count; ++i) {
        Waitable* o = b->objects[i];
        if (!signaled_for(o, t)) continue;
        const bool was_abandoned = acquire(o, t);
        note_owned(o, t, self_ref(o));
        b->result = {was_abandoned ? WaitStatus::abandoned : WaitStatus::signaled, i};
        return true;
    }
    return false;
}

void wake_waiters(Waitable* o) {
    WaitLink* l = o->waiters.next;
    while (l != &o->waiters) {
        if (o->kind != Kind::mutant && o->count <= 0) return;
        if (o->kind == Kind::mutant && o->count != 0) return;
        WaitLink* next = l->next;
        WaitBlock* b = l->block;
        if (try_satisfy(b)) {
            // The block's other links may include next: restart from the head afterwards.
            unlink_all(b);
            b->done = true;
            b->thread->cv.notify_one();
            next = o->waiters.next;
        }
        l = next;
    }
}

bool run_apcs_unlocked(std::unique_lock<std::mutex>& g, ApcTarget* t) {
    if (t->apcs.empty()) return false;
    std::deque<Apc> batch;
    batch.swap(t->apcs);
    g.unlock();
    for (const Apc& a : batch) a.routine(a.context);
    g.lock();
    return true;
}

}  // namespace

// Objects are created through make_shared of a derived record that keeps a weak reference to
// itself, so an owner list can hold the object while only a raw pointer reached the wait.
namespace {
struct WaitableWithSelf : Waitable {
    std::weak_ptr<Waitable> me;
    explicit WaitableWithSelf(Kind k) : Waitable(k) {}
};

WaitablePtr self_ref(Waitable* o) {
    if (o->kind != Kind::mutant) return nullptr;
    return static_cast<WaitableWithSelf*>(o)->me.lock();
}

WaitablePtr make_waitable(Kind k) {
    auto p = std::make_shared<WaitableWithSelf>(k);
    p->me = p;
    return p;
}
}  // namespace

WaitablePtr event_create(bool manual_reset, bool initially_signaled) {
    WaitablePtr e = make_waitable(manual_reset ? Kind::event_manual : Kind::event_auto);
    e->count = initially_signaled ? 1 : 0;
    return e;
}

static bool is_event(const Waitable* o) {
    return o && (o->kind == Kind::event_manual || o->kind == Kind::event_auto);
}

bool event_set(Waitable* event) {
    if (!is_event(event)) return false;
    std::lock_guard<std::mutex> g(g_lock);
    event->count = 1;
    wake_waiters(event);
    return true;
}

bool event_reset(Waitable* event) {
    if (!is_event(event)) return false;
    std::lock_guard<std::mutex> g(g_lock);
    event->count = 0;
    return true;
}

bool event_pulse(Waitable* event) {
    if (!is_event(event)) return false;
    std::lock_guard<std::mutex> g(g_lock);
    event->count = 1;
    wake_waiters(event);
    event->count = 0;
    return true;
}

WaitablePtr semaphore_create(int32_t initial, int32_t maximum) {
    if (initial < 0 || maximum < 1 || initial > maximum) return nullptr;
    WaitablePtr s = make_waitable(Kind::semaphore);
    s->count = initial;
    s->maximum = maximum;
    return s;
}

bool semaphore_release(Waitable* semaphore, int32_t count, int32_t* previous) {
    if (!semaphore || semaphore->kind != Kind::semaphore || count < 1) return false;
    std::lock_guard<std::mutex> g(g_lock);
    if (int64_t{semaphore->count} + count > semaphore->maximum) return false;
    if (previous) *previous = semaphore->count;
    semaphore->count += count;
    wake_waiters(semaphore);
    return true;
}

WaitablePtr mutant_create(bool owned_by_caller) {
    WaitablePtr m = make_waitable(Kind::mutant);
    if (owned_by_caller) {
        std::lock_guard<std::mutex> g(g_lock);
        ApcTarget* t = self();
        m->owner = t;
        m->count = 1;
        t->owned_mutants.push_back(m);
    }
    return m;
}

MutantRelease mutant_release(Waitable* mutant) {
    if (!mutant || mutant->kind != Kind::mutant) return MutantRelease::not_mutant;
    std::lock_guard<std::mutex> g(g_lock);
    ApcTarget* t = self();
    if (mutant->owner != t || mutant->count == 0) return MutantRelease::not_owner;
    if (--mutant->count == 0) {
        mutant->owner = nullptr;
        for (auto it = t->owned_mutants.begin(); it != t->owned_mutants.end(); ++it) {
            if (it->get() == mutant) {
                // Keep the object alive until its waiters are served.
                WaitablePtr keep = std::move(*it);
                t->owned_mutants.erase(it);
                wake_waiters(mutant);
                return MutantRelease::released;
            }
        }
        wake_waiters(mutant);
    }
    return MutantRelease::released;
}

int32_t waitable_state(const Waitable* object) {
    if (!object) return -1;
    std::lock_guard<std::mutex> g(g_lock);
    return object->count;
}

uint32_t waitable_waiters(const Waitable* object) {
    if (!object) return 0;
    std::lock_guard<std::mutex> g(g_lock);
    uint32_t n = 0;
    for (const WaitLink* l = object->waiters.next; l != &object->waiters; l = l->next) ++n;
    return n;
}

WaitResult wait_one(Waitable* object, uint32_t timeout_ms, bool alertable) {
    Waitable* const objects[1] = {object};
    return wait_many(objects, 1, false, timeout_ms, alertable);
}

WaitResult wait_many(Waitable* const* objects, uint32_t count, bool wait_all, uint32_t timeout_ms,
                     bool alertable) {
    if (!objects || count == 0 || count > kMaxWaitObjects) return {WaitStatus::failed, 0};
    for (uint32_t i = 0; i < count; ++i) {
        if (!objects[i]) return {WaitStatus::failed, i};
        if (wait_all)
            for (uint32_t j = 0; j < i; ++j)
                if (objects[j] == objects[i]) return {WaitStatus::failed, i};
    }
    std::unique_lock<std::mutex> g(g_lock);
    WaitBlock b;
    b.thread = self();
    b.objects = objects;
    b.count = count;
    b.wait_all = wait_all;
    if (try_satisfy(&b)) return b.result;
    if (alertable && run_apcs_unlocked(g, b.thread)) return {WaitStatus::apc, 0};
    if (timeout_ms == 0) return {WaitStatus::timeout, 0};

    for (uint32_t i = 0; i < count; ++i) {
        WaitLink& l = b.links[i];
        WaitLink& head = objects[i]->waiters;
        l.block = &b;
        l.prev = head.prev;
        l.next = &head;
        head.prev->next = &l;
        head.prev = &l;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (b.done) return b.result;
        if (alertable && !b.thread->apcs.empty()) {
            unlink_all(&b);
            run_apcs_unlocked(g, b.thread);
            return {WaitStatus::apc, 0};
        }
        b.thread->blocked = true;
        bool timed_out = false;
        if (timeout_ms == kWaitInfinite)
            b.thread->cv.wait(g);
        else
            timed_out = b.thread->cv.wait_until(g, deadline) == std::cv_status::timeout;
        b.thread->blocked = false;
        if (timed_out && !b.done) {
            unlink_all(&b);
            return {WaitStatus::timeout, 0};
        }
    }
}

ApcTargetPtr current_apc_target() {
    self();
    return t_self.state;
}

bool apc_queue(const ApcTargetPtr& target, ApcRoutine routine, uintptr_t context) {
    if (!target || !routine) return false;
    std::lock_guard<std::mutex> g(g_lock);
    if (target->ended) return false;
    target->apcs.push_back({routine, context});
    target->cv.notify_one();
    return true;
}

bool apc_target_blocked(const ApcTargetPtr& target) {
    if (!target) return false;
    std::lock_guard<std::mutex> g(g_lock);
    return target->blocked;
}

uint32_t apc_pending() {
    std::lock_guard<std::mutex> g(g_lock);
    return static_cast<uint32_t>(self()->apcs.size());
}

unsigned long current_thread_id() { return static_cast<unsigned long>(::gettid()); }

}  // namespace platform
