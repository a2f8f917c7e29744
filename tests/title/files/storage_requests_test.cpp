// The storage block's starters and accessors, the fresh header with its directory, and the
// operation cases' refusals of names, tags and slots that do not fit.
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/title/files/storage_fixture.h"
#include "title/files/storage_names.h"

using namespace storage;

namespace {
constexpr GuestVa kHeader = 0x00440000, kData = 0x00450000;
constexpr GuestVa kFrame = 0x00470000;

class StorageRequestsTest : public StorageTest {
protected:
    std::vector<uint8_t> block() { return bytes_at(kOpHeader, 0x24); }
};

TEST_F(StorageRequestsTest, GroupStartersTakeTheirSlotsAndRefuseOthers) {
    make_header(kHeader, "Save", 3);
    put_text(kData, "tag5");
    const std::vector<uint8_t> idle = block();
    EXPECT_EQ(call_guest(gva::StartStorageOp5, {kHeader, kData, 12, 1}), 0u);
    EXPECT_EQ(call_guest(gva::StartStorageOp1, {kHeader, kData, 1, 1}), 0u);
    EXPECT_EQ(block(), idle);
    EXPECT_EQ(load8(header_slot(kHeader, 0)), 0u);

    EXPECT_EQ(call_guest(gva::StartStorageOp5, {kHeader, kData, 11, 1}), 1u);
    EXPECT_EQ(load32(kOpEntry), header_slot(kHeader, 15));
    EXPECT_EQ(text_at(header_slot(kHeader, 15)), "tag5");
    EXPECT_EQ(load32(kOpCode), kCodeWriteEntry);
    EXPECT_EQ(load32(kOpData), kData);
    EXPECT_EQ(load8(kOpUnit), 3u);
    EXPECT_EQ(text_at(kSaveNameBuffer), "Save");
    EXPECT_EQ(load32(kHeader + kHdrSize), kHeaderBytes);
    EXPECT_EQ(load32(kHeader + kHdrFormat), kHeaderFormat);
    EXPECT_EQ(text_at(kDefaultDesc + kDescName), "Save");

    // Mode 2 leaves the tag; the read request keeps the save name where it was.
    store32(kOpCode, 0);
    put_text(kData, "other");
    EXPECT_EQ(call_guest(gva::StartStorageOp2, {kHeader, kData, 0, 2}), 1u);
    EXPECT_EQ(load8(header_slot(kHeader, 1)), 0u);
    EXPECT_EQ(load32(kOpEntry), header_slot(kHeader, 1));
    EXPECT_EQ(load32(kOpCode), kCodeReadEntry);
    store32(kOpCode, 0);

    // A tag of 16 characters would not fit the slot's tag: refused, nothing started.
    put_text(kData, std::string(16, 't'));
    const std::vector<uint8_t> before = block();
    EXPECT_EQ(call_guest(gva::StartStorageOp3, {kHeader, kData, 0, 1}), 0u);
    EXPECT_EQ(block(), before);
    EXPECT_EQ(load8(header_slot(kHeader, 2)), 0u);
    put_text(kData, std::string(15, 't'));
    EXPECT_EQ(call_guest(gva::StartStorageOp3, {kHeader, kData, 0, 1}), 1u);
}

// A mode-1 group starter writes the tag before it waits for the worker to be idle.
TEST_F(StorageRequestsTest, AGroupStarterWritesTheTagBeforeItWaits) {
    make_header(kHeader, "Save", 0);
    put_text(kData, "early");
    store32(kOpCode, kCodeList);
    bool done = false;
    create_task(30, [&] {
        task_call(gva::StartStorageOp4, {kHeader, kData, 0, 1});
        done = true;
    });
    frame();
    EXPECT_FALSE(done);
    EXPECT_EQ(text_at(header_slot(kHeader, 3)), "early");
    EXPECT_EQ(log.count(gva::RescanStorageDevices), 1u);
    store32(kOpCode, 0);
    frame();
    EXPECT_TRUE(done);
    EXPECT_EQ(load32(kOpCode), kCodeWriteEntry);
    EXPECT_EQ(log.count(gva::RequestStorageRescan), 1u);
}

TEST_F(StorageRequestsTest, WholeSaveStartersAndTheUnitStarter) {
    make_header(kHeader, "Whole", 4);
    store32(kHeader + kHdrKey, 1234);
    EXPECT_EQ(call_guest(gva::StartStorageOp, {kHeader, 3}), 1u);
    EXPECT_EQ(load32(kOpMode), 3u);
    EXPECT_EQ(load8(kOpUnit), 4u);
    EXPECT_EQ(load32(kOpCode), 0u) << "mode 3 starts nothing";
    EXPECT_EQ(load32(kOpHeader), 0u);
    EXPECT_EQ(log.count(gva::RescanStorageDevices) + log.count(gva::RequestStorageRescan), 0u)
        << "an idle worker is neither rescanned nor flagged";

    EXPECT_EQ(call_guest(gva::StartStorageOp, {kHeader, 1}), 1u);
    EXPECT_EQ(load32(kOpCode), kCodeWrite);
    EXPECT_EQ(load32(kOpHeader), kHeader);
    EXPECT_EQ(load32(kOpKey), 1234u);
    EXPECT_EQ(load32(kOpEntry), 0u);
    store32(kOpCode, 0);

    store32(kOpResult, 9);
    store32(kOpCode, kCodeList);
    EXPECT_EQ(call_guest(gva::StartStorageUnitOp, {0x105}), 1u) << "it does not wait for idle";
    EXPECT_EQ(load32(kOpCode), kCodeUnit);
    EXPECT_EQ(load8(kOpUnit), 5u);
    EXPECT_EQ(load32(kOpResult), 0u);
}

// Names copied from a header keep 19 characters and a terminator wherever they go.
TEST_F(StorageRequestsTest, SaveNamesAreCutToTheNameField) {
    make_header(kHeader, "", 0);
    for (uint32_t i = 0; i < 30; ++i) store8(kHeader + i, 'n');  // no terminator in the field
    store32(kSaveNameBuffer + 20, 0xA5A5A5A5u);
    EXPECT_EQ(call_guest(gva::StartStorageOp, {kHeader, 2}), 1u);
    EXPECT_EQ(text_at(kSaveNameBuffer), std::string(19, 'n'));
    EXPECT_EQ(load32(kSaveNameBuffer + 20), 0xA5A5A5A5u);
    EXPECT_EQ(text_at(kDefaultDesc + kDescName), std::string(19, 'n'));
}

TEST_F(StorageRequestsTest, ResultTextsFollowTheTitlesTable) {
    for (uint32_t r = 0; r <= 14; ++r) {
        store32(kOpResult, r);
        const GuestVa texts[14] = {0x2648DC, 0x2648E8, 0x2648F4, 0x264908, 0x264918, 0x26492C, 0x26493C,
                                   0x264954, 0x26496C, 0x264984, 0x26499C, 0x2649B4, 0x2649C0, 0x2649CC};
        EXPECT_EQ(call_guest(gva::GetStorageResultText, {}), r == 14 ? 0x2649E0u : texts[13 - r]) << r;
    }
}

TEST_F(StorageRequestsTest, CountsOfFilledSlots) {
    make_header(kHeader, "Save", 0);
    for (uint32_t s : {0u, 2u, 4u, 9u, 15u}) store8(header_slot(kHeader, s), 'x');
    EXPECT_EQ(call_guest(gva::CountFilledEntry0, {kHeader}), 1u);
    EXPECT_EQ(call_guest(gva::CountFilledEntry1, {kHeader}), 0u);
    EXPECT_EQ(call_guest(gva::CountFilledEntry2, {kHeader}), 1u);
    EXPECT_EQ(call_guest(gva::CountFilledEntry3, {kHeader}), 0u);
    EXPECT_EQ(call_guest(gva::CountFilledEntries12, {kHeader}), 3u);
}

// The fresh header: name, size, format, unit, a key drawn again while rand answers 0, and the
// directory of sixteen slots.
TEST_F(StorageRequestsTest, AFreshHeaderLaysOutTheDirectory) {
    test_guest_clear(kHeader, kHeaderBytes);
    for (uint32_t i = 0; i < kHeaderBytes; ++i) store8(kHeader + i, 0xEE);
    put_text(kSaveNameBuffer, "Fresh");
    store32(kOpHeader, kHeader);
    store8(kOpUnit, 6);
    rands = {0, 5};
    call_guest_v(gva::InitSaveHeader, {});
    EXPECT_EQ(text_at(kHeader), "Fresh");
    EXPECT_EQ(load32(kHeader + kHdrSize), 888u);
    EXPECT_EQ(load32(kHeader + kHdrFormat), 7u);
    EXPECT_EQ(load8(kHeader + kHdrUnit), 6u);
    EXPECT_EQ(load32(kHeader + kHdrKey), 5u);
    EXPECT_EQ(rand_calls, 2u);
    struct Slot {
        uint32_t offset, size, file, file_size;
    };
    std::vector<Slot> expected = {{0, 288, 1, 288}, {0, 18008, 2, 18008}, {0, 3892, 3, 3892}, {0, 12000, 4, 12000}};
    for (uint32_t k = 0; k < 12; ++k) expected.push_back({(k % 4) * 592, 592, k / 4 + 5, 2368});
    for (uint32_t s = 0; s < 16; ++s) {
        const GuestVa slot = header_slot(kHeader, s);
        EXPECT_EQ(load8(slot + kSlotTag), 0u) << s;
        EXPECT_EQ(load32(slot + kSlotOffset), expected[s].offset) << s;
        EXPECT_EQ(load32(slot + kSlotSize), expected[s].size) << s;
        EXPECT_EQ(load32(slot + kSlotFileNo), expected[s].file) << s;
        EXPECT_EQ(load32(slot + kSlotFileSize), expected[s].file_size) << s;
    }
    EXPECT_EQ(bytes_at(kHeader + 0x2E8, 144), std::vector<uint8_t>(144, 0));
    EXPECT_EQ(load32(kHeader + kHdrLoadState), 0u);
}

// The two entries inside the last loop continue it on a frame the test builds as the routine's:
// the header, the running slot number and the shared-slot counter below the saved ebp.
TEST_F(StorageRequestsTest, TheLoopsInnerEntriesContinueOnTheRoutinesFrame) {
    struct Case {
        GuestVa entry;
        uint32_t k, slot;
        uint32_t first_written;  // the first slot whose words the entry writes in full
    };
    const Case cases[] = {{gva::InitSaveHeaderTailA, 5, 10, 10}, {gva::InitSaveHeaderTailB, 5, 9, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry == gva::InitSaveHeaderTailA ? "step and test" : "middle of the body");
        test_guest_clear(kHeader, kHeaderBytes);
        const uint32_t esp0 = cpu.esp, ebp0 = cpu.ebp;
        cpu.esp = kFrame;
        push32(0x0000BEEF);  // the return address of the InitSaveHeader call
        push32(0x00ABCDEF);  // the caller's ebp
        set_ebp(cpu.esp);
        cpu.esp -= 12;
        store32(cpu.ebp - 12, kHeader);
        store32(cpu.ebp - 8, c.slot);
        store32(cpu.ebp - 4, c.k);
        dispatch_lookup(c.entry)();
        EXPECT_EQ(cpu.esp, kFrame) << "the routine's frame left and returned from";
        EXPECT_EQ(cpu.ebp, 0x00ABCDEFu);
        // The middle of the body finishes slot 9 (file words and the slot step) with k = 5.
        if (c.entry == gva::InitSaveHeaderTailB) {
            EXPECT_EQ(load32(header_slot(kHeader, 9) + kSlotFileNo), 6u);
            EXPECT_EQ(load32(header_slot(kHeader, 9) + kSlotSize), 0u) << "the first half is not redone";
        }
        for (uint32_t s = c.first_written; s < 16; ++s) {
            const uint32_t k = s - 4;
            EXPECT_EQ(load32(header_slot(kHeader, s) + kSlotOffset), (k % 4) * 592) << s;
            EXPECT_EQ(load32(header_slot(kHeader, s) + kSlotFileNo), k / 4 + 5) << s;
            EXPECT_EQ(load32(header_slot(kHeader, s) + kSlotFileSize), 2368u) << s;
        }
        EXPECT_EQ(load32(header_slot(kHeader, c.first_written - 1) + kSlotSize), 0u);
        cpu.esp = esp0;
        set_ebp(ebp0);
    }
}
}  // namespace
