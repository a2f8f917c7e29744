#pragma once
// The I/O manager and object manager exports the title's system library touches: drive-letter
// symbolic links (they feed path translation), device objects and IRPs as zeroed guest heap
// blocks, and fixed answers for the driver-stack requests the host never has.
#include <cstdint>

#include "host/kernel/handles.h"

NTSTATUS io_create_symbolic_link(GuestVa symbolic_link_name, GuestVa device_name);
NTSTATUS io_delete_symbolic_link(GuestVa symbolic_link_name);
NTSTATUS nt_query_symbolic_link_object(uint32_t link_handle, GuestVa link_target, GuestVa returned_length);
NTSTATUS nt_open_symbolic_link_object(GuestVa link_handle, GuestVa object_attributes);
NTSTATUS nt_create_directory_object(GuestVa directory_handle, GuestVa object_attributes);
GuestVa io_allocate_irp(uint32_t stack_size, uint32_t charge_quota);
NTSTATUS io_create_device(GuestVa driver_object, uint32_t extension_size, GuestVa device_name, uint32_t device_type,
                          uint32_t exclusive, GuestVa device_object);
NTSTATUS ob_reference_object_by_name(GuestVa object_name, uint32_t attributes, GuestVa object_type,
                                     GuestVa parse_context, GuestVa object);
