/*
 * Checks how queued loader reads become system reads, what each one leaves in the file's record,
 * and when the bytes reach the caller. Each test makes a file of a known pattern, queues a read,
 * then calls RunFileRequests to let a completion in. The fixture's list of system reads is
 * inspected before and after that call, so the order of queue, inspect and pump matters. Cached
 * reads go through 32768-byte blocks, while direct ones land in the caller's buffer.
 */
#include <string>
#include <utility>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/files/files_fixture.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
using Spans = std::vector<std::pair<uint32_t, uint32_t>>;

class BlockReadTest : public LoaderReadsTest {
protected:
    static constexpr GuestVa kBuffer = 0x00500000;
    void SetUp() override {
        LoaderReadsTest::SetUp();
        // Zeroed after the base set-up, so that a byte still 0 later shows the loader did not
        // write there.
        test_guest_clear(kBuffer, 0x20000);
    }
    // QueueRead of n bytes at the buffer: the builder starts it at once, the queue being empty.
    GuestVa queue_read(GuestVa f, uint32_t n, GuestVa buffer = kBuffer) {
        // The element size is 1, so the count n is also the number of bytes.
        return call_guest(gva::QueueRead, {buffer, 1, n, f, kDefaultPriority, 0, 0});
    }
    void seek(GuestVa f, uint32_t position) { call_guest(gva::SeekLoaderFile, {f, position, 0}); }
    bool done(GuestVa r) { return call_guest(gva::IsRequestDone, {r}) != 0; }
};

TEST_F(BlockReadTest, ASmallFileIsOneSystemReadRoundedToWholeSectors) {
    make_data_file("d:\\small.bin", 100);
    const GuestVa f = open_file("small.bin");
    const GuestVa r = queue_read(f, 100);
    // 100 bytes round up to one 2048-byte sector.
    EXPECT_EQ(read_spans(), (Spans{{0, 2048}}));
    EXPECT_EQ(reads[0].buffer, f + kFileCache);
    // The bytes the rounding added: 2048 - 100 = 1948. They must be taken off again, or the
    // request would report a whole sector.
    EXPECT_EQ(load16(f + kFileRoundUp), 1948u);
    EXPECT_FALSE(done(r)) << "the data comes with the completion";

    EXPECT_EQ(call_guest(gva::RunFileRequests, {}), 0u);
    EXPECT_TRUE(done(r));
    // The pump delivered from the read already made and asked for no other.
    EXPECT_EQ(reads.size(), 1u);
    EXPECT_EQ(call_guest(gva::GetRequestBytes, {r}), 100u);
    EXPECT_EQ(load32(f + kFileTransferred), 100u);
    EXPECT_EQ(load32(f + kFilePosition), 100u);
    EXPECT_EQ(call_guest(gva::IsFileAtEnd, {f}), 1u);
    EXPECT_TRUE(holds_pattern(kBuffer, 100, 0));
    EXPECT_EQ(load8(kBuffer + 100), 0u) << "no byte beyond the request";
    EXPECT_EQ(load32(kReadCount), 1u);
    EXPECT_GT(load32(kReadTime), 0u);
}

TEST_F(BlockReadTest, AReadAcrossBlocksCopiesEachBlockAsItArrives) {
    make_data_file("d:\\big.bin", 100000);
    const GuestVa f = open_file("big.bin");
    seek(f, 40000);
    const GuestVa r = queue_read(f, 50000);
    // Position 40000 lies in block 1 (32768 to 65535), and the whole block is fetched although the
    // request starts 7232 bytes into it.
    EXPECT_EQ(read_spans(), (Spans{{32768, 32768}}));

    call_guest(gva::RunFileRequests, {});
    // The first completion hands over 32768 - 7232 = 25536 bytes and asks for block 2 in the same
    // call, since 24464 bytes are still owed.
    EXPECT_EQ(read_spans(), (Spans{{32768, 32768}, {65536, 32768}}));
    EXPECT_EQ(load32(f + kFileDelivered), 25536u) << "block 1 from offset 7232";
    EXPECT_EQ(call_guest(gva::GetRequestBytes, {r}), 25536u) << "progress for callers that poll";
    // Block 2 goes into the same cache buffer, so block 1's bytes have to be copied out before
    // this read is issued.
    EXPECT_EQ(reads[1].buffer, f + kFileCache);
    EXPECT_FALSE(done(r));

    call_guest(gva::RunFileRequests, {});
    EXPECT_TRUE(done(r));
    EXPECT_EQ(reads.size(), 2u);
    EXPECT_EQ(call_guest(gva::GetRequestBytes, {r}), 50000u);
    EXPECT_EQ(load32(f + kFileTransferred), 50000u);
    // 40000 + 50000 = 90000, which is short of the file's 100000 bytes, so the end is not reported
    // below.
    EXPECT_EQ(load32(f + kFilePosition), 90000u);
    // Block 2 stays cached after the request is done; it holds bytes 65536 to 98303.
    EXPECT_EQ(load32(f + kFileCachedBlock), 2u);
    EXPECT_EQ(call_guest(gva::IsFileAtEnd, {f}), 0u);
    EXPECT_TRUE(holds_pattern(kBuffer, 50000, 40000));
}

TEST_F(BlockReadTest, TheCachedBlockAndTheEndOfTheFileNeedNoSystemRead) {
    make_data_file("d:\\small.bin", 100);
    const GuestVa f = open_file("small.bin");
    // Leaves block 0 in the cache and the position at 100, the end of the file. Both halves of the
    // test start from that state.
    queue_read(f, 100);
    call_guest(gva::RunFileRequests, {});
    ASSERT_EQ(reads.size(), 1u);

    // At the end: finished inside the builder, nothing delivered.
    GuestVa r = queue_read(f, 10, kBuffer + 0x1000);
    EXPECT_TRUE(done(r));
    EXPECT_EQ(call_guest(gva::GetRequestBytes, {r}), 0u);
    // The transferred count belongs to the latest read: the 100 of the first one is replaced by 0.
    EXPECT_EQ(load32(f + kFileTransferred), 0u);

    seek(f, 10);
    r = queue_read(f, 20, kBuffer + 0x2000);
    EXPECT_TRUE(done(r)) << "served from the cache in the call that started it";
    EXPECT_EQ(call_guest(gva::GetRequestBytes, {r}), 20u);
    EXPECT_EQ(load32(f + kFilePosition), 30u);
    EXPECT_TRUE(holds_pattern(kBuffer + 0x2000, 20, 10));
    EXPECT_EQ(reads.size(), 1u);
    // The first read and the cached one make 2, so the counter follows reads that deliver data and
    // not calls to the system.
    EXPECT_EQ(load32(kReadCount), 2u) << "a read at the end is not counted";
}

// The first row meets all the conditions and each other row breaks just one of them, so a failing
// row names the condition at fault.
TEST_F(BlockReadTest, DirectReadsNeedTheModeWholeSectorsAndAnAlignedBuffer) {
    make_data_file("d:\\big.bin", 100000);
    struct Row {
        const char* what;
        const char* mode;
        uint32_t position, length, misalign;
        bool direct;
    };
    // Sectors are 2048 bytes: 2048 and 4096 are whole multiples, while 2050 and 4000 are not.
    const Row rows[] = {
        {"all conditions", "ru", 2048, 4096, 0, true},
        {"no u in the mode", "r", 2048, 4096, 0, false},
        {"position inside a sector", "ru", 2050, 4096, 0, false},
        {"length not whole sectors", "ru", 2048, 4000, 0, false},
        {"buffer not 4-aligned", "ru", 2048, 4096, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reads.clear();
        const GuestVa f = open_file("big.bin", row.mode);
        seek(f, row.position);
        const GuestVa buffer = kBuffer + row.misalign;
        const GuestVa r = queue_read(f, row.length, buffer);
        ASSERT_EQ(reads.size(), 1u);
        if (row.direct) {
            EXPECT_EQ(read_spans(), (Spans{{row.position, row.length}}));
            EXPECT_EQ(reads[0].buffer, buffer);
            // A direct read bypasses the cache, so the file still has no cached block.
            EXPECT_EQ(load32(f + kFileCachedBlock), 0xFFFFFFFFu);
        } else {
            // The fallback reads whole block 0. Each row ends by byte 6146 at the latest, so one
            // block is enough.
            EXPECT_EQ(read_spans(), (Spans{{0, 32768}}));
            EXPECT_EQ(reads[0].buffer, f + kFileCache);
        }
        call_guest(gva::RunFileRequests, {});
        EXPECT_TRUE(done(r));
        EXPECT_EQ(load32(f + kFileTransferred), row.length);
        EXPECT_EQ(load32(f + kFilePosition), row.position + row.length);
        EXPECT_TRUE(holds_pattern(buffer, row.length, row.position));
        // Closed in each pass so that the next row opens the file with nothing cached.
        call_guest(gva::CloseLoaderFile, {f});
    }
}

// The system refuses the block beyond the end, and the read ends with what remained; also when
// the remainder comes from the cache. Direct reads get the rest from the system itself.
TEST_F(BlockReadTest, AReadPastTheEndDeliversWhatRemains) {
    // 4196 bytes is two sectors and 100 bytes more, so block 0 is read as three sectors, 6144
    // bytes.
    make_data_file("d:\\small.bin", 4096 + 100);
    struct Row {
        const char* what;
        const char* mode;
        uint32_t warm;  // bytes read first, to fill the cache
        uint32_t position, length;
        Spans spans;
    };
    // Position 4126 leaves 70 of the 100 bytes asked for. The loader then tries block 1 at 32768
    // for the other 30. In the cache row the 6144-byte read comes from the warming read, which is
    // why both rows list the same spans.
    const Row rows[] = {
        {"from the disc", "r", 0, 4126, 100, {{0, 6144}, {32768, 32768}}},
        {"from the cache", "r", 10, 4126, 100, {{0, 6144}, {32768, 32768}}},
        {"direct", "ru", 0, 2048, 4096, {{2048, 4096}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reads.clear();
        const GuestVa f = open_file("small.bin", row.mode);
        // Runs after reads.clear(), so the warming read is part of the expected spans.
        if (row.warm != 0) {
            queue_read(f, row.warm);
            call_guest(gva::RunFileRequests, {});
        }
        seek(f, row.position);
        const GuestVa r = queue_read(f, row.length);
        // One pump is enough in each row: the refused block has no completion to wait for.
        call_guest(gva::RunFileRequests, {});
        EXPECT_TRUE(done(r));
        EXPECT_EQ(read_spans(), row.spans);
        if (row.spans.size() == 2) {
            EXPECT_FALSE(reads.back().accepted) << "the block beyond the end is refused";
        }
        // 4196 - 4126 = 70 bytes for the cached rows and 4196 - 2048 = 2148 for the direct one.
        const uint32_t rest = 4196 - row.position;
        EXPECT_EQ(call_guest(gva::GetRequestBytes, {r}), rest);
        EXPECT_EQ(load32(f + kFileTransferred), rest);
        EXPECT_EQ(load32(f + kFilePosition), 4196u);
        EXPECT_EQ(call_guest(gva::IsFileAtEnd, {f}), 1u);
        EXPECT_TRUE(holds_pattern(kBuffer, rest, row.position));
        // Running past the end counts as a short read and does not set the loader's error word,
        // which would stop the pump.
        EXPECT_EQ(load32(kLoaderError), 0u);
        call_guest(gva::CloseLoaderFile, {f});
    }
}
}  // namespace
