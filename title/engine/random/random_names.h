#pragma once
// The routines of title/engine/random by their guest addresses, named once for the files that call them.
#include "host/core/translated.h"

GUEST_EXTERN(EngRandomNext, 0x1A1FD2)
GUEST_EXTERN(EngRandomSeed, 0x1A1F60)
