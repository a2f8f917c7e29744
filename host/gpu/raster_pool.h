#pragma once
// The raster worker threads: N - 1 workers and the calling thread share the shading of the
// triangle bins. The rows to shade are cut into tiles of kRasterTileRows rows that every thread
// takes from a shared counter, so a worker that is descheduled does not hold up the others;
// every row belongs to exactly one tile, and a tile shades its triangles in bin order, so the
// pixels are the same at any thread count. Between jobs the workers sleep.
#include <cstdint>

constexpr int32_t kRasterTileRows = 8;
constexpr int32_t kMaxRasterThreads = 16;

// Shades the rows [row_begin, row_end) on behalf of thread `slot` (0 = the calling thread,
// 1..N-1 the workers; a slot is used by one thread at a time).
using RasterTileFn = void (*)(void* context, int32_t row_begin, int32_t row_end, int32_t slot);

// Starts a pool of n threads (clamped to 1..16) in place of the current one.
void raster_pool_start(int32_t n);
// The pool's thread count; 0 before the first start.
int32_t raster_pool_threads();
// Runs fn over the tiles of [row_begin, row_end) on every thread of the pool and returns when
// all of them are shaded.
void raster_pool_run(int32_t row_begin, int32_t row_end, RasterTileFn fn, void* context);
// Hands the tiles of [row_begin, row_end) to the workers and returns at once, so the caller
// can prepare the next job meanwhile; the job and its context stay untouched until
// raster_pool_wait. One job is out at a time.
void raster_pool_post(int32_t row_begin, int32_t row_end, RasterTileFn fn, void* context);
// Shades what is left of the posted job beside the workers and returns when all of it is done.
void raster_pool_wait();
