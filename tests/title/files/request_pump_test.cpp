/*
 * Drives the file loader's request pump and its start routines in guest memory, then checks the
 * records they leave behind. RequestPumpTest opens one data file, queues requests through the
 * builders and steps them with RunFileRequests, while a fake completion routine notes who was told
 * what. LoaderStartTest instead clears the loader's words, runs a start routine and notes which
 * pool flags and table calls it makes. The fixtures and the loader share the guest's stack and
 * memory, so the base SetUp has to come first and the fakes must be in place before a guest call
 * can reach them.
 */
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/files/files_fixture.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"

using namespace loader;

namespace {
// A completion routine of the tests, at an address of the title's code that nothing else uses.
constexpr GuestVa kCallback = 0x0D0000;
// SetUp clears 0x10000 bytes here, which covers the 30000-byte read and lets a test tell "nothing
// copied" by a 0 in the first byte.
constexpr GuestVa kBuffer = 0x00500000;

// Tests keep one read in flight at the head, because a builder called on an idle queue runs its
// request at once and nothing would be left waiting to look at.
class RequestPumpTest : public LoaderReadsTest {
protected:
    // Completion calls: (first argument, callback argument), in order.
    std::vector<std::pair<uint32_t, uint32_t>> completions;
    // Held by pointer so that it goes in after the base SetUp and comes out before the base
    // TearDown; its lambda uses this fixture's members.
    std::unique_ptr<ScopedFake> callback;
    GuestVa file = 0;

    void SetUp() override {
        LoaderReadsTest::SetUp();
        test_guest_clear(kBuffer, 0x10000);
        // On entry esp points at the return address, so the two arguments lie at +4 and +8. The
        // plain ret() leaves them on the stack for the caller to remove.
        callback = std::make_unique<ScopedFake>(kCallback, [this] {
            completions.emplace_back(load32(cpu.esp + 4), load32(cpu.esp + 8));
            ret();
        });
        // Long enough for head_read, which ends at 40000 + 30000 = 70000, so the read is never cut
        // short by the end of the file.
        make_data_file("d:\\big.bin", 100000);
        file = open_file("big.bin");
    }
    void TearDown() override {
        callback.reset();
        LoaderReadsTest::TearDown();
    }
    // A read of two blocks at the head: in flight over one more pump call after the one that
    // started it.
    GuestVa head_read(uint32_t arg = 0) {
        // This seek is a direct call, not a request, so it takes no slot and the read that follows
        // is the first thing in the queue.
        call_guest(gva::SeekLoaderFile, {file, 40000, 0});
        // With nothing ahead of it the read is started inside the builder, hence the in-progress
        // state below. Its total is 1 * 30000 bytes, the number the completion routine later gets.
        const GuestVa r = call_guest(gva::QueueRead, {kBuffer, 1, 30000, file, kDefaultPriority, kCallback, arg});
        EXPECT_EQ(load32(r + kReqState), kStateInProgress);
        return r;
    }
    // The 0 after the offset makes it count from the start of the file: offsets 30, 20 and 10 run
    // in turn leave exactly those positions. The cast only carries the signed priority through the
    // unsigned argument list.
    GuestVa queue_seek(uint32_t offset, int32_t priority, uint32_t arg) {
        return call_guest(gva::QueueSeek, {file, offset, 0, static_cast<uint32_t>(priority), kCallback, arg});
    }
    uint32_t state(GuestVa r) { return load32(r + kReqState); }
    uint32_t flags(GuestVa r) { return load32(r + kReqFlags); }
    uint32_t queued() { return call_guest(gva::GetQueuedRequestCount, {}); }
};

TEST_F(RequestPumpTest, QueuedRequestsRunOnePerCallInPriorityOrderAndCompleteInThatCall) {
    const GuestVa read = head_read(100);
    // Queued from low to high, so arrival order and priority order are opposite and the run order
    // below can only come from the priorities.
    const GuestVa low = queue_seek(10, 5, 1), mid = queue_seek(20, 10, 2), high = queue_seek(30, 20, 3);
    EXPECT_EQ(state(high), kStateNew) << "a higher priority waits for the read in flight";

    // The read needs this call for its second block, and the pump starts nothing else while its
    // head is unfinished.
    EXPECT_EQ(call_guest(gva::RunFileRequests, {}), 0u);
    EXPECT_EQ(state(read), kStateInProgress);
    EXPECT_EQ(state(high), kStateNew);
    EXPECT_TRUE(completions.empty());

    const std::vector<std::pair<GuestVa, uint32_t>> order = {{high, 30}, {mid, 20}, {low, 10}};
    // The first pass here finishes the read and also runs the highest seek; each later pass runs
    // one more. That the next request is still new after each call shows that one call does not
    // drain the queue.
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(call_guest(gva::RunFileRequests, {}), 0u);
        const GuestVa r = order[i].first;
        EXPECT_EQ(state(r), kStateCompleted);
        EXPECT_EQ(flags(r), kReqInUse | kReqDone);
        // Each seek leaves its own offset, so the position proves which request really ran last:
        // 30, then 20, then 10.
        EXPECT_EQ(load32(file + kFilePosition), order[i].second);
        if (i + 1 < order.size()) {
            EXPECT_EQ(state(order[i + 1].first), kStateNew);
        }
    }
    // The read completed first, in the sleep of the second call; every completion routine got
    // the file's transferred word and its own argument.
    EXPECT_EQ(completions, (std::vector<std::pair<uint32_t, uint32_t>>{{30000, 100}, {30000, 3}, {30000, 2}, {30000, 1}}));
    EXPECT_EQ(queued(), 0u);
}

TEST_F(RequestPumpTest, AFinishedHeadLeftOverIsCompletedBeforeTheNextStarts) {
    // Builds by hand a head that has finished its work but has not been completed, by filling a
    // taken slot and queueing it directly.
    const GuestVa r = call_guest(gva::TakeRequest, {});
    store32(r + kReqKind, kKindExists);
    store32(r + kReqState, kStateFinished);
    store32(r + kReqCallback, kCallback);
    store32(r + kReqCallbackArg, 7);
    call_guest(gva::QueueRequest, {r, kDefaultPriority});
    // The left-over head still occupies the queue, so the builder cannot start this seek and it
    // stays new.
    const GuestVa seek = queue_seek(50, 10, 8);
    EXPECT_EQ(state(seek), kStateNew);
    // One call does two things in order: it completes the left-over head (argument 7), then starts
    // and completes the seek (argument 8).
    call_guest(gva::RunFileRequests, {});
    EXPECT_EQ(state(r), kStateCompleted);
    EXPECT_EQ(state(seek), kStateCompleted);
    EXPECT_EQ(completions, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 7}, {0, 8}}))
        << "a request without a file passes 0; the open file has transferred nothing yet";
}

TEST_F(RequestPumpTest, ASeventeenthRequestIsRefusedAndNothingChanges) {
    head_read();
    // The read holds one slot and these tells take fifteen more, which makes 16; none of them can
    // run while the read is in flight.
    for (int i = 0; i < 15; ++i) ASSERT_NE(call_guest(gva::QueueTell, {file, 0, 0}), 0u) << i;
    // Snapshot of all request records followed by the first 12 bytes of the current group's
    // record. Comparing raw bytes also catches a slot that was half filled before the refusal. The
    // group's address is itself read from guest memory.
    std::vector<uint8_t> before(kRequestCount * kRequestSize + 12);
    std::memcpy(before.data(), test_guest_window() + load32(kRequestBase), kRequestCount * kRequestSize);
    std::memcpy(before.data() + kRequestCount * kRequestSize, test_guest_window() + load32(kCurrentGroup), 12);
    // The cursor is checked apart from the snapshot: a refused search for a free slot must leave
    // it where it was as well.
    const uint32_t cursor = load32(kRequestCursor);
    EXPECT_EQ(call_guest(gva::QueueEofTest, {file, 0, 0}), 0u);
    std::vector<uint8_t> after(before.size());
    std::memcpy(after.data(), test_guest_window() + load32(kRequestBase), kRequestCount * kRequestSize);
    std::memcpy(after.data() + kRequestCount * kRequestSize, test_guest_window() + load32(kCurrentGroup), 12);
    EXPECT_EQ(before, after);
    EXPECT_EQ(load32(kRequestCursor), cursor);
}

TEST_F(RequestPumpTest, BuildersStartALoneRequestAndKeepBoundedNamesAndModes) {
    const std::string n60(60, 'n'), m48(48, 'm'), n47(47, 'n'), m47(47, 'm');
    struct Row {
        const char* what;
        const char* name;  // null: a null pointer
        const char* mode;
        std::string stored_name, stored_mode;
    };
    // The name field keeps 47 characters and the mode field 3, each with a terminator. So 60
    // characters are cut to 47, 48 lose just the last one, "rbux" becomes "rbu" and "abc" fits
    // whole.
    const Row rows[] = {
        {"short", "big.bin", "r", "big.bin", "r"},
        {"null pointers", nullptr, nullptr, "", ""},
        {"long", n60.c_str(), "rbux", n47, "rbu"},
        {"48 characters", m48.c_str(), "abc", m47, "abc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.name) put_text(kScratch + 0x100, row.name);
        if (row.mode) put_text(kScratch + 0x200, row.mode);
        // A row without a text passes guest address 0, which the builder stores as an empty
        // string.
        const GuestVa r = call_guest(gva::QueueOpen, {row.name ? kScratch + 0x100 : 0u, row.mode ? kScratch + 0x200 : 0u, 0, 0});
        ASSERT_NE(r, 0u);
        EXPECT_EQ(state(r), kStateCompleted) << "started and completed before the builder returned";
        EXPECT_EQ(text_at(r + kReqName), row.stored_name);
        EXPECT_EQ(text_at(r + kReqMode), row.stored_mode);
        // The arguments point at the copies inside the request, not at the caller's texts, so the
        // caller may overwrite its own buffers as soon as the builder returns.
        EXPECT_EQ(load32(r + kReqArgA), r + kReqName);
        EXPECT_EQ(load32(r + kReqArgB), r + kReqMode);
        EXPECT_EQ(load8(r + kReqTransferred), 0u) << "nothing written past the mode";
        // Only the row that names the data file has to yield a file. Whatever was opened is closed
        // and the slot released, so no row leaves anything for the next.
        if (row.stored_name == "big.bin") {
            EXPECT_NE(load32(r + kReqFile), 0u);
        }
        if (load32(r + kReqFile) != 0) call_guest(gva::CloseLoaderFile, {load32(r + kReqFile)});
        call_guest(gva::ReleaseRequest, {r});
    }
    put_text(kScratch + 0x100, "big.bin");
    // The opens above had no completion routine, so this is the only entry recorded. For this kind
    // the first argument word, which held the name pointer, ends up holding the answer.
    const GuestVa r = call_guest(gva::QueueExists, {kScratch + 0x100, kCallback, 9});
    EXPECT_EQ(load32(r + kReqArgA), 1u);
    EXPECT_EQ(completions, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 9}}));
}

TEST_F(RequestPumpTest, AReleasedWaitingRequestKeepsItsSlotUntilItHasRun) {
    head_read();
    const GuestVa tell = call_guest(gva::QueueTell, {file, 0, 0});
    // Release only marks a request that still waits. Freeing the slot now would let it be taken
    // again while the queue still links it.
    call_guest(gva::ReleaseRequest, {tell});
    EXPECT_EQ(flags(tell), kReqInUse | kReqReleaseWhenDone);
    // This call only carries the read on; the next one completes it and runs the tell, and only
    // then does the in-use flag go.
    call_guest(gva::RunFileRequests, {});
    EXPECT_EQ(flags(tell), kReqInUse | kReqReleaseWhenDone);
    call_guest(gva::RunFileRequests, {});
    EXPECT_EQ(state(tell), kStateCompleted);
    EXPECT_EQ(flags(tell), kReqDone | kReqReleaseWhenDone) << "freed at the end of the pass that ran it";
}

TEST_F(RequestPumpTest, CancellingTheHeadReadWaitsForItsCompletionAndOthersEndAtOnce) {
    const GuestVa read = head_read(5);
    const GuestVa seek = queue_seek(10, 10, 6);
    // A waiting request has nothing under way, so it is unlinked and done at once. Its completion
    // routine is not called: argument 6 never shows up in the list below.
    call_guest(gva::CancelRequest, {seek});
    EXPECT_EQ(state(seek), kStateCancelled);
    EXPECT_EQ(flags(seek), kReqInUse | kReqDone);
    EXPECT_EQ(queued(), 1u);

    // The head has a block under way, so cancelling only asks it to stop. It ends in the next pump
    // call as completed, not cancelled, and its completion routine is told 0 bytes.
    call_guest(gva::CancelRequest, {read});
    EXPECT_EQ(state(read), kStateInProgress);
    EXPECT_EQ(call_guest(gva::IsRequestDone, {read}), 0u);
    call_guest(gva::RunFileRequests, {});
    EXPECT_EQ(state(read), kStateCompleted);
    EXPECT_EQ(call_guest(gva::IsRequestDone, {read}), 1u);
    EXPECT_EQ(load8(kBuffer), 0u) << "nothing copied after the stop";
    EXPECT_EQ(reads.size(), 1u) << "no further block asked for";
    EXPECT_EQ(completions, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 5}}));
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(load32(file + kFilePosition), 40000u);
    // Request 0 is what a refused builder returns. It counts as done with no bytes, so a caller
    // polling for the end does not wait forever, and cancel and release accept it.
    EXPECT_EQ(call_guest(gva::IsRequestDone, {0}), 1u);
    EXPECT_EQ(call_guest(gva::GetRequestBytes, {0}), 0u);
    call_guest(gva::CancelRequest, {0});
    call_guest(gva::ReleaseRequest, {0});
}

// Kind 5 and kinds outside 1 to 8 have no builder: they stay in progress at the head.
TEST_F(RequestPumpTest, KindsWithoutAnOperationStayAtTheHead) {
    for (uint32_t kind : {5u, 0u, 9u}) {
        SCOPED_TRACE(kind);
        // The stuck head of the pass before would block this one too, so each kind starts with a
        // fresh group.
        call_guest(gva::FlushFileRequests, {});
        call_guest(gva::InitFileLoader, {0});
        const GuestVa r = call_guest(gva::TakeRequest, {});
        store32(r + kReqKind, kind);
        call_guest(gva::QueueRequest, {r, kDefaultPriority});
        const GuestVa tell = call_guest(gva::QueueTell, {file, 0, 0});
        // Three calls rather than one, to show that the head neither ends nor lets the tell behind
        // it pass, however often the pump runs.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(call_guest(gva::RunFileRequests, {}), 0u);
        EXPECT_EQ(state(r), kStateInProgress);
        EXPECT_EQ(state(tell), kStateNew);
        EXPECT_EQ(call_guest(gva::GetQueueHead, {}), r);
    }
}

// A completion that arrives after the group was flushed finds no request: it is dropped.
TEST_F(RequestPumpTest, ACompletionWithoutItsRequestIsDropped) {
    // The completion arrives once with no current group at all and once with a new, empty one; in
    // both cases the old request must not be touched.
    for (bool new_group : {false, true}) {
        SCOPED_TRACE(new_group);
        const GuestVa read = head_read();
        call_guest(gva::FlushFileRequests, {});
        if (new_group) call_guest(gva::InitFileLoader, {0});
        run_completions();
        EXPECT_EQ(state(read), kStateInProgress);
        EXPECT_EQ(flags(read) & kReqDone, 0u);
        EXPECT_TRUE(pending.empty()) << "no further block asked for";
        EXPECT_EQ(load32(kLoaderError), 0u);
        // Unlinked from its group, the read is never ended by the pump, so its slot is given back
        // by hand. The first pass also needs a group again for the next head_read.
        call_guest(gva::FreeRequest, {read});
        if (!new_group) call_guest(gva::InitFileLoader, {0});
    }
}

TEST_F(RequestPumpTest, AfterAFlushEveryBuilderRefuses) {
    EXPECT_EQ(call_guest(gva::FlushFileRequests, {}), 0u);
    EXPECT_EQ(load32(kCurrentGroup), 0u);
    put_text(kScratch, "big.bin");
    EXPECT_EQ(call_guest(gva::QueueExists, {kScratch, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::QueueOpen, {kScratch, 0, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::QueueClose, {file, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::QueueRead, {kBuffer, 1, 1, file, 10, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::QueueSeek, {file, 0, 0, 10, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::QueueTell, {file, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::QueueEofTest, {file, 0, 0}), 0u);
    // A refused builder must not keep a slot: after seven refusals each record is free again.
    for (uint32_t i = 0; i < kRequestCount; ++i)
        EXPECT_EQ(call_guest(gva::IsRequestFree, {load32(kRequestBase) + i * kRequestSize}), 1u);
}

// The loader's start: pools, the default group, the shared file functions, the statistics.
class LoaderStartTest : public FilesTest {
protected:
    // Routine and first argument in call order; EnableArchiveFiles is noted with a plain 0 because
    // no argument is read for it.
    std::vector<std::pair<GuestVa, uint32_t>> table_calls;
    std::vector<uint32_t> pool_flags;
    // Set after the fake is installed. The lambda reads it only when called, so it has to be
    // filled before any start routine runs.
    GuestFn size_pools = nullptr;
    void SetUp() override {
        FilesTest::SetUp();
        fakes.push_back(std::make_unique<ScopedFake>(gva::EnableArchiveFiles, [this] {
            table_calls.emplace_back(gva::EnableArchiveFiles, 0);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::FillSharedFileFuncs, [this] {
            table_calls.emplace_back(gva::FillSharedFileFuncs, load32(cpu.esp + 4));
            ret();
        }));
        // The pools' flags, passed on to the pools' own routine.
        fakes.push_back(std::make_unique<ScopedFake>(gva::SizeLoaderPools, [this] {
            // The stack is left as it came, so the routine behind the fake finds its own argument
            // and does the return itself; a ret() here would return twice.
            pool_flags.push_back(load32(cpu.esp + 4));
            size_pools();
        }));
        size_pools = fakes.back()->previous();
        // With the words up to and including the group base at 0, a base found non-zero later was
        // set by the start under test.
        for (GuestVa va = kFileBase; va <= kGroupBase; va += 4) store32(va, 0);
        store32(kCurrentGroup, 0);
        // Values other than 0, so that a start which does not reset the statistics is noticed.
        store32(kReadCount, 3);
        store32(kReadTime, 40);
    }
};

TEST_F(LoaderStartTest, TheStartWithArchivesSizesEveryPoolAndEnablesArchiveFiles) {
    EXPECT_EQ(call_guest(gva::StorageStartup, {}), 0u);
    EXPECT_EQ(pool_flags, std::vector<uint32_t>{0x1F});
    for (GuestVa base : {kFileBase, kArchiveBase, kStreamBase, kRequestBase, kGroupBase}) EXPECT_NE(load32(base), 0u);
    // The default group is the first record of the group pool.
    EXPECT_EQ(load32(kDefaultGroup), load32(kGroupBase));
    EXPECT_EQ(load32(kCurrentGroup), load32(kDefaultGroup));
    EXPECT_EQ(call_guest(gva::GetQueuedRequestCount, {}), 0u);
    EXPECT_EQ(table_calls, (std::vector<std::pair<GuestVa, uint32_t>>{{gva::EnableArchiveFiles, 0}}));
    EXPECT_EQ(load32(kReadCount), 0u);
    EXPECT_EQ(load32(kReadTime), 0u);
}

TEST_F(LoaderStartTest, ThePlainStartLeavesTheArchivePoolsOutAndFillsAPlainTable) {
    EXPECT_EQ(call_guest(gva::InitFileLoaderPlain, {}), 0u);
    // 0x15 is 0x1F without the bits 0x02 and 0x08, and exactly two bases stay 0 below: archives
    // and streams.
    EXPECT_EQ(pool_flags, std::vector<uint32_t>{0x15});
    for (GuestVa base : {kFileBase, kRequestBase, kGroupBase}) EXPECT_NE(load32(base), 0u);
    EXPECT_EQ(load32(kArchiveBase), 0u);
    EXPECT_EQ(load32(kStreamBase), 0u);
    EXPECT_EQ(load32(kCurrentGroup), load32(kDefaultGroup));
    EXPECT_NE(load32(kDefaultGroup), 0u);
    // Comparing the whole list also shows that EnableArchiveFiles is not called on this path, just
    // as the other start does not call FillSharedFileFuncs.
    EXPECT_EQ(table_calls, (std::vector<std::pair<GuestVa, uint32_t>>{{gva::FillSharedFileFuncs, 1}}));
    EXPECT_EQ(load32(kReadCount), 0u);
}
}  // namespace
