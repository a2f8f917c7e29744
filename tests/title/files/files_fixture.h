#pragma once
// Fixture of the file-loader and sound-heap tests: a plain guest window with a guest stack and
// the loader's globals cleared, a test heap behind the title heap wrappers that counts its
// blocks, a record of the calls made to the once-set flag and the empty stub, and (in
// LoaderFilesTest) the system library's file calls served from a temporary folder. The console
// run-time's own string routines serve the loader.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/code_range.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/temp_folder.h"

inline constexpr GuestVa kFilesStackTop = 0x00300000;
inline constexpr GuestVa kScratch = 0x00400000;
inline constexpr GuestVa kHeapStart = 0x01000000;


// The title heap wrappers over a bump heap that never reuses addresses. New blocks are filled
// with 0xCD so a caller that relies on cleared memory shows it.
struct TestHeap {
    struct Call {
        GuestVa va;
        uint32_t arg[7];
    };
    std::map<GuestVa, uint32_t> live;  // block -> size
    std::vector<Call> calls;
    GuestVa next = kHeapStart;
    bool refuse = false;
    std::vector<std::unique_ptr<ScopedFake>> fakes;

    TestHeap();
    GuestVa allocate(uint32_t size);
};

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The tests write title data anywhere in the plain window and reach title routines through
    // pointers, also after a test of the program has built the real layout.
    ScopedPlainGuestWindow window_;
    ScopedCodeRange code_range_;

    // Every call of SetOnceFlag or EmptyStub, in order, as the address called (the fakes that
    // log them are in mark_fakes).
    std::vector<GuestVa> marks;
    std::vector<std::unique_ptr<ScopedFake>> mark_fakes;
    std::vector<std::unique_ptr<ScopedFake>> fakes;
    std::unique_ptr<TestHeap> heap;
};

// The system library's file calls over a temporary folder: a guest path "d:\a\b" is the host
// file <folder>/d/a/b. Every create and search is logged; open handles are counted.
class LoaderFilesTest : public FilesTest {
protected:
    struct Create {
        std::string path;
        uint32_t access, share, disposition, flags;
    };
    const TempFolder root_folder_{"loader_files_"};
    std::string root;
    std::vector<Create> creates;
    std::vector<std::string> searches;
    std::map<uint32_t, int> handles;  // handle -> host descriptor (-1 for a search handle)
    unsigned closes = 0;

    void SetUp() override;
    void TearDown() override;
    // Writes a host file for a guest path of drive d.
    void make_file(const std::string& guest_path, uint32_t bytes);
    std::string host_path(const std::string& guest_path) const;
};

// The loader started as the title starts it without archive files, over LoaderFilesTest's
// folder: names are only prefixed with "d:\", the pump's case table is in place, and the system
// library's reads, alertable sleep and tick count behave as the console's: a read that starts
// at or past the end of its file is refused; an accepted one gets its bytes and its completion
// routine (run with guest_call) only inside a later alertable sleep.
class LoaderReadsTest : public LoaderFilesTest {
protected:
    struct Read {
        uint32_t handle;
        GuestVa buffer;
        uint32_t length, offset;
        bool accepted;
    };
    struct Pending {
        Read read;
        GuestVa routine, overlapped;
    };
    std::vector<Read> reads;       // every system read asked for, in order
    std::vector<Pending> pending;  // accepted reads whose completion has not run
    uint32_t fail_with = 0;        // when not 0, the error code of every completion (0 bytes)
    unsigned sleeps = 0, alertable_sleeps = 0;
    uint32_t ticks = 1000;         // the tick count, 5 ms later at every query

    void SetUp() override;
    // Byte i of every data file.
    static uint8_t pattern(uint32_t i) { return static_cast<uint8_t>(i * 7 + (i >> 8)); }
    // Writes a host file of n pattern bytes for a guest name of drive d.
    void make_data_file(const std::string& guest_path, uint32_t n);
    // Opens a file with the loader's own open (name without "d:\"): the LoaderFile.
    GuestVa open_file(const std::string& name, const char* mode = nullptr);
    // The system reads of a length at an offset, in order.
    std::vector<std::pair<uint32_t, uint32_t>> read_spans() const;
    // Runs what is pending as an alertable sleep does.
    void run_completions();
    // Whether bytes [at, at + n) of the guest hold the pattern from file offset `from`.
    static bool holds_pattern(GuestVa at, uint32_t n, uint32_t from);
};
