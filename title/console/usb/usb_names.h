#pragma once
// Every routine of the console's USB peripheral library that the title calls, by its guest
// address. Title code and tests include this header and call through gva::Name; the routines
// themselves are defined in this folder. Each routine removes its own arguments. Binding a
// synthetic address to a real one changes its line here and the routine's declaration.
//
// The pad-state query stands at the title's own address 0x22A1DB, where the host's pad-query
// hook owns the row; the library installs its query under that hook (usb_routines.cpp).
#include "host/core/translated.h"

// No piece of the title gives these an address: they sit in the library's synthetic block.
GUEST_EXTERN(UsbStartup, 0xFE101800)  // start-up (0, 0)
GUEST_EXTERN(UsbGetDeviceMask, 0xFE101804)  // connected-port mask (device type)
GUEST_EXTERN(UsbGetDeviceChanges, 0xFE101808)  // device changes (type, insertion mask, removal mask)
GUEST_EXTERN(UsbOpen, 0xFE10180C)  // open (type, port, slot, polling parameters) -> handle or 0
GUEST_EXTERN(UsbClose, 0xFE101810)  // close (handle)
GUEST_EXTERN(UsbGetCapabilities, 0xFE101814)  // capabilities (handle, record)
GUEST_EXTERN(UsbSetFeedback, 0xFE101818)  // feedback (handle, 71-byte block)
GUEST_EXTERN(UsbMuUnmount, 0xFE10181C)  // memory-unit unmount (port, slot)
GUEST_EXTERN(UsbInterrupt, 0xFE101820)  // the controllers' interrupt routine (interrupt, context)

// The game-pad device-type record in the title's data; every call taking a type receives it.
inline constexpr GuestVa kUsbPadTypeRecord = 0x229174;
