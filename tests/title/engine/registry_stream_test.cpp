/*
 * Drives the guest routines that measure, write, read and skip an object's extension data, stored
 * as one outer chunk of type 3 with an inner chunk for each extension that has data. The fixture
 * registers three extensions on one registry and points their callbacks at fakes. The fakes check
 * their arguments, append to a shared log and answer from the ext table. A test fills ext, runs a
 * routine over an in-memory stream and compares bytes, results and the order of calls. The log
 * keeps growing until a test clears it, so calls made while preparing a chunk have to be cleared
 * before the next comparison.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/core/guest_call.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/stream/stream_names.h"

using namespace eng_stream;
using namespace engine_test;
using stream_test::Bytes;
using stream_test::kTestRoutines;
using stream_test::words;

GUEST_EXTERN(EngRegistryAddExtension, 0x1BA134)
GUEST_EXTERN(EngRegistryAddExtStream, 0x1BAC70)
GUEST_EXTERN(EngRegistrySetExtCallbackA, 0x1BACCA)
GUEST_EXTERN(EngRegistryStreamSize, 0x1BAF3F)
GUEST_EXTERN(EngRegistryStreamWrite, 0x1BAFA6)
GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)
GUEST_EXTERN(EngRegistryStreamSkip, 0x1BB090)
GUEST_EXTERN(EngRegistryCallExtCallbackB, 0x1BAED4)

namespace {
constexpr GuestVa kRegistry = 0x3339E8;
constexpr GuestVa kObject = kScratch + 0x100;
constexpr GuestVa kPayloads = kScratch + 0x800;
// Third word of the chunk headers built here, the same for outer and inner chunks.
constexpr uint32_t kPacked = pack_version(kChunkVersion, kChunkBuild);
constexpr uint32_t kIds[3] = {0x501, 0x502, 0x503};
// The registry's base size is 16 and the extensions take 4 bytes each, giving 16, 16 + 4 and 20 +
// 4.
constexpr uint32_t kOffsets[3] = {16, 20, 24};

// The callbacks of extension i sit at kTestRoutines + 0x40 i: read, write, size, A, B.
constexpr GuestVa callback(unsigned i, unsigned slot) { return kTestRoutines + 0x40 * i + 4 * slot; }
// The enumerators are multipliers for callback(), so their order fixes the addresses: callback(2,
// kA) is kTestRoutines + 0x80 + 12. Five slots take 20 of the 0x40 bytes per extension, so
// neighbours do not overlap.
enum Slot { kRead, kWrite, kSizeCb, kA, kB };

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The length counts only the bytes behind the 12-byte header; an outer length therefore includes
// the headers of its inner chunks.
Bytes header(uint32_t type, uint32_t length) { return words({type, length, kPacked}); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) stream_test::append(out, p);
    return out;
}

// The defaults describe an extension without data whose callbacks succeed. The fakes read these
// fields when they are called, so a test can change an answer between two operations.
struct Extension {
    int32_t size = 0;        // what the size callback answers
    Bytes payload;           // what the write callback writes
    uint32_t read_result = 1, write_result = 1, a_result = 1, b_result = 1;
};
}  // namespace

class RegistryStreamTest : public StreamTest {
protected:
    Extension ext[3];
    std::vector<std::string> log;
    // Adding to the end of a deque leaves the existing elements in place, where a vector would
    // relocate them as it grows.
    std::deque<ScopedFake> fakes;  // never moved

    void SetUp() override {
        StreamTest::SetUp();
        // The stream module's free list takes its first block now.
        call_guest(gva::EngStreamClose, {open_read(words({0})), 0});
        // Has to precede the additions below: without an entry list an extension is refused.
        create_entry_list();
        make_registry(kRegistry, 16);
        // The setters answer the extension's offset just as the addition does, so the checks also
        // show that the id was found.
        for (unsigned i = 0; i < 3; ++i) {
            ASSERT_EQ(call_guest(gva::EngRegistryAddExtension, {kRegistry, 4, kIds[i], 0, 0, 0}), kOffsets[i]);
            ASSERT_EQ(call_guest(gva::EngRegistryAddExtStream,
                                 {kRegistry, kIds[i], callback(i, kRead), callback(i, kWrite), callback(i, kSizeCb)}),
                      kOffsets[i]);
            ASSERT_EQ(call_guest(gva::EngRegistrySetExtCallbackA, {kRegistry, kIds[i], callback(i, kA)}), kOffsets[i]);
            ASSERT_EQ(call_guest(gva::EngRegistrySetExtCallbackB, {kRegistry, kIds[i], callback(i, kB)}), kOffsets[i]);
            install(i);
        }
    }

    // Checks the (object, offset, size) words at stack argument `first` and logs "what<i>".
    void note(const char* what, unsigned i, unsigned first) {
        // `first` is 0 for the size, A and B callbacks. It is 2 for read and write, whose first
        // two words are the stream and a byte count.
        EXPECT_EQ(stack_arg32(first), kObject);
        EXPECT_EQ(stack_arg32(first + 1), kOffsets[i]);
        // This is the size registered for the extension's place in the object, not the length of
        // its data in the stream.
        EXPECT_EQ(stack_arg32(first + 2), 4u);
        log.push_back(what + std::to_string(i));
    }
    // The lambdas take i by value because they run long after SetUp's loop has ended. Each one
    // sets eax before ret(), which hands control back to the guest caller.
    void install(unsigned i) {
        fakes.emplace_back(callback(i, kSizeCb), [this, i] {
            note("size", i, 0);
            answer_eax(static_cast<uint32_t>(ext[i].size));
            ret();
        });
        fakes.emplace_back(callback(i, kWrite), [this, i] {
            note("write", i, 2);
            const GuestVa stream = stack_arg32(0);
            // The byte count passed in has to be what the size callback answered for this
            // extension.
            EXPECT_EQ(stack_arg32(1), static_cast<uint32_t>(ext[i].size));
            put_bytes(kPayloads, ext[i].payload);
            guest_call(gva::EngStreamWrite, {stream, kPayloads, static_cast<uint32_t>(ext[i].payload.size())});
            // Success is answered with the stream, failure with 0. The payload is written in both
            // cases, so a failing write is recognised by this answer alone.
            answer_eax(ext[i].write_result ? stream : 0);
            ret();
        });
        fakes.emplace_back(callback(i, kRead), [this, i] {
            note("read", i, 2);
            const uint32_t n = stack_arg32(1);
            uint32_t got = 0;
            // Takes the requested bytes out of the stream through the guest's own read routine;
            // only the `got` bytes that arrived go into the log.
            guest_call(gva::EngStreamRead, {stack_arg32(0), kPayloads, n}, 0, &got);
            const Bytes bytes = guest_bytes(kPayloads, got);
            // Extends the line note() has just pushed, giving for example "read0:abcd".
            log.back() += ":" + std::string(bytes.begin(), bytes.end());
            answer_eax(ext[i].read_result);
            ret();
        });
        fakes.emplace_back(callback(i, kA), [this, i] {
            note("A", i, 0);
            answer_eax(ext[i].a_result);
            ret();
        });
        fakes.emplace_back(callback(i, kB), [this, i] {
            note("B", i, 0);
            // The fourth argument is the caller's extra value, logged to show that it arrives
            // unchanged.
            log.back() += ":" + std::to_string(stack_arg32(3));
            answer_eax(ext[i].b_result);
            ret();
        });
    }

    // Expects the write to succeed; a test of a failing write has to open its own stream.
    Bytes write_object() {
        const GuestVa s = open_write();
        EXPECT_EQ(call_guest(gva::EngRegistryStreamWrite, {kRegistry, s, kObject}), kRegistry);
        return close_written(s);
    }
    // Reads (or skips) the chunk at the start of the bytes; `next` is the word after it.
    uint32_t read_object(const Bytes& bytes, bool skip = false, uint32_t* next = nullptr) {
        const GuestVa s = open_read(bytes);
        const uint32_t r = skip ? call_guest(gva::EngRegistryStreamSkip, {kRegistry, s})
                                : call_guest(gva::EngRegistryStreamRead, {kRegistry, s, kObject});
        // Reads on from where the routine left the stream, so it has to come before the close.
        // Fewer than 4 remaining bytes give 0.
        if (next) *next = call_guest(gva::EngStreamRead, {s, kScratch, 4}) == 4 ? load32(kScratch) : 0;
        call_guest(gva::EngStreamClose, {s, 0});
        return r;
    }
};

TEST_F(RegistryStreamTest, WritesOneInnerChunkPerExtensionWithData) {
    ext[0] = {4, text("abcd")};
    // A negative size counts as no data: no header, no payload and no call of the write callback.
    ext[1] = {-5, text("never")};
    ext[2] = {2, text("xy")};
    // (12 + 4) for extension 0 plus (12 + 2) for extension 2. The outer header is not included.
    EXPECT_EQ(call_guest(gva::EngRegistryStreamSize, {kRegistry, kObject}), 30u);
    log.clear();
    EXPECT_EQ(write_object(), cat({header(3, 30), header(0x501, 4), text("abcd"), header(0x503, 2), text("xy")}));
    // The size callbacks run once for the outer length and once per entry.
    EXPECT_EQ(log, (std::vector<std::string>{"size0", "size1", "size2", "size0", "write0", "size1", "size2",
                                              "write2"}));
}

// The sizes stay at their default of 0, which writes no inner chunks at all. Reading the result
// still runs callback A for each extension, so A does not depend on data being present.
TEST_F(RegistryStreamTest, ObjectWithoutDataWritesAnEmptyChunkThatRunsOnlyCallbacksA) {
    const Bytes chunk = write_object();
    EXPECT_EQ(chunk, header(3, 0));
    log.clear();
    EXPECT_EQ(read_object(chunk), kRegistry);
    EXPECT_EQ(log, (std::vector<std::string>{"A0", "A1", "A2"}));
}

TEST_F(RegistryStreamTest, ReadHandsChunksToTheirOwnersAndSkipsTheRest) {
    // 0x502 has no read callback; 0x999 belongs to nobody.
    ASSERT_EQ(call_guest(gva::EngRegistryAddExtStream, {kRegistry, 0x502, 0, callback(1, kWrite), 0}), 20u);
    // The owners appear in the reverse of their registration order. Reads follow the order in the
    // stream, while callbacks A follow the registry. The body is four headers of 12 bytes and 13
    // bytes of data, 61 in all, so nothing is padded to a word.
    const Bytes body = cat({header(0x503, 2), text("xy"), header(0x999, 3), text("zzz"), header(0x502, 4),
                            text("qqqq"), header(0x501, 4), text("abcd")});
    const Bytes bytes = cat({header(3, static_cast<uint32_t>(body.size())), body, words({0xC0FFEE})});
    uint32_t next = 0;
    EXPECT_EQ(read_object(bytes, false, &next), kRegistry);
    // A1 runs although extension 1 received no data.
    EXPECT_EQ(log, (std::vector<std::string>{"read2:xy", "read0:abcd", "A0", "A1", "A2"}));
    EXPECT_EQ(next, 0xC0FFEEu) << "the read ends right behind the chunk";

    log.clear();
    // Skipping passes over the same bytes without calling anything, not even the callbacks A.
    EXPECT_EQ(read_object(bytes, true, &next), kRegistry);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(next, 0xC0FFEEu) << "the skip ends right behind the chunk";
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(RegistryStreamTest, ChunksOfOtherTypesBeforeTheExtensionChunkArePassedOver) {
    // The leading chunk of type 1 has 4 bytes of data to step over. The length 16 of the wanted
    // chunk is one inner header and "abcd".
    const Bytes bytes = cat({header(1, 4), words({7}), header(3, 16), header(0x501, 4), text("abcd")});
    EXPECT_EQ(read_object(bytes), kRegistry);
    EXPECT_EQ(log.front(), "read0:abcd");
}

TEST_F(RegistryStreamTest, CallbackFailuresFailTheOperation) {
    ext[0] = {4, text("abcd")};
    // Written while the callbacks still succeed, so the failures below come from reading.
    const Bytes chunk = write_object();
    ext[0].read_result = 0;
    log.clear();
    EXPECT_EQ(read_object(chunk), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"read0:abcd"})) << "no callback A after a failed read";

    ext[0].read_result = 1;
    // The failure of A1 ends the run: A2 is not called.
    ext[1].a_result = 0;
    log.clear();
    EXPECT_EQ(read_object(chunk), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"read0:abcd", "A0", "A1"}));

    ext[0].write_result = 0;
    const GuestVa s = open_write();
    EXPECT_EQ(call_guest(gva::EngRegistryStreamWrite, {kRegistry, s, kObject}), 0u);
    close_written(s);
    EXPECT_EQ(pending_error(), kNoError) << "callback failures record no error of their own";
}

TEST_F(RegistryStreamTest, ChunkVersionsOutsideTheAcceptedRangeFail) {
    // 0x30FFF is one below 0x31000, which is accepted at the end of the test.
    for (const uint32_t version : {0x30FFFu, 0x32001u}) {
        take_error();
        // Spelled out with words() because header() puts in the accepted version. With a length of
        // 0 there is no content that could fail instead.
        const Bytes bytes = cat({words({3, 0, pack_version(version, 0)})});
        EXPECT_EQ(read_object(bytes), 0u) << std::hex << version;
        EXPECT_EQ(read_object(bytes, true), 0u) << std::hex << version;
        EXPECT_EQ(take_error().code, kErrBadVersion) << std::hex << version;
    }
    take_error();
    EXPECT_EQ(read_object(cat({words({3, 0, pack_version(0x31000, 0)})})), kRegistry);
}

TEST_F(RegistryStreamTest, AnInnerChunkOverrunningTheOuterOneFailsAsAShortRead) {
    // The inner chunk claims 8 bytes where the outer chunk has 4 left after its header; what
    // follows belongs to the next object and must not be read.
    const Bytes bytes = cat({header(3, 16), header(0x501, 8), text("abcd"), header(0x503, 2), text("xy")});
    for (const bool skip : {false, true}) {
        take_error();
        log.clear();
        EXPECT_EQ(read_object(bytes, skip), 0u) << skip;
        EXPECT_TRUE(log.empty()) << skip;
        EXPECT_EQ(take_error().code, kErrReadFailed) << skip;
    }
    // A header cut short fails through the stream services.
    take_error();
    // The outer chunk promises 16 bytes, but the stream ends after 4 of the inner header's 12.
    EXPECT_EQ(read_object(cat({header(3, 16), words({0x501})})), 0u);
    EXPECT_NE(take_error(), kNoError);
}

TEST_F(RegistryStreamTest, SettersOverwriteAndRefuseUnknownIds) {
    // An unknown id answers 0xFFFFFFFF. The small callback values are placeholders that nothing
    // calls.
    EXPECT_EQ(call_guest(gva::EngRegistryAddExtStream, {kRegistry, 0x777, 1, 2, 3}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::EngRegistrySetExtCallbackA, {kRegistry, 0x777, 1}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::EngRegistrySetExtCallbackB, {kRegistry, 0x777, 1}), 0xFFFFFFFFu);
    // Clearing the size callback of the first extension and callback A of the second.
    EXPECT_EQ(call_guest(gva::EngRegistryAddExtStream, {kRegistry, 0x501, callback(0, kRead), callback(0, kWrite), 0}),
              16u);
    EXPECT_EQ(call_guest(gva::EngRegistrySetExtCallbackA, {kRegistry, 0x502, 0}), 20u);
    ext[0] = {4, text("abcd")};
    ext[2] = {1, text("z")};
    log.clear();
    // 12 + 1 for extension 2. Extension 0 has 4 bytes set in ext but no size callback any more, so
    // it adds nothing; extension 1 is asked and answers 0.
    EXPECT_EQ(call_guest(gva::EngRegistryStreamSize, {kRegistry, kObject}), 13u);
    EXPECT_EQ(log, (std::vector<std::string>{"size1", "size2"}));
    log.clear();
    // A cleared callback A is passed over and does not fail the read.
    EXPECT_EQ(read_object(header(3, 0)), kRegistry);
    EXPECT_EQ(log, (std::vector<std::string>{"A0", "A2"}));
}

TEST_F(RegistryStreamTest, CallbackBAnswersTheRegistryOnlyWhenItRanAndSucceeded) {
    EXPECT_EQ(call_guest(gva::EngRegistryCallExtCallbackB, {kRegistry, 0x502, kObject, 77}), kRegistry);
    EXPECT_EQ(log, (std::vector<std::string>{"B1:77"}));
    ext[1].b_result = 0;
    // Three ways to get 0 follow: a callback that fails, an id that is not registered, and an
    // extension whose callback B was cleared.
    EXPECT_EQ(call_guest(gva::EngRegistryCallExtCallbackB, {kRegistry, 0x502, kObject, 77}), 0u);
    EXPECT_EQ(call_guest(gva::EngRegistryCallExtCallbackB, {kRegistry, 0x777, kObject, 77}), 0u);
    ASSERT_EQ(call_guest(gva::EngRegistrySetExtCallbackB, {kRegistry, 0x503, 0}), 24u);
    // The failing call above did run B1, so the log is emptied before checking that nothing runs
    // here.
    log.clear();
    EXPECT_EQ(call_guest(gva::EngRegistryCallExtCallbackB, {kRegistry, 0x503, kObject, 77}), 0u);
    EXPECT_TRUE(log.empty());
}
