/*
 * Checks how effect data is written to and read from a stream: the material's block, single
 * texture references, and the one-word flags of models and sectors. A block is built as plain
 * words on the host and compared with what the guest writer produces, or fed to the guest reader,
 * whose result is then looked up in the material's record. A marker word after the block shows
 * where the reader left the stream. Texture reference counts are checked throughout, since a
 * reader must end up holding exactly the references its slots keep.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/engine/fx/fx_effect_fixture.h"
#include "title/engine/core/stream/stream_names.h"

using namespace fx_effect_test;
using namespace eng_effect;
using namespace stream_test;
using Log = std::vector<std::string>;

GUEST_EXTERN(EngTextureStreamWrite, 0x1B4292)

namespace {
// The float's bit pattern, since blocks are compared as words.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

constexpr uint32_t kPacked = 0x0800FFFF;
// A texture reference as the fixture's chunk writer writes it.
Bytes ref(GuestVa texture) { return texture == 0 ? words({0}) : words({1, 6, 4, kPacked, texture}); }
// Joins the parts in the order given, so an expected block reads in stream order.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) append(out, p);
    return out;
}

// Routes material blocks through the guest's stream code. The building of a masked texture is
// replaced by a handler that notes its first argument and answers one prepared texture.
class FxStreamTest : public FxEffectTest {
protected:
    void SetUp() override {
        FxEffectTest::SetUp();
        on(gva::EngEffectBuildMaskedTexture, [this] {
            built_from.push_back(load32(cpu.esp + 4));
            answer(rebuilt);
        });
        // This texture is 32 wide, and the inverse width in a slot tells it from a texture read by
        // name.
        rebuilt = texture("rebuilt", 32, 32);
    }
    static uint32_t size(GuestVa m) { return call_guest(gva::EngEffectMaterialStreamSize, {m, kMaterialOffset, 4}); }
    // The material's block as the writer writes it, or nothing when the writer fails.
    static Bytes write(GuestVa m) {
        const GuestVa stream = open_write();
        // The length passed is the one the size callback gives, as the two must agree. Success is
        // answered with the stream itself.
        const uint32_t result = call_guest(gva::EngEffectMaterialStreamWrite, {stream, size(m), m, kMaterialOffset, 4});
        const Bytes out = close_written(stream);
        return result == stream ? out : Bytes{};
    }
    // Reads a block of `length` bytes (default: all but `trailer` of them) from the bytes; the
    // result and how far the stream got.
    struct ReadResult {
        bool ok;
        uint32_t next;  // the word after the block, or 0 when there is none
    };
    static ReadResult read(GuestVa reader, GuestVa object, const Bytes& bytes, uint32_t length) {
        const GuestVa stream = open_read(bytes);
        const bool ok = call_guest(reader, {stream, length, object, kMaterialOffset, 4}) == stream;
        const GuestVa word = kScratchWord;
        // Cleared first, so that a read past the end of the stream leaves 0 here and not a value
        // from an earlier call.
        store32(word, 0);
        call_guest(gva::EngStreamRead, {stream, word, 4});
        return {ok, load32(word)};
    }
    static ReadResult read_material(GuestVa m, const Bytes& bytes, uint32_t length) {
        return read(gva::EngEffectMaterialStreamRead, m, bytes, length);
    }
    static constexpr GuestVa kScratchWord = engine_test::kScratch + 0x100;

    std::vector<GuestVa> built_from;
    GuestVa rebuilt = 0;
};

TEST_F(FxStreamTest, NoRecordOrTypeZeroHasNoBlock) {
    const GuestVa bare = material(), cleared = material();
    // Setting type 0 must look the same to the stream as having no record: size 0 and nothing
    // written.
    set_type(cleared, 0);
    EXPECT_EQ(size(bare), 0u);
    EXPECT_EQ(size(cleared), 0u);
    EXPECT_TRUE(write(cleared).empty());
}

TEST_F(FxStreamTest, Type3RoundTrips) {
    const GuestVa src = material(), masked = texture("masked"), mask = texture("mask"), env = texture("env");
    set_type(src, 3);
    const GuestVa r = record_of(src);
    // Stored without taking references, so the counts checked at the end come from the reading
    // material alone.
    store32(slot(r, 0) + kK1Masked, masked);
    store32(slot(r, 0) + kK1Mask, mask);
    // The value is kept negated in the slot and written with its sign turned: -2.5 goes out as
    // 2.5, and reading turns it back.
    storef32(slot(r, 0) + kK1Value, -2.5f);
    // The node is a run-time address: it is not written, and the material read back must have 0
    // there.
    store32(slot(r, 0) + kK1Node, 0x1234);
    store32(slot(r, 1) + kK2Texture, env);
    storef32(slot(r, 1) + kK2Value, 0.25f);
    store32(slot(r, 1) + kK2Word, 77);

    const Bytes block = write(src);
    // Type, then per slot its kind, its values and its references. Here that is 12 + 20 + 20 bytes
    // for the first slot with the type, and 12 + 20 for the second, 84 in all.
    const Bytes expected = cat({words({3, 1, bits(2.5f)}), ref(masked), ref(mask), words({2, bits(0.25f), 77}),
                                ref(env)});
    EXPECT_EQ(block, expected);
    EXPECT_EQ(size(src), expected.size());

    const GuestVa dst = material();
    const ReadResult result = read_material(dst, cat({block, words({0xFEED})}), static_cast<uint32_t>(block.size()));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.next, 0xFEEDu);
    const GuestVa d = record_of(dst);
    EXPECT_EQ(load32(d + kType), 3u);
    EXPECT_EQ(load32(slot(d, 0) + kK1Masked), masked);
    EXPECT_EQ(load32(slot(d, 0) + kK1Mask), mask);
    EXPECT_EQ(loadf32(slot(d, 0) + kK1Value), -2.5f);
    // Not part of the block: the reader works it out from the masked texture, which is 64 wide.
    EXPECT_EQ(loadf32(slot(d, 0) + kK1InvWidth), 1.0f / 64);
    EXPECT_EQ(load32(slot(d, 0) + kK1Node), 0u);
    EXPECT_EQ(load32(slot(d, 1) + kK2Texture), env);
    EXPECT_EQ(loadf32(slot(d, 1) + kK2Value), 0.25f);
    EXPECT_EQ(load32(slot(d, 1) + kK2Word), 77u);
    // Each read reference is kept by the slot it went to.
    for (GuestVa t : {masked, mask, env}) EXPECT_EQ(refs(t), 2u) << name_of(t);
    EXPECT_TRUE(log.empty());
}

TEST_F(FxStreamTest, MaskedTextureNotFoundIsRebuiltFromTheMask) {
    const GuestVa base = texture("base"), masked = texture("masked"), mask = texture("mask");
    // The name search for this texture fails from here on, though the block still names it.
    missing.insert(masked);
    // The last word is the kind of the second slot; 0 means that a type with one slot ends here.
    const Bytes block = cat({words({1, 1, bits(4.0f)}), ref(masked), ref(mask), words({0})});
    const GuestVa m = material(base);
    ASSERT_TRUE(read_material(m, block, static_cast<uint32_t>(block.size())).ok);
    // The rebuild starts from the material's own texture, so the material has to have one before
    // its block is read.
    EXPECT_EQ(built_from, (std::vector<GuestVa>{base}));
    const GuestVa s = slot(record_of(m), 0);
    EXPECT_EQ(load32(s + kK1Masked), rebuilt);
    EXPECT_EQ(load32(s + kK1Mask), mask);
    EXPECT_EQ(loadf32(s + kK1Value), -4.0f);
    EXPECT_EQ(loadf32(s + kK1InvWidth), 1.0f / 32);
    EXPECT_EQ(refs(mask), 2u);  // the slot's; the read's is released
    // A texture that was not found is never taken, so its count does not move. The rebuilt one
    // goes to the slot with the reference it was made with, and none is added.
    EXPECT_EQ(refs(masked), 1u);
    EXPECT_EQ(refs(rebuilt), 1u);
    // The destroy call on the mask only gives up the read's reference; the texture lives on with
    // the two counted above.
    EXPECT_EQ(log, (Log{"dict rebuilt", "destroy mask"}));
}

TEST_F(FxStreamTest, EmptyReferencesKeepValuesAndWords) {
    const GuestVa m2 = material(), m4 = material(), layer = texture("layer");
    // An absent reference is the single word 0. The value and the word before it must still reach
    // the slot.
    Bytes block = cat({words({2, 2, bits(0.5f), 9}), ref(0), words({0})});
    ASSERT_TRUE(read_material(m2, block, static_cast<uint32_t>(block.size())).ok);
    const GuestVa s2 = slot(record_of(m2), 0);
    EXPECT_EQ(load32(s2 + kK2Texture), 0u);
    EXPECT_EQ(loadf32(s2 + kK2Value), 0.5f);
    EXPECT_EQ(load32(s2 + kK2Word), 9u);

    // Kind 4 has its two blend codes ahead of the texture.
    block = cat({words({4, 4, 2, 3}), ref(layer), words({0})});
    ASSERT_TRUE(read_material(m4, block, static_cast<uint32_t>(block.size())).ok);
    const GuestVa s4 = slot(record_of(m4), 0);
    EXPECT_EQ(load32(s4 + kK4Texture), layer);
    EXPECT_EQ(load32(s4 + kK4Source), 2u);
    EXPECT_EQ(load32(s4 + kK4Dest), 3u);
    EXPECT_EQ(refs(layer), 2u);
}

TEST_F(FxStreamTest, DamagedBlocksAreRefusedWithoutShiftingTheStream) {
    const GuestVa t = texture("t");
    // 40 bytes: four words of fields (16), a reference (20) and the empty second slot (4). The
    // lengths below cut into it at 36, before that last word, and at 20, just after the
    // reference's present word.
    const Bytes good = cat({words({2, 2, bits(0.5f), 9}), ref(t), words({0})});
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t length;
        bool ok;
    };
    const Case cases[] = {
        {"fields past the length", good, static_cast<uint32_t>(good.size()) - 4, false},
        {"reference past the length", good, 20, false},
        {"missing present word", words({2, 2, bits(0.5f), 9}), 16, false},
        {"present without a texture chunk", words({2, 2, bits(0.5f), 9, 1, 24, 0, kPacked}), 32, false},
        {"slot kind unlike the type", words({2, 1, bits(1.0f), 0, 0, 0}), 24, false},
        {"type 0", words({0, 0, 0}), 12, false},
        {"longer block", cat({good, words({0xAA, 0xBB})}), static_cast<uint32_t>(good.size()) + 8, true},
    };
    for (const Case& c : cases) {
        const GuestVa m = material();
        // Taken anew for each case, because records of earlier cases go on holding their
        // references.
        const uint32_t before = refs(t);
        const ReadResult r = read_material(m, cat({c.bytes, words({0xFEED})}), c.length);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        if (c.ok) {
            // The accepted block declares 48 bytes while its fields take 40; the 8 left over must
            // be skipped for the marker to come next.
            EXPECT_EQ(r.next, 0xFEEDu) << c.what;
        }
        // A reference read in full stays with the slot it went to; a refused one is released.
        const bool kept = record_of(m) != 0 && load32(slot(record_of(m), 0) + kK2Texture) == t;
        EXPECT_EQ(refs(t), before + (kept ? 1 : 0)) << c.what;
        // With the reference cut off by the length, the texture must not reach the slot, although
        // its bytes do follow in the stream.
        if (std::string(c.what) == "reference past the length") {
            EXPECT_FALSE(kept);
        }
    }
}

TEST_F(FxStreamTest, AReferenceThatFailsToWriteFailsTheWriter) {
    const GuestVa m = material();
    set_type(m, 4);
    call_guest(gva::EngEffectSetKind4Texture, {m, texture("layer")});
    // Only the texture's own writer fails; the material's writer has to pass that on by not
    // answering its stream.
    on(gva::EngTextureStreamWrite, [] { answer(0); });
    EXPECT_TRUE(write(m).empty());
}

TEST_F(FxStreamTest, TextureReferences) {
    const GuestVa t = texture("t");
    // An absent texture takes just its present word, 4 bytes; a present one takes five words, 20
    // bytes. Writer and reader answer the same counts.
    EXPECT_EQ(call_guest(gva::EngTexRefStreamSize, {0}), 4u);
    EXPECT_EQ(call_guest(gva::EngTexRefStreamSize, {t}), 20u);
    const GuestVa stream = open_write();
    EXPECT_EQ(call_guest(gva::EngTexRefStreamWrite, {stream, t}), 20u);
    EXPECT_EQ(call_guest(gva::EngTexRefStreamWrite, {stream, 0}), 4u);
    const Bytes bytes = close_written(stream);
    EXPECT_EQ(bytes, cat({ref(t), ref(0)}));

    const GuestVa in = open_read(bytes), out = kScratchWord;
    // Filled with a value no reader would store, to tell an untouched word from one set to 0.
    store32(out, 0x5555);
    EXPECT_EQ(call_guest(gva::EngTexRefStreamRead, {in, out}), 20u);
    EXPECT_EQ(load32(out), t);
    store32(out, 0x5555);
    EXPECT_EQ(call_guest(gva::EngTexRefStreamRead, {in, out}), 4u);
    // An absent reference leaves the output word alone, while a texture that is not found sets it
    // to 0 further down. A caller can tell the two apart only if it fills the word beforehand.
    EXPECT_EQ(load32(out), 0x5555u);
    // At the end of the stream the answer is 0, which no successful read gives, since even an
    // absent reference takes 4 bytes.
    EXPECT_EQ(call_guest(gva::EngTexRefStreamRead, {in, out}), 0u);  // nothing left

    // A texture not found by its name reads as 0, the reference's bytes consumed all the same.
    missing.insert(t);
    store32(out, 0x5555);
    EXPECT_EQ(call_guest(gva::EngTexRefStreamRead, {open_read(bytes), out}), 20u);
    EXPECT_EQ(load32(out), 0u);
}

// Model and sector use the same one-word format, each with its own flag offset and pipeline word,
// so both go through the same checks.
TEST_F(FxStreamTest, FlagBlocks) {
    store32(kModelPipeline, 0xA000);
    store32(kSectorPipeline, 0xB000);
    struct Kind {
        GuestVa read, write;
        uint32_t flag, pipeline_word;
    };
    for (Kind k : {Kind{gva::EngEffectModelStreamRead, gva::EngEffectModelStreamWrite, kModelOffset,
                        kModelPipelineWord},
                   Kind{gva::EngEffectSectorStreamRead, gva::EngEffectSectorStreamWrite, kSectorOffset,
                        kSectorPipelineWord}}) {
        // The trailing underscore keeps the name apart from the fixture's on().
        const GuestVa on_ = new_record(), off = new_record(), damaged = new_record();
        EXPECT_TRUE(read(k.read, on_, words({1, 0xFEED}), 4).ok);
        EXPECT_EQ(load32(on_ + k.flag), 1u);
        // Reading a set flag also attaches the pipeline, which is why the two globals were filled
        // first; a flag of 0 leaves the pipeline word empty.
        EXPECT_NE(load32(on_ + k.pipeline_word), 0u);
        const ReadResult r = read(k.read, off, words({0, 0xFEED}), 4);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.next, 0xFEEDu);
        EXPECT_EQ(load32(off + k.flag), 0u);
        EXPECT_EQ(load32(off + k.pipeline_word), 0u);
        // Two bytes are too short for the flag: the read is refused and the object's flag stays 0,
        // although the stream does hold a 1.
        EXPECT_FALSE(read(k.read, damaged, words({1}), 2).ok);
        EXPECT_EQ(load32(damaged + k.flag), 0u);

        const GuestVa stream = open_write();
        EXPECT_EQ(call_guest(k.write, {stream, 4, on_, k.flag, 4}), stream);
        EXPECT_EQ(close_written(stream), words({1}));
    }
    // The size is fixed and is answered without an object.
    EXPECT_EQ(call_guest(gva::EngEffectFlagStreamSize, {0, 0, 4}), 4u);
    EXPECT_EQ(call_guest(gva::EngEffectFlagStreamSizeB, {0, 0, 4}), 4u);
}
}  // namespace
