// LZRW1-A as the movie frames are packed: the title's compressor and its decompressor, against
// each other and against an encoder written from the published algorithm.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/title/movie/mvdv_fixture.h"
#include "title/common/parse_bound.h"
#include "title/movie/movie_names.h"

namespace {
class Lzrw1aTest : public MovieTest {
protected:
    // Source and destination are 1 MiB apart, well over the 70,000 bytes of the largest input plus
    // its header. The routines report their output size in the word at kLength, just below the
    // source.
    static constexpr GuestVa kSrc = 0x00600000, kDst = 0x00700000, kLength = 0x005FFFF0;

    void put(GuestVa at, const std::string& bytes) { std::memcpy(test_guest_window() + at, bytes.data(), bytes.size()); }
    std::string get(GuestVa at, uint32_t n) { return std::string(reinterpret_cast<const char*>(test_guest_window() + at), n); }
    // The packed size is known only from the word the routine stores at kLength. The result is a
    // host copy, so a later decompress may overwrite both guest buffers.
    std::string compress(const std::string& in) {
        put(kSrc, in);
        call_guest(gva::Lzrw1aCompress, {kSrc, static_cast<uint32_t>(in.size()), kDst, kLength});
        return get(kDst, load32(kLength));
    }
    std::string decompress(const std::string& packed, GuestVa dst = kDst) {
        put(kSrc, packed);
        call_guest(gva::Lzrw1aDecompress, {kSrc, static_cast<uint32_t>(packed.size()), dst, kLength});
        return get(dst, load32(kLength));
    }
};

TEST_F(Lzrw1aTest, CompressesARunIntoALiteralAndTwoCopies) {
    const std::string packed = compress(std::string(40, 'A'));
    // Control bits are used from the lowest up, 0 for a literal and 1 for a copy: 0xFFC6 starts 0,
    // 1, 1, 0, 0, 0, and bits 6 to 15 have no item. A copy's low nibble is its length less 3, so
    // 0x0F means 18, and 1 + 18 + 18 + 3 makes 40. The explicit lengths keep the zero bytes in the
    // strings.
    const std::string want = std::string("\0\0\0\0\xC6\xFF", 6) + "A" + std::string("\x0F\x01\x0F\x12", 4) + "AAA";
    EXPECT_EQ(packed, want) << "method 0, control 0xFFC6, a literal, copies (1, 18) and (18, 18), three literals";
    EXPECT_TRUE(movie_heap->live.empty()) << "the hash table is freed";
}

TEST_F(Lzrw1aTest, StoresWhatDoesNotCompress) {
    // The fixed seed gives the same 40 bytes on each run. Stored, they take 44 bytes: a header
    // whose first byte is 1, then the input unchanged.
    std::mt19937 rng(1);
    std::string in(40, '\0');
    for (char& c : in) c = static_cast<char>(rng());
    EXPECT_EQ(compress(in), std::string("\1\0\0\0", 4) + in);
    EXPECT_EQ(decompress(std::string("\1\0\0\0", 4) + in), in) << "a stored block is copied";
}

TEST_F(Lzrw1aTest, RoundTripsThroughTheTitlesAndThePublishedEncoder) {
    std::mt19937 rng(2);
    // The sizes step around 18, the longest copy, and 288, the most that one control word's 16
    // copies can produce. The others cover empty input, a single byte and more than 64 KiB.
    for (uint32_t size : {0u, 1u, 17u, 18u, 19u, 287u, 288u, 289u, 5000u, 70000u}) {
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(testing::Message() << size << " bytes, kind " << kind);
            std::string in(size, '\0');
            // Kind 0 is random bytes, kind 1 random picks from a few letters with many short
            // matches, and kind 2 runs of 37 equal bytes.
            for (uint32_t i = 0; i < size; ++i)
                in[i] = static_cast<char>(kind == 0 ? rng() : kind == 1 ? "abcabdabe"[rng() % 9] : (i / 37) & 3);
            const std::string title = compress(in);
            // Falling back to a stored block limits the growth to the 4-byte header.
            EXPECT_LE(title.size(), in.size() + 4);
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 70,000 binary
            // bytes.
            EXPECT_TRUE(decompress(title) == in) << "the title's compressor";
            const std::string published = lzrw1a_pack(in);
            const std::string back = decompress(published);
            EXPECT_TRUE(back == in) << "the published encoder: " << published.size() << " packed, " << back.size()
                                    << " unpacked";
        }
    }
}

TEST_F(Lzrw1aTest, ACopyOfOffsetOneRepeatsAByte) {
    // control 0b10: a literal 'x', then a copy of 5 from 1 back; the rest of the word ignored
    EXPECT_EQ(decompress(std::string("\0\0\0\0\x02\x00", 6) + "x" + std::string("\x02\x01", 2)), "xxxxxx");
}

TEST_F(Lzrw1aTest, StopsAtTheEndOfItsInputAndRefusesACopyBeforeTheOutput) {
    const std::string head("\0\0\0\0", 4);
    struct Row {
        const char* what;
        std::string packed, out;
    } rows[] = {
        {"a control word cut off", head + "\x00", ""},
        {"no item after the control word", head + std::string("\x00\x00", 2), ""},
        {"a copy cut off", head + std::string("\x02\x00", 2) + "x" + "\x02", "x"},
        {"a copy from before the output", head + std::string("\x02\x00", 2) + "x" + std::string("\x00\x02", 2), "x"},
        {"a copy from the output's first byte", head + std::string("\x02\x00", 2) + "x" + std::string("\x00\x01", 2),
         "xxxx"},
    };
    // Output made before the stop is kept and counted. With one byte written, a copy from 2 back
    // is refused and leaves "x", while one from 1 back is in range and adds three more.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(decompress(row.packed), row.out);
    }
}

TEST_F(Lzrw1aTest, WritesNothingPastAnOpenBound) {
    std::string in(3000, '\0');
    for (uint32_t i = 0; i < in.size(); ++i) in[i] = static_cast<char>(i % 251);
    for (const std::string& packed : {lzrw1a_pack(std::string(3000, 'q')), lzrw1a_pack(in), lzrw1a_stored(in)}) {
        // Refilled for each input, so bytes left by the previous one cannot hide or fake an
        // overrun. The inputs reach the bound through copies, through literals followed by copies,
        // and through a stored block.
        std::memset(test_guest_window() + kDst, 0xEE, 4000);
        guest::bounds::parse_bound_open(kDst, 1000);
        const std::string out = decompress(packed);
        // The failure is asked for while the bound is still open; closing it afterwards lets the
        // next pass open a new one at the same address.
        EXPECT_TRUE(guest::bounds::parse_bound_failed(kDst));
        guest::bounds::parse_bound_close(kDst);
        EXPECT_LE(out.size(), 1000u);
        for (uint32_t i = 1000; i < 4000; ++i) ASSERT_EQ(load8(kDst + i), 0xEE) << "byte " << i;
    }
}
}  // namespace
