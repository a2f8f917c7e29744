/*
 * Keeps one atomic byte per key so that writer and reader need no lock. A snapshot copies byte by
 * byte, so it can mix changes arriving meanwhile.
 */
#include "host/devices/key_state.h"

#include <atomic>

namespace {
std::atomic<uint8_t> g_keys[256];
}

void key_state_set(uint32_t vk, int down) {
    if (vk < 256) g_keys[vk].store(down ? 1 : 0, std::memory_order_relaxed);
}

void key_state_clear() {
    for (auto& k : g_keys) k.store(0, std::memory_order_relaxed);
}

int key_state_get(uint32_t vk) { return vk < 256 && g_keys[vk].load(std::memory_order_relaxed) ? 1 : 0; }

void key_state_snapshot(uint8_t out[256]) {
    for (int i = 0; i < 256; ++i) out[i] = g_keys[i].load(std::memory_order_relaxed);
}
