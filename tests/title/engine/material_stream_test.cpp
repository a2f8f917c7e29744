/*
 * Checks the stream form of materials and material lists: exact bytes written, fields and sharing
 * read back, and what is left after damaged input, failed allocation or refused writes. The
 * helpers build expected chunks out of headers and words, while the fixture fakes the extension's
 * constructor and destructor to count materials. A round trip writes to an open stream, closes it
 * to obtain the bytes, then reads them through a second stream into another list or material.
 * Comparing the live count with 0 afterwards shows that neither a finished test nor a failed read
 * kept a material.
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
Bytes header(uint32_t type, uint32_t length) { return world_test::chunk_header(type, length); }
uint32_t bits(float f) { return world_test::float_bits(f); }
// A material chunk's body: struct chunk of `record`, then an empty extension chunk.
Bytes material_body(const Bytes& record, const Bytes& texture_chunk = {}) {
    // A header is 12 bytes and its length counts just the bytes after it, so a 28-byte record puts
    // the next chunk at offset 12 + 28 = 40.
    Bytes b = header(eng_stream::kChunkStruct, static_cast<uint32_t>(record.size()));
    append(b, record);
    // The texture chunk must stand between the struct and extension chunks. The empty default
    // appends nothing, which suits a record whose texture flag is 0.
    append(b, texture_chunk);
    append(b, header(eng_stream::kChunkExtension, 0));
    return b;
}
// Wraps a finished body, so the length comes from the real size. The material and list reads
// expect a stream already past this outer header: tests pass a bare body through reading(), or a
// whole chunk through inside().
Bytes chunk(uint32_t type, const Bytes& body) {
    Bytes b = header(type, static_cast<uint32_t>(body.size()));
    append(b, body);
    return b;
}
// Seven words: the colour is at byte 4, the texture flag at byte 12 and the three coefficients at
// bytes 16, 20 and 24. Floats go in as bit patterns, so comparisons with written streams are
// exact.
Bytes record28(uint32_t colour, uint32_t texture_flag, float a, float s, float d) {
    return words({0, colour, 0, texture_flag, bits(a), bits(s), bits(d)});
}
}  // namespace

// Materials with a logged extension of no stream data; lists in scratch records.
class MaterialStreamTest : public WorldTest {
protected:
    // The last argument is the copy routine, 0 here because no test in this file clones a
    // material.
    void register_extensions() override {
        call_guest(gva::EngMaterialRegisterExtension, {4, 0x77, kCtor, kDtor, 0});
    }
    // The caller owns the one reference that creation gives, and must destroy the material itself
    // even after a list has taken references of its own.
    GuestVa material(uint32_t colour) {
        const GuestVa m = call_guest(gva::EngMaterialCreate, {});
        store32(m + kMatColour, colour);
        return m;
    }
    // Materials alive (constructed and not yet destructed).
    int alive() const { return constructed - destructed; }

    int constructed = 0, destructed = 0;
    // Counts the call and answers with the object it was given. The comma operators fix the order:
    // the argument is read from the stack before ret() leaves the routine.
    ScopedFake ctor_{kCtor, [this] { ++constructed, answer_eax(stack_arg32(0)), ret(); }};
    ScopedFake dtor_{kDtor, [this] { ++destructed, answer_eax(stack_arg32(0)), ret(); }};
};

TEST_F(MaterialStreamTest, SharedMaterialsAreWrittenOnceAndReadBackShared) {
    const GuestVa list = list_at(0), a = material(0x11223344), b = material(0x55667788);
    call_guest(gva::EngMaterialListInit, {list});
    // Appending takes a reference for the list, so a is held four times afterwards: once from its
    // creation and three times by the list.
    for (GuestVa m : {a, b, a, a}) call_guest(gva::EngMaterialListAppend, {list, m});
    storef32(a + kMatAmbient, 0.3f), storef32(a + kMatSecond, 0.0f), storef32(a + kMatDiffuse, 0.7f);

    const GuestVa out = open_write();
    EXPECT_EQ(call_guest(gva::EngMaterialListStreamWrite, {list, out}), list);
    const Bytes written = close_written(out);
    Bytes body = header(eng_stream::kChunkStruct, 20);
    // The count, then one word per entry: 0xFFFFFFFF means a material chunk follows for it,
    // another value is the index of an earlier entry with the same material. Entry 3 names entry
    // 2, the nearest earlier use of a, and not entry 0, so a reader has to resolve entries in
    // order.
    append(body, words({4, 0xFFFFFFFF, 0xFFFFFFFF, 0, 2}));
    append(body, chunk(kChunkMaterial, material_body(record28(0x11223344, 0, 0.3f, 0.0f, 0.7f))));
    const float* d = world_test::kDefaultCoefficients;
    append(body, chunk(kChunkMaterial, material_body(record28(0x55667788, 0, d[0], d[1], d[2]))));
    EXPECT_EQ(written, chunk(kChunkMaterialList, body));
    // Both sizes leave out the object's own 12-byte header. For a that is 40 for the struct chunk
    // and 12 for the empty extension chunk.
    EXPECT_EQ(call_guest(gva::EngMaterialListStreamGetSize, {list}), body.size());
    EXPECT_EQ(call_guest(gva::EngMaterialStreamGetSize, {a}), 40u + 12u);

    const GuestVa back = list_at(1);
    EXPECT_EQ(call_guest(gva::EngMaterialListStreamRead, {inside(written, kChunkMaterialList), back}), back);
    EXPECT_EQ(load32(back + kListCount), 4u);
    const GuestVa ra = call_guest(gva::EngMaterialListGet, {back, 0}), rb = call_guest(gva::EngMaterialListGet, {back, 1});
    EXPECT_NE(ra, rb);
    EXPECT_EQ(call_guest(gva::EngMaterialListGet, {back, 2}), ra);
    EXPECT_EQ(call_guest(gva::EngMaterialListGet, {back, 3}), ra);
    // One reference per list entry and none besides: the reader must not keep the reference it got
    // from creating the material.
    EXPECT_EQ(material_refs(ra), 3);
    EXPECT_EQ(material_refs(rb), 1);
    EXPECT_EQ(load32(ra + kMatColour), 0x11223344u);
    EXPECT_EQ(loadf32(ra + kMatDiffuse), 0.7f);
    EXPECT_EQ(load32(rb + kMatColour), 0x55667788u);
    // The materials read back belong to their list alone, so this frees them. The originals
    // survive the release of their list until the two destroys below drop the creation references.
    call_guest(gva::EngMaterialListDeinit, {back});
    call_guest(gva::EngMaterialListDeinit, {list});
    call_guest(gva::EngMaterialDestroy, {a});
    call_guest(gva::EngMaterialDestroy, {b});
    EXPECT_EQ(alive(), 0);
}

TEST_F(MaterialStreamTest, EmptyListIsACountAlone) {
    const GuestVa list = list_at(0);
    call_guest(gva::EngMaterialListInit, {list});
    const GuestVa out = open_write();
    EXPECT_EQ(call_guest(gva::EngMaterialListStreamWrite, {list, out}), list);
    Bytes body = header(eng_stream::kChunkStruct, 4);
    append(body, words({0}));
    const Bytes written = close_written(out);
    EXPECT_EQ(written, chunk(kChunkMaterialList, body));

    const GuestVa back = list_at(1);
    // A junk pointer in the array field proves that reading an empty list stores 0 there and does
    // not just leave the field alone.
    store32(back + kListArray, 0xCCCCCCCC);
    EXPECT_EQ(call_guest(gva::EngMaterialListStreamRead, {inside(written, kChunkMaterialList), back}), back);
    EXPECT_EQ(load32(back + kListArray), 0u);
    EXPECT_EQ(load32(back + kListCount), 0u);
    EXPECT_EQ(load32(back + kListCapacity), 0u);
}

TEST_F(MaterialStreamTest, TextureTravelsInItsOwnChunk) {
    const GuestVa t = texture(3), m = material(0xA0B0C0D0);
    call_guest(gva::EngMaterialSetTexture, {m, t});
    // Makes the extension chunk carry 8 bytes, expected below as 0xE7, so the sizes must include
    // extension data as well.
    ext_bytes = 8;
    const GuestVa out = open_write();
    EXPECT_EQ(call_guest(gva::EngMaterialStreamWrite, {m, out}), m);
    const Bytes written = close_written(out);
    // 40 for the struct chunk, 16 for the texture chunk and 20 for the extension chunk make 76.
    // The outer header is not counted.
    const uint32_t length = 40 + (4 + 12) + (8 + 12);
    EXPECT_EQ(call_guest(gva::EngMaterialStreamGetSize, {m}), length);
    Bytes texture_chunk = header(eng_stream::kChunkTexture, 4);
    // The texture chunk's 4 bytes hold the guest address of t, which is how the read can be
    // expected to return the very same texture.
    append(texture_chunk, words({t}));
    const float* d = world_test::kDefaultCoefficients;
    Bytes expected = header(kChunkMaterial, length);
    append(expected, header(eng_stream::kChunkStruct, 28));
    append(expected, record28(0xA0B0C0D0, 1, d[0], d[1], d[2]));
    append(expected, texture_chunk);
    append(expected, header(eng_stream::kChunkExtension, 8));
    append(expected, Bytes(8, 0xE7));
    EXPECT_EQ(written, expected);

    const GuestVa back = call_guest(gva::EngMaterialStreamRead, {inside(written, kChunkMaterial)});
    ASSERT_NE(back, 0u);
    EXPECT_EQ(load32(back + kMatTexture), t);
    // One reference for the texture itself, one for m and one for the material read back.
    // Destroying the latter must give back exactly one.
    EXPECT_EQ(refs(t), 3u);
    EXPECT_EQ(load32(back + kMatColour), 0xA0B0C0D0u);
    EXPECT_EQ(material_refs(back), 1);
    call_guest(gva::EngMaterialDestroy, {back});
    EXPECT_EQ(refs(t), 2u);
}

TEST_F(MaterialStreamTest, RecordsOfEveryLengthFillTheCoefficients) {
    const float d0 = world_test::kDefaultCoefficients[0];
    const struct {
        const char* what;
        Bytes record;
        // The two differ where the record holds no ambient: StreamRead falls back on the module's
        // defaults, StreamReadStruct on 1.0.
        float read_ambient, struct_ambient;  // by StreamRead, by StreamReadStruct
    } cases[] = {
        {"16 bytes: no coefficients", words({0, 0x01020304, 0, 0}), d0, 1.0f},
        {"20 bytes: the ambient only", words({0, 0x01020304, 0, 0, bits(0.5f)}), 0.5f, 0.5f},
        {"28 bytes", record28(0x01020304, 0, 0.5f, 0.25f, 2.0f), 0.5f, 0.5f},
        {"36 bytes: the tail skipped", [] {
             Bytes r = record28(0x01020304, 0, 0.5f, 0.25f, 2.0f);
             append(r, words({0xDEAD, 0xBEEF}));
             return r;
         }(), 0.5f, 0.5f},
    };
    const GuestVa record = engine_test::kScratch + 0x100, size = engine_test::kScratch + 0x200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = material_body(c.record);
        append(bytes, words({0x5A5A5A5A}));  // what follows the chunk
        const GuestVa s = reading(bytes);
        const GuestVa m = call_guest(gva::EngMaterialStreamRead, {s});
        ASSERT_NE(m, 0u);
        EXPECT_EQ(load32(m + kMatColour), 0x01020304u);
        EXPECT_EQ(loadf32(m + kMatAmbient), c.read_ambient);
        if (c.record.size() <= 16) {
            EXPECT_EQ(loadf32(m + kMatDiffuse), world_test::kDefaultCoefficients[2]);
        }
        EXPECT_EQ(load32(m + kMatTexture), 0u);
        const GuestVa after = engine_test::kScratch + 0x300;
        // The next read must yield the word placed after the chunk. A reader that took 28 bytes of
        // a 36-byte record without skipping the other 8 would be out of step here.
        EXPECT_EQ(call_guest(gva::EngStreamReadExact, {s, after, 4}), s);
        EXPECT_EQ(load32(after), 0x5A5A5A5Au);
        call_guest(gva::EngMaterialDestroy, {m});

        test_guest_clear(record, 64);
        // A guard word straight after the 28 bytes of the record. The 36-byte case would overwrite
        // it if the chunk's length were used as the copy size.
        store32(record + 28, 0x77777777);  // past the record: never written
        const GuestVa s2 = reading(bytes);
        EXPECT_EQ(call_guest(gva::EngMaterialStreamReadStruct, {s2, record, size}), record);
        // The reported size includes the struct chunk's header, so a 36-byte record gives 48
        // although 28 bytes are kept.
        EXPECT_EQ(load32(size), c.record.size() + 12);
        EXPECT_EQ(loadf32(record + kRecAmbient), c.struct_ambient);
        if (c.record.size() <= 16) {
            EXPECT_EQ(loadf32(record + kRecDiffuse), 1.0f);
        }
        EXPECT_EQ(load32(record + 28), 0x77777777u);
    }
    // The defaults as they stand at read time.
    call_guest_v(gva::EngMaterialSetDefaultCoefficients, {0});
    const GuestVa m = call_guest(gva::EngMaterialStreamRead, {reading(material_body(cases[0].record))});
    // The same 16-byte record gave d0 earlier. Setting the defaults from address 0 made them 1.0,
    // and the read follows.
    EXPECT_EQ(loadf32(m + kMatAmbient), 1.0f);
    call_guest(gva::EngMaterialDestroy, {m});
    EXPECT_EQ(alive(), 0);
}

TEST_F(MaterialStreamTest, FailedReadsLeaveNoMaterialBehind) {
    const GuestVa t = texture(1);
    Bytes texture_chunk = header(eng_stream::kChunkTexture, 4);
    append(texture_chunk, words({t}));
    const Bytes flagged = record28(0, 1, 1, 1, 1);
    Bytes cut = material_body(record28(0, 0, 1, 1, 1));
    // Keeps the header's claim of 28 bytes but leaves 20 of them, so the stream ends after the
    // first coefficient.
    cut.resize(12 + 20);
    const struct {
        const char* what;
        Bytes bytes;
        bool ext_fails;
    } cases[] = {
        {"texture flag without a texture chunk", material_body(flagged), false},
        {"extension chunk unreadable", material_body(flagged, texture_chunk), true},
        {"stream ends inside the record", cut, false},
        {"no struct chunk", header(eng_stream::kChunkExtension, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ext_read_fails = c.ext_fails;
        EXPECT_EQ(call_guest(gva::EngMaterialStreamRead, {reading(c.bytes)}), 0u);
        EXPECT_EQ(alive(), 0);
        // In the case with a texture chunk the texture is there to be read before the extension
        // chunk fails, so a reference taken for the material must be dropped again.
        EXPECT_EQ(refs(t), 1u);
    }
}

TEST_F(MaterialStreamTest, DamagedListsAreReleased) {
    const Bytes one = chunk(kChunkMaterial, material_body(record28(0, 0, 1, 1, 1)));
    // The struct length is passed apart from the words, so a case can claim a length that its
    // count or its data does not match.
    auto list_body = [&](std::initializer_list<uint32_t> struct_words, uint32_t struct_length, int materials) {
        Bytes b = header(eng_stream::kChunkStruct, struct_length);
        append(b, words(struct_words));
        // The number of material chunks is also free of the count, which lets a case run out of
        // chunks halfway through the list.
        for (int i = 0; i < materials; ++i) append(b, one);
        return b;
    };
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"count beyond the struct chunk", list_body({3, 0xFFFFFFFF, 0}, 12, 1)},
        {"count whose size passes 4 GB", list_body({0x40000001, 0xFFFFFFFF}, 8, 1)},
        {"reference to itself", list_body({2, 0xFFFFFFFF, 1}, 12, 1)},
        {"reference to a later entry", list_body({3, 0xFFFFFFFF, 2, 0xFFFFFFFF}, 16, 2)},
        {"material chunk missing", list_body({3, 0xFFFFFFFF, 0, 0xFFFFFFFF}, 16, 1)},
        {"stream ends inside the references", [] {
             Bytes b = header(eng_stream::kChunkStruct, 12);
             append(b, words({2, 0xFFFFFFFF}));
             return b;
         }()},
        {"stream ends inside the count", header(eng_stream::kChunkStruct, 12)},
    };
    const GuestVa list = list_at(0);
    // The size case needs 4 * (0x40000001 + 1) = 0x100000008 bytes, which is 8 in 32 bits and
    // equals the struct length given, so a wrapped check would accept it. In the missing chunk
    // case entry 1 already shares entry 0's material, and both references have to be released.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call_guest(gva::EngMaterialListStreamRead, {reading(c.body), list}), 0u);
        // A body of 12 bytes is a bare header, so not even the count can be read. The list's
        // fields are not checked for that case.
        if (c.body.size() > 12) {
            EXPECT_EQ(load32(list + kListArray), 0u);
            EXPECT_EQ(load32(list + kListCount), 0u);
        }
        EXPECT_EQ(alive(), 0);
    }
    // Without memory for the references the list is released too.
    const Bytes good = list_body({2, 0xFFFFFFFF, 0}, 12, 1);
    fail_allocation(2);  // the array, then the references
    EXPECT_EQ(call_guest(gva::EngMaterialListStreamRead, {reading(good), list}), 0u);
    EXPECT_EQ(load32(list + kListArray), 0u);
    EXPECT_EQ(alive(), 0);
}

TEST_F(MaterialStreamTest, EveryRefusedWriteFails) {
    const GuestVa list = list_at(0), a = material(1), b = material(2);
    call_guest(gva::EngMaterialListInit, {list});
    call_guest(gva::EngMaterialSetTexture, {b, texture(0)});
    for (GuestVa m : {a, b, a}) call_guest(gva::EngMaterialListAppend, {list, m});
    // Adds the list's own header, which GetSize leaves out. The parts are 12 + 28 for the list's
    // struct, 64 for a and 80 for b with its texture, 184 in all; the third entry adds no chunk.
    const uint32_t total = 12 + call_guest(gva::EngMaterialListStreamGetSize, {list});
    // The data consists of whole words, so steps of 4 put the refusal at every word of the stream,
    // from the first header to the last chunk.
    for (uint32_t accept = 0; accept < total; accept += 4)
        EXPECT_EQ(write_refused(gva::EngMaterialListStreamWrite, list, accept), 0u) << accept;
    // Accepting exactly the total must succeed, which shows that the failures above come from the
    // limit and that the computed size is exact.
    EXPECT_EQ(write_refused(gva::EngMaterialListStreamWrite, list, total), list);
    // b is used because it holds a texture, so the refusals also fall inside a texture chunk: 12 +
    // 40 + 16 + 12 = 80 bytes.
    const uint32_t one = 12 + call_guest(gva::EngMaterialStreamGetSize, {b});
    for (uint32_t accept = 0; accept < one; accept += 4)
        EXPECT_EQ(write_refused(gva::EngMaterialStreamWrite, b, accept), 0u) << accept;
    call_guest(gva::EngMaterialListDeinit, {list});
}
