/*
 * Supplies the pauses of the polling waits and reports one that ran out: a recorded failure in the
 * test process, an immediate exit in a child.
 */
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

void wait_failed(std::string_view what, std::chrono::milliseconds waited) {
    const std::string line =
        std::string(what) + " never came (waited " + std::to_string(waited.count()) + " ms)";
    if (in_child_process()) {
        std::fprintf(stderr, "wait failed: %s\n", line.c_str());
        // _Exit need not flush stdio buffers, so both streams are flushed first.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(kWaitFailedExit);
    }
    ADD_FAILURE() << line;
}

void wait_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void wait_yield() { std::this_thread::yield(); }
