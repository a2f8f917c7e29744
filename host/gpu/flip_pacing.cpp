/*
 * Holds the one flip-pacing record, created at first use, and the steady-clock time of the last
 * frame-counter bump.
 */
#include "host/gpu/flip_pacing.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<uint64_t> g_last_bump_ms{0};
}  // namespace

FlipPacing& flip_pacing() {
    static FlipPacing pacing;
    return pacing;
}

void frame_counter_note_bump() {
    const uint64_t ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
    // A reading of 0 is stored as 1, so 0 can only mean no bump yet.
    g_last_bump_ms.store(ms ? ms : 1);
}
uint64_t frame_counter_last_bump_ms() { return g_last_bump_ms.load(); }
int frame_counter_self_moving() { return 0; }
