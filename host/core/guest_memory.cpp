#include "host/core/guest_memory.h"
#include "host/core/translated_memory.h"

uint8_t* guest_memory_base = nullptr;

namespace guest {
char guest_memory_token;
}  // namespace guest
