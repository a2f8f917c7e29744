#pragma once
// For tests of code that must not wait on a pipe in a file's place: runs it on a thread of its
// own and says whether it ended within the event limit. Code still waiting on the pipe is let go
// then (each of its opens, for reading or for writing, meets the other end, which closes at
// once), so code that waits fails its test instead of holding the test program.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "tests/support/wait_until.h"

inline bool ends_without_waiting_on(const std::string& pipe, const std::function<void()>& run) {
    std::promise<void> done;
    std::thread reader([&] {
        run();
        done.set_value();
    });
    std::future<void> result = done.get_future();
    const bool in_time = result.wait_for(kEventLimit) == std::future_status::ready;
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        close(open(pipe.c_str(), O_RDWR | O_NONBLOCK));  // both ends: never waits itself
    reader.join();
    return in_time;
}
