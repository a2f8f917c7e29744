#pragma once
// Fixture of the movie tests: the loader started over LoaderReadsTest's folder (its reads complete
// only inside alertable sleeps), the run-time's operator new and delete over a heap of the test
// that counts its blocks and keeps a guard after each, the player's header fields at a test
// address with the reader embedded at +0x20, and the reader's globals (its outstanding request at
// 0x33E188, its file-function table at 0x33E190) cleared.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/title/files/files_fixture.h"
#include "tests/title/movie/avi_fixture.h"

// Blocks of operator new from a bump heap that never reuses addresses, filled with 0xCD and
// followed by 64 guard bytes; operator delete of a block that is not live fails the test.
struct MovieHeap {
    static constexpr GuestVa kStart = 0x04000000;
    static constexpr uint32_t kGuardBytes = 64;
    std::map<GuestVa, uint32_t> live;  // block -> size
    GuestVa next = kStart;
    bool refuse = false;
    std::vector<std::unique_ptr<ScopedFake>> fakes;

    MovieHeap();
    GuestVa allocate(uint32_t size);
    // Whether every live block's guard still holds.
    bool guards_intact() const;
};

class MovieTest : public LoaderReadsTest {
protected:
    static constexpr GuestVa kPlayer = 0x00500000, kReader = kPlayer + 0x20;
    static constexpr uint32_t kPlayerBytes = 488;

    void SetUp() override;
    void TearDown() override;
    // Writes the movie file d:\<name>; opens it with the loader: the file handle.
    void write_movie(const std::string& name, const std::string& bytes);
    GuestVa open_movie(const std::string& name);

    std::unique_ptr<MovieHeap> movie_heap;
};
