/*
 * Replaces the guest's operator new and delete with a bump heap that tracks its live blocks, and
 * builds the movie tests' environment on top of it. SetUp starts the loader fixture first, then
 * installs the heap and clears the player and reader state; TearDown checks the guards and removes
 * the heap before the base is taken down.
 */
#include "tests/title/movie/movie_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/guest_window.h"
#include "title/console/crt/crt_names.h"
#include "title/movie/movie_records.h"

MovieHeap::MovieHeap() {
    fakes.push_back(std::make_unique<ScopedFake>(gva::CrtOperatorNew, [this] {
        answer_eax(allocate(load32(cpu.esp + 4)));
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::CrtOperatorDelete, [this] {
        const GuestVa block = load32(cpu.esp + 4);
        // Deleting null is allowed and changes nothing.
        if (block != 0) {
            EXPECT_EQ(live.count(block), 1u) << "operator delete of 0x" << std::hex << block;
            live.erase(block);
        }
        ret();
    }));
}

GuestVa MovieHeap::allocate(uint32_t size) {
    // A refused request returns before the heap moves on, so it leaves no trace.
    if (refuse) return 0;
    const GuestVa b = next;
    // The next block starts past the guard, rounded up to 16: a size of 20 advances by 96.
    next += (size + kGuardBytes + 15) & ~15u;
    std::memset(test_guest_window() + b, 0xCD, size);
    std::memset(test_guest_window() + b + size, 0xAB, kGuardBytes);
    live[b] = size;
    return b;
}

bool MovieHeap::guards_intact() const {
    // Freed blocks have left the map, so their guards are not checked.
    for (const auto& [b, size] : live)
        for (uint32_t i = 0; i < kGuardBytes; ++i)
            if (load8(b + size + i) != 0xAB) return false;
    return true;
}

void MovieTest::SetUp() {
    LoaderReadsTest::SetUp();
    movie_heap = std::make_unique<MovieHeap>();
    test_guest_clear(kPlayer, kPlayerBytes);
    test_guest_clear(movie::kReaderRequest, 4);
    test_guest_clear(movie::kReaderFuncs, 84);
    std::filesystem::create_directories(host_path("d:\\"));
}

void MovieTest::TearDown() {
    if (movie_heap) {
        EXPECT_TRUE(movie_heap->guards_intact()) << "a heap block's guard was overwritten";
    }
    movie_heap.reset();
    LoaderReadsTest::TearDown();
}

void MovieTest::write_movie(const std::string& name, const std::string& bytes) {
    std::ofstream(host_path("d:\\" + name), std::ios::binary) << bytes;
}

GuestVa MovieTest::open_movie(const std::string& name) { return open_file(name); }
