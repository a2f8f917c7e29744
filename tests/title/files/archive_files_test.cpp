/*
 * Checks how archives are opened, searched, loaded from and closed, using directory and data files
 * written to the host folder. The fixture's writers make the files, open_archive links a record
 * into the guest's list, and the guest routines are then asked for names, entries or data. Lookups
 * without a given archive depend on the order of opening, since the newest is asked first. Names
 * for direct calls go to the same scratch text that search() fills, so a name must be put there
 * again after a search.
 */
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/files/archive_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
// Guest words passed by address: the first receives a loaded entry's size, the second names the
// archive to look in, or holds 0 for any, and receives the one that answered.
constexpr GuestVa kSizeWord = kScratch + 0xC00, kArchiveWord = kScratch + 0xC04;

// The names are in ascending order, as a binary search needs, and the data lengths all differ (4,
// 7, 1, 10, 2), so a size taken from the wrong entry shows.
const std::vector<ArchiveEntry> kSorted = {
    {"alpha.wav", "AAAA"}, {"bravo.wav", "BBBBBBB"}, {"charlie.wav", "C"}, {"delta.wav", "DDDDDDDDDD"}, {"echo.wav", "EE"},
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST_F(ArchivesTest, AnEmptyDirectoryOpensAndFindsNothing) {
    std::string dir = archive_directory({});
    // Byte 4 is the low byte of the block size, the directory's second word; the entry count
    // before it stays 0.
    dir[4] = 5;  // a block of five bytes that holds no entry
    // The length 5 takes in the literal's terminator, so the block has exactly the size announced.
    write_directory("empty.arc", dir + std::string("xyzw", 5));
    write_data("empty.arc", "data");
    const GuestVa a = open_archive("empty.arc");
    ASSERT_NE(a, 0u);
    EXPECT_EQ(load32(kArchiveList), a);
    // The text does stand in the block, but with a count of 0 it belongs to no entry.
    EXPECT_EQ(search(a, "xyzw"), 0u);
    EXPECT_EQ(call_guest(gva::GetArchiveEntry, {a, 0}), 0u);
    EXPECT_EQ(call_guest(gva::GetArchiveEntryName, {a, 0}), 0u);
    // Zero asks for a lookup in the open archives, and a failed one must leave the word at 0.
    store32(kArchiveWord, 0);
    EXPECT_EQ(call_guest(gva::FindArchiveEntry, {kArchiveWord, kScratch + 0xD00}), 0u);
    EXPECT_EQ(load32(kArchiveWord), 0u);
}

TEST_F(ArchivesTest, ASortedDirectoryFindsEveryNameInAnyCase) {
    write_archive("sorted.arc", kSorted);
    const GuestVa a = open_archive("sorted.arc");
    ASSERT_NE(a, 0u);
    EXPECT_EQ(load32(a + kArcCount), 5u);
    for (uint32_t i = 0; i < kSorted.size(); ++i) {
        SCOPED_TRACE(kSorted[i].name);
        EXPECT_EQ(text_at(call_guest(gva::GetArchiveEntryName, {a, i})), kSorted[i].name) << "names relocated";
        EXPECT_EQ(search(a, kSorted[i].name), entry_of(a, i));
        EXPECT_EQ(search(a, upper(kSorted[i].name)), entry_of(a, i));
    }
}

TEST_F(ArchivesTest, AnUnsortedDirectoryFindsPresentNamesAndScansEverythingForAbsentOnes) {
    // The order defeats a search by halves: "b" comes after "y" in the table though it sorts
    // before it. Finding it takes the scan that follows.
    const std::vector<ArchiveEntry> unsorted = {{"m", "1"}, {"z", "2"}, {"a", "3"}, {"y", "4"}, {"b", "5"}, {"x", "6"}, {"c", "7"}};
    write_archive("mixed.arc", unsorted);
    const GuestVa a = open_archive("mixed.arc");
    ASSERT_NE(a, 0u);
    for (uint32_t i = 0; i < unsorted.size(); ++i) EXPECT_EQ(search(a, unsorted[i].name), entry_of(a, i)) << unsorted[i].name;
    std::vector<std::string> compared;
    ScopedFake stricmp(gva::CrtStricmp, [&] {
        // At entry esp points at the return address, so esp + 4 is the first argument, here the
        // entry's name.
        compared.push_back(text_at(load32(cpu.esp + 4)));
        answer_eax(1);  // every entry compares greater: the binary search narrows to the front
        ret();
    });
    EXPECT_EQ(search(a, "absent"), 0u);
    // The binary search's comparisons come first in the log, so only the last seven, one for each
    // entry, are looked at.
    std::vector<std::string> tail(compared.end() - 7, compared.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"m", "z", "a", "y", "b", "x", "c"})) << "the full scan ends the search";
}

TEST_F(ArchivesTest, WithoutAnArchiveTheNewestHoldingTheNameAnswersAndIsStored) {
    write_archive("old.arc", {{"same.wav", "old"}, {"only_old.wav", "o"}});
    write_archive("new.arc", {{"same.wav", "new"}});
    // The opening order matters: new.arc is opened last and is therefore asked first.
    const GuestVa old_a = open_archive("old.arc"), new_a = open_archive("new.arc");
    ASSERT_NE(old_a, 0u);
    ASSERT_NE(new_a, 0u);
    put_text(kScratch + 0xD00, "SAME.wav");
    store32(kArchiveWord, 0);
    EXPECT_EQ(call_guest(gva::FindArchiveEntry, {kArchiveWord, kScratch + 0xD00}), entry_of(new_a, 0));
    EXPECT_EQ(load32(kArchiveWord), new_a);
    put_text(kScratch + 0xD00, "only_old.wav");
    store32(kArchiveWord, 0);
    EXPECT_EQ(call_guest(gva::FindArchiveEntry, {kArchiveWord, kScratch + 0xD00}), entry_of(old_a, 1));
    EXPECT_EQ(load32(kArchiveWord), old_a);
    // With the word set, the lookup stays in new.arc although old.arc holds the name.
    store32(kArchiveWord, new_a);
    EXPECT_EQ(call_guest(gva::FindArchiveEntry, {kArchiveWord, kScratch + 0xD00}), 0u) << "a given archive only";
}

// Every way an archive fails to open leaves no record taken, nothing on the list, no block
// on the heap and no file open.
TEST_F(ArchivesTest, ArchivesThatCannotBeReadAreRefusedWithNothingKept) {
    const std::string good = archive_directory(kSorted);
    // Returns a changed copy, with the 32-bit word at byte `at` overwritten lowest byte first;
    // `good` itself stays intact for the later rows.
    auto with_word = [](std::string s, uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    // The block's size without the two header words. Here it is 5 * 12 bytes of records and 51 of
    // names, 111 in all.
    const uint32_t block = static_cast<uint32_t>(good.size()) - 8;
    struct Row {
        const char* what;
        std::string name, directory;
        bool data;
    };
    // For the 111-byte block the oversized count is 111 / 12 + 1 = 10, whose table needs 120
    // bytes. The count 0x40000000 times 12 is 0 in 32 bits, so a check of the product alone would
    // pass it. Byte 8 + 12 is the second entry's name offset. In the last row the archive name has
    // only 46 characters, but its directory name reaches 48.
    const Row rows[] = {
        {"directory shorter than its block", "a.arc", good.substr(0, good.size() - 3), true},
        {"data file missing", "a.arc", good, false},
        {"directory missing", "a.arc", "", true},
        {"entry table larger than the block", "a.arc", with_word(good, 0, block / 12 + 1), true},
        {"entry count that wraps the table size", "a.arc", with_word(good, 0, 0x40000000u), true},
        {"name offset past the block", "a.arc", with_word(good, 8 + 12, block), true},
        {"name without a terminator in the block", "a.arc", good.substr(0, good.size() - 1) + "x", true},
        {"archive name of 48 characters", std::string(44, 'n') + ".arc", good, true},
        {"directory name of 48 characters", std::string(44, 'n') + ".a", good, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Files of the row before would otherwise stand in for the ones this row leaves out.
        std::filesystem::remove_all(host_path("d:\\"));
        std::filesystem::create_directories(host_path("d:\\"));
        if (!row.directory.empty()) write_directory(row.name, row.directory);
        if (row.data) write_data(row.name, std::string(200, 'd'));
        // Counted afresh for this row, after its files are written and before the open.
        const size_t blocks = heap->live.size();
        EXPECT_EQ(open_archive(row.name), 0u);
        EXPECT_EQ(records_in_use(), 0u);
        EXPECT_EQ(load32(kArchiveList), 0u);
        EXPECT_EQ(heap->live.size(), blocks);
        EXPECT_TRUE(handles.empty());
    }
    // The longest names that fit still open.
    const std::string name47 = std::string(43, 'n') + ".arc";
    write_directory(name47, good);
    write_data(name47, std::string(200, 'd'));
    EXPECT_NE(open_archive(name47), 0u);
}

TEST_F(ArchivesTest, EntryDataComesFromTheDataFileAtTheEntrysOffset) {
    write_archive("sorted.arc", kSorted);
    const GuestVa a = open_archive("sorted.arc");
    ASSERT_NE(a, 0u);
    // Entry 3 starts at byte 37 of the data file: 16 of lead, then 4 + 3, 7 + 3 and 1 + 3 for the
    // entries before it.
    const GuestVa block = call_guest(gva::LoadArchiveEntryData, {a, 3, kSizeWord});
    ASSERT_NE(block, 0u);
    EXPECT_EQ(load32(kSizeWord), 10u);
    EXPECT_EQ(text_at(block).substr(0, 10), "DDDDDDDDDD");
    put_text(kScratch + 0xD00, "BRAVO.WAV");
    const GuestVa by_name = call_guest(gva::LoadArchiveEntryByName, {a, kScratch + 0xD00, kSizeWord});
    EXPECT_EQ(load32(kSizeWord), 7u);
    EXPECT_EQ(text_at(by_name).substr(0, 7), "BBBBBBB");
    // A value no entry here has as its size, so any write to the word would show.
    store32(kSizeWord, 99);
    put_text(kScratch + 0xD00, "nothing");
    EXPECT_EQ(call_guest(gva::LoadArchiveEntryByName, {a, kScratch + 0xD00, kSizeWord}), 0u);
    EXPECT_EQ(load32(kSizeWord), 99u) << "size untouched without an entry";
}

TEST_F(ArchivesTest, OpenArchivesAreFoundByNameAndCloseFreesEverything) {
    write_archive("one.arc", {{"x", "1"}});
    write_archive("two.arc", {{"y", "2"}});
    write_archive("three.arc", {{"z", "3"}});
    const size_t blocks = heap->live.size();
    // The declarations run from left to right and a new archive goes to the head, so the list
    // reads three, two, one.
    const GuestVa one = open_archive("one.arc"), two = open_archive("two.arc"), three = open_archive("three.arc");
    put_text(kScratch + 0xD00, "TWO.arc");
    EXPECT_EQ(call_guest(gva::FindOpenArchive, {kScratch + 0xD00}), two);
    put_text(kScratch + 0xD00, "four.arc");
    EXPECT_EQ(call_guest(gva::FindOpenArchive, {kScratch + 0xD00}), 0u);
    {
        // The fake is there to count calls; an empty or null name must be answered before the list
        // is walked.
        ScopedFake stricmp(gva::CrtStricmp, [] { ret(); });
        put_text(kScratch + 0xD00, "");
        EXPECT_EQ(call_guest(gva::FindOpenArchive, {kScratch + 0xD00}), 0u);
        EXPECT_EQ(call_guest(gva::FindOpenArchive, {0}), 0u);
        EXPECT_EQ(stricmp.calls(), 0u) << "no walk for an empty name";
    }
    // The counter already holds the closes made while opening, so only the difference tells what
    // CloseArchive did.
    const unsigned closes_before = closes;
    EXPECT_EQ(call_guest(gva::CloseArchive, {two}), 0u);
    EXPECT_EQ(closes, closes_before + 1) << "the data file";
    EXPECT_EQ(load32(kArchiveList), three);
    EXPECT_EQ(load32(three + kArcNext), one) << "unlinked from the middle";
    EXPECT_EQ(records_in_use(), 2u);
    call_guest(gva::CloseArchive, {three});
    call_guest(gva::CloseArchive, {one});
    EXPECT_EQ(load32(kArchiveList), 0u);
    EXPECT_EQ(heap->live.size(), blocks);
    EXPECT_TRUE(handles.empty());
}

TEST_F(ArchivesTest, TableReadersTakeLittleEndianValuesAndAnswerZeroWhenShort) {
    // The seven bytes are a 16-bit value, a 32-bit value and a single byte, too few for the last
    // read.
    write_data("v.bin", std::string("\x34\x12\x78\x56\x34\x12\xFF", 7));
    const GuestVa f = open_file("v.bin");
    EXPECT_EQ(call_guest(gva::TableReadU16, {f}), 0x1234u);
    EXPECT_EQ(call_guest(gva::TableReadU32, {f}), 0x12345678u);
    EXPECT_EQ(call_guest(gva::TableReadU16, {f}), 0u) << "one byte left";
    put_text(kScratch + 0xD00, "abc");
    put_text(kScratch + 0xD10, "abd");
    // The answer is the difference of the first bytes that differ: 'c' - 'd' is -1, and against
    // the terminator 'c' - 0 is 'c'.
    EXPECT_EQ(static_cast<int32_t>(call_guest(gva::CompareNames, {kScratch + 0xD00, kScratch + 0xD10})), -1);
    put_text(kScratch + 0xD10, "ab");
    EXPECT_EQ(static_cast<int32_t>(call_guest(gva::CompareNames, {kScratch + 0xD00, kScratch + 0xD10})), 'c');
    put_text(kScratch + 0xD10, "ab\xE0");
    // As a signed byte 0xE0 is -32, so the difference is 99 + 32 = 131; as an unsigned one it
    // would be 99 - 224, below zero.
    EXPECT_GT(static_cast<int32_t>(call_guest(gva::CompareNames, {kScratch + 0xD00, kScratch + 0xD10})), 0) << "signed bytes";
}
}  // namespace
