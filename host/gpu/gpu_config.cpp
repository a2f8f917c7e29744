#include "host/gpu/gpu_config.h"

namespace {
GpuConfig& g_config = *new GpuConfig;  // never destroyed: threads read it to the end
}

void gpu_configure(const GpuConfig& config) { g_config = config; }
const GpuConfig& gpu_config() { return g_config; }
