#pragma once
// The front-end screens dispatched by screen number, by their guest addresses, named once for the
// files that call them.
#include "host/core/translated.h"

// The item lookup by key: (key, key table or 0 for the current screen's) -> item index or -1.
GUEST_EXTERN(FindScreenItem, 0x0F215B)
// Whether save profile k is in use: (k) -> 1 or 0.
GUEST_EXTERN(IsProfileInUse, 0x0FEE90)
