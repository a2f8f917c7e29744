#pragma once
// The flip-pacing record and the frame-counter upkeep: written by the flip sequence, read and
// reset by the executor's report.
#include <cstdint>

struct FlipPacing {
    bool marker_seen = false;
    uint32_t marker_interval = 0, marker_immediate = 0;
    bool primed = false;
    uint32_t base = 0;
    bool hold_active = false;
    uint32_t target = 0, hold_start_vblank = 0;
    uint64_t hold_start_ns = 0;
    uint32_t holds = 0, hold_timeouts = 0, clock_stops = 0, flips_without_marker = 0;
    uint32_t iv[4] = {};
    uint64_t held_ns = 0;
    // Clock sampling shared by the flip and the hold poll.
    uint32_t last_vblank = 0;
    uint64_t last_vblank_change_ns = 0;
};
FlipPacing& flip_pacing();
// Frame-counter upkeep of the flip (no frame counter is registered in this system).
void frame_counter_note_bump();
uint64_t frame_counter_last_bump_ms();
int frame_counter_self_moving();
