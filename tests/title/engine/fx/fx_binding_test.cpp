// Material links, bindings and the material extension's callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/fx/fx_def_fixture.h"
#include "title/engine/core/stream/stream_names.h"

using namespace fx_test;
using namespace eng_fx;
using stream_test::append;
using stream_test::Bytes;
using stream_test::words;

namespace {
constexpr uint32_t kType = kStateListType;

uint32_t ext_size(GuestVa m) { return call_guest(gva::EngFxMatExtStreamGetSize, {m, kExtOffset, 4}); }
Bytes texref(GuestVa t) {
    Bytes b = words({1});
    append(b, header(eng_stream::kChunkTexture, 4));
    append(b, words({t}));
    return b;
}
}  // namespace

class FxBindingTest : public FxTest {
protected:
    // The material's payload as the extension writes it; 0 bytes and a null stream answer when
    // the write fails.
    Bytes write_ext(GuestVa m, uint32_t* answer = nullptr) {
        // The callback answers the stream itself on success and 0 on failure. The stream is closed
        // in both cases, so its blocks do not count as left over.
        const GuestVa out = open_write();
        const uint32_t r = call_guest(gva::EngFxMatExtStreamWrite, {out, ext_size(m), m, kExtOffset, 4});
        if (answer) *answer = r;
        EXPECT_TRUE(r == out || r == 0);
        return close_written(out);
    }
    uint32_t read_ext(const Bytes& payload, GuestVa m) {
        const GuestVa in = open_read(payload);
        const uint32_t r =
            call_guest(gva::EngFxMatExtStreamRead, {in, static_cast<uint32_t>(payload.size()), m, kExtOffset, 4});
        call_guest(gva::EngStreamClose, {in, 0});
        return r;
    }
    // Materials here are plain records that nothing else tears down. A test must call this for a
    // material that still has a binding, otherwise the binding's block is still allocated when
    // TearDown counts.
    void destruct(GuestVa m) { call_guest(gva::EngFxMatExtDestruct, {m, kExtOffset, 4}); }
};

TEST_F(FxBindingTest, LinkingRegistersTheExtensionAndItsStreamCallbacks) {
    // SetUp has already attached the module, so the latest logged calls are those that linked
    // kType: a 4-byte extension with id 299 and its callbacks.
    EXPECT_EQ(extension_calls.back(), (std::vector<uint32_t>{4, 299, gva::EngFxMatExtConstruct,
                                                             gva::EngFxMatExtDestruct, gva::EngFxMatExtCopy}));
    EXPECT_EQ(ext_stream_calls.back(),
              (std::vector<uint32_t>{299, gva::EngFxMatExtStreamRead, gva::EngFxMatExtStreamWrite,
                                     gva::EngFxMatExtStreamGetSize}));
    const struct {
        uint32_t type;
        int32_t extension, stream;
        uint32_t result;
    } cases[] = {{6, 0x30, 0, 1}, {7, -1, 0, 0}, {7, 0x30, -1, 0}, {9, 0x30, 0, 0}};
    // Types 7 and 9 must fail for different reasons: for 7 one of the two registrations answers
    // -1, while for 9 both would succeed but the type lies past the table.
    for (const auto& c : cases) {
        extension_answer = c.extension;
        ext_stream_answer = c.stream;
        EXPECT_EQ(call_guest(gva::EngFxLinkMaterialType, {c.type, 300, 8}), c.result) << c.type;
        EXPECT_EQ(guest::EngFxTypeIsLinked(c.type), c.result) << c.type;
        if (c.result) {
            // A linked entry holds four words: the type, the id, the offset answered by the
            // registration (0x30 here, not kExtOffset) and the third argument.
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_EQ(load32(link_entry(c.type) + 4 * i), (std::vector<uint32_t>{c.type, 300, 0x30, 8}[i]));
        }
    }
}

TEST_F(FxBindingTest, BindingsHoldTheirTexturesAndDefinitionByReference) {
    guest::HostRoutine rt;
    const GuestVa m = make_material(0), t = make_texture(0), u = make_texture(1);
    EXPECT_EQ(guest::EngFxMaterialGetBinding(m, kType), 0u);
    EXPECT_EQ(guest::EngFxMaterialCreateBinding(rt, m, kType, 2), m);
    const GuestVa b = guest::EngFxMaterialGetBinding(m, kType);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(load32(b + kBindLink), link_entry(kType));
    EXPECT_EQ(load32(b + kBindCount), 2u);
    EXPECT_EQ(load32(b + kBindExtra), 0u);

    const GuestVa def = make_state_list("d");
    // The texture starts at one reference and the definition at two, the creator's and the current
    // dictionary's. The binding adds one to each, and repeating a call with the same object must
    // not add another.
    guest::EngFxBindingSetTexture(rt, b, 0, t);
    guest::EngFxBindingSetTexture(rt, b, 0, t);
    guest::EngFxBindingSetTextureFlags(b, 1, 0xF0);
    guest::EngFxBindingSetDef(rt, b, def);
    guest::EngFxBindingSetDef(rt, b, def);
    EXPECT_EQ(tex_refs(t), 2u) << "setting the texture already held keeps its count";
    EXPECT_EQ(def_refs(def), 3) << "setting the definition already held keeps its count";
    EXPECT_EQ(guest::EngFxBindingGetTextureFlags(b, 1), 0xF0u);
    guest::EngFxBindingSetTexture(rt, b, 0, u);
    EXPECT_EQ(tex_refs(t), 1u);
    EXPECT_EQ(tex_refs(u), 2u);

    // A new binding replaces the old one, which gives up its references.
    EXPECT_EQ(guest::EngFxMaterialCreateBinding(rt, m, kType, 8), m);
    EXPECT_EQ(tex_refs(u), 1u);
    EXPECT_EQ(def_refs(def), 2);
    // Eight textures is the limit. The old binding is gone even though the new one is refused, so
    // removing afterwards finds nothing and still answers the material.
    EXPECT_EQ(guest::EngFxMaterialCreateBinding(rt, m, kType, 9), 0u) << "eight slots";
    EXPECT_EQ(binding_of(m), 0u);
    EXPECT_EQ(guest::EngFxMaterialRemoveBinding(rt, m, kType), m);

    // A type that is not linked has no slot: the material's own words stay untouched.
    store32(m, 0x5555);
    EXPECT_EQ(guest::EngFxMaterialCreateBinding(rt, m, 4, 1), 0u);
    EXPECT_EQ(guest::EngFxMaterialGetBinding(m, 4), 0u);
    EXPECT_EQ(load32(m), 0x5555u);
    guest::EngFxDefRelease(rt, def);
}

TEST_F(FxBindingTest, ACopyHasItsOwnBindingWithNewReferencesAndZeroedExtraData) {
    guest::HostRoutine rt;
    ASSERT_EQ(call_guest(gva::EngFxLinkMaterialType, {6, 300, 8}), 1u);
    const GuestVa src = make_material(0), dst = make_material(1), t = make_texture(0);
    const GuestVa b = guest::EngFxBindingCreate(rt, link_entry(6), 1);
    // The binding is made on its own and stored in the material by hand. From here src owns it,
    // and destruct(src) releases it.
    store32(src + kExtOffset, b);
    // Linking with 8 extra bytes gives the binding an extra-data area at +56, whose address it
    // keeps in itself. A copy must point at its own area, not at the source's.
    EXPECT_EQ(load32(b + kBindExtra), b + 56);
    store32(b + 56, 0x12345678);
    guest::EngFxBindingSetTexture(rt, b, 0, t);
    guest::EngFxBindingSetTextureFlags(b, 0, 3);
    const GuestVa def = make_state_list("c");
    guest::EngFxBindingSetDef(rt, b, def);
    EXPECT_EQ(call_guest(gva::EngFxMatExtCopy, {dst, src, kExtOffset, 4}), dst);
    const GuestVa c = binding_of(dst);
    ASSERT_NE(c, 0u);
    EXPECT_NE(c, b);
    EXPECT_EQ(guest::EngFxBindingGetTexture(c, 0), t);
    EXPECT_EQ(guest::EngFxBindingGetTextureFlags(c, 0), 3u);
    EXPECT_EQ(guest::EngFxBindingGetDef(c), def);
    // One reference from make_texture and one for each of the two bindings. The definition has
    // four, because its dictionary holds one on top of the creator's.
    EXPECT_EQ(tex_refs(t), 3u);
    EXPECT_EQ(def_refs(def), 4);
    EXPECT_EQ(load32(c + kBindExtra), c + 56);
    EXPECT_EQ(load32(c + 56), 0u);

    // No binding copies as none; a refused allocation fails the copy.
    const GuestVa none = make_material(2), target = make_material(3);
    EXPECT_EQ(call_guest(gva::EngFxMatExtCopy, {target, none, kExtOffset, 4}), target);
    EXPECT_EQ(binding_of(target), 0u);
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngFxMatExtCopy, {target, src, kExtOffset, 4}), 0u);
    EXPECT_EQ(binding_of(target), 0u);
    take_error();
    for (GuestVa m : {src, dst}) destruct(m);
    EXPECT_EQ(tex_refs(t), 1u);
    guest::EngFxDefRelease(rt, def);
}

TEST_F(FxBindingTest, StoredPayloadsHoldTheHeaderFlagsTextureReferencesAndName) {
    guest::HostRoutine rt;
    const GuestVa none = make_material(0);
    EXPECT_EQ(ext_size(none), 0u);
    EXPECT_TRUE(write_ext(none).empty());

    const GuestVa bare = make_material(1);
    guest::EngFxMaterialCreateBinding(rt, bare, kType, 0);
    // Eight bytes: the version word, then a word with the type in its low byte, the texture count
    // from bit 8 and, at bit 16, whether a name follows.
    EXPECT_EQ(ext_size(bare), 8u);
    EXPECT_EQ(write_ext(bare), words({0x32000, kType}));

    // One present texture: 8 + 1 + 4 + its chunk, and a name's 12-byte header and body after that.
    const GuestVa one = make_material(4), u = make_texture(1);
    guest::EngFxMaterialCreateBinding(rt, one, kType, 1);
    guest::EngFxBindingSetTexture(rt, binding_of(one), 0, u);
    EXPECT_EQ(ext_size(one), 8u + 1 + kTexRefBytes);
    const GuestVa named = make_state_list("n");
    guest::EngFxBindingSetDef(rt, binding_of(one), named);
    guest::EngFxDefRelease(rt, named);
    // The name "n" and its terminator are padded to 4 bytes, so it adds 12 + 4 and the size goes
    // from 29 to 45.
    EXPECT_EQ(ext_size(one), 8u + 1 + kTexRefBytes + 12 + 4);
    destruct(one);

    const GuestVa full = make_material(2), t = make_texture(0);
    guest::EngFxMaterialCreateBinding(rt, full, kType, 2);
    const GuestVa b = binding_of(full);
    guest::EngFxBindingSetTexture(rt, b, 1, t);
    guest::EngFxBindingSetTextureFlags(b, 0, 0xA1);
    guest::EngFxBindingSetTextureFlags(b, 1, 0xB2);
    const GuestVa def = make_state_list("abcd");
    guest::EngFxBindingSetDef(rt, b, def);
    guest::EngFxDefRelease(rt, def);
    EXPECT_EQ(ext_size(full), 8u + 2 + 4 + kTexRefBytes + 12 + 8);
    // The count 2 and the name flag make the second word kType | 0x10200. Then come one flag byte
    // per slot and the references in slot order, where the absent slot 0 takes a single zero word.
    // In all 8 + 2 + 4 + 20 + 12 + 8 = 54 bytes; the name body takes 8 because "abcd" needs a
    // fifth byte for its terminator.
    Bytes expected = words({0x32000, kType | 2 << 8 | 1 << 16});
    append(expected, Bytes{0xA1, 0xB2});
    append(expected, words({0}));
    append(expected, texref(t));
    append(expected, string_chunk("abcd"));
    EXPECT_EQ(write_ext(full), expected);

    // Read back into another material: the same textures and flags, the same definition.
    const GuestVa back = make_material(3);
    EXPECT_NE(read_ext(expected, back), 0u);
    const GuestVa r = binding_of(back);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(guest::EngFxBindingGetTexture(r, 0), 0u);
    EXPECT_EQ(guest::EngFxBindingGetTexture(r, 1), t);
    EXPECT_EQ(guest::EngFxBindingGetTextureFlags(r, 1), 0xB2u);
    EXPECT_EQ(guest::EngFxBindingGetDef(r), def);
    // The name led back to the definition already in the dictionary. Its references are the
    // dictionary's and those of the two bindings, the creator's having been released.
    EXPECT_EQ(def_refs(def), 3);
    for (GuestVa m : {none, bare, full, back}) destruct(m);
    EXPECT_EQ(tex_refs(t), 1u);
}

TEST_F(FxBindingTest, ANameNoDictionaryOrFileHoldsIsKeptOnAnEmptyDefinition) {
    Bytes payload = words({0x32000, kType | 1 << 16});
    append(payload, string_chunk("lost"));
    const GuestVa m = make_material(0);
    ASSERT_NE(read_ext(payload, m), 0u);
    take_error();  // the file that was not there
    const GuestVa def = guest::EngFxBindingGetDef(binding_of(m));
    ASSERT_NE(def, 0u);
    EXPECT_EQ(load32(def + kDefType), 0u);
    EXPECT_EQ(def_name(def), "lost");
    // Only the binding holds it: a definition made to keep an unresolved name does not join a
    // dictionary.
    EXPECT_EQ(def_refs(def), 1);
    EXPECT_EQ(write_ext(m), payload) << "the same name is written back";
    destruct(m);
}

TEST_F(FxBindingTest, AReadThatFailsPartWayLeavesNothingBehind) {
    const GuestVa t = make_texture(0);
    Bytes full = words({0x32000, kType | 1 << 8 | 1 << 16});
    append(full, Bytes{7});
    append(full, texref(t));
    append(full, string_chunk("n"));
    const struct {
        const char* what;
        Bytes bytes;
        bool texref_fails;
    } cases[] = {
        {"no version", {}, false},
        {"short header", Bytes(full.begin(), full.begin() + 6), false},
        {"type past the table", words({0x32000, 9}), false},
        {"nine textures", words({0x32000, kType | 9 << 8}), false},
        {"no flag byte", Bytes(full.begin(), full.begin() + 8), false},
        {"texture reference refused", full, true},
        {"no name", Bytes(full.begin(), full.begin() + 9 + kTexRefBytes), false},
    };
    for (const auto& c : cases) {
        const GuestVa m = make_material(0);
        texref_fails = c.texref_fails;
        // Counted after the material is constructed, so a difference comes from the read. In the
        // last row 8 + 1 + 20 bytes are already read when the name turns out missing, so both the
        // binding and the texture reference must be given back.
        const uint32_t blocks = live_blocks();
        EXPECT_EQ(read_ext(c.bytes, m), 0u) << c.what;
        EXPECT_EQ(binding_of(m), 0u) << c.what;
        EXPECT_EQ(live_blocks(), blocks) << c.what;
        EXPECT_EQ(tex_refs(t), 1u) << c.what;
        take_error();
    }
    texref_fails = false;
}

TEST_F(FxBindingTest, WritesFailAtTheFirstRefusedPiece) {
    guest::HostRoutine rt;
    const GuestVa m = make_material(0), t = make_texture(0);
    guest::EngFxMaterialCreateBinding(rt, m, kType, 1);
    guest::EngFxBindingSetTexture(rt, binding_of(m), 0, t);
    texref_fails = true;
    uint32_t answer = 1;
    // The fake writes its bytes and only then answers 0, so the callback has to go by the answer
    // rather than by what reached the stream.
    write_ext(m, &answer);
    EXPECT_EQ(answer, 0u) << "a refused texture reference fails the write";
    texref_fails = false;
    destruct(m);
}
