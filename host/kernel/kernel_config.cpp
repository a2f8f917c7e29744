/*
 * Holds the one process-wide set of kernel switches and a counter that moves when it is replaced.
 */
#include "host/kernel/kernel_config.h"

#include <atomic>

namespace {
KernelConfig& g_config = *new KernelConfig;  // never destroyed: threads read it to the end
}

std::atomic<uint32_t> g_generation{0};

void kernel_configure(const KernelConfig& config) {
    g_config = config;
    // Raised after the copy, so a reader that sees the new number also sees the new switches.
    g_generation.fetch_add(1, std::memory_order_release);
}
uint32_t kernel_config_generation() { return g_generation.load(std::memory_order_acquire); }
const KernelConfig& kernel_config() { return g_config; }
