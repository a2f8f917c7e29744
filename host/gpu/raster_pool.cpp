#include "host/gpu/raster_pool.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "host/platform/fault.h"
#include "host/platform/futex.h"

namespace {
using Clock = std::chrono::steady_clock;

// How long the caller waits awake for the last tiles of a job before it sleeps: about what
// being woken costs on a busy machine.
constexpr auto kCallerSpin = std::chrono::microseconds(30);
// Each thread woken for a job wakes this many more, so the wakes run side by side and the
// caller pays for two instead of all of them.
constexpr uint32_t kWakeFanOut = 2;

// Polls done() with pauses until it answers true or `limit` has passed; answers done().
template <typename Done>
bool spin_until(Done&& done, Clock::duration limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (uint32_t i = 1;; ++i) {
        if (done()) return true;
        _mm_pause();
        if (i % 32 == 0 && Clock::now() >= end) return done();
    }
}

class Pool {
public:
    explicit Pool(int32_t n) : n_(n) {
        for (int32_t slot = 1; slot < n; ++slot) threads_.emplace_back([this, slot] { worker(slot); });
    }
    ~Pool() {
        wait();
        stop_.store(true, std::memory_order_seq_cst);
        generation_.fetch_add(1, std::memory_order_seq_cst);
        futex_wake_all(generation_);
        for (std::thread& t : threads_) t.join();
    }
    int32_t threads() const { return n_; }

    void post(int32_t row_begin, int32_t row_end, RasterTileFn fn, void* context) {
        wait();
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
        generation_.store(g, std::memory_order_seq_cst);
        posted_ = true;
        // Ordered after the generation against a sleeper counting itself in before its last
        // look at the generation: one of the two always sees the other.
        if (sleepers_.load(std::memory_order_seq_cst) > 0) futex_wake(generation_, kWakeFanOut);
    }

    void wait() {
        if (!posted_) return;
        posted_ = false;
        const uint32_t g = generation_.load(std::memory_order_relaxed);
        work(g, 0);
        // The tiles left are being shaded; they end within a tile's time.
        const uint32_t tiles = tiles_.load(std::memory_order_relaxed);
        auto finished = [&] { return done_.load(std::memory_order_acquire) == tiles; };
        if (spin_until(finished, kCallerSpin)) return;
        caller_waiting_.store(true, std::memory_order_seq_cst);
        for (uint32_t d = done_.load(std::memory_order_seq_cst); d != tiles; d = done_.load(std::memory_order_seq_cst))
            futex_wait(done_, d);
        caller_waiting_.store(false, std::memory_order_relaxed);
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
            if (done_.fetch_add(1, std::memory_order_seq_cst) + 1 == tiles_.load(std::memory_order_relaxed) &&
                caller_waiting_.load(std::memory_order_seq_cst))
                futex_wake_all(done_);
        }
    }

    // Sleeps until the generation moves on from `seen`.
    uint32_t next_generation(uint32_t seen) {
        uint32_t g = generation_.load(std::memory_order_acquire);
        while (g == seen) {
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            if (generation_.load(std::memory_order_seq_cst) == seen) futex_wait(generation_, seen);
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
            g = generation_.load(std::memory_order_acquire);
        }
        return g;
    }

    void worker(int32_t slot) {
        fault_thread_init();  // surfaces in guest memory are written here
        uint32_t seen = 0;
        for (;;) {
            const uint32_t g = next_generation(seen);
            seen = g;
            if (stop_.load(std::memory_order_acquire)) return;
            if (sleepers_.load(std::memory_order_seq_cst) > 0) futex_wake(generation_, kWakeFanOut);
            work(g, slot);
        }
    }

    const int32_t n_;
    std::vector<std::thread> threads_;
    bool posted_ = false;  // the caller's alone
    int32_t row_begin_ = 0, row_end_ = 0;
    RasterTileFn fn_ = nullptr;
    void* context_ = nullptr;
    std::atomic<uint32_t> tiles_{0};
    std::atomic<bool> stop_{false};
    alignas(64) std::atomic<uint64_t> next_{0};  // generation << 32 | next tile
    alignas(64) std::atomic<uint32_t> generation_{0};
    std::atomic<uint32_t> sleepers_{0};
    alignas(64) std::atomic<uint32_t> done_{0};
    std::atomic<bool> caller_waiting_{false};
};

// Never destroyed at exit: the workers sleep until the process ends.
Pool* g_pool = nullptr;

Pool& pool() {
    if (!g_pool) raster_pool_start(1);
    return *g_pool;
}
}  // namespace

void raster_pool_start(int32_t n) {
    delete g_pool;
    g_pool = new Pool(std::clamp(n, int32_t{1}, kMaxRasterThreads));
}

int32_t raster_pool_threads() { return g_pool ? g_pool->threads() : 0; }

void raster_pool_run(int32_t row_begin, int32_t row_end, RasterTileFn fn, void* context) {
    pool().post(row_begin, row_end, fn, context);
    pool().wait();
}

void raster_pool_post(int32_t row_begin, int32_t row_end, RasterTileFn fn, void* context) {
    pool().post(row_begin, row_end, fn, context);
}

void raster_pool_wait() {
    if (g_pool) g_pool->wait();
}
