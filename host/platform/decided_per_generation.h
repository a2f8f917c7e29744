#pragma once
// State a part decides from its switches once, and decides again when they are handed in anew:
// the hand-ins are counted (a generation), and decide() runs on the first ask after the count
// has moved, once however many threads ask together.
#include <atomic>
#include <cstdint>
#include <mutex>

struct DecidedPerGeneration {
    std::mutex lock;
    std::atomic<uint32_t> seen{0};  // the generation decided for; 0 before the first
};

// `g` is the generation in force (never 0: a part whose count starts at 0 passes it plus one).
template <class Decide>
void decide_per_generation(DecidedPerGeneration& d, uint32_t g, Decide&& decide) {
    if (d.seen.load(std::memory_order_acquire) == g) return;
    std::lock_guard<std::mutex> held(d.lock);
    if (d.seen.load(std::memory_order_relaxed) == g) return;
    decide();
    d.seen.store(g, std::memory_order_release);
}
