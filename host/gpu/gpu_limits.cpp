/*
 * Remembers in one bit per kind which notices were given, and holds the work count.
 */
#include "host/gpu/gpu_limits.h"

#include <atomic>

namespace gpu_detail {
uint64_t work_units = 0;
}

namespace {
std::atomic<uint32_t> g_noticed{0};
static_assert(static_cast<uint32_t>(GpuNotice::kCount) <= 32);
}  // namespace

bool gpu_notice_first(GpuNotice kind) {
    const uint32_t bit = 1u << static_cast<uint32_t>(kind);
    if (g_noticed.load(std::memory_order_relaxed) & bit) return false;
    // fetch_or returns the previous bits, so only one of several racing threads gets true.
    return !(g_noticed.fetch_or(bit, std::memory_order_relaxed) & bit);
}

void gpu_limits_reset() {
    g_noticed.store(0);
    gpu_detail::work_units = 0;
}
