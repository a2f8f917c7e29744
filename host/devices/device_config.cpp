#include "host/devices/device_config.h"

namespace {
DeviceConfig& g_config = *new DeviceConfig;  // never destroyed: threads read it to the end
}

void devices_configure(const DeviceConfig& config) { g_config = config; }
const DeviceConfig& device_config() { return g_config; }
