/*
 * Builds the device record that the APU tests run on and the recording output it plays into.
 * make_state clears the guest tables, creates the record, resets the output and points the
 * registers at the tables, so a test adjusts the output or the record only after calling it. The
 * output is one static object shared by the records made here, and the functions in the ops table
 * read and write it.
 */
#include "tests/devices/apu_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/core/crash_report.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/switches.h"

namespace apu_test {

FakeOutput& fake_output() {
    static FakeOutput f;
    return f;
}

const ApuOutputOps* fake_output_ops() {
    // The entries are positional, so they must stay in the order of the members of ApuOutputOps.
    static const ApuOutputOps ops = {
        [] { return fake_output().active; },
        [] { return fake_output().active; },
        [] { return fake_output().queued; },
        [](const int16_t* frames, int count) {
            FakeOutput& f = fake_output();
            // Frames are interleaved stereo, two values each: a block of 256 frames appends 512.
            f.submitted.insert(f.submitted.end(), frames, frames + 2 * count);
            ++f.submits;
            return f.accept;
        },
        []() -> uint64_t { return 0; },
        []() -> uint32_t { return 0; },
        [] { fake_output().idle_noted = true; },
        [] { return fake_output().buffer_count; },
        [] { return fake_output().buffer_samples; },
        [] { return true; },
        [](const int16_t*, std::unique_lock<std::mutex>&) { ++fake_output().fallback_writes; },
    };
    return &ops;
}

void trap_apu_window() {
    memory_layout_hooks.apu_trap_arm = apu_trap_arm;
    switch_set("ZUZAZE_AC97_READY", "1");
    layout_on_this_thread();
    EXPECT_TRUE(memory_layout_arm_apu_trap());
    crash_handlers_install();
}

MCPXAPUState* make_state() {
    uint8_t* base = test_guest_window();
    // Only without the real layout is the RAM size set here; a layout built by an earlier test
    // keeps its own.
    if (!memory_layout_ready()) guest_ram_size = 64u << 20;
    // The voice records, notifiers and scatter tables start empty, whatever a test before wrote.
    test_guest_clear(kVoiceBase, kStreamSgeTable + 0x8000 - kVoiceBase);
    MCPXAPUState* s = apu_state_create(base);
    fake_output() = FakeOutput{};  // active and empty, whatever a test before made of it
    s->out = fake_output_ops();
    s->voice_processor = nullptr;
    s->set_reg(apu_reg::kVoiceBase, kVoiceBase);
    s->set_reg(apu_reg::kNotifierBase, kNotifierBase);
    s->set_reg(apu_reg::kSgeTable, kSgeTable);
    s->set_reg(apu_reg::kStreamSgeTable, kStreamSgeTable);
    for (int l = 1; l <= 3; ++l) s->set_reg(apu_reg::list_head(l), kApuNoVoice);
    return s;
}

}  // namespace apu_test
