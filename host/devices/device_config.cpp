#include "host/devices/device_config.h"

#include <atomic>

namespace {
DeviceConfig& g_config = *new DeviceConfig;  // never destroyed: threads read it to the end
std::atomic<uint32_t> g_generation{1};
}  // namespace

void devices_configure(const DeviceConfig& config) {
    g_config = config;
    g_generation.fetch_add(1, std::memory_order_release);
}
uint32_t device_config_generation() { return g_generation.load(std::memory_order_acquire); }
const DeviceConfig& device_config() { return g_config; }
