// The push-buffer walker and the method executor on arbitrary command words: the words are
// walked as one segment of a small guest window (jumps, calls, returns, every method handed
// to the executor, draws through the software rasteriser), from the power-on state each time.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_render.h"
#include "host/gpu/nv2a_state.h"
#include "host/gpu/pb_poller.h"
#include "host/gpu/pb_walker.h"
#include "tests/support/guest_window.h"
#include "tests/support/switches.h"

namespace {

constexpr uint32_t kSegment = 0x80100000;  // contiguous-window address of the words
constexpr size_t kMaxBytes = 64 * 1024;

uint64_t fixed_clock() { return 1'000'000'000; }

void once() {
    static bool done = false;
    if (done) return;
    done = true;
    switch_set("ZUZAZE_PB_EXEC", "1");
    switch_set("ZUZAZE_PB_WALK", "dma");
    switch_set("ZUZAZE_RASTER_THREADS", "1");
    test_guest_window();
    gpu_set_clock(&fixed_clock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    once();
    if (size > kMaxBytes) size = kMaxBytes;
    // Every input starts from zeroed guest memory, so a crash replays from its input alone.
    madvise(guest_memory_base, (size_t{1} << 32), MADV_DONTNEED);
    nv2a_state_reset();
    pb_walker_reset();
    pb_poller_reset();
    nv2a_render_reset();
    if (size) std::memcpy(guest_memory_base + kSegment, data, size);
    pb_walk_segment(kSegment, kSegment + static_cast<uint32_t>(size & ~size_t{3}));
    return 0;
}
