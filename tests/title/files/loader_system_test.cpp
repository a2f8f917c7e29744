// The loader over the system library's own file routines, alertable sleep and tick count, and
// the kernel replacement under them: game files in the game folder read the blocking way.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/title/console/system/system_fixture.h"
#include "tests/title/files/loader_tables.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
constexpr GuestVa kBuffer = 0x00400000, kName = 0x00303000, kMode = 0x00303100;

uint8_t pattern(uint32_t i) { return static_cast<uint8_t>(i * 13 + (i >> 9)); }

class LoaderSystemTest : public SyslibTest {
protected:
    std::unique_ptr<ScopedFake> tables;
    void SetUp() override {
        SyslibTest::SetUp();
        // No statistics, no error, no pool and no group yet: the heap an earlier test took the
        // pools from is gone.
        test_guest_clear(loader::kReadStart, loader::kCurrentGroup + 4 - loader::kReadStart);
        place_loader_tables();
        tables = std::make_unique<ScopedFake>(gva::FillSharedFileFuncs, [] { ret(); });
        ASSERT_EQ(call_guest(gva::InitFileLoader, {0}), 0u);
        ASSERT_NE(load32(kCurrentGroup), 0u);
        std::string bytes(100000, '\0');
        for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(pattern(i));
        std::ofstream(tmp_ + "/game/big.bin", std::ios::binary) << bytes;
    }
    void TearDown() override {
        tables.reset();
        SyslibTest::TearDown();
    }
    GuestVa open(const char* name, const char* mode) {
        put_text(kName, name);
        put_text(kMode, mode);
        return call_guest(gva::LoaderOpen, {kName, kMode});
    }
    static bool holds_pattern(GuestVa at, uint32_t n, uint32_t from) {
        for (uint32_t i = 0; i < n; ++i)
            if (load8(at + i) != pattern(from + i)) return false;
        return true;
    }
};

TEST_F(LoaderSystemTest, BlockAndDirectReadsOfAGameFile) {
    put_text(kName, "Big.bin");
    EXPECT_EQ(call_guest(gva::LoaderExists, {kName}), 1u);
    EXPECT_EQ(call_guest(gva::LoaderFileSize, {kName}), 100000u);

    const GuestVa f = open("big.bin", "r");
    ASSERT_NE(f, 0u);
    EXPECT_EQ(call_guest(gva::LoaderSeek, {f, 40000, 0}), 1u);
    EXPECT_EQ(call_guest(gva::LoaderRead, {kBuffer, 1, 50000, f}), 50000u);
    EXPECT_TRUE(holds_pattern(kBuffer, 50000, 40000));
    // Past the end: the system refuses the block beyond it and the rest is delivered.
    EXPECT_EQ(call_guest(gva::LoaderRead, {kBuffer, 4, 5000, f}), 2500u);
    EXPECT_TRUE(holds_pattern(kBuffer, 10000, 90000));
    EXPECT_EQ(call_guest(gva::LoaderAtEnd, {f}), 1u);
    EXPECT_EQ(call_guest(gva::LoaderRead, {kBuffer, 1, 10, f}), 0u);
    EXPECT_EQ(call_guest(gva::LoaderClose, {f}), 1u);

    const GuestVa d = open("big.bin", "ru");
    ASSERT_NE(d, 0u);
    EXPECT_EQ(call_guest(gva::LoaderSeek, {d, 2048, 0}), 1u);
    EXPECT_EQ(call_guest(gva::LoaderRead, {kBuffer, 2048, 2, d}), 2u);
    EXPECT_TRUE(holds_pattern(kBuffer, 4096, 2048));
    EXPECT_EQ(call_guest(gva::LoaderTell, {d}), 6144u);
    EXPECT_EQ(load32(d + kFileCachedBlock), 0xFFFFFFFFu) << "read straight into the buffer";
    EXPECT_EQ(call_guest(gva::LoaderClose, {d}), 1u);
    EXPECT_EQ(load32(kLoaderError), 0u);
}
}  // namespace
