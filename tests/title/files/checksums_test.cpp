// The checksums against bitwise CRCs written here, over tables planted where the title image
// keeps them.
#include <random>

#include "tests/title/files/files_fixture.h"
#include "tests/title/files/save_tables.h"
#include "title/files/save_names.h"

using namespace saves;

namespace {
// The bitwise forms: CRC-16 most-significant bit first (0x1021) and reflected CRC-32
// (0xEDB88320), both from 0 and never inverted.
uint16_t bitwise_crc16(const std::vector<uint8_t>& data) {
    // Starting from 0 means leading zero bytes leave the CRC at 0.
    uint16_t crc = 0;
    for (uint8_t b : data) {
        // The byte enters at the top. For a single byte 1 the register is 0x0100; seven shifts
        // bring it to 0x8000, and the eighth pushes the bit out and leaves 0x1021.
        crc ^= static_cast<uint16_t>(b << 8);
        for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

uint32_t bitwise_crc32(const std::vector<uint8_t>& data) {
    uint32_t crc = 0;
    for (uint8_t b : data) {
        // Reflected, so the byte enters at the bottom and shifts go right. A single byte 0x80
        // reaches 1 after seven shifts, and the eighth gives 0xEDB88320.
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

class ChecksumsTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        place_crc_tables();
    }
    // Writes to the start of the scratch area each time. Bytes of an earlier, longer put stay
    // behind the new ones, so callers pass the count themselves.
    GuestVa put(const std::vector<uint8_t>& data) {
        guest_write(kScratch, data.data(), static_cast<uint32_t>(data.size()));
        return kScratch;
    }
};

TEST_F(ChecksumsTest, CrcsMatchTheBitwiseFormsOnRandomBuffers) {
    // A fixed seed gives the same buffers on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (uint32_t size : {1u, 2u, 24u, 255u, 4000u}) {
        std::vector<uint8_t> data(size);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        const GuestVa at = put(data);
        EXPECT_EQ(call_guest(gva::Crc32, {at, size}), bitwise_crc32(data)) << size;
        EXPECT_EQ(call_guest(gva::Crc16, {at, size}) & 0xFFFF, bitwise_crc16(data)) << size;
    }
}

TEST_F(ChecksumsTest, NoDataOrNoBytesGiveZero) {
    put({1, 2, 3});
    // A null pointer with a count, both zero, and real data with no count: either one missing is
    // enough for 0.
    for (auto [data, count] : {std::pair<GuestVa, uint32_t>{0, 100}, {0, 0}, {kScratch, 0}}) {
        EXPECT_EQ(call_guest(gva::Crc32, {data, count}), 0u);
        EXPECT_EQ(call_guest(gva::Crc16, {data, count}) & 0xFFFF, 0u);
        EXPECT_EQ(call_guest(gva::ByteSum8, {data, count}) & 0xFF, 0u);
    }
}

TEST_F(ChecksumsTest, ByteSumWrapsAt256) {
    // 256 ones add up to 256, which is 0 in eight bits; 200 of them still fit.
    const GuestVa at = put(std::vector<uint8_t>(256, 1));
    EXPECT_EQ(call_guest(gva::ByteSum8, {at, 256}) & 0xFF, 0u);
    EXPECT_EQ(call_guest(gva::ByteSum8, {at, 200}) & 0xFF, 200u);
}

// The two inner entries continue ByteSum8's loop on a frame it built: sum 5 so far, the cursor
// on the bytes 10, 20, 30, 40 and a count of 3 left.
TEST_F(ChecksumsTest, InnerEntriesFinishTheLoopOnTheirFrame) {
    // Entering at the count test adds the byte under the cursor first: 5 + 10 + 20 + 30 = 65.
    // Entering at the pointer step moves the cursor on first, so 10 is skipped and the sum is 95.
    for (auto [entry, sum] : {std::pair<GuestVa, uint32_t>{gva::ByteSum8CountTest, 5 + 10 + 20 + 30},
                              {gva::ByteSum8PointerStep, 5 + 20 + 30 + 40}}) {
        const GuestVa data = put({10, 20, 30, 40});
        const uint32_t esp0 = cpu.esp, ebp0 = cpu.ebp;
        // Builds the frame as a call would: count and data, return address, saved ebp, then 8
        // bytes of locals with the sum at ebp - 1 and the cursor at ebp - 8.
        push32(3);
        push32(data);
        const uint32_t args = cpu.esp;
        push32(kTestReturn);
        push32(cpu.ebp);
        set_ebp(cpu.esp);
        cpu.esp -= 8;
        store8(cpu.ebp - 1, 5);
        store32(cpu.ebp - 8, data);
        jump(entry);
        EXPECT_EQ(cpu.eax & 0xFF, sum);
        // The routine pops only its return address and leaves both arguments to the caller, so the
        // stack is put back by hand below.
        EXPECT_EQ(cpu.esp, args) << "plain return";
        EXPECT_EQ(cpu.ebp, ebp0);
        cpu.esp = esp0;
    }
}

TEST_F(ChecksumsTest, TableGettersAnswerTheImageTables) {
    // The tables are 0x200 bytes apart, which is just the room for 256 entries of 16 bits.
    EXPECT_EQ(call_guest(gva::GetCrc16Table, {}), 0x2447F8u);
    EXPECT_EQ(call_guest(gva::GetCrc32Table, {}), 0x2449F8u);
}
}  // namespace
