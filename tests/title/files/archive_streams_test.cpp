/*
 * Exercises streams, which present one archive entry as if it were a file. Two archives are opened
 * for every test, both holding "both.wav" with different sizes and letters, so a result shows
 * which archive served it. Streams are copies of the archive's data file record: they share its
 * handle but keep their own position, flags and cache. The later tests queue reads, seeks and
 * opens, and these count as done only after RunFileRequests has been called.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/files/archive_fixture.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
constexpr GuestVa kBuffer = 0x00500000, kPath = kScratch + 0xB00, kMode = kScratch + 0xB80;
// No routine is needed at this address; a ScopedFake is put there by the test that queues a
// callback.
constexpr GuestVa kCallback = 0x0D0000;
constexpr uint32_t kMinus1 = 0xFFFFFFFFu;

// The letters repeat after 23 bytes, so data read from a slightly wrong offset does not match:
// byte 22 is the last of a run and byte 23 is `first` again.
std::string bytes_of(uint32_t n, char first) {
    std::string s(n, '\0');
    for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 23);
    return s;
}

class ArchiveStreamsTest : public ArchivesTest {
protected:
    GuestVa first = 0, second = 0;  // second is the newer archive
    void SetUp() override {
        // The base must start the loader before the archives can be written and opened. Clearing
        // the buffer lets tests see that bytes after a read stayed 0.
        ArchivesTest::SetUp();
        test_guest_clear(kBuffer, 0x1000);
        write_archive("first.arc", {{"d:\\both.wav", bytes_of(40, 'a')}, {"d:\\hundred.wav", bytes_of(130, 'h')}});
        write_archive("second.arc", {{"d:\\both.wav", bytes_of(30, 'A')}, {"d:\\lines.txt", "ab\ncd\n"}});
        first = open_archive("first.arc");
        second = open_archive("second.arc");
        ASSERT_NE(first, 0u);
        ASSERT_NE(second, 0u);
    }
    // A null mode passes address 0 to the guest instead of a text, which is a case of its own.
    GuestVa open(const std::string& path, const char* mode = "r") {
        put_text(kPath, path);
        if (mode) put_text(kMode, mode);
        return call_guest(gva::ArchiveStreamOpen, {kPath, mode ? kMode : 0u});
    }
    uint32_t position(GuestVa s) { return load32(s + kStreamPosition); }
    uint32_t seek(GuestVa s, int32_t offset, uint32_t origin) {
        return call_guest(gva::ArchiveStreamSeek, {s, static_cast<uint32_t>(offset), origin});
    }
    std::string buffer(uint32_t n) {
        std::string s(n, '\0');
        for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<char>(load8(kBuffer + i));
        return s;
    }
};

// An archive name that matches an open one, in any case, limits the lookup to it. A name that
// matches none, like "closed.arc", is ignored and the newest archive holding the entry answers.
// The part before the colon may have 63 characters; with 64 the open fails.
TEST_F(ArchiveStreamsTest, PathsFindTheirEntryInTheNamedOrNewestArchive) {
    struct Row {
        std::string path;
        GuestVa* archive;  // null: no stream
        uint32_t size;
    } rows[] = {
        {"first.arc:both.wav", &first, 40},
        {"SECOND.ARC:Both.WAV", &second, 30},
        {"both.wav", &second, 30},
        {"closed.arc:hundred.wav", &first, 130},
        {"second.arc:hundred.wav", nullptr, 0},
        {"absent.wav", nullptr, 0},
        {std::string(64, 'a') + ":both.wav", nullptr, 0},
        {std::string(63, 'a') + ":both.wav", &second, 30},
        {"first.arc:" + std::string(61, 'b'), nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const GuestVa s = open(row.path);
        if (row.archive == nullptr) {
            EXPECT_EQ(s, 0u);
            continue;
        }
        ASSERT_NE(s, 0u);
        EXPECT_EQ(load32(s + kStreamArchive), *row.archive);
        EXPECT_EQ(load32(s + kStreamEntrySize), row.size);
        EXPECT_EQ(position(s), 0u);
        EXPECT_EQ(load32(s + kFileFlags) & (kFileOpen | kFileIsStream), kFileOpen | kFileIsStream);
        EXPECT_EQ(text_at(s + kStreamName).substr(0, 3), "d:\\");
        // Returns the stream to the pool, which the count after the loop relies on.
        call_guest(gva::ArchiveStreamClose, {s});
    }
    EXPECT_EQ(streams_in_use(), 0u);
}

TEST_F(ArchiveStreamsTest, ReadsStopAtWholeElementsBeforeTheEntrysEnd) {
    const GuestVa s = open("first.arc:both.wav");
    ASSERT_EQ(seek(s, 10, 0), 0u);
    // From position 10 there are 30 bytes left, which hold 7 whole elements of 4. The read takes
    // 28 bytes and stops at 38, leaving 2.
    EXPECT_EQ(call_guest(gva::ArchiveStreamRead, {kBuffer, 4, 10, s}), 7u);
    EXPECT_EQ(position(s), 38u);
    EXPECT_EQ(buffer(28), bytes_of(40, 'a').substr(10, 28));
    EXPECT_EQ(load8(kBuffer + 28), 0u) << "nothing past the elements";
    // The last two bytes make one element, which brings the position to the entry's end at 40.
    EXPECT_EQ(call_guest(gva::ArchiveStreamRead, {kBuffer, 2, 5, s}), 1u);
    EXPECT_EQ(call_guest(gva::ArchiveStreamRead, {kBuffer, 1, 5, s}), 0u) << "at the end";
    EXPECT_EQ(call_guest(gva::ArchiveStreamRead, {kBuffer, 0, 5, s}), 0u) << "element size 0";
    EXPECT_EQ(call_guest(gva::ArchiveStreamTell, {s}), 40u);
}

TEST_F(ArchiveStreamsTest, SeeksKeepTheEndFlagAndRefuseOutsideTheEntry) {
    const GuestVa s = open("first.arc:both.wav");
    // Origins are 0 for the start, 1 for the current place and 2 for the end, from which the
    // offset counts backwards: 10 from the end of 40 is 30. A refused seek still changes the
    // position: to -1 for a negative target or an unknown origin, and to 41 for one byte past the
    // end.
    struct Step {
        int32_t offset;
        uint32_t origin, result, position;
        bool at_end;
    } steps[] = {
        {0, 2, 0, 40, true},       {10, 2, 0, 30, false},   {5, 1, 0, 35, false},
        {-1, 0, kMinus1, kMinus1, false}, {3, 7, kMinus1, kMinus1, false}, {41, 0, kMinus1, 41, false},
        {0, 0, 0, 0, false},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << st.offset << " from " << st.origin);
        EXPECT_EQ(seek(s, st.offset, st.origin), st.result);
        EXPECT_EQ(position(s), st.position);
        // The end flag is compared only after a seek that succeeded.
        if (st.result == 0) {
            EXPECT_EQ((load32(s + kFileFlags) & kFileAtEnd) != 0, st.at_end);
        }
        // The -1 position is a very large unsigned number, so it takes this branch as well as 41
        // does.
        if (st.position > 40) {
            EXPECT_EQ(call_guest(gva::ArchiveStreamRead, {kBuffer, 1, 4, s}), 0u);
        }
    }
    // The last step went back to 0, so a valid seek is enough to recover from the refused ones.
    EXPECT_EQ(call_guest(gva::ArchiveStreamRead, {kBuffer, 1, 4, s}), 4u) << "reading works again";
    EXPECT_EQ(buffer(4), bytes_of(40, 'a').substr(0, 4));
}

TEST_F(ArchiveStreamsTest, EntrySizeTakesNoStreamAndTheFiftyFirstOpenFails) {
    put_text(kPath, "hundred.wav");
    EXPECT_EQ(call_guest(gva::ArchiveEntrySize, {kPath}), 130u);
    put_text(kPath, "absent.wav");
    EXPECT_EQ(call_guest(gva::ArchiveEntrySize, {kPath}), 0u);
    EXPECT_EQ(streams_in_use(), 0u);
    // The streams are deliberately left open, to use up the pool.
    for (int i = 0; i < 50; ++i) ASSERT_NE(open("both.wav"), 0u) << i;
    EXPECT_EQ(open("both.wav"), 0u);
    put_text(kPath, "hundred.wav");
    // Measuring takes a stream for the length of the call, so with the pool used up even a present
    // entry answers 0.
    EXPECT_EQ(call_guest(gva::ArchiveEntrySize, {kPath}), 0u) << "no stream to measure with";
}

TEST_F(ArchiveStreamsTest, EntryExistsLooksInTheNamedOrEveryArchive) {
    // As with opening, an archive name that is not open widens the search to all archives. The
    // length limit differs, though: 67 characters before the colon are accepted here and 68 are
    // not.
    const std::pair<std::string, uint32_t> rows[] = {
        {"lines.txt", 1}, {"first.arc:hundred.wav", 1}, {"first.arc:lines.txt", 0}, {"other.arc:lines.txt", 1},
        {"absent", 0},    {std::string(67, 'a') + ":lines.txt", 1}, {std::string(68, 'a') + ":lines.txt", 0},
    };
    for (const auto& [path, found] : rows) {
        put_text(kPath, path);
        EXPECT_EQ(call_guest(gva::ArchiveEntryExists, {kPath}), found) << path;
    }
}

TEST_F(ArchiveStreamsTest, ModesSetTheDirectReadBitAndOpenEntryKeepsTheCopy) {
    const std::pair<const char*, bool> modes[] = {{"ru", true}, {"r", false}, {nullptr, false}};
    for (const auto& [mode, direct] : modes) {
        // The bit is set on the data file first, so the new copy would inherit it. The rows
        // without "u" thereby show that opening clears it.
        store32(load32(first + kArcData) + kFileFlags, load32(load32(first + kArcData) + kFileFlags) | kFileDirect);
        const GuestVa s = open("first.arc:both.wav", mode);
        ASSERT_NE(s, 0u);
        EXPECT_EQ((load32(s + kFileFlags) & kFileDirect) != 0, direct) << (mode ? mode : "no mode");
        // "both.wav" is the first entry, so it starts right after the 16 filler bytes and ends at
        // 56.
        EXPECT_EQ(load32(s + kFileLength), 16u + 40u) << "the entry's end in the data file";
        call_guest(gva::ArchiveStreamClose, {s});
    }
    const GuestVa data = load32(first + kArcData);
    // This routine looks for the name exactly as stored, drive prefix included, though in any case
    // of letters.
    put_text(kPath, "D:\\HUNDRED.WAV");
    const GuestVa s = call_guest(gva::ArchiveStreamOpenEntry, {first, kPath});
    ASSERT_NE(s, 0u);
    EXPECT_EQ(load32(s + kStreamEntry), entry_of(first, 1));
    EXPECT_EQ(load32(s + kStreamEntrySize), 130u);
    // Unlike an open by path, this one leaves the copied flags and length as the data file has
    // them; only the stream bit is added.
    EXPECT_EQ(load32(s + kFileFlags), load32(data + kFileFlags) | kFileIsStream);
    EXPECT_EQ(load32(s + kFileLength), load32(data + kFileLength));
    for (uint32_t i = 0; i < kStreamNameBytes; i += 4) EXPECT_EQ(load32(s + kStreamName + i), load32(data + kStreamName + i));
    put_text(kPath, "hundred.wav");
    EXPECT_EQ(call_guest(gva::ArchiveStreamOpenEntry, {first, kPath}), 0u) << "names are not normalised";
}

TEST_F(ArchiveStreamsTest, StreamsOnOneArchiveKeepTheirOwnPositionsAndCaches) {
    const GuestVa a = open("first.arc:both.wav"), b = open("first.arc:hundred.wav");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(load32(a + kFileHandle), load32(load32(first + kArcData) + kFileHandle));
    EXPECT_EQ(load32(b + kFileHandle), load32(a + kFileHandle));
    // The reads alternate between the two streams. If they shared a position or a cached block,
    // the second read of a would not continue at byte 5.
    EXPECT_EQ(call_guest(gva::ArchiveStreamRead, {kBuffer, 1, 5, a}), 5u);
    EXPECT_EQ(call_guest(gva::ArchiveStreamRead, {kBuffer + 0x100, 1, 7, b}), 7u);
    EXPECT_EQ(call_guest(gva::ArchiveStreamRead, {kBuffer + 5, 1, 5, a}), 5u);
    EXPECT_EQ(buffer(10), bytes_of(40, 'a').substr(0, 10));
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(load8(kBuffer + 0x100 + i), static_cast<uint8_t>(bytes_of(130, 'h')[i]));
    EXPECT_EQ(position(a), 10u);
    EXPECT_EQ(position(b), 7u);
    EXPECT_NE(load32(a + kFileCachedBlock), 0xFFFFFFFFu) << "each copy caches its own block";
    // This value means that no block is cached: the reads went through the copies and left the
    // archive's own record alone.
    EXPECT_EQ(load32(load32(first + kArcData) + kFileCachedBlock), 0xFFFFFFFFu) << "the data file's cache untouched";
    const unsigned closes_before = closes;
    call_guest(gva::ArchiveStreamClose, {a});
    call_guest(gva::ArchiveStreamClose, {b});
    EXPECT_EQ(closes, closes_before) << "the handle belongs to the archive";
    EXPECT_EQ(streams_in_use(), 0u);
}

// The copy's position word starts at the entry's place in the data file and the loader stops
// it at the copy's size word, the entry's end, with the end flag set: the bytes of the data file
// that follow the entry in the same block are not served.
TEST_F(ArchiveStreamsTest, QueuedReadsMoveThePositionAtOnceAndEndAtTheEntrysEnd) {
    // The data of "hundred.wav" starts at 16 + 40 + 3 = 59 in the data file and ends at 189.
    const GuestVa s = open("first.arc:hundred.wav");
    EXPECT_EQ(seek(s, 10, 0), 0u);
    const GuestVa r = call_guest(gva::QueueArchiveStreamRead, {kBuffer, 100, 3, s, kDefaultPriority, 0, 0});
    ASSERT_NE(r, 0u);
    // The position moves by the full 100 * 3 bytes asked for, 10 + 300, even though the entry has
    // only 130.
    EXPECT_EQ(position(s), 310u);
    // The limit of 50 rounds makes a request that never completes fail the test instead of hanging
    // it.
    for (int i = 0; i < 50 && (load32(r + kReqFlags) & kReqDone) == 0; ++i) call_guest(gva::RunFileRequests, {});
    ASSERT_NE(load32(r + kReqFlags) & kReqDone, 0u);
    // Only 130 - 10 = 120 of the 300 bytes exist in the entry.
    EXPECT_EQ(call_guest(gva::GetRequestBytes, {r}), 120u) << "no byte past the entry's end";
    const std::string want = bytes_of(130, 'h').substr(10);
    for (uint32_t i = 0; i < 120; ++i) ASSERT_EQ(load8(kBuffer + i), static_cast<uint8_t>(want[i])) << i;
    EXPECT_EQ(load32(s + kFilePosition), load32(s + kFileLength));
    EXPECT_EQ(load32(s + kFileLength), 16u + 43u + 130u);
    EXPECT_NE(load32(s + kFileFlags) & kFileAtEnd, 0u);
    EXPECT_EQ(position(s), 310u) << "the stream's own position is not the loader's";
}

TEST_F(ArchiveStreamsTest, QueuedSeeksAndOpensAreFinishedAndCompletedByThePump) {
    std::vector<uint32_t> callback_args;
    ScopedFake callback(kCallback, [&] {
        // The second argument, behind the return address and the first one; it carries the value
        // given when the request was queued.
        callback_args.push_back(load32(cpu.esp + 8));
        ret();
    });
    const GuestVa s = open("both.wav");
    const GuestVa seek_r = call_guest(gva::QueueArchiveStreamSeek, {s, 0, 2, kDefaultPriority, kCallback, 77});
    ASSERT_NE(seek_r, 0u);
    EXPECT_EQ(position(s), 30u) << "sought at once";
    // The seek has already been carried out, so the request enters the queue finished. Its done
    // flag and its callback still wait for the pump.
    EXPECT_EQ(load32(seek_r + kReqState), kStateFinished);
    EXPECT_EQ(load32(seek_r + kReqArgA), 0u);
    put_text(kPath, "lines.txt");
    const GuestVa open_r = call_guest(gva::QueueArchiveStreamOpen, {kPath, 0});
    ASSERT_NE(open_r, 0u);
    EXPECT_EQ(load32(open_r + kReqState), kStateFinished);
    EXPECT_EQ(load32(open_r + kReqKind), kKindOpen);
    // For an open this word holds the new stream, where the seek above has its answer of 0.
    const GuestVa opened = load32(open_r + kReqArgA);
    EXPECT_EQ(load32(opened + kStreamEntrySize), 6u);
    call_guest(gva::RunFileRequests, {});
    EXPECT_NE(load32(seek_r + kReqFlags) & kReqDone, 0u);
    EXPECT_NE(load32(open_r + kReqFlags) & kReqDone, 0u);
    // The open was queued without a callback, so one call is all there is.
    EXPECT_EQ(callback_args, std::vector<uint32_t>{77});
    // Without a current group neither routine can queue a request, and both answer 0.
    store32(kCurrentGroup, 0);
    EXPECT_EQ(call_guest(gva::QueueArchiveStreamSeek, {s, 0, 0, kDefaultPriority, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::QueueArchiveStreamOpen, {kPath, 0}), 0u);
}

TEST_F(ArchiveStreamsTest, GetsEndsTheLineAtTheNewlineAndStandsAfterIt) {
    const GuestVa s = open("lines.txt");
    // The text is "ab", newline, "cd", newline. The newline at byte 2 ends the line and is
    // dropped, and the position becomes 3 however much was read to find it.
    EXPECT_EQ(call_guest(gva::ArchiveStreamGets, {kBuffer, 16, s}), kBuffer);
    EXPECT_EQ(text_at(kBuffer), "ab");
    EXPECT_EQ(position(s), 3u);
    EXPECT_EQ(call_guest(gva::ArchiveStreamHasData, {s}), kMinus1);
    // A count of 2 yields two characters here, where C's fgets would yield one. The position is
    // now 5, in front of the last newline.
    EXPECT_EQ(call_guest(gva::ArchiveStreamGets, {kBuffer, 2, s}), kBuffer);
    EXPECT_EQ(text_at(kBuffer), "cd") << "no newline among the bytes read";
    // Only the newline is left, so the line is empty but still counts as read; the next call, at
    // the end, answers 0.
    EXPECT_EQ(call_guest(gva::ArchiveStreamGets, {kBuffer, 16, s}), kBuffer);
    EXPECT_EQ(text_at(kBuffer), "");
    EXPECT_EQ(call_guest(gva::ArchiveStreamHasData, {s}), 0u);
    EXPECT_EQ(call_guest(gva::ArchiveStreamGets, {kBuffer, 16, s}), 0u);
}
}  // namespace
