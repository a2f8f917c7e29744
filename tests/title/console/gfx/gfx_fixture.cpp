/*
 * Puts guest memory, the emulated GPU and the graphics library into a known state before each
 * test, and supplies the helpers through which tests call the library as a title does. Library
 * calls put words in a push buffer, and these take effect only when poller rounds walk them,
 * either on the test's thread through rounds() or on a PollerThread. Tests therefore run rounds,
 * or wait on a fence, before they look at GPU state. SetUp creates no device; a test that needs
 * one asks for it.
 */
#include "tests/support/switches.h"
#include "tests/title/console/gfx/gfx_fixture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/core/contig_arena.h"
#include "host/core/gpu_fence_wait.h"
#include "host/core/translated.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/gpu_limits.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_exec.h"
#include "host/gpu/nv2a_fence.h"
#include "host/gpu/nv2a_render.h"
#include "host/gpu/pb_poller.h"
#include "host/gpu/pb_walker.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_layout.h"
#include "tests/support/wait_until.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

void GfxTest::environment() {
    switch_set("ZUZAZE_PB_EXEC", "1");
    switch_set("ZUZAZE_PB_WALK", "dma");
}

void GfxTest::SetUp() {
    // Switches set outside or by an earlier test are cleared first. environment() must come after
    // this loop, or the choices of a derived fixture would be wiped.
    for (const char* v : {"ZUZAZE_PB_EXEC", "ZUZAZE_PB_SCAN", "ZUZAZE_PB_WALK", "ZUZAZE_FENCE_EXEC", "ZUZAZE_FLIP_PACING",
                          "ZUZAZE_NV2A_TRACE", "ZUZAZE_DSP_ACK", "ZUZAZE_POKE"})
        switch_unset(v);
    environment();
    // Freed contiguous memory goes back to the arena, as in a run of the host.
    switch_set("ZUZAZE_HEAP_RECLAIM", "1");
    const GuestMemory& m = test_guest_layout();
    cpu.esp = m.stack_base + m.stack_size - 16;
    cpu.fs_base = 0x4000;
    // The GPU as it powers on: its registers at 0 and no method state.
    std::memset(nv2a_reg_ptr(0), 0, nv2a::kApertureSize);
    nv2a_state_reset();
    pb_walker_reset();
    pb_poller_reset();
    nv2a_render_reset();
    gpu_limits_reset();
    // Whatever an earlier test left of the library (a device, objects, sizes) goes with the GPU.
    guest::gfx::library_reset();
    // The boot's one fence mirror entry.
    fence_mirror_register(guest::gfx::kDeviceWord, guest::gfx::kDevIssuedFence,
                          guest::gfx::kDevCompletionAddress);
}

uint32_t GfxTest::create_device(const DeviceRequest& r) {
    // Fields not set below stay 0, whatever record an earlier call left here.
    for (uint32_t i = 0; i < 0x44; i += 4) store32(kParams + i, 0);
    store32(kParams + 0x00, r.width);
    store32(kParams + 0x04, r.height);
    store32(kParams + 0x08, r.format);
    store32(kParams + 0x0C, r.back_buffers);
    store32(kParams + 0x10, 0x11);
    store32(kParams + 0x14, 1);
    // A depth format of 0 clears both the flag and the format, which requests a device without a
    // depth buffer.
    store32(kParams + 0x20, r.depth_format ? 1 : 0);
    store32(kParams + 0x24, r.depth_format);
    store32(kParams + 0x2C, 60);
    store32(kParams + 0x30, r.interval);
    return call_guest_stdcall(gva::GfxCreateDevice, {0, 1, 0, 0x40, kParams, kOutWord});
}

GuestVa GfxTest::create(GuestVa va, std::initializer_list<uint32_t> args_before_out) {
    // The out word starts as a nonzero pattern, so a refusal passes the check below only if the
    // routine itself writes 0.
    store32(kOutWord, 0xDEADBEEF);
    const uint32_t esp0 = cpu.esp;
    // The out word is the last parameter and arguments go on the stack from right to left, so it
    // is pushed first. The routine pops its own arguments, hence the check that esp is back where
    // it was.
    push32(kOutWord);
    guest::push_args(args_before_out);
    call(va, kTestReturn);
    EXPECT_EQ(cpu.esp, esp0);
    // Restored even after a failed check, so that one unbalanced call does not shift the stack of
    // later ones.
    cpu.esp = esp0;
    const GuestVa object = load32(kOutWord);
    EXPECT_EQ(cpu.eax == 0, object != 0) << "success and an object go together";
    return object;
}

void GfxTest::rounds(int n) {
    for (int i = 0; i < n; ++i) pb_poller_round();
}

uint32_t GfxTest::shadow(uint32_t method) { return nv2a_shadow(method); }

void GfxTest::draw_reading(GuestVa resource, uint32_t marker) {
    using namespace guest::gfx;
    PbWriter w = pb_begin(2);
    w.one(0x1D90, marker);
    resource_mark_used(resource);
    pb_end(w);
}

uint32_t GfxTest::contiguous_pages() { return contig_arena().pages_in_use(); }

// The thread's function reads stop_, which is declared before thread_ and so is initialised before
// the thread can start.
PollerThread::PollerThread(Start start, uint32_t period_us)
    : thread_([this, start, period_us] {
          // Until the owner stops it: a call that never waits is over by then.
          if (start == kOnceAWaitBegan)
              while (!stop_.load() && gpu_waits_under_way() == 0) wait_pause();
          while (!stop_.load()) {
              pb_poller_round();
              std::this_thread::sleep_for(std::chrono::microseconds(period_us));
          }
      }) {}

PollerThread::~PollerThread() {
    // Both loops test the flag, so a thread still holding out for a wait to begin ends too, and
    // the join returns.
    stop_ = true;
    thread_.join();
}
