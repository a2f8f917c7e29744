#pragma once
// Facts of the system library shared by its routines and the C run-time's start-up.
#include <cstdint>

#include "host/core/guest_types.h"

// The title's word that holds the process heap handle, and the handle the start-up puts there.
inline constexpr GuestVa kProcessHeapWordVa = 0x3F723C;
inline constexpr uint32_t kProcessHeapHandle = 0x00480001;

// The calling thread's last error, as the library's routines leave it (per thread).
void sys_set_last_error(uint32_t code);
