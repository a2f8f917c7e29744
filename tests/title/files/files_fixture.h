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
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/scoped_fake.h"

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
