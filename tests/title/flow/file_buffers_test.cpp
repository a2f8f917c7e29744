// The whole-file loader with real fiber tasks: the lent block of state object B or a heap block,
// the read answered on a later frame while the task waits, a second load refused while one is
// in flight, and the failures that leave nothing allocated, lent or open.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/flow/title_files_fixture.h"
#include "title/files/loader_names.h"
#include "title/flow/file_names.h"

using namespace titlefiles;

namespace {
constexpr GuestVa kSizeOut = 0x00470000, kSizeOut2 = 0x00470010;
constexpr uint32_t kUntouched = 0xAAAA5555u;

class FileBuffersTest : public TitleFilesTest {
protected:
    GuestVa load_whole(const std::string& name, GuestVa size_out = kSizeOut) {
        GuestVa buffer = 0;
        store32(size_out, kUntouched);
        run_task([&] { buffer = task_call(gva::LoadFileBuffer, {text(name), size_out}); });
        return buffer;
    }
    void check_idle() {
        EXPECT_EQ(load32(kBusyFlag), 0u);
        EXPECT_EQ(load32(kReadRequest), 0u);
        EXPECT_EQ(load32(kReadCount), 0xFFFFFFFFu);
        EXPECT_TRUE(files.empty());
        for (uint32_t i = 0; i < kFileCount; ++i) EXPECT_EQ(load32(kFileTable + i * kFileBytes), 0u);
    }
};

// Which buffer a file of each length gets, what the release does, and that the lent flag comes
// back. Without a block a file of no bytes gets a heap block and leaves nothing lent.
TEST_F(FileBuffersTest, TheBlockIsLentToFilesThatFitAndTheHeapServesTheRest) {
    struct Row {
        const char* what;
        bool block;
        uint32_t length;
        bool lent;
    };
    const Row rows[] = {
        {"exactly the block", true, kLentBytes, true},
        {"one byte more", true, kLentBytes + 1, false},
        {"a small file", true, 1000, true},
        {"no bytes", true, 0, true},
        {"no block", false, 1000, false},
        {"no block and no bytes", false, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        store32(kStateBBlock, 0);
        store32(kStateBWord0, 0);
        if (r.block) give_state_b_block();
        const std::vector<uint8_t> bytes = pattern(r.length, r.length);
        write_file("f.bin", bytes);
        const GuestVa buffer = load_whole("f.bin");
        ASSERT_NE(buffer, 0u);
        EXPECT_EQ(load32(kSizeOut), r.length);
        EXPECT_EQ(bytes_at(buffer, r.length) == bytes, true);
        EXPECT_EQ(buffer == kLentBlock, r.lent);
        EXPECT_EQ(load32(kStateBWord0), r.lent ? 1u : 0u);
        EXPECT_EQ(live.count(buffer), r.lent ? 0u : 1u);
        check_idle();

        const unsigned resets = state_b_resets;
        store32(kStateBMode, 3);
        call_guest_v(gva::ReleaseFileBuffer, {buffer});
        EXPECT_EQ(load32(kStateBWord0), 0u);
        EXPECT_EQ(state_b_resets, resets + (r.lent ? 1u : 0u));
        EXPECT_EQ(load32(kStateBMode), r.lent ? 0xFFFFFFFFu : 3u);
        EXPECT_TRUE(live.empty());
    }
}

TEST_F(FileBuffersTest, TwoLoadsInARowTheFirstHeldTakeTheBlockAndAHeapBlock) {
    give_state_b_block();
    write_file("f.bin", pattern(64));
    const GuestVa first = load_whole("f.bin"), second = load_whole("f.bin", kSizeOut2);
    EXPECT_EQ(first, kLentBlock);
    EXPECT_EQ(live.count(second), 1u);
    EXPECT_EQ(bytes_at(second, 64), pattern(64));
    call_guest_v(gva::ReleaseFileBuffer, {second});
    call_guest_v(gva::ReleaseFileBuffer, {first});
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(load32(kStateBWord0), 0u);
}

// The read is answered only on a later frame: meanwhile the loading task waits, the other tasks
// run, and a second load fails at once, giving its buffer back.
TEST_F(FileBuffersTest, TheReadCompletesOnALaterTurnWhileTheTaskWaits) {
    give_state_b_block();
    write_file("a.bin", pattern(3000, 1));
    write_file("b.bin", pattern(200, 2));
    GuestVa a = 1, b = 1;
    bool a_done = false, b_done = false;
    int ticks = 0;
    store32(kSizeOut, kUntouched);
    store32(kSizeOut2, kUntouched);
    create_task(41, [&] {
        a = task_call(gva::LoadFileBuffer, {text("a.bin"), kSizeOut});
        a_done = true;
    });
    create_task(42, [&] {
        b = task_call(gva::LoadFileBuffer, {text("b.bin"), kSizeOut2});
        b_done = true;
    });
    create_task(43, [&] {
        for (;;) {
            ++ticks;
            wait(1);
        }
    });
    frame();
    EXPECT_FALSE(a_done);
    EXPECT_EQ(load32(kBusyFlag), 1u);
    EXPECT_NE(load32(kReadRequest), 0u);
    EXPECT_EQ(load32(kStateBWord0), 1u) << "the first load holds the block";
    ASSERT_TRUE(b_done);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(load32(kSizeOut2), 200u) << "the length was learnt before the read failed";
    EXPECT_TRUE(live.empty()) << "the second load's heap block is given back";
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(ticks, 1);

    frame();  // no answer yet: the task waits another frame
    EXPECT_FALSE(a_done);
    EXPECT_EQ(ticks, 2);
    turn();
    ASSERT_TRUE(a_done);
    EXPECT_EQ(a, kLentBlock);
    EXPECT_EQ(bytes_at(a, 3000), pattern(3000, 1));
    EXPECT_EQ(releases, 1u);
    check_idle();
}

// Failures, each leaving nothing allocated, lent or open; *sizeOut keeps what was learnt.
TEST_F(FileBuffersTest, FailuresLeaveNothingBehind) {
    give_state_b_block();
    write_file("f.bin", pattern(500));

    EXPECT_EQ(load_whole("missing.bin"), 0u);
    EXPECT_EQ(load32(kSizeOut), kUntouched);

    for (uint32_t i = 0; i < kFileCount; ++i) store32(kFileTable + i * kFileBytes, 1);
    EXPECT_EQ(load_whole("f.bin"), 0u);
    EXPECT_EQ(load32(kSizeOut), kUntouched);
    EXPECT_EQ(requests, 1u) << "only the missing file's open";
    for (uint32_t i = 0; i < kFileCount; ++i) store32(kFileTable + i * kFileBytes, 0);

    store32(kStateBWord0, 1);  // lent elsewhere: the heap is asked, and refuses
    refuse_size = 500;
    EXPECT_EQ(load_whole("f.bin"), 0u);
    EXPECT_EQ(load32(kSizeOut), 500u);
    refuse_size = 0xFFFFFFFFu;
    store32(kStateBWord0, 0);
    check_idle();

    {
        ScopedFake no_queue(gva::QueueRead, [] {
            answer_eax(0);
            ret();
        });
        EXPECT_EQ(load_whole("f.bin"), 0u);
    }
    EXPECT_EQ(load32(kStateBWord0), 0u) << "the block comes back";
    check_idle();

    // The loader delivers fewer bytes than the file's length.
    GuestVa got = 1;
    bool done = false;
    create_task(44, [&] {
        got = task_call(gva::LoadFileBuffer, {text("f.bin"), kSizeOut});
        done = true;
    });
    frame();
    ASSERT_EQ(pending.size(), 1u);
    files.at(pending[0].handle).bytes.resize(499);
    turn();
    ASSERT_TRUE(done);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(load32(kStateBWord0), 0u);
    EXPECT_TRUE(live.empty());
    check_idle();
}

TEST_F(FileBuffersTest, ReleasingTheBlockWhileItIsNotLentChangesNothing) {
    give_state_b_block();
    store32(kStateBMode, 3);
    call_guest_v(gva::ReleaseFileBuffer, {kLentBlock});
    EXPECT_EQ(state_b_resets, 0u);
    EXPECT_EQ(load32(kStateBMode), 3u);
    EXPECT_EQ(load32(kStateBWord0), 0u);
    EXPECT_EQ(log.count(gva::TitleFree), 0u);
}
}  // namespace
