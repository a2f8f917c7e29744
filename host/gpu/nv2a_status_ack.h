#pragma once
// The interrupt-status upkeep of the NV2A register windows: the pending bits the title's
// library waits on are acknowledged as the console's GPU would.
#include <cstddef>

// Applies the interrupt acknowledge table; the hold form leaves the write-back flush bit
// alone while a paced flip holds the walk.
void nv2a_status_ack();
void nv2a_status_ack_poll(int hold);
// The number of registers the table acknowledges.
size_t nv2a_status_ack_registers();
