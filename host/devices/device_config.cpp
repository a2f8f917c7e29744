#include "host/devices/device_config.h"

#include <atomic>
#include <new>

namespace {
// Each hand-in is a record of its own, published whole and never destroyed (each keeps the one
// before): a device thread still reading an older one, its strings too, reads it undisturbed.
struct Handed {
    DeviceConfig config;
    const Handed* before;
};
std::atomic<const Handed*> g_current{new Handed{DeviceConfig{}, nullptr}};
std::atomic<uint32_t> g_generation{1};
}  // namespace

void devices_configure(const DeviceConfig& config) {
    const Handed* fresh = new (std::nothrow) Handed{config, g_current.load(std::memory_order_acquire)};
    if (!fresh) return;  // the switches in force stay
    g_current.store(fresh, std::memory_order_release);
    g_generation.fetch_add(1, std::memory_order_release);
}
const DeviceConfig& device_config() { return g_current.load(std::memory_order_acquire)->config; }
uint32_t device_config_generation() { return g_generation.load(std::memory_order_acquire); }
