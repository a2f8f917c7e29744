#pragma once
// The routines of title/engine/core/modules by their guest addresses, named once for the files that call them.
#include "host/core/translated.h"

GUEST_EXTERN(EngRand31Next, 0x1A2346)          // () -> random word
