#include "host/kernel/kernel_config.h"

namespace {
KernelConfig& g_config = *new KernelConfig;  // never destroyed: threads read it to the end
}

void kernel_configure(const KernelConfig& config) { g_config = config; }
const KernelConfig& kernel_config() { return g_config; }
