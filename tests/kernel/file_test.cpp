// The file exports on real temporary folders, called as the title calls them: arguments on
// the guest stack through the rewritten import table.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/kernel/file_info.h"
#include "host/kernel/file_staging.h"
#include "host/kernel/file_io.h"
#include "host/kernel/handles.h"
#include "host/kernel/missing_files.h"
#include "host/platform/files.h"
#include "tests/kernel/file_test_fixture.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/power_cut/crash_states.h"
#include "tests/power_cut/record.h"
#include "tests/support/child_process.h"
#include "tests/support/dotted_i_locale.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/fresh_process.h"
#include "tests/support/guest_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/switches.h"
#include "tests/support/wait_until.h"

using namespace std::string_literals;
using kernel_test::call_ordinal;
using kernel_test::guest_scratch;

namespace {

constexpr uint32_t kGenericRead = 0x80000000, kGenericWrite = 0x40000000, kSync = 0x20, kDirectory = 0x01;

struct Opened {
    uint32_t status, handle, iosb_status, iosb_info;
};

class FileExports : public file_test::RootsFixture {
protected:
    void SetUp() override {
        kernel_test::install_all_imports();
        RootsFixture::SetUp();
        handle_table_clear();
        file_events_clear();
        kernel_files_connect();
        cpu.io_apc_count = 0;
        titledata_ = save_ + "/TitleData";
    }
    void TearDown() override {
        handle_table_clear();
        file_events_clear();
        RootsFixture::TearDown();
    }

    Opened create(const std::string& name, uint32_t access, uint32_t disposition, uint32_t options = kSync,
                  uint32_t root = 0) {
        const GuestVa h = guest_scratch(4), iosb = guest_scratch(8);
        store32(h, 0xAAAAAAAA);
        const uint32_t st = call_ordinal(KernelExport::NtCreateFile, {h, access, file_test::object_attributes(name, root), iosb, 0,
                                                         0, 7, disposition, options})
                                .eax;
        return {st, load32(h), load32(iosb), load32(iosb + 4)};
    }
    uint32_t open_ok(const std::string& name, uint32_t access = kGenericRead | kGenericWrite,
                     uint32_t disposition = kFileOpenIf, uint32_t options = kSync) {
        const Opened o = create(name, access, disposition, options);
        EXPECT_EQ(o.status, 0u) << name;
        return o.handle;
    }
    // A read or write of n bytes at the guest buffer; offset: nullptr for the file position.
    uint32_t transfer(KernelExport ordinal, uint32_t handle, GuestVa buffer, uint32_t n, const int64_t* offset,
                      GuestVa iosb = 0, uint32_t event = 0, GuestVa apc = 0, uint32_t apc_context = 0) {
        GuestVa off = 0;
        if (offset) {
            off = guest_scratch(8);
            store64(off, static_cast<uint64_t>(*offset));
        }
        return call_ordinal(ordinal, {handle, event, apc, apc_context, iosb, buffer, n, off}).eax;
    }
    uint32_t write_text(uint32_t handle, const std::string& s, const int64_t* offset = nullptr) {
        const GuestVa b = kernel_test::guest_bytes(s.data(), static_cast<uint32_t>(s.size()));
        return transfer(KernelExport::NtWriteFile, handle, b, static_cast<uint32_t>(s.size()), offset);
    }
    uint32_t query_info(uint32_t handle, GuestVa buffer, uint32_t length, uint32_t info_class, GuestVa iosb) {
        return call_ordinal(KernelExport::NtQueryInformationFile, {handle, iosb, buffer, length, info_class}).eax;
    }
    uint32_t set_info(uint32_t handle, GuestVa buffer, uint32_t length, uint32_t info_class, GuestVa iosb = 0) {
        return call_ordinal(KernelExport::NtSetInformationFile, {handle, iosb, buffer, length, info_class}).eax;
    }
    uint64_t size_of(const std::string& path) {
        platform::FileInfo fi;
        return platform::file_info_path(path, &fi, nullptr) ? fi.size : ~0ull;
    }

    std::string titledata_;
};

TEST_F(FileExports, DispositionsOnExistingAndMissingFiles) {
    file_test::write_file(titledata_ + "/there", "0123456789");
    const struct {
        const char* name;
        uint32_t disposition;
        uint32_t status, info;
    } cases[] = {
        {"T:\\there", kFileOpen, 0, kFileOpened},
        {"T:\\missing", kFileOpen, kStatusObjectNameNotFound, 0},
        {"T:\\nofolder\\missing", kFileOpen, kStatusObjectPathNotFound, 0},
        {"T:\\there", kFileCreate, kStatusObjectNameCollision, 0},
        {"T:\\created", kFileCreate, 0, kFileCreated},
        {"T:\\there", kFileOpenIf, 0, kFileOpened},
        {"T:\\openif", kFileOpenIf, 0, kFileOpened},
        {"T:\\missing2", kFileOverwrite, kStatusObjectNameNotFound, 0},
        {"T:\\overwriteif", kFileOverwriteIf, 0, kFileOpened},
        {"T:\\superseded", kFileSupersede, 0, kFileOpened},
        {"T:\\..\\..\\escape", kFileOpenIf, kStatusObjectNameInvalid, 0},
        {"Q:\\unknown", kFileOpenIf, kStatusObjectPathNotFound, 0},
    };
    std::vector<uint32_t> handles;
    for (const auto& c : cases) {
        const Opened o = create(c.name, kGenericRead | kGenericWrite, c.disposition);
        EXPECT_EQ(o.status, c.status) << c.name << " disp " << c.disposition;
        EXPECT_EQ(o.iosb_status, c.status) << c.name;
        EXPECT_EQ(o.iosb_info, c.info) << c.name;
        if (c.status) EXPECT_EQ(o.handle, 0xAAAAAAAAu) << c.name;  // left unwritten
        else EXPECT_NE(handle_token_slot(o.handle), -1) << c.name;
        if (c.status == 0) handles.push_back(o.handle);
    }
    // The saves a create makes are there from their last close on.
    for (const uint32_t h : handles) EXPECT_EQ(call_ordinal(KernelExport::NtClose, {h}).eax, 0u);
    for (const char* made : {"created", "openif", "overwriteif", "superseded"})
        EXPECT_TRUE(platform::path_is_file(titledata_ + "/" + made)) << made;
    EXPECT_FALSE(platform::path_exists(save_ + "/escape"));
    EXPECT_EQ(size_of(titledata_ + "/there"), 10u);
}

TEST_F(FileExports, RawDiscDeviceAndUnusableNames) {
    for (const char* name : {"\\Device\\CdRom0", "\\??\\device\\cdrom0"}) {
        const Opened o = create(name, kGenericRead, kFileOpen);
        EXPECT_EQ(o.status, 0u);
        EXPECT_EQ(o.handle, kRawDiscHandle);
        EXPECT_EQ(o.iosb_info, 1u);
    }
    // A name whose buffer lies outside guest memory names nothing.
    const GuestVa s = guest_scratch(8), oa = guest_scratch(12), h = guest_scratch(4), iosb = guest_scratch(8);
    store16(s, 8);
    store16(s + 2, 9);
    store32(s + 4, 0xF0000000);
    store32(oa + 4, s);
    EXPECT_EQ(call_ordinal(KernelExport::NtOpenFile, {h, kGenericRead, oa, iosb, 7, kSync}).eax, kStatusObjectPathNotFound);
    EXPECT_EQ(load32(iosb), kStatusObjectPathNotFound);

    // A NUL inside the counted name refuses it; NULs that only pad its end do not.
    file_test::write_file(titledata_ + "/there", "x");
    const struct {
        std::string name;
        uint32_t status;
    } counted[] = {
        {"T:\\there\0..\\x"s, kStatusObjectNameInvalid},
        {"\\Device\\CdRom0\0x"s, kStatusObjectNameInvalid},
        {"T:\\there\0\0"s, kStatusSuccess},
    };
    for (const auto& c : counted) {
        store32(iosb, 0xAAAAAAAA);
        store32(oa + 4, file_test::object_string(c.name));
        EXPECT_EQ(call_ordinal(KernelExport::NtOpenFile, {h, kGenericRead, oa, iosb, 7, kSync}).eax, c.status) << c.name.size();
        EXPECT_EQ(load32(iosb), c.status);
    }
}

TEST_F(FileExports, DirectoryRules) {
    // FILE_CREATE of a folder creates it; an open without either kind option opens a folder.
    const Opened made = create("T:\\newdir", kGenericRead, kFileCreate, kSync | kDirectory);
    EXPECT_EQ(made.status, 0u);
    EXPECT_EQ(made.iosb_info, kFileCreated);
    EXPECT_TRUE(platform::path_is_dir(titledata_ + "/newdir"));
    const GuestVa info = guest_scratch(24), iosb = guest_scratch(8);
    const uint32_t plain = open_ok("T:\\newdir", kGenericRead, kFileOpen);
    ASSERT_EQ(query_info(plain, info, 24, 5, iosb), 0u);
    EXPECT_EQ(load8(info + 21), 1);  // Directory
    // A directory open of the partition-1 device opens the folder holding its image.
    const uint32_t dev = open_ok("\\Device\\Harddisk0\\Partition1", kGenericRead, kFileOpen, kSync | kDirectory);
    ASSERT_EQ(query_info(dev, info, 24, 5, iosb), 0u);
    EXPECT_EQ(load8(info + 21), 1);
    // Any other file is not a folder.
    file_test::write_file(titledata_ + "/plain", "p");
    EXPECT_EQ(create("T:\\plain", kGenericRead, kFileOpen, kSync | kDirectory).status, kStatusNotADirectory);
    // Relative to a directory handle, the name stays below that folder.
    file_test::write_file(titledata_ + "/newdir/inner", "x");
    EXPECT_EQ(create("inner", kGenericRead, kFileOpen, kSync, plain).status, 0u);
    EXPECT_EQ(create("..\\there", kGenericRead, kFileOpen, kSync, plain).status, kStatusObjectNameInvalid);
}

TEST_F(FileExports, ReadsAndWritesAtOffsetsAndThePosition) {
    const uint32_t h = open_ok("T:\\data.bin");
    ASSERT_EQ(write_text(h, "hello world"), 0u);
    EXPECT_EQ(file_test::read_file(titledata_ + "/data.bin"), "hello world");

    const GuestVa buf = guest_scratch(128), iosb = guest_scratch(8);
    const int64_t six = 6, end = 11, current = -2;
    EXPECT_EQ(transfer(KernelExport::NtReadFile, h, buf, 5, &six, iosb), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(buf)), 5), "world");
    EXPECT_EQ(load32(iosb + 4), 5u);
    EXPECT_EQ(transfer(KernelExport::NtReadFile, h, buf, 100, &end, iosb), kStatusEndOfFile);
    EXPECT_EQ(load32(iosb), kStatusEndOfFile);
    EXPECT_EQ(load32(iosb + 4), 0u);
    EXPECT_EQ(transfer(KernelExport::NtReadFile, h, buf, 0, &end, iosb), 0u);
    // A negative offset reads at the file position: after "hello " the rest.
    const int64_t zero = 0;
    EXPECT_EQ(transfer(KernelExport::NtReadFile, h, buf, 6, &zero, iosb), 0u);
    EXPECT_EQ(transfer(KernelExport::NtReadFile, h, buf, 100, &current, iosb), 0u);
    EXPECT_EQ(load32(iosb + 4), 5u);

    // A buffer outside guest memory: access violation and no completion at all.
    const uint32_t ev_handle = [&] {
        const GuestVa out = guest_scratch(4);
        call_ordinal(KernelExport::NtCreateEvent, {out, 0, 0, 0});
        return load32(out);
    }();
    const GuestVa timeout = guest_scratch(8);
    EXPECT_EQ(transfer(KernelExport::NtReadFile, h, 0x800, 4, &zero, iosb, ev_handle), kStatusAccessViolation);
    EXPECT_EQ(load32(iosb), kStatusAccessViolation);
    EXPECT_EQ(call_ordinal(KernelExport::NtWaitForSingleObject, {ev_handle, 0, timeout}).eax, kStatusTimeout);

    // A read-only open cannot write; access 0 reads.
    const uint32_t ro = open_ok("T:\\data.bin", 0, kFileOpen);
    EXPECT_EQ(transfer(KernelExport::NtReadFile, ro, buf, 5, &zero, iosb), 0u);
    EXPECT_EQ(write_text(ro, "x"), kStatusUnsuccessful);
}

TEST_F(FileExports, OverwriteTruncatesOnlyAtTheFirstUseThatMustSeeItEmpty) {
    const std::string path = titledata_ + "/save.dat";
    file_test::write_file(path, "0123456789");
    const GuestVa info = guest_scratch(24), iosb = guest_scratch(8);

    // The first write empties the file, then writes at the position (0).
    uint32_t h = open_ok("T:\\save.dat", kGenericWrite, kFileOverwriteIf);
    EXPECT_EQ(size_of(path), 10u);
    ASSERT_EQ(query_info(h, info, 8, 14, iosb), 0u);  // position: no truncation
    EXPECT_EQ(size_of(path), 10u);
    ASSERT_EQ(write_text(h, "ab"), 0u);
    call_ordinal(KernelExport::NtClose, {h});
    EXPECT_EQ(file_test::read_file(path), "ab");

    // An end-of-file set first keeps the old bytes up to the new size.
    file_test::write_file(path, "0123456789");
    h = open_ok("T:\\save.dat", kGenericWrite, kFileOverwriteIf);
    const GuestVa eof = guest_scratch(8);
    store64(eof, 4);
    ASSERT_EQ(set_info(h, eof, 8, 20), 0u);
    ASSERT_EQ(write_text(h, "xy"), 0u);
    call_ordinal(KernelExport::NtClose, {h});
    EXPECT_EQ(file_test::read_file(path), "xy23");

    // The standard information sees the file empty; so does a close without use.
    file_test::write_file(path, "0123456789");
    h = open_ok("T:\\save.dat", kGenericWrite, kFileOverwriteIf);
    ASSERT_EQ(query_info(h, info, 24, 5, iosb), 0u);
    EXPECT_EQ(load64(info + 8), 0u);
    call_ordinal(KernelExport::NtClose, {h});
    file_test::write_file(path, "0123456789");
    h = open_ok("T:\\save.dat", kGenericWrite, kFileOverwrite);
    call_ordinal(KernelExport::NtClose, {h});
    EXPECT_EQ(size_of(path), 0u);
}

// A guest routine that records how it was called.
struct ApcSeen {
    int calls = 0;
    uint32_t context = 0, iosb = 0, iosb_status_at_call = 0;
} g_apc;
constexpr GuestVa kApcRoutine = 0x00200000;
void apc_routine() {
    ++g_apc.calls;
    g_apc.context = load32(cpu.esp + 4);
    g_apc.iosb = load32(cpu.esp + 8);
    g_apc.iosb_status_at_call = load32(g_apc.iosb + 4);
}

TEST_F(FileExports, AsynchronousFilesAnswerPendingSignalAndQueueTheirApc) {
    file_test::write_file(titledata_ + "/async.bin", "abcdef");
    g_apc = {};
    dispatch_replace(kApcRoutine, as_fake<apc_routine>);
    const uint32_t h = open_ok("T:\\async.bin", kGenericRead, kFileOpen, 0);  // no synchronous option
    const GuestVa ev_out = guest_scratch(4), timeout = guest_scratch(8), buf = guest_scratch(16),
                  iosb = guest_scratch(8);
    call_ordinal(KernelExport::NtCreateEvent, {ev_out, 0, 1, 0});
    const uint32_t ev = load32(ev_out);
    const int64_t zero = 0;
    EXPECT_EQ(transfer(KernelExport::NtReadFile, h, buf, 4, &zero, iosb, ev, kApcRoutine, 77), kStatusPending);
    EXPECT_EQ(load32(iosb), 0u);
    EXPECT_EQ(load32(iosb + 4), 4u);
    EXPECT_EQ(call_ordinal(KernelExport::NtWaitForSingleObject, {ev, 0, timeout}).eax, 0u);
    EXPECT_EQ(call_ordinal(KernelExport::NtWaitForSingleObject, {h, 0, timeout}).eax, 0u);  // the file's own event
    EXPECT_EQ(g_apc.calls, 0);
    ASSERT_EQ(cpu.io_apc_count, 1u);
    EXPECT_EQ(cpu.io_apcs[0].routine, kApcRoutine);
    EXPECT_EQ(cpu.io_apcs[0].context, 77u);

    // With the queue full the seventeenth APC runs inside the call.
    cpu.io_apc_count = 16;
    transfer(KernelExport::NtReadFile, h, buf, 1, &zero, iosb, 0, kApcRoutine, 78);
    EXPECT_EQ(g_apc.calls, 1);
    EXPECT_EQ(g_apc.context, 78u);
    cpu.io_apc_count = 0;
    dispatch_replace(kApcRoutine, nullptr);
}

TEST_F(FileExports, SynchronousFilesRunTheirApcAfterTheStatusBlockIsWritten) {
    file_test::write_file(titledata_ + "/sync.bin", "abcdef");
    g_apc = {};
    dispatch_replace(kApcRoutine, as_fake<apc_routine>);
    const uint32_t h = open_ok("T:\\sync.bin", kGenericRead, kFileOpen);
    const GuestVa buf = guest_scratch(16), iosb = guest_scratch(8);
    const int64_t zero = 0;
    const uint32_t esp = cpu.esp, ebx = cpu.ebx = 0x1234;
    EXPECT_EQ(transfer(KernelExport::NtReadFile, h, buf, 3, &zero, iosb, 0, kApcRoutine, 5), 0u);
    EXPECT_EQ(g_apc.calls, 1);
    EXPECT_EQ(g_apc.context, 5u);
    EXPECT_EQ(g_apc.iosb, iosb);
    EXPECT_EQ(g_apc.iosb_status_at_call, 3u);
    EXPECT_EQ(cpu.esp, esp);
    EXPECT_EQ(cpu.ebx, ebx);
    EXPECT_EQ(cpu.io_apc_count, 0u);
    dispatch_replace(kApcRoutine, nullptr);
}

TEST_F(FileExports, IoApcDispatcherCallsTheCompletionRoutineWithStatusCountAndRecord) {
    g_apc = {};
    dispatch_replace(kApcRoutine, as_fake<apc_routine>);
    const GuestVa iosb = guest_scratch(8);
    store32(iosb, kStatusEndOfFile);
    store32(iosb + 4, 12);
    // The routine sees (Status, Information, IoStatusBlock); apc_routine keeps the first two.
    EXPECT_EQ(call_ordinal(232, {kApcRoutine, iosb, 0}).eax, 0u);
    EXPECT_EQ(g_apc.calls, 1);
    EXPECT_EQ(g_apc.context, kStatusEndOfFile);
    EXPECT_EQ(g_apc.iosb, 12u);
    EXPECT_EQ(call_ordinal(232, {0x00200010, iosb, 0}).eax, 0u);  // nothing there: reported and skipped
    EXPECT_EQ(g_apc.calls, 1);
    dispatch_replace(kApcRoutine, nullptr);
}

TEST_F(FileExports, ScatterReadFillsEachPage) {
    std::string bytes(6000, 'a');
    bytes[4096] = 'b';
    file_test::write_file(titledata_ + "/pages.bin", bytes);
    const uint32_t h = open_ok("T:\\pages.bin", kGenericRead, kFileOpen);
    const GuestVa p0 = 0x00A00000, p1 = 0x00A02000, segs = guest_scratch(16), iosb = guest_scratch(8);
    store64(segs, p0);
    store64(segs + 8, p1);
    const int64_t zero = 0;
    EXPECT_EQ(transfer(KernelExport::NtReadFileScatter, h, segs, 6000, &zero, iosb), 0u);
    EXPECT_EQ(load32(iosb + 4), 6000u);
    EXPECT_EQ(load8(p0 + 4095), 'a');
    EXPECT_EQ(load8(p1), 'b');
}

TEST_F(FileExports, DirectoryListingInOrderWithoutDotsAndFromTheStartAgain) {
    const std::string dir = titledata_ + "/list";
    ASSERT_TRUE(platform::make_dirs(dir + "/sub"));
    file_test::write_file(dir + "/b.txt", "bb");
    file_test::write_file(dir + "/a.txt", "a");
    const uint32_t h = open_ok("T:\\list", kGenericRead, kFileOpen, kSync | kDirectory);
    const GuestVa buf = guest_scratch(512), iosb = guest_scratch(8);
    auto next = [&](uint32_t length, GuestVa mask = 0, uint32_t restart = 0) {
        const uint32_t st =
            call_ordinal(KernelExport::NtQueryDirectoryFile, {h, 0, 0, 0, iosb, buf, length, 1, mask, restart}).eax;
        const uint32_t n = load32(buf + 60);
        return std::make_pair(st, st ? std::string() : std::string(reinterpret_cast<const char*>(guest_ptr(buf + 64)), n));
    };
    EXPECT_EQ(next(512), std::make_pair(0u, std::string("a.txt")));
    EXPECT_EQ(load32(iosb + 4), 64u + 5);
    EXPECT_EQ(load64(buf + 40), 1u);           // EndOfFile
    EXPECT_EQ(load64(buf + 48), 4096u);        // AllocationSize
    EXPECT_EQ(next(512).second, "b.txt");
    EXPECT_EQ(next(512).second, "sub");
    EXPECT_EQ(load32(buf + 56) & 0x10u, 0x10u);  // directory attribute
    EXPECT_EQ(next(512).first, kStatusNoMoreFiles);
    EXPECT_EQ(next(512).second, "a.txt");        // a new search
    EXPECT_EQ(next(512, file_test::object_string("s*")).second, "b.txt");  // mask ignored while going on
    EXPECT_EQ(next(512, file_test::object_string("s*"), 1).second, "sub");  // restart with the mask
    EXPECT_EQ(next(512).first, kStatusNoMoreFiles);

    // A buffer of the fixed part only: the entry without its name; shorter: refused.
    std::memset(guest_ptr(buf), 0xEE, 80);
    auto r = next(64, 0, 1);
    EXPECT_EQ(r.first, 0u);
    EXPECT_EQ(load32(buf + 60), 5u);
    EXPECT_EQ(load8(buf + 64), 0xEE);
    std::memset(guest_ptr(buf), 0xEE, 80);
    EXPECT_EQ(next(63).first, kStatusInfoLengthMismatch);
    EXPECT_EQ(load32(buf), 0xEEEEEEEEu);
}

TEST_F(FileExports, InformationClassesAndShortBuffers) {
    file_test::write_file(titledata_ + "/info.bin", std::string(5000, 'x'));
    const uint32_t h = open_ok("T:\\info.bin", kGenericRead, kFileOpen);
    const GuestVa buf = guest_scratch(64), iosb = guest_scratch(8);
    const struct {
        uint32_t info_class, size;
    } sizes[] = {{4, 40}, {5, 24}, {14, 8}, {34, 56}};
    for (const auto& s : sizes) {
        EXPECT_EQ(query_info(h, buf, s.size, s.info_class, iosb), 0u) << s.info_class;
        EXPECT_EQ(load32(iosb + 4), s.size) << s.info_class;
        std::memset(guest_ptr(buf), 0xEE, 64);
        EXPECT_EQ(query_info(h, buf, s.size - 1, s.info_class, iosb), kStatusInfoLengthMismatch) << s.info_class;
        EXPECT_EQ(load32(buf), 0xEEEEEEEEu) << s.info_class;
    }
    ASSERT_EQ(query_info(h, buf, 56, 34, iosb), 0u);
    EXPECT_EQ(load64(buf + 32), 8192u);
    EXPECT_EQ(load64(buf + 40), 5000u);
    EXPECT_EQ(load32(buf + 48), 0x80u);
    EXPECT_EQ(load64(buf + 24), load64(buf + 16));  // ChangeTime is the last write time
    EXPECT_EQ(query_info(h, buf, 64, 9, iosb), kStatusNotImplemented);
    EXPECT_EQ(query_info(h, 0x800, 8, 14, iosb), kStatusAccessViolation);

    // Attributes by name.
    const GuestVa full = guest_scratch(56);
    EXPECT_EQ(call_ordinal(KernelExport::NtQueryFullAttributesFile, {file_test::object_attributes("T:\\info.bin"), full}).eax, 0u);
    EXPECT_EQ(load64(full + 40), 5000u);
    EXPECT_EQ(call_ordinal(KernelExport::NtQueryFullAttributesFile, {file_test::object_attributes("T:\\nope"), full}).eax,
              kStatusObjectNameNotFound);

    // Volume size: 16 KB units.
    EXPECT_EQ(call_ordinal(KernelExport::NtQueryVolumeInformationFile, {h, iosb, buf, 24, 3}).eax, 0u);
    EXPECT_EQ(load32(buf + 16), 32u);
    EXPECT_EQ(load32(buf + 20), 512u);
    uint64_t total = 0, avail = 0;
    ASSERT_TRUE(platform::disk_space(save_, &total, &avail));
    EXPECT_EQ(load64(buf), total >> 14);
    EXPECT_EQ(call_ordinal(KernelExport::NtQueryVolumeInformationFile, {h, iosb, buf, 8, 3}).eax, kStatusInfoLengthMismatch);
    EXPECT_EQ(call_ordinal(KernelExport::NtQueryVolumeInformationFile, {h, iosb, buf, 24, 1}).eax, kStatusNotImplemented);
}

TEST_F(FileExports, RenameDeleteAndTheirFailures) {
    ASSERT_TRUE(platform::make_dirs(titledata_ + "/sub"));
    file_test::write_file(titledata_ + "/old", "o");
    file_test::write_file(titledata_ + "/other", "t");
    const uint32_t h = open_ok("T:\\old", kGenericRead | kGenericWrite | 0x10000, kFileOpen);
    auto rename = [&](const std::string& name, uint8_t replace) {
        const GuestVa rec = guest_scratch(16), text = kernel_test::guest_string(name);
        store8(rec, replace);
        store16(rec + 8, static_cast<uint16_t>(name.size()));
        store16(rec + 10, static_cast<uint16_t>(name.size() + 1));
        store32(rec + 12, text);
        return set_info(h, rec, 16, 10);
    };
    EXPECT_EQ(rename("other", 0), kStatusObjectNameCollision);
    EXPECT_EQ(rename("new", 0), 0u);  // a bare name stays in its folder
    EXPECT_TRUE(platform::path_is_file(titledata_ + "/new"));
    EXPECT_EQ(rename("T:\\sub\\moved", 0), 0u);  // a console path is translated
    EXPECT_TRUE(platform::path_is_file(titledata_ + "/sub/moved"));
    EXPECT_EQ(rename("..\\..\\x", 0), kStatusObjectPathNotFound);
    EXPECT_EQ(rename("T:\\other", 1), 0u);
    EXPECT_EQ(file_test::read_file(titledata_ + "/other"), "o");
    const GuestVa rec = guest_scratch(16);
    EXPECT_EQ(set_info(h, rec, 15, 10), kStatusInfoLengthMismatch);

    // Delete on close, refused for a folder that is not empty.
    const GuestVa flag = guest_scratch(4);
    store8(flag, 1);
    EXPECT_EQ(set_info(h, flag, 1, 13), 0u);
    EXPECT_TRUE(platform::path_exists(titledata_ + "/other"));
    call_ordinal(KernelExport::NtClose, {h});
    EXPECT_FALSE(platform::path_exists(titledata_ + "/other"));
    file_test::write_file(titledata_ + "/sub/keep", "k");
    const uint32_t d = open_ok("T:\\sub", kGenericRead, kFileOpen, kSync | kDirectory);
    EXPECT_EQ(set_info(d, flag, 1, 13), kStatusDirectoryNotEmpty);

    // NtDeleteFile: an empty folder goes, a missing name and a full folder are reported.
    ASSERT_TRUE(platform::make_dirs(titledata_ + "/empty"));
    EXPECT_EQ(call_ordinal(KernelExport::NtDeleteFile, {file_test::object_attributes("T:\\empty")}).eax, 0u);
    EXPECT_FALSE(platform::path_exists(titledata_ + "/empty"));
    EXPECT_EQ(call_ordinal(KernelExport::NtDeleteFile, {file_test::object_attributes("T:\\empty")}).eax, kStatusObjectNameNotFound);
    EXPECT_EQ(call_ordinal(KernelExport::NtDeleteFile, {file_test::object_attributes("T:\\sub")}).eax, kStatusDirectoryNotEmpty);

    // Size changes need write access.
    const uint32_t ro = open_ok("T:\\sub\\keep", kGenericRead, kFileOpen);
    const GuestVa size = guest_scratch(8);
    EXPECT_EQ(set_info(ro, size, 8, 20), kStatusAccessDenied);
    EXPECT_EQ(set_info(ro, size, 8, 99), kStatusNotImplemented);
}

TEST_F(FileExports, CacheSizeAndControlRequests) {
    EXPECT_EQ(call_ordinal(35, {}).eax, 16u);
    EXPECT_EQ(call_ordinal(37, {64}).eax, 0u);
    EXPECT_EQ(call_ordinal(35, {}).eax, 64u);
    const GuestVa iosb = guest_scratch(8);
    EXPECT_EQ(call_ordinal(200, {0, 0, 0, 0, iosb, 0x90000, 0, 0, 0, 0}).eax, kStatusNotSupported);
    EXPECT_EQ(load32(iosb), kStatusNotSupported);
    EXPECT_EQ(call_ordinal(198, {0x48000FFF, iosb}).eax, kStatusInvalidHandle);
}

// ---- Rewrites of saves -------------------------------------------------------------------

// The names in a host folder, copies of rewrites included.
std::vector<std::string> host_names(const std::string& dir) {
    std::vector<std::string> names;
    platform::dir_list(dir, &names, nullptr);
    std::sort(names.begin(), names.end());
    return names;
}

// While a save is rewritten the file on disk keeps its old bytes, and the title sees the
// rewrite as it would in place: through other handles, path queries and listings. The last
// close puts the new bytes in place and leaves no copy behind.
TEST_F(FileExports, RewriteOfASaveReplacesItWholeAtTheLastClose) {
    const std::string path = titledata_ + "/save.dat";
    file_test::write_file(path, "OLD-SAVE");
    const uint32_t w = open_ok("T:\\save.dat", kGenericWrite, kFileOverwriteIf);
    ASSERT_EQ(write_text(w, "NEW"), 0u);
    EXPECT_EQ(file_test::read_file(path), "OLD-SAVE");

    const uint32_t r = open_ok("T:\\save.dat", kGenericRead, kFileOpen);
    const GuestVa buf = guest_scratch(16);
    const int64_t zero = 0;
    ASSERT_EQ(transfer(KernelExport::NtReadFile, r, buf, 16, &zero), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(buf)), 3), "NEW");
    const GuestVa attrs = guest_scratch(56);
    ASSERT_EQ(call_ordinal(KernelExport::NtQueryFullAttributesFile, {file_test::object_attributes("T:\\save.dat"), attrs}).eax, 0u);
    EXPECT_EQ(load64(attrs + 40), 3u);
    // The listing names the file once, at its new size, and never the copy.
    const uint32_t d = open_ok("T:\\", kGenericRead, kFileOpen, kSync | kDirectory);
    const GuestVa entry = guest_scratch(512), iosb = guest_scratch(8);
    std::vector<std::string> listed;
    while (call_ordinal(KernelExport::NtQueryDirectoryFile, {d, 0, 0, 0, iosb, entry, 512, 1, 0, 0}).eax == 0) {
        listed.emplace_back(reinterpret_cast<const char*>(guest_ptr(entry + 64)), load32(entry + 60));
        if (listed.back() == "save.dat") {
            EXPECT_EQ(load64(entry + 40), 3u);
        }
    }
    EXPECT_EQ(listed, std::vector<std::string>{"save.dat"});
    EXPECT_EQ(host_names(titledata_).size(), 2u);  // the file and its copy

    // A duplicate of the writing handle keeps the rewrite open as the handle itself does.
    const GuestVa dup = guest_scratch(4);
    ASSERT_EQ(call_ordinal(KernelExport::NtDuplicateObject, {w, dup, 2}).eax, 0u);
    EXPECT_EQ(call_ordinal(KernelExport::NtClose, {w}).eax, 0u);
    call_ordinal(KernelExport::NtClose, {r});
    call_ordinal(KernelExport::NtClose, {d});
    EXPECT_EQ(file_test::read_file(path), "OLD-SAVE");  // a handle is still open on the rewrite
    EXPECT_EQ(call_ordinal(KernelExport::NtClose, {load32(dup)}).eax, 0u);
    EXPECT_EQ(file_test::read_file(path), "NEW");
    EXPECT_EQ(host_names(titledata_), std::vector<std::string>{"save.dat"});
}

// A flush puts the rewrite in place at once; a delete drops it; a new save is the title's from
// its open on (its own opens, queries and listings see it) and on the disk from its last close;
// partition images and the game folder are never staged.
TEST_F(FileExports, RewriteFlushDeleteNewFilesAndWhatIsStaged) {
    const std::string path = titledata_ + "/flushed.dat";
    file_test::write_file(path, "0123456789");
    uint32_t h = open_ok("T:\\flushed.dat", kGenericWrite, kFileSupersede);
    ASSERT_EQ(write_text(h, "FLUSHED"), 0u);
    const GuestVa iosb = guest_scratch(8);
    EXPECT_EQ(call_ordinal(198, {h, iosb}).eax, 0u);
    EXPECT_EQ(file_test::read_file(path), "FLUSHED");
    ASSERT_EQ(write_text(h, "!"), 0u);
    EXPECT_EQ(file_test::read_file(path), "FLUSHED!");
    call_ordinal(KernelExport::NtClose, {h});
    EXPECT_EQ(file_test::read_file(path), "FLUSHED!");

    h = open_ok("T:\\flushed.dat", kGenericWrite, kFileOverwrite);
    ASSERT_EQ(write_text(h, "gone"), 0u);
    EXPECT_EQ(call_ordinal(KernelExport::NtDeleteFile, {file_test::object_attributes("T:\\flushed.dat")}).eax, 0u);
    call_ordinal(KernelExport::NtClose, {h});
    EXPECT_TRUE(host_names(titledata_).empty());

    // A handle open from before sees the overwrite as it happens: it is done in place.
    file_test::write_file(path, "0123456789");
    const uint32_t before = open_ok("T:\\flushed.dat", kGenericRead, kFileOpen);
    h = open_ok("T:\\flushed.dat", kGenericWrite, kFileOverwriteIf);
    ASSERT_EQ(write_text(h, "in place"), 0u);
    const GuestVa buf = guest_scratch(16);
    const int64_t zero = 0;
    ASSERT_EQ(transfer(KernelExport::NtReadFile, before, buf, 16, &zero), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(buf)), 8), "in place");
    call_ordinal(KernelExport::NtClose, {h});
    call_ordinal(KernelExport::NtClose, {before});

    ASSERT_TRUE(platform::delete_file(path, nullptr));
    for (const uint32_t disposition : {kFileOverwriteIf, kFileSupersede, kFileCreate}) {
        SCOPED_TRACE(disposition);
        h = open_ok("T:\\fresh.dat", kGenericWrite, disposition);
        ASSERT_EQ(write_text(h, "fresh"), 0u);
        EXPECT_FALSE(platform::path_exists(titledata_ + "/fresh.dat"));
        // Named in any case, as the console's file system names files.
        EXPECT_EQ(create("T:\\Fresh.dat", kGenericWrite, kFileCreate).status, kStatusObjectNameCollision);
        const uint32_t r = open_ok("T:\\FRESH.DAT", kGenericRead, kFileOpen);
        const GuestVa got = guest_scratch(16);
        ASSERT_EQ(transfer(KernelExport::NtReadFile, r, got, 16, &zero), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(got)), 5), "fresh");
        const GuestVa attrs = guest_scratch(56);
        ASSERT_EQ(call_ordinal(KernelExport::NtQueryFullAttributesFile,
                               {file_test::object_attributes("T:\\fresh.dat"), attrs}).eax, 0u);
        EXPECT_EQ(load64(attrs + 40), 5u);
        const uint32_t d = open_ok("T:\\", kGenericRead, kFileOpen, kSync | kDirectory);
        const GuestVa entry = guest_scratch(512);
        std::vector<std::string> listed;
        while (call_ordinal(KernelExport::NtQueryDirectoryFile, {d, 0, 0, 0, iosb, entry, 512, 1, 0, 0}).eax == 0)
            listed.emplace_back(reinterpret_cast<const char*>(guest_ptr(entry + 64)), load32(entry + 60));
        EXPECT_EQ(listed, std::vector<std::string>{"fresh.dat"});
        call_ordinal(KernelExport::NtClose, {d});
        call_ordinal(KernelExport::NtClose, {r});
        EXPECT_FALSE(platform::path_exists(titledata_ + "/fresh.dat"));
        EXPECT_EQ(call_ordinal(KernelExport::NtClose, {h}).eax, 0u);
        EXPECT_EQ(file_test::read_file(titledata_ + "/fresh.dat"), "fresh");
        EXPECT_EQ(host_names(titledata_), std::vector<std::string>{"fresh.dat"});
        ASSERT_EQ(call_ordinal(KernelExport::NtDeleteFile, {file_test::object_attributes("T:\\fresh.dat")}).eax, 0u);
    }
    // A new save deleted before its last close never reaches the disk.
    h = open_ok("T:\\fresh.dat", kGenericWrite, kFileCreate);
    ASSERT_EQ(write_text(h, "fresh"), 0u);
    EXPECT_EQ(call_ordinal(KernelExport::NtDeleteFile, {file_test::object_attributes("T:\\fresh.dat")}).eax, 0u);
    EXPECT_EQ(call_ordinal(KernelExport::NtClose, {h}).eax, 0u);
    EXPECT_TRUE(host_names(titledata_).empty());

    const struct {
        platform::RootedPath path;
        bool staged;
    } cases[] = {
        {{save_, "TitleData/a.dat"}, true},       {{save_, "UserData/x/y.dat"}, true},
        {{save_, "Partition3.img"}, false},       {{save_, "Partition0.img"}, false},
        {{save_, "TitleData/Partition3.img"}, true}, {{game_, "media/intro.xmv"}, false},
        {{save_ + "X", "a.dat"}, false},          {{save_, ""}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(staging_applies(c.path), c.staged) << c.path.full();
}

// A run killed at any point of a rewrite leaves the old save or the new one whole, and the
// copy it left behind disturbs neither a listing nor the next rewrite.
int g_kill_after = 0;  // writes before the child kills itself; -1: it closes the file
TEST_F(FileExports, RewriteKilledAtAnyPointLeavesTheOldOrTheNewSaveWhole) {
    const std::string path = titledata_ + "/profile.sav";
    const std::string old_save(20000, 'o');
    std::string new_save;
    for (int i = 0; i < 8; ++i) new_save += std::string(4096, static_cast<char>('a' + i));
    for (int kill_after : {0, 1, 5, 8, -1}) {
        file_test::write_file(path, old_save);
        g_kill_after = kill_after;
        static std::remove_pointer_t<decltype(this)>* self;
        self = this;
        static const std::string* bytes;
        bytes = &new_save;
        const ChildResult child = run_in_child([] {
            const uint32_t h = self->open_ok("T:\\profile.sav", kGenericWrite, kFileOverwriteIf);
            for (int i = 0; i < 8; ++i) {
                if (i == g_kill_after) raise(SIGKILL);
                self->write_text(h, bytes->substr(4096 * static_cast<size_t>(i), 4096));
            }
            if (g_kill_after == 8) raise(SIGKILL);
            call_ordinal(KernelExport::NtClose, {h});
        });
        SCOPED_TRACE(kill_after);
        const std::string now = file_test::read_file(path);
        if (kill_after < 0) {
            EXPECT_TRUE(child.exited(0)) << child.output;
            EXPECT_TRUE(now == new_save) << now.size() << " bytes, not the new save";
        } else {
            EXPECT_TRUE(child.killed_by(SIGKILL)) << child.output;
            EXPECT_TRUE(now == old_save) << now.size() << " bytes, not the old save";
        }
    }
    // The copies of the killed runs are no save of the title's and go with the next rewrite.
    const uint32_t h = open_ok("T:\\profile.sav", kGenericWrite, kFileOverwriteIf);
    ASSERT_EQ(write_text(h, "next"), 0u);
    call_ordinal(KernelExport::NtClose, {h});
    EXPECT_EQ(file_test::read_file(path), "next");
    EXPECT_EQ(host_names(titledata_), std::vector<std::string>{"profile.sav"});
}

// Caps the size of every file the process writes (a write past it fails with "File too large"
// instead of ending the process): a disk that is full for that file, on any machine, without
// a file system of its own. An overwrite that copies without end stops at this size instead of
// filling the disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit r = old_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    struct rlimit old_{};
    sighandler_t old_handler_;
};


// How many lines of the log say that a rewrite was given up.
int given_up_lines(const std::string& log) {
    int n = 0;
    for (size_t at = log.find("given up"); at != std::string::npos; at = log.find("given up", at + 1)) n++;
    return n;
}

// A rewrite whose new bytes do not all reach the disk is never put in place: the old save
// stays byte for byte and no copy is left, and the title is told at the write and at a flush.
// The disk has room for the copy of the old save (8 KB) but not for the new one (40 KB).
TEST_F(FileExports, RewriteThatTheDiskCannotHoldKeepsTheOldSave) {
    const std::string path = titledata_ + "/profile.sav";
    std::string old_save(8192, 'o');
    old_save[100] = '\0';
    const std::string new_save(40960, 'n');
    const struct {
        const char* what;
        uint32_t disposition;
        uint32_t chunk;  // bytes per NtWriteFile
        bool flush;      // NtFlushBuffersFile before the close
    } cases[] = {
        {"overwrite-if, one write cut short, close", kFileOverwriteIf, 40960, false},
        {"supersede, writes of 4 KB, flush, close", kFileSupersede, 4096, true},
        {"overwrite, writes of 4 KB, close", kFileOverwrite, 4096, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        file_test::write_file(path, old_save);
        const LogCapture log(kLogWarn);
        const FileSizeLimit limit(16384);
        const uint32_t h = open_ok("T:\\profile.sav", kGenericWrite, c.disposition);
        uint32_t failed_writes = 0;
        for (uint32_t at = 0; at < new_save.size(); at += c.chunk)
            if (write_text(h, new_save.substr(at, c.chunk)) != kStatusSuccess) failed_writes++;
        EXPECT_GE(failed_writes, 1u) << "the title was not told that its save did not fit";
        // The copy can never land now: a write that would fit is told so too.
        const int64_t zero = 0;
        EXPECT_EQ(write_text(h, "n", &zero), kStatusDiskFull);
        if (c.flush) {
            const GuestVa iosb = guest_scratch(8);
            EXPECT_EQ(call_ordinal(KernelExport::NtFlushBuffersFile, {h, iosb}).eax, kStatusDiskFull);
            EXPECT_EQ(load32(iosb), kStatusDiskFull);
            EXPECT_TRUE(file_test::read_file(path) == old_save) << "the flush put the cut save in place";
        }
        EXPECT_EQ(call_ordinal(KernelExport::NtClose, {h}).eax, kStatusDiskFull);
        const std::string now = file_test::read_file(path);
        EXPECT_TRUE(now == old_save) << now.size() << " bytes, not the old save";
        EXPECT_EQ(host_names(titledata_), std::vector<std::string>{"profile.sav"});
        EXPECT_EQ(given_up_lines(log.texts()), 1) << log.texts();
    }
    // Full at the open already: the copy cannot be made, and the open says so.
    file_test::write_file(path, old_save);
    {
        const FileSizeLimit limit(4096);
        EXPECT_EQ(create("T:\\profile.sav", kGenericWrite, kFileOverwriteIf).status, kStatusDiskFull);
    }
    EXPECT_TRUE(file_test::read_file(path) == old_save);
    EXPECT_EQ(host_names(titledata_), std::vector<std::string>{"profile.sav"});
    // With room again the next rewrite goes in place.
    const uint32_t h = open_ok("T:\\profile.sav", kGenericWrite, kFileOverwriteIf);
    ASSERT_EQ(write_text(h, new_save), kStatusSuccess);
    call_ordinal(KernelExport::NtClose, {h});
    EXPECT_TRUE(file_test::read_file(path) == new_save);
}

// Some file systems (network ones among them) tell of a full disk only at the fsync. A rewrite
// whose fsync fails is not put in place, at a flush (which answers the failure) or at the last
// close, and the old save stays.
std::atomic<int> g_syncs_to_fail{0};
bool sync_failing_while_asked(int fd, uint32_t* error) {
    if (g_syncs_to_fail.load() > 0) {
        g_syncs_to_fail--;
        *error = platform::kFileErrDiskFull;
        return false;
    }
    return platform::file_flush(fd, error);
}
TEST_F(FileExports, RewriteWhoseFsyncFailsKeepsTheOldSave) {
    struct SyncSeam {
        SyncSeam() { staging_sync_for_tests(sync_failing_while_asked); }
        ~SyncSeam() {
            staging_sync_for_tests(nullptr);
            g_syncs_to_fail = 0;
        }
    } seam;
    const std::string path = titledata_ + "/profile.sav";
    const std::string old_save(8192, 'o');
    for (const bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "flush, close" : "close");
        file_test::write_file(path, old_save);
        const LogCapture log(kLogWarn);
        const uint32_t h = open_ok("T:\\profile.sav", kGenericWrite, kFileOverwriteIf);
        ASSERT_EQ(write_text(h, std::string(40960, 'n')), kStatusSuccess);
        g_syncs_to_fail = 1;
        if (flush) {
            const GuestVa iosb = guest_scratch(8);
            EXPECT_EQ(call_ordinal(KernelExport::NtFlushBuffersFile, {h, iosb}).eax, kStatusDiskFull);
            EXPECT_EQ(load32(iosb), kStatusDiskFull);
            // The failure stays the rewrite's: a second flush does not put it in place either.
            EXPECT_EQ(call_ordinal(KernelExport::NtFlushBuffersFile, {h, iosb}).eax, kStatusDiskFull);
        }
        EXPECT_EQ(call_ordinal(KernelExport::NtClose, {h}).eax, kStatusDiskFull);
        EXPECT_EQ(g_syncs_to_fail.load(), 0) << "no fsync of the copy";
        const std::string now = file_test::read_file(path);
        EXPECT_TRUE(now == old_save) << now.size() << " bytes, not the old save";
        EXPECT_EQ(host_names(titledata_), std::vector<std::string>{"profile.sav"});
        EXPECT_EQ(given_up_lines(log.texts()), 1) << log.texts();
    }
    // The next rewrite, whose fsync works, goes in place.
    const uint32_t h = open_ok("T:\\profile.sav", kGenericWrite, kFileOverwriteIf);
    ASSERT_EQ(write_text(h, "next"), kStatusSuccess);
    call_ordinal(KernelExport::NtClose, {h});
    EXPECT_EQ(file_test::read_file(path), "next");
}

// A copy that its last close cannot put in place is answered by that close, not only logged:
// the status of the host's error, nothing left beside the save, and one error line that names
// the save and says what stays.
TEST_F(FileExports, ACloseThatCannotPutItsCopyInPlaceAnswersTheFailure) {
    struct SyncSeam {
        ~SyncSeam() {
            staging_sync_for_tests(nullptr);
            g_syncs_to_fail = 0;
        }
    } seam;
    staging_sync_for_tests(sync_failing_while_asked);
    enum class Meanwhile { fsync_fails, save_became_a_folder, another_program_made_it };
    const struct {
        const char* what;
        bool existing;  // a rewrite of a save that is there, else a new save
        uint32_t disposition;
        Meanwhile meanwhile;
        NTSTATUS close;
        const char* said;
    } cases[] = {
        {"new save whose fsync fails", false, kFileCreate, Meanwhile::fsync_fails, kStatusDiskFull, "no save was made"},
        {"new save by overwrite-if whose fsync fails", false, kFileOverwriteIf, Meanwhile::fsync_fails, kStatusDiskFull,
         "no save was made"},
        {"rewrite whose save became a folder", true, kFileOverwriteIf, Meanwhile::save_became_a_folder,
         kStatusAccessDenied, "the old save is kept"},
        {"new save whose name another program took", false, kFileCreate, Meanwhile::another_program_made_it,
         kStatusObjectNameCollision, "no save was made"},
    };
    const std::string path = titledata_ + "/profile.sav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.existing) file_test::write_file(path, "OLD");
        const LogCapture log(kLogError);
        const uint32_t h = open_ok("T:\\profile.sav", kGenericWrite, c.disposition);
        ASSERT_EQ(write_text(h, "NEW"), kStatusSuccess);
        switch (c.meanwhile) {
        case Meanwhile::fsync_fails: g_syncs_to_fail = 1; break;
        case Meanwhile::save_became_a_folder:
            ASSERT_TRUE(platform::delete_file(path, nullptr));
            ASSERT_TRUE(platform::make_dirs(path));
            file_test::write_file(path + "/inside", "inside");
            break;
        case Meanwhile::another_program_made_it: file_test::write_file(path, "THEIRS"); break;
        }
        EXPECT_EQ(call_ordinal(KernelExport::NtClose, {h}).eax, c.close);
        const bool nothing_there = !c.existing && c.meanwhile == Meanwhile::fsync_fails;
        EXPECT_EQ(host_names(titledata_), nothing_there ? std::vector<std::string>{}
                                                        : std::vector<std::string>{"profile.sav"})
            << "a copy was left beside the save";
        switch (c.meanwhile) {
        case Meanwhile::fsync_fails: EXPECT_FALSE(platform::path_exists(path)); break;
        case Meanwhile::save_became_a_folder: EXPECT_EQ(file_test::read_file(path + "/inside"), "inside"); break;
        case Meanwhile::another_program_made_it: EXPECT_EQ(file_test::read_file(path), "THEIRS"); break;
        }
        const std::string said = log.texts();
        EXPECT_EQ(given_up_lines(said), 1) << said;
        EXPECT_NE(said.find(path), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        std::filesystem::remove_all(path);
    }
}

// Holds every descriptor the limit of open files allows but `left` of them, until its end.
class DescriptorsInUse {
public:
    explicit DescriptorsInUse(int left) {
        // A low limit keeps the filling short on a machine whose limit is large.
        int highest = 2;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::atoi(e.path().filename().c_str()));
        getrlimit(RLIMIT_NOFILE, &old_);
        struct rlimit r = old_;
        r.rlim_cur = std::min<rlim_t>(old_.rlim_cur, static_cast<rlim_t>(highest) + 64);
        setrlimit(RLIMIT_NOFILE, &r);
        for (int fd; (fd = dup(2)) >= 0;) held_.push_back(fd);
        for (int i = 0; i < left && !held_.empty(); ++i) {
            close(held_.back());
            held_.pop_back();
        }
    }
    ~DescriptorsInUse() {
        for (int fd : held_) close(fd);
        setrlimit(RLIMIT_NOFILE, &old_);
    }

private:
    struct rlimit old_{};
    std::vector<int> held_;
};

// A close that runs out of open files before its copy is in place answers so and keeps the old
// save, and leaves nothing of the new one beside it; once descriptors are free again the next
// rewrite goes in place. The limit is set in a child, so the test's own process keeps its own.
int g_descriptors_left = 0;
TEST_F(FileExports, ARewriteOutOfOpenFilesKeepsTheOldSaveAndLeavesNoCopy) {
    const std::string path = titledata_ + "/profile.sav";
    static std::remove_pointer_t<decltype(this)>* self;
    self = this;
    for (const int left : {1, 2}) {
        SCOPED_TRACE(std::to_string(left) + " descriptors left");
        file_test::write_file(path, "OLD");
        g_descriptors_left = left;
        const ChildResult child = run_in_child([] {
            const uint32_t h = self->open_ok("T:\\profile.sav", kGenericWrite, kFileOverwriteIf);
            if (self->write_text(h, "NEW") != kStatusSuccess) std::_Exit(2);
            uint32_t st = 0;
            {
                const DescriptorsInUse full(g_descriptors_left);
                st = call_ordinal(KernelExport::NtClose, {h}).eax;
            }
            std::printf("close answered 0x%08X\n", st);
            if (st != kStatusTooManyOpenedFiles) std::_Exit(3);
            if (host_names(self->titledata_) != std::vector<std::string>{"profile.sav"}) std::_Exit(4);
            const uint32_t again = self->open_ok("T:\\profile.sav", kGenericWrite, kFileOverwriteIf);
            self->write_text(again, "AGAIN");
            if (call_ordinal(KernelExport::NtClose, {again}).eax != kStatusSuccess) std::_Exit(5);
        });
        EXPECT_TRUE(child.exited(0)) << "exit " << WEXITSTATUS(child.status) << ":\n" << child.output;
        EXPECT_EQ(file_test::read_file(path), "AGAIN");
        EXPECT_EQ(host_names(titledata_), std::vector<std::string>{"profile.sav"});
        platform::delete_file(path, nullptr);
    }
}

// A new save made by a run that is killed at any of the title's calls on it (and inside its close,
// at the fsync just before its copy is put in place) is not there, or is there whole once the
// close has returned; the next run creates it as a new save.
int g_new_save_kill = 0;  // 0 after the open, 1 and 2 after each write, 3 at the close's fsync, 4 never
bool kill_at_sync(int, uint32_t*) {
    raise(SIGKILL);
    return false;
}
TEST_F(FileExports, NewSaveKilledAtAnyOfItsCallsIsAbsentOrWhole) {
    const std::string path = titledata_ + "/new.sav";
    const std::string save = std::string(32768, 'a') + std::string(32768, 'b');
    static std::remove_pointer_t<decltype(this)>* self;
    self = this;
    static uint32_t disposition;
    for (const uint32_t d : {kFileCreate, kFileOverwriteIf, kFileSupersede}) {
        for (int kill = 0; kill <= 4; ++kill) {
            SCOPED_TRACE("disposition " + std::to_string(d) + ", kill point " + std::to_string(kill));
            disposition = d;
            g_new_save_kill = kill;
            const ChildResult child = run_in_child([] {
                const std::string half_a(32768, 'a'), half_b(32768, 'b');
                const uint32_t h = self->open_ok("T:\\new.sav", kGenericWrite, disposition);
                if (g_new_save_kill == 0) raise(SIGKILL);
                self->write_text(h, half_a);
                if (g_new_save_kill == 1) raise(SIGKILL);
                self->write_text(h, half_b);
                if (g_new_save_kill == 2) raise(SIGKILL);
                if (g_new_save_kill == 3) staging_sync_for_tests(kill_at_sync);
                if (call_ordinal(KernelExport::NtClose, {h}).eax != 0) std::_Exit(1);
            });
            if (kill == 4) {
                EXPECT_TRUE(child.exited(0)) << child.output;
                EXPECT_TRUE(file_test::read_file(path) == save) << size_of(path) << " bytes, not the whole save";
                platform::delete_file(path, nullptr);
                continue;
            }
            EXPECT_TRUE(child.killed_by(SIGKILL)) << child.output;
            EXPECT_FALSE(platform::path_exists(path)) << size_of(path) << " bytes of a new save that was cut";
            // The next run: its create finds no save, and leaves no copy of the killed run.
            const uint32_t h = open_ok("T:\\new.sav", kGenericWrite, kFileCreate);
            ASSERT_EQ(write_text(h, "next"), kStatusSuccess);
            EXPECT_EQ(call_ordinal(KernelExport::NtClose, {h}).eax, kStatusSuccess);
            EXPECT_EQ(file_test::read_file(path), "next");
            EXPECT_EQ(host_names(titledata_), std::vector<std::string>{"new.sav"});
            platform::delete_file(path, nullptr);
        }
    }
    // A copy that is not locked but whose maker still runs is live: where copies are made under
    // their name, its maker locks it a moment later.
    const std::string made_before_its_lock = path + ".zuzaze-partial-1-0";
    file_test::write_file(made_before_its_lock, "");
    const uint32_t h = open_ok("T:\\new.sav", kGenericWrite, kFileCreate);
    EXPECT_EQ(call_ordinal(KernelExport::NtClose, {h}).eax, kStatusSuccess);
    EXPECT_TRUE(platform::path_exists(made_before_its_lock));
}

// ---- Power cuts ----------------------------------------------------------------------------
//
// A power cut drops what the page cache had not yet written, and on many file systems keeps some
// later changes of names while dropping earlier ones. Each writer below (the title's calls on its
// save folder, U:\SaveDir) is recorded once, in the user-data folder, and every state a power
// cut after any of its calls could leave is checked under ext4's ordered mode and under what
// POSIX alone promises: the save is the old one or the new one, whole; once the title was told
// success, the new one is there; and the same calls run on that state end as they did.

constexpr uint32_t kDelete = 0x10000;

std::string save_bytes(char fill) {
    std::string s(65536, fill);
    for (size_t i = 0; i < s.size(); i += 4096) s[i] = static_cast<char>('0' + i / 4096 % 10);
    return s;
}

// A careful title's writers: each runs again on what a cut left (its folder made if missing, a
// save written whether one is there or not, a delete of what is gone already done), and answers
// whether every call succeeded.
struct SaveWriter {
    const char* what;
    const char* folder;                   // the title's save folder (a console path)
    bool save_dir;                        // below ZUZAZE_SAVE_DIR (the UDATA drive), else U:
    const char* path;                     // the file written, below the drive's host folder
    std::optional<std::string> old_file;  // what it holds at the start (nullopt: no file)
    std::optional<std::string> new_file;  // what it holds once written (nullopt: deleted)
    bool (*write)(class SavePowerCut* t);
};

void PrintTo(const SaveWriter& w, std::ostream* os) { *os << w.what; }

class SavePowerCut : public FileExports, public ::testing::WithParamInterface<SaveWriter> {
public:
    void SetUp() override {
        FileExports::SetUp();
        switch_set("ZUZAZE_SAVE_DIR", (tmp_.path() + "/saves").c_str());
        paths_reset_for_tests();
        init_paths(game_.c_str(), save_.c_str());
        user_ = GetParam().save_dir ? tmp_.path() + "/saves" : save_ + "/UserData";
    }
    void TearDown() override {
        switch_unset("ZUZAZE_SAVE_DIR");
        FileExports::TearDown();
    }

    // Whether a call succeeded; the first that did not is named in failed_.
    bool status_ok(uint32_t st, const char* call) {
        if (st == kStatusSuccess) return true;
        char text[96];
        std::snprintf(text, sizeof text, "%s answered 0x%08X", call, st);
        if (failed_.empty()) failed_ = text;
        return false;
    }
    bool run(const SaveWriter& w) {
        failed_.clear();
        folder_ = w.folder;
        return w.write(this);
    }
    // The user-data folder as the writer starts from: its save folder with the old file, if any.
    void prepare(const SaveWriter& w) {
        const std::string path = w.path;
        std::filesystem::remove_all(user_ + "/" + path.substr(0, path.find('/')));
        ASSERT_TRUE(platform::make_dirs(user_));
        if (w.old_file) {
            ASSERT_TRUE(platform::make_dirs(user_ + "/" + path.substr(0, path.rfind('/'))));
            file_test::write_file(user_ + "/" + path, *w.old_file);
        }
    }
    bool make_in_place(const std::string& name) {
        const Opened o = create(folder_ + "\\" + name, kGenericWrite, kFileOpenIf);
        return status_ok(o.status, "the create in place") &&
               status_ok(call_ordinal(KernelExport::NtClose, {o.handle}).eax, "the close");
    }
    bool make_folder() {
        const Opened d = create(folder_, kGenericRead, kFileOpenIf, kSync | kDirectory);
        return status_ok(d.status, "the folder's create") &&
               status_ok(call_ordinal(KernelExport::NtClose, {d.handle}).eax, "the folder's close");
    }
    // Written through a copy (overwrite-if), or in place (open-if: made, or opened as it is).
    bool write_save(const std::string& name, const std::string& bytes, uint32_t disposition = kFileOverwriteIf) {
        const Opened o = create(folder_ + "\\" + name, kGenericWrite, disposition);
        if (!status_ok(o.status, "the save's create")) return false;
        const bool written = status_ok(write_text(o.handle, bytes), "the save's write");
        return status_ok(call_ordinal(KernelExport::NtClose, {o.handle}).eax, "the save's close") && written;
    }
    // The rename of name to to (a bare name: in its folder).
    bool rename(const std::string& name, const std::string& to) {
        const Opened o = create(folder_ + "\\" + name, kGenericRead | kDelete, kFileOpen);
        if (!status_ok(o.status, "the open to rename")) return false;
        const GuestVa rec = guest_scratch(16), text = kernel_test::guest_string(to);
        store8(rec, 1);
        store16(rec + 8, static_cast<uint16_t>(to.size()));
        store16(rec + 10, static_cast<uint16_t>(to.size() + 1));
        store32(rec + 12, text);
        const bool renamed = status_ok(set_info(o.handle, rec, 16, 10), "the rename");
        return status_ok(call_ordinal(KernelExport::NtClose, {o.handle}).eax, "the renamed file's close") && renamed;
    }
    bool delete_at_close(const std::string& name) {
        const Opened o = create(folder_ + "\\" + name, kGenericRead | kDelete, kFileOpen);
        if (o.status == kStatusObjectNameNotFound) return true;
        if (!status_ok(o.status, "the open to delete")) return false;
        const GuestVa flag = guest_scratch(4);
        store8(flag, 1);
        const bool marked = status_ok(set_info(o.handle, flag, 1, 13), "the disposition");
        return status_ok(call_ordinal(KernelExport::NtClose, {o.handle}).eax, "the deleting close") && marked;
    }
    bool delete_by_name(const std::string& name) {
        const uint32_t st = call_ordinal(KernelExport::NtDeleteFile, {file_test::object_attributes(folder_ + "\\" + name)}).eax;
        return st == kStatusObjectNameNotFound || status_ok(st, "NtDeleteFile");
    }

    std::string user_, failed_, folder_;
};

bool same(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }
std::string shown(const std::optional<std::string>& b) {
    if (!b) return "no file";
    return std::to_string(b->size()) + " bytes" + (b->empty() ? "" : " of '" + b->substr(1, 1) + "'");
}

TEST_P(SavePowerCut, EveryStateACutLeavesHoldsTheOldOrTheNewSaveAndTheNewOnceTold) {
    const SaveWriter& w = GetParam();
    prepare(w);
    const TempFolder record_folder("zuzaze_power_cut_");
    const std::string record = record_folder.path() + "/record";
    ASSERT_TRUE(power_cut::record_start(user_, record));
    const bool written = run(w);
    power_cut::record_mark("done");
    power_cut::record_stop();
    ASSERT_TRUE(written) << failed_;
    power_cut::Recording r;
    std::string error;
    ASSERT_TRUE(r.load(record, &error)) << error;

    for (const power_cut::Model model : {power_cut::Model::ext4_ordered, power_cut::Model::posix_minimum}) {
        SCOPED_TRACE(power_cut::model_name(model));
        const std::vector<power_cut::State> states = power_cut::crash_states(r, model, r.mark("done"));
        ASSERT_FALSE(states.empty());
        for (const power_cut::State& s : states) {
            const std::optional<std::string> left = power_cut::file_bytes(r, s, w.path);
            if (!same(left, w.old_file) && !same(left, w.new_file)) {
                ADD_FAILURE() << "neither the old nor the new " << w.path << " but " << shown(left) << "\n"
                              << s.describe(r);
                continue;
            }
            if (s.told_done && !same(left, w.new_file)) {
                ADD_FAILURE() << "told success, and " << shown(left) << " at " << w.path << "\n" << s.describe(r);
                continue;
            }
            // The title runs again on what the cut left.
            ASSERT_TRUE(power_cut::materialize(r, s, user_, &error)) << error;
            EXPECT_TRUE(run(w)) << "the run after the cut: " << failed_ << "\n" << s.describe(r);
            const std::string at = user_ + "/" + w.path;
            const std::optional<std::string> now =
                platform::path_exists(at) ? std::optional<std::string>(file_test::read_file(at)) : std::nullopt;
            EXPECT_TRUE(same(now, w.new_file)) << "after the run after the cut: " << shown(now) << "\n" << s.describe(r);
            const std::string folder = at.substr(0, at.rfind('/'));
            for (const std::string& n : host_names(folder))
                EXPECT_FALSE(staging_is_temp_name(n)) << n << " is left after the run after the cut\n" << s.describe(r);
        }
    }
}

constexpr const char* kSaveDir = "U:\\SaveDir";
const SaveWriter kSaveWriters[] = {
    {"NewSaveInANewFolder", kSaveDir, false, "SaveDir/save.dat", std::nullopt, save_bytes('n'),
     [](SavePowerCut* t) { return t->make_folder() && t->write_save("save.dat", save_bytes('n')); }},
    // The drive's own folder (UDATA) is made at the first name below it.
    {"NewSaveInAFolderOfANewDriveFolder", "\\Device\\Harddisk0\\Partition1\\UDATA\\SaveDir", true, "UDATA/SaveDir/save.dat",
     std::nullopt, save_bytes('n'),
     [](SavePowerCut* t) { return t->make_folder() && t->write_save("save.dat", save_bytes('n')); }},
    {"RewriteOfASave", kSaveDir, false, "SaveDir/save.dat", save_bytes('o'), save_bytes('n'),
     [](SavePowerCut* t) { return t->make_folder() && t->write_save("save.dat", save_bytes('n')); }},
    {"NewSaveRenamedOverTheOld", kSaveDir, false, "SaveDir/save.dat", save_bytes('o'), save_bytes('n'),
     [](SavePowerCut* t) {
         return t->make_folder() && t->write_save("save.tmp", save_bytes('n')) && t->rename("save.tmp", "save.dat");
     }},
    {"SaveWrittenInPlaceRenamedOverTheOld", kSaveDir, false, "SaveDir/save.dat", save_bytes('o'), save_bytes('n'),
     [](SavePowerCut* t) {
         return t->make_folder() && t->write_save("save.tmp", save_bytes('n'), kFileOpenIf) &&
                t->rename("save.tmp", "save.dat");
     }},
    {"FileMadeInPlace", kSaveDir, false, "SaveDir/made.dat", std::nullopt, "",
     [](SavePowerCut* t) { return t->make_folder() && t->make_in_place("made.dat"); }},
    {"SaveDeletedAtItsLastClose", kSaveDir, false, "SaveDir/save.dat", save_bytes('o'), std::nullopt,
     [](SavePowerCut* t) { return t->delete_at_close("save.dat"); }},
    {"SaveDeletedByName", kSaveDir, false, "SaveDir/save.dat", save_bytes('o'), std::nullopt,
     [](SavePowerCut* t) { return t->delete_by_name("save.dat"); }},
};
INSTANTIATE_TEST_SUITE_P(Writers, SavePowerCut, ::testing::ValuesIn(kSaveWriters),
                         [](const ::testing::TestParamInfo<SaveWriter>& i) { return std::string(i.param.what); });

// On a first start the host makes the save root and the drives' folders below it: a save the
// title is then told is done survives a power cut only with every one of those folders.
TEST_F(FileExports, AFirstStartsFoldersReachTheDiskBeforeASaveInThemIsToldDone) {
    const std::string save = tmp_.path() + "/fresh/Talvero Cup";
    const TempFolder record_folder("zuzaze_power_cut_");
    const std::string record = record_folder.path() + "/record";
    paths_reset_for_tests();
    ASSERT_TRUE(power_cut::record_start(tmp_.path(), record));
    init_paths(game_.c_str(), save.c_str());
    const Opened folder = create("U:\\SaveDir", kGenericRead, kFileOpenIf, kSync | kDirectory);
    const uint32_t folder_closed = call_ordinal(KernelExport::NtClose, {folder.handle}).eax;
    const Opened file = create("U:\\SaveDir\\save.dat", kGenericWrite, kFileOverwriteIf);
    const uint32_t written = write_text(file.handle, save_bytes('n'));
    const uint32_t file_closed = call_ordinal(KernelExport::NtClose, {file.handle}).eax;
    power_cut::record_mark("done");
    power_cut::record_stop();
    ASSERT_EQ(folder.status, 0u);
    ASSERT_EQ(folder_closed, 0u);
    ASSERT_EQ(file.status, 0u);
    ASSERT_EQ(written, 0u);
    ASSERT_EQ(file_closed, 0u);
    power_cut::Recording r;
    std::string error;
    ASSERT_TRUE(r.load(record, &error)) << error;
    for (const power_cut::Model model : {power_cut::Model::ext4_ordered, power_cut::Model::posix_minimum}) {
        for (const power_cut::State& s : power_cut::crash_states(r, model, r.mark("done"))) {
            if (!s.told_done) continue;
            const std::optional<std::string> left = power_cut::file_bytes(r, s, "fresh/Talvero Cup/UserData/SaveDir/save.dat");
            EXPECT_TRUE(same(left, save_bytes('n'))) << "told success, and " << shown(left) << "\n" << s.describe(r);
        }
    }
}

// A change of a name whose folder cannot be synced may not survive a power cut: the call that
// made it answers the failure, never success, whichever of the writer's folder syncs it is (a
// folder or a file made for it is taken back).
std::atomic<int> g_folder_syncs{0}, g_failing_folder_sync{-1};
bool folder_sync_failing_once(const platform::RootedPath& folder, uint32_t* error) {
    if (g_folder_syncs++ != g_failing_folder_sync.load()) return platform::folder_sync(folder, error);
    *error = platform::kFileErrDiskFull;
    return false;
}
TEST_P(SavePowerCut, ANameChangeWhoseFolderSyncFailsIsAnsweredAsAFailure) {
    const SaveWriter& w = GetParam();
    struct Seam {
        Seam() { sync_names_for_tests(folder_sync_failing_once); }
        ~Seam() {
            sync_names_for_tests(nullptr);
            g_failing_folder_sync = -1;
        }
    } seam;
    prepare(w);
    g_folder_syncs = 0;
    ASSERT_TRUE(run(w)) << failed_;
    const int syncs = g_folder_syncs.load();
    EXPECT_GT(syncs, 0) << "the writer's changes of names were never synced";
    const LogCapture quiet(kLogError);
    for (int failing = 0; failing < syncs; ++failing) {
        SCOPED_TRACE("folder sync " + std::to_string(failing) + " of " + std::to_string(syncs) + " fails");
        prepare(w);
        g_folder_syncs = 0;
        g_failing_folder_sync = failing;
        EXPECT_FALSE(run(w)) << "every call answered success";
        if (failed_.rfind("the folder's create", 0) == 0) {
            const std::string path = w.path;
            EXPECT_FALSE(platform::path_exists(user_ + "/" + path.substr(0, path.rfind('/'))))
                << "the folder stays, its create failed";
        }
        if (failed_.rfind("the create in place", 0) == 0) {
            EXPECT_FALSE(platform::path_exists(user_ + "/" + w.path)) << "the file stays, its create failed";
        }
    }
}

// ---- Two hosts on one save folder --------------------------------------------------------
//
// A second copy of the game started on the same save folder is a second process working on the
// same files. Each host here is a child process with the kernel's file routines over the save
// root of the test; the children are forked from threads of the test, one after the other once
// the one before has started, and begin together.

// Words the hosts of one test share: an anonymous shared mapping made before they fork.
struct HostWords {
    std::atomic<int> started{0};
    std::atomic<int> go{0};
    std::atomic<int> closing{0};  // a writer holds it from its close until it has read the save back
    std::atomic<int> half_written{0};
    std::atomic<int> other_done{0};
};

class TwoHosts : public FileExports, public ::testing::WithParamInterface<bool> {
public:  // for the hosts' bodies, which reach the test through current_
    static constexpr uint32_t kChunk = 4096, kChunks = 16, kSaveSize = kChunk * kChunks;

    // The hosts are forks of this process (run_in_fork), not fresh runs of the test: they meet in
    // the words this process maps shared before the fork, and run at the same time. Their bodies
    // start no thread.
    void SetUp() override {
        // Each host's guest memory is its own: the plain window is private to each process after
        // the fork, where the real layout's (once a test of the program has built it) is shared.
        window_.emplace();
        FileExports::SetUp();
        void* p = mmap(nullptr, sizeof(HostWords), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        words_ = new (p) HostWords;
        chunk_ = guest_scratch(kChunk);
        read_ = guest_scratch(kSaveSize + 1);
        save_path_ = titledata_ + "/duel.sav";
        file_test::write_file(save_path_, save_of(9, 0));
        // Where the file system cannot make unnamed files, copies are made under their name.
        platform::unnamed_files_off_for_tests(GetParam());
        current_ = this;
    }
    void TearDown() override {
        platform::unnamed_files_off_for_tests(false);
        current_ = nullptr;
        if (words_) munmap(words_, sizeof(HostWords));
        FileExports::TearDown();
        window_.reset();
        kernel_test::install_all_imports();  // the import table again where the next test's calls read it
    }

    // Save number n of host w: 16 chunks of 4 KB, each headed by its host, number and place.
    static std::string save_of(int w, int n) {
        std::string s;
        for (uint32_t j = 0; j < kChunks; ++j) {
            char head[32];
            std::snprintf(head, sizeof head, "w%d %06d %02u|", w, n, j);
            std::string chunk(head);
            chunk.resize(kChunk, static_cast<char>('a' + (w * 7 + n) % 26));
            s += chunk;
        }
        return s;
    }
    static bool whole(const std::string& bytes) {
        int w = 0, n = 0;
        return bytes.size() == kSaveSize && std::sscanf(bytes.c_str(), "w%d %d", &w, &n) == 2 && bytes == save_of(w, n);
    }

    // What a host's calls answered.
    struct Tally {
        int rounds = 0, failed_opens = 0, not_found = 0, failed_writes = 0, failed_closes = 0, not_on_disk = 0,
            cut = 0;
        bool clean() const {
            return failed_opens == 0 && failed_writes == 0 && failed_closes == 0 && not_on_disk == 0 && cut == 0;
        }
        // Printed by the child and read by the test in its output.
        void report(const char* who) const {
            std::printf("%s: %d rounds, %d opens failed (%d as not found), %d writes failed, %d closes failed, %d "
                        "answered success and not on the disk, %d cut saves read\n",
                        who, rounds, failed_opens, not_found, failed_writes, failed_closes, not_on_disk, cut);
            std::fflush(stdout);
        }
    };

    // The title's calls of one rewrite: the open to overwrite, then writes of chunks [from, to).
    uint32_t open_save(Tally* t) {
        const Opened o = create("T:\\duel.sav", kGenericWrite, kFileOverwriteIf);
        if (o.status == kStatusSuccess) return o.handle;
        t->failed_opens++;
        if (o.status == kStatusObjectNameNotFound) t->not_found++;
        return 0;
    }
    void write_chunks(uint32_t h, const std::string& save, uint32_t from, uint32_t to, Tally* t) {
        for (uint32_t j = from; j < to; ++j) {
            guest_write(chunk_, save.data() + j * kChunk, kChunk);
            if (transfer(KernelExport::NtWriteFile, h, chunk_, kChunk, nullptr) != kStatusSuccess) t->failed_writes++;
        }
    }
    // The close, and whether its answer holds: a success after writes that all succeeded leaves
    // this very save on the disk (no other writer's close comes between the two).
    void close_save(uint32_t h, const std::string& save, bool written, Tally* t) {
        wait_until([&] {
            int free = 0;
            return words_->closing.compare_exchange_strong(free, 1);
        }, kEventLimit, "the other host's close", wait_yield);
        if (call_ordinal(KernelExport::NtClose, {h}).eax != kStatusSuccess) t->failed_closes++;
        else if (written && file_test::read_file(save_path_) != save) t->not_on_disk++;
        words_->closing.store(0);
    }
    void read_save(Tally* t) {
        const Opened o = create("T:\\duel.sav", kGenericRead, kFileOpen);
        if (o.status != kStatusSuccess) {
            t->failed_opens++;
            if (o.status == kStatusObjectNameNotFound) t->not_found++;
            return;
        }
        const int64_t zero = 0;
        const GuestVa iosb = guest_scratch(8);
        transfer(KernelExport::NtReadFile, o.handle, read_, kSaveSize + 1, &zero, iosb);
        if (!whole(std::string(reinterpret_cast<const char*>(guest_ptr(read_)), load32(iosb + 4)))) t->cut++;
        call_ordinal(KernelExport::NtClose, {o.handle});
    }

    // The start of a host's body: counted in, then waits for the others.
    static void host_start() {
        log_set_level(LogChannel::kernel, kLogError);  // the child's own log; it ends with the child
        current_->words_->started++;
        wait_until([] { return current_->words_->go.load() != 0; }, kEventLimit, "the start of every host");
    }
    // Runs the bodies as hosts at once and gives what each child did.
    std::vector<ChildResult> run_hosts(std::initializer_list<void (*)()> bodies) {
        std::vector<ChildResult> results(bodies.size());
        std::vector<std::thread> threads;
        int n = 0;
        for (void (*body)() : bodies) {
            ChildResult* r = &results[static_cast<size_t>(n)];
            threads.emplace_back([r, body] { *r = run_in_fork(body, 300); });
            ++n;
            const bool started =
                wait_until([&] { return words_->started.load() >= n; }, kEventLimit, "host " + std::to_string(n) + " starting");
            if (!started) break;
        }
        words_->go.store(1);
        for (std::thread& t : threads) t.join();
        return results;
    }

    static TwoHosts* current_;
    std::optional<ScopedPlainGuestWindow> window_;
    HostWords* words_ = nullptr;
    GuestVa chunk_ = 0, read_ = 0;
    std::string save_path_;
};
TwoHosts* TwoHosts::current_ = nullptr;

constexpr int kDuelRounds = 40, kDuelReads = 200;

// Two hosts rewrite one save in a loop while a third reads it: every open finds the save, every
// rewrite is answered success and is on the disk until the next one replaces it, and every
// read finds a whole save.
TEST_P(TwoHosts, RewritingOneSaveEachLandWholeAndTheLastCloseWins) {
    const auto writer = [](int w) {
        host_start();
        TwoHosts* self = current_;
        Tally t;
        for (; t.rounds < kDuelRounds; ++t.rounds) {
            const std::string save = save_of(w, t.rounds);
            const uint32_t h = self->open_save(&t);
            if (!h) continue;
            const int failed_before = t.failed_writes;
            self->write_chunks(h, save, 0, kChunks, &t);
            self->close_save(h, save, t.failed_writes == failed_before, &t);
        }
        t.report(w == 0 ? "host 0" : "host 1");
        if (!t.clean()) std::_Exit(1);
    };
    static void (*write_loop)(int);
    write_loop = writer;
    const std::vector<ChildResult> hosts = run_hosts({
        [] { write_loop(0); },
        [] { write_loop(1); },
        [] {
            host_start();
            Tally t;
            for (; t.rounds < kDuelReads; ++t.rounds) current_->read_save(&t);
            t.report("reader");
            if (!t.clean()) std::_Exit(1);
        },
    });
    for (const ChildResult& h : hosts) EXPECT_TRUE(h.exited(0)) << h.output;
    EXPECT_TRUE(whole(file_test::read_file(save_path_)));
    EXPECT_EQ(host_names(titledata_), std::vector<std::string>{"duel.sav"});
}

// In a fixed order: host A writes half its rewrite; host B rewrites the same save whole and
// closes; A writes the rest and closes last. Each is answered success, and A's save is the one
// on the disk.
TEST_P(TwoHosts, TheLastOfTwoInterleavedRewritesIsTheOneOnTheDisk) {
    std::vector<ChildResult> hosts(2);
    std::thread a([&] {
        hosts[0] = run_in_fork([] {
            log_set_level(LogChannel::kernel, kLogError);
            TwoHosts* self = current_;
            Tally t;
            const std::string save = save_of(0, 1);
            const uint32_t h = self->open_save(&t);
            self->write_chunks(h, save, 0, kChunks / 2, &t);
            self->words_->half_written.store(1);
            wait_until([self] { return self->words_->other_done.load() != 0; }, kEventLimit, "host B's whole rewrite");
            self->write_chunks(h, save, kChunks / 2, kChunks, &t);
            if (call_ordinal(KernelExport::NtClose, {h}).eax != kStatusSuccess) t.failed_closes++;
            t.report("host A");
            if (!t.clean()) std::_Exit(1);
        });
    });
    const bool half = wait_until([&] { return words_->half_written.load() != 0; }, kEventLimit, "host A's half rewrite");
    if (half) {
        hosts[1] = run_in_fork([] {
            log_set_level(LogChannel::kernel, kLogError);
            TwoHosts* self = current_;
            Tally t;
            const std::string save = save_of(1, 1);
            if (const uint32_t h = self->open_save(&t)) {
                self->write_chunks(h, save, 0, kChunks, &t);
                if (call_ordinal(KernelExport::NtClose, {h}).eax != kStatusSuccess) t.failed_closes++;
            }
            t.report("host B");
            if (!t.clean()) std::_Exit(1);
        });
        EXPECT_TRUE(hosts[1].exited(0)) << hosts[1].output;
        EXPECT_TRUE(file_test::read_file(save_path_) == save_of(1, 1)) << "host B's save is not on the disk";
    }
    words_->other_done.store(1);
    a.join();
    EXPECT_TRUE(hosts[0].exited(0)) << hosts[0].output;
    EXPECT_TRUE(file_test::read_file(save_path_) == save_of(0, 1)) << "host A's save, closed last, is not on the disk";
    EXPECT_EQ(host_names(titledata_), std::vector<std::string>{"duel.sav"});
}

INSTANTIATE_TEST_SUITE_P(Copies, TwoHosts, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Named" : "Unnamed"; });

// ---- Special files and links behind the drives -------------------------------------------

// What a drive names an entry by, and where that entry lives on the host.
struct Drive {
    const char* label;
    const char* console;  // the console name of the entry
    const char* folder;   // its host folder below the temporary folder ("game" or "save/...")
    const char* name;     // its host name there
};
const Drive kDrives[] = {
    {"D", "D:\\entry", "game", "entry"},
    {"T", "T:\\entry", "save/TitleData", "entry"},
    {"U", "U:\\entry", "save/UserData", "entry"},
    {"Z", "Z:\\entry", "save/Cache", "entry"},
    {"TitleCache", "\\Device\\Harddisk0\\Partition1\\CACHE\\entry", "save/TitleCache", "entry"},
    {"Partition3", "\\Device\\Harddisk0\\Partition3", "save", "Partition3.img"},
};
void PrintTo(const Drive& d, std::ostream* os) { *os << d.label; }

// What stands in the file's place.
enum class Entry { fifo, socket, link_to_device, dangling_link_out, dangling_link_in, link_to_file_out };
const char* entry_name(Entry e) {
    switch (e) {
    case Entry::fifo: return "a FIFO";
    case Entry::socket: return "a socket";
    case Entry::link_to_device: return "a link to /dev/zero";
    case Entry::dangling_link_out: return "a link to nothing outside the root";
    case Entry::dangling_link_in: return "a link to nothing inside the root";
    case Entry::link_to_file_out: return "a link to a file outside the root";
    }
    return "?";
}

// The opens the title makes.
struct OpenCase {
    const char* what;
    bool open_export;  // NtOpenFile rather than NtCreateFile
    uint32_t access, disposition;
};
const OpenCase kOpenCases[] = {
    {"NtOpenFile to read", true, kGenericRead, kFileOpen},
    {"open to read", false, kGenericRead, kFileOpen},
    {"open-if to write", false, kGenericWrite, kFileOpenIf},
    {"open-if to read and write", false, kGenericRead | kGenericWrite, kFileOpenIf},
    {"overwrite", false, kGenericWrite, kFileOverwrite},
    {"overwrite-if", false, kGenericWrite, kFileOverwriteIf},
    {"supersede", false, kGenericWrite, kFileSupersede},
    {"create", false, kGenericWrite, kFileCreate},
};

class SpecialEntries : public FileExports, public ::testing::WithParamInterface<Drive> {
protected:
    void SetUp() override {
        FileExports::SetUp();
        folder_ = tmp_.path() + "/" + GetParam().folder;
        entry_ = folder_ + "/" + GetParam().name;
        outside_ = tmp_.path() + "/outside";
        ASSERT_TRUE(platform::make_dirs(folder_));
        ASSERT_TRUE(platform::make_dirs(outside_));
        file_test::write_file(outside_ + "/secret", "secret");
    }

    // Puts e in the entry's place; false when the host cannot make it.
    bool place(Entry e) {
        unlink(entry_.c_str());
        switch (e) {
        case Entry::fifo: return mkfifo(entry_.c_str(), 0666) == 0;
        case Entry::socket: {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            if (fd < 0 || entry_.size() >= sizeof addr.sun_path) return false;
            std::memcpy(addr.sun_path, entry_.c_str(), entry_.size() + 1);
            const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            close(fd);
            return ok;
        }
        case Entry::link_to_device: return symlink("/dev/zero", entry_.c_str()) == 0;
        case Entry::dangling_link_out: return symlink((outside_ + "/made").c_str(), entry_.c_str()) == 0;
        case Entry::dangling_link_in: return symlink("made-here", entry_.c_str()) == 0;
        case Entry::link_to_file_out: return symlink((outside_ + "/secret").c_str(), entry_.c_str()) == 0;
        }
        return false;
    }
    static NTSTATUS expected(Entry e, const OpenCase& c) {
        if (c.disposition == kFileCreate) return kStatusObjectNameCollision;  // the name is taken
        if (e == Entry::dangling_link_in && (c.disposition == kFileOpen || c.disposition == kFileOverwrite))
            return kStatusObjectNameNotFound;  // what it names is not there
        return kStatusAccessDenied;  // as for a folder
    }
    Opened open_case(const OpenCase& c) {
        if (!c.open_export) return create(GetParam().console, c.access, c.disposition);
        const GuestVa h = guest_scratch(4), iosb = guest_scratch(8);
        store32(h, 0xAAAAAAAA);
        const uint32_t st = call_ordinal(KernelExport::NtOpenFile,
                                         {h, c.access, file_test::object_attributes(GetParam().console), iosb, 7, kSync})
                                .eax;
        return {st, load32(h), load32(iosb), load32(iosb + 4)};
    }
    std::string link_target() const {
        char buf[512];
        const ssize_t n = readlink(entry_.c_str(), buf, sizeof buf);
        return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
    }

    std::string folder_, entry_, outside_;
};

// Every open of a special file or a link that leads out of the drive's root answers an error,
// at once: none waits on a FIFO, reads or writes a device, copies without end, creates a
// link's target or touches a file outside the root; and the entry itself stays as it was.
TEST_P(SpecialEntries, AnswerAnErrorAtOnceAndLeaveEverythingAsItWas) {
    const FileSizeLimit limit(64u << 20);
    for (Entry e : {Entry::fifo, Entry::socket, Entry::link_to_device, Entry::dangling_link_out,
                    Entry::dangling_link_in, Entry::link_to_file_out}) {
        SCOPED_TRACE(entry_name(e));
        ASSERT_TRUE(place(e));
        struct stat before {};
        ASSERT_EQ(lstat(entry_.c_str(), &before), 0);
        const std::string target = link_target();
        for (const OpenCase& c : kOpenCases) {
            Opened o{};
            EXPECT_TRUE(ends_by_itself_beside(entry_, [&] { o = open_case(c); }))
                << c.what << " waited on the FIFO until it was let go";
            EXPECT_EQ(o.status, expected(e, c)) << c.what;
            EXPECT_EQ(o.iosb_status, o.status) << c.what;
            EXPECT_EQ(o.handle, 0xAAAAAAAAu) << c.what;
            if (o.status == 0) call_ordinal(KernelExport::NtClose, {o.handle});
        }
        struct stat after {};
        ASSERT_EQ(lstat(entry_.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(link_target(), target);
        for (const std::string& n : host_names(folder_))
            EXPECT_EQ(n.find(".zuzaze-partial-"), std::string::npos) << n << " left behind";
        EXPECT_FALSE(platform::path_exists(folder_ + "/made-here"));
        EXPECT_EQ(host_names(outside_), std::vector<std::string>{"secret"});
        EXPECT_EQ(file_test::read_file(outside_ + "/secret"), "secret");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDrive, SpecialEntries, ::testing::ValuesIn(kDrives),
                         [](const ::testing::TestParamInfo<Drive>& i) { return std::string(i.param.label); });

// A link that stays inside its root works as the file it names (also across the drive's
// folders of one root, and for a root that is itself a link); one that leads out is neither
// opened, listed, queried nor written through, and deleting or renaming it moves the link.
TEST_F(FileExports, LinksWorkInsideTheirRootAndLeadNowhereOutOfIt) {
    const std::string outside = tmp_.path() + "/outside";
    ASSERT_TRUE(platform::make_dirs(outside));
    file_test::write_file(outside + "/secret", "secret");
    file_test::write_file(titledata_ + "/inner", "inner");
    ASSERT_EQ(symlink("inner", (titledata_ + "/alias").c_str()), 0);
    ASSERT_EQ(symlink("../TitleData/inner", (save_ + "/UserData/across").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/secret").c_str(), (titledata_ + "/out").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (titledata_ + "/outdir").c_str()), 0);
    ASSERT_EQ(symlink("../../outside/secret", (titledata_ + "/climbs").c_str()), 0);

    const GuestVa buf = guest_scratch(16);
    const int64_t zero = 0;
    for (const char* name : {"T:\\alias", "U:\\across"}) {
        const uint32_t h = open_ok(name, kGenericRead, kFileOpen);
        ASSERT_EQ(transfer(KernelExport::NtReadFile, h, buf, 16, &zero), 0u) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(buf)), 5), "inner") << name;
        call_ordinal(KernelExport::NtClose, {h});
    }

    const GuestVa attrs = guest_scratch(56);
    for (const char* name : {"T:\\out", "T:\\climbs", "T:\\outdir\\secret"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(create(name, kGenericRead, kFileOpen).status, kStatusAccessDenied);
        EXPECT_EQ(create(name, kGenericRead | kGenericWrite, kFileOpenIf).status, kStatusAccessDenied);
        EXPECT_NE(call_ordinal(KernelExport::NtQueryFullAttributesFile, {file_test::object_attributes(name), attrs}).eax, 0u);
    }
    EXPECT_EQ(create("T:\\outdir", kGenericRead, kFileOpen, kSync | kDirectory).status, kStatusAccessDenied);
    EXPECT_EQ(create("T:\\outdir\\new", kGenericWrite, kFileCreate).status, kStatusAccessDenied);
    EXPECT_EQ(create("T:\\outdir\\newdir", kGenericRead, kFileCreate, kSync | kDirectory).status, kStatusAccessDenied);

    // A rename into the outward folder is refused; a rename of a link moves the link.
    const uint32_t h = open_ok("T:\\alias", kGenericRead | 0x10000, kFileOpen);
    const auto rename = [&](const std::string& name) {
        const GuestVa rec = guest_scratch(16), text = kernel_test::guest_string(name);
        store16(rec + 8, static_cast<uint16_t>(name.size()));
        store16(rec + 10, static_cast<uint16_t>(name.size() + 1));
        store32(rec + 12, text);
        return set_info(h, rec, 16, 10);
    };
    EXPECT_NE(rename("T:\\outdir\\taken"), 0u);
    EXPECT_EQ(rename("moved"), 0u);
    call_ordinal(KernelExport::NtClose, {h});
    char linked[64] = {};
    EXPECT_GT(readlink((titledata_ + "/moved").c_str(), linked, sizeof linked - 1), 0);
    EXPECT_STREQ(linked, "inner");
    // Deleting the outward link removes the link alone.
    EXPECT_EQ(call_ordinal(KernelExport::NtDeleteFile, {file_test::object_attributes("T:\\out")}).eax, 0u);
    EXPECT_FALSE(platform::path_exists(titledata_ + "/out"));
    EXPECT_EQ(host_names(outside), std::vector<std::string>{"secret"});
    EXPECT_EQ(file_test::read_file(outside + "/secret"), "secret");
    EXPECT_EQ(file_test::read_file(titledata_ + "/inner"), "inner");

    // The root may itself be a link the user made: the game folder on another disk.
    const std::string linked_game = tmp_.path() + "/game-link";
    ASSERT_EQ(symlink(game_.c_str(), linked_game.c_str()), 0);
    file_test::write_file(game_ + "/default.xbe", "xbe");
    paths_reset_for_tests();
    init_paths(linked_game.c_str(), save_.c_str());
    const uint32_t g = open_ok("D:\\default.xbe", kGenericRead, kFileOpen);
    ASSERT_EQ(transfer(KernelExport::NtReadFile, g, buf, 16, &zero), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(buf)), 3), "xbe");
}

// The console's file system ignores the case of ASCII letters alone, and so does the host in
// whatever locale the process comes to use: under one where 'I' and 'i' are not each other's
// case (Turkish), a name still meets itself in capitals: in the drive's prefix, in the name of
// a new save not yet on the disk, on the disk, in the raw disc's name and in the missing-file
// log.
TEST_F(FileExports, NamesMatchInAnyCaseWhateverTheLocale) {
    if (!in_process_of_its_own()) return;  // the locale is made with LOCPATH set, before any thread
    const DottedILocale made;
    ASSERT_NE(made.locale(), nullptr) << made.why();
    const ThreadLocale use(made.locale());
    ASSERT_EQ(std::tolower('I'), 0xFD) << "the test's locale is not in use";

    const uint32_t h = open_ok("\\DEVICE\\HARDDISK0\\PARTITION1\\UDATA\\Lp_iI.dat", kGenericWrite, kFileCreate);
    ASSERT_EQ(write_text(h, "SAVE"), kStatusSuccess);
    EXPECT_EQ(create("\\Device\\Harddisk0\\Partition1\\UDATA\\LP_II.DAT", kGenericWrite, kFileCreate).status,
              kStatusObjectNameCollision);
    EXPECT_EQ(call_ordinal(KernelExport::NtClose, {h}).eax, kStatusSuccess);
    const uint32_t r = open_ok("\\device\\harddisk0\\partition1\\udata\\LP_II.DAT", kGenericRead, kFileOpen);
    const GuestVa buf = guest_scratch(16);
    const int64_t zero = 0;
    ASSERT_EQ(transfer(KernelExport::NtReadFile, r, buf, 16, &zero), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(buf)), 4), "SAVE");
    call_ordinal(KernelExport::NtClose, {r});
    EXPECT_EQ(host_names(save_ + "/UDATA"), std::vector<std::string>{"Lp_iI.dat"});

    EXPECT_EQ(create("\\??\\DEVICE\\CDROM0", kGenericRead, kFileOpen).handle, kRawDiscHandle);

    char a[160], b[160];
    EXPECT_EQ(missing_file_hash("D:\\MEDIA\\INTRO.XMV", a), missing_file_hash("d:\\media\\intro.xmv", b));
    EXPECT_STREQ(a, b);
}

}  // namespace
