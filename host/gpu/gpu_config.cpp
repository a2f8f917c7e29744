#include "host/gpu/gpu_config.h"

#include "host/gpu/gpu_env.h"

namespace {
GpuConfig& g_config = *new GpuConfig;  // never destroyed: threads read it to the end
}

namespace gpu_detail {
std::atomic<uint32_t> config_generation{1};
}  // namespace gpu_detail

void gpu_configure(const GpuConfig& config) {
    g_config = config;
    gpu_detail::config_generation.fetch_add(1, std::memory_order_release);
    gpu_detail::switches_outdated();
}
const GpuConfig& gpu_config() { return g_config; }
