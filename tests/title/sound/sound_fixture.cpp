/*
 * Replaces the routines a sound load waits in with counting fakes, so that a test can see how
 * often and in what state the load waited. The fakes answer through the guest registers and share
 * the test heap with the fixture, which sets them up after its base and drops them before it.
 */
#include "tests/title/sound/sound_fixture.h"

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "title/console/audio/audio_names.h"
#include "title/console/crt/crt_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

SoundWaits::SoundWaits(TestHeap& heap) {
    test_guest_clear(snd::kStreamFuncs, 0x40);
    test_guest_clear(snd::kYieldingFlag, 0x60);
    test_guest_clear(snd::kLoadWaiting, 1);
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndLibDoWork, [this] {
        ++work_calls;
        answer_eax(0);
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::TaskWait, [this] {
        task_waits.push_back(load32(cpu.esp + 4));
        waiting_seen.push_back(load8(snd::kLoadWaiting));
        if (on_task_wait) on_task_wait();
        ret();
    }));
    // Looked up before the fake is installed; afterwards the lookup would give the fake itself,
    // and passing on would recurse.
    const GuestFn previous = dispatch_lookup(gva::RunFileRequests);
    fakes.push_back(std::make_unique<ScopedFake>(gva::RunFileRequests, [this, previous] {
        ++pump_calls;
        if (previous) {
            pass_on(previous);
        } else {
            answer_eax(0);
            ret();
        }
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::CrtOperatorNew, [&heap] {
        answer_eax(heap.allocate(load32(cpu.esp + 4)));
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::CrtOperatorDelete, [&heap] {
        heap.live.erase(load32(cpu.esp + 4));
        ret();
    }));
}

void SoundTest::SetUp() {
    FilesTest::SetUp();
    waits = std::make_unique<SoundWaits>(*heap);
}

void SoundTest::TearDown() {
    // The fakes hold a reference to the heap, so they go before the base is torn down.
    waits.reset();
    FilesTest::TearDown();
}
