// The pipeline-reference extension of worlds and sectors over real memory streams: what is
// written, which statics a read fills, and chunks of other lengths.
#include <gtest/gtest.h>

#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/world_pipeline_names.h"

using namespace stream_test;
using namespace eng_world_pipes;

namespace {
constexpr GuestVa kObject = engine_test::kScratch, kPipeline = engine_test::kScratch + 0x400;
// Fill value for the statics; no test stores it as an owner or a number, so finding it means that
// the read did not write there.
constexpr uint32_t kUntouched = 0xDDDDDDDD;

// Lets one test body serve worlds and sectors: word is the offset of the pipeline pointer in the
// object, then come the three stream callbacks and the two statics that the read fills.
struct Kind {
    const char* name;
    uint32_t word;
    GuestVa size, write, read, owner, number;
};
const Kind kKinds[] = {
    {"world", kWorldPipeline, gva::EngWorldPipelineStreamSize, gva::EngWorldPipelineStreamWrite,
     gva::EngWorldPipelineStreamRead, kWorldOwnerRead, kWorldNumberRead},
    {"sector", kSectorPipeline, gva::EngSectorPipelineStreamSize, gva::EngSectorPipelineStreamWrite,
     gva::EngSectorPipelineStreamRead, kSectorOwnerRead, kSectorNumberRead},
};
}  // namespace

class PipelineRefsTest : public StreamTest {
protected:
    static void clear_statics() {
        for (GuestVa s : {kWorldOwnerRead, kWorldNumberRead, kSectorOwnerRead, kSectorNumberRead}) store32(s, kUntouched);
    }
    // Reads a chunk of the stated length, which may differ from the bytes in data. The callback
    // answers the stream on success and 0 on failure; the stream is passed out for tests that go
    // on reading from it.
    static uint32_t read(const Kind& k, const Bytes& data, uint32_t length, GuestVa* stream_out = nullptr) {
        const GuestVa stream = open_read(data);
        if (stream_out) *stream_out = stream;
        const uint32_t r = call_guest(k.read, {stream, length, kObject, 0, 0});
        EXPECT_TRUE(r == 0 || r == stream);
        return r;
    }
};

TEST_F(PipelineRefsTest, SizeOnlyForAPipelineWithAnOwner) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        // Both words are cleared, because the object is shared and the other kind's pointer may
        // remain from the round before.
        store32(kObject + kWorldPipeline, 0), store32(kObject + kSectorPipeline, 0);
        EXPECT_EQ(call_guest(k.size, {kObject, 0, 0}), 0u);
        store32(kObject + k.word, kPipeline);
        // A pipeline whose owner is 0 cannot be named in a file, so the size is 0 as if there were
        // none.
        store32(kPipeline + kPipelineOwner, 0);
        EXPECT_EQ(call_guest(k.size, {kObject, 0, 0}), 0u);
        store32(kPipeline + kPipelineOwner, kOwnerWorldLibrary);
        // Two 32-bit words, owner and number.
        EXPECT_EQ(call_guest(k.size, {kObject, 0, 0}), 8u);
    }
}

TEST_F(PipelineRefsTest, WritesOwnerAndNumber) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        store32(kObject + k.word, kPipeline);
        store32(kPipeline + kPipelineOwner, kOwnerWorldLibrary);
        store32(kPipeline + kPipelineOwnerNumber, 0);
        const GuestVa stream = open_write();
        EXPECT_EQ(call_guest(k.write, {stream, 8, kObject, 0, 0}), stream);
        // Little-endian words: owner 2, then number 0. A number of 0 is valid and is written like
        // any other.
        EXPECT_EQ(close_written(stream), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
    }
}

TEST_F(PipelineRefsTest, ReadFillsOnlyItsKindsStatics) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        clear_statics();
        ASSERT_NE(read(k, words({0x120, 7}), 8), 0u);
        EXPECT_EQ(load32(k.owner), 0x120u);
        EXPECT_EQ(load32(k.number), 7u);
        // Compares addresses to pick the other table entry, whose statics must still hold the fill
        // value.
        const Kind& other = &k == &kKinds[0] ? kKinds[1] : kKinds[0];
        EXPECT_EQ(load32(other.owner), kUntouched);
        EXPECT_EQ(load32(other.number), kUntouched);
    }
}

TEST_F(PipelineRefsTest, ChunksOfOtherLengths) {
    const Kind& k = kKinds[0];
    // A 4-byte chunk: the owner only.
    clear_statics();
    // The data does hold a second word, so a read past the stated length would show up as 7 in the
    // number.
    ASSERT_NE(read(k, words({0x120, 7}), 4), 0u);
    EXPECT_EQ(load32(k.owner), 0x120u);
    EXPECT_EQ(load32(k.number), kUntouched);
    // A longer chunk: both words, and the rest skipped so the next read starts after it.
    clear_statics();
    GuestVa stream = 0;
    // Of the 16 bytes the chunk covers 12: 0x120 and 7 are stored, 0xAAAA is skipped, and 0x55 is
    // what the next read must find.
    ASSERT_NE(read(k, words({0x120, 7, 0xAAAA, 0x55}), 12, &stream), 0u);
    EXPECT_EQ(load32(k.number), 7u);
    EXPECT_EQ(call_guest(gva::EngStreamReadExact, {stream, engine_test::kScratch + 0x800, 4}), stream);
    EXPECT_EQ(load32(engine_test::kScratch + 0x800), 0x55u);
    // Too short for the owner id: refused, nothing filled.
    clear_statics();
    // Four bytes are there, but the stated length of 3 decides.
    EXPECT_EQ(read(k, words({0x120}), 3), 0u);
    EXPECT_EQ(load32(k.owner), kUntouched);
    // Data that ends early: the read fails.
    clear_statics();
    EXPECT_EQ(read(k, Bytes{2, 0, 0, 0, 1}, 8), 0u);
    // The owner word was complete and is stored before the number, with one byte of four, fails; a
    // failed read can thus leave the owner changed.
    EXPECT_EQ(load32(k.owner), 2u);
}
