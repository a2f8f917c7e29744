/*
 * Tests how a geometry object's list of data arrays becomes a chunk payload and is rebuilt from
 * one. Three guest callbacks work together, for size, writing and reading; the helpers run them
 * over memory streams and check that the size equals the bytes written. The payload is a slot
 * count, then per slot a name length, the name, format, element count and elements. Later tests
 * damage payloads, refuse allocations or free a slot, and check that a failed read leaves no slots
 * and no extra blocks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/data_array_fixture.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"

using namespace eng_data_array;
using namespace data_array_test;
using stream_test::Bytes;
using stream_test::words;

namespace {
// Takes the length from the string, so std::string("ab", 3) keeps the literal's closing zero,
// which the payload stores and counts.
Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) stream_test::append(out, p);
    return out;
}
}  // namespace

class DataArrayChunkTest : public DataArrayTest {
protected:
    void SetUp() override {
        DataArrayTest::SetUp();
        // The stream module's free list takes its first block now, not inside a counted read.
        call_guest(gva::EngStreamClose, {open_read(words({0})), 0});
    }
    // The payload the write callback gives for the object's geometry list; the size callback's
    // value must match it.
    static Bytes written(GuestVa object = kObject) {
        const GuestVa s = open_write();
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value; a failed
        // write therefore still reaches the close.
        EXPECT_EQ(call_guest(gva::EngGeometryDataArraysStreamWrite, {s, 0, object, 0, 8}), s);
        const Bytes out = close_written(s);
        EXPECT_EQ(call_guest(gva::EngGeometryDataArraysStreamSize, {object, 0, 8}), out.size());
        return out;
    }
    // The read callback over a chunk of the bytes (length: the chunk length it is told).
    static uint32_t read(const Bytes& bytes, GuestVa object, int64_t length = -1) {
        const GuestVa s = open_read(bytes);
        const uint32_t n = length < 0 ? static_cast<uint32_t>(bytes.size()) : static_cast<uint32_t>(length);
        const uint32_t result = call_guest(gva::EngGeometryDataArraysStreamRead, {s, n, object, 0, 8});
        EXPECT_EQ(result == 0 ? 0u : s, result);
        call_guest(gva::EngStreamClose, {s, 0});
        return result;
    }
};

// Nothing is padded: the int slot makes 8 + 3 + 16 = 27 bytes. A string element is its length,
// zero included, and its text; an unset one is a length of 0 alone.
TEST_F(DataArrayChunkTest, PayloadsByteForByte) {
    EXPECT_EQ(written(), words({0}));

    const GuestVa ints = get(add("ab", kFormatInt, 2));
    set(ints, 0, 5);
    set(ints, 1, 0xFFFFFFFF);
    EXPECT_EQ(written(), cat({words({1, 3}), text_bytes(std::string("ab", 3)), words({1, 2, 5, 0xFFFFFFFF})}));
    EXPECT_EQ(written().size(), 27u);

    call_guest_v(gva::EngGeometryDataArraysDestruct, {kObject, 0, 8});
    const GuestVa strings = get(add("", kFormatString, 2));
    set_string(strings, 0, "x");
    EXPECT_EQ(written(), cat({words({1, 0, 3, 2, 2}), Bytes{0x78, 0}, words({0})}));
    EXPECT_EQ(written().size(), 4u + 22u);
}

TEST_F(DataArrayChunkTest, FloatsPassThroughTheWordConversion) {
    const GuestVa floats = get(add("f", kFormatFloat, 2));
    set(floats, 0, 0x3F800000);
    set(floats, 1, 0xC0000000);
    // The fakes check and count calls, then run the routine they replaced. The lambdas capture
    // these pointers by reference, and both must be filled from previous() before the first call,
    // or a null pointer would be called.
    GuestFn write_words = nullptr, read_words = nullptr;
    unsigned out = 0, in = 0;
    ScopedFake w(gva::EngStreamWriteWords, [&] {
        ++out;
        EXPECT_EQ(stack_arg32(2), 4u);
        write_words();
    });
    ScopedFake r(gva::EngStreamReadWords, [&] {
        ++in;
        EXPECT_EQ(stack_arg32(2), 4u);
        read_words();
    });
    write_words = w.previous();
    read_words = r.previous();

    const Bytes payload = written();
    EXPECT_EQ(payload, cat({words({1, 2}), Bytes{'f', 0}, words({2, 2, 0x3F800000, 0xC0000000})}));
    // One call per element; the slot count and the slot's header words do not pass through these
    // routines.
    EXPECT_EQ(out, 2u);
    test_guest_clear(kOtherObject, 0x100);
    ASSERT_NE(read(payload, kOtherObject), 0u);
    EXPECT_EQ(in, 2u);
    EXPECT_EQ(call_guest_f(gva::EngDataArrayGetFloat, {get(0, kOtherObject), 1}), -2.0);
}

TEST_F(DataArrayChunkTest, WriteThenReadReproducesTheList) {
    const uint32_t live = live_blocks();
    const GuestVa strings = get(add("names", kFormatString, 3));
    set_string(strings, 0, "keeper");
    // An empty string is not a null one: its zero gives it length 1, while element 1, which is not
    // set, is written with length 0.
    set_string(strings, 2, "");
    set(get(add("", kFormatInt, 1)), 0, 0x80000000);
    add("empty", kFormatFloat, 0);
    const Bytes payload = written();

    test_guest_clear(kOtherObject, 0x100);
    ASSERT_NE(read(payload, kOtherObject), 0u);
    EXPECT_EQ(slot_count(kOtherObject), 3u);
    const GuestVa s = get(0, kOtherObject);
    EXPECT_EQ(name_of(s), "names");
    EXPECT_EQ(string_at(s, 0), "keeper");
    EXPECT_EQ(string_at(s, 1), "<null>");
    EXPECT_EQ(string_at(s, 2), "");
    EXPECT_EQ(name_of(get(1, kOtherObject)), "<none>");
    EXPECT_EQ(element(get(1, kOtherObject), 0), 0x80000000u);
    EXPECT_EQ(load32(get(2, kOtherObject) + kCount), 0u);
    EXPECT_NE(load32(get(2, kOtherObject) + kElements), 0u);
    EXPECT_EQ(written(kOtherObject), payload);

    call_guest_v(gva::EngGeometryDataArraysDestruct, {kObject, 0, 8});
    call_guest_v(gva::EngGeometryDataArraysDestruct, {kOtherObject, 0, 8});
    EXPECT_EQ(live_blocks(), live);
}

// The three string lengths are 0, -1 and 2. A negative string length reads as null, while the
// negative name length in the next test makes the read fail.
TEST_F(DataArrayChunkTest, ZeroLengthsReadAsNoNameAndNullElements) {
    // Lengths 0 and below: no name, null elements.
    const Bytes payload = cat({words({1, 0, 3, 3, 0, 0xFFFFFFFF, 2}), Bytes{'z', 0}});
    ASSERT_NE(read(payload, kObject), 0u);
    const GuestVa a = get(0);
    EXPECT_EQ(name_of(a), "<none>");
    EXPECT_EQ(string_at(a, 0), "<null>");
    EXPECT_EQ(string_at(a, 1), "<null>");
    EXPECT_EQ(string_at(a, 2), "z");
    // An empty list reads back as no slots.
    test_guest_clear(kOtherObject, 0x100);
    ASSERT_NE(read(words({0}), kOtherObject), 0u);
    EXPECT_EQ(slot_count(kOtherObject), 0u);
}

TEST_F(DataArrayChunkTest, MalformedChunksFailAndLeaveNothing) {
    // A whole first slot in front of the fault, so a failure part-way has something to release.
    const Bytes first = cat({words({2, 3}), text_bytes(std::string("ok", 3)), words({3, 1, 3}), Bytes{'h', 'i', 0}});
    const Bytes before = cat({words({4}), text_bytes(std::string("abc", 4))});  // after `first`: name of slot 2
    // The stream's own error of a read past its end stays pending before the module's.
    constexpr uint32_t kShort = eng_stream::kErrReadFailed, kNone = engine_test::kNoError.code;
    struct Case {
        const char* what;
        Bytes bytes;
        // The chunk length to claim, or -1 for the real size. In the short name read 32 bytes
        // exist and 60 are claimed, so a name length of 6 fits the chunk but the stream ends after
        // 2.
        int64_t length;
        uint32_t error;  // the code left pending
    } cases[] = {
        {"negative slot count", words({0xFFFFFFFF}), -1, kShort},
        {"slot count beyond the chunk", words({1000}), -1, kShort},
        {"element count beyond the chunk", cat({first, words({0, 1, 3, 1})}), -1, kShort},
        {"negative element count", cat({first, words({0, 3, 0xFFFFFFFF})}), -1, kShort},
        {"negative name length", cat({first, words({0xFFFFFFFE, 1, 0})}), -1, kShort},
        {"name length beyond the chunk", cat({first, words({100}), Bytes(8, 'n')}), -1, kShort},
        {"string length beyond the chunk", cat({first, before, words({3, 1, 50}), Bytes{'x', 0}}), -1, kShort},
        {"name without its zero", cat({first, words({2}), Bytes{'a', 'b'}, words({1, 0})}), -1, kShort},
        {"string without its zero", cat({first, words({0, 3, 1, 2}), Bytes{'x', 'y'}}), -1, kShort},
        {"short name read", cat({first, words({6}), Bytes{'a', 'b'}}), 60, eng_stream::kErrEndOfData},
        {"bytes left over", cat({first, words({0, 1, 0}), Bytes{0}}), -1, kShort},
        {"format without a record", cat({first, words({0, 0, 0})}), -1, kNone},
        {"chunk ends inside a word", cat({first, words({0, 1}), Bytes{1, 0}}), -1, kShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the error left by the previous case, which could otherwise be taken for this
        // one's.
        take_error();
        test_guest_clear(kObject, 0x100);
        const uint32_t live = live_blocks();
        EXPECT_EQ(read(c.bytes, kObject, c.length), 0u);
        EXPECT_EQ(slot_count(), 0u);
        EXPECT_EQ(slots(), 0u);
        EXPECT_EQ(live_blocks(), live);
        EXPECT_EQ(pending_error().code, c.error);
    }
}

// Each round refuses one of the four blocks that a good read takes; the null second string needs
// none. The numbering relies on SetUp, as a block taken for the stream itself would shift it.
TEST_F(DataArrayChunkTest, ARefusedBlockFailsTheRead) {
    const Bytes payload = cat({words({1, 2}), Bytes{'a', 0}, words({3, 2, 2}), Bytes{'b', 0}, words({0})});
    // slot array, name, element block, string "b"
    for (unsigned nth = 1; nth <= 4; ++nth) {
        SCOPED_TRACE(nth);
        test_guest_clear(kObject, 0x100);
        const uint32_t live = live_blocks();
        fail_allocation(nth);
        EXPECT_EQ(read(payload, kObject), 0u);
        EXPECT_EQ(slot_count(), 0u);
        EXPECT_EQ(live_blocks(), live);
    }
}

TEST_F(DataArrayChunkTest, AFreedSlotCannotBeWritten) {
    add("a", kFormatInt, 1);
    add("b", kFormatInt, 1);
    call_guest_v(gva::EngGeometryRemoveDataArray, {kObject, 0});
    const GuestVa s = open_write();
    // The removed slot stays in the list as a freed entry, and meeting it makes the write return
    // 0. `written` is no use here because it expects success.
    EXPECT_EQ(call_guest(gva::EngGeometryDataArraysStreamWrite, {s, 0, kObject, 0, 8}), 0u);
    close_written(s);
    // The size still counts the freed slot's name length, format and count.
    EXPECT_EQ(call_guest(gva::EngGeometryDataArraysStreamSize, {kObject, 0, 8}), 4u + 12u + 4u + 2u + 8u + 4u);
}
