/*
 * Gives file and pack tests a title whose heap, state object B, loader and request queue are fakes
 * over a host folder. Opening a file copies its bytes into files under a new handle, and later
 * reads and seeks work on that copy. Queued reads gather in pending until turn() completes them,
 * calls their callbacks and runs one frame; run_task repeats this until its body returns.
 * no_request and refuse_size let a test make loader requests or chosen allocations fail, and live
 * shows which blocks were not given back.
 */
#include "tests/title/flow/title_files_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "title/files/loader_names.h"
#include "title/flow/file_names.h"
#include "title/state/replay_names.h"

namespace {
// Calls where 0 is a normal answer, such as a missing file or a refused seek, report a failed
// request with this value instead; open, close and queue use 0.
constexpr uint32_t kNoRequest = 0xFFFFFFFFu;
constexpr GuestVa kRequest = 0x00480000;  // the one request the fake queue hands out

std::string host_name(const std::string& guest) {
    std::string s = guest;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}
}  // namespace

void TitleFilesTest::SetUp() {
    FlowTaskTest::SetUp();
    ASSERT_FALSE(root_folder_.path().empty());
    root = root_folder_.path();
    text_next_ = kScratch + 0x2000;
    test_guest_clear(titlefiles::kFileTable, titlefiles::kFileCount * titlefiles::kFileBytes);
    test_guest_clear(titlefiles::kPackSlots, titlefiles::kPackSlotCount * titlefiles::kPackSlotBytes);
    test_guest_clear(titlefiles::kBusyFlag, 8);
    store32(titlefiles::kReadCount, 0xFFFFFFFFu);
    test_guest_clear(kStateBWord0, 0x100);
    store32(kStateBBlock, 0);

    // The title's strings: the fix-up rules turn "x.tga" into "x.dds" and then "y_hi.dds" into
    // "y.lo"; every open mode is "rb".
    put_text(0x263F24, ".tga");
    put_text(0x263F2C, ".");
    put_text(0x263F30, ".dds");
    put_text(0x263F38, "_hi");
    put_text(0x263F40, "_");
    put_text(0x263F44, ".lo");
    for (GuestVa mode : {titlefiles::kPackMode, titlefiles::kWholeFileMode, titlefiles::kExistsMode, titlefiles::kSizeMode})
        put_text(mode, "rb");

    log.fake_doing(gva::BuildNamePath, [](const CallLog::Call& c) { put_text(c.arg[0], text_at(c.arg[1]) + ".pak"); });
    log.fake_doing(gva::WrapString, [](const CallLog::Call& c) { put_text(c.arg[0], text_at(c.arg[1]) + ".pak"); });

    // The title heap, counted for the file and pack routines (the task list's own records are
    // not theirs to free). The caller is known by the return address, its own entry.
    auto allocate = [this](uint32_t size) -> uint32_t {
        const GuestVa caller = load32(cpu.esp);
        const bool ours = caller == gva::PackOpenSlot || caller == gva::PackLoadEntry || caller == gva::PackParse ||
                          caller == gva::AllocFileBuffer;
        // Only the file and pack routines are refused, and only for this exact size, so a test can
        // fail one allocation while the task list's own go through.
        if (ours && size == refuse_size) return 0;
        const GuestVa at = heap_next_;
        // Blocks are not reused, and at least 16 spare bytes follow each: a size of 24 takes up
        // 48, as 24 + 31 = 55 rounds down to 48.
        heap_next_ += (size + 16 + 15) & ~15u;
        test_guest_clear(at, size);
        for (uint32_t i = 0; i < size; ++i) store8(at + i, 0xCD);
        (ours ? live : others_)[at] = size;
        return at;
    };
    log.fake(gva::TitleAlloc, [allocate](const CallLog::Call& c) { return allocate(c.arg[1]); });
    log.fake(gva::TitleCalloc, [this, allocate](const CallLog::Call& c) {
        // The product is taken in 64 bits so that an overflowing count is refused rather than
        // wrapped to a small block.
        const uint64_t n = uint64_t{c.arg[1]} * c.arg[2];
        if (n > 0xFFFFFFFFu) return 0u;
        const GuestVa at = allocate(static_cast<uint32_t>(n));
        if (at != 0) test_guest_clear(at, static_cast<uint32_t>(n));
        return at;
    });
    log.fake(gva::TitleFree, [this](const CallLog::Call& c) {
        // A live block is in one of the two maps, so the sum is 1. A second free, a null or an
        // unknown address gives 0 and fails the test.
        EXPECT_EQ(live.erase(c.arg[0]) + others_.erase(c.arg[0]), 1u) << "freed a block that is not live: " << std::hex
                                                                      << c.arg[0];
        return 1u;
    });

    // State object B.
    log.fake(gva::StateBGetWord0, [](const CallLog::Call&) { return load32(kStateBWord0); });
    log.fake_doing(gva::StateBSetWord0, [](const CallLog::Call& c) { store32(kStateBWord0, c.arg[0]); });
    log.fake(gva::StateBGetBlock, [](const CallLog::Call&) { return load32(kStateBBlock); });
    log.fake(gva::StateBBlockCapacity, [](const CallLog::Call&) { return load32(kStateBBlock) != 0 ? kLentBytes : 0u; });
    log.fake_doing(gva::StateBReset, [this](const CallLog::Call&) {
        ++state_b_resets;
        store32(kStateBMode, 0xFFFFFFFFu);
    });

    // The loader's front doors.
    log.fake(gva::LoaderOpen, [this](const CallLog::Call& c) -> uint32_t {
        ++requests;
        if (no_request) return 0;
        std::ifstream in(root + "/" + host_name(text_at(c.arg[0])), std::ios::binary);
        if (!in) return 0;
        OpenFile f;
        f.bytes.assign(std::istreambuf_iterator<char>(in), {});
        files[next_handle_] = std::move(f);
        return next_handle_++;
    });
    log.fake(gva::LoaderClose, [this](const CallLog::Call& c) -> uint32_t {
        ++requests;
        if (no_request) return 0;
        EXPECT_EQ(files.erase(c.arg[0]), 1u) << "closed a handle that is not open";
        return 1;
    });
    log.fake(gva::LoaderExists, [this](const CallLog::Call& c) -> uint32_t {
        ++requests;
        if (no_request) return kNoRequest;
        return std::filesystem::exists(root + "/" + host_name(text_at(c.arg[0]))) ? 1 : 0;
    });
    log.fake(gva::LoaderRead, [this](const CallLog::Call& c) -> uint32_t {
        ++requests;
        if (no_request) return kNoRequest;
        EXPECT_NE(c.arg[1], 0u) << "the loader divides by the item size";
        if (c.arg[1] == 0) return 0;
        OpenFile& f = files.at(c.arg[3]);
        const uint64_t want = uint64_t{c.arg[1]} * c.arg[2];
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(want, f.bytes.size() - f.position));
        for (uint32_t i = 0; i < n; ++i) store8(c.arg[0] + i, f.bytes[f.position + i]);
        f.position += n;
        // Only whole items are counted, though the position moves by bytes: 3 items of 4 with 10
        // bytes left copy 10, advance by 10 and answer 2.
        return n / c.arg[1];
    });
    log.fake(gva::LoaderSeek, [this](const CallLog::Call& c) -> uint32_t {
        ++requests;
        if (no_request) return kNoRequest;
        OpenFile& f = files.at(c.arg[0]);
        EXPECT_LE(c.arg[2], 2u) << "an origin the loader does not know";
        // Origins are 0 for the start, 1 for the current position and 2 for the end. Offsets are
        // signed: -4 from the end of 100 bytes gives 96. Landing right on the end is allowed; a
        // target outside the file leaves the position alone.
        const int64_t base = c.arg[2] == 0 ? 0 : c.arg[2] == 1 ? f.position : static_cast<int64_t>(f.bytes.size());
        const int64_t to = base + static_cast<int32_t>(c.arg[1]);
        if (to < 0 || to > static_cast<int64_t>(f.bytes.size())) return 0;
        f.position = static_cast<uint32_t>(to);
        return 1;
    });
    log.fake(gva::LoaderTell, [this](const CallLog::Call& c) -> uint32_t {
        ++requests;
        return files.at(c.arg[0]).position;
    });
    log.fake(gva::LoaderAtEnd, [this](const CallLog::Call& c) -> uint32_t {
        ++requests;
        if (no_request) return kNoRequest;
        const OpenFile& f = files.at(c.arg[0]);
        return f.position >= f.bytes.size() ? 1 : 0;
    });
    log.fake(gva::LoaderReadLine, [this](const CallLog::Call& c) -> uint32_t {
        ++requests;
        OpenFile& f = files.at(c.arg[2]);
        uint32_t n = 0;
        // One byte is held back for the terminator and a newline is kept: a size of 4 on "abcdef"
        // gives "abc", and the next call goes on at "d". With nothing read the answer is 0 and the
        // buffer stays as it was.
        while (n + 1 < c.arg[1] && f.position < f.bytes.size()) {
            const uint8_t b = f.bytes[f.position++];
            store8(c.arg[0] + n++, b);
            if (b == '\n') break;
        }
        if (n == 0) return 0;
        store8(c.arg[0] + n, 0);
        return c.arg[0];
    });
    log.fake(gva::QueueRead, [this](const CallLog::Call& c) -> uint32_t {
        ++requests;
        if (no_request) return 0;
        // The callback is the sixth argument. Nothing is copied yet, so a task that queues a read
        // has to wait for a later turn() to see the data.
        const GuestVa callback = load32(cpu.esp + 24);
        pending.push_back({c.arg[0], c.arg[1], c.arg[2], c.arg[3], callback});
        return kRequest;
    });
    log.fake_doing(gva::ReleaseRequest, [this](const CallLog::Call& c) {
        EXPECT_EQ(c.arg[0], kRequest);
        ++releases;
    });
}

void TitleFilesTest::TearDown() {
    FlowTaskTest::TearDown();
}

void TitleFilesTest::write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path p = root + "/" + host_name(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Adds the bytes modulo 2^32 and inverts the bits: {1, 2} sums to 3 and gives 0xFFFFFFFC, and no
// bytes give 0xFFFFFFFF.
uint32_t TitleFilesTest::checksum(const std::vector<uint8_t>& bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return ~sum;
}

std::vector<uint8_t> TitleFilesTest::pattern(uint32_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    // As a byte, i * 13 repeats every 256 steps, so i >> 8 sets the pages apart: with seed 1, byte
    // 0 is 101 and byte 256 is 102.
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + seed * 101 + (i >> 8));
    return v;
}

std::vector<uint8_t> TitleFilesTest::pack_bytes(const std::vector<PackEntrySpec>& entries, bool zero_offsets) {
    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); };
    const uint32_t n = static_cast<uint32_t>(entries.size());
    std::vector<uint8_t> out(4 + 352 * size_t{n});
    put32(out, 0, n);
    // Payloads follow the entry count and all the 352-byte records, so with two entries the first
    // begins at 4 + 704 = 708. Offsets advance by payload plus padding, in the same order as the
    // second loop writes them.
    uint32_t offset = 4 + 352 * n;
    for (uint32_t i = 0; i < n; ++i) {
        const PackEntrySpec& e = entries[i];
        const size_t d = 4 + 352 * size_t{i};
        const uint32_t stored = static_cast<uint32_t>(e.payload.size()) + e.padding;
        put32(out, d + 0, zero_offsets ? 0 : offset);
        put32(out, d + 4, stored);
        put32(out, d + 8, e.padding);
        std::memcpy(out.data() + d + 12, e.name.c_str(), std::min<size_t>(e.name.size() + 1, 336));
        // The checksum covers the payload without its padding; flipping the lowest bit is enough
        // to make it wrong.
        put32(out, d + 348, checksum(e.payload) ^ (e.bad_checksum ? 1u : 0u));
        offset += stored;
    }
    for (const PackEntrySpec& e : entries) {
        out.insert(out.end(), e.payload.begin(), e.payload.end());
        out.insert(out.end(), e.padding, 0xEE);
    }
    return out;
}

void TitleFilesTest::give_state_b_block() {
    test_guest_clear(kLentBlock, kLentBytes + 16);
    store32(kStateBBlock, kLentBlock);
    store32(kStateBWord0, 0);
}

void TitleFilesTest::turn() {
    std::vector<PendingRead> now;
    // Taking the list first lets a callback queue another read: it lands in pending for the next
    // turn and cannot disturb this loop.
    now.swap(pending);
    for (const PendingRead& r : now) {
        OpenFile& f = files.at(r.handle);
        const uint64_t want = uint64_t{r.size} * r.count;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(want, f.bytes.size() - f.position));
        for (uint32_t i = 0; i < n; ++i) store8(r.buffer + i, f.bytes[f.position + i]);
        f.position += n;
        // The callback is told the number of bytes, unlike LoaderRead's caller, which gets whole
        // items.
        task_call(r.callback, {n});
    }
    frame();
}

void TitleFilesTest::run_task(std::function<void()> body, int max_frames) {
    bool done = false;
    create_task(40, [&done, body] {
        body();
        done = true;
    });
    // The loop ends with the turn in which the body returns, so the task's record is still in the
    // list until another pass steps it.
    for (int i = 0; i < max_frames && !done; ++i) turn();
    ASSERT_TRUE(done) << "the task did not finish";
}

GuestVa TitleFilesTest::text(const std::string& s) {
    const GuestVa at = text_next_;
    put_text(at, s);
    // Advances by a multiple of 16 that leaves room for the terminator: 15 characters take 16
    // bytes, 16 characters take 32.
    text_next_ += static_cast<uint32_t>(s.size() + 16) & ~15u;
    return at;
}

std::vector<uint8_t> TitleFilesTest::bytes_at(GuestVa va, uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = load8(va + i);
    return v;
}
