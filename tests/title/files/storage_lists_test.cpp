// The units' save lists and their look-ups, the screens' step over scripted units, and the
// operation cases over headers and slots read from units.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/title/files/storage_fixture.h"
#include "title/files/storage_names.h"

using namespace storage;

namespace {
constexpr GuestVa kTable = 0x00440000, kHeaders = 0x00448000, kOut = 0x0044F000;
constexpr GuestVa kHeader = 0x00450000, kData = 0x00452000;

class StorageListsTest : public StorageTest {
protected:
    // Unit u listed with n entries, entry i's header at kHeaders + 0x400 i holding key 100 + i
    // (none for the entries in `bare`).
    void listed(uint32_t u, uint32_t n, std::vector<uint32_t> bare = {}) {
        const GuestVa list = unit_list(u);
        store32(list + kListPresent, 1);
        store32(list + kListListed, 1);
        store32(list + kListCurrent, 1);
        store32(list + kListCount, n);
        store32(list + kListTable, n ? kTable : 0);
        store32(list + kListResult, 12);
        for (uint32_t i = 0; i < n; ++i) {
            const GuestVa e = kTable + saves::kListEntryBytes * i;
            put_text(e, "save" + std::to_string(i));
            const bool none = std::find(bare.begin(), bare.end(), i) != bare.end();
            store32(e + saves::kEntryHeader, none ? 0 : kHeaders + 0x400 * i);
            store32(kHeaders + 0x400 * i + kHdrKey, 100 + i);
            store32(kHeaders + 0x400 * i + kHdrLoadState, 1);
        }
    }
};

TEST_F(StorageListsTest, LookUps) {
    listed(2, 3, {1});
    EXPECT_EQ(call_guest(gva::FindUnitSave, {0x302, 102}), kHeaders + 0x800) << "the unit is the low byte";
    EXPECT_EQ(call_guest(gva::FindUnitSaveIndex, {2, 102}), 2u);
    EXPECT_EQ(call_guest(gva::FindUnitSave, {2, 101}), 0u) << "entry 1 has no header";
    store32(kHeaders + kHdrKey, 0);
    EXPECT_EQ(call_guest(gva::FindUnitSave, {2, 0}), 0u) << "key 0 never matches";
    EXPECT_EQ(call_guest(gva::FindUnitSaveIndex, {2, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::GetUnitSave, {2, 2}), kHeaders + 0x800);
    EXPECT_EQ(call_guest(gva::GetUnitSave, {2, 3}), 0u);
    store32(kOut, 0);
    EXPECT_EQ(call_guest(gva::CopyUnitSave, {2, 1, kOut}), 0u) << "no header block yet";
    EXPECT_EQ(load32(kOut), kTable + saves::kListEntryBytes) << "the entry's address all the same";
    EXPECT_EQ(call_guest(gva::CountUnitSaves, {2}), 3u);

    store32(unit_list(2) + kListCount, 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::CountUnitSaves, {2}), 0u);
    EXPECT_EQ(call_guest(gva::GetUnitSave, {2, 0}), 0u);
    store32(unit_list(2) + kListCount, 3);
    store32(unit_list(2) + kListPresent, 0);
    EXPECT_EQ(call_guest(gva::FindUnitSave, {2, 102}), 0u) << "a unit that is not present";

    store32(unit_list(4) + kListFreeBytes, 1023);
    EXPECT_EQ(call_guest(gva::GetUnitFreeKB, {4}), 0u);
    store32(unit_list(4) + kListFreeBytes, 180224);
    EXPECT_EQ(call_guest(gva::GetUnitFreeKB, {4}), 176u);
    call_guest_v(gva::InvalidateUnitSaveList, {0x102});
    EXPECT_EQ(load32(unit_list(2) + kListCurrent), 0u);
}

TEST_F(StorageListsTest, AStepWithNoUnitReadyAnswers0AndOnlyUnsettles) {
    listed(0, 1);
    store32(unit_list(0) + kListSettled, 1);
    const std::vector<uint8_t> before = bytes_at(kUnitLists, 9 * kListBytes);
    EXPECT_EQ(call_guest(gva::StorageScreenStep, {}), 0u);
    std::vector<uint8_t> expected = before;
    expected[kListSettled] = 0;
    EXPECT_EQ(bytes_at(kUnitLists, 9 * kListBytes), expected);
    EXPECT_EQ(rand_calls, 1u);
}

// One unit through its life in the step: refreshed (unsettled that step), listing asked for
// (unless a request runs), headers asked for one at a time, settled once every header is done.
TEST_F(StorageListsTest, TheStepCarriesAUnitToSettled) {
    for (uint32_t u = 0; u < 9; ++u) units[u].ready = true;
    for (uint32_t u = 1; u < 9; ++u) listed(u, 0);
    const GuestVa list = unit_list(0);

    store32(kOpCode, kCodeUnit);  // a request runs
    EXPECT_EQ(call_guest(gva::StorageScreenStep, {}), 0u);
    EXPECT_EQ(load32(list + kListPresent), 1u);
    EXPECT_EQ(load32(list + kListCount), 0xFFFFFFFFu);
    EXPECT_EQ(load32(list + kListFreeBytes), 8u << 20);
    EXPECT_EQ(load32(kOpCode), kCodeUnit) << "no request while one runs";
    EXPECT_EQ(load32(list + kListSettled), 0u);
    EXPECT_EQ(load32(unit_list(1) + kListSettled), 1u) << "count 0 and no table";

    store32(kOpCode, 0);
    EXPECT_EQ(call_guest(gva::StorageScreenStep, {}), 0u);
    EXPECT_EQ(load32(kOpCode), kCodeList);
    EXPECT_EQ(load8(kOpUnit), 0u);
    EXPECT_EQ(load32(kOpResult), 0u) << "the step's requests set no result";

    // The worker's listing: two saves, then one header request per step.
    store32(kOpCode, 0);
    listed(0, 2, {0, 1});
    EXPECT_EQ(call_guest(gva::StorageScreenStep, {}), 0u);
    EXPECT_EQ(load32(kOpCode), kCodeHeader);
    const GuestVa h0 = load32(kTable + saves::kEntryHeader);
    ASSERT_NE(h0, 0u);
    EXPECT_EQ(load32(kOpHeader), h0);
    EXPECT_EQ(load32(kOpKey), 0xFFFFFFFFu);
    EXPECT_EQ(text_at(kSaveNameBuffer), "save0");
    EXPECT_EQ(load32(kTable + saves::kListEntryBytes + saves::kEntryHeader), 0u) << "one request a step";
    store32(h0 + kHdrLoadState, 2);  // the read failed: done all the same
    store32(kOpCode, 0);
    EXPECT_EQ(call_guest(gva::StorageScreenStep, {}), 0u);
    const GuestVa h1 = load32(kTable + saves::kListEntryBytes + saves::kEntryHeader);
    ASSERT_NE(h1, 0u);
    store32(h1 + kHdrLoadState, 2);
    store32(kOpCode, 0);
    EXPECT_EQ(call_guest(gva::StorageScreenStep, {}), 1u);
    EXPECT_EQ(load32(list + kListSettled), 1u);
    EXPECT_EQ(rand_calls, 5u) << "one rand call a step";

    // A change seen on a present unit marks it current again without a new listing, and that
    // step does not count it settled.
    units[0].changed = true;
    EXPECT_EQ(call_guest(gva::StorageScreenStep, {}), 0u);
    EXPECT_EQ(load32(list + kListCount), 2u);
    EXPECT_EQ(call_guest(gva::StorageScreenStep, {}), 1u);
}

// Headers and slots come from files on a unit: a header name with no terminator reads as failed,
// and a slot whose block runs past its data file is refused by both entry cases.
TEST_F(StorageListsTest, CasesRefuseWhatDoesNotFit) {
    put_text(kDefaultDesc + kDescName, "Kept");
    StorageTest::Folder& folder = units[0].folders["S_Kept"];
    std::vector<uint8_t> header(kHeaderBytes, 0);
    for (uint32_t i = 0; i < 20; ++i) header[i] = 'h';
    folder["f0.dat"] = header;
    folder["f1.dat"] = std::vector<uint8_t>(100, 0x11);

    test_guest_clear(kHeader, kHeaderBytes);
    store32(kOpHeader, kHeader);
    store32(kOpKey, 5);
    store32(kOpCode, kCodeHeader);
    call_guest_v(gva::StorageReadHeaderCase, {});
    EXPECT_EQ(load32(kOpResult), 7u);
    EXPECT_EQ(load32(kHeader + kHdrLoadState), 2u);
    header[19] = 0;
    folder["f0.dat"] = header;
    call_guest_v(gva::StorageReadHeaderCase, {});
    EXPECT_EQ(load32(kOpResult), 10u);
    EXPECT_EQ(load32(kHeader + kHdrLoadState), 1u);

    struct Row {
        uint32_t offset, size, file_size;
        bool fits;
    };
    const Row rows[] = {{90, 10, 100, true}, {91, 10, 100, false}, {0, 50, 40, false}, {0xFFFFFFF0u, 0x20, 100, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.offset);
        const GuestVa slot = header_slot(kHeader, 0);
        store32(slot + kSlotOffset, r.offset);
        store32(slot + kSlotSize, r.size);
        store32(slot + kSlotFileNo, 1);
        store32(slot + kSlotFileSize, r.file_size);
        store32(kOpEntry, slot);
        store32(kOpData, kData);
        test_guest_clear(kData, 0x100);
        store32(kOpCode, kCodeReadEntry);
        call_guest_v(gva::StorageReadEntryCase, {});
        EXPECT_EQ(load32(kOpResult), r.fits ? 12u : 7u);
        EXPECT_EQ(load8(kData), r.fits ? 0x11u : 0u);
        store32(kOpCode, kCodeWriteEntry);
        const std::vector<uint8_t> file = folder["f1.dat"];
        call_guest_v(gva::StorageWriteEntryCase, {});
        EXPECT_EQ(load32(kOpResult), r.fits ? 11u : 8u);
        if (!r.fits) {
            EXPECT_EQ(folder["f1.dat"], file);
        }
    }
}

// A data file that does not exist yet is written whole: zero except the block; the unit list's
// copy of the header follows the write.
TEST_F(StorageListsTest, AnEntryOfANewDataFileWritesTheWholeFile) {
    put_text(kDefaultDesc + kDescName, "New");
    test_guest_clear(kHeader, kHeaderBytes);
    put_text(kHeader, "New");
    store32(kHeader + kHdrKey, 100);
    listed(0, 1);
    store32(kHeaders + kHdrKey, 100);
    const GuestVa slot = header_slot(kHeader, 5);
    put_text(slot, "tag");
    store32(slot + kSlotOffset, 592);
    store32(slot + kSlotSize, 592);
    store32(slot + kSlotFileNo, 5);
    store32(slot + kSlotFileSize, 2368);
    for (uint32_t i = 0; i < 592; ++i) store8(kData + i, static_cast<uint8_t>(i | 1));
    store32(kOpHeader, kHeader);
    store32(kOpKey, 100);
    store32(kOpEntry, slot);
    store32(kOpData, kData);
    store32(kOpCode, kCodeWriteEntry);
    call_guest_v(gva::StorageWriteEntryCase, {});
    EXPECT_EQ(load32(kOpResult), 11u);
    const std::vector<uint8_t>& file = units[0].folders.at("S_New").at("f5.dat");
    ASSERT_EQ(file.size(), 2368u);
    for (uint32_t i = 0; i < 2368; ++i) {
        const uint8_t want = i >= 592 && i < 1184 ? static_cast<uint8_t>((i - 592) | 1) : 0;
        ASSERT_EQ(file[i], want) << i;
    }
    EXPECT_EQ(units[0].folders.at("S_New").at("f0.dat"), bytes_at(kHeader, kHeaderBytes));
    EXPECT_EQ(bytes_at(kHeaders, kHeaderBytes), bytes_at(kHeader, kHeaderBytes));
}

// Without descriptors every folder and file routine answers 0 and touches no unit; the size of
// a save is 176 KB with them.
TEST_F(StorageListsTest, NoDescriptorsNoFiles) {
    EXPECT_EQ(call_guest(gva::GetSaveSizeKB, {}), 176u);
    call_guest_v(gva::ClearSaveDescriptors, {});
    EXPECT_EQ(call_guest(gva::GetSaveSizeKB, {}), 0u);
    EXPECT_EQ(call_guest(gva::SaveFolderExists, {0, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::OpenSaveFolder, {0, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::WriteSaveDataFile, {0, 0, 0, 1, kData, 4}), 0u);
    EXPECT_EQ(call_guest(gva::ListSaveFolders, {0, 0, 0, kOut, kOut + 4}), 0u);
    EXPECT_EQ(log.count(gva::FindSaveFolder) + log.count(gva::CreateSaveFolder) + log.count(gva::WriteSaveFile), 0u);

    // A descriptor name with no terminator in its 128 bytes forms no folder name.
    call_guest(gva::InitSaveDescriptors, {});
    for (uint32_t i = 0; i < kDescNameBytes; ++i) store8(kDefaultDesc + kDescName + i, 'd');
    store32(kDefaultDesc + kDescBytes, 0);
    EXPECT_EQ(call_guest(gva::SaveFolderExists, {0, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::OpenSaveFolder, {0, 0, 0}), 0u);
    EXPECT_EQ(log.count(gva::FindSaveFolder) + log.count(gva::CreateSaveFolder), 0u);
    EXPECT_EQ(call_guest(gva::CheckSaveFolder, {0, 0, 0}), 1u);
}
}  // namespace
