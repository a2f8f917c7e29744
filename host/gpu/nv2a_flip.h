#pragma once
// The flip sequence (FLIP_STALL), flip markers and flip pacing: holding the push-buffer walk
// after a flip until the vblank the title asked for.
#include <cstdint>

#include "host/gpu/flip_pacing.h"

void nv2a_flip_stall();
void nv2a_flip_marker(uint32_t param);
int flip_hold_poll();
// The vblank count the flip that holds waits for, 0 while none holds. The pacing record is the
// push-buffer thread's; this copy may be read from any thread.
uint32_t flip_hold_due();

void flip_pacing_step(uint32_t vblank, bool permitted, uint64_t now);

void nv2a_flip_reset();  // registration and pacing record only
