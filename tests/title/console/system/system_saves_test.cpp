// Saves as the title's storage code makes them: the create-save call, a signed file written
// with a completion routine, the save search, and the files read back, on a temporary root.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/kernel/crypto.h"
#include "tests/title/console/system/system_fixture.h"
#include "title/console/system/system_names.h"

namespace {

constexpr uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
constexpr uint32_t kCreateAlways = 2, kOpenExisting = 3, kFlagOverlapped = 0x40000000u;
constexpr GuestVa kCompletion = 0x150000;  // the title's completion routine
constexpr GuestVa kOverlapped = 0x00305000, kRecord = 0x00306000, kPath = 0x00307000, kData = 0x00308000;

struct Completion {
    uint32_t calls = 0, error = 0xFFFFFFFF, bytes = 0, overlapped = 0;
};
Completion g_done;

class Saves : public SyslibTest {
protected:
    void SetUp() override {
        SyslibTest::SetUp();
        g_done = {};
        dispatch_replace(kCompletion, [] {  // (error, bytes, overlapped), pops 12
            ++g_done.calls;
            g_done.error = stack_arg32(0);
            g_done.bytes = stack_arg32(1);
            g_done.overlapped = stack_arg32(2);
            ret(12);
        });
    }
    void TearDown() override {
        dispatch_replace(kCompletion, nullptr);
        SyslibTest::TearDown();
    }

    GuestVa wide(GuestVa va, const std::u16string& s) {
        guest_write(va, s.c_str(), 2 * (s.size() + 1));
        return va;
    }
    std::u16string wide_at(GuestVa va) { return std::u16string(reinterpret_cast<const char16_t*>(guest_ptr(va))); }

    // CreateSaveFolder: the folder path of a save name.
    std::string create_save(const std::u16string& name) {
        put_text(kTextA, "U:\\");
        test_guest_clear(kPath, 260);
        EXPECT_EQ(call_guest_stdcall(gva::SysCreateSaveGame, {kTextA, wide(kTextB, name), 1, 0, kPath, 260}), 0u);
        return text(kPath);
    }

    // WriteSaveFile: a 20-byte signature of the payload in front of it, written in one piece
    // with a completion routine that runs in the next alertable sleep.
    void write_save(const std::string& folder, const std::string& payload) {
        put_text(kTextC, folder);
        put_text(kTextA, "data.bin");
        call_guest_stdcall(gva::SysStrAppend, {kTextC, kTextA});
        const uint32_t file = call_guest_stdcall(gva::SysCreateFile, {kTextC, kGenericWrite, 0, 0, kCreateAlways, kFlagOverlapped, 0});
        ASSERT_NE(file, 0xFFFFFFFFu);
        const uint32_t ctx = call_guest_stdcall(gva::SysSignatureBegin, {0});
        ASSERT_NE(ctx, 0xFFFFFFFFu);
        guest_write(kData + 20, payload.data(), static_cast<uint32_t>(payload.size()));
        EXPECT_EQ(call_guest_stdcall(gva::SysSignatureAdd, {ctx, kData + 20, static_cast<uint32_t>(payload.size())}), 0u);
        EXPECT_EQ(call_guest_stdcall(gva::SysSignatureEnd, {ctx, kData}), 0u);
        const uint32_t unit = call_guest_stdcall(gva::SysGetAllocationUnitSize, {put_text(kTextA, "U:\\")});
        const uint32_t size = static_cast<uint32_t>(payload.size()) + 20;
        const uint32_t rounded = (size + unit - 1) / unit * unit;
        test_guest_clear(kOverlapped, 20);
        g_done = {};
        EXPECT_EQ(call_guest_stdcall(gva::SysWriteFileEx, {file, kData, rounded, kOverlapped, kCompletion}), 1u);
        EXPECT_EQ(g_done.calls, 0u);  // not inside the call
        EXPECT_EQ(call_guest_stdcall(gva::SysSleep, {1, 1}), 0xC0u);
        EXPECT_EQ(g_done.calls, 1u);
        EXPECT_EQ(g_done.error, 0u);
        EXPECT_EQ(g_done.bytes, rounded);
        EXPECT_EQ(g_done.overlapped, kOverlapped);
        push32(0);  // the file ends where the payload does
        push32(0);
        push32(size);
        push32(file);
        call(gva::SysSetFilePointer, 0x07F000);
        EXPECT_EQ(cpu.eax, size);
        EXPECT_EQ(call_guest_stdcall(gva::SysSetEndOfFile, {file}), 1u);
        EXPECT_EQ(call_guest_stdcall(gva::SysCloseHandle, {file}), 1u);
    }

    // ReadSaveFile: the whole file, its signature checked again.
    std::string read_save(const std::string& folder) {
        put_text(kTextC, folder + "data.bin");
        const uint32_t file = call_guest_stdcall(gva::SysCreateFile, {kTextC, kGenericRead, 1, 0, kOpenExisting, 0, 0});
        EXPECT_NE(file, 0xFFFFFFFFu);
        const uint32_t size = call_guest_stdcall(gva::SysGetFileSize, {file, 0});
        EXPECT_GE(size, 20u);
        test_guest_clear(kData, 0x1000);
        EXPECT_EQ(call_guest_stdcall(gva::SysReadFile, {file, kData, size, kOut, 0}), 1u);
        EXPECT_EQ(load32(kOut), size);
        call_guest_stdcall(gva::SysCloseHandle, {file});
        const uint32_t ctx = call_guest_stdcall(gva::SysSignatureBegin, {0});
        call_guest_stdcall(gva::SysSignatureAdd, {ctx, kData + 20, size - 20});
        call_guest_stdcall(gva::SysSignatureEnd, {ctx, kOut});
        EXPECT_EQ(std::memcmp(guest_ptr(kOut), guest_ptr(kData), 20), 0) << "signature";
        return std::string(reinterpret_cast<const char*>(guest_ptr(kData + 20)), size - 20);
    }
};

TEST_F(Saves, TwoSavesAreWrittenListedAndReadBack) {
    const std::string a = create_save(u"Season 1");
    const std::string b = create_save(u"Cup \u00E9dition");
    ASSERT_EQ(a.rfind("U:\\", 0), 0u) << a;
    EXPECT_EQ(a.back(), '\\');
    EXPECT_NE(a, b);
    EXPECT_EQ(create_save(u"Season 1"), a);  // the same folder for the same name
    write_save(a, "first payload");
    write_save(b, std::string(3000, 'x'));

    // The search gives each save once: its folder and its name.
    put_text(kTextA, "U:\\");
    std::set<std::pair<std::string, std::u16string>> found;
    const uint32_t search = call_guest_stdcall(gva::SysFindFirstSaveGame, {kTextA, kRecord});
    ASSERT_NE(search, 0xFFFFFFFFu);
    do found.insert({text(kRecord + 0x140), wide_at(kRecord + 0x244)});
    while (call_guest_stdcall(gva::SysFindNextSaveGame, {search, kRecord}));
    EXPECT_EQ(call_guest_stdcall(gva::SysFindSaveGameClose, {search}), 1u);
    EXPECT_EQ(found, (std::set<std::pair<std::string, std::u16string>>{{a, u"Season 1"}, {b, u"Cup \u00E9dition"}}));

    EXPECT_EQ(read_save(a), "first payload");
    EXPECT_EQ(read_save(b), std::string(3000, 'x'));

    // The find-first of the file in the folder, and its deletion.
    put_text(kTextC, a + "data.bin");
    const uint32_t find = call_guest_stdcall(gva::SysFindFirstFile, {kTextC, kRecord});
    ASSERT_NE(find, 0xFFFFFFFFu);
    EXPECT_EQ(text(kRecord + 44), "data.bin");
    EXPECT_EQ(load32(kRecord + 32), 33u);  // size low word
    EXPECT_EQ(call_guest_stdcall(gva::SysFindClose, {find}), 1u);
    EXPECT_EQ(call_guest_stdcall(gva::SysDeleteFile, {kTextC}), 1u);
    EXPECT_EQ(call_guest_stdcall(gva::SysFindFirstFile, {kTextC, kRecord}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest_stdcall(gva::SysGetLastError, {}), 2u);
}

TEST_F(Saves, AnEmptyRootHasNoSaves) {
    put_text(kTextA, "U:\\");
    EXPECT_EQ(call_guest_stdcall(gva::SysFindFirstSaveGame, {kTextA, kRecord}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest_stdcall(gva::SysGetLastError, {}), 18u);
}

TEST_F(Saves, SpaceOfTheRoot) {
    put_text(kTextA, "U:\\");
    EXPECT_EQ(call_guest_stdcall(gva::SysGetAllocationUnitSize, {kTextA}), 16384u);
    store64(kOut, 0);
    store64(kOut + 8, 0);
    EXPECT_EQ(call_guest_stdcall(gva::SysGetDiskFreeSpace, {kTextA, kOut, kOut + 8, 0}), 1u);
    EXPECT_GT(load64(kOut), 0u);
    EXPECT_GE(load64(kOut + 8), load64(kOut));
    EXPECT_EQ(load64(kOut) % 16384, 0u);
}

// The signature is the keyed SHA-1 of the data under the project's fixed default key.
TEST_F(Saves, SignatureIsAKeyedSha1WithTheDefaultKey) {
    const std::string data = "payload bytes";
    guest_write(kData, data.data(), static_cast<uint32_t>(data.size()));
    const uint32_t ctx = call_guest_stdcall(gva::SysSignatureBegin, {0});
    call_guest_stdcall(gva::SysSignatureAdd, {ctx, kData, 7});
    call_guest_stdcall(gva::SysSignatureAdd, {ctx, kData + 7, static_cast<uint32_t>(data.size()) - 7});
    call_guest_stdcall(gva::SysSignatureEnd, {ctx, kOut});
    const uint8_t key[16] = {0x54, 0x61, 0x6C, 0x76, 0x65, 0x72, 0x6F, 0x43, 0x75, 0x70, 0x53, 0x61, 0x76, 0x65, 0x73, 0x31};
    uint8_t expect[20];
    hmac_sha1(key, sizeof key, reinterpret_cast<const uint8_t*>(data.data()), data.size(), nullptr, 0, expect);
    EXPECT_EQ(std::memcmp(guest_ptr(kOut), expect, 20), 0);
    EXPECT_NE(call_guest_stdcall(gva::SysSignatureAdd, {0xFFFFFFFF, kData, 1}), 0u);
}

// The key setting is hexadecimal digits two to a byte, up to 64 bytes; any other text leaves
// the key as it was (a sign, a blank or a "0x" is no digit).
TEST(SignatureKey, OnlyHexadecimalDigitPairsMakeAKey) {
    struct Case {
        std::string text;
        bool taken;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"00ff7A", true, {0x00, 0xFF, 0x7A}},
        {std::string(128, 'f'), true, std::vector<uint8_t>(64, 0xFF)},
        {"", false, {}},
        {"abc", false, {}},
        {std::string(130, 'f'), false, {}},
        {"-1", false, {}},
        {"+f", false, {}},
        {" f", false, {}},
        {"0x12", false, {}},
        {"1g", false, {}},
    };
    for (const Case& c : cases) {
        uint8_t key[guest::system::kSignatureKeyBytes];
        std::memset(key, 0xEE, sizeof key);
        EXPECT_EQ(guest::system::parse_signature_key(c.text.c_str(), key), c.taken) << c.text;
        std::vector<uint8_t> want(sizeof key, c.taken ? 0 : 0xEE);
        std::copy(c.bytes.begin(), c.bytes.end(), want.begin());
        EXPECT_EQ(std::vector<uint8_t>(key, key + sizeof key), want) << c.text;
    }
}

// A read that starts at or past the end of the file is refused and queues nothing; one inside
// it completes in the next alertable sleep with the bytes there were.
TEST_F(Saves, ReadsWithCompletionRoutines) {
    std::filesystem::create_directories(save_ + "/UserData/dir");  // "U:\\dir"
    {
        std::FILE* f = std::fopen((save_ + "/UserData/dir/five.bin").c_str(), "wb");
        std::fputs("12345", f);
        std::fclose(f);
    }
    put_text(kTextC, "U:\\dir\\five.bin");
    const uint32_t file = call_guest_stdcall(gva::SysCreateFile, {kTextC, kGenericRead, 1, 0, kOpenExisting, kFlagOverlapped, 0});
    ASSERT_NE(file, 0xFFFFFFFFu);
    const struct {
        uint32_t offset, length;
        uint32_t accepted, bytes;
    } cases[] = {{0, 8, 1, 5}, {3, 2, 1, 2}, {5, 8, 0, 0}, {9, 8, 0, 0}};
    for (const auto& c : cases) {
        test_guest_clear(kOverlapped, 20);
        store32(kOverlapped + 8, c.offset);
        g_done = {};
        EXPECT_EQ(call_guest_stdcall(gva::SysReadFileEx, {file, kData, c.length, kOverlapped, kCompletion}), c.accepted)
            << c.offset;
        if (!c.accepted) {
            EXPECT_EQ(call_guest_stdcall(gva::SysGetLastError, {}), 38u);
        }
        EXPECT_EQ(call_guest_stdcall(gva::SysSleep, {0, 0}), 0u);  // not alertable: nothing runs
        EXPECT_EQ(g_done.calls, 0u);
        EXPECT_EQ(call_guest_stdcall(gva::SysSleep, {0, 1}), c.accepted ? 0xC0u : 0u);
        EXPECT_EQ(g_done.calls, c.accepted) << c.offset;
        if (!c.accepted) continue;
        EXPECT_EQ(g_done.bytes, c.bytes);
        store32(kOut, 0);
        EXPECT_EQ(call_guest_stdcall(gva::SysGetOverlappedResult, {file, kOverlapped, kOut, 0}), 1u);
        EXPECT_EQ(load32(kOut), c.bytes);
    }
    call_guest_stdcall(gva::SysCloseHandle, {file});
}

}  // namespace
