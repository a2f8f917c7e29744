// The storage units over recording fakes of the system library's space, name and save-search
// calls and of the peripheral library's unmount; the run-time's own string and format
// routines serve them.
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/files/files_fixture.h"
#include "tests/title/files/save_tables.h"
#include "title/console/system/system_names.h"
#include "title/console/usb/usb_names.h"
#include "title/files/loader_names.h"
#include "title/files/save_names.h"
#include "title/flow/flow_names.h"

using namespace saves;

namespace {
constexpr uint32_t kSearchHandle = 0x77;
constexpr GuestVa kTableOut = kScratch + 0x100, kCountOut = kScratch + 0x104, kWide = kScratch + 0x200,
                  kText = kScratch + 0x300;

// Argument n of the call being faked. The return address lies at esp, so argument 0 is at esp + 4;
// read it before ret moves esp.
uint32_t sarg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

// The fakes capture the fixture and read its members at the time of each call, so a test can
// change an answer between two guest calls without installing anything again. The counters and the
// unmount list run over the whole test, start-up included.
class SaveUnitsTest : public FilesTest {
protected:
    // Free-space answers: bytes in total and free, or a failed query.
    uint64_t total_bytes = 1'000'000'000, free_bytes = 800'000'000;
    bool space_fails = false;
    // The memory-unit name query's answer.
    std::u16string mu_name;
    // 0 is success; another value makes the title fall back to a name made from port and slot.
    uint32_t mu_result = 0;
    // The saves the search finds: wide name and folder path. The search's first call number
    // `first_fails_at` (1-based) and later ones find nothing.
    std::vector<std::pair<std::u16string, std::string>> saves;
    // The default of first_fails_at is out of reach, so a search then fails to start just when
    // there are no saves.
    unsigned firsts = 0, first_fails_at = ~0u, search_closes = 0;
    // Index of the save found last, shared by the first and next fakes; starting a search sets it
    // back to 0, so two searches cannot run side by side.
    size_t cursor = 0;
    std::vector<std::pair<uint32_t, uint32_t>> unmounts;
    std::vector<std::unique_ptr<ScopedFake>> sys;
    std::unique_ptr<ScopedFake> format;

    void SetUp() override {
        FilesTest::SetUp();
        // One clear from the spare word to the end of the last unit record, which relies on the
        // spare word lying below the records.
        test_guest_clear(kSpareWord, kUnitRecords + kUnitCount * kUnitBytes - kSpareWord);
        place_save_texts();
        format = fake_wide_name_format();
        sys.push_back(std::make_unique<ScopedFake>(gva::SysGetDiskFreeSpace, [this] {
            // Failure is the answer set first; a failed query leaves the three output words
            // unwritten, and success replaces the 0 with 1.
            answer_eax(0);
            if (!space_fails) {
                store64(sarg(1), free_bytes);
                store64(sarg(2), total_bytes);
                store64(sarg(3), free_bytes);
                answer_eax(1);
            }
            // The system calls remove their own arguments, so the count has to match: four
            // arguments are 16 bytes.
            ret(16);
        }));
        sys.push_back(std::make_unique<ScopedFake>(gva::SysGetMemoryUnitName, [this] {
            // Writes all 32 characters, padded with zeros; a name of 32 or more gets no
            // terminator.
            for (uint32_t i = 0; i < 32; ++i) store16(sarg(1) + 2 * i, i < mu_name.size() ? mu_name[i] : 0);
            answer_eax(mu_result);
            ret(12);
        }));
        sys.push_back(std::make_unique<ScopedFake>(gva::SysFindFirstSaveGame, [this] {
            ++firsts;
            cursor = 0;
            // The counter has already been raised, so first_fails_at = 1 fails the very first
            // search. The empty check has to come before fill, which indexes saves at the cursor.
            answer_eax(firsts >= first_fails_at || saves.empty() ? kInvalidHandle : fill(sarg(1)));
            ret(8);
        }));
        sys.push_back(std::make_unique<ScopedFake>(gva::SysFindNextSaveGame, [this] {
            EXPECT_EQ(sarg(0), kSearchHandle);
            // The comma expression fills the record and then yields 1. With three saves the cursor
            // goes to 1 and 2, and at 3 the answer is 0 with the record left alone.
            answer_eax(++cursor < saves.size() ? (fill(sarg(1)), 1u) : 0u);
            ret(8);
        }));
        sys.push_back(std::make_unique<ScopedFake>(gva::SysFindSaveGameClose, [this] {
            ++search_closes;
            answer_eax(1);
            ret(4);
        }));
        sys.push_back(std::make_unique<ScopedFake>(gva::UsbMuUnmount, [this] {
            unmounts.push_back({sarg(0), sarg(1)});
            answer_eax(0);
            ret(8);
        }));
    }

    // Writes the save at the cursor as a search record and returns the handle, so the first-search
    // fake can use the call as its answer. The cursor must be within saves.
    uint32_t fill(GuestVa record) {
        const auto& [name, folder] = saves[cursor];
        test_guest_clear(record, kSearchRecordBytes);
        put_text(record + kRecordFolder, folder);  // a folder of 260 characters has no terminator
        // The name goes in after the folder, so a folder terminator that lands on the start of the
        // name is overwritten. The size counts the wide terminator.
        guest_write(record + kRecordName, name.c_str(), 2 * (static_cast<uint32_t>(name.size()) + 1));
        return kSearchHandle;
    }

    // Resets the records and refreshes the disk, so the space answers a test wants for unit 0 have
    // to be set before this call.
    void start() { call_guest(gva::StorageRecordsReset, {}); }
    static GuestVa rec(uint32_t unit) { return unit_record(unit); }
    // Gives unit a root letter without a refresh, as a mounted memory unit would have.
    static void mount(uint32_t unit, char letter) {
        store8(rec(unit) + kUnitRoot, static_cast<uint8_t>(letter));
        store8(rec(unit) + kUnitDrive, static_cast<uint8_t>(letter));
    }
};

TEST_F(SaveUnitsTest, StartUpMountsOnlyTheDisk) {
    // A stale value, to show that the reset clears the spare word.
    store32(kSpareWord, 9);
    start();
    EXPECT_EQ(call_guest(gva::IsUnitMounted, {0}), 1u);
    EXPECT_EQ(call_guest(gva::IsUnitReady, {0}), 1u);
    EXPECT_EQ(call_guest(gva::UnitReadyCode, {0}), 2u);
    EXPECT_EQ(call_guest(gva::IsUnitMounted, {3}), 0u);
    EXPECT_EQ(call_guest(gva::IsStorageUnitMounted, {3}), 0u);
    EXPECT_EQ(call_guest(gva::GetUnitNameText, {3}), 0x26465Cu);
    EXPECT_EQ(call_guest(gva::GetUnitNameText, {0}), 0x33C87Du);
    // Just the low byte of the answer counts; 0x55 is the letter U, the disk's drive letter.
    EXPECT_EQ(call_guest(gva::GetStorageUnitFlag, {0}) & 0xFF, 0x55u);
    EXPECT_EQ(call_guest(gva::GetSaveIoState, {}), 1u);
    EXPECT_EQ(call_guest(gva::GetStorageSpareWord, {}), 0u);
    EXPECT_EQ(text_at(rec(0) + kUnitRoot), "U:\\");
    EXPECT_EQ(text_at(rec(0) + kUnitName), "Xbox Disk");
    EXPECT_EQ(text_at(rec(3) + kUnitName), "No MU");
    for (uint32_t unit = 0; unit < kUnitCount; ++unit) EXPECT_EQ(load32(rec(unit) + kUnitSearch), kInvalidHandle);
    // Unit 3 is valid but unmounted and 9 is one past the last index; both must give the same zero
    // answers.
    for (uint32_t unit : {3u, 9u}) {
        EXPECT_EQ(call_guest(gva::IsUnitReady, {unit}), 0u) << unit;
        EXPECT_EQ(call_guest(gva::UnitReadyCode, {unit}), 0u) << unit;
        EXPECT_EQ(call_guest(gva::GetUnitFreeBytes, {unit}), 0u) << unit;
    }
    EXPECT_EQ(call_guest(gva::IsValidUnitIndex, {8}), 1u);
    EXPECT_EQ(call_guest(gva::IsValidUnitIndex, {9}), 0u);
}

// 1,000,000,000 bytes are 61035 whole blocks of 16384, which is cut to 50000 and shown by the
// over-limit text; 800,000,000 bytes are 48828. The used fraction comes from the capped total:
// (50000 - 48828) / 50000 = 1172 / 50000.
TEST_F(SaveUnitsTest, SpaceFiguresInBlocksOfSixteenKilobytes) {
    struct Case {
        uint64_t total, free;
        const char *total_text, *free_text;
        uint32_t total_blocks, free_blocks;
        float used;
    } cases[] = {
        {1'000'000'000, 800'000'000, "50000+", "48828", 50000, 48828, static_cast<float>(1172.0 / 50000.0)},
        {100 * 16384, 75 * 16384, "100", "75", 100, 75, 0.25f},
        // A unit with no blocks is not used at all.
        {1000, 1000, "0", "0", 0, 0, 0.0f},
    };
    // The x87 control word selects 53-bit precision with 0x027F and 24-bit with 0x007F; the stored
    // fraction has to be the same under both.
    for (uint32_t control : {0x027Fu, 0x007Fu}) {
        cpu.x87_control = control;
        for (const Case& c : cases) {
            total_bytes = c.total;
            free_bytes = c.free;
            start();
            EXPECT_EQ(text_at(rec(0) + kUnitTotalText), c.total_text);
            EXPECT_EQ(text_at(rec(0) + kUnitFreeText), c.free_text);
            EXPECT_EQ(load32(rec(0) + kUnitTotalBlocks), c.total_blocks);
            // The call returns the address of the free-space text and writes the number of free
            // blocks through its second argument.
            EXPECT_EQ(call_guest(gva::GetStorageUnitInfo, {0, kScratch}), rec(0) + kUnitFreeText);
            EXPECT_EQ(load32(kScratch), c.free_blocks);
            EXPECT_EQ(loadf32(rec(0) + kUnitUsedFraction), c.used) << c.total << " control " << control;
        }
    }

    // A failed query leaves no blocks and keeps the texts and the fraction.
    space_fails = true;
    // The refresh runs without a new start, so the text "0" expected below is the one left by the
    // last case of the loop.
    call_guest(gva::RefreshUnitInfo, {0});
    EXPECT_EQ(load32(rec(0) + kUnitTotalBlocks), 0u);
    EXPECT_EQ(load32(rec(0) + kUnitFreeBlocks), 0u);
    EXPECT_EQ(text_at(rec(0) + kUnitTotalText), "0");
    EXPECT_EQ(text_at(rec(0) + kUnitName), "Xbox Disk");
}

TEST_F(SaveUnitsTest, FreeBytesAreCappedAtFiftyThousandBlocks) {
    start();
    for (auto [blocks, bytes] : {std::pair<uint32_t, uint32_t>{49999, 819'183'616}, {50000, 819'200'000},
                                 {70000, 819'200'000}, {0, 0}}) {
        // The count is written straight into the record, since the byte figure is worked out from
        // the stored blocks and not from a new query: 49999 * 16384 = 819,183,616, while 70000 is
        // first cut to 50000.
        store32(rec(0) + kUnitFreeBlocks, blocks);
        EXPECT_EQ(call_guest(gva::GetUnitFreeBytes, {0}), bytes) << blocks;
    }
}

// Names longer than ten characters are cut to ten and given the suffix, and a character outside
// the allowed set turns into '<'. Units 3 and 4 share the number 2 in the fallback name and differ
// in the slot letter.
TEST_F(SaveUnitsTest, MemoryUnitNamesAsDisplayText) {
    start();
    mount(3, 'F');
    mount(4, 'G');
    struct Case {
        uint32_t unit;
        std::u16string name;
        uint32_t result;
        const char* shown;
    } cases[] = {
        {3, u"Season", 0, "Season"},
        {3, u"ABCDEFGHIJK", 0, "ABCDEFGHIJ..."},
        {3, u"Joe\u263A (2)", 0, "Joe< (2)"},
        {3, u"Caf\u00E9", 0, "Caf<"},  // 0xE9 in the allowed table matches nothing
        {3, u"Season", 1167, "MU2A"},  // query failed: port and slot
        {4, u"", 0, "MU2B"},           // empty name
    };
    for (const Case& c : cases) {
        mu_name = c.name;
        mu_result = c.result;
        call_guest(gva::RefreshUnitInfo, {c.unit});
        EXPECT_EQ(text_at(rec(c.unit) + kUnitName), c.shown);
    }

    // A name never runs past its 35-byte field.
    const std::string suffix(30, '~');
    put_text(kShortNameSuffix, suffix);
    mu_name = u"ABCDEFGHIJKLMNOP";
    call_guest(gva::RefreshUnitInfo, {3});
    // Ten characters and a suffix of 30 make 40, of which 34 fit in front of the terminator.
    EXPECT_EQ(text_at(rec(3) + kUnitName), ("ABCDEFGHIJ" + suffix).substr(0, 34));
    EXPECT_EQ(load32(rec(3) + kUnitTotalBlocks), 50000u) << "the field after the name, set before it";
}

TEST_F(SaveUnitsTest, NameConversionStopsAtThirtyTwoCharacters) {
    const std::u16string full(32, u'x');
    guest_write(kWide, full.c_str(), 64);
    // A marker just past the 32 bytes, to catch a terminator written there.
    store8(kText + 32, 0x5A);
    EXPECT_EQ(call_guest(gva::UnitNameToText, {kText, kWide}), 32u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(kText)), 32), std::string(32, 'x'));
    EXPECT_EQ(load8(kText + 32), 0x5Au) << "no terminator";
    // The low byte of 0x0100 is 0, so plain truncation would end the text early; it must become
    // '<'. The expected count of 4 includes the terminator, unlike the 32 of the full name above.
    guest_write(kWide, u"a!\u0100", 8);
    EXPECT_EQ(call_guest(gva::UnitNameToText, {kText, kWide}), 4u);
    EXPECT_EQ(text_at(kText), "a!<");
}

TEST_F(SaveUnitsTest, ListOfSaves) {
    start();
    // A leftover word that must be replaced by 0 when the unit has no saves.
    store32(kTableOut, 0x1234);
    EXPECT_EQ(call_guest(gva::ListUnitSaves, {0, 0, 0, kTableOut, kCountOut}), 1u);
    EXPECT_EQ(load32(kTableOut), 0u);
    EXPECT_EQ(load32(kCountOut), 0u);

    // More saves than the 4096 a list holds, so the surplus has to be dropped from the count as
    // well as from the table.
    for (int i = 0; i < 5000; ++i) saves.push_back({u"Save " + std::u16string(1, u'A' + i % 26), "U:\\F" + std::to_string(i) + "\\"});
    EXPECT_EQ(call_guest(gva::ListUnitSaves, {0, 0, 0, kTableOut, kCountOut}), 1u);
    ASSERT_EQ(load32(kCountOut), 4096u);
    const GuestVa table = load32(kTableOut);
    EXPECT_EQ(heap->live.at(table), 4096u * 76);
    // The first and the last entry. For 4095 the letter is N, since 4095 % 26 = 13.
    for (uint32_t i : {0u, 4095u}) {
        const GuestVa entry = table + 76 * i;
        EXPECT_EQ(text_at(entry), "Save " + std::string(1, static_cast<char>('A' + i % 26)));
        EXPECT_EQ(text_at(entry + kEntryFolder), "U:\\F" + std::to_string(i) + "\\");
        EXPECT_EQ(load32(entry + 0x40) | load32(entry + 0x44) | load32(entry + kEntryHeader), 0u);
    }
    // One close for the counting pass and one for the filling pass of the second listing; the
    // first listing's search found nothing, so it had no handle to close.
    EXPECT_EQ(search_closes, 2u);
    EXPECT_EQ(load32(rec(0) + kUnitSearch), kInvalidHandle);

    // A table already held is resized.
    saves.resize(3);
    // kTableOut still holds the table of the call before, and that address is what goes to the
    // reallocation.
    EXPECT_EQ(call_guest(gva::ListUnitSaves, {0, 0, 0, kTableOut, kCountOut}), 1u);
    EXPECT_EQ(heap->calls.back().va, gva::TitleRealloc);
    EXPECT_EQ(heap->calls.back().arg[0], table);
    EXPECT_EQ(load32(kCountOut), 3u);
}

TEST_F(SaveUnitsTest, ListLeavesOutWhatDoesNotFit) {
    start();
    saves = {{u"Fine", "U:\\A\\"},
             {std::u16string(32, u'n'), "U:\\B\\"},  // name of 32 characters: left out
             {u"Long folder", "U:\\" + std::string(40, 'f') + "\\"}};
    EXPECT_EQ(call_guest(gva::ListUnitSaves, {0, 0, 0, kTableOut, kCountOut}), 1u);
    ASSERT_EQ(load32(kCountOut), 2u);
    const GuestVa table = load32(kTableOut);
    EXPECT_EQ(text_at(table), "Fine");
    // The entry left out leaves no gap: the third save takes the second slot.
    EXPECT_EQ(text_at(table + 76), "Long folder");
    // Unlike a name that is too long, a folder that is too long is cut and the save stays in the
    // list: 31 characters and a terminator fill the 32 bytes.
    EXPECT_EQ(text_at(table + 76 + kEntryFolder), ("U:\\" + std::string(40, 'f')).substr(0, 31));
    EXPECT_EQ(load32(table + 76 + kEntryFolder + 32), 0u) << "the next field untouched";
}

TEST_F(SaveUnitsTest, ListThatCannotBeHadOrFilledHandsOutNothing) {
    start();
    saves = {{u"One", "U:\\A\\"}, {u"Two", "U:\\B\\"}};
    heap->refuse = true;
    // A stale count, which must be set to 0 even though the call still answers 1 when the heap
    // refuses the table.
    store32(kCountOut, 5);
    store32(kTableOut, 0);
    EXPECT_EQ(call_guest(gva::ListUnitSaves, {0, 0, 0, kTableOut, kCountOut}), 1u);
    EXPECT_EQ(load32(kCountOut), 0u);
    EXPECT_EQ(load32(kTableOut), 0u);

    heap->refuse = false;
    // The counting search of the next listing has number firsts + 1 and passes; the filling search
    // has firsts + 2 and fails, after the saves were already counted.
    first_fails_at = firsts + 2;  // the filling pass's search cannot start
    EXPECT_EQ(call_guest(gva::ListUnitSaves, {0, 0, 0, kTableOut, kCountOut}), 1u);
    EXPECT_EQ(load32(kCountOut), 0u);

    // An unmounted unit: 0, nothing searched or touched.
    const unsigned searches = firsts;
    store32(kCountOut, 5);
    EXPECT_EQ(call_guest(gva::ListUnitSaves, {3, 0, 0, kTableOut, kCountOut}), 0u);
    EXPECT_EQ(load32(kCountOut), 5u);
    EXPECT_EQ(firsts, searches);
}

TEST_F(SaveUnitsTest, RescanUnmountsFlaggedUnitsOnly) {
    start();
    // Units 1 to 8 get the letters F to M.
    for (uint32_t unit = 1; unit < kUnitCount; ++unit) mount(unit, static_cast<char>('E' + unit));
    store32(rec(5) + kUnitFlags, 1);
    store32(rec(5) + kUnitPort, 2);
    store32(rec(5) + kUnitSlot, 1);
    // Flags without bit 0: unit 6 must be cleared by the rescan but not passed to the library's
    // unmount.
    store32(rec(6) + kUnitFlags, 4);

    // Without a request the rescan does nothing, even with flagged units waiting.
    call_guest(gva::RescanStorageDevices, {});
    EXPECT_TRUE(unmounts.empty());
    for (uint32_t unit = 1; unit < kUnitCount; ++unit) EXPECT_NE(load8(rec(unit) + kUnitDrive), 0u);

    call_guest(gva::RequestStorageRescan, {});
    call_guest(gva::RescanStorageDevices, {});
    EXPECT_EQ(unmounts, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 1}}));
    EXPECT_EQ(load32(kRescanRequest), 0u);
    // The loop starts at 1 because the disk keeps its letter; units that had no flags lose theirs
    // too.
    for (uint32_t unit = 1; unit < kUnitCount; ++unit) {
        EXPECT_EQ(load8(rec(unit) + kUnitDrive), 0u) << unit;
        EXPECT_EQ(load32(rec(unit) + kUnitFlags), 0u) << unit;
    }
    EXPECT_EQ(load8(rec(0) + kUnitDrive), 'U');
    // Unit 5 still counts as mounted after its drive letter is gone but is no longer ready, so the
    // two answers cannot stand in for each other.
    EXPECT_EQ(call_guest(gva::IsUnitMounted, {5}), 1u);
    EXPECT_EQ(call_guest(gva::IsUnitReady, {5}), 0u);
}
// A save whose folder path does not fit the unit's field selects no folder.
TEST_F(SaveUnitsTest, FolderThatDoesNotFitSelectsNone) {
    start();
    put_text(rec(0) + kUnitFolder, "U:\\Old\\");
    // The long path is 3 + 257 = 260 characters, which fills the record's folder field and leaves
    // no room for a terminator.
    saves = {{u"Short", "U:\\S\\"}, {u"Long", "U:\\" + std::string(257, 'x')}};
    EXPECT_EQ(call_guest(gva::FindSaveFolder, {0, kText}), 0u);  // empty name: no save has it
    // A look-up that matches no save keeps the folder selected before; a match whose path does not
    // fit, further down, empties it.
    EXPECT_EQ(text_at(rec(0) + kUnitFolder), "U:\\Old\\");
    put_text(kText, "Short");
    EXPECT_EQ(call_guest(gva::FindSaveFolder, {0, kText}), 1u);
    EXPECT_EQ(text_at(rec(0) + kUnitFolder), "U:\\S\\");
    put_text(kText, "Long");
    EXPECT_EQ(call_guest(gva::FindSaveFolder, {0, kText}), 0u);
    EXPECT_EQ(text_at(rec(0) + kUnitFolder), "");
    EXPECT_EQ(load32(rec(0) + kUnitSearch), kInvalidHandle);
    // Each of the three look-ups closes its search, whether it ran to the end or stopped at a
    // match.
    EXPECT_EQ(search_closes, 3u);
}
}  // namespace
