#pragma once
// Fixture of the stream, chunk, string-chunk and image tests: the engine fixture with the stream
// module open on a part of its own, the title's stream jump tables (type 1 file handle, 2 file
// name, 3 memory, 4 callbacks) and the open-mode strings placed, the string table's defaults,
// and a file table whose run-time routines are served by host files in a temporary folder
// (guest names are taken relative to it, '\' read as '/').
//
// Helpers build memory streams over bytes of the test and give back what a write stream wrote.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/engine/engine_fixture.h"

namespace stream_test {
using Bytes = std::vector<uint8_t>;
inline constexpr uint32_t kStreamPartOffset = 0x1100;
inline constexpr uint32_t kImagePartOffset = 0x1200;
// Where read streams find their bytes, and the block record they are opened with.
inline constexpr GuestVa kReadData = 0x00500000;
inline constexpr GuestVa kBlock = 0x004F0000;
inline constexpr GuestVa kBlockOut = 0x004F0010;
// Free addresses of the title's code range for callbacks and readers of the tests.
inline constexpr GuestVa kTestRoutines = 0x1C7000;

// The cases of the five stream tables, in type order.
inline constexpr GuestVa kStreamTables[5] = {0x1B033F, 0x1B06BC, 0x1B08EA, 0x1B0A4E, 0x1B0B5D};
inline constexpr GuestVa kStreamCases[5][4] = {
    {0x1B02B6, 0x1B02CB, 0x1B02E4, 0x1B02FD},
    {0x1B0566, 0x1B0566, 0x1B05FB, 0x1B0676},
    {0x1B06F7, 0x1B06F7, 0x1B075A, 0x1B0899},
    {0x1B0933, 0x1B0933, 0x1B09A1, 0x1B0A01},
    {0x1B0A89, 0x1B0A95, 0x1B0AB2, 0x1B0AE7},
};

// Little-endian words as bytes.
Bytes words(std::initializer_list<uint32_t> w);
void append(Bytes& to, const Bytes& more);
}  // namespace stream_test

class StreamTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A memory read stream over the bytes (copied to kReadData).
    static GuestVa open_read(const stream_test::Bytes& bytes);
    // A fresh memory write stream.
    static GuestVa open_write();
    // Closes a write stream and returns the bytes it wrote (its block is freed).
    static stream_test::Bytes close_written(GuestVa stream);
    // Opens a file of the temporary folder by name with access mode 1, 2 or 3.
    static GuestVa open_file(const std::string& name, uint32_t mode);

    static stream_test::Bytes guest_bytes(GuestVa va, uint32_t n);
    static void put_bytes(GuestVa va, const stream_test::Bytes& bytes);

    // The temporary folder, the bytes of one of its files, and how often the run-time's fclose
    // ran.
    static const std::filesystem::path& folder();
    static stream_test::Bytes file_bytes(const std::string& name);
    static void write_file(const std::string& name, const stream_test::Bytes& bytes);
    static unsigned fclose_calls();
    // Names the file-open fake was asked for, in order.
    static std::vector<std::string>& opened_names();
};

// The image module open on a part of its own over an image registry of 28-byte records, on top
// of the stream fixture. The module's call of the gamma routine stays the engine fixture's fake.
class ImageTest : public StreamTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static GuestVa part();
    // A new image with its own pixel block.
    static GuestVa make_image(int32_t width, int32_t height, int32_t depth);
    static uint32_t field(GuestVa image, uint32_t offset) { return load32(image + offset); }
};
