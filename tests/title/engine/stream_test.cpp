/*
 * Drives the guest's stream routines through their open, read, write, skip and close calls for
 * memory, file and callback streams, and checks results, record fields and recorded errors. The
 * engine keeps the first error until a test takes it, so a test that provokes several failures
 * must take each error before causing the next. Stream records come from a free list owned by the
 * module, which is why several tests compare record addresses after a close. Some tests put a fake
 * of their own over a guest routine for the length of a scope, to count its calls or choose its
 * answer.
 */
#include <vector>

#include "tests/title/engine/stream_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/stream/stream_names.h"

using namespace engine_test;
using namespace stream_test;
using namespace eng_stream;

namespace {
// The second value is the code handed to the engine's error code routine; errors are compared as
// whole pairs.
constexpr EngError kEndOfData{1, 5};
constexpr EngError kBadType{1, 0x0E};
constexpr EngError kBadMode{1, 0x0D};
constexpr EngError kOutOfMemory{0, 0x80000013};

uint32_t field(GuestVa stream, uint32_t off) { return load32(stream + off); }

class EngStreamTest : public StreamTest {};

// For a write stream kSize is the capacity, not the number of bytes written. When a write does not
// fit, the capacity grows by 512 or by the length of the write, whichever is larger. With 100
// bytes held, writing 500 needs 600 and gives 512 + 512 = 1024; with 10 held, writing 1000 gives
// 512 + 1000 = 1512.
TEST_F(EngStreamTest, MemoryWriteGrowsBy512OrByTheWrite) {
    const struct {
        std::vector<uint32_t> writes;
        std::vector<uint32_t> capacities;  // after each write
    } cases[] = {
        {{0}, {512}},                 // a write of nothing still takes the first block
        {{600}, {1112}},              // 512, then 512 + 600 at once
        {{512}, {512}},               // exactly fills the first block
        {{100, 500}, {512, 1024}},    // a small overflow grows by 512
        {{100, 412, 1}, {512, 512, 1024}},
        {{10, 1000}, {512, 1512}},    // a large one by its own size
    };
    for (const auto& c : cases) {
        const GuestVa s = open_write();
        ASSERT_NE(s, 0u);
        // Emptied after the open, so the first entry below belongs to the first write and not to
        // the stream record.
        allocations().clear();
        Bytes expected;
        for (size_t i = 0; i < c.writes.size(); ++i) {
            Bytes chunk(c.writes[i]);
            // The pattern runs on from one write to the next, modulo 256, so a chunk stored at the
            // wrong place shows up in the final comparison.
            for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<uint8_t>(expected.size() + k);
            put_bytes(kScratch, chunk);
            EXPECT_EQ(call_guest(gva::EngStreamWrite, {s, kScratch, c.writes[i]}), s);
            EXPECT_EQ(field(s, kSize), c.capacities[i]) << "write " << i;
            append(expected, chunk);
        }
        EXPECT_EQ(allocations().front(), 512u) << "the first block comes from alloc(512)";
        // The close reports the bytes written, not the capacity: a single write of nothing gives
        // an empty result although 512 bytes were taken.
        EXPECT_EQ(close_written(s), expected);
    }
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(EngStreamTest, MemoryWriteFailuresKeepTheBlock) {
    const GuestVa s = open_write();
    // Makes the next allocation fail, which is the one for the first block.
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngStreamWrite, {s, kScratch, 4}), 0u);
    EXPECT_EQ(take_error(), kOutOfMemory);
    EXPECT_EQ(field(s, kData), 0u);

    // A capacity that would pass 4 GB is refused before the reallocation.
    const GuestVa data = 0x00600000;
    store32(s + kData, data);
    // Position equals capacity, so even 4 bytes need growth, and 0xFFFFFF00 + 512 would wrap to
    // 0x100 in 32 bits.
    store32(s + kSize, 0xFFFFFF00u);
    store32(s + kPosition, 0xFFFFFF00u);
    const size_t allocs = allocations().size();
    EXPECT_EQ(call_guest(gva::EngStreamWrite, {s, kScratch, 4}), 0u);
    EXPECT_EQ(take_error(), kOutOfMemory);
    // An unchanged count shows that the refusal came from the size check and not from an allocator
    // that failed.
    EXPECT_EQ(allocations().size(), allocs);
    EXPECT_EQ(field(s, kData), data);
    EXPECT_EQ(field(s, kSize), 0xFFFFFF00u);
    EXPECT_EQ(field(s, kPosition), 0xFFFFFF00u);
}

// A short read is not a plain success: it delivers what is left, here 6 - 2 = 4 bytes of the 10
// asked for, and records the end of data as well.
TEST_F(EngStreamTest, ShortMemoryReadGivesWhatIsLeft) {
    const GuestVa s = open_read({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(call_guest(gva::EngStreamSkip, {s, 2}), s);
    // Cleared so that the two zeros expected behind the four bytes prove nothing was stored past
    // them.
    test_guest_clear(kScratch, 16);
    EXPECT_EQ(call_guest(gva::EngStreamRead, {s, kScratch, 10}), 4u);
    EXPECT_EQ(guest_bytes(kScratch, 6), (Bytes{3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(field(s, kPosition), 6u);
    EXPECT_EQ(take_error(), kEndOfData);
    // At the end a further read gives 0 and records the error anew, since the earlier one was
    // taken.
    EXPECT_EQ(call_guest(gva::EngStreamRead, {s, kScratch, 10}), 0u);
    EXPECT_EQ(take_error(), kEndOfData);
}

TEST_F(EngStreamTest, MemorySkipStopsAtTheEnd) {
    const struct {
        uint32_t skip;
        bool ok;
    } cases[] = {
        {6, true},  // exactly what is left
        {7, false},
        // Lengths from outside data that would wrap the position round.
        {0x80000000u, false},
        {0xFFFFFFFEu, false},
        {0xFFFFFFFFu, false},
    };
    // Each stream starts at position 2 of 8. Added in 32 bits, a skip of 0xFFFFFFFE would land on
    // 0 and one of 0xFFFFFFFF on 1, both before the current position.
    for (const auto& c : cases) {
        const GuestVa s = open_read({1, 2, 3, 4, 5, 6, 7, 8});
        ASSERT_EQ(call_guest(gva::EngStreamSkip, {s, 2}), s);
        EXPECT_EQ(call_guest(gva::EngStreamSkip, {s, c.skip}), c.ok ? s : 0u) << c.skip;
        // A refused skip also moves to the end, so the position is 8 whether the skip succeeded or
        // not.
        EXPECT_EQ(field(s, kPosition), 8u) << "never backwards";
        EXPECT_EQ(take_error(), c.ok ? kNoError : kEndOfData);
        EXPECT_EQ(call_guest(gva::EngStreamClose, {s, 0}), 1u);
    }
}

TEST_F(EngStreamTest, BadTypesAreRefusedExceptBySkipOfNothing) {
    const GuestVa s = kScratch + 0x100;
    test_guest_clear(s, kRecordSize);
    // The jump tables have entries for types 1 to 4, so 7 lies beyond them.
    store32(s + kType, 7);
    store32(s + kOwned, 1);
    // A skip of 0 bytes succeeds without looking at the type, which is why it is tested apart from
    // the calls below.
    EXPECT_EQ(call_guest(gva::EngStreamSkip, {s, 0}), s);
    EXPECT_EQ(pending_error(), kNoError);
    // Each list holds the routine's address followed by its arguments; four entries mean three
    // arguments, three mean two.
    for (const auto& call : {std::vector<uint32_t>{gva::EngStreamRead, s, kScratch, 4},
                             std::vector<uint32_t>{gva::EngStreamWrite, s, kScratch, 4},
                             std::vector<uint32_t>{gva::EngStreamSkip, s, 1},
                             std::vector<uint32_t>{gva::EngStreamClose, s, 0}}) {
        const uint32_t r = call.size() == 4 ? call_guest(call[0], {call[1], call[2], call[3]})
                                            : call_guest(call[0], {call[1], call[2]});
        EXPECT_EQ(r, 0u) << std::hex << call[0];
        EXPECT_EQ(take_error(), kBadType);
    }
    // Type 0 is as bad as 5; an init with a bad type keeps the words it stored.
    EXPECT_EQ(call_guest(gva::EngStreamInit, {s, 0, 0, 1, 0}), 0u);
    EXPECT_EQ(take_error(), kBadType);
    // The record had 1 here. The refused init has already stored its own 0, so a failed init does
    // not leave the record as it was.
    EXPECT_EQ(field(s, kOwned), 0u);
    EXPECT_EQ(call_guest(gva::EngStreamOpen, {5, 1, 0}), 0u);
    EXPECT_EQ(take_error(), kBadType);
}

TEST_F(EngStreamTest, ClosingMemoryStreams) {
    // Never written: no block, nothing written.
    const GuestVa w = open_write();
    // Non-zero filler, so the zeros expected below must have been stored by the close.
    store32(kBlockOut, 0xAAAA);
    store32(kBlockOut + 4, 0xBBBB);
    EXPECT_EQ(call_guest(gva::EngStreamClose, {w, kBlockOut}), 1u);
    EXPECT_EQ(load32(kBlockOut), 0u);
    EXPECT_EQ(load32(kBlockOut + 4), 0u);

    // A read stream leaves the out block alone.
    const GuestVa r = open_read({1, 2, 3});
    store32(kBlockOut, 0xAAAA);
    EXPECT_EQ(call_guest(gva::EngStreamClose, {r, kBlockOut}), 1u);
    EXPECT_EQ(load32(kBlockOut), 0xAAAAu);

    // Append: the caller's block grows behind its bytes.
    const GuestVa block = call_guest(gva::CrtMalloc, {3});
    // The block comes from the guest's malloc because the stream has to grow it and close_written
    // frees the block it gets back.
    put_bytes(block, {7, 8, 9});
    store32(kBlock, block);
    store32(kBlock + 4, 3);
    // Appending starts behind the three bytes already there, so the two new ones do not fit and
    // force the block to grow.
    const GuestVa a = call_guest(gva::EngStreamOpen, {kTypeMemory, kModeAppend, kBlock});
    put_bytes(kScratch, {10, 11});
    EXPECT_EQ(call_guest(gva::EngStreamWrite, {a, kScratch, 2}), a);
    EXPECT_EQ(close_written(a), (Bytes{7, 8, 9, 10, 11}));
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(EngStreamTest, RecordsComeFromTheFreeListAndGoBack) {
    const GuestVa a = open_write();
    // An owned record is one the stream module took from its list and gives back on close.
    EXPECT_EQ(field(a, kOwned), 1u);
    EXPECT_EQ(call_guest(gva::EngStreamClose, {a, 0}), 1u);
    EXPECT_EQ(open_write(), a) << "the record closed is the next one taken";

    // A caller's own record with owned 0 never reaches the list.
    const GuestVa own = kScratch + 0x200;
    // The block has length 0, which a read stream accepts.
    store32(kBlock, kReadData);
    store32(kBlock + 4, 0);
    EXPECT_EQ(call_guest(gva::EngStreamInit, {own, 0, kTypeMemory, kModeRead, kBlock}), own);
    EXPECT_EQ(call_guest(gva::EngStreamClose, {own, 0}), 1u);
    // The record taken earlier is still open, so this open needs another one, and it must not be
    // the caller's.
    EXPECT_NE(open_write(), own);

    // A bad memory mode gives the record back at once.
    const GuestVa next = call_guest(gva::EngStreamOpen, {kTypeMemory, 9, kBlock});
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(take_error(), kBadMode);
}

TEST_F(EngStreamTest, FileWithABadModeRecordsBothErrorsAndGivesTheRecordBack) {
    std::vector<uint32_t> codes;
    // Stands in for the engine's error code routine: it notes the code and hands it back
    // unchanged, so the error is still recorded as usual.
    ScopedFake code(gva::EngErrorCode, [&] {
        codes.push_back(stack_arg32(0));
        answer_eax(stack_arg32(0));
        ret();
    });
    // Opening and closing one stream puts a known record at the head of the free list. If the
    // failed open below gives its record back, the next open returns this same address.
    const GuestVa probe = open_write();
    call_guest(gva::EngStreamClose, {probe, 0});
    codes.clear();
    EXPECT_EQ(open_file("x.bin", 4), 0u);
    // The stream code reports the bad mode first, then the failed open is reported with the same
    // code a missing file gives.
    EXPECT_EQ(codes, (std::vector<uint32_t>{0x0D, 0x80000002}));
    EXPECT_EQ(take_error(), kBadMode) << "the first error stays";
    EXPECT_TRUE(opened_names().empty()) << "no open is tried";
    EXPECT_EQ(open_write(), probe) << "the record went back";
}

TEST_F(EngStreamTest, FilesByNameReadWriteSkipAndClose) {
    const GuestVa w = open_file("data.bin", kModeWrite);
    ASSERT_NE(w, 0u);
    put_bytes(kScratch, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(call_guest(gva::EngStreamWrite, {w, kScratch, 9}), w);
    EXPECT_EQ(call_guest(gva::EngStreamClose, {w, 0}), 1u);
    // The close also flushes the host file, so its contents can be compared only after it.
    EXPECT_EQ(fclose_calls(), 1u);
    EXPECT_EQ(file_bytes("data.bin"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    const GuestVa r = open_file("data.bin", kModeRead);
    // Skipping 3 of 9 bytes leaves 4 to 9: the first read takes 4, 5, 6 and 7, and the second
    // finds two bytes and records the end of data.
    EXPECT_EQ(call_guest(gva::EngStreamSkip, {r, 3}), r);
    test_guest_clear(kScratch, 16);
    EXPECT_EQ(call_guest(gva::EngStreamRead, {r, kScratch, 4}), 4u);
    EXPECT_EQ(guest_bytes(kScratch, 4), (Bytes{4, 5, 6, 7}));
    EXPECT_EQ(call_guest(gva::EngStreamRead, {r, kScratch, 4}), 2u);
    EXPECT_EQ(take_error(), kEndOfData);
    // A write to a file opened for reading fails in the file table.
    EXPECT_EQ(call_guest(gva::EngStreamWrite, {r, kScratch, 4}), 0u);
    // This comparison needs the end-of-data error to have been taken above, because a pending
    // first error would hide the later one.
    EXPECT_EQ(take_error(), (EngError{0, 0x8000001C}));
    EXPECT_EQ(call_guest(gva::EngStreamClose, {r, 0}), 1u);

    EXPECT_EQ(open_file("missing.bin", kModeRead), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000002}));
}

TEST_F(EngStreamTest, FileSkipBeyondASignedSeekRecordsEndOfDataWithoutSeeking) {
    write_file("big.bin", {1, 2, 3, 4});
    const GuestVa r = open_file("big.bin", kModeRead);
    unsigned seeks = 0;
    // Covers the fixture's seek for this test, counting calls and reporting success without moving
    // the file.
    ScopedFake seek(gva::CrtFseek, [&] {
        ++seeks;
        answer_eax(0);
        ret();
    });
    // As a signed 32-bit offset 0x80000000 is negative and would seek backwards, so it is refused
    // first. 0x7FFFFFFF is the largest length that still reaches the seek; it succeeds although
    // the file has 4 bytes, because the seek's answer is what decides.
    EXPECT_EQ(call_guest(gva::EngStreamSkip, {r, 0x80000000u}), 0u);
    EXPECT_EQ(take_error(), kEndOfData);
    EXPECT_EQ(seeks, 0u);
    EXPECT_EQ(call_guest(gva::EngStreamSkip, {r, 0x7FFFFFFFu}), r);
    EXPECT_EQ(seeks, 1u);
}

TEST_F(EngStreamTest, FileHandleStreamsLeaveTheHandleOpen) {
    write_file("h.bin", {5, 6});
    put_string(kScratch + 0x300, "h.bin");
    // The address is that of the read mode string placed by the fixture.
    const GuestVa handle = call_guest(gva::CrtFopen, {kScratch + 0x300, 0x3348D4});
    ASSERT_NE(handle, 0u);
    const GuestVa s = call_guest(gva::EngStreamOpen, {kTypeFileHandle, 77, handle});  // the mode is not tested
    ASSERT_NE(s, 0u);
    EXPECT_EQ(field(s, kHandle), handle);
    EXPECT_EQ(call_guest(gva::EngStreamRead, {s, kScratch, 2}), 2u);
    EXPECT_EQ(call_guest(gva::EngStreamClose, {s, 0}), 1u);
    // The handle stays with whoever opened it; here the fixture closes the file at teardown.
    EXPECT_EQ(fclose_calls(), 0u);
}

TEST_F(EngStreamTest, CallbackStreamsCallTheGuestCallbacks) {
    // kData is here the word handed to the callbacks as their first argument. It hides the record
    // offset of the same name used in other tests.
    constexpr GuestVa kClose = kTestRoutines, kRead = kTestRoutines + 0x10, kWrite = kTestRoutines + 0x20,
                      kSkip = kTestRoutines + 0x30, kData = 0xDA7A;
    std::vector<std::vector<uint32_t>> seen;
    uint32_t answer = 1;
    // The fakes share this body: n is the number of stack arguments to note, and the answer is
    // read at call time, so the test can change it between calls.
    auto log = [&](unsigned n) {
        std::vector<uint32_t> args;
        for (unsigned i = 0; i < n; ++i) args.push_back(stack_arg32(i));
        seen.push_back(args);
        answer_eax(answer);
        ret();
    };
    ScopedFake close(kClose, [&] { log(1); });
    ScopedFake read(kRead, [&] { log(3); });
    ScopedFake write(kWrite, [&] { log(3); });
    ScopedFake skip(kSkip, [&] { log(2); });
    const GuestVa cbs = kScratch + 0x400;
    // The callback block is five words in this order: close, read, write, skip and the data word.
    for (uint32_t i = 0; i < 5; ++i) store32(cbs + 4 * i, std::vector<uint32_t>{kClose, kRead, kWrite, kSkip, kData}[i]);
    const GuestVa s = call_guest(gva::EngStreamOpen, {kTypeCallbacks, 0, cbs});
    ASSERT_NE(s, 0u);

    answer = 3;
    // A count of 3 for 9 bytes asked is passed on and, unlike a short memory read, records no end
    // of data.
    EXPECT_EQ(call_guest(gva::EngStreamRead, {s, kScratch, 9}), 3u) << "the callback's count unchanged";
    answer = 1;
    // For write and skip a non-zero answer becomes the stream's address and a zero answer becomes
    // 0.
    EXPECT_EQ(call_guest(gva::EngStreamWrite, {s, kScratch, 9}), s);
    EXPECT_EQ(call_guest(gva::EngStreamSkip, {s, 5}), s);
    answer = 0;
    EXPECT_EQ(call_guest(gva::EngStreamWrite, {s, kScratch, 1}), 0u);
    EXPECT_EQ(call_guest(gva::EngStreamSkip, {s, 1}), 0u);
    EXPECT_EQ(pending_error(), kNoError) << "a failed callback records nothing";
    // The callback still answers 0 here, yet the close returns 1: its answer is not used.
    EXPECT_EQ(call_guest(gva::EngStreamClose, {s, 0}), 1u);
    const std::vector<std::vector<uint32_t>> expected = {
        {kData, kScratch, 9}, {kData, kScratch, 9}, {kData, 5}, {kData, kScratch, 1}, {kData, 1}, {kData}};
    EXPECT_EQ(seen, expected);

    // No close callback: closing still succeeds.
    store32(cbs, 0);
    const GuestVa t = call_guest(gva::EngStreamOpen, {kTypeCallbacks, 0, cbs});
    EXPECT_EQ(call_guest(gva::EngStreamClose, {t, 0}), 1u);
    // An unchanged count shows that no callback ran for this close.
    EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(EngStreamTest, KindsComeFromTheTitlesJumpTables) {
    // A title whose tables put memory streams at type 4 and callbacks at type 3.
    for (unsigned t = 0; t < 5; ++t) {
        // Offset 12 is the entry of type 4 and offset 8 that of type 3. Both are changed in all
        // five tables, because open, read, write, skip and close have to agree on what a type
        // means.
        store32(kStreamTables[t] + 12, kStreamCases[t][2]);
        store32(kStreamTables[t] + 8, kStreamCases[t][3]);
    }
    store32(kBlock, kReadData);
    store32(kBlock + 4, 2);
    put_bytes(kReadData, {0x11, 0x22});
    // Type 4 now takes the address and length block of a memory stream rather than a block of
    // callbacks.
    const GuestVa s = call_guest(gva::EngStreamOpen, {4, kModeRead, kBlock});
    ASSERT_NE(s, 0u);
    EXPECT_EQ(call_guest(gva::EngStreamRead, {s, kScratch, 2}), 2u);
    EXPECT_EQ(guest_bytes(kScratch, 2), (Bytes{0x11, 0x22}));

    // An entry that is none of the known cases is followed as a jump: a routine there answers.
    constexpr GuestVa kOther = kTestRoutines + 0x40;
    ScopedFake other(kOther, [] {
        answer_eax(0x5150);
        ret();
    });
    // Table 1 is the one used by reads, so of the five operations only a read of type 4 goes to
    // the new routine.
    store32(kStreamTables[1] + 12, kOther);
    EXPECT_EQ(call_guest(gva::EngStreamRead, {s, kScratch, 2}), 0x5150u);
    EXPECT_EQ(other.calls(), 1u);
}

TEST_F(EngStreamTest, ModuleCloseDestroysTheFreeList) {
    EXPECT_EQ(load32(kOpenCount), 1u);
    const GuestVa list = load32(kGlobals + kStreamPartOffset);
    ASSERT_NE(list, 0u);
    // This stream is left open on purpose of the check below: closing the module must release its
    // record too.
    open_write();
    EXPECT_EQ(call_guest(gva::EngStreamModuleClose, {kGlobals, kStreamPartOffset, 4}), kGlobals);
    EXPECT_EQ(load32(kOpenCount), 0u);
    // After the close the part still holds the old list address, so a non-zero word there does not
    // mean the module is open.
    EXPECT_EQ(load32(kGlobals + kStreamPartOffset), list) << "the part keeps the stale word";
    EXPECT_EQ(live_blocks(), 0u);

    // An open that cannot allocate its list returns 0 and must not raise the open count.
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngStreamModuleOpen, {kGlobals, kStreamPartOffset, 4}), 0u);
    EXPECT_EQ(load32(kOpenCount), 0u);
}
}  // namespace
