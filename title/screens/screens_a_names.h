#pragma once
// The front-end screens dispatched by screen number, by their guest addresses, named once for the
// files that call them.
#include "host/core/translated.h"

// The item lookup by key: (key, key table or 0 for the current screen's) -> item index or -1.
GUEST_EXTERN(FindScreenItem, 0x0F215B)
// Whether save profile k is in use: (k) -> 1 or 0.
GUEST_EXTERN(IsProfileInUse, 0x0FEE90)
// (): the screen framework's two pending words cleared; -> 1.
GUEST_EXTERN(ScreenClearPending, 0x0F296F)
// (): while save profile 0 is in use, the save-settings dialog (screen variant 5) requested.
GUEST_EXTERN(StartSaveSettingsDialog, 0x0FF7D4)
