/*
 * Runs the guest routines that size, write and read a light in the chunked stream format, and
 * checks both the bytes and the fields that come back. The fixture registers a light extension
 * whose constructor and destructor are fakes, so two counters tell how many lights are alive after
 * a call. One test writes a light and feeds the bytes to the reader, while others build a body by
 * hand with light_body and check where the stream stands afterwards. The last tests break off
 * reads and writes part way and expect 0 as the answer.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/world_fixture.h"
#include "title/engine/core/stream/stream_names.h"

using namespace eng_world;
using stream_test::append;
using stream_test::Bytes;
using stream_test::words;

namespace {
constexpr GuestVa kCtor = stream_test::kTestRoutines + 0x400, kDtor = kCtor + 0x10;
// Each use of the scratch area has its own range: the record at +0x100, the size word at +0x200
// and the word buffer of next_word at +0x300. Growing the record past 0x100 bytes would run into
// the size word.
constexpr GuestVa kRecord = engine_test::kScratch + 0x100, kSize = engine_test::kScratch + 0x200;
Bytes header(uint32_t type, uint32_t length) { return world_test::chunk_header(type, length); }
uint32_t bits(float f) { return world_test::float_bits(f); }
// A light chunk's body: the struct chunk of `record`, an empty extension chunk, then a marker
// word that a reader must leave unread.
Bytes light_body(const Bytes& record) {
    // The length comes from the record itself, so a short or long record still makes a well-formed
    // chunk. The light chunk's own header is left out because the readers start just behind it.
    Bytes b = header(eng_stream::kChunkStruct, static_cast<uint32_t>(record.size()));
    append(b, record);
    append(b, header(eng_stream::kChunkExtension, 0));
    append(b, words({0x5A5A5A5A}));
    return b;
}
}  // namespace

class LightStreamTest : public WorldTest {
protected:
    void register_extensions() override { call_guest(gva::EngLightRegisterExtension, {4, 0x55, kCtor, kDtor, 0}); }
    // A leaked light makes this positive, and a destructor call without a matching constructor
    // call makes it negative.
    int alive() const { return constructed - destructed; }
    // The next word of the stream.
    static uint32_t next_word(GuestVa s) {
        const GuestVa w = engine_test::kScratch + 0x300;
        // Cleared first, so a read that delivers nothing gives 0 and not the word of an earlier
        // call.
        store32(w, 0);
        call_guest(gva::EngStreamReadExact, {s, w, 4});
        return load32(w);
    }

    // Declared before the fakes, whose lambdas change them: members are destroyed in reverse
    // order, so the counters outlive the fakes.
    int constructed = 0, destructed = 0;
    ScopedFake ctor_{kCtor, [this] { ++constructed, answer_eax(stack_arg32(0)), ret(); }};
    ScopedFake dtor_{kDtor, [this] { ++destructed, answer_eax(stack_arg32(0)), ret(); }};
};

TEST_F(LightStreamTest, SpotLightRoundTrip) {
    const GuestVa l = call_guest(gva::EngLightCreate, {0x81});
    storef32(l + kLightRadius, 12.5f);
    storef32(l + kLightRed, 0.2f), storef32(l + kLightGreen, 0.2f), storef32(l + kLightBlue, 0.2f);
    // Alpha and the node have no place in the stored record. They get unusual values here so that
    // the light read back can show the defaults, 1.0 and 0, in their stead.
    storef32(l + kLightAlpha, 0.5f);
    storef32(l + kLightCone, -0.25f);
    store32(l + kLightNode, 0x4000);
    // 48 is a 12-byte header and 24 bytes of record, then a 12-byte header for an empty extension
    // chunk. The light chunk's own header is not counted.
    EXPECT_EQ(call_guest(gva::EngLightStreamGetSize, {l}), 48u);

    ext_bytes = 4;
    const GuestVa out = open_write();
    EXPECT_EQ(call_guest(gva::EngLightStreamWrite, {l, out}), l);
    const Bytes written = close_written(out);
    // The struct chunk takes 12 + 24 = 36 bytes and the extension chunk 12 + 4 = 16, now that
    // ext_bytes is 4.
    Bytes expected = header(kChunkLight, 36 + 16);
    append(expected, header(eng_stream::kChunkStruct, 24));
    // The last word packs the type 0x81 into bits 16 to 23 and the flags 3 into the low byte.
    append(expected, words({bits(12.5f), bits(0.2f), bits(0.2f), bits(0.2f), bits(-0.25f), 0x00810003}));
    append(expected, header(eng_stream::kChunkExtension, 4));
    append(expected, Bytes(4, 0xE7));
    EXPECT_EQ(written, expected);

    const GuestVa back = call_guest(gva::EngLightStreamRead, {inside(written, kChunkLight)});
    ASSERT_NE(back, 0u);
    EXPECT_EQ(load8(back + kLightType), 0x81u);
    EXPECT_EQ(load8(back + kLightFlags), 3u);
    EXPECT_EQ(loadf32(back + kLightRadius), 12.5f);
    for (uint32_t f : {kLightRed, kLightGreen, kLightBlue}) EXPECT_EQ(loadf32(back + f), 0.2f);
    EXPECT_EQ(loadf32(back + kLightAlpha), 1.0f);
    // The record holds no grey flag; the reader derives it from the three equal colour values.
    EXPECT_EQ(load8(back + kLightGrey), 1u);
    EXPECT_EQ(loadf32(back + kLightCone), -0.25f);
    EXPECT_EQ(load32(back + kLightNode), 0u);
}

// In the last word, 0xFF02FF01, the type is the 02 and the flags are the 01; both 0xFF bytes must
// have no effect. Blue differs from red and green, which makes the light not grey.
TEST_F(LightStreamTest, StoredTypeAndFlagsComeFromTheirBitFields) {
    // Bits outside the type and flag fields are ignored; the colour decides the grey flag.
    const Bytes body =
        light_body(words({0, bits(0.5f), bits(0.5f), bits(0.4f), bits(1.0f), 0xFF02FF01}));
    const GuestVa s = reading(body);
    const GuestVa l = call_guest(gva::EngLightStreamRead, {s});
    ASSERT_NE(l, 0u);
    EXPECT_EQ(load8(l + kLightType), 2u);
    EXPECT_EQ(load8(l + kLightFlags), 1u);
    EXPECT_EQ(load8(l + kLightGrey), 0u);
    EXPECT_EQ(next_word(s), 0x5A5A5A5Au);
}

TEST_F(LightStreamTest, StructReaderTakesAtMostTheStoredRecord) {
    const struct {
        const char* what;
        Bytes record;
        uint32_t last_word;  // the record's word at +20 afterwards
    } cases[] = {
        {"24 bytes", words({1, 2, 3, 4, 5, 0x00800003}), 0x00800003},
        {"16 bytes: the rest stays 0", words({1, 2, 3, 4}), 0},
        {"32 bytes: the tail skipped", words({1, 2, 3, 4, 5, 0x00010002, 0xDEAD, 0xBEEF}), 0x00010002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing gives the 16-byte case a known 0 at +20. The word at +24 lies just past the
        // 24-byte record and is set afterwards, so a reader that copies all of a 32-byte chunk
        // overwrites it and is caught.
        test_guest_clear(kRecord, 64);
        store32(kRecord + 24, 0x77777777);
        const Bytes body = light_body(c.record);
        const GuestVa s = reading(body);
        EXPECT_EQ(call_guest(gva::EngLightStreamReadStruct, {s, kRecord, kSize}), kRecord);
        // The size answered includes the chunk header and follows the stored length, not the bytes
        // copied: 36, 28 and 44 for the three cases.
        EXPECT_EQ(load32(kSize), c.record.size() + 12);
        EXPECT_EQ(load32(kRecord + 0), 1u);
        EXPECT_EQ(load32(kRecord + 20), c.last_word);
        EXPECT_EQ(load32(kRecord + 24), 0x77777777u);
        EXPECT_EQ(next_word(s), eng_stream::kChunkExtension);  // standing at the chunk's end

        // The first stream has already been advanced, so the full reader gets a fresh one over the
        // same bytes.
        const GuestVa s2 = reading(body);
        const GuestVa l = call_guest(gva::EngLightStreamRead, {s2});
        ASSERT_NE(l, 0u);
        EXPECT_EQ(load8(l + kLightType), (c.last_word >> 16) & 0xFF);
        EXPECT_EQ(next_word(s2), 0x5A5A5A5Au);
        call_guest(gva::EngLightDestroy, {l});
    }
}

TEST_F(LightStreamTest, FailedReadsLeaveNoLightBehind) {
    Bytes cut = light_body(words({1, 2, 3, 4, 5, 6}));
    // Keeps the 12-byte header, which still promises 24 bytes, and 10 bytes of the record.
    cut.resize(12 + 10);
    const struct {
        const char* what;
        Bytes bytes;
        bool ext_fails;
    } cases[] = {
        {"stream ends inside the record", cut, false},
        {"no struct chunk", header(eng_stream::kChunkExtension, 0), false},
        {"extension chunk unreadable", light_body(words({1, 2, 3, 4, 5, 6})), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ext_read_fails = c.ext_fails;
        EXPECT_EQ(call_guest(gva::EngLightStreamRead, {reading(c.bytes)}), 0u);
        // The struct reader stops before the extension chunk, so an unreadable extension does not
        // concern it and it still answers the record.
        EXPECT_EQ(call_guest(gva::EngLightStreamReadStruct, {reading(c.bytes), kRecord, kSize}),
                  c.ext_fails ? kRecord : 0u);
        EXPECT_EQ(alive(), 0);
    }
}

TEST_F(LightStreamTest, EveryRefusedWriteFails) {
    const GuestVa l = call_guest(gva::EngLightCreate, {1});
    ext_bytes = 8;
    // ext_bytes must be set before this call. The total is 12 for the light header, 36 for the
    // struct chunk and 12 + 8 for the extension chunk, 68 in all, so the loop refuses at 0, 4 and
    // so on up to 64.
    const uint32_t total = 12 + call_guest(gva::EngLightStreamGetSize, {l});
    for (uint32_t accept = 0; accept < total; accept += 4)
        EXPECT_EQ(write_refused(gva::EngLightStreamWrite, l, accept), 0u) << accept;
    EXPECT_EQ(write_refused(gva::EngLightStreamWrite, l, total), l);
}
