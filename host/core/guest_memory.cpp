/*
 * Holds the one definition of the pointer that guest accesses add to.
 */
#include "host/core/guest_memory.h"

uint8_t* guest_memory_base = nullptr;
