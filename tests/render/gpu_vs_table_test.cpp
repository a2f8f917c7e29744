// The GPU vertex-program path's ring placement and program table.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "host/render/d3d11_gpu_vs_table.h"
#include "tests/support/wait_until.h"

namespace {
// Each row runs one placement from a given offset and checks the block's position, the discard
// flag and the offset left for the next block. Lengths round up to 16 bytes, so 40 bytes at 4096
// leave 4096 + 48.
TEST(GvsRing, PlacesBlocksBehindTheOffsetOrAtZeroWithADiscard) {
    struct Case {
        const char* name;
        uint32_t offset, length;
        bool no_overwrite;
        bool ok;
        uint32_t at;
        bool discard;
        uint32_t next;
    };
    const Case cases[] = {
        {"40 bytes advance by 48", 4096, 40, true, true, 4096, false, 4096 + 48},
        {"the first block discards", 0, 16, true, true, 0, true, 16},
        {"without no-overwrite every block discards", 4096, 40, false, true, 0, true, 48},
        {"a block that does not fit goes to 0", kGvsRingBytes - 32, 40, true, true, 0, true, 48},
        {"a block that ends at the ring's end fits", kGvsRingBytes - 48, 40, true, true, kGvsRingBytes - 48, false,
         kGvsRingBytes},
        {"the whole ring", 16, kGvsRingBytes, true, true, 0, true, kGvsRingBytes},
        {"larger than the ring", 16, kGvsRingBytes + 1, true, false, 0, false, 16},
        {"a length near 2^32 does not wrap", 16, 0xFFFFFFF8u, true, false, 0, false, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t offset = c.offset;
        // No row expects 7, so a successful call that left the position unwritten would fail the
        // check below.
        GvsRingPlace place{7, false};
        ASSERT_EQ(gvs_ring_place(&offset, c.length, c.no_overwrite, &place), c.ok);
        // Checked before refused rows are skipped: a refusal must leave the offset as it was, 16
        // in both such rows.
        EXPECT_EQ(offset, c.next);
        if (!c.ok) continue;
        EXPECT_EQ(place.at, c.at);
        EXPECT_EQ(place.discard, c.discard);
    }
}

// The program table outlives a single test, so it is emptied on both sides of each one.
class GvsTable : public ::testing::Test {
protected:
    void SetUp() override { gvs_programs_reset(); }
    void TearDown() override { gvs_programs_reset(); }
    // Slot i holds word + i in its second element: batch(h, 3, 100) gives 100, 101 and 102.
    static std::unique_ptr<GpuVertexBatch> batch(uint32_t hash, uint32_t count, uint32_t word) {
        auto b = std::make_unique<GpuVertexBatch>();
        *b = GpuVertexBatch{};
        b->hash = hash;
        b->count = count;
        for (uint32_t i = 0; i < count; ++i) b->program[i][1] = word + i;
        return b;
    }
};

TEST_F(GvsTable, FindsByTheWholeKey) {
    const auto b = batch(0x1234, 3, 100);
    ASSERT_EQ(gvs_program_find(*b), nullptr);
    GvsProgram* p = gvs_program_add(*b);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gvs_program_find(*b), p);
    // The same hash with other words, another count or the fixed-function flag is another program.
    EXPECT_EQ(gvs_program_find(*batch(0x1234, 3, 101)), nullptr);
    // Words 100 and 101 match the start of the stored program, so only the count tells the two
    // apart.
    EXPECT_EQ(gvs_program_find(*batch(0x1234, 2, 100)), nullptr);
    auto ff = batch(0x1234, 3, 100);
    ff->fixed_function = 1;
    EXPECT_EQ(gvs_program_find(*ff), nullptr);
    // Words past the slot count are not part of the key.
    auto tail = batch(0x1234, 3, 100);
    tail->program[5][0] = 9;
    EXPECT_EQ(gvs_program_find(*tail), p);
}

TEST_F(GvsTable, The1025thProgramIsNeverAdded) {
    for (uint32_t i = 0; i < kGvsMaxPrograms; ++i) ASSERT_NE(gvs_program_add(*batch(i, 1, i)), nullptr);
    // Shares count and word with the first program added, so only its hash is new.
    const auto last = batch(kGvsMaxPrograms, 1, 0);
    EXPECT_EQ(gvs_program_add(*last), nullptr);
    EXPECT_EQ(gvs_program_find(*last), nullptr);
    EXPECT_EQ(gvs_program_count(), kGvsMaxPrograms);
    // The refused add must not have pushed out an earlier program.
    EXPECT_NE(gvs_program_find(*batch(7, 1, 7)), nullptr);
}

TEST_F(GvsTable, APublishedShaderIsSeenOnceDoneIsSet) {
    GvsProgram* p = gvs_program_add(*batch(1, 1, 1));
    p->pending = true;
    int object = 0;
    std::thread worker([&] { gvs_program_publish(p, &object); });
    wait_until([p] { return p->done.load(std::memory_order_acquire); }, kEventLimit, "the shader's done flag",
               wait_yield);
    // Read before the join, which would itself order the worker's writes and hide a flag set too
    // early. A non-fatal check, so the join is still reached on failure; destroying a joinable
    // thread ends the process.
    EXPECT_EQ(p->shader, &object);
    worker.join();
}
}  // namespace
