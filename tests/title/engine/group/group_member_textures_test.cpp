/*
 * Checks the textures a material holds per group member, by calling the guest routines and then
 * reading their records and reference counts. The extension inside a material starts with an entry
 * count and a pointer to an entry array; an entry serves one group and points to its own slot
 * array. A set takes a reference for the slot and drops the one it replaces, and a get falls back
 * to a default when the slot is empty. The second layer shares the slot array, indexed from its
 * far end. Block counts and injected allocation failures show that the destructor returns what the
 * sets took.
 */
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/engine/group/group_fixture.h"

using namespace engine_test;
using namespace group_test;
using namespace eng_group;

GUEST_EXTERN(EngTextureDestroy, 0x1A650C)

namespace {
// The extension takes eight bytes, 0x40 to 0x47, and so stays clear of the effect record pointer
// at 0x50.
constexpr uint32_t kExtOffset = 0x40;     // the extension inside a material
constexpr GuestVa kEffectExtOffset = 0x3BCA0C;
constexpr uint32_t kEffectOffset = 0x50;  // the effect extension's record pointer inside a material
constexpr GuestVa kMaterials = kScratch + 0x1000, kTextures = kScratch + 0x3000;

// Materials at kMaterials + 0x100 i with their own texture 0x5000 + i; textures with reference
// counts (+80) whose release only counts down.
class MemberTexturesTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        // Both offsets are guest globals, set before the constructor and the accessors run because
        // the tests place the extension and the effect pointer themselves.
        store32(kMaterialExtOffset, kExtOffset);
        store32(kEffectExtOffset, kEffectOffset);
        for (uint32_t i = 0; i < 8; ++i) {
            store32(material(i), 0x5000 + i);
            call_guest(gva::EngMaterialMemberTexturesCtor, {material(i), kExtOffset, 8});
            // Each texture starts with one reference of its own, so a count of 1 later means that
            // no slot holds it.
            store32(texture(i) + 80, 1);
        }
        // Materials absent from effect_kind answer 0; a test that wants the doubled layout sets 4
        // first.
        fakes_.push_back(std::make_unique<ScopedFake>(gva::EngEffectGetObjectWord96, [this] {
            answer_eax(effect_kind[load32(cpu.esp + 4)]);
            ret();
        }));
        fakes_.push_back(std::make_unique<ScopedFake>(gva::EngTextureDestroy, [] {
            // Only the count changes and the texture memory stays, so refs() remains readable
            // after a release.
            const GuestVa t = load32(cpu.esp + 4);
            store32(t + 80, load32(t + 80) - 1);
            answer_eax(1);
            ret();
        }));
    }
    static GuestVa material(uint32_t i) { return kMaterials + 0x100 * i; }
    static GuestVa texture(uint32_t i) { return kTextures + 0x100 * i; }
    static uint32_t refs(uint32_t i) { return load32(texture(i) + 80); }
    static uint32_t set(GuestVa mat, GuestVa member, GuestVa tex) {
        return call_guest(gva::EngMaterialSetMemberTexture, {mat, member, tex});
    }
    static uint32_t set2(GuestVa mat, GuestVa member, GuestVa tex) {
        return call_guest(gva::EngMaterialSetMemberTexture2, {mat, member, tex});
    }
    static GuestVa get(GuestVa mat, GuestVa member) { return call_guest(gva::EngMaterialGetMemberTexture, {mat, member}); }
    static GuestVa get2(GuestVa mat, GuestVa member) { return call_guest(gva::EngMaterialGetMemberTexture2, {mat, member}); }
    static void destroy(GuestVa mat) { call_guest(gva::EngMaterialMemberTexturesDtor, {mat, kExtOffset, 8}); }

    std::map<GuestVa, uint32_t> effect_kind;
};

TEST_F(MemberTexturesTest, ReferenceCountsStayExact) {
    const GuestVa g = create(3, 0, 0), mat = material(0);
    EXPECT_EQ(set(mat, member(g, 1), texture(1)), mat);
    EXPECT_EQ(refs(1), 2u);
    EXPECT_EQ(set(mat, member(g, 1), texture(1)), mat);
    EXPECT_EQ(refs(1), 2u) << "the texture the slot holds";
    EXPECT_EQ(set(mat, member(g, 1), texture(2)), mat);
    EXPECT_EQ(refs(1), 1u);
    EXPECT_EQ(refs(2), 2u);
    EXPECT_EQ(set(mat, member(g, 0), texture(2)), mat);
    EXPECT_EQ(set(mat, member(g, 2), texture(3)), mat);
    // One reference of its own plus one each for members 0 and 1: references are counted per slot,
    // not per material.
    EXPECT_EQ(refs(2), 3u);
    EXPECT_EQ(get(mat, member(g, 1)), texture(2));
    EXPECT_EQ(set(mat, member(g, 2), 0), mat);
    EXPECT_EQ(refs(3), 1u);
    EXPECT_EQ(get(mat, member(g, 2)), 0x5000u) << "an empty slot falls back to the material's texture";
    EXPECT_EQ(live_blocks(), 3u);  // the group, the entry array, one slot array
    destroy(mat);
    EXPECT_EQ(refs(2), 1u);
    EXPECT_EQ(live_blocks(), 1u);
    EXPECT_EQ(load32(mat + kExtOffset), 0u);
    EXPECT_EQ(load32(mat + kExtOffset + 4), 0u);
}

TEST_F(MemberTexturesTest, EachGroupGetsItsOwnEntry) {
    const GuestVa a = create(2, 0, 0), b = create(2, 0, 0), mat = material(0);
    set(mat, member(a, 0), texture(0));
    set(mat, member(b, 0), texture(1));
    set(mat, member(b, 1), texture(2));
    // Two entries for three sets: the second set on group b reuses the entry made by the first.
    EXPECT_EQ(load32(mat + kExtOffset), 2u);
    EXPECT_EQ(get(mat, member(a, 0)), texture(0));
    EXPECT_EQ(get(mat, member(b, 0)), texture(1));
    EXPECT_EQ(get(mat, member(a, 1)), 0x5000u);
    EXPECT_EQ(get(material(1), member(a, 0)), 0x5001u) << "no entry on that material";
    destroy(mat);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(refs(i), 1u);
    EXPECT_EQ(live_blocks(), 2u);
}

TEST_F(MemberTexturesTest, LayersDoubleOnBlendMaterialsAndAliasOnOthers) {
    const GuestVa g = create(3, 0, 0), blend = material(0), plain = material(1);
    // The kind is set before the first texture, because that set creates the entry and its slot
    // array.
    effect_kind[blend] = 4;
    // Blend: six slots, the second layer fills the upper half in reverse.
    set(blend, member(g, 0), texture(0));
    // With n = 3 members, member i's second layer is slot 2n - 1 - i: member 0 uses slot 5 (byte
    // 20) and member 2 uses slot 3 (byte 12).
    set2(blend, member(g, 0), texture(1));
    set2(blend, member(g, 2), texture(2));
    const GuestVa entry = load32(blend + kExtOffset + 4), slots = load32(entry + 8);
    EXPECT_EQ(load32(entry + 4), 6u);
    EXPECT_EQ(load32(slots + 0), texture(0));
    EXPECT_EQ(load32(slots + 20), texture(1));
    EXPECT_EQ(load32(slots + 12), texture(2));
    EXPECT_EQ(get(blend, member(g, 0)), texture(0));
    EXPECT_EQ(get2(blend, member(g, 0)), texture(1));

    // Others: member i's second layer is member n - 1 - i's first.
    set2(plain, member(g, 0), texture(3));
    EXPECT_EQ(get(plain, member(g, 2)), texture(3));
    set(plain, member(g, 2), texture(4));
    EXPECT_EQ(get2(plain, member(g, 0)), texture(4));
    // Texture 4 went into the very slot that held texture 3, slot 2 of three, so texture 3 is back
    // to its own reference.
    EXPECT_EQ(refs(3), 1u);

    // A copy gives destination member i the source's slot i and slot 2n - 1 - i.
    const GuestVa copy = material(2);
    // The destination gets the same kind before the copy, so both layers are compared under one
    // layout.
    effect_kind[copy] = 4;
    EXPECT_EQ(call_guest(gva::EngMaterialMemberTexturesCopy, {copy, blend, kExtOffset, 8}), copy);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load32(load32(load32(copy + kExtOffset + 4) + 8) + 4 * i), load32(slots + 4 * i)) << i;
        EXPECT_EQ(get2(copy, member(g, i)), get2(blend, member(g, i))) << i;
    }
    // One own reference plus one for each material's slot: the copy takes references of its own.
    EXPECT_EQ(refs(0), 3u);
    EXPECT_EQ(refs(2), 3u);
}

TEST_F(MemberTexturesTest, FallbacksOfBothLayers) {
    const GuestVa g = create(2, 0, 0), mat = material(0), record = kScratch + 0x800;
    store32(record, 0x6600);
    EXPECT_EQ(get(mat, member(g, 0)), 0x5000u);
    // The second layer does not fall back to the material's texture; with a null effect record it
    // reads 0.
    EXPECT_EQ(get2(mat, member(g, 0)), 0u) << "no effect record";
    store32(mat + kEffectOffset, record);
    // With a record present, its first word is the fallback.
    EXPECT_EQ(get2(mat, member(g, 0)), 0x6600u);
    set(mat, member(g, 0), texture(0));
    EXPECT_EQ(get2(mat, member(g, 0)), 0x6600u) << "member 0's second layer is member 1's empty first";
    EXPECT_EQ(get2(mat, member(g, 1)), texture(0));
}

TEST_F(MemberTexturesTest, OutOfMemoryLeavesEverySlot) {
    struct Case {
        const char* name;
        bool second_group;  // whether the failing set is for a second group (growing the array)
        unsigned nth;
    };
    // A first set allocates the entry array and then the slot array, and a second group grows the
    // array before allocating its slots, so nth picks which of the two requests fails.
    const Case cases[] = {
        {"first entry array", false, 1},
        {"first slot array", false, 2},
        {"grown entry array", true, 1},
        {"second slot array", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GuestVa a = create(2, 0, 0), b = create(2, 0, 0), mat = material(3);
        if (c.second_group) set(mat, member(a, 0), texture(0));
        // Taken after the optional first set, so with a second group count is 1 and texture 0
        // already has two references.
        const uint32_t count = load32(mat + kExtOffset), ref0 = refs(0), ref1 = refs(1);
        fail_allocation(c.nth);
        EXPECT_EQ(set(mat, member(c.second_group ? b : a, 1), texture(1)), 0u);
        EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
        EXPECT_EQ(load32(mat + kExtOffset), count);
        EXPECT_EQ(refs(1), ref1);
        EXPECT_EQ(refs(0), ref0);
        // The other group's texture must survive a failed growth; without an earlier set the read
        // falls back to material 3's own texture.
        EXPECT_EQ(get(mat, member(a, 0)), c.second_group ? texture(0) : 0x5003u);
        // The next set succeeds, and the destructor gives everything back.
        EXPECT_EQ(set(mat, member(b, 1), texture(1)), mat);
        EXPECT_EQ(get(mat, member(b, 1)), texture(1));
        // Destroying the material also resets it for the next case, which uses material 3 again.
        destroy(mat);
        EXPECT_EQ(refs(0), 1u);
        EXPECT_EQ(refs(1), 1u);
        call_guest(gva::EngGroupDestroy, {a});
        call_guest(gva::EngGroupDestroy, {b});
        EXPECT_EQ(live_blocks(), 0u);
    }
}

TEST_F(MemberTexturesTest, AnEntryArrayWithoutEntriesIsFreedByTheDestructor) {
    const GuestVa g = create(2, 0, 0), mat = material(0);
    // The entry array is allocated and the slot array fails, leaving a count of 0 beside a
    // non-null pointer. The destructor must therefore free by the pointer, not by the count.
    fail_allocation(2);
    EXPECT_EQ(set(mat, member(g, 0), texture(0)), 0u);
    EXPECT_EQ(load32(mat + kExtOffset), 0u);
    EXPECT_NE(load32(mat + kExtOffset + 4), 0u);
    destroy(mat);
    EXPECT_EQ(live_blocks(), 1u);
}

TEST_F(MemberTexturesTest, MembersBeyondTheEntrysSlotsReadEmpty) {
    // An entry made for a group of two members; a group of four now lives at that address.
    const GuestVa g = create(4, 0, 0), mat = material(0);
    // The lowered count makes the next set create a two-slot entry; restoring 4 afterwards leaves
    // members 2 and 3 without slots.
    store32(g + kMemberCount, 2);
    set(mat, member(g, 1), texture(0));
    store32(g + kMemberCount, 4);
    const GuestVa slots = load32(load32(mat + kExtOffset + 4) + 8);
    store32(slots + 8, 0xDEAD);  // the word after the two slots
    EXPECT_EQ(set(mat, member(g, 3), texture(1)), 0u);
    // The mirror uses the entry's two slots, not the group's four members: 2 - 1 - 2 is below
    // zero, so the set is refused. Counting four would give slot 1 and overwrite texture 0.
    EXPECT_EQ(set2(mat, member(g, 2), texture(1)), 0u);
    EXPECT_EQ(load32(slots + 8), 0xDEADu);
    EXPECT_EQ(refs(1), 1u);
    EXPECT_EQ(get(mat, member(g, 3)), 0x5000u);
    EXPECT_EQ(get(mat, member(g, 1)), texture(0));
    // Again mirrored over two slots: 2 - 1 - 0 is slot 1, which member 1 filled.
    EXPECT_EQ(get2(mat, member(g, 0)), texture(0));
}

}  // namespace
