/*
 * Tests chunked stream I/O: a header of three words (type, payload length, packed version and
 * build) with the payload behind it. The tests call guest routines by address, pass buffers in
 * guest scratch memory and compare results, output words and the pending error. The first tests
 * check headers, search, word arrays and type flags separately; the last one writes a nested asset
 * and reads it back from memory and from a file. Order matters there: a search leaves the stream
 * just behind a header, ready for its payload or a nested chunk.
 */
#include <string>
#include <vector>

#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/stream/stream_names.h"

using namespace engine_test;
using namespace stream_test;
using namespace eng_stream;

namespace {
constexpr EngError kEndOfData{1, 5};
constexpr EngError kReadFailed{0, 0x8000001A};
constexpr EngError kBadVersion{0, 0x80000004};
constexpr GuestVa kOuts = kScratch + 0x800;  // type, length, version, build

class ChunkTest : public StreamTest {
protected:
    // A callback stream whose writes are logged by size and kept, and whose reads fail.
    struct LoggedWrites {
        std::vector<uint32_t> sizes;
        Bytes bytes;
        // Returned to the stream by the callback: 1 accepts the write, 0 refuses it. Tests change
        // it while the stream is open.
        uint32_t answer = 1;
        ScopedFake write;
        // The lambda keeps this object's address, so the object must stay where it was built while
        // its stream is in use.
        explicit LoggedWrites()
            : write(kTestRoutines + 0x20, [this] {
                  sizes.push_back(stack_arg32(2));
                  append(bytes, guest_bytes(stack_arg32(1), stack_arg32(2)));
                  answer_eax(answer);
                  ret();
              }) {}
        GuestVa open() {
            const GuestVa cbs = kScratch + 0x700;
            test_guest_clear(cbs, 20);
            store32(cbs + 8, kTestRoutines + 0x20);
            return call_guest(gva::EngStreamOpen, {kTypeCallbacks, 0, cbs});
        }
    };

    static void write_nested(GuestVa s);
    static void read_nested(GuestVa s);

    // `packed` is stored as it stands, so a test can use versions outside the accepted range. The
    // length counts the payload without the 12 header bytes.
    static Bytes chunk(uint32_t type, uint32_t packed, const Bytes& payload) {
        Bytes b = words({type, static_cast<uint32_t>(payload.size()), packed});
        append(b, payload);
        return b;
    }
};

// The upper half word holds the version less 0x30000, its part above the low byte shifted right by
// two, plus the low six bits; the lower half holds the low 16 bits of the build. So 0x3103F gives
// 0x400 + 0x3F = 0x43F, and with build 7 the word is 0x043F0007.
TEST_F(ChunkTest, VersionAndBuildPackIntoTheThirdWord) {
    const struct {
        uint32_t version, build, packed, read_version, read_build;
    } cases[] = {
        {0x32000, 0xFFFF, 0x0800FFFF, 0x32000, 0xFFFF},  // what every engine writer stores
        {0x31000, 0, 0x04000000, 0x31000, 0},
        {0x3103F, 7, 0x043F0007, 0x3103F, 7},
        {0x31040, 1, 0x04000001, 0x31000, 1},  // low bytes from 0x40 up lose their top bits
        {0x317C0, 2, 0x05C00002, 0x31700, 2},
        {0x30000, 0, 0x00000000, 0, 0},  // packs to the version-only form
        {0x32000, 0x12345, 0x08002345, 0x32000, 0x2345},
    };
    for (const auto& c : cases) {
        const GuestVa w = open_write();
        ASSERT_EQ(call_guest(gva::EngStreamWriteChunkHeader, {w, 24, 100, c.version, c.build}), w);
        const Bytes bytes = close_written(w);
        EXPECT_EQ(bytes, words({24, 100, c.packed})) << std::hex << c.version;
        const GuestVa r = open_read(bytes);
        EXPECT_EQ(call_guest(gva::EngStreamReadChunkHeader, {r, kOuts, kOuts + 4, kOuts + 8, kOuts + 12}), 1u);
        EXPECT_EQ(load32(kOuts + 0), 24u);
        EXPECT_EQ(load32(kOuts + 4), 100u);
        EXPECT_EQ(load32(kOuts + 8), c.read_version) << std::hex << c.version;
        EXPECT_EQ(load32(kOuts + 12), c.read_build);
    }
    // The older version-only form.
    for (const auto& [stored, version] : {std::pair<uint32_t, uint32_t>{0x310, 0x31000}, {0x320, 0x32000}}) {
        // A non-zero marker: the 0 expected below shows that the reader stores a build for this
        // form too. The version is the stored word shifted left by eight.
        store32(kOuts + 12, 0xEEEE);
        const GuestVa r = open_read(words({2, 4, stored}));
        EXPECT_EQ(call_guest(gva::EngStreamReadChunkHeader, {r, 0, 0, kOuts + 8, kOuts + 12}), 1u);
        EXPECT_EQ(load32(kOuts + 8), version);
        EXPECT_EQ(load32(kOuts + 12), 0u);
    }
    EXPECT_EQ(pending_error(), kNoError);
}

// Eight bytes cannot fill a 12-byte header. The caller's type word must keep its old value, so
// nothing may be stored before the whole header is read.
TEST_F(ChunkTest, ShortHeaderFailsWithoutTouchingTheOuts) {
    store32(kOuts, 0x1234);
    const GuestVa r = open_read({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(call_guest(gva::EngStreamReadChunkHeader, {r, kOuts, 0, 0, 0}), 0u);
    EXPECT_EQ(load32(kOuts), 0x1234u);
    EXPECT_EQ(take_error(), kEndOfData) << "the stream's own error comes first";
}

// The rows lie on both sides of the accepted range 0x31000 to 0x32000, in both packed forms. For
// example 0x03FF0000 unpacks to 0x30000 + (0x3C0 << 2) + 0x3F = 0x30F3F, just too low.
TEST_F(ChunkTest, FindChunkSkipsForeignChunksAndChecksTheFoundVersion) {
    const struct {
        uint32_t packed;
        bool found;
    } cases[] = {
        {0x00000310, true},   // 0x31000, the lowest accepted
        {0x00000320, true},   // 0x32000, the highest
        {0x0800FFFF, true},
        {0x03FF0000, false},  // 0x30F3F, the highest below
        {0x0000030F, false},  // 0x30F00
        {0x08010000, false},  // 0x32001
        {0x00000321, false},  // 0x32100
    };
    for (const auto& c : cases) {
        Bytes data = chunk(9, 0x00000100, {0xA, 0xB, 0xC, 0xD, 0xE});  // skipped whatever its version
        append(data, chunk(24, c.packed, {0x55, 0x66}));
        const GuestVa r = open_read(data);
        store32(kOuts + 4, 0);
        store32(kOuts + 8, 0);
        EXPECT_EQ(call_guest(gva::EngStreamFindChunk, {r, 24, kOuts + 4, kOuts + 8}), c.found ? 1u : 0u)
            << std::hex << c.packed;
        // The five payload bytes are skipped without rounding up to a word, which gives 29. A
        // rejected version leaves the stream at the same place; the search does not rewind.
        EXPECT_EQ(load32(r + kPosition), 12u + 5 + 12) << "just after the type-24 header";
        if (c.found) {
            EXPECT_EQ(load32(kOuts + 4), 2u);
            EXPECT_EQ(take_error(), kNoError);
        } else {
            EXPECT_EQ(load32(kOuts + 4), 0u);
            EXPECT_EQ(take_error(), kBadVersion);
        }
    }
    // No such chunk: the search ends with the stream.
    const GuestVa r = open_read(chunk(9, 0x310, {1, 2, 3}));
    // Behind the three payload bytes there is no further header, so the next header read runs out
    // of data.
    EXPECT_EQ(call_guest(gva::EngStreamFindChunk, {r, 24, 0, 0}), 0u);
    EXPECT_EQ(take_error(), kEndOfData);
}

TEST_F(ChunkTest, FindChunkEndsOnLengthsThatWouldMoveTheStreamBack) {
    // A skip by 0xFFFFFFF4 from offset 12 would wrap to offset 0 and read the same header for
    // ever.
    const Bytes data = words({9, 0xFFFFFFF4u, 0x310});
    const GuestVa r = open_read(data);
    EXPECT_EQ(call_guest(gva::EngStreamFindChunk, {r, 24, 0, 0}), 0u);
    EXPECT_EQ(take_error(), kEndOfData);

    // The same bytes from a file: as a signed offset the length is -12, which would seek from 12
    // back to 0. Both kinds of stream must end the search alike.
    write_file("loop.bin", data);
    const GuestVa f = open_file("loop.bin", kModeRead);
    EXPECT_EQ(call_guest(gva::EngStreamFindChunk, {f, 24, 0, 0}), 0u);
    EXPECT_EQ(take_error(), kEndOfData);
}

TEST_F(ChunkTest, WordArraysTravelIn256BytePiecesThroughTheOrderStep) {
    // A stand-in order step that turns every byte it is given, to show where it runs.
    std::vector<uint32_t> steps;
    // Inverting the bytes makes a conversion visible: one pass turns 0x07 into 0xF8, and a second
    // would restore it. The logged sizes show that a write converts piece by piece, 256 + 256 + 88
    // = 600.
    ScopedFake fix(gva::EngMemFixWordOrder, [&] {
        steps.push_back(stack_arg32(1));
        for (uint32_t i = 0; i < stack_arg32(1); ++i) store8(stack_arg32(0) + i, static_cast<uint8_t>(~load8(stack_arg32(0) + i)));
        answer_eax(stack_arg32(0));
        ret();
    });
    Bytes array(600);
    for (size_t i = 0; i < array.size(); ++i) array[i] = static_cast<uint8_t>(i * 7);
    put_bytes(kReadData + 0x10000, array);
    LoggedWrites log;
    const GuestVa s = log.open();
    EXPECT_EQ(call_guest(gva::EngStreamWriteWords, {s, kReadData + 0x10000, 600}), s);
    EXPECT_EQ(log.sizes, (std::vector<uint32_t>{256, 256, 88}));
    EXPECT_EQ(steps, (std::vector<uint32_t>{256, 256, 88}));
    EXPECT_EQ(guest_bytes(kReadData + 0x10000, 600), array) << "the caller's array is never converted";
    Bytes turned = array;
    for (uint8_t& b : turned) b = static_cast<uint8_t>(~b);
    EXPECT_EQ(log.bytes, turned);

    // Reading converts in place, after the read.
    steps.clear();
    const GuestVa r = open_read(array);
    EXPECT_EQ(call_guest(gva::EngStreamReadWords, {r, kScratch, 600}), r);
    EXPECT_EQ(steps, (std::vector<uint32_t>{600}));
    EXPECT_EQ(guest_bytes(kScratch, 600), turned);

    // A failed piece ends the write.
    log.sizes.clear();
    log.answer = 0;
    EXPECT_EQ(call_guest(gva::EngStreamWriteWords, {s, kReadData + 0x10000, 600}), 0u);
    EXPECT_EQ(log.sizes, (std::vector<uint32_t>{256}));
}

TEST_F(ChunkTest, ExactReadsAndByteWritesReportFailure) {
    for (const GuestVa read : {gva::EngStreamReadExact, gva::EngStreamReadExactB}) {
        const GuestVa r = open_read({1, 2, 3, 4, 5, 6});
        EXPECT_EQ(call_guest(read, {r, kScratch, 4}), r);
        EXPECT_EQ(guest_bytes(kScratch, 4), (Bytes{1, 2, 3, 4}));
        // This read consumes nothing, so two of the six bytes remain for the next one, which asks
        // for four. Each error is taken before the next call to keep the two apart.
        EXPECT_EQ(call_guest(read, {r, kScratch, 0}), 0u) << "nothing read is a failure";
        EXPECT_EQ(take_error(), kReadFailed);
        EXPECT_EQ(call_guest(read, {r, kScratch, 4}), 0u) << "so is a short read";
        EXPECT_EQ(take_error(), kEndOfData);
    }
    const GuestVa r = open_read({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(call_guest(gva::EngStreamReadWords, {r, kScratch, 8}), 0u) << "a short word array fails too";
    EXPECT_EQ(take_error(), kEndOfData);
    LoggedWrites log;
    const GuestVa s = log.open();
    for (const GuestVa write : {gva::EngStreamWriteBytes, gva::EngStreamWriteBytesB}) {
        log.answer = 1;
        EXPECT_EQ(call_guest(write, {s, kScratch, 3}), s);
        log.answer = 0;
        EXPECT_EQ(call_guest(write, {s, kScratch, 3}), 0u);
    }
}

TEST_F(ChunkTest, TypeFlagsComeFromTheTitlesTable) {
    // One code address for each of the types 1 to 26, type t at index t - 1. The lists below hold
    // the addresses that stand for flag 1 and for flag 0.
    constexpr GuestVa kTable = 0x1B532E;
    const GuestVa one[] = {0x1B5296, 0x1B52A2, 0x1B52AB, 0x1B52B4, 0x1B52BD, 0x1B52C6, 0x1B52CF,
                           0x1B52E1, 0x1B52EA, 0x1B52F3, 0x1B52FC, 0x1B530E, 0x1B5317};
    const GuestVa zero[] = {0x1B5272, 0x1B527E, 0x1B528A, 0x1B52D8, 0x1B5305, 0x1B5320};
    std::vector<uint32_t> expected(27, 0);
    for (uint32_t t = 1; t <= 26; ++t) {
        const bool flag = (t * 5) % 3 == 0;
        store32(kTable + 4 * (t - 1), flag ? one[t % 13] : zero[t % 6]);
        expected[t] = flag;
    }
    const GuestVa info = kScratch + 0x900;
    // The range passes both ends of the table: types 0, 27 and 28 have no entry and must give 0.
    for (uint32_t t = 0; t <= 28; ++t) {
        store32(info, t);
        EXPECT_EQ(call_guest(gva::EngChunkTypeFlag, {info}), t <= 26 ? expected[t] : 0u) << t;
    }
    // An entry the routine does not know is followed as a jump.
    ScopedFake other(kTestRoutines + 0x50, [] {
        answer_eax(7);
        ret();
    });
    // Index 2 belongs to type 3. The answer 7 can come from the fake alone, since the known
    // entries give 0 or 1.
    store32(kTable + 4 * 2, kTestRoutines + 0x50);
    store32(info, 3);
    EXPECT_EQ(call_guest(gva::EngChunkTypeFlag, {info}), 7u);

    // The chunk info carries the header and the flag.
    store32(kTable, one[0]);
    const GuestVa r = open_read(words({1, 16, 0x0800FFFF}));
    EXPECT_EQ(call_guest(gva::EngStreamReadChunkInfo, {r, info}), r);
    const uint32_t got[5] = {load32(info), load32(info + 4), load32(info + 8), load32(info + 12), load32(info + 16)};
    EXPECT_EQ(std::vector<uint32_t>(got, got + 5), (std::vector<uint32_t>{1, 16, 0x32000, 0xFFFF, 1}));
    // The stream held just the 12 header bytes, so a second call finds no header.
    EXPECT_EQ(call_guest(gva::EngStreamReadChunkInfo, {r, info}), 0u);
}

// A nested asset as a writer makes it: an outer chunk of type 22 whose length is computed first,
// holding a struct chunk of two words, a name, and a chunk of 70 words.
void ChunkTest::write_nested(GuestVa s) {
    constexpr uint32_t kWords = 70 * 4;
    test_guest_clear(kScratch + 0x1000, 0x200);
    for (uint32_t i = 0; i < 70; ++i) store32(kScratch + 0x1000 + 4 * i, 0x01010101u * i);
    put_string(kScratch + 0x1200, "pitch");
    // The size leaves out the string's chunk header, hence the separate 12 below. "pitch" with its
    // zero is 6 bytes, but 8 are counted: the total that read_nested expects is 20 + 20 + 292 =
    // 332.
    const uint32_t name = call_guest(gva::EngStreamStringSize, {kScratch + 0x1200});
    const uint32_t total = (12 + 8) + (12 + name) + (12 + kWords);
    // The outer header goes out first with its final length, as the stream is written front to
    // back. A failing ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(call_guest(gva::EngStreamWriteChunkHeader, {s, 22, total, kChunkVersion, kChunkBuild}), s);
    ASSERT_EQ(call_guest(gva::EngStreamWriteChunkHeader, {s, 1, 8, kChunkVersion, kChunkBuild}), s);
    store32(kScratch + 0x1300, 640);
    store32(kScratch + 0x1304, 480);
    ASSERT_EQ(call_guest(gva::EngStreamWriteWords, {s, kScratch + 0x1300, 8}), s);
    // This call writes its own chunk header and returns the string on success, where the other
    // writers here return the stream.
    ASSERT_EQ(call_guest(gva::EngStreamWriteString, {kScratch + 0x1200, s}), kScratch + 0x1200);
    ASSERT_EQ(call_guest(gva::EngStreamWriteChunkHeader, {s, 9, kWords, kChunkVersion, kChunkBuild}), s);
    ASSERT_EQ(call_guest(gva::EngStreamWriteWords, {s, kScratch + 0x1000, kWords}), s);
}

void ChunkTest::read_nested(GuestVa s) {
    const GuestVa in = kScratch + 0x2000;
    test_guest_clear(in, 0x400);
    // Finding type 22 stops at the start of its payload, so the next search enters the nested
    // chunks instead of skipping them with the outer one. The reads must follow the order of
    // write_nested.
    ASSERT_EQ(call_guest(gva::EngStreamFindChunk, {s, 22, kOuts + 4, kOuts + 8}), 1u);
    EXPECT_EQ(load32(kOuts + 4), 20u + 20 + 292);
    EXPECT_EQ(load32(kOuts + 8), kChunkVersion);
    ASSERT_EQ(call_guest(gva::EngStreamFindChunk, {s, 1, kOuts + 4, 0}), 1u);
    ASSERT_EQ(call_guest(gva::EngStreamReadWords, {s, in, 8}), s);
    EXPECT_EQ(load32(in), 640u);
    EXPECT_EQ(load32(in + 4), 480u);
    const GuestVa name = call_guest(gva::EngStreamReadString, {in + 0x10, s});
    EXPECT_EQ(name, in + 0x10);
    EXPECT_EQ(get_string(in + 0x10), "pitch");
    ASSERT_EQ(call_guest(gva::EngStreamFindChunk, {s, 9, kOuts + 4, 0}), 1u);
    ASSERT_EQ(call_guest(gva::EngStreamReadWords, {s, in + 0x100, load32(kOuts + 4)}), s);
    for (uint32_t i = 0; i < 70; ++i) EXPECT_EQ(load32(in + 0x100 + 4 * i), 0x01010101u * i) << i;
}

TEST_F(ChunkTest, NestedChunksRoundTripThroughMemoryAndFiles) {
    // A foreign chunk ahead of the asset, skipped by its length.
    const Bytes foreign = chunk(3, 0x0800FFFF, Bytes(37, 0xEE));

    const GuestVa w = open_write();
    put_bytes(kScratch + 0x3000, foreign);
    ASSERT_EQ(call_guest(gva::EngStreamWrite, {w, kScratch + 0x3000, static_cast<uint32_t>(foreign.size())}), w);
    write_nested(w);
    const Bytes image = close_written(w);
    // The foreign chunk has 12 + 37 = 49 bytes and the asset 344, so the image has 393.
    EXPECT_EQ(image.size(), foreign.size() + 12 + 332);
    read_nested(open_read(image));

    const GuestVa f = open_file("asset.bin", kModeWrite);
    // The foreign bytes are still in place: the scratch blocks of write_nested and read_nested lie
    // below 0x3000.
    ASSERT_EQ(call_guest(gva::EngStreamWrite, {f, kScratch + 0x3000, static_cast<uint32_t>(foreign.size())}), f);
    write_nested(f);
    ASSERT_EQ(call_guest(gva::EngStreamClose, {f, 0}), 1u);
    EXPECT_EQ(file_bytes("asset.bin"), image);
    const GuestVa g = open_file("asset.bin", kModeRead);
    read_nested(g);
    EXPECT_EQ(call_guest(gva::EngStreamClose, {g, 0}), 1u);
    EXPECT_EQ(pending_error(), kNoError);
}
}  // namespace
