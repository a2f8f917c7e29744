#pragma once
// The routines of title/text by their guest addresses, named once for the files that call them.
#include "host/core/translated.h"

GUEST_EXTERN(InitText, 0x0E3681)
GUEST_EXTERN(LayoutText, 0x0E3E89)
GUEST_EXTERN(ResetTimedSlots, 0x0E447A)
GUEST_EXTERN(SetRenderState14To17, 0x0E34D0)
GUEST_EXTERN(UpdateTimedSlots, 0x0E44F4)
