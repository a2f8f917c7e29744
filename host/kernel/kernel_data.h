#pragma once
// The kernel data area: the objects behind the console's data exports (tick count, kernel
// version, object types, key buffers, disk identity strings), laid out once at boot at the
// toolkit region + 0x40000. Import table entries of data exports hold the addresses of these
// objects.
#include <cstdint>

#include "host/core/guest_types.h"

inline constexpr GuestVa kDefaultToolkitBase = 0x700000;
inline constexpr uint32_t kKernelDataOffset = 0x40000;

// Offsets inside the area of the objects that routines and other modules address.
inline constexpr uint32_t kKernelDataTickCount = 0x020;
inline constexpr uint32_t kKernelDataLaunchDataPage = 0x030;
inline constexpr uint32_t kKernelDataBugCheck = 0x500;
inline constexpr uint32_t kKernelDataInterruptTime = 0x520;
inline constexpr uint32_t kKernelDataSystemTime = 0x530;

// The toolkit region, handed over by the memory layout (default 0x700000).
void kernel_data_set_toolkit_base(GuestVa toolkit_base);
GuestVa kernel_data_base();

// Fills the area; called by the import table rewrite before it points data imports here.
void kernel_data_exports_init();

// The guest address of a data export's object, or 0 when the ordinal is not a data export.
GuestVa kernel_data_export_address(uint32_t ordinal);
