#pragma once
// The routines of title/input by their guest addresses, named once for the files that call them.
#include "host/core/translated.h"

GUEST_EXTERN(ClearInputFlags, 0x01C413)
GUEST_EXTERN(PadGetButtonMask, 0x019513)
GUEST_EXTERN(PadGetStateMask, 0x01958D)
GUEST_EXTERN(PadGetType, 0x01A470)
GUEST_EXTERN(PadInit, 0x01A120)
GUEST_EXTERN(PadIsMotorAvailable, 0x01B2E5)
GUEST_EXTERN(PadSetRumble, 0x01B469)
GUEST_EXTERN(PadStopAllRumble, 0x01B3AC)
GUEST_EXTERN(PadUpdate, 0x01B5C6)
GUEST_EXTERN(SetInputFlags, 0x01C401)
