// The raster workers' scheduling: jobs posted back to back, tiles that run ahead of each other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "host/gpu/raster_pool.h"
#include "tests/support/wait_until.h"

namespace {
// Every row notes the jobs that shaded it, in the order they did.
struct RowLog {
    std::vector<int> rows[kRasterMaxRows];
    int job = 0;
};
struct JobContext {
    RowLog* log;
    int id;
};

void note_rows(void* context, int32_t row_begin, int32_t row_end, int32_t) {
    const JobContext& j = *static_cast<const JobContext*>(context);
    for (int32_t y = row_begin; y < row_end; ++y) j.log->rows[y].push_back(j.id);
}

// More jobs than may be out at once, over ragged and overlapping row ranges, posted without
// waiting: every row goes through exactly the jobs that cover it, in the order they were posted,
// at any thread count.
TEST(RasterPool, EveryRowGoesThroughItsJobsOnceInPostOrder) {
    struct Range {
        int32_t begin, end;
    };
    const Range ranges[] = {{0, 480}, {3, 13}, {100, 101}, {0, 1024}, {470, 480}, {8, 16},
                            {5, 300}, {0, 0},  {640, 700}, {1, 479}, {250, 251}, {0, 480}};
    for (int threads : {1, 3, 16}) {
        SCOPED_TRACE(threads);
        raster_pool_start(threads);
        auto log = std::make_unique<RowLog>();
        std::vector<JobContext> jobs;
        for (int i = 0; i < int(std::size(ranges)); ++i) jobs.push_back({log.get(), i});
        uint64_t last = 0;
        for (int i = 0; i < int(std::size(ranges)); ++i) last = raster_pool_post(ranges[i].begin, ranges[i].end, &note_rows, &jobs[i]);
        raster_pool_wait(last);
        for (int32_t y = 0; y < kRasterMaxRows; ++y) {
            std::vector<int> expected;
            for (int i = 0; i < int(std::size(ranges)); ++i)
                if (y >= ranges[i].begin && y < ranges[i].end) expected.push_back(i);
            ASSERT_EQ(log->rows[y], expected) << "row " << y;
        }
    }
    raster_pool_start(1);
}

// A posted job is shaded by the workers while the caller does something else.
TEST(RasterPool, WorkersShadeAPostedJobWithoutTheCaller) {
    raster_pool_start(4);
    static std::atomic<int32_t> worker_rows{0};
    worker_rows = 0;
    const uint64_t ticket = raster_pool_post(
        0, 64,
        [](void*, int32_t begin, int32_t end, int32_t slot) {
            if (slot != 0) worker_rows += end - begin;
        },
        nullptr);
    wait_until([] { return worker_rows >= 64; }, kEventLimit, "the workers taking all 64 rows", wait_yield);
    EXPECT_EQ(worker_rows, 64);
    raster_pool_wait(ticket);
    raster_pool_start(1);
}
}  // namespace
