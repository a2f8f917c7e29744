#pragma once
// The fence mirror registry: guest words where the title's library keeps the last fence it
// issued and the one the GPU completed.
#include <cstdint>

#include "host/core/guest_types.h"

// Guest word check of the poller: 4 bytes at va above the host thread's fs base (0x4000) in
// guest RAM or the contiguous window.
bool guest_ptr_ok(GuestVa va);

// Fence mirror: {device pointer VA, issued-fence offset, completion-pointer offset}.
int fence_mirror_register(GuestVa device_ptr_va, uint32_t issued_off, uint32_t completion_off);
GuestVa fence_word_address();
// Copies every registered issued fence into its completion word.
void fence_mirror_step();
// Forgets every registration (tests).
void fence_registry_reset();
