#pragma once
// The raster worker threads: N - 1 workers and the calling thread share the shading of the
// triangle bins. A bin is a job; the surface's rows are cut into tiles of kRasterTileRows
// rows, and every tile goes through the jobs in the order they were posted, one thread at a
// time, so the pixels are the same at any thread count. Tiles do not wait for each other: a
// tile can shade the next bin while others still shade the last one, and the caller posts
// bins without waiting for the ones before. Each thread starts on tiles of its own part of the
// surface, so the rows it shades stay in its cache from bin to bin, and takes any other tile
// with work when its own have none, so a descheduled worker holds up nobody. Idle workers
// sleep.
#include <cstdint>

constexpr int32_t kRasterTileRows = 16;
constexpr int32_t kRasterMaxRows = 1024;
constexpr int32_t kRasterTiles = kRasterMaxRows / kRasterTileRows;
constexpr int32_t kMaxRasterThreads = 16;
// Jobs out at once; posting one more waits for the oldest.
constexpr uint32_t kRasterJobs = 4;

// Shades the rows [row_begin, row_end) on behalf of thread `slot` (0 = the calling thread,
// 1..N-1 the workers; a slot is used by one thread at a time).
using RasterTileFn = void (*)(void* context, int32_t row_begin, int32_t row_end, int32_t slot);

// Starts a pool of n threads (clamped to 1..16) in place of the current one; where the system
// refuses a worker, the pool has the threads started before it (logged).
void raster_pool_start(int32_t n);
// The pool's thread count; 0 before the first start.
int32_t raster_pool_threads();
// Hands fn over the rows [row_begin, row_end) (within 0..kRasterMaxRows) to the workers and
// returns the job's ticket at once; the job's context stays untouched until it is done.
uint64_t raster_pool_post(int32_t row_begin, int32_t row_end, RasterTileFn fn, void* context);
// Shades beside the workers until the job `ticket` and every job before it are done.
void raster_pool_wait(uint64_t ticket);
