#pragma once
// An event in the Windows sense: signalled or not; a manual-reset event stays signalled until
// reset and releases every waiter, an auto-reset event releases one waiter and clears itself.
// Built on a mutex and a condition variable; waits use the monotonic clock.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class SyncEvent {
public:
    enum Reset { kManual, kAuto };
    SyncEvent(Reset reset, bool initially_signalled) : auto_reset_(reset == kAuto), signalled_(initially_signalled) {}
    SyncEvent(const SyncEvent&) = delete;
    SyncEvent& operator=(const SyncEvent&) = delete;

    void set();
    void reset();
    bool is_set();
    // Waits until signalled (an auto-reset event is consumed).
    void wait();
    // Waits at most timeout_ns; false on time-out.
    bool wait_for_ns(uint64_t timeout_ns);

private:
    std::mutex lock_;
    std::condition_variable cv_;
    const bool auto_reset_;
    bool signalled_;
};
