// The storage manager as the save and load screens drive it: the worker as a real fiber task,
// the starters, the result codes from scripted units and folders, the units' lists and the
// screens' step, over the fixture's host folders.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/files/storage_fixture.h"
#include "title/files/storage_names.h"

using namespace storage;

namespace {
// kBack lies where the fifth block is staged (0x450000 + 4 * 0x8000), so blocks are read back only
// after all sixteen are written, and are compared with regenerated bytes, not with the staging
// area.
constexpr GuestVa kHeader = 0x00440000, kHeader2 = 0x00441000, kBlocks = 0x00450000, kBack = 0x00470000;
// Indexed by starter group. The last size serves the twelve small blocks, which pack four to a
// data file: 4 * 592 = 2368.
constexpr uint32_t kBlockSizes[5] = {288, 18008, 3892, 12000, 592};

// The bytes depend on both position and block number, so a block read from the wrong slot or
// offset shows up. A mode-1 starter copies the leading text into the slot's tag and refuses 16
// characters or more; "blk15" fits.
std::vector<uint8_t> block_bytes(uint32_t group, uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + group * 29 + 1);
    const std::string tag = "blk" + std::to_string(group);
    std::copy(tag.begin(), tag.end() + 1, v.begin());  // a short tag leads each block
    return v;
}

class StorageManagerTest : public StorageTest {
protected:
    // Runs the routine inside a task because a starter may wait for the worker to go idle, which
    // needs frames to pass. Pass 0, 1, 2 or 4 arguments: the default case reads four.
    uint32_t call_in_task(GuestVa routine, std::initializer_list<uint32_t> args) {
        uint32_t r = 0;
        bool done = false;
        const std::vector<uint32_t> a(args);
        create_task(30, [&] {
            switch (a.size()) {
                case 0: r = task_call(routine, {}); break;
                case 1: r = task_call(routine, {a[0]}); break;
                case 2: r = task_call(routine, {a[0], a[1]}); break;
                default: r = task_call(routine, {a[0], a[1], a[2], a[3]}); break;
            }
            done = true;
        });
        for (int i = 0; i < 50 && !done; ++i) frame();
        EXPECT_TRUE(done);
        return r;
    }
    // The unit is made ready first, since the start-up wait ends only once it is. The ASSERT
    // leaves this helper only, not the calling test.
    void start_manager() {
        units[0].ready = true;
        EXPECT_EQ(call_in_task(gva::StartStorageManager, {}), 1u);
        ASSERT_TRUE(run_until_idle());
        EXPECT_EQ(load32(kOpResult), 13u) << "the start-up wait ends with the unit ready";
    }
    const GuestVa kStarters[5] = {gva::StartStorageOp1, gva::StartStorageOp2, gva::StartStorageOp3,
                                  gva::StartStorageOp4, gva::StartStorageOp5};
    // The index is fixed at 0, so group 4 reaches only the first of its twelve slots here.
    void starter(uint32_t group, GuestVa header, GuestVa data, uint32_t mode) {
        EXPECT_EQ(call_in_task(kStarters[group], {header, data, 0, mode}), 1u);
    }
    // Call it after a request has been placed: with no code pending it would return the previous
    // operation's result.
    uint32_t finish() {
        EXPECT_TRUE(run_until_idle());
        return call_guest(gva::GetStorageResult, {});
    }
};

// The save screen's sequence on unit 0, then the load of everything back after the manager was
// stopped and started again over the same folders.
TEST_F(StorageManagerTest, ASaveWrittenAsTheSaveScreenDrivesItReadsBackWhole) {
    start_manager();
    EXPECT_EQ(call_guest(gva::StartStorageUnitOp, {0}), 1u);
    EXPECT_EQ(finish(), 13u) << "a list step over a unit without the folder";

    make_header(kHeader, "Season One", 0);
    EXPECT_EQ(call_in_task(gva::StartStorageOp, {kHeader, 2}), 1u);
    EXPECT_EQ(finish(), 10u) << "a fresh header for a new save";
    // The key was drawn for the new save; it later finds the save in the unit's list and marks the
    // second header as an existing save.
    const uint32_t key = load32(kHeader + kHdrKey);
    EXPECT_NE(key, 0u);

    for (uint32_t b = 0; b < 16; ++b) {
        SCOPED_TRACE(b);
        // Blocks 0 to 3 have a starter each with index 0; blocks 4 to 15 share the fifth. Block 9
        // becomes group 4, index 5, which lands in f6.dat at offset 592.
        const uint32_t g = b < 4 ? b : 4, index = b < 4 ? 0 : b - 4;
        put_bytes(kBlocks + 0x8000 * b, block_bytes(b, kBlockSizes[g]));
        EXPECT_EQ(call_in_task(kStarters[g], {kHeader, kBlocks + 0x8000 * b, index, 1}), 1u);
        EXPECT_EQ(finish(), 11u);
    }
    // Taken after the last write, so the copy includes all sixteen tags.
    const std::vector<uint8_t> written = bytes_at(kHeader, kHeaderBytes);
    call_guest_v(gva::InvalidateUnitSaveList, {0});
    // A unit still marked present would only be made current again with its old list; clearing the
    // mark makes the step refresh it and ask for a new listing.
    store32(unit_list(0) + kListPresent, 0);
    // The step answers 1 only when all nine units are settled, so the empty ones must be ready
    // too.
    for (uint32_t u = 1; u < 9; ++u) units[u].ready = true;
    uint32_t settled = 0;
    // The step places at most one request a call, and the frame lets the worker serve it; the
    // bound stops a list that never settles.
    for (int i = 0; i < 100 && settled == 0; ++i) {
        settled = call_guest(gva::StorageScreenStep, {});
        frame();
    }
    EXPECT_EQ(settled, 1u);
    EXPECT_EQ(call_guest(gva::CountUnitSaves, {0}), 1u);
    EXPECT_EQ(load32(unit_list(0) + kListSettled), 1u);
    const GuestVa listed = call_guest(gva::FindUnitSave, {0, key});
    ASSERT_NE(listed, 0u);
    EXPECT_EQ(bytes_at(listed, kHeaderBytes), written);

    const StorageTest::Folder& folder = units[0].folders.at("S_Season One");
    const std::pair<const char*, size_t> files[] = {{"f0.dat", 888},  {"f1.dat", 288},  {"f2.dat", 18008},
                                                    {"f3.dat", 3892}, {"f4.dat", 12000}, {"f5.dat", 2368},
                                                    {"f6.dat", 2368}, {"f7.dat", 2368}};
    EXPECT_EQ(folder.size(), 8u);
    for (const auto& [name, size] : files) EXPECT_EQ(folder.count(name) ? folder.at(name).size() : 0, size) << name;

    call_guest_v(gva::StopStorageManager, {});
    EXPECT_EQ(worker(), 0u);
    // Wiped so that the data below can come only from the folder.
    test_guest_clear(kHeader, kHeaderBytes);
    start_manager();
    make_header(kHeader2, "Season One", 0);
    // With a non-zero key the save is expected to exist: a missing folder would give 7 instead of
    // a fresh header and 10.
    store32(kHeader2 + kHdrKey, key);
    EXPECT_EQ(call_in_task(gva::StartStorageOp, {kHeader2, 2}), 1u);
    EXPECT_EQ(finish(), 10u);
    EXPECT_EQ(bytes_at(kHeader2, kHeaderBytes), written) << "the header reads back whole";
    for (uint32_t b = 0; b < 16; ++b) {
        SCOPED_TRACE(b);
        const uint32_t g = b < 4 ? b : 4, index = b < 4 ? 0 : b - 4;
        // Cleared on each turn so that bytes left by the previous block cannot pass the
        // comparison.
        test_guest_clear(kBack, 0x8000);
        EXPECT_EQ(call_in_task(kStarters[g], {kHeader2, kBack, index, 2}), 1u);
        EXPECT_EQ(finish(), 12u);
        EXPECT_EQ(bytes_at(kBack, kBlockSizes[g]), block_bytes(b, kBlockSizes[g]));
    }
}

// Result codes, each from a scripted unit and folder state.
TEST_F(StorageManagerTest, ResultCodes) {
    start_manager();
    make_header(kHeader, "Slot", 0);

    // 3: the unit turns unusable before a list step's check.
    units[0].ready_code = 1;
    call_guest(gva::StartStorageUnitOp, {0});
    EXPECT_EQ(finish(), 3u);
    units[0].ready_code = 2;

    // 4: a read of a save whose folder is missing, through the check (mode 2).
    store32(kOpMode, kModeRead);
    store32(kOpKey, 77);
    // Setting state 1 by hand enters the check directly, without the pass that dispatches a code.
    store32(kOpState, 1);
    store32(kOpCode, kCodeCheck);
    EXPECT_EQ(finish(), 4u);

    // 5: a new save needs 180,224 bytes.
    units[0].free_bytes = 180223;
    store32(kOpMode, kModeWrite);
    store32(kOpState, 1);
    store32(kOpCode, kCodeCheck);
    EXPECT_EQ(finish(), 5u);
    // The space was asked of the operation's own unit.
    EXPECT_EQ(log.calls_of(gva::GetUnitFreeBytes).back().arg[0], 0u);
    units[0].free_bytes = 180224;
    store32(kOpState, 1);
    store32(kOpCode, kCodeCheck);
    // A single frame, not finish(), so that the state after a passed check can be seen before the
    // worker goes on from it.
    frame();
    EXPECT_EQ(load32(kOpState), 5u) << "exactly enough space";
    // Back to 0 so that the next request begins with its dispatch.
    store32(kOpState, 0);

    // 7: a non-zero key for a missing folder.
    store32(kHeader + kHdrKey, 99);
    call_in_task(gva::StartStorageOp, {kHeader, 2});
    EXPECT_EQ(finish(), 7u);
    EXPECT_EQ(load32(kHeader + kHdrLoadState), 2u);
    EXPECT_NE(load32(kHeader + kHdrKey), 99u) << "a fresh header all the same";

    // 10 then 11, then 8 when the write ends badly.
    make_header(kHeader, "Slot", 0);
    // The header was rebuilt because the failed read left a new non-zero key in it, which would
    // give 7 again while the folder is missing.
    call_in_task(gva::StartStorageOp, {kHeader, 2});
    EXPECT_EQ(finish(), 10u);
    put_bytes(kBlocks, block_bytes(0, 288));
    starter(0, kHeader, kBlocks, 1);
    EXPECT_EQ(finish(), 11u);
    write_fails = true;
    starter(0, kHeader, kBlocks, 1);
    EXPECT_EQ(finish(), 8u);
    write_fails = false;

    // 12: an entry read and a unit listed.
    starter(0, kHeader, kBack, 2);
    EXPECT_EQ(finish(), 12u);
    store8(kOpUnit, 0);
    store32(kOpCode, kCodeList);
    EXPECT_EQ(finish(), 12u);
    EXPECT_EQ(load32(unit_list(0) + kListResult), 12u);

    // 1: the code changes while the start-up wait waits for the unit.
    units[0].ready = false;
    store32(kOpCode, kCodeStartUp);
    frames(3);
    EXPECT_EQ(load32(kOpState), 9u);
    // The waiting worker notices the new code, ends with 1 and clears that code as well: the unit
    // operation itself is not run.
    store32(kOpCode, kCodeUnit);
    frame();
    EXPECT_EQ(load32(kOpResult), 1u);
    EXPECT_EQ(load32(kOpState), 0u);
    EXPECT_EQ(load32(kOpCode), 0u);
}

TEST_F(StorageManagerTest, TheWorkerWaitsAPassPerCaseAndStartsOnce) {
    start_manager();
    frames(3);
    EXPECT_EQ(load32(kOpResult), 13u) << "an idle pass only waits";

    store8(kOpUnit, 0);
    store32(kOpCode, kCodeList);
    frame();
    EXPECT_EQ(load32(kOpState), 3u) << "the first pass only dispatches the code";
    EXPECT_EQ(load32(kOpCode), kCodeList);
    // The second pass runs the listing and returns the state to 0.
    frame();
    EXPECT_EQ(load32(kOpState), 0u);
    EXPECT_EQ(load32(kOpResult), 12u);

    const GuestVa first = worker();
    // A planted value that a reset of the block would wipe.
    store32(kOpResult, 5);
    EXPECT_EQ(call_in_task(gva::StartStorageManager, {}), 1u);
    EXPECT_EQ(worker(), first) << "one worker";
    EXPECT_EQ(load32(kOpCode), kCodeStartUp);
    EXPECT_EQ(load32(kOpResult), 5u) << "the block is not reset by the second start";
    // The start-up must finish first; a code stored during its wait would end it with 1.
    ASSERT_TRUE(run_until_idle());

    store32(kOpCode, 11);
    frames(3);
    EXPECT_EQ(load32(kOpCode), 11u) << "a code of 11 is never dispatched";
    // Cleared by hand, because the worker would leave it there and never become idle.
    store32(kOpCode, 0);

    // The stop kills the worker, resets the block and frees every table.
    store8(kOpUnit, 0);
    // Naming the folder creates it empty, which gives the listing an entry and so a table to free.
    units[0].folders["S_A"];
    store32(kOpCode, kCodeList);
    ASSERT_TRUE(run_until_idle());
    ASSERT_NE(load32(unit_list(0) + kListTable), 0u);
    // Planted so that the 0 below proves the reset.
    store32(kOpResult, 9);
    call_guest_v(gva::StopStorageManager, {});
    EXPECT_EQ(worker(), 0u);
    EXPECT_EQ(load32(kOpResult), 0u);
    EXPECT_EQ(load32(unit_list(0) + kListTable), 0u);
}

TEST_F(StorageManagerTest, TheCheckOfAnExistingSaveAsksForNoSpace) {
    units[0].ready = true;
    units[0].folders["S_Kept"];
    put_text(kDefaultDesc + kDescName, "Kept");
    store32(kOpMode, kModeWrite);
    store32(kOpState, 1);
    store32(kOpCode, kCodeCheck);
    units[0].free_bytes = 0;
    // The case is called directly with no worker running, so the state it leaves stays as it is.
    // With 0 bytes free, a new save would end with 5; the existing folder lets the check pass to
    // state 5.
    call_guest_v(gva::StorageCheckUnitCase, {});
    EXPECT_EQ(load32(kOpState), 5u);
    EXPECT_EQ(load32(kOpCode), 0u);
}
}  // namespace
