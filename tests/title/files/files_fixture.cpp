/*
 * Serves the guest's heap, file, sleep and tick calls from host code, so that the loader's
 * routines run against a temporary folder. The set-ups stack: the base one resets the CPU, stack
 * and globals and installs the heap, the next adds file calls and sizes the loader-file pool, and
 * the last adds reads and time and starts the loader. The fakes take their arguments from the
 * guest stack, and most log the call for the tests to check. An accepted read waits in pending
 * until an alertable sleep delivers its bytes and runs its completion routine.
 */
#include "tests/title/files/files_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/core/guest_call.h"
#include "tests/support/guest_window.h"
#include "tests/title/files/loader_tables.h"
#include "title/common/common_names.h"
#include "title/console/system/system_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

namespace {
// Stack argument n, counted from 0. On entry to a fake the return address is at esp, so sarg(2) is
// at esp + 12; it must be read before ret() moves esp.
uint32_t sarg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }
}  // namespace

// These three fakes return with a plain ret(), which leaves the arguments for the caller to
// remove, while the system fakes pop theirs with ret(n).
TestHeap::TestHeap() {
    // Arguments beyond n stay 0 in the log. A Call has room for seven, which TitleRealloc fills.
    auto log = [this](GuestVa va, unsigned n) {
        Call c{va, {}};
        for (unsigned i = 0; i < n; ++i) c.arg[i] = sarg(i);
        calls.push_back(c);
    };
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleAlloc, [this, log] {
        log(gva::TitleAlloc, 6);
        answer_eax(allocate(sarg(1)));
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleRealloc, [this, log] {
        log(gva::TitleRealloc, 7);
        GuestVa old = sarg(0);
        uint32_t size = sarg(2);
        GuestVa b = allocate(size);
        // A refused block answers 0 and leaves the old block live and unchanged. An old address of
        // 0 makes this a plain allocation.
        if (b != 0 && old != 0) {
            uint32_t keep = std::min(size, live[old]);
            for (uint32_t i = 0; i < keep; ++i) store8(b + i, load8(old + i));
            live.erase(old);
        }
        answer_eax(b);
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleFree, [this, log] {
        log(gva::TitleFree, 1);
        live.erase(sarg(0));
        ret();
    }));
}

// When refuse is set the heap does not advance, so a later allocation gets the address this one
// would have had.
GuestVa TestHeap::allocate(uint32_t size) {
    if (refuse) return 0;
    GuestVa b = next;
    // Sizes 1 and 16 advance by 32 and size 17 by 48, which keeps blocks aligned to 16. Size 0
    // still advances by 16, so each block has its own address.
    next += (size + 31) & ~15u;  // at least 16 bytes of 0xCD after every block
    std::memset(test_guest_window() + b, 0xCD, next - b);
    live[b] = size;
    return b;
}

void FilesTest::SetUp() {
    test_guest_window();
    guest_cpu_reset();
    test_guest_clear(kFilesStackTop - 0x10000, 0x10000);
    test_guest_clear(kScratch, 0x10000);
    test_guest_clear(kOnceFlag, 4);
    test_guest_clear(loader::kDefaultGroup, 0x30);
    cpu.esp = kFilesStackTop;
    for (GuestVa va : {gva::SetOnceFlag, gva::EmptyStub}) {
        mark_fakes.push_back(std::make_unique<ScopedFake>(va, [this, va] {
            marks.push_back(va);
            ret();
        }));
    }
    heap = std::make_unique<TestHeap>();
}

// The fakes write to members of the derived fixtures, so they are dropped here, before those
// members are destroyed.
void FilesTest::TearDown() {
    heap.reset();
    mark_fakes.clear();
    fakes.clear();
}

// Both the colon and the backslash become a slash, so "d:\data.bin" gives <root>/d//data.bin,
// where the host takes the double slash as one. Case is kept, so files must be made under the
// lower-case names the loader asks for.
std::string LoaderFilesTest::host_path(const std::string& guest_path) const {
    std::string p = root + "/";
    for (char c : guest_path) p += c == '\\' ? '/' : c == ':' ? '/' : c;
    return p;
}

void LoaderFilesTest::make_file(const std::string& guest_path, uint32_t bytes) {
    std::filesystem::path p = host_path(guest_path);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

void LoaderFilesTest::SetUp() {
    FilesTest::SetUp();
    ASSERT_FALSE(root_folder_.path().empty());
    root = root_folder_.path();
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysCreateFile, [this] {
        Create c{text_at(sarg(0)), sarg(1), sarg(2), sarg(4), sarg(5)};
        creates.push_back(c);
        // Only disposition 2 creates or empties the file; any other value opens an existing file
        // for reading and fails when it is missing.
        int fd = c.disposition == 2 ? ::open(host_path(c.path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                    : ::open(host_path(c.path).c_str(), O_RDONLY);
        answer_eax(0xFFFFFFFFu);
        if (fd >= 0) {
            // The log has just grown, so the first handle is 0x101. Clearing creates restarts the
            // numbers, so a test should have no file open if it opens another after that.
            answer_eax(0x100 + static_cast<uint32_t>(creates.size()));
            handles[cpu.eax] = fd;
        }
        ret(28);
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysFindFirstFile, [this] {
        searches.push_back(text_at(sarg(0)));
        answer_eax(0xFFFFFFFFu);
        // The path is looked up exactly, without wildcards. Search handles start at 0x801, and
        // their descriptor of -1 tells the close that there is no host file to close.
        if (std::filesystem::exists(host_path(searches.back()))) {
            answer_eax(0x800 + static_cast<uint32_t>(searches.size()));
            handles[cpu.eax] = -1;
        }
        ret(8);
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysGetFileSize, [this] {
        struct stat st {};
        // The count comes first because indexing the map with an unknown handle would add it as an
        // open one.
        answer_eax(handles.count(sarg(0)) && fstat(handles[sarg(0)], &st) == 0 ? static_cast<uint32_t>(st.st_size)
                                                                                : 0xFFFFFFFFu);
        ret(8);
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysCloseHandle, [this] {
        // Counts every call, including one with an unknown handle, which is answered with 0.
        ++closes;
        auto it = handles.find(sarg(0));
        answer_eax(it != handles.end());
        if (it != handles.end()) {
            if (it->second >= 0) ::close(it->second);
            handles.erase(it);
        }
        ret(4);
    }));
    call_guest(gva::SizeLoaderPools, {0x1});
}

void LoaderFilesTest::TearDown() {
    for (auto& [h, fd] : handles)
        if (fd >= 0) ::close(fd);
    FilesTest::TearDown();
}

void place_loader_tables() {
    put_text(0x26453C, "d:\\%s");
    // A name without "#" matches no marker and no rule, so it only gets the prefix.
    for (GuestVa rule : {0x26452C, 0x264534, 0x264544, 0x264558, 0x26456C}) put_text(rule, "#");
    const GuestVa cases[8] = {0x07BC2B, 0x07BBD8, 0x07BC03, 0x07BCC7, 0x07BD11, 0x07BC70, 0x07BC9D, 0x07BC4F};
    for (uint32_t i = 0; i < 8; ++i) store32(loader::kPumpCases + 4 * i, cases[i]);
    put_text(loader::kSizeQueryMode, "r");
}

void LoaderReadsTest::SetUp() {
    LoaderFilesTest::SetUp();
    test_guest_clear(loader::kReadStart, loader::kDefaultGroup - loader::kReadStart);  // statistics, error word
    place_loader_tables();
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysReadFileEx, [this] {
        Read r{sarg(0), sarg(1), sarg(2), load32(sarg(3) + 8), false};
        struct stat st {};
        // In a file of 100 bytes a read at offset 99 is accepted and one at 100 is refused. A
        // refused read is logged but never gets a completion.
        r.accepted = handles.count(r.handle) && fstat(handles[r.handle], &st) == 0 && static_cast<off_t>(r.offset) < st.st_size;
        reads.push_back(r);
        if (r.accepted) pending.push_back({r, sarg(4), sarg(3)});
        answer_eax(r.accepted ? 1 : 0);
        ret(20);
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysSleep, [this] {
        ++sleeps;
        if (sarg(1) != 0) {
            ++alertable_sleeps;
            // Runs inside the guest's sleep call, so run_completions must leave esp as it found it
            // for the ret(8) below.
            run_completions();
        }
        answer_eax(0);
        ret(8);
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysGetTickCount, [this] {
        answer_eax(ticks);
        ticks += 5;
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::FillSharedFileFuncs, [] { ret(); }));
    call_guest(gva::InitFileLoader, {0});
    // Drops the marks of the start-up, so that a test sees only those of its own calls.
    marks.clear();
}

void LoaderReadsTest::run_completions() {
    // Reads issued by these completions complete in a later sleep, as the disc takes its time.
    std::vector<Pending> now;
    now.swap(pending);
    for (const Pending& p : now) {
        // The handle must still be open, as at() throws for a closed one. With fail_with set the
        // bytes still reach the buffer, but the count reported is 0.
        ssize_t n = pread(handles.at(p.read.handle), test_guest_window() + p.read.buffer, p.read.length, p.read.offset);
        const uint32_t bytes = fail_with != 0 || n < 0 ? 0 : static_cast<uint32_t>(n);
        store32(p.overlapped + 4, bytes);
        const uint32_t esp0 = cpu.esp, ebp0 = cpu.ebp;
        guest_call(p.routine, {fail_with, bytes, p.overlapped});
        EXPECT_EQ(cpu.esp, esp0 + 12) << "the completion routine pops its three arguments";
        EXPECT_EQ(cpu.ebp, ebp0);
        // Put back after each completion, because the next one and the sleep's own return start
        // from this value.
        cpu.esp = esp0;
    }
}

void LoaderReadsTest::make_data_file(const std::string& guest_path, uint32_t n) {
    std::string bytes(n, '\0');
    // The pattern shifts by one every 256 bytes, so pattern(0) is 0 and pattern(256) is 1. Data
    // from a wrong block therefore shows, unless it is off by a multiple of 65536.
    for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(pattern(i));
    std::filesystem::path p = host_path(guest_path);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The name has 128 bytes before the mode text begins, terminator included. Each call overwrites
// both, so tests must keep their own data out of this part of the scratch area.
GuestVa LoaderReadsTest::open_file(const std::string& name, const char* mode) {
    put_text(kScratch + 0xF00, name);
    if (mode) put_text(kScratch + 0xF80, mode);
    return call_guest(gva::OpenLoaderFile, {kScratch + 0xF00, mode ? kScratch + 0xF80 : 0u});
}

// Refused reads are listed too.
std::vector<std::pair<uint32_t, uint32_t>> LoaderReadsTest::read_spans() const {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (const Read& r : reads) v.emplace_back(r.offset, r.length);
    return v;
}

bool LoaderReadsTest::holds_pattern(GuestVa at, uint32_t n, uint32_t from) {
    for (uint32_t i = 0; i < n; ++i)
        if (load8(at + i) != pattern(from + i)) return false;
    return true;
}
