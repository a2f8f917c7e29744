// The engine's file functions over the loader: the table the installer fills, a file read end
// to end through it, the twenty open-file records, invalid file pointers and the stdio
// conventions of each answer.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/flow/title_files_fixture.h"
#include "title/flow/file_names.h"

GUEST_EXTERN(InstallLoaderFileFuncs, 0x075090)

using namespace titlefiles;

namespace {
// Word s of this table holds the address of stdio function s, so a lookup reads kTable + 4 * s.
constexpr GuestVa kTable = 0x3F31E4;
constexpr GuestVa kBuffer = 0x00500000;
constexpr uint32_t kMinus1 = 0xFFFFFFFFu;

// The order is the table's layout, since each value is used as an index: kSeek is 8, so its
// function address lies at 0x3F31E4 + 32 = 0x3F3204. Reordering the names would send calls to the
// wrong function.
enum Slot : uint32_t { kExists, kOpen, kClose, kRead, kWrite, kGets, kPuts, kEof, kSeek, kFlush, kTell };

class TitleFilesTableTest : public TitleFilesTest {
protected:
    void SetUp() override {
        TitleFilesTest::SetUp();
        // The installer runs after the base set-up and must succeed, because slot() finds its
        // targets only through the table it fills.
        ASSERT_EQ(call_guest(gva::InstallLoaderFileFuncs, {}), 1u);
    }
    // Loads the function address from guest memory at each call, so the tests go through the
    // installed table and not straight to the named routines.
    uint32_t slot(Slot s, std::initializer_list<uint32_t> args) { return call_guest(load32(kTable + 4 * s), args); }
};

TEST_F(TitleFilesTableTest, InstallerPutsTheElevenFunctionsInStdioOrder) {
    const GuestVa expected[11] = {gva::TitleFileExists, gva::TitleFileOpen, gva::TitleFileClose, gva::TitleFileRead,
                                  gva::TitleFileWrite,  gva::TitleFileGets, gva::TitleFilePuts,  gva::TitleFileEof,
                                  gva::TitleFileSeek,   gva::TitleFileFlush, gva::TitleFileTell};
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(load32(kTable + 4 * i), expected[i]) << "slot " << i;
}

TEST_F(TitleFilesTableTest, AFileReadsEndToEndThroughTheTable) {
    write_file("data\\notes.txt", {'o', 'n', 'e', '\n', 't', 'w', 'o', '\n', 'x', 'y', 'z'});
    EXPECT_EQ(slot(kExists, {text("data\\notes.txt")}), 1u);
    EXPECT_EQ(slot(kExists, {text("data\\none.txt")}), 0u);
    EXPECT_TRUE(files.empty()) << "the existence test closes what it opened";

    const uint32_t f = slot(kOpen, {text("data\\notes.txt"), text("rb")});
    // With nothing else open, the first record is handed out, and its address serves as the file
    // pointer.
    ASSERT_EQ(f, kFileTable);
    EXPECT_EQ(load32(f + kFileInUse), 1u);
    EXPECT_EQ(slot(kGets, {kBuffer, 16, f}), kBuffer);
    EXPECT_EQ(text_at(kBuffer), "one\n");
    // The line read took 4 of the 11 bytes. Asking for 4 items of 2 bytes gets the remaining 7:
    // the answer counts 3 whole items, yet all 7 bytes land in the buffer and the position moves
    // to 11.
    EXPECT_EQ(slot(kRead, {kBuffer, 2, 4, f}), 3u) << "whole items: 7 of 8 bytes were left";
    EXPECT_EQ(bytes_at(kBuffer, 7), (std::vector<uint8_t>{'t', 'w', 'o', '\n', 'x', 'y', 'z'}));
    EXPECT_EQ(slot(kTell, {f}), 11u);
    EXPECT_EQ(slot(kEof, {f}), 1u);
    EXPECT_EQ(slot(kSeek, {f, 0, 0}), 0u);
    EXPECT_EQ(slot(kEof, {f}), 0u);
    // The offset is signed: 0xFFFFFFFE is -2 from the end (origin 2), which puts the position at 9
    // and leaves 2 bytes for the next read.
    EXPECT_EQ(slot(kSeek, {f, 0xFFFFFFFEu, 2}), 0u);
    EXPECT_EQ(slot(kRead, {kBuffer, 1, 8, f}), 2u);
    EXPECT_EQ(slot(kSeek, {f, 100, 0}), 1u) << "a failed seek is 1";
    EXPECT_EQ(slot(kWrite, {kBuffer, 1, 4, f}), 0u);
    EXPECT_EQ(slot(kPuts, {text("x"), f}), 1u);
    EXPECT_EQ(slot(kFlush, {f}), 1u);
    EXPECT_EQ(slot(kClose, {f}), 0u);
    EXPECT_EQ(load32(f + kFileInUse), 0u);
    EXPECT_TRUE(files.empty());

    EXPECT_EQ(call_guest(gva::TitleFileSize, {text("data\\notes.txt")}), 11u);
    EXPECT_EQ(call_guest(gva::TitleFileSize, {text("data\\none.txt")}), 0u);
    EXPECT_TRUE(files.empty());
}

// Null and foreign pointers (inside the table but not a record, and just past it) get each
// function's own answer and make no request.
TEST_F(TitleFilesTableTest, InvalidFilesGetEachFunctionsOwnAnswer) {
    struct Row {
        Slot slot;
        std::vector<uint32_t> args;  // 0xF11E marks the file argument
        uint32_t answer;
    };
    const std::vector<Row> rows = {
        {kClose, {0xF11E}, kMinus1},         {kRead, {kBuffer, 1, 1, 0xF11E}, 0}, {kWrite, {kBuffer, 1, 1, 0xF11E}, 0},
        {kGets, {kBuffer, 8, 0xF11E}, 0},    {kPuts, {kBuffer, 0xF11E}, kMinus1}, {kEof, {0xF11E}, 0},
        {kSeek, {0xF11E, 0, 0}, 1},          {kFlush, {0xF11E}, kMinus1},        {kTell, {0xF11E}, kMinus1},
    };
    // The three bad values are null, an address 4 bytes into the first record, and the address
    // where a record after the last one would start.
    for (const GuestVa bad : {0u, kFileTable + 4, kFileTable + kFileCount * kFileBytes}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "slot " << r.slot << " file " << std::hex << bad);
            std::vector<uint32_t> a = r.args;
            for (uint32_t& x : a) x = x == 0xF11E ? bad : x;
            const GuestVa fn = load32(kTable + 4 * r.slot);
            uint32_t got;
            // An initializer list cannot be built from a vector whose length is known only at run
            // time, so each argument count has its own call; the default serves the four arguments
            // of read and write.
            switch (a.size()) {
                case 1: got = call_guest(fn, {a[0]}); break;
                case 2: got = call_guest(fn, {a[0], a[1]}); break;
                case 3: got = call_guest(fn, {a[0], a[1], a[2]}); break;
                default: got = call_guest(fn, {a[0], a[1], a[2], a[3]}); break;
            }
            EXPECT_EQ(got, r.answer);
        }
    }
    // The counter starts at 0 for each test, so this also covers the installer's run in SetUp.
    EXPECT_EQ(requests, 0u);
}

TEST_F(TitleFilesTableTest, TwentyRecordsServeOpenFilesAndTheTwentyFirstIsRefusedWithoutARequest) {
    write_file("a.bin", {1, 2, 3});
    std::vector<uint32_t> open;
    for (uint32_t i = 0; i < kFileCount; ++i) open.push_back(slot(kOpen, {text("a.bin"), text("rb")}));
    for (uint32_t i = 0; i < kFileCount; ++i) EXPECT_EQ(open[i], kFileTable + i * kFileBytes);
    const unsigned before = requests;
    EXPECT_EQ(slot(kOpen, {text("a.bin"), text("rb")}), 0u);
    // The existence test opens the file itself and needs a free record, so with a full table it
    // answers 0 even for a file that is there.
    EXPECT_EQ(slot(kExists, {text("a.bin")}), 0u);
    EXPECT_EQ(requests, before);

    EXPECT_EQ(slot(kClose, {open[7]}), 0u);
    EXPECT_EQ(slot(kExists, {text("a.bin")}), 1u);
    EXPECT_EQ(slot(kOpen, {text("a.bin"), text("rb")}), open[7]) << "the lowest free record";
    // A failed open gives its record back.
    EXPECT_EQ(slot(kClose, {open[3]}), 0u);
    // Record 3 is the only free one here, so it is the one a failing open could have kept.
    EXPECT_EQ(slot(kOpen, {text("missing.bin"), text("rb")}), 0u);
    EXPECT_EQ(load32(open[3] + kFileInUse), 0u);
}

// The loader's answers turned into stdio's: with no request to be had, close reports 1 and still
// frees the record, read and eof pass -1 on, and seek reports a failure. An unknown seek origin
// and reads of zero-byte items never reach the loader.
TEST_F(TitleFilesTableTest, LoaderAnswersBecomeStdioAnswers) {
    write_file("a.bin", std::vector<uint8_t>(10, 7));
    const uint32_t f = slot(kOpen, {text("a.bin"), text("rb")});
    ASSERT_NE(f, 0u);
    unsigned before = requests;
    EXPECT_EQ(slot(kSeek, {f, 0, 3}), 1u);
    EXPECT_EQ(slot(kRead, {kBuffer, 0, 5, f}), 0u);
    EXPECT_EQ(requests, before);
    EXPECT_EQ(call_guest(gva::LoaderNameQuery, {text("a.bin")}), 1u);

    // The file was opened before this switch, so its record is valid and the answers below come
    // from the missing request, not from the file pointer check.
    no_request = true;
    EXPECT_EQ(slot(kRead, {kBuffer, 1, 5, f}), kMinus1);
    EXPECT_EQ(slot(kEof, {f}), kMinus1);
    EXPECT_EQ(slot(kSeek, {f, 0, 0}), 1u);
    EXPECT_EQ(call_guest(gva::LoaderNameQuery, {text("a.bin")}), kMinus1);
    // The record is given up even though close reports 1, so failed closes do not use up the
    // twenty records.
    EXPECT_EQ(slot(kClose, {f}), 1u);
    EXPECT_EQ(load32(f + kFileInUse), 0u);
    EXPECT_EQ(slot(kOpen, {text("a.bin"), text("rb")}), 0u);
    EXPECT_EQ(load32(f + kFileInUse), 0u);
}
}  // namespace
