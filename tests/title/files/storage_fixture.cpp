/*
 * Prepares guest memory for the storage manager and fakes the layers below it. SetUp clears the
 * manager's words, places its case tables and name formats, and lets the title build its default
 * descriptor; the fakes then answer from the units array, which tests change directly. The save
 * fakes share each unit's selected folder: a look-up or creation sets it, and the reads and writes
 * after it use it. Tests then post a request and turn frames until the worker is idle.
 */
#include "tests/title/files/storage_fixture.h"

#include <cstring>

#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/flow/flow_names.h"

using namespace storage;

namespace {
// The worker's tables as the tests lay them out: state 1 checks the unit, 2 writes the header,
// 3 lists the unit, 4 reads a header, 5 opens the header (where a checked request goes on), 6
// writes an entry, 7 reads an entry, 8 is the list step, 9 the start-up unit wait.
constexpr GuestVa kStateCases[10] = {0x08113A, 0x081267, 0x08123D, 0x081244, 0x081252,
                                     0x08124B, 0x081259, 0x081260, 0x08126E, 0x081275};
// Codes 1 to 10: 1 and 3 only set result 1; 2 list step, 4 list unit, 5 write header, 6 open
// header, 7 read header, 8 write entry, 9 read entry, 10 the start-up unit wait.
constexpr GuestVa kCodeCases[10] = {0x08115F, 0x081211, 0x08115F, 0x0811A0, 0x081187,
                                    0x0811CF, 0x0811B9, 0x0811E5, 0x0811FB, 0x081227};
constexpr GuestVa kResultCases[14] = {0x0808A0, 0x0808A7, 0x0808AE, 0x0808B5, 0x0808BC, 0x0808C3, 0x0808CA,
                                      0x0808D1, 0x0808D8, 0x0808DF, 0x0808E6, 0x0808ED, 0x0808F4, 0x0808FB};
constexpr GuestVa kTaskListHead = 0x3B31C8;
}  // namespace

void StorageTest::SetUp() {
    FlowTaskTest::SetUp();
    // The clears come before the descriptor call further down, which fills kDefaultDesc; a later
    // clear would wipe its work.
    test_guest_clear(kSaveNameBuffer, 0x20);
    test_guest_clear(kUnitLists, 9 * kListBytes);
    test_guest_clear(kOpHeader, 0x24);
    test_guest_clear(kDefaultDesc, kDescBytes);
    test_guest_clear(saves::kUnitRecords, saves::kUnitCount * saves::kUnitBytes);
    for (uint32_t i = 0; i < 10; ++i) store32(kStateTable + 4 * i, kStateCases[i]);
    for (uint32_t i = 0; i < 10; ++i) store32(kCodeTable + 4 * i, kCodeCases[i]);
    // Result i selects the case of text i, backwards, so the table is seen to be read.
    for (uint32_t i = 0; i < 14; ++i) store32(kResultTextTable + 4 * i, kResultCases[13 - i]);
    // A save named Game gets the folder S_Game; the list fake below strips these two characters
    // again, so the two have to change together.
    put_text(kFolderFormat, "S_%s");
    put_text(kFileFormat, "f%d.dat");
    ASSERT_EQ(call_guest(gva::InitSaveDescriptors, {}), kDefaultDesc);

    // Finds the host unit for a call from the low byte of its first argument, which must be 0 to
    // 8. The fakes capture this lambda by value, as it goes out of scope when SetUp returns.
    auto unit = [this](const CallLog::Call& c) -> Unit& { return units[c.arg[0] & 0xFF]; };
    log.fake(gva::IsUnitReady, [unit](const CallLog::Call& c) { return unit(c).ready ? 1u : 0u; });
    log.fake(gva::UnitReadyCode, [unit](const CallLog::Call& c) { return unit(c).ready_code; });
    log.fake(gva::IsValidUnitIndex, [](const CallLog::Call& c) { return c.arg[0] < 9 ? 1u : 0u; });
    log.fake(gva::ClearUnitChangeFlag, [unit](const CallLog::Call& c) {
        unit(c).changed = false;
        return 0u;
    });
    // Reading clears the flag, so a second call without a new change answers 0.
    log.fake(gva::TakeUnitChangeFlag, [unit](const CallLog::Call& c) {
        const bool was = unit(c).changed;
        unit(c).changed = false;
        return was ? 1u : 0u;
    });
    // A different address for each unit, such as 0x264020 for unit 2, so a test can tell which
    // unit's name was asked for; no text is placed there.
    log.fake(gva::GetUnitNameText, [](const CallLog::Call& c) { return 0x264000 + 0x10 * c.arg[0]; });
    log.fake(gva::GetUnitFreeBytes, [unit](const CallLog::Call& c) { return unit(c).free_bytes; });
    log.fake(gva::RescanStorageDevices);
    log.fake(gva::RequestStorageRescan);
    log.fake(gva::CrtRand, [this](const CallLog::Call&) {
        ++rand_calls;
        if (rands.empty()) return 1u;
        const uint32_t v = rands.front();
        rands.pop_front();
        return v;
    });

    // The unit fakes above stay in force either way; just the folder and file calls are left to
    // the title.
    if (!fake_saves) return;
    // Save folders and files.
    log.fake(gva::FindSaveFolder, [unit](const CallLog::Call& c) {
        Unit& u = unit(c);
        const std::string name = text_at(c.arg[1]);
        // A failed look-up keeps the earlier selection, so file calls after it still go to the old
        // folder.
        if (u.folders.count(name) == 0) return 0u;
        u.selected = name;
        return 1u;
    });
    log.fake(gva::CreateSaveFolder, [unit](const CallLog::Call& c) {
        Unit& u = unit(c);
        u.selected = text_at(c.arg[1]);
        // The index operator creates an empty folder if there is none and keeps the files of one
        // that exists.
        u.folders[u.selected];
        return 1u;
    });
    log.fake(gva::WriteSaveFile, [this, unit](const CallLog::Call& c) {
        Unit& u = unit(c);
        if (u.folders.count(u.selected) == 0) return 0u;
        u.folders[u.selected][text_at(c.arg[1])] = bytes_at(c.arg[2], c.arg[3]);
        // With write_fails the bytes are still stored and the call still answers 1; the failure
        // shows in the I/O state alone, so callers have to check that too.
        store32(saves::kSaveIoState, write_fails ? 2 : 1);
        return 1u;
    });
    log.fake(gva::ReadSaveFile, [unit](const CallLog::Call& c) {
        Unit& u = unit(c);
        const auto f = u.folders.find(u.selected);
        if (f == u.folders.end() || f->second.count(text_at(c.arg[1])) == 0) return 0u;
        const std::vector<uint8_t>& bytes = f->second.at(text_at(c.arg[1]));
        // The fifth argument is the buffer's size, at esp + 20 behind the return address and four
        // arguments. A larger file is refused before anything is written.
        if (bytes.size() > load32(cpu.esp + 20)) return 0u;
        put_bytes(c.arg[2], bytes);
        store32(c.arg[3], static_cast<uint32_t>(bytes.size()));
        store32(saves::kSaveIoState, 1);
        return 1u;
    });
    log.fake(gva::ReadSaveFileAlloc, [unit](const CallLog::Call& c) {
        Unit& u = unit(c);
        const auto f = u.folders.find(u.selected);
        if (f == u.folders.end() || f->second.count(text_at(c.arg[1])) == 0) return 0u;
        const std::vector<uint8_t>& bytes = f->second.at(text_at(c.arg[1]));
        // The block comes from the title heap and passes to the caller, who has to free it.
        const GuestVa block = task_call(gva::TitleAlloc, {0, static_cast<uint32_t>(bytes.size()), 4, 0, 0, 0});
        put_bytes(block, bytes);
        store32(c.arg[2], block);
        store32(c.arg[3], static_cast<uint32_t>(bytes.size()));
        store32(saves::kSaveIoState, 1);
        return 1u;
    });
    log.fake(gva::ListUnitSaves, [unit](const CallLog::Call& c) {
        Unit& u = unit(c);
        const uint32_t n = static_cast<uint32_t>(u.folders.size());
        GuestVa table = 0;
        if (n != 0) {
            table = task_call(gva::TitleAlloc, {0, n * saves::kListEntryBytes, 4, 0, 0, 0});
            test_guest_clear(table, n * saves::kListEntryBytes);
            uint32_t i = 0;
            // Entries follow the map's order, sorted by folder name. Dropping the prefix needs
            // names of at least two characters, as substr throws on shorter ones.
            for (const auto& [name, files] : u.folders) put_text(table + saves::kListEntryBytes * i++, name.substr(2));
        }
        store32(c.arg[3], table);
        store32(load32(cpu.esp + 20), n);  // the fifth argument, countOut
        store32(saves::kSaveIoState, 1);
        return 1u;
    });
    // Reads the guest word that the save fakes set, so a test can also write a state there itself.
    log.fake(gva::GetSaveIoState, [](const CallLog::Call&) { return load32(saves::kSaveIoState); });
}

void StorageTest::TearDown() {
    FlowTaskTest::TearDown();
}

bool StorageTest::run_until_idle(int max) {
    for (int i = 0; i < max; ++i) {
        // A frame is turned before the first check, so a request posted just before the call gets
        // its turn.
        frame();
        // Both words have to be 0: a code with no state is a request still waiting, and a state
        // with no code is work still going on.
        if (load32(kOpCode) == 0 && load32(kOpState) == 0) return true;
    }
    return false;
}

void StorageTest::make_header(GuestVa va, const std::string& name, uint32_t unit) {
    // Clearing the whole header first keeps bytes of an earlier one out of comparisons.
    test_guest_clear(va, kHeaderBytes);
    put_text(va + kHdrName, name);
    store8(va + kHdrUnit, static_cast<uint8_t>(unit));
}

std::vector<uint8_t> StorageTest::bytes_at(GuestVa va, uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = load8(va + i);
    return v;
}

void StorageTest::put_bytes(GuestVa va, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) store8(va + static_cast<uint32_t>(i), bytes[i]);
}

GuestVa StorageTest::worker() {
    // Follows the task list through the link at offset 20 of each record; the key is the record's
    // first word, compared as signed.
    for (GuestVa r = load32(kTaskListHead); r != 0; r = load32(r + 20))
        if (static_cast<int32_t>(load32(r)) == kWorkerKey) return r;
    return 0;
}
