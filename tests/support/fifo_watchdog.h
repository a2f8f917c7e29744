#pragma once
// For tests of code that must not wait on a FIFO standing where a file belongs, run on the
// test's own thread (where its guest context lives). A call still running after the deadline
// is let go: the FIFO's two ends are opened and closed again and again, so an open that waits
// for a reader or a writer returns and a read meets the end of the data. The call then ends,
// and the test fails on the answer saying it had to be let go, instead of hanging the suite.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/wait_until.h"

// True when call() ended before the deadline without help.
inline bool ends_by_itself_beside(const std::string& fifo, const std::function<void()>& call,
                                  std::chrono::milliseconds deadline = kEventLimit) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false, let_go = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, deadline, [&] { return done; })) return;
        let_go = true;
        while (!done) {
            lock.unlock();
            const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
            if (reader >= 0) close(reader);
            lock.lock();
            cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
        }
    });
    call();
    {
        std::lock_guard<std::mutex> g(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    return !let_go;
}
