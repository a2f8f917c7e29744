#pragma once
// Fixtures of the sound engine's file, WAVE and helper tests.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/files/files_fixture.h"

// Counting fakes of what a sound-engine load waits with: the sound library's periodic work,
// TaskWait (which runs `on_task_wait`, as the other tasks would) and the loader's
// RunFileRequests (counted, then passed on to the routine that was there, if any), plus the
// run-time's operator new and delete over the given test heap.
struct SoundWaits {
    explicit SoundWaits(TestHeap& heap);
    unsigned work_calls = 0, pump_calls = 0;
    std::vector<uint32_t> task_waits;   // the argument of each TaskWait
    std::vector<uint8_t> waiting_seen;  // the wait byte at each TaskWait
    std::function<void()> on_task_wait;
    std::vector<std::unique_ptr<ScopedFake>> fakes;
};

// A guest window with a stack, the sound statics cleared, a test heap and the wait fakes.
class SoundTest : public FilesTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<SoundWaits> waits;
};
