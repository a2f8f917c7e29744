// Save folders and save files over the system library's own save, file, signature and sleep
// routines and the kernel under them, on a temporary save root: what is written comes back
// byte for byte, and a damaged file is refused.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "host/core/guest_heap.h"
#include "tests/title/console/system/system_fixture.h"
#include "tests/title/files/save_tables.h"
#include "title/console/system/system_names.h"
#include "title/files/loader_names.h"
#include "title/files/save_names.h"
#include "title/flow/flow_names.h"

using namespace saves;

namespace {
// The texts have 0x200 bytes each, enough for the longest name used, 132 characters. Source and
// read-back buffers are separate, so a read cannot pass by finding the written data still in
// place.
constexpr GuestVa kName = 0x00303000, kFile = 0x00303200, kData = 0x00400000, kBack = 0x00500000,
                  kSizeOut = 0x00303400, kBufferOut = 0x00303404, kHead = 0x00303600;

// Works on unit 0 throughout: the save calls get 0 as their first argument and the tests look at
// unit_record(0). The faked allocator and unit size let a test choose failures and count blocks.
class SaveFilesTest : public SyslibTest {
protected:
    // Read by the fake at each call, so a test can change it between two writes.
    uint32_t cluster = 16384;  // the allocation-unit size the volume reports
    bool refuse_alloc = false;
    // An empty set after an operation means that it gave back whatever it allocated.
    std::set<GuestVa> live;  // title heap blocks not freed
    std::vector<std::unique_ptr<ScopedFake>> fakes;

    void SetUp() override {
        SyslibTest::SetUp();
        // The length is the end of the last unit record minus the start, so everything from the
        // spare word through the records is cleared.
        test_guest_clear(kSpareWord, kUnitRecords + kUnitCount * kUnitBytes - kSpareWord);
        place_save_texts();
        fakes.push_back(fake_wide_name_format());
        fakes.push_back(std::make_unique<ScopedFake>(gva::SysGetAllocationUnitSize, [this] {
            answer_eax(cluster);
            ret(4);
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::TitleAlloc, [this] {
            // The size is the second argument. A refusal answers 0, as an allocator that is out of
            // memory would.
            answer_eax(refuse_alloc ? 0 : heap_alloc(load32(cpu.esp + 8), 16));
            if (cpu.eax) live.insert(cpu.eax);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::TitleFree, [this] {
            // Erasing gives 0 for an address that was never handed out or was freed before, so a
            // double free fails here.
            EXPECT_EQ(live.erase(load32(cpu.esp + 4)), 1u) << "freed a block it does not own";
            heap_free(load32(cpu.esp + 4));
            ret();
        }));
        call_guest(gva::StorageRecordsReset, {});
    }
    void TearDown() override {
        // The fakes hold this fixture's members by reference through this, so they go before the
        // base is torn down.
        fakes.clear();
        SyslibTest::TearDown();
    }

    uint32_t create(const std::string& name) { return call_guest(gva::CreateSaveFolder, {0, put_text(kName, name)}); }
    std::string folder() { return text(unit_record(0) + kUnitFolder); }
    // The host file of a file name in the selected folder.
    std::string host_file(const std::string& name) {
        // Drops the three characters of "U:\" and turns the rest into a host path under UserData.
        // A folder must be selected: on an empty text substr(3) throws.
        std::string path = folder().substr(3) + name;
        for (char& c : path)
            if (c == '\\') c = '/';
        return save_ + "/UserData/" + path;
    }
    std::string payload(uint32_t n, uint32_t seed = 1) {
        std::string s(n, '\0');
        // i * 31 alone would repeat every 256 bytes; i >> 7 adds 2 more for each such stretch, so
        // data read from a wrong offset does not match.
        for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + seed + (i >> 7));
        return s;
    }
    // A result of 1 means only that the write is under way; the outcome comes with the completion.
    uint32_t write(const std::string& name, const std::string& data) {
        guest_write(kData, data.data(), static_cast<uint32_t>(data.size()));
        return call_guest(gva::WriteSaveFile, {0, put_text(kFile, name), kData, static_cast<uint32_t>(data.size())});
    }
    // A write and its completion in the next alertable wait.
    void write_done(const std::string& name, const std::string& data) {
        ASSERT_EQ(write(name, data), 1u);
        EXPECT_EQ(call_guest(gva::PollUnitPendingIo, {}), 0u);
        ASSERT_EQ(call_guest(gva::GetSaveIoState, {}), 1u);
    }
    uint32_t read(const std::string& name, uint32_t capacity, GuestVa buffer = kBack) {
        return call_guest(gva::ReadSaveFile, {0, put_text(kFile, name), buffer, kSizeOut, capacity});
    }
    uint32_t read_alloc(const std::string& name) {
        // Cleared first, so that an address left by an earlier read is not taken for a new block.
        store32(kBufferOut, 0);
        return call_guest(gva::ReadSaveFileAlloc, {0, put_text(kFile, name), kBufferOut, kSizeOut});
    }
    std::string file_bytes(const std::string& name) {
        std::ifstream in(host_file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void put_file_bytes(const std::string& name, const std::string& bytes) {
        std::ofstream(host_file(name), std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(SaveFilesTest, WrittenInOnePieceCompletedInTheNextAlertableWaitAndReadBack) {
    ASSERT_EQ(create("Season 1"), 1u);
    const std::string season = folder();
    EXPECT_EQ(season.rfind("U:\\", 0), 0u) << season;

    // The file already has its full size when the write is handed over.
    uint64_t size_at_write = 0;
    {
        // Looked up before the fake goes in; afterwards the lookup would find the fake, and
        // passing on would call it again.
        const GuestFn real = dispatch_lookup(gva::SysWriteFileEx);
        ScopedFake at_write(gva::SysWriteFileEx, [&, real] {
            // A guest call made from within another: its two arguments are pushed last one first,
            // and esp is then put back so that the real write finds its own arguments.
            const uint32_t esp0 = cpu.esp;
            push32(0);
            push32(load32(unit_record(0) + kUnitFileHandle));
            call(gva::SysGetFileSize, kTestReturn);
            size_at_write = cpu.eax;
            cpu.esp = esp0;
            pass_on(real);
        });
        const std::string data = payload(3000);
        ASSERT_EQ(write("data.bin", data), 1u);
        // Fills three 64-bit byte counts, free, total and free, through the pointers at +8, +12
        // and +16; 40 blocks are 40 * 16384 = 655360 bytes. It has to be in place before the poll,
        // as the completion asks for the space.
        ScopedFake space(gva::SysGetDiskFreeSpace, [] {  // a volume of 100 blocks, 40 free
            for (uint32_t i = 0; i < 3; ++i) store64(load32(cpu.esp + 8 + 4 * i), uint64_t{i == 1 ? 100u : 40u} * 16384);
            answer_eax(1);
            ret(16);
        });
        EXPECT_EQ(size_at_write, 16384u);
        EXPECT_EQ(call_guest(gva::GetSaveIoState, {}), 0u) << "the completion waits for an alertable wait";
        EXPECT_EQ(load32(unit_record(0) + kUnitPendingIo), 7u);
        EXPECT_EQ(call_guest(gva::PollUnitPendingIo, {}), 0u);
        EXPECT_EQ(call_guest(gva::GetSaveIoState, {}), 1u);
        EXPECT_EQ(load32(unit_record(0) + kUnitFileHandle), kInvalidHandle);
        EXPECT_EQ(text(unit_record(0) + kUnitTotalText), "100T") << "space refreshed with the completion's formats";
        EXPECT_EQ(text(unit_record(0) + kUnitFreeText), "40F");
        EXPECT_EQ(load32(unit_record(0) + kUnitFreeBlocks), 40u);
        EXPECT_TRUE(live.empty()) << "write buffer freed";

        // A buffer of exactly the payload's size is enough; the prefix and the padding do not
        // count.
        EXPECT_EQ(read("data.bin", 3000), 1u);
        EXPECT_EQ(load32(kSizeOut), 3000u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(kBack)), 3000), data);
        EXPECT_EQ(read_alloc("data.bin"), 1u);
        // The block now belongs to the caller, so it is still live, unlike the write buffer.
        ASSERT_TRUE(live.count(load32(kBufferOut)));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(load32(kBufferOut))), 3000), data);
    }
    EXPECT_EQ(call_guest(gva::SaveFolderHasFile, {0, put_text(kFile, "data.bin")}), 1u);
    EXPECT_EQ(call_guest(gva::SaveFolderHasFile, {0, put_text(kFile, "none.bin")}), 0u);

    // Another save selected, then the first found again by name; an unknown name keeps it.
    ASSERT_EQ(create("Cup"), 1u);
    EXPECT_NE(folder(), season);
    EXPECT_EQ(call_guest(gva::FindSaveFolder, {0, put_text(kName, "Season 1")}), 1u);
    EXPECT_EQ(folder(), season);
    EXPECT_EQ(call_guest(gva::FindSaveFolder, {0, put_text(kName, "Unknown")}), 0u);
    EXPECT_EQ(folder(), season);
    // The search is closed again after a name that was not found, too.
    EXPECT_EQ(load32(unit_record(0) + kUnitSearch), kInvalidHandle);
}

TEST_F(SaveFilesTest, FileIsWholeAllocationUnitsWithTheLengthAndCrcInFront) {
    ASSERT_EQ(create("Sizes"), 1u);
    // The prefix takes 28 bytes. 16355 + 28 = 16383 fits one unit of 16384, but 16356 + 28 = 16384
    // fills it exactly and still goes to two, so there is always at least one byte of padding.
    for (auto [size, w] : {std::pair<uint32_t, uint32_t>{0, 16384}, {16355, 16384}, {16356, 32768}}) {
        write_done("f.bin", payload(size));
        const std::string bytes = file_bytes("f.bin");
        EXPECT_EQ(bytes.size(), w) << size;
        EXPECT_EQ(load32(kBytesExpected), w);
        uint32_t length, crc;
        std::memcpy(&length, bytes.data(), 4);
        std::memcpy(&crc, bytes.data() + 24, 4);
        // The stored length counts what follows it: 20 bytes, the 4-byte CRC at offset 24 and the
        // payload. The CRC covers only the 24 bytes in front of it.
        EXPECT_EQ(length, size + 24);
        guest_write(kHead, bytes.data(), 24);
        EXPECT_EQ(call_guest(gva::Crc32, {kHead, 24}), crc);
    }
}

TEST_F(SaveFilesTest, DamagedFilesAreRefusedAndTheStateKept) {
    ASSERT_EQ(create("Damage"), 1u);
    write_done("d.bin", payload(100));
    const std::string good = file_bytes("d.bin");
    // A value that a successful read would replace with 1, so a refusal that touches the state
    // shows.
    store32(kSaveIoState, 2);
    // Each of the 28 prefix bytes is damaged in turn, then file bytes 28, 65 and 102, which are
    // payload bytes 0, 37 and 74.
    for (uint32_t at = 0; at < 28 + 100; at += at < 28 ? 1 : 37) {
        std::string bad = good;
        bad[at] ^= 0x10;
        put_file_bytes("d.bin", bad);
        EXPECT_EQ(read("d.bin", 100), 0u) << "byte " << at;
        EXPECT_EQ(read_alloc("d.bin"), 0u) << "byte " << at;
        EXPECT_EQ(load32(unit_record(0) + kUnitFileHandle), kInvalidHandle);
    }
    EXPECT_EQ(call_guest(gva::GetSaveIoState, {}), 2u);
    // The untouched bytes are accepted again, so the refusals came from the damage and not from
    // the way the file was rewritten.
    put_file_bytes("d.bin", good);
    EXPECT_EQ(read("d.bin", 100), 1u);
    EXPECT_EQ(call_guest(gva::GetSaveIoState, {}), 1u);
}

TEST_F(SaveFilesTest, ReadsNeverPassTheBufferOrTrustAShortLength) {
    ASSERT_EQ(create("Reads"), 1u);
    write_done("r.bin", payload(500));

    // A size query: the payload size, and 0.
    EXPECT_EQ(read("r.bin", 0, 0), 0u);
    EXPECT_EQ(load32(kSizeOut), 500u);
    // A buffer too small for the payload is not read into.
    store8(kBack, 0x5A);
    EXPECT_EQ(read("r.bin", 499), 0u);
    EXPECT_EQ(load8(kBack), 0x5Au);

    // A stored length below the prefix's own, its CRC made to match.
    std::string bytes = file_bytes("r.bin");
    // Taking the 24 bytes off a length of 10 would wrap to 4294967282 in 32 bits, so the length
    // has to be refused before a size is derived from it.
    const uint32_t length = 10;
    std::memcpy(bytes.data(), &length, 4);
    guest_write(kHead, bytes.data(), 24);
    // Computed after the new length is in place, so the CRC check passes and cannot be what
    // refuses the file.
    const uint32_t crc = call_guest(gva::Crc32, {kHead, 24});
    std::memcpy(bytes.data() + 24, &crc, 4);
    put_file_bytes("r.bin", bytes);
    EXPECT_EQ(read("r.bin", 4096), 0u);
    EXPECT_EQ(read_alloc("r.bin"), 0u);
    EXPECT_EQ(load32(kBufferOut), 0u) << "nothing allocated";
    EXPECT_TRUE(live.empty());
}

TEST_F(SaveFilesTest, NothingWithoutASelectedFolder) {
    EXPECT_EQ(write("x.bin", "abc"), 0u);
    EXPECT_EQ(read("x.bin", 100), 0u);
    EXPECT_EQ(call_guest(gva::SaveFolderHasFile, {0, put_text(kFile, "x.bin")}), 0u);
    EXPECT_EQ(call_guest(gva::FindSaveFolder, {0, put_text(kName, "x")}), 0u);
    EXPECT_EQ(folder(), "");
    EXPECT_TRUE(live.empty());
    // A name of 132 characters does not fit the wide name.
    EXPECT_EQ(create(std::string(132, 'n')), 0u);
    EXPECT_EQ(folder(), "");
    // 131 characters and the terminator make 132, the most the wide name holds.
    EXPECT_EQ(create(std::string(131, 'n')), 1u);
}

// Every way a write fails before it is under way: 0, no file left, no buffer kept, the state
// as it was.
TEST_F(SaveFilesTest, WritesThatCannotStartLeaveNothingBehind) {
    ASSERT_EQ(create("Fails"), 1u);
    struct Case {
        const char* what;
        uint32_t cluster;
        bool refuse_alloc;
        GuestVa broken;  // a system routine that fails, or 0
        uint32_t state;  // SaveIoState afterwards
    } cases[] = {
        {"allocation unit 0", 0, false, 0, 1},
        {"no buffer", 16384, true, 0, 1},
        {"no signature", 16384, false, gva::SysSignatureBegin, 1},
        {"file not created", 16384, false, gva::SysCreateFile, 1},
        {"write not started", 16384, false, gva::SysWriteFileEx, 2},
    };
    for (const Case& c : cases) {
        // The fixture's fakes read these two at the next call, so rows with no broken routine need
        // nothing more.
        cluster = c.cluster;
        refuse_alloc = c.refuse_alloc;
        std::unique_ptr<ScopedFake> broken;
        // These two report failure by an invalid handle, the write by 0. Each fake has to take as
        // many argument bytes off the stack as the routine it stands for, 28, 4 or 20, or the
        // caller's esp would be wrong afterwards.
        if (c.broken == gva::SysSignatureBegin || c.broken == gva::SysCreateFile)
            broken = std::make_unique<ScopedFake>(c.broken, [n = c.broken == gva::SysCreateFile ? 28u : 4u] {
                answer_eax(kInvalidHandle);
                ret(n);
            });
        else if (c.broken)
            broken = std::make_unique<ScopedFake>(c.broken, [] {
                answer_eax(0);
                ret(20);
            });
        store32(kSaveIoState, 1);
        EXPECT_EQ(write("w.bin", payload(64)), 0u) << c.what;
        // For the last row the file had already been created, so it must have been deleted again.
        EXPECT_FALSE(std::filesystem::exists(host_file("w.bin"))) << c.what;
        EXPECT_TRUE(live.empty()) << c.what;
        EXPECT_EQ(load32(kSaveIoState), c.state) << c.what;
        EXPECT_EQ(load32(unit_record(0) + kUnitPendingIo), 0u) << c.what;
    }
}

TEST_F(SaveFilesTest, CompletionJudgesTheBytesTransferred) {
    ASSERT_EQ(create("Done"), 1u);
    // A full count gives state 1; a single byte less, 16383 of 16384, gives 2.
    for (auto [short_by, state] : {std::pair<uint32_t, uint32_t>{0, 1}, {1, 2}}) {
        ScopedFake held(gva::SysWriteFileEx, [] {  // accepted, completion left to the test
            answer_eax(1);
            ret(20);
        });
        ASSERT_EQ(write("c.bin", payload(10)), 1u);
        // 0 means under way: the state is cleared when the write starts and set only by the
        // completion.
        EXPECT_EQ(load32(kSaveIoState), 0u);
        const uint32_t w = load32(kBytesExpected);
        EXPECT_EQ(w, 16384u);
        // Called by hand with error code 0 in both passes, so the byte count alone decides. A
        // short write still has to close the file, clear the pending mark and free the buffer, as
        // the checks below require.
        call_guest_stdcall(gva::SaveFileWriteDone, {0, w - short_by, kWriteOverlapped});
        EXPECT_EQ(load32(kSaveIoState), state) << short_by;
        EXPECT_EQ(load32(unit_record(0) + kUnitPendingIo), 0u);
        EXPECT_EQ(load32(unit_record(0) + kUnitFileHandle), kInvalidHandle);
        EXPECT_TRUE(live.empty());
    }
}
}  // namespace
