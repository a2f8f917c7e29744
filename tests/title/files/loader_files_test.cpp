/*
 * Drives the loader's open, close, seek and existence routines and checks the file record they
 * leave and the system calls they make. The fixture switches the name rules off and provides one
 * file of 100 bytes, and the creates, closes and handles kept by LoaderFilesTest show what reached
 * the system. The seek test needs no host file, since it works on a record written by hand.
 */
#include <string>

#include "tests/title/files/files_fixture.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
class LoaderFileOpsTest : public LoaderFilesTest {
protected:
    void SetUp() override {
        LoaderFilesTest::SetUp();
        put_text(0x26453C, "d:\\%s");  // the prefix; no marker or rule matches these names
        put_text(0x26456C, "#");
        put_text(0x264558, "#");
        put_text(0x264544, "#");
        put_text(0x26452C, "#");
        put_text(0x264534, "#");
        // The capital differs from the host file's name on purpose: the opens succeed only because
        // the loader lowers the name.
        put_text(kScratch, "Data.bin");
        make_file("d:\\data.bin", 100);
    }
    // Opens whatever name stands at kScratch, so a test changes the file by writing there first. A
    // null mode is passed on as address 0.
    GuestVa open(const char* mode) {
        if (mode) put_text(kScratch + 0x100, mode);
        return call_guest(gva::OpenLoaderFile, {kScratch, mode ? kScratch + 0x100 : 0});
    }
};

TEST_F(LoaderFileOpsTest, ModesChooseReadingOrCreatingAndDirectReads) {
    struct Row {
        const char* mode;
        uint32_t access, disposition, flags, direct;
    };
    const Row rows[] = {
        {nullptr, 0x80000000u, 3, 0x68000000u, 0},
        {"rb", 0x80000000u, 3, 0x68000000u, 0},
        {"ru", 0x80000000u, 3, 0x68000000u, 0x20},
        {"wb", 0x40000000u, 2, 0, 0},
        {"wu", 0x40000000u, 2, 0, 0x20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode ? r.mode : "(null)");
        // A "w" row empties the file, so it is rebuilt to give each row 100 bytes to start from.
        make_file("d:\\data.bin", 100);
        creates.clear();
        // A cursor of 0 makes the take scan from the base. The cursor moves on with each take and
        // a close does not move it back, so the rows use successive records.
        const GuestVa f = load32(kFileCursor) != 0 ? load32(kFileCursor) : load32(kFileBase);  // the next take
        store32(f + 4, 0x5A5A5A5A);  // leftovers of an earlier use: the take clears the record
        ASSERT_EQ(open(r.mode), f);
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].path, "d:\\data.bin");
        EXPECT_EQ(creates[0].access, r.access);
        EXPECT_EQ(creates[0].share, 0u);
        EXPECT_EQ(creates[0].disposition, r.disposition);
        EXPECT_EQ(creates[0].flags, r.flags);
        // An open record has 0x1 for in use and 0x4 for an open handle, and a "u" in the mode adds
        // 0x20.
        EXPECT_EQ(load32(f + kFileFlags), 0x5u | r.direct);
        EXPECT_EQ(load32(f + 4), 0u);
        EXPECT_EQ(load32(f + kFileLength), r.disposition == 2 ? 0u : 100u);
        EXPECT_EQ(load32(f + kFilePosition), 0u);
        EXPECT_EQ(load32(f + kFileCachedBlock), 0xFFFFFFFFu);
        EXPECT_EQ(call_guest(gva::IsFileAtEnd, {f}), 0u) << "clear after an open, even of an empty file";
        call_guest(gva::CloseLoaderFile, {f});
        EXPECT_TRUE(handles.empty());
        // The close clears 0x1 and 0x4 only, so a direct record goes from 0x25 to 0x20 and keeps
        // that bit until the next take clears it.
        EXPECT_EQ(load32(f + kFileFlags), r.direct);
    }
}

TEST_F(LoaderFileOpsTest, FailedOpensKeepNoRecordAndNoHandle) {
    put_text(kScratch, "missing.bin");
    EXPECT_EQ(open(nullptr), 0u);
    EXPECT_EQ(call_guest(gva::IsLoaderFileFree, {load32(kFileBase)}), 1u);

    put_text(kScratch, "data.bin");
    // The pool holds eight records, so all eight opens succeed only if the failed open above gave
    // its record back.
    for (int i = 0; i < 8; ++i) EXPECT_NE(open("r"), 0u) << i;
    EXPECT_EQ(handles.size(), 8u);
    creates.clear();
    EXPECT_EQ(open("r"), 0u) << "a ninth file";
    // The record is taken before the system is asked, so a full pool leads to no create call and
    // no handle to clean up.
    EXPECT_TRUE(creates.empty());
    EXPECT_EQ(handles.size(), 8u);
}

TEST_F(LoaderFileOpsTest, ClosingARecordWithoutAnOpenHandleDoesNothing) {
    const GuestVa f = open(nullptr);
    call_guest(gva::CloseLoaderFile, {f});
    EXPECT_EQ(closes, 1u);
    EXPECT_EQ(load32(f + kFileFlags), 0u);
    // Without 0x4 the close returns early: it makes no system call and does not free the record
    // either.
    store32(f + kFileFlags, 0x1);  // in use, handle already closed
    call_guest(gva::CloseLoaderFile, {f});
    EXPECT_EQ(closes, 1u);
    EXPECT_EQ(load32(f + kFileFlags), 0x1u);
}

TEST_F(LoaderFileOpsTest, TheExistenceTestClosesItsSearchHandle) {
    EXPECT_EQ(call_guest(gva::FileExistsNow, {kScratch}), 1u);
    EXPECT_EQ(searches.back(), "d:\\data.bin");
    EXPECT_TRUE(handles.empty());
    EXPECT_EQ(closes, 1u);
    put_text(kScratch, "other.bin");
    EXPECT_EQ(call_guest(gva::FileExistsNow, {kScratch}), 0u);
    // A failed search yields no handle, so there is nothing more to close.
    EXPECT_EQ(closes, 1u);
}

// Origin 0 counts from the start, 1 from the current position and 2 back from the end. The result
// is clamped to 0 and the size: 40 + 70 in a file of 100 gives 100, and 40 - 50 gives 0. The end
// flag is set exactly when the final position equals the size, and the call answers 1 even when it
// had to clamp.
TEST_F(LoaderFileOpsTest, SeeksClampToTheFileAndTellWhetherTheyReachedItsEnd) {
    struct Row {
        uint32_t size, position;
        int32_t offset;
        uint32_t origin;
        uint32_t expect;
        bool at_end;
    };
    const Row rows[] = {
        {100, 40, 0, 2, 100, true},          // from the end, offset 0
        {100, 40, 10, 2, 90, false},         // counts back from the end
        {100, 40, 100, 0, 100, true},        // exactly at the size
        {0, 0, 0, 0, 0, true},               // an empty file
        {100, 40, -50, 1, 0, false},         // negative: clamped to 0
        {100, 40, 200, 2, 0, false},         // before the start from the end
        {100, 40, 70, 1, 100, true},         // beyond the end: clamped to the size
        {100, 40, 5, 1, 45, false},
        {100, 40, 5, 3, 40, false},          // unknown origin: position kept
        {100, 40, 5, 0x10000, 5, false},     // only the low 16 bits of the origin count
    };
    // A record outside the pool, with only its flags, length and position filled in.
    const GuestVa f = kScratch + 0x2000;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.offset << " from " << r.origin);
        store32(f + kFileFlags, 0x5 | 0x8);  // the flag of an earlier seek is replaced
        store32(f + kFileLength, r.size);
        store32(f + kFilePosition, r.position);
        EXPECT_EQ(call_guest(gva::SeekLoaderFile, {f, static_cast<uint32_t>(r.offset), r.origin}), 1u);
        EXPECT_EQ(call_guest(gva::GetFilePosition, {f}), r.expect);
        EXPECT_EQ(call_guest(gva::IsFileAtEnd, {f}), r.at_end ? 1u : 0u);
        // Only 0x8 may change; the in-use and open bits must survive a seek.
        EXPECT_EQ(load32(f + kFileFlags) & ~0x8u, 0x5u);
    }
}
}  // namespace
