#include "host/gpu/raster_pool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "host/platform/fault.h"
#include "host/platform/futex.h"

namespace {
class Pool {
public:
    explicit Pool(int32_t n) : n_(n) {
        for (int32_t slot = 1; slot < n; ++slot) threads_.emplace_back([this, slot] { worker(slot); });
    }
    ~Pool() {
        stop_.store(true, std::memory_order_release);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        futex_wake_all(generation_);
        for (std::thread& t : threads_) t.join();
    }
    int32_t threads() const { return n_; }

    void run(int32_t row_begin, int32_t row_end, RasterTileFn fn, void* context) {
        if (row_begin >= row_end) return;
        const uint32_t tiles = uint32_t((row_end - row_begin + kRasterTileRows - 1) / kRasterTileRows);
        // The job is published before the counter that deals it; it stays unchanged until
        // every tile is done, and a thread reads it only after taking a tile.
        row_begin_ = row_begin;
        row_end_ = row_end;
        fn_ = fn;
        context_ = context;
        tiles_.store(tiles, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        const uint32_t g = generation_.load(std::memory_order_relaxed) + 1;
        next_.store(uint64_t{g} << 32, std::memory_order_release);
        generation_.store(g, std::memory_order_release);
        if (n_ > 1) futex_wake_all(generation_);
        work(g, 0);
        for (uint32_t d = done_.load(std::memory_order_acquire); d != tiles; d = done_.load(std::memory_order_acquire))
            futex_wait(done_, d);
    }

private:
    // Takes the next tile of generation g; false when it has none left (or has moved on).
    bool take(uint32_t g, uint32_t* tile) {
        uint64_t v = next_.load(std::memory_order_acquire);
        for (;;) {
            if (uint32_t(v >> 32) != g || uint32_t(v) >= tiles_.load(std::memory_order_relaxed)) return false;
            if (next_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel)) {
                *tile = uint32_t(v);
                return true;
            }
        }
    }

    void work(uint32_t g, int32_t slot) {
        uint32_t tile;
        while (take(g, &tile)) {
            const int32_t begin = row_begin_ + int32_t(tile) * kRasterTileRows;
            fn_(context_, begin, std::min(begin + kRasterTileRows, row_end_), slot);
            if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == tiles_.load(std::memory_order_relaxed))
                futex_wake_all(done_);
        }
    }

    void worker(int32_t slot) {
        fault_thread_init();  // surfaces in guest memory are written here
        uint32_t seen = 0;
        for (;;) {
            uint32_t g;
            while ((g = generation_.load(std::memory_order_acquire)) == seen) futex_wait(generation_, seen);
            seen = g;
            if (stop_.load(std::memory_order_acquire)) return;
            work(g, slot);
        }
    }

    const int32_t n_;
    std::vector<std::thread> threads_;
    int32_t row_begin_ = 0, row_end_ = 0;
    RasterTileFn fn_ = nullptr;
    void* context_ = nullptr;
    std::atomic<uint32_t> tiles_{0};
    alignas(64) std::atomic<uint64_t> next_{0};  // generation << 32 | next tile
    alignas(64) std::atomic<uint32_t> generation_{0};
    alignas(64) std::atomic<uint32_t> done_{0};
    std::atomic<bool> stop_{false};
};

// Never destroyed at exit: the workers sleep until the process ends.
Pool* g_pool = nullptr;
}  // namespace

void raster_pool_start(int32_t n) {
    delete g_pool;
    g_pool = new Pool(std::clamp(n, int32_t{1}, kMaxRasterThreads));
}

int32_t raster_pool_threads() { return g_pool ? g_pool->threads() : 0; }

void raster_pool_run(int32_t row_begin, int32_t row_end, RasterTileFn fn, void* context) {
    if (!g_pool) raster_pool_start(1);
    g_pool->run(row_begin, row_end, fn, context);
}
