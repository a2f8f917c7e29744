#pragma once
// The routines of title/engine/core/memory by their guest addresses, named once for the files that call them.
#include "host/core/translated.h"

GUEST_EXTERN(EngFreeListCreate, 0x1B978C)         // (entry size, per block, alignment) -> freelist or 0
GUEST_EXTERN(EngFreeListDestroy, 0x1B970A)        // (freelist) -> 1
GUEST_EXTERN(EngFreeListForAll, 0x1B9E63)         // (freelist, callback, data)
GUEST_EXTERN(EngRegistryCallExtCallbackB, 0x1BAED4)  // (registry, id, object, argument)
GUEST_EXTERN(EngRegistryConstruct, 0x1BA339)      // (registry, object) -> registry or 0
GUEST_EXTERN(EngRegistryCopy, 0x1BA409)           // (registry, destination, source) -> registry
GUEST_EXTERN(EngRegistryDestruct, 0x1BA3B4)       // (registry, object)
