/*
 * Checks that the header readers for worlds, planes and leaf sectors fill a fixed-size record from
 * a struct chunk of equal, greater or smaller length and leave the stream right behind that chunk.
 * Each case writes numbered words and a closing empty chunk, then compares the record, the
 * reported size and the next chunk found. A missing or truncated struct chunk must answer 0.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/world_fixture.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/world_stream_names.h"

using namespace eng_world_stream;
using stream_test::Bytes;
using stream_test::words;

TEST_F(WorldTest, HeaderReadersTakeTheRecordAndLeaveTheStreamAfterTheChunk) {
    struct Case {
        const char* what;
        GuestVa routine;
        uint32_t record, stored;
    };
    const Case cases[] = {
        {"world, exact", gva::EngWorldStreamReadHeader, kWorldRecordSize, kWorldRecordSize},
        {"plane, longer chunk", gva::EngPlaneSectorStreamReadHeader, kPlaneRecordSize, 36},
        {"plane, shorter chunk", gva::EngPlaneSectorStreamReadHeader, kPlaneRecordSize, 16},
        {"leaf with its arrays", gva::EngWorldSectorStreamReadHeader, kSectorRecordSize, 44 + 96 + 384},
    };
    const GuestVa rec = engine_test::kScratch + 0xD000, size = rec + 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = world_test::chunk_header(1, c.stored);
        for (uint32_t i = 0; i < c.stored / 4; ++i) stream_test::append(b, words({0x100 + i}));
        stream_test::append(b, world_test::chunk_header(8, 0));
        test_guest_clear(rec, 0x100);
        store32(rec + c.record, 0xEEEEEEEE);  // just past the record: never written
        const GuestVa s = reading(b);
        EXPECT_EQ(call_guest(c.routine, {s, rec, size}), rec);
        // The reported size includes the 12-byte chunk header: 16 stored bytes give 28.
        EXPECT_EQ(load32(size), c.stored + 12);
        // In the 16-byte plane case words 0 to 3 are 0x100 to 0x103, and the words past the stored
        // data must read 0.
        for (uint32_t i = 0; i < c.record / 4; ++i) EXPECT_EQ(load32(rec + 4 * i), 4 * i < c.stored ? 0x100 + i : 0u) << i;
        EXPECT_EQ(load32(rec + c.record), 0xEEEEEEEEu);
        EXPECT_EQ(call_guest(gva::EngStreamFindChunk, {s, 8, 0, 0}), 1u);
    }
    // No struct chunk, or one cut short: 0.
    EXPECT_EQ(call_guest(gva::EngWorldStreamReadHeader, {reading(world_test::chunk_header(8, 0)), rec, size}), 0u);
    // The header promises 52 bytes, but only 12 follow.
    Bytes cut = world_test::chunk_header(1, 52);
    stream_test::append(cut, words({1, 2, 3}));
    EXPECT_EQ(call_guest(gva::EngWorldStreamReadHeader, {reading(cut), rec, size}), 0u);
}
