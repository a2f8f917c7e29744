#pragma once
// The AC97 bus-master write trap. The title resets an AC97 DMA channel by setting bit 1 of the
// channel's control byte and spins until the hardware clears it. With the bus-master page
// write-protected, every write to it single-steps, and after each write the reset bits of all
// eight channels are cleared, so a reset completes at once.
#include <cstdint>


// Arms the trap on the 4 KB bus-master page (host pointer into the guest window) once per
// process and prints the outcome; later calls do nothing. The memory layout calls it through
// memory_layout_hooks.ac97_trap_arm.
void ac97_trap_arm(uint8_t* bus_master_page);
bool ac97_trap_armed();

// Clears the self-clearing reset bit (0x02) of the eight channel control bytes (page offsets
// 0x10B, 0x11B, ..., 0x17B).
void ac97_channel_resets_complete(uint8_t* bus_master_page);
