/*
 * Checks the life of a material in guest memory: creation from the module's defaults, reference
 * counting for it and its texture, cloning, failed allocation, and closing the module. The fixture
 * registers an extension whose faked constructor, destructor and copy log the objects they
 * receive, so a test can tell which materials were built, freed or cloned. Materials come from a
 * freelist: a destroyed one is handed out again by the next creation.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/world_fixture.h"

using namespace eng_world;
using world_test::kDefaultCoefficients;

namespace {
constexpr GuestVa kCtor = stream_test::kTestRoutines + 0x400, kDtor = kCtor + 0x10, kCopy = kCtor + 0x20;
constexpr uint32_t kExtId = 0x77;

// Reads coefficient i, 0 to 2, from three floats in a row; index 0 is the ambient and index 2 the
// diffuse one.
float coefficient(GuestVa m, unsigned i) { return loadf32(m + kMatAmbient + 4 * i); }
}  // namespace

// A material extension of 4 bytes whose constructor, destructor and copy log their objects.
class MaterialTest : public WorldTest {
protected:
    void register_extensions() override {
        ext_offset = call_guest(gva::EngMaterialRegisterExtension, {4, kExtId, kCtor, kDtor, kCopy});
        // The first extension must start exactly where the material's own fields end. A different
        // offset would make the copy routine and the clone test touch other fields.
        ASSERT_EQ(ext_offset, static_cast<uint32_t>(world_test::kMaterialBase));
    }
    uint32_t ext_offset = 0;
    std::vector<GuestVa> constructed, destructed, copied;
    ScopedFake ctor_{kCtor, [this] { constructed.push_back(stack_arg32(0)), answer_eax(stack_arg32(0)), ret(); }};
    ScopedFake dtor_{kDtor, [this] { destructed.push_back(stack_arg32(0)), answer_eax(stack_arg32(0)), ret(); }};
    // Takes the new object, the source and the extension's offset, and copies the one word of
    // extension data. Without this store the clone's word would not follow its source.
    ScopedFake copy_{kCopy, [this] {
        copied.push_back(stack_arg32(0));
        store32(stack_arg32(0) + stack_arg32(2), load32(stack_arg32(1) + stack_arg32(2)));
        answer_eax(stack_arg32(0));
        ret();
    }};
};

TEST_F(MaterialTest, NewMaterialTakesTheModuleDefaults) {
    const GuestVa m = call_guest(gva::EngMaterialCreate, {});
    ASSERT_NE(m, 0u);
    EXPECT_EQ(material_refs(m), 1);
    EXPECT_EQ(load32(m + kMatColour), 0xFFFFFFFFu);
    EXPECT_EQ(load32(m + kMatTexture), 0u);
    EXPECT_EQ(load32(m + kMatReserved), 0u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(coefficient(m, i), kDefaultCoefficients[i]);
    EXPECT_EQ(constructed, std::vector<GuestVa>{m});
    EXPECT_EQ(call_guest(gva::EngMaterialGetExtOffset, {kExtId}), ext_offset);

    call_guest_v(gva::EngMaterialSetDefaultCoefficients, {0});
    const GuestVa unit = call_guest(gva::EngMaterialCreate, {});
    // Address 0 for the defaults stands for 1.0 in all three. A change shows in materials created
    // after it.
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(coefficient(unit, i), 1.0f);
    const GuestVa given = engine_test::kScratch;
    storef32(given + 0, 0.3f), storef32(given + 4, 0.0f), storef32(given + 8, 0.7f);
    call_guest_v(gva::EngMaterialSetDefaultCoefficients, {given});
    const GuestVa generated = call_guest(gva::EngMaterialCreate, {});
    EXPECT_EQ(coefficient(generated, 0), 0.3f);
    EXPECT_EQ(coefficient(generated, 1), 0.0f);
    EXPECT_EQ(coefficient(generated, 2), 0.7f);
}

TEST_F(MaterialTest, LastReferenceFreesTheMaterialAndDropsItsTexture) {
    const GuestVa t = texture(0);
    const GuestVa m = call_guest(gva::EngMaterialCreate, {});
    EXPECT_EQ(call_guest(gva::EngMaterialSetTexture, {m, t}), m);
    EXPECT_EQ(refs(t), 2u);
    // Sets the 16-bit count directly, as if a second owner existed. The first destroy then merely
    // lowers it to 1, and the second one frees the material.
    store16(m + kMatRefCount, 2);
    EXPECT_EQ(call_guest(gva::EngMaterialDestroy, {m}), 1u);
    EXPECT_EQ(material_refs(m), 1);
    EXPECT_EQ(refs(t), 2u);
    EXPECT_TRUE(destructed.empty());
    // The answer is 1 both times, so it does not tell a caller whether the material is gone. The
    // destructor log and the texture's count do.
    EXPECT_EQ(call_guest(gva::EngMaterialDestroy, {m}), 1u);
    EXPECT_EQ(refs(t), 1u);
    EXPECT_EQ(destructed, std::vector<GuestVa>{m});
    // The entry went back to the freelist: the next material takes it.
    EXPECT_EQ(call_guest(gva::EngMaterialCreate, {}), m);
}

TEST_F(MaterialTest, SettingTexturesCountsReferences) {
    const GuestVa a = texture(0), b = texture(1);
    const GuestVa m = call_guest(gva::EngMaterialCreate, {});
    call_guest(gva::EngMaterialSetTexture, {m, a});
    call_guest(gva::EngMaterialSetTexture, {m, a});  // the texture already held: unchanged
    // One reference is the texture's own and one is m's. Counting the repeated set again would
    // give 3, and the texture would outlive its users.
    EXPECT_EQ(refs(a), 2u);
    call_guest(gva::EngMaterialSetTexture, {m, b});
    EXPECT_EQ(refs(a), 1u);
    EXPECT_EQ(refs(b), 2u);
    // Texture 0 detaches: the old reference is dropped and nothing new is counted.
    EXPECT_EQ(call_guest(gva::EngMaterialSetTexture, {m, 0}), m);
    EXPECT_EQ(refs(b), 1u);
    EXPECT_EQ(load32(m + kMatTexture), 0u);
}

TEST_F(MaterialTest, CloneSharesTheTextureAndCopiesTheFields) {
    const GuestVa t = texture(0);
    const GuestVa src = call_guest(gva::EngMaterialCreate, {});
    call_guest(gva::EngMaterialSetTexture, {src, t});
    store32(src + kMatColour, 0x80402010);
    store32(src + kMatReserved, 0x12345678);
    storef32(src + kMatAmbient, 0.3f), storef32(src + kMatSecond, -2.0f), storef32(src + kMatDiffuse, 0.7f);
    // A count other than 1 shows that the clone starts with its own single reference and does not
    // copy the source's.
    store16(src + kMatRefCount, 5);
    store32(src + ext_offset, 0xABCD);

    const GuestVa n = call_guest(gva::EngMaterialClone, {src});
    ASSERT_NE(n, 0u);
    ASSERT_NE(n, src);
    EXPECT_EQ(load32(n + kMatTexture), t);
    // The texture itself, the source and the clone hold one reference each.
    EXPECT_EQ(refs(t), 3u);
    EXPECT_EQ(material_refs(n), 1);
    // Compares raw words, so the floats must match bit for bit.
    for (uint32_t f : {kMatColour, kMatReserved, kMatAmbient, kMatSecond, kMatDiffuse})
        EXPECT_EQ(load32(n + f), load32(src + f)) << f;
    EXPECT_EQ(copied, std::vector<GuestVa>{n});
    EXPECT_EQ(load32(n + ext_offset), 0xABCDu);
}

TEST_F(MaterialTest, CreateAndCloneAnswerZeroWhenTheFreelistCannotGrow) {
    GuestVa last = 0;
    // Twenty materials use up the first block, so the next creation has to allocate and meets the
    // refusal.
    for (int i = 0; i < 20; ++i) last = call_guest(gva::EngMaterialCreate, {});  // the first block
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngMaterialCreate, {}), 0u);
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngMaterialClone, {last}), 0u);
    // Neither failed call may run the extension's constructor, as there is no object to pass to
    // it.
    EXPECT_EQ(constructed.size(), 20u);
}

TEST_F(MaterialTest, ModuleKeepsItsPartAndOpenCount) {
    EXPECT_EQ(load32(kMatPartOffset), world_test::kMaterialPart);
    EXPECT_EQ(load32(kMatOpenCount), 1u);
    // The fixture opened the module once, so this close takes the count to 0 and must clear the
    // freelist word in the module's part.
    call_guest(gva::EngMaterialModuleClose, {engine_test::kGlobals, world_test::kMaterialPart, 4});
    EXPECT_EQ(load32(kMatOpenCount), 0u);
    EXPECT_EQ(load32(engine_test::kGlobals + world_test::kMaterialPart), 0u);
    // An open whose freelist cannot be created answers 0 and is not counted.
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngMaterialModuleOpen, {engine_test::kGlobals, world_test::kMaterialPart, 4}), 0u);
    EXPECT_EQ(load32(kMatOpenCount), 0u);
}
