#include "host/gpu/raster_pool.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "host/platform/futex.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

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

struct alignas(64) Tile {
    std::atomic<uint64_t> passed{0};  // jobs this tile has gone through
    std::atomic<uint32_t> taken{0};   // a thread is taking it through jobs
};

struct Job {
    int32_t row_begin = 0, row_end = 0;
    RasterTileFn fn = nullptr;
    void* context = nullptr;
    alignas(64) std::atomic<uint32_t> left{0};  // tiles still to go through it
};

class Pool {
public:
    // Starts the n - 1 workers; where the system refuses one, the pool draws with the threads
    // it has (the calling thread alone is enough).
    explicit Pool(int32_t n) : n_(n) {
        int32_t slot = 1;
        for (; slot < n; ++slot) {
            starts_[slot] = {this, slot};
            int error = 0;
            threads_[slot] = host_thread_start_joinable(kWorkerStack, worker_entry, &starts_[slot], "raster", &error);
            if (!threads_[slot]) {
                LOG_ERROR(gpu, "raster: worker thread %d of %d could not be started (%s): drawing with %d thread%s",
                          slot, n - 1, platform::thread_error_cause(error).c_str(), slot, slot == 1 ? "" : "s");
                break;
            }
        }
        n_.store(slot, std::memory_order_relaxed);  // the workers that run see it at their next job
    }
    ~Pool() {
        const uint64_t posted = posted_.load(std::memory_order_relaxed);
        if (posted) wait(posted - 1);
        stop_.store(true, std::memory_order_seq_cst);
        signal_.fetch_add(1, std::memory_order_seq_cst);
        futex_wake_all(signal_);
        for (int32_t slot = 1; slot < threads(); ++slot) host_thread_join(threads_[slot]);
    }
    int32_t threads() const { return n_.load(std::memory_order_relaxed); }

    uint64_t post(int32_t row_begin, int32_t row_end, RasterTileFn fn, void* context) {
        const uint64_t t = posted_.load(std::memory_order_relaxed);
        if (t >= kRasterJobs) wait(t - kRasterJobs);  // its slot is reused
        Job& j = jobs_[t % kRasterJobs];
        j.row_begin = std::clamp(row_begin, 0, kRasterMaxRows);
        j.row_end = std::clamp(row_end, j.row_begin, kRasterMaxRows);
        j.fn = fn;
        j.context = context;
        j.left.store(uint32_t(kRasterTiles), std::memory_order_relaxed);
        // Where the threads' own parts of the surface lie: this job's tiles, shared out.
        home_first_.store(j.row_begin / kRasterTileRows, std::memory_order_relaxed);
        home_tiles_.store((j.row_end - j.row_begin + kRasterTileRows - 1) / kRasterTileRows, std::memory_order_relaxed);
        posted_.store(t + 1, std::memory_order_seq_cst);  // publishes the job
        signal_.fetch_add(1, std::memory_order_seq_cst);
        // Ordered after the signal against a sleeper counting itself in before its last look
        // at the signal: one of the two always sees the other.
        if (sleepers_.load(std::memory_order_seq_cst) > 0) futex_wake(signal_, kWakeFanOut);
        return t;
    }

    void wait(uint64_t ticket) {
        if (ticket < completed_) return;
        const Job& j = jobs_[ticket % kRasterJobs];
        auto done = [&] { return j.left.load(std::memory_order_seq_cst) == 0; };
        while (!done()) {
            if (run_any(0, ticket + 1)) continue;
            // Every tile that still owes the job is being taken through it by a worker.
            if (spin_until(done, kCallerSpin)) break;
            caller_waiting_.store(true, std::memory_order_seq_cst);
            const uint32_t w = job_done_.load(std::memory_order_seq_cst);
            if (!done()) futex_wait(job_done_, w);
            caller_waiting_.store(false, std::memory_order_relaxed);
        }
        completed_ = ticket + 1;
    }

private:
    // Takes tile k through the posted jobs before `until` if no other thread has it; whether
    // it shaded anything.
    bool run_tile(int32_t k, uint64_t until, int32_t slot) {
        Tile& tile = tiles_[k];
        auto end = [&] { return std::min(posted_.load(std::memory_order_acquire), until); };
        if (tile.passed.load(std::memory_order_acquire) >= end()) return false;
        if (tile.taken.exchange(1, std::memory_order_acquire)) return false;
        bool ran = false;
        for (uint64_t q = tile.passed.load(std::memory_order_relaxed); q < end(); ++q) {
            Job& j = jobs_[q % kRasterJobs];
            const int32_t lo = std::max(j.row_begin, k * kRasterTileRows);
            const int32_t hi = std::min(j.row_end, (k + 1) * kRasterTileRows);
            if (lo < hi) j.fn(j.context, lo, hi, slot);
            tile.passed.store(q + 1, std::memory_order_release);
            if (j.left.fetch_sub(1, std::memory_order_seq_cst) == 1 && caller_waiting_.load(std::memory_order_seq_cst)) {
                job_done_.fetch_add(1, std::memory_order_seq_cst);
                futex_wake_all(job_done_);
            }
            ran = true;
        }
        tile.taken.store(0, std::memory_order_release);
        return ran;
    }

    // One round over every tile, from the thread's own part of the surface on, taking each
    // through the jobs before `until`; whether it shaded anything.
    bool run_any(int32_t slot, uint64_t until) {
        const int32_t first = home_first_.load(std::memory_order_relaxed);
        const int32_t count = home_tiles_.load(std::memory_order_relaxed);
        int32_t k = (first + (slot == 0 ? 0 : (slot - 1) * count / std::max(threads() - 1, 1))) % kRasterTiles;
        bool ran = false;
        for (int32_t i = 0; i < kRasterTiles; ++i, k = k + 1 == kRasterTiles ? 0 : k + 1) ran |= run_tile(k, until, slot);
        return ran;
    }

    struct WorkerStart {
        Pool* pool;
        int32_t slot;
    };
    // The thread's entry gives it a signal stack of its own: surfaces in guest memory are
    // written here.
    static void worker_entry(void* p) {
        const WorkerStart& w = *static_cast<WorkerStart*>(p);
        w.pool->worker(w.slot);
    }

    void worker(int32_t slot) {
        for (;;) {
            const uint32_t seen = signal_.load(std::memory_order_seq_cst);
            if (stop_.load(std::memory_order_acquire)) return;
            if (run_any(slot, UINT64_MAX)) continue;
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            if (signal_.load(std::memory_order_seq_cst) == seen) futex_wait(signal_, seen);
            sleepers_.fetch_sub(1, std::memory_order_seq_cst);
            // Woken for a new job: the wake is passed on (once per job and thread, so it ends).
            if (signal_.load(std::memory_order_seq_cst) != seen && sleepers_.load(std::memory_order_seq_cst) > 0)
                futex_wake(signal_, kWakeFanOut);
        }
    }

    static constexpr size_t kWorkerStack = size_t{8} << 20;
    std::atomic<int32_t> n_;
    HostThreadHandle threads_[kMaxRasterThreads] = {};
    WorkerStart starts_[kMaxRasterThreads] = {};
    uint64_t completed_ = 0;  // jobs known done (the caller's alone)
    Job jobs_[kRasterJobs];
    Tile tiles_[kRasterTiles];
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> home_first_{0}, home_tiles_{0};
    alignas(64) std::atomic<uint64_t> posted_{0};
    alignas(64) std::atomic<uint32_t> signal_{0};  // moves on at every job and at the stop
    std::atomic<uint32_t> sleepers_{0};
    alignas(64) std::atomic<uint32_t> job_done_{0};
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

uint64_t raster_pool_post(int32_t row_begin, int32_t row_end, RasterTileFn fn, void* context) {
    return pool().post(row_begin, row_end, fn, context);
}

void raster_pool_wait(uint64_t ticket) {
    if (g_pool) g_pool->wait(ticket);
}
