#include "host/core/core_config.h"

namespace {
CoreConfig& g_config = *new CoreConfig;  // never destroyed: threads read it to the end
}

void core_configure(const CoreConfig& config) { g_config = config; }
const CoreConfig& core_config() { return g_config; }
