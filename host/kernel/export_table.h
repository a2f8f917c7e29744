#pragma once
// The console kernel's exports by ordinal (1..378): published name, stdcall argument bytes,
// data exports and the bridges that serve them.
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/kernel/kernel_bridge.h"

inline constexpr uint32_t kKernelOrdinalLimit = 378;  // highest ordinal

// The published name, or null (ordinal 0, 367-373, above 378).
const char* kernel_export_name(uint32_t ordinal);

// Bytes of stdcall arguments the export takes: -1 for ordinal 0, above 378, for the data
// exports and for ordinals without an entry; else 0..40.
int32_t stdcall_args_for_ordinal(uint32_t ordinal);

// Offset of a data export's object in the kernel data area, or -1 when the ordinal is not one.
int32_t kernel_data_export_offset(uint32_t ordinal);

// The bridge registered for an ordinal, or null (data exports, ordinals not served yet).
GuestFn bridge_for_ordinal(uint32_t ordinal);

// Census: the export name when the replacement is meant to serve the ordinal, else null
// (logged as "Unresolved kernel ordinal %u").
const char* kernel_export_for_ordinal(uint32_t ordinal);

// Every bridge row of every area, in area order, for checks and tests.
struct KernelBridgeList {
    const KernelBridgeRow* rows[kKernelOrdinalLimit * 2];
    uint32_t count;
};
const KernelBridgeList& kernel_bridge_rows();

// Faults in the registered rows: an ordinal outside 1..378, a data export with a bridge, two
// rows for one ordinal, or argument bytes that differ from the ordinal's entry (that would
// unbalance the guest stack). Each is printed; the result is the number found.
uint32_t kernel_bridge_table_check();

// The areas of exports. Each lives in its own file; adding an area is one line in the list
// in export_table.cpp.
std::span<const KernelBridgeRow> kernel_exports_debug();
std::span<const KernelBridgeRow> kernel_exports_hal();
std::span<const KernelBridgeRow> kernel_exports_xbox();
std::span<const KernelBridgeRow> kernel_exports_crypto();
std::span<const KernelBridgeRow> kernel_exports_objects();
std::span<const KernelBridgeRow> kernel_exports_rtl();
std::span<const KernelBridgeRow> kernel_exports_memory();
std::span<const KernelBridgeRow> kernel_exports_threads();
std::span<const KernelBridgeRow> kernel_exports_files();
